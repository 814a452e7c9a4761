/*
 * Gives drawing tests a real window over a layout written as text, and the means to read back what
 * was painted. SetUp fills the model first, then creates the window, then loads what the drawing
 * needs and connects the drawing hooks; TearDown undoes this and leaves the model to the end.
 * Repaint asks for a full redraw and has it done before returning, through ViewProc and
 * PaintLayoutView, so a test can read the layers or the screen right after it. The remaining
 * helpers place trains and decode symbols and sprites to work out the expected pixels.
 */
#include "display/view_fixture.h"

#include "display/cell_draw.h"
#include "display/dib.h"
#include "display/graphics.h"
#include "engine/trains.h"
#include "display/layers.h"
#include "engine/train_sprites.h"
#include "model/catalogue.h"
#include "model/layout_file.h"
#include "ui/startup.h"

// The text layouts of the model's tests.
#include "model/layout_fixture.cpp"

namespace {

LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      PaintLayoutView(hwnd);
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      // The high word is a signed scroll position, so it goes through short before it is widened.
      ScrollLayoutView(hwnd, msg, short(HIWORD(wp)), LOWORD(wp));
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased, so that Windows paints nothing of its own before
      // PaintLayoutView.
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

const char* ViewClass() {
  // The initialiser of a static runs once in a process. A second registration under the same name
  // would fail, and the fixture comes here for each test.
  static bool done = [] {
    WNDCLASSA wc{};
    wc.style = CS_CLASSDC;  // as the main window: one DC keeps the palette selected into it
    wc.lpfnWndProc = ViewProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "ViewTestMain";
    return RegisterClassA(&wc) != 0;
  }();
  (void)done;
  return "ViewTestMain";
}

plat::test::Pixels LayerPixels(const OffscreenLayer& l) { return plat::test::read_dc(l.dc); }

}  // namespace

void ViewFixture::SetUp() {
  LayoutFixture::SetUp();
  LoadSymbolPalette();
  LoadElementCatalogue();
  window = CreateWindowExA(0, ViewClass(), "view", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 10, 10,
                           700, 500, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  MainWindow = window;
  LoadUiResources(window);
  LoadSlopeBitmaps();
  CreateLabelFont();
  if (withSprites) LoadTrainSprites();
  ConnectTrainDrawing();
  ConnectLayoutFileView();
  BuildCarPathTables();
  ViewScrollX = 0;
  ViewScrollY = 0;
  // A cell is 20 pixels wide and high, so the view covers the whole grid at full size.
  ViewWidth = GridWidth * 20;
  ViewHeight = GridHeight * 20;
  ClientWidth = ClientHeight = 0;
  BackgroundId = CMD_BG_WHITE;
}

void ViewFixture::TearDown() {
  FreeResources();
  DestroyWindow(window);
  MainWindow = nullptr;
  // Empty hooks cut the model off from the drawing code, so a later test without a window does not
  // call into it.
  SpriteHooks = TrainSpriteHooks{};
  LayoutFileHooks = LayoutFileCalls{};
  LayoutFixture::TearDown();
}

void ViewFixture::Repaint() {
  FullRedrawPending = TRUE;
  InvalidateRect(window, nullptr, FALSE);
  // Sends WM_PAINT straight to the window procedure without waiting for the message loop.
  UpdateWindow(window);
}

plat::test::Pixels ImagePixels() { return LayerPixels(ImageLayer); }
plat::test::Pixels BasePixels() { return LayerPixels(BaseLayer); }
plat::test::Pixels ScreenPixels(HWND window) {
  HDC dc = GetDC(window);
  plat::test::Pixels p = plat::test::read_dc(dc);
  ReleaseDC(window, dc);
  return p;
}

// Looks up a pixel counted from the top left, though the rows are stored bottom first. The bottom
// left pixel's value stands for the background; on a match the result is false and colour keeps
// its old value. x and y are not checked against the size.
bool SymbolPixel(const PackedDib* dib, int x, int y, COLORREF& colour) {
  const LONG w = dib->header.biWidth, h = dib->header.biHeight;
  const BYTE* px = GetDibPixels(dib);
  const BYTE v = px[SIZE_T(h - 1 - y) * DibStride(w, 8) + SIZE_T(x)];
  if (v == px[0]) return false;
  const RGBQUAD q = GetDibColors(const_cast<PackedDib*>(dib))[v];
  colour = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  return true;
}

void SavePicture(const plat::test::Pixels& p, const std::string& name) {
  plat::test::save_screenshot(p, name + ".bmp");
}

// Decodes 8-bit run-length data into one value per pixel, rows in stored order. Pixels that the
// data skips keep -1, which callers take as transparent.
std::vector<int> DecodeRle(const BYTE* data, size_t size, int w, int h) {
  std::vector<int> out(size_t(w) * size_t(h), -1);
  int x = 0, y = 0;
  auto put = [&](int v) {
    // A pixel outside the picture is dropped, but x still moves on so that later positions stay
    // right.
    if (x < w && y < h) out[size_t(y) * size_t(w) + size_t(x)] = v;
    ++x;
  };
  for (size_t i = 0; i + 1 < size;) {
    const BYTE count = data[i], value = data[i + 1];
    i += 2;
    if (count) {
      for (int k = 0; k < count; ++k) put(value);
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2 && i + 1 < size) {
      // Moves right and up by the next two bytes without writing, which leaves the skipped pixels
      // at -1.
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {
      for (int k = 0; k < value && i + size_t(k) < size; ++k) put(data[i + size_t(k)]);
      // Literal runs are padded to an even length: 5 values take 6 bytes.
      i += size_t(value) + (value & 1);
    }
  }
  return out;
}

void PlaceTrain(int t, int first, std::initializer_list<BYTE> types, BYTE colour, int x, int y, int entry, int exit) {
  TrainRecord& r = TrainTable[t];
  r.locoAddress = BYTE(t);
  r.placed = 1;
  r.headCar = SHORT(first);
  // The head is not counted, so the list needs at least one type.
  r.carsBehind = BYTE(types.size() - 1);
  // The cars behind lie towards the side the head came in by: with entry 3 and the head at (3, 1)
  // the next is at (2, 1).
  const int dx = entry == 3 ? -1 : entry == 1 ? 1 : 0, dy = entry == 0 ? -1 : entry == 2 ? 1 : 0;
  int k = 0;
  for (BYTE type : types) {
    CarRecord& c = CarList[first + k];
    c = CarRecord{};
    // The cars are linked by their index in CarList, and -1 ends the chain.
    c.next = SHORT(k + 1 < int(types.size()) ? first + k + 1 : -1);
    c.carType = type;
    c.colour = colour;
    c.x = static_cast<signed char>(x + dx * k);
    c.y = static_cast<signed char>(y + dy * k);
    c.entrySide = static_cast<signed char>(entry);
    c.exitSide = static_cast<signed char>(exit);
    // Marks the car as having no sprite on the screen yet.
    c.spriteX = c.spriteY = SPRITE_NONE;
    ++k;
  }
}

