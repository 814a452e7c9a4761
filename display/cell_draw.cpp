// Cell and layout drawing.
#include "display/cell_draw.h"

#include <vector>

#include "display/dib.h"
#include "display/graphics.h"
#include "display/itineraries.h"
#include "display/itinerary_view.h"
#include "display/labels.h"
#include "display/layers.h"
#include "display/tunnels.h"
#include "engine/engine_hooks.h"
#include "engine/train_sprites.h"
#include "model/catalogue.h"
#include "model/config.h"
#include "model/sections.h"
#include "model/tables.h"
#include "model/topology.h"
#include "ui/commands.h"
#include "ui/startup.h"

// RedrawLayout claims this flag with a compare-and-exchange and clears it as its last step.
// RedrawDevice only reads it and gives up while it is set.
std::atomic<BOOL> RedrawBusy{FALSE};
std::atomic<BOOL> FullRedrawPending{FALSE};
// All pointers start as null, so each use tests its hook first and goes without that drawing while
// it is empty.
CellDrawHooks CellHooks = {};

namespace {

constexpr UINT CMD_SHOW_GRADES = 836;

// Calls f(x, width, row) for every run of pixels that are not the image's
// transparent value; rows from the bottom of the image, row 0 the top one.
template <typename F>
void ForEachRun(const PackedDib* dib, F f) {
  // Needs an image that Drawable accepts: one byte per pixel, uncompressed, with at least one
  // pixel. Otherwise the reads below leave the image.
  const LONG w = dib->header.biWidth, h = dib->header.biHeight;
  const DWORD stride = DibStride(w, 8);
  const BYTE* px = GetDibPixels(dib);
  // Rows are stored bottom up, so the first stored byte is the bottom left pixel, and its value
  // counts as transparent across the whole image.
  const BYTE t = px[0];
  for (LONG y = 0; y < h; ++y) {
    const BYTE* r = px + SIZE_T(y) * stride;
    for (LONG x = 0; x < w;) {
      if (r[x] == t) {
        ++x;
        continue;
      }
      // A run ends only at a transparent pixel or the row's end, so its pixels may differ in
      // colour.
      LONG e = x;
      while (e < w && r[e] != t) ++e;
      // Stored row 0 is the lowest: in an image 28 high it is reported as row 27.
      f(int(x), int(e - x), int(h - 1 - y));
      x = e;
    }
  }
}

// Gatekeeper for ForEachRun and SymbolColours. A height below zero, which marks a top-down image,
// is refused as well.
bool Drawable(const PackedDib* dib) {
  return dib && dib->header.biBitCount == 8 && dib->header.biCompression == BI_RGB && dib->header.biWidth > 0 &&
         dib->header.biHeight > 0;
}

// SymbolOf indexes its table with these three values unchecked, so a caller that takes cells from
// the grid tests them here first.
bool Impossible(const LayoutCell& c) {
  return c.elementType >= ELEMENT_TYPES || c.state >= ELEMENT_STATES || c.orientation >= ORIENTATIONS;
}

// Clears only the fields that choose the symbol; the label, its position and the marks stay.
void ClearCell(LayoutCell& c) { c.elementType = c.orientation = c.state = c.elementKind = 0; }

const PackedDib* SymbolOf(const LayoutCell& c) {
  return ElementBitmapTable ? ElementBitmapTable[c.elementType][c.state][c.orientation] : nullptr;
}

// The main cell of a secondary cell; false when it lies outside the grid.
bool MainCellOf(int& column, int& row) {
  // Column and row are changed in place, and a cell that is not secondary keeps its own.
  const LayoutCell& c = GridCell(column, row);
  if (c.secondaryCell != 1) return true;
  // The neighbour comes packed as row in the high and column in the low 16 bits, so 0x00030005 is
  // column 5, row 3. A negative value means there is none.
  LONG at = NeighbourCellBack(column, row, c.orientation);
  if (at < 0) return false;
  column = int(at & 0xFFFF);
  row = int(at >> 16);
  return column < GRID_COLUMNS && row < GRID_ROWS;
}

struct LabelColours {
  COLORREF background, text;
};
// The rebuild's colours of a device label; false for cells that get none.
bool DeviceLabelColours(const LayoutCell& c, LabelColours& out) {
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  // The kind is tested before the type, so a signal or turnout gets its colour whatever its type
  // is.
  if (c.elementKind == EK_SIGNAL) out = {RGB(0, 0, 160), white};
  else if (c.elementKind == EK_TURNOUT) out = {RGB(0, 160, 0), white};
  else if (c.elementType == ET_DETECTOR || c.elementType == ET_DETECTOR_CURVE || c.elementType == ET_DETECTOR_CURVE_OTHER)
    out = {RGB(128, 0, 128), white};
  else if (c.elementType == ET_INDEP_DEVICE) out = {white, black};
  else if (c.elementType == ET_HORN_EXTERNAL) out = {RGB(255, 32, 32), white};
  else return false;
  return true;
}

void DrawPathMarkOf(HWND window, int column, int row) {
  const LayoutCell& c = GridCell(column, row);
  // The 255 that RedrawLayout stores in routeMark falls under the first test, so a freshly rebuilt
  // cell has no mark until a route sets one.
  if (c.routeMark >= 128 || !ItineraryShown || CurrentIti < 0 || CurrentIti >= MAX_ITINERARIES || !ItineraryTable ||
      !ItineraryTable[CurrentIti] || c.elementType == ET_EMPTY || c.elementType == ET_INDEP_DEVICE ||
      !CellHooks.drawPathMark)
    return;
  // Marks 64 apart share a colour: mark 70 takes colour 6. Red stands in while no colour hook is
  // set.
  const COLORREF colour = CellHooks.pathColour ? CellHooks.pathColour(c.routeMark % 64) : RGB(255, 0, 0);
  auto exitOf = [&](int state, int entry) { return int(ConnectionExit(c.elementType, BYTE(state), c.orientation, BYTE(entry))); };
  if (c.elementKind == EK_SIGNAL) {
    // A signal's entry follows from its type and orientation alone; its state is used only to find
    // the exit.
    int entry = GetOrientedSideA(c.elementType, c.orientation);
    if (entry >= 0) CellHooks.drawPathMark(window, 0, column, row, entry, exitOf(c.state, entry), colour);
  } else if (c.elementKind == EK_LEVEL_CROSSING) {
    int entry = GetExitDir(column, row, -1);
    if (IsSide(entry)) CellHooks.drawPathMark(window, 0, column, row, entry, exitOf(c.state, entry), colour);
  } else if (c.elementKind == EK_TURNOUT) {
    // A step that touches the cell gives its entry and its turnout position; a
    // conflict (-(k + 1)) gives step k's entry with the cell's own position;
    // a cell on no step (-1) gets no mark.
    const int found = FindStepByCell(CurrentIti, column, row);
    if (found == -1) return;
    // A conflict result of -3 gives step 2, since -(-3) - 1 = 2.
    const int k = found >= 0 ? found : -found - 1;
    ItineraryRecord* record = ItineraryTable[CurrentIti];
    if (k >= record->stepCount) return;
    const ItineraryStep& step = ItiSteps(record)[k];
    // On a conflict, or when the step holds a switch state out of range, the cell's present state
    // decides the exit.
    const int state = found >= 0 && step.switchState < ELEMENT_STATES ? step.switchState : c.state;
    const int entry = step.entrySide;
    if (!IsSide(entry)) return;
    const int exit = exitOf(state, entry);
    CellHooks.drawPathMark(window, 0, column, row, entry, exit, colour);
    // A double slip carries a second path. The first side that is neither entry nor exit starts
    // it, and the break keeps its far end from drawing the same path again.
    if (c.elementType == ET_DOUBLE_SLIP)
      for (int side = 0; side < SIDES; ++side)
        if (side != entry && side != exit) {
          CellHooks.drawPathMark(window, 0, column, row, side, exitOf(state, side), colour);
          break;
        }
  }
}

// The colours a symbol's pixel values stand for, as the screen shows them: its
// colour table, or on a palette display the program palette's entries it indexes.
void SymbolColours(const PackedDib* dib, DWORD out[256]) {
  const RGBQUAD* table = GetDibColors(const_cast<PackedDib*>(dib));
  // This counts four-byte entries. Read as palette indexes the same bytes hold twice as many
  // WORDs, hence the 2 * n below.
  const DWORD n = GetColorTableSize(dib) / sizeof(RGBQUAD);
  PALETTEENTRY entries[256] = {};
  if (PaletteDisplay && ProgramPalette) GetPaletteEntries(ProgramPalette, 0, 256, entries);
  const WORD* indexes = reinterpret_cast<const WORD*>(table);
  for (DWORD i = 0; i < 256; ++i) {
    if (PaletteDisplay && ProgramPalette) {
      // A pixel value past the index table stands for the palette entry of the same number.
      const PALETTEENTRY& e = entries[i < 2 * n ? indexes[i] & 0xFF : i];
      // Blue goes in the low byte and red in the third, the order of a 32-bit DIB pixel, so the
      // value can be stored in the layer as it is.
      out[i] = DWORD(e.peBlue) | DWORD(e.peGreen) << 8 | DWORD(e.peRed) << 16;
    } else {
      // Pixel values past the end of a short colour table come out black.
      const RGBQUAD q = i < n ? table[i] : RGBQUAD{};
      out[i] = DWORD(q.rgbBlue) | DWORD(q.rgbGreen) << 8 | DWORD(q.rgbRed) << 16;
    }
  }
}

// Position of the symbol's top left corner in the image layer, margin included, so it is -4 in
// column or row 0. The image is borrowed, not owned.
struct PlacedSymbol {
  const PackedDib* dib;
  int x, y;
};

// The symbols of a full rebuild put straight into the image layer's pixels:
// the same picture as drawing each run by run, without a copy per run.
void CompositeSymbols(const std::vector<PlacedSymbol>& symbols) {
  BITMAP info{};
  // Without direct access to the layer's pixels, each symbol is drawn through GDI instead.
  if (!ImageLayer.pixels || !GetObjectA(ImageLayer.bitmap, sizeof info, &info)) {
    for (const PlacedSymbol& s : symbols) DrawDibTransparent(ImageLayer.dc, s.dib, s.x, s.y);
    return;
  }
  // GDI may still hold batched calls for this bitmap, such as the background. They must be
  // finished before the pixels are written directly, or they could land on top of the symbols.
  GdiFlush();
  const LONG w = info.bmWidth, h = info.bmHeight;
  DWORD* px = ImageLayer.pixels;
  // the runs of each distinct symbol, found once: (row, start, width) with its colours
  struct Run {
    int x, width, y;
  };
  // Runs and colours are kept while neighbouring entries use the same image. One that comes back
  // after another is scanned again.
  const PackedDib* last = nullptr;
  std::vector<Run> runs;
  DWORD colours[256];
  for (const PlacedSymbol& s : symbols) {
    if (s.dib != last) {
      last = s.dib;
      SymbolColours(s.dib, colours);
      runs.clear();
      ForEachRun(s.dib, [&](int rx, int width, int ry) { runs.push_back({rx, width, ry}); });
    }
    const LONG sh = s.dib->header.biHeight;
    const DWORD stride = DibStride(s.dib->header.biWidth, 8);
    for (const Run& r : runs) {
      const int y = s.y + r.y;
      // Direct writes have no GDI clipping, so rows outside the layer are dropped here and columns
      // are cut below.
      if (y < 0 || y >= h) continue;
      // Runs count rows from the top but the symbol is stored bottom up, so the row is turned
      // back. The layer itself is addressed from its top row.
      const BYTE* src = GetDibPixels(s.dib) + SIZE_T(sh - 1 - r.y) * stride;
      DWORD* dst = px + size_t(y) * size_t(w);
      // Cuts the run to the layer. With s.x = -4, a run from 0 of width 10 is copied for k = 4 to
      // 9, into layer columns 0 to 5; a run wholly outside leaves an empty loop.
      const int from = s.x + r.x < 0 ? -s.x : r.x, to = s.x + r.x + r.width > w ? w - s.x : r.x + r.width;
      for (int k = from; k < to; ++k) dst[s.x + k] = colours[src[k]];
    }
  }
}

void ShadeAround(int column, int row, int entry, int exit) {
  HDC screen = GetDC(MainWindow);
  if (!screen) return;
  // Shading goes straight to the main window. ShowCellArea has just copied 28 x 28 pixels over it,
  // 4 of them into each neighbour, so the shaded neighbours are drawn again as well.
  if (GridCell(column, row).shadeMark & 0x80) DrawFuzzCell(screen, column, row, entry, exit);
  static const int order[8][2] = {{1, 0}, {1, 1}, {1, -1}, {-1, 0}, {-1, 1}, {-1, -1}, {0, 1}, {0, -1}};
  for (const auto& d : order) {
    const int x = column + d[0], y = row + d[1];
    if (!InsideUsedGrid(x, y) || !(GridCell(x, y).shadeMark & 0x80)) continue;
    const int e = GetExitDir(x, y, -1);
    // A neighbour without a valid entry side gives no direction to shade along and is left out.
    if (!IsSide(e)) continue;
    DrawFuzzCell(screen, x, y, e, LookupExit(x, y, e));
  }
  ReleaseDC(MainWindow, screen);
}

}  // namespace

