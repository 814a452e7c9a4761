// The layout display's hot paths: a full rebuild of the three layers of a full
// 80 x 58 layout, one cell redrawn, and one frame of 80 trains drawn.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/bench_layout.h"
#include "display/cell_draw.h"
#include "display/dib.h"
#include "display/graphics.h"
#include "display/labels.h"
#include "display/layers.h"
#include "engine/train_sprites.h"
#include "engine/trains.h"
#include "model/catalogue.h"
#include "model/layout_file.h"
#include "model/tables.h"
#include "ui/commands.h"
#include "ui/startup.h"
#include "ui/table_owners.h"

namespace {

const bool Headless = (setenv("KOLV_PRESENTER", "headless", 0), true);

// Every cell used: 58 rows of track across, joined at the ends into one winding
// line, a signal or a turnout every few cells, every device labelled.
void FillLayout() {
  ResetLayoutTables();
  GridWidth = GRID_COLUMNS;
  GridHeight = GRID_ROWS;
  for (int y = 0; y < GRID_ROWS; ++y)
    for (int x = 0; x < GRID_COLUMNS; ++x) {
      BYTE type = ET_STRAIGHT;
      if (x % 7 == 3) type = ET_SIGNAL;
      if (x % 11 == 5) type = ET_TURNOUT;
      if (x == 0) type = ET_CURVE;
      if (x == GRID_COLUMNS - 1) type = ET_CURVE;
      PutBenchCell(x, y, type, x == 0 ? BYTE(y % 2 ? 0 : 1) : x == GRID_COLUMNS - 1 ? BYTE(y % 2 ? 2 : 3) : 0);
      if (type == ET_SIGNAL || type == ET_TURNOUT) {
        LayoutCell& c = GridCell(x, y);
        c.label = BYTE(1 + (x + y) % 250);
        c.labelX = WORD(20 * x + 2);
        c.labelY = WORD(20 * y + 12);
      }
    }
}

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

struct Display {
  HWND window = nullptr;
  Display() {
    (void)Headless;
    RegisterTableOwners();
    AllocGlobalTables();
    ResetLayoutTables();
    LoadSymbolPalette();
    LoadElementCatalogue();
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "DisplayBench";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "DisplayBench", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 740, nullptr,
                             nullptr, wc.hInstance, nullptr);
    MainWindow = window;
    FillLayout();
    LoadUiResources(window);
    CreateLabelFont();
    LoadTrainSprites();
    ConnectTrainDrawing();
    BuildCarPathTables();
    BackgroundId = CMD_BG_GRASS;
    GridShown = TRUE;
  }
};

Display& Shared() {
  static Display d;
  return d;
}

void BM_FullRebuild80x58(benchmark::State& state) {
  Display& d = Shared();
  FillLayout();
  for (auto _ : state) {
    RedrawLayout(d.window);
    GridWidth = GRID_COLUMNS;
    GridHeight = GRID_ROWS;
  }
}
BENCHMARK(BM_FullRebuild80x58)->Unit(benchmark::kMillisecond);

// Of the rebuild: the layers made anew with the background and the grid.
void BM_BackgroundAndGrid80x58(benchmark::State& state) {
  Display& d = Shared();
  FillLayout();
  for (auto _ : state) {
    CreateBackground(d.window);
    GridWidth = GRID_COLUMNS;
    GridHeight = GRID_ROWS;
  }
}
BENCHMARK(BM_BackgroundAndGrid80x58)->Unit(benchmark::kMillisecond);

// Of the rebuild: the device labels alone, drawn onto layers made once.
void BM_DeviceLabels80x58(benchmark::State& state) {
  Display& d = Shared();
  FillLayout();
  CreateBackground(d.window);
  for (auto _ : state)
    for (int x = 0; x < GRID_COLUMNS; ++x)
      for (int y = 0; y < GRID_ROWS; ++y) {
        const LayoutCell& c = GridCell(x, y);
        if (c.label) DrawNumberLabel(d.window, c.label, RGB(0, 0, 160), RGB(255, 255, 255), c.labelX, c.labelY, 0);
      }
}
BENCHMARK(BM_DeviceLabels80x58)->Unit(benchmark::kMillisecond);

// The same labels each made as a bitmap of its own and pasted, as turned
// labels still are (unturned ones were drawn so before the kept text bitmap).
void BM_DeviceLabelBitmaps80x58(benchmark::State& state) {
  Display& d = Shared();
  FillLayout();
  CreateBackground(d.window);
  for (auto _ : state)
    for (int x = 0; x < GRID_COLUMNS; ++x)
      for (int y = 0; y < GRID_ROWS; ++y) {
        const LayoutCell& c = GridCell(x, y);
        if (!c.label) continue;
        HBITMAP b = MakeNumberBitmap(d.window, c.label, RGB(0, 0, 160), RGB(255, 255, 255));
        const SIZE s = BitmapSize(b);
        PasteOnLayers(d.window, b, c.labelX, c.labelY, s.cx, s.cy, FALSE);
        DeleteObject(b);
      }
}
BENCHMARK(BM_DeviceLabelBitmaps80x58)->Unit(benchmark::kMillisecond);

void BM_OneCellRedrawn(benchmark::State& state) {
  Display& d = Shared();
  FillLayout();
  RedrawLayout(d.window);
  const LayoutCell& c = GridCell(40, 20);
  const PackedDib* dib = ElementBitmapTable[c.elementType][c.state][c.orientation];
  for (auto _ : state) DrawCellElement(d.window, dib, 40, 20);
}
BENCHMARK(BM_OneCellRedrawn)->Unit(benchmark::kMicrosecond);

// 80 trains of a locomotive and two cars, one train to every other row, moving on.
void BM_FrameOf80Trains(benchmark::State& state) {
  Display& d = Shared();
  FillLayout();
  RedrawLayout(d.window);
  ManualMode = TRUE;
  int car = 0;
  for (int t = 1; t <= MAX_TRAINS; ++t) {
    TrainRecord& tr = TrainTable[t];
    tr.locoAddress = BYTE(t);
    tr.placed = 1;
    tr.headCar = SHORT(car);
    tr.carsBehind = 2;
    for (int k = 0; k < 3; ++k, ++car) {
      CarRecord& c = CarList[car];
      c = CarRecord{};
      c.next = SHORT(k < 2 ? car + 1 : -1);
      c.carType = BYTE(k == 0 ? CAR_STEAM : CAR_CAR);
      c.colour = 1;
      c.x = static_cast<signed char>(10 + (t % 2) * 30 + 6 - k);
      c.y = static_cast<signed char>((t - 1) % GRID_ROWS);
      c.entrySide = 3;
      c.exitSide = 1;
      c.spriteX = c.spriteY = SPRITE_NONE;
    }
  }
  int step = 0;
  for (auto _ : state) {
    for (int i = 0; i < car; ++i) CarList[i].subStep = static_cast<signed char>(step % 20);
    ++step;
    DrawAllTrains();
  }
  state.SetItemsProcessed(state.iterations() * car);
  ManualMode = FALSE;
}
BENCHMARK(BM_FrameOf80Trains)->Unit(benchmark::kMillisecond);

}  // namespace