int DrawDibTransparent(HDC dc, const PackedDib* dib, int x, int y) {
  if (!Drawable(dib) || !dc) return 0;
  // On a palette display the colour table is taken as WORD palette indexes, the form
  // SetDibColorTable writes in mode 1; elsewhere it holds RGB colours.
  HBITMAP bitmap = CreateDIBitmap(dc, &dib->header, CBM_INIT, GetDibPixels(dib),
                                  reinterpret_cast<const BITMAPINFO*>(dib), PaletteDisplay ? DIB_PAL_COLORS : DIB_RGB_COLORS);
  if (!bitmap) return 0;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  // Copying only the visible runs, one pixel row at a time, leaves the transparent pixels of dc
  // untouched.
  ForEachRun(dib, [&](int rx, int width, int ry) { BitBlt(dc, x + rx, y + ry, width, 1, mem, rx, ry, SRCCOPY); });
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bitmap);
  return 1;
}

void DrawSymbol(HWND window, const PackedDib* dib, int x, int y) {
  if (!dib) return;
  // The main window is not drawn into here; it gets its pixels when ShowCellArea copies them from
  // the image layer.
  if (window && window != MainWindow) {
    HDC dc = GetDC(window);
    DrawDibTransparent(dc, dib, x, y);
    ReleaseDC(window, dc);
  }
  DrawDibTransparent(ImageLayer.dc, dib, x - 4, y - 4);
}

void DrawCellElement(HWND window, const PackedDib* dib, int column, int row) {
  if (column < 0 || row < 0 || column >= GRID_COLUMNS || row >= GRID_ROWS) return;
  // With no image the symbol step is skipped, but the path mark, the copy to the window and the
  // shading still follow.
  if (dib) {
    if (window && window != MainWindow) {
      HDC dc = GetDC(window);
      DrawDibTransparent(dc, dib, CellLeft(column), CellTop(row));
      ReleaseDC(window, dc);
    }
    DrawDibTransparent(ImageLayer.dc, dib, CellLeft(column) - 4, CellTop(row) - 4);
  }
  // The symbol went to the cell that was passed. From here on, column and row are those of its
  // main cell, which carries the path and the shading.
  if (!MainCellOf(column, row)) return;
  const int entry = GetExitDir(column, row, -1);
  const int exit = LookupExit(column, row, entry);
  DrawPathMarkOf(window, column, row);
  ShowCellArea(column, row);
  // Shading must come after ShowCellArea, whose copy would wipe it from the window.
  if (Parameters.ShadeTunnels) ShadeAround(column, row, entry, exit);
}

int RedrawLayout(HWND window) {
  BOOL idle = FALSE;
  // Only the caller that turns FALSE into TRUE goes on; a second call during a rebuild returns 0
  // without touching the layers.
  if (!RedrawBusy.compare_exchange_strong(idle, TRUE)) return 0;
  HCURSOR work = LoadCursorA(GetModuleHandleA(nullptr), "WORKCUR");
  HCURSOR previous = work ? SetCursor(work) : nullptr;
  CreateBackground(window);
  for (int i = 0; i < SectionCount && i < MAX_SECTIONS; ++i) {
    const SectionRecord& s = SectionTable[i];
    // A label position of (0, 0) counts as not placed, for sections here and for devices below.
    if (s.label > 0 && (s.labelX || s.labelY))
      DrawNumberLabel(window, s.label, RGB(255, 255, 0), RGB(0, 0, 0), s.labelX, s.labelY, s.labelRotation);
  }
  for (int x = 0; x < GridWidth; ++x)
    for (int y = 0; y < GridHeight; ++y) {
      const LayoutCell& c = GridCell(x, y);
      LabelColours colours;
      if (c.secondaryCell == 1 || c.elementType == ET_EMPTY || !c.label || !(c.labelX || c.labelY) ||
          !DeviceLabelColours(c, colours))
        continue;
      DrawNumberLabel(window, c.label, colours.background, colours.text, c.labelX, c.labelY, c.labelRotation);
    }
  // The main window gets no DC, so during a rebuild the symbols go only to the image layer for it.
  HDC windowDC = window && window != MainWindow ? GetDC(window) : nullptr;
  std::vector<PlacedSymbol> symbols;
  symbols.reserve(size_t(GridWidth) * GridHeight);
  for (int x = 0; x < GridWidth; ++x)
    for (int y = 0; y < GridHeight; ++y) {
      LayoutCell& c = GridCell(x, y);
      if (c.secondaryCell == 1 || c.elementType == ET_EMPTY) continue;
      if (Impossible(c)) {
        // The cell is changed in the grid itself, so later readers no longer meet the impossible
        // values.
        ClearCell(c);
        continue;
      }
      const PackedDib* dib = SymbolOf(c);
      if (Drawable(dib)) {
        // Symbols are only collected here and put into the layer together by CompositeSymbols,
        // after the labels are drawn.
        symbols.push_back({dib, CellLeft(x) - 4, CellTop(y) - 4});
        if (windowDC) DrawDibTransparent(windowDC, dib, CellLeft(x), CellTop(y));
      }
      // Old marks belong to the picture just replaced; 255 makes DrawPathMarkOf pass the cell by.
      c.routeMark = c.gradeMark = c.visitMark = 255;
    }
  CompositeSymbols(symbols);
  if (windowDC) ReleaseDC(window, windowDC);
  if (work) {
    // The previous cursor is put back first, because a cursor must not be destroyed while in use.
    SetCursor(previous);
    DestroyCursor(work);
  }
  HMENU menu = MainWindow ? GetMenu(MainWindow) : nullptr;
  // The menu's check mark decides whether the grades are shown again on the new layers.
  if (menu && (GetMenuState(menu, CMD_SHOW_GRADES, MF_BYCOMMAND) & MF_CHECKED)) {
    GradesShown = TRUE;
    if (CellHooks.showAllGrades) CellHooks.showAllGrades();
  }
  RedrawBusy = FALSE;
  return 1;
}

// Works from the element the grid still holds, so call it before the cell is changed; afterwards
// the wrong pixels would be restored.
void EraseCellSymbol(int column, int row) {
  if (column < 0 || row < 0 || column >= GRID_COLUMNS || row >= GRID_ROWS) return;
  const LayoutCell& at = GridCell(column, row);
  if (at.secondaryCell == 1) {
    if (at.orientation > 3) return;
    // Orientation of a secondary cell points to its main cell: 0 left, 1 up, 2 right, 3 down.
    static const int dx[4] = {-1, 0, 1, 0}, dy[4] = {0, -1, 0, 1};
    column += dx[at.orientation];
    row += dy[at.orientation];
    // a secondary cell read from a file may point outside the grid
    if (column < 0 || row < 0 || column >= GRID_COLUMNS || row >= GRID_ROWS) return;
  }
  LayoutCell& c = GridCell(column, row);
  if (Impossible(c)) {
    ClearCell(c);
    return;
  }
  const PackedDib* dib = SymbolOf(c);
  if (!Drawable(dib)) return;
  const int left = CellLeft(column) - 4, top = CellTop(row) - 4;
  // Only the symbol's visible pixels are restored from the label layer. Labels reappear there, and
  // neighbours' pixels showing through its transparent parts stay.
  ForEachRun(dib, [&](int rx, int width, int ry) {
    BitBlt(ImageLayer.dc, left + rx, top + ry, width, 1, LabelLayer.dc, left + rx, top + ry, SRCCOPY);
  });
}

// Inverting twice restores the cell, so calls must come in pairs. The margin is left alone.
void InvertCellInMemory(int column, int row) {
  PatBlt(ImageLayer.dc, CellLeft(column), CellTop(row), 20, 20, DSTINVERT);
}

void InvertCell(int column, int row, BOOL alsoInMemory) {
  HDC dc = GetDC(MainWindow);
  if (dc) {
    // The window shows the layer shifted by the scroll position: layer x 100 with a scroll of 60
    // lies at window x 40.
    PatBlt(dc, CellLeft(column) - ViewScrollX, CellTop(row) - ViewScrollY, 20, 20, DSTINVERT);
    ReleaseDC(MainWindow, dc);
  }
  if (alsoInMemory) InvertCellInMemory(column, row);
}

void ShowCellArea(int column, int row) {
  HDC dc = GetDC(MainWindow);
  if (!dc) return;
  // The area is the 20 pixel cell with 4 pixels on each side: column 3 covers layer x 56 to 83.
  const int x = CellLeft(column) - 4, y = CellTop(row) - 4;
  BitBlt(dc, x - ViewScrollX, y - ViewScrollY, 28, 28, ImageLayer.dc, x, y, SRCCOPY);
  ReleaseDC(MainWindow, dc);
}

void RedrawDevice(HWND window, const PackedDib* dib, int column, int row) {
  // The layers are being made anew: a repeat from the timer thread must not draw into them.
  if (RedrawBusy) return;
  DrawCellElement(window, dib, column, row);
  // Grades belong to the view without an itinerary, and are redrawn only if this cell carries one.
  if (!ItineraryShown && GradesShown && InsideUsedGrid(column, row) && GridCell(column, row).gradeA &&
      CellHooks.showAllGrades)
    CellHooks.showAllGrades();
  // Trains come last, since the copy of the cell may have covered one standing there.
  DrawAllTrains();
}

void FillEngineDrawing(EngineHooks& h) {
  h.EraseCellSymbol = EraseCellSymbol;
  // The hooks take a non-const image, so small lambdas adapt the calls whose functions take a
  // const one.
  h.DrawSymbol = [](HWND w, PackedDib* dib, int x, int y) { DrawSymbol(w, dib, x, y); };
  h.DrawCellElement = [](HWND w, PackedDib* dib, int x, int y) { DrawCellElement(w, dib, x, y); };
  h.RedrawDevice = [](HWND w, PackedDib* dib, int x, int y) { RedrawDevice(w, dib, x, y); };
  h.ShowCellArea = ShowCellArea;
  h.PolarityArrowImage = [](int arrow, int turns) -> PackedDib* {
    // Each arrow has four images, one per quarter turn: arrow 2 with 5 turns gives 2 * 4 + 1 = 9.
    // An arrow out of range gives null.
    return arrow >= 0 && arrow < POLARITY_ARROWS / 4 ? PolarityArrows[arrow * 4 + (turns & 3)] : nullptr;
  };
  h.RedrawLayout = RedrawLayout;
  h.DrawTrain = DrawTrain;
}

// Clears both flags only; the hooks stay filled.
void ResetCellDrawState() {
  RedrawBusy = FALSE;
  FullRedrawPending = FALSE;
}
