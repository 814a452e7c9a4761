// Off-screen layers, background and grid, view size and scrolling, the paint
// handler and the start picture.
#include "display/layers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/cell_draw.h"
#include "display/dib.h"
#include "display/graphics.h"
#include "display/itineraries.h"
#include "display/itinerary_view.h"
#include "display/tunnels.h"
#include "engine/crossings.h"
#include "engine/devices.h"
#include "engine/train_sprites.h"
#include "engine/trains.h"
#include "model/catalogue.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "model/layout_reader.h"
#include "model/tables.h"
#include "ui/commands.h"
#include "ui/messages.h"
#include "ui/panels.h"
#include "ui/startup.h"
#include "ui/throttles.h"

// Keeps the picture of the layout in off-screen layers and shows a scrolled part of it in the
// window. CreateBackground paints the base layer, then copies it to the label layer and from there
// to the image layer, which PaintLayoutView copies to the window at the scroll offset. GridWidth
// and GridHeight, in cells, set the size of the layers, so they must be settled before the layers
// are made. FitLayoutWindow sets the view size, window and scroll ranges, then raises
// FullRedrawPending, and the next PaintLayoutView does the rebuild. The two Connect functions at
// the end hand parts of this view to the train drawing and layout file code as function pointers.
OffscreenLayer BaseLayer = {};
OffscreenLayer LabelLayer = {};
OffscreenLayer ImageLayer = {};

LONG ViewWidth = 0, ViewHeight = 0;
// Layer pixel shown at the left and top edge of the client area. PaintLayoutView sets both to 0
// for the length of a full rebuild.
std::atomic<LONG> ViewScrollX{0}, ViewScrollY{0};
LONG ClientWidth = 0, ClientHeight = 0;
// The picture behind the clipboard background. CreateBackground paints from it but does not delete
// it, so it serves for later rebuilds.
HBITMAP BackgroundPicture = nullptr;
LayoutViewHooks ViewHooks = {};

namespace {

HPALETTE WindowPalette = nullptr;  // the palette the main window's DC held before ours
// The window whose DC gets WindowPalette back in ReleaseLayoutBitmaps.
HWND PaletteWindow = nullptr;

HINSTANCE Self() { return GetModuleHandleA(nullptr); }

// The bitmaps of the layers a full rebuild has just released (image, base,
// label), with their size, taken again by the next layers of that size: the
// rebuild paints every pixel of them, so making them anew would only clear
// megabytes that are painted over at once.
struct SpareBitmap {
  HBITMAP bitmap;
  DWORD* pixels;
  int width, height;
};
// In the order image, base, label, which has to match the index of the loop in CreateLayoutLayers.
SpareBitmap SpareBitmaps[3] = {};

// Passes the bitmap to the caller and empties the slot, so that DropSpares does not delete it.
// With another size it returns null and the spare stays until DropSpares.
HBITMAP TakeSpare(int i, int w, int h, void** bits) {
  SpareBitmap& s = SpareBitmaps[i];
  if (!s.bitmap || s.width != w || s.height != h) return nullptr;
  HBITMAP b = s.bitmap;
  *bits = s.pixels;
  s = SpareBitmap{};
  return b;
}

void DropSpares() {
  for (SpareBitmap& s : SpareBitmaps) {
    if (s.bitmap) DeleteObject(s.bitmap);
    s = SpareBitmap{};
  }
}

// Releases a layer's DC, keeping its bitmap as a spare.
void KeepLayerBitmap(OffscreenLayer& layer, SpareBitmap& spare) {
  BITMAP info{};
  // A bitmap cannot be deleted, or selected into another DC, while a DC still holds it, so the old
  // bitmap goes back in first.
  if (layer.dc) {
    SelectObject(layer.dc, layer.replacedBitmap);
    DeleteDC(layer.dc);
  }
  // Only a bitmap whose pixels are in reach and whose size can be read is kept; another one is
  // deleted.
  if (layer.bitmap && layer.pixels && GetObjectA(layer.bitmap, sizeof info, &info))
    spare = SpareBitmap{layer.bitmap, layer.pixels, int(info.bmWidth), int(info.bmHeight)};
  else if (layer.bitmap)
    DeleteObject(layer.bitmap);
  layer = OffscreenLayer{};
}

// Rounds up to whole cells of 20 pixels: 321 gives 340 / 20 = 17, so 340, while 320 stays 320.
int RoundUp20(int v) { return (v + 19) / 20 * 20; }
template <typename T>
T Clamp(T v, T lo, T hi) { return v < lo ? lo : v > hi ? hi : v; }

// Takes the quick way, one block of memory, only when both bitmaps are exactly the size of the
// grid. Rows of 32-bit pixels have no padding, so width x height x 4 bytes is the whole picture.
// Otherwise GDI copies.
void CopyLayer(const OffscreenLayer& from, const OffscreenLayer& to) {
  const int w = GridWidth * CELL_PIXELS, h = GridHeight * CELL_PIXELS;
  BITMAP a{}, b{};
  if (from.pixels && to.pixels && GetObjectA(from.bitmap, sizeof a, &a) && GetObjectA(to.bitmap, sizeof b, &b) &&
      a.bmWidth == w && b.bmWidth == w && a.bmHeight == h && b.bmHeight == h) {
    // GDI may hold drawing calls back in a batch; they have to reach the bitmap before its memory
    // is read directly.
    GdiFlush();
    std::memcpy(to.pixels, from.pixels, size_t(w) * size_t(h) * sizeof(DWORD));
    return;
  }
  BitBlt(to.dc, 0, 0, w, h, from.dc, 0, 0, SRCCOPY);
}

// Writes a bitmap as a .bmp file with the program palette; 0 when it cannot.
int WriteBitmapFile(HBITMAP bitmap, const char* path) {
  PackedDib* dib = MakeDibFromBitmap(bitmap, ProgramPalette);
  if (!dib) return 0;
  const BOOL saved = SaveDib(dib, path);
  FreeDib(dib);
  return saved ? 1 : 0;
}

// With once set the bitmap is drawn a single time at the top left and the rest is filled with the
// colour of its first pixel; otherwise it is repeated as tiles.
struct Background {
  HBITMAP bitmap;
  bool once;
};

// The caller deletes the bitmap it gets, except when it is BackgroundPicture, which
// CreateBackground tells apart by its handle.
Background ChooseBackground(HWND mainWindow) {
  auto resource = [](const char* name) { return LoadBitmapA(Self(), name); };
  switch (BackgroundId) {
    case CMD_BG_GRASS: return {resource("TABRBMPGA"), false};
    case CMD_BG_DARKGREEN: return {resource("TABRBMPGD"), false};
    case CMD_BG_PATTERN: return {resource("TABRBMPPS"), false};
    case CMD_BG_WHITE: return {resource("TABRBMPW"), false};
    case CMD_BG_BLACK: return {resource("TABRBMPBL"), false};
    case CMD_BG_CREAM: return {resource("TABRBMPCR"), false};
    // A readable bpattern.bmp in the program directory wins over the built-in pattern. Without
    // one, the built-in pattern is used and also handed to SaveBitmapFile for that path.
    case CMD_BG_BMP_PATTERN: {
      const std::string path = std::string(ProgramDir) + "\\bpattern.bmp";
      HBITMAP file = ReadBitmapFile(mainWindow, path.c_str());
      if (file) return {file, false};
      HBITMAP pattern = resource("BPATTERN");
      if (pattern) SaveBitmapFile(pattern, path.c_str());
      return {pattern, false};
    }
    // Tries the layout's picture with both spellings of the extension. When neither can be read,
    // the menu entry is greyed and the same bitmap as for CMD_BG_WHITE is tiled.
    case CMD_BG_SPECIFIC: {
      char path[PathSize];
      LayoutPicturePath(path, sizeof path, ".BMP");
      HBITMAP picture = ReadBitmapFile(mainWindow, path);
      if (!picture) {
        LayoutPicturePath(path, sizeof path, ".bmp");
        picture = ReadBitmapFile(mainWindow, path);
      }
      if (picture) return {picture, true};
      if (HMENU menu = GetMenu(mainWindow)) EnableMenuItem(menu, CMD_BG_SPECIFIC, MF_BYCOMMAND | MF_GRAYED);
      return {resource("TABRBMPW"), false};
    }
    // Without a clipboard picture the default bitmap stands in, but drawn once on its own ground
    // colour instead of tiled.
    case CMD_BG_CLIPBOARD:
      return {BackgroundPicture ? BackgroundPicture : resource("TABRBMPGR"), true};
    default:
      return {resource("TABRBMPGR"), false};
  }
}

// Paints every pixel of the base layer with the background; false (nothing
// painted) without one.
bool DrawBackground(const Background& bg, int width, int height) {
  BITMAP info{};
  // The size check also guards the tiling loops below, which would never end with a step of 0.
  if (!bg.bitmap || !GetObjectA(bg.bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
    return false;
  HDC mem = CreateCompatibleDC(BaseLayer.dc);
  HGDIOBJ old = SelectObject(mem, bg.bitmap);
  if (bg.once) {
    COLORREF ground = GetPixel(mem, 0, 0);
    HBRUSH brush = CreateSolidBrush(ground);
    // Rectangle draws its edge with the current pen; a pen in the ground colour keeps a frame of
    // another colour off the layer.
    HPEN pen = CreatePen(PS_SOLID, 1, ground);
    HGDIOBJ oldBrush = SelectObject(BaseLayer.dc, brush), oldPen = SelectObject(BaseLayer.dc, pen);
    Rectangle(BaseLayer.dc, 0, 0, width, height);
    SelectObject(BaseLayer.dc, oldBrush);
    SelectObject(BaseLayer.dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    BitBlt(BaseLayer.dc, 0, 0, info.bmWidth, info.bmHeight, mem, 0, 0, SRCCOPY);
  } else {
    // Tiles that reach over the right or bottom edge are cut off by GDI, so the size need not be a
    // multiple of the tile.
    for (int y = 0; y < height; y += info.bmHeight)
      for (int x = 0; x < width; x += info.bmWidth)
        BitBlt(BaseLayer.dc, x, y, info.bmWidth, info.bmHeight, mem, 0, 0, SRCCOPY);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  return true;
}

// Draws lines on the last pixel of each 20-pixel cell (19, 39, 59 and so on) and numbers the cells
// from 0. The single 0 in the corner serves both columns and rows.
void DrawGrid(int width, int height) {
  const COLORREF grey = RGB(192, 192, 192);
  HPEN pen = CreatePen(PS_SOLID, 1, grey);
  HGDIOBJ oldPen = SelectObject(BaseLayer.dc, pen);
  char text[16];
  std::snprintf(text, sizeof text, "%2d", 0);
  DrawTextOver(BaseLayer.dc, text, grey, 2, 0);
  for (int k = 0; 19 + 20 * k < width; ++k) {
    MoveToEx(BaseLayer.dc, 19 + 20 * k, 0, nullptr);
    LineTo(BaseLayer.dc, 19 + 20 * k, height);
    // The line at 19 + 20 * k closes cell k, so the number after it is k + 1: for k = 0 the line
    // is at x = 19 and the 1 stands at x = 24, inside the second cell.
    std::snprintf(text, sizeof text, "%2d", k + 1);
    DrawTextOver(BaseLayer.dc, text, grey, 24 + 20 * k, 3);
  }
  for (int k = 0; 19 + 20 * k < height; ++k) {
    MoveToEx(BaseLayer.dc, 0, 19 + 20 * k, nullptr);
    LineTo(BaseLayer.dc, width, 19 + 20 * k);
    std::snprintf(text, sizeof text, "%2d", k + 1);
    DrawTextOver(BaseLayer.dc, text, grey, 2, 22 + 20 * k);
  }
  SelectObject(BaseLayer.dc, oldPen);
  DeleteObject(pen);
}

// Clears the mark of each id from CMD_BG_GRASS to CMD_BG_CLIPBOARD before setting one, so a
// background id outside that range would keep its mark.
void CheckBackgroundMenu(HWND mainWindow) {
  HMENU menu = GetMenu(mainWindow);
  if (!menu) return;
  for (int id = CMD_BG_GRASS; id <= CMD_BG_CLIPBOARD; ++id)
    CheckMenuItem(menu, UINT(id), MF_BYCOMMAND | MF_UNCHECKED);
  CheckMenuItem(menu, UINT(BackgroundId), MF_BYCOMMAND | MF_CHECKED);
}

// The client rectangle of a window in the main window's client coordinates.
bool ChildRect(HWND mainWindow, HWND child, RECT& r) {
  if (!child || !IsWindow(child) || !GetWindowRect(child, &r)) return false;
  // GetWindowRect gives the outer rectangle in screen coordinates. A RECT is laid out as two
  // POINTs, hence the count of 2.
  MapWindowPoints(nullptr, mainWindow, reinterpret_cast<POINT*>(&r), 2);
  return true;
}

// Moves by delta as far as the scroll range allows. At position 90 in a range of 0 to 100, a delta
// of 40 gives the target 100 and a move of 10.
void ScrollTo(HWND mainWindow, int bar, int delta) {
  int lo = 0, hi = 0;
  GetScrollRange(mainWindow, bar, &lo, &hi);
  const int pos = GetScrollPos(mainWindow, bar);
  const int target = Clamp(pos + delta, lo, hi);
  const int moved = target - pos;
  if (!moved) return;
  SetScrollPos(mainWindow, bar, target, TRUE);
  std::atomic<LONG>& offset = bar == SB_VERT ? ViewScrollY : ViewScrollX;
  if (bar == SB_VERT)
    ScrollWindow(mainWindow, 0, -moved, nullptr, nullptr);
  else
    ScrollWindow(mainWindow, -moved, 0, nullptr, nullptr);
  // The offset has to be stored before UpdateWindow, because the paint it sets off reads
  // ViewScrollX and ViewScrollY to fill the strip that ScrollWindow uncovered.
  LONG next = offset + moved;
  offset = next < 0 ? 0 : next;
  UpdateWindow(mainWindow);
}

void PageUpBoth(HWND mainWindow) {
  SendMessageA(mainWindow, WM_VSCROLL, SB_PAGEUP, 0);
  SendMessageA(mainWindow, WM_HSCROLL, SB_PAGELEFT, 0);
}

bool FileThere(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// Also takes an empty or half-made layer, such as the failure path of CreateLayoutLayers hands it,
// and leaves the layer zeroed, so a second call does nothing.
void ReleaseOffscreenLayer(OffscreenLayer& layer) {
  if (layer.dc) {
    SelectObject(layer.dc, layer.replacedBitmap);
    DeleteDC(layer.dc);
  }
  if (layer.bitmap)
    DeleteObject(layer.bitmap);
  layer = OffscreenLayer{};
}

void ReleaseLayoutLayers() {
  ReleaseOffscreenLayer(ImageLayer);
  ReleaseOffscreenLayer(BaseLayer);
  ReleaseOffscreenLayer(LabelLayer);
}

// Makes all three layers aside and swaps them in only when each is complete, so on failure the
// layers in use stay as they were. Returns 0, 133 when a bitmap is missing or 134 when a DC is.
// The sizes are read after ClampGridExtent, which may change them.
int CreateLayoutLayers(HDC windowDC) {
  ClampGridExtent();
  const int w = GridWidth * CELL_PIXELS, h = GridHeight * CELL_PIXELS;
  OffscreenLayer fresh[3] = {};  // image, base, label
  int failure = 0;
  for (int i = 0; i < 3 && !failure; ++i) {
    OffscreenLayer& l = fresh[i];
    // The pixels in reach, so that a full rebuild puts every symbol in one pass
    // and copies a layer onto the next as one block.
    BITMAPINFO bi{};
    // The negative height makes the rows run from top to bottom, so pixels[0] is the top left
    // pixel.
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    auto makeBitmap = [&]() {
      HBITMAP spare = TakeSpare(i, w, h, &bits);
      return spare ? spare : CreateDIBSection(windowDC, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    };
    if (i == 0) {  // the image layer makes its bitmap first, the others their DC
      l.bitmap = makeBitmap();
      l.dc = l.bitmap ? CreateCompatibleDC(windowDC) : nullptr;
    } else {
      l.dc = CreateCompatibleDC(windowDC);
      l.bitmap = l.dc ? makeBitmap() : nullptr;
    }
    l.pixels = static_cast<DWORD*>(bits);
    // For the base and label layers a failed DC leaves the bitmap null as well and counts as 133;
    // from this loop, 134 comes from the image layer.
    if (!l.bitmap)
      failure = 133;
    else if (!l.dc)
      failure = 134;
  }
  // Spares that were not taken, because the grid changed size or a layer failed, are released
  // here.
  DropSpares();
  if (failure) {
    for (OffscreenLayer& l : fresh)
      ReleaseOffscreenLayer(l);
    return failure;
  }
  OffscreenLayer* layers[3] = {&ImageLayer, &BaseLayer, &LabelLayer};
  for (int i = 0; i < 3; ++i) {
    OffscreenLayer& l = fresh[i];
    SetBkMode(l.dc, TRANSPARENT);
    if (ProgramPalette)
      SelectPalette(l.dc, ProgramPalette, FALSE);
    // The bitmap that the new DC came with is remembered, since it must be selected back before
    // the layer can be released.
    l.replacedBitmap = SelectObject(l.dc, l.bitmap);
    ReleaseOffscreenLayer(*layers[i]);
    *layers[i] = l;
  }
  return 0;
}

// Optional; called with 133 or 134 just before the program ends because the layers could not be
// made.
void (*LayerFailureBox)(UINT textId) = nullptr;

int CreateLayoutBitmaps(HWND window) {
  // True as well after ReleaseLayoutBitmaps, which empties the layers; a failure during
  // CreateBackground therefore ends the program. With layers still in place, a failure is only
  // traced and they stay in use.
  const bool atStart = ImageLayer.dc == nullptr;
  HDC dc = GetDC(window);
  int failure = dc ? CreateLayoutLayers(dc) : 134;
  if (dc)
    ReleaseDC(window, dc);
  if (failure) {
    TracePrintf("%s", failure == 133 ? "Cannot create memory bitmap" : "Cannot create memory Display Context");
    if (atStart) {
      if (LayerFailureBox)
        LayerFailureBox(UINT(failure));
      timeEndPeriod(1);
      ExitProcess(UINT(-1));
    }
  }
  return 0;
}

// Puts the window's former palette back, then either frees the layers or, with keepBitmaps, frees
// their DCs and moves the bitmaps to the spares for the next CreateLayoutLayers.
void ReleaseLayoutBitmaps(bool keepBitmaps) {
  if (WindowPalette && PaletteWindow && IsWindow(PaletteWindow)) {
    HDC dc = GetDC(PaletteWindow);
    SelectPalette(dc, WindowPalette, TRUE);
    ReleaseDC(PaletteWindow, dc);
  }
  WindowPalette = nullptr;
  PaletteWindow = nullptr;
  if (!keepBitmaps) {
    ReleaseLayoutLayers();
    return;
  }
  // Older spares go first; the lines below overwrite the slots, and their bitmaps would be lost
  // without being deleted.
  DropSpares();
  KeepLayerBitmap(ImageLayer, SpareBitmaps[0]);
  KeepLayerBitmap(BaseLayer, SpareBitmaps[1]);
  KeepLayerBitmap(LabelLayer, SpareBitmaps[2]);
}

// Null when the file cannot be opened or LoadBackgroundBmp gives nothing. The callers here delete
// the bitmap they get.
HBITMAP ReadBitmapFile(HWND window, const char* path) {
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return nullptr;
  HBITMAP bitmap = LoadBackgroundBmp(window, f);
  CloseHandle(f);
  return bitmap;
}

// Copies the ground under the text into a small bitmap, writes on it transparently and copies it
// back, 3 pixels above y. The box is length x average character width, so wider text is cut off at
// the right.
void DrawTextOver(HDC dc, const char* text, COLORREF colour, int x, int y) {
  HFONT font = LabelFont ? LabelFont : CreateLabelFont();
  if (!dc || !text || !font) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ oldFont = SelectObject(mem, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(mem, &tm);
  const int len = int(std::strlen(text)), w = len * tm.tmAveCharWidth, h = tm.tmHeight - 4;
  // Made compatible with dc and not with mem: a new memory DC holds a monochrome bitmap, and the
  // box would have no colours.
  HBITMAP box = w > 0 && h > 0 ? CreateCompatibleBitmap(dc, w, h) : nullptr;
  if (box) {
    HGDIOBJ oldBitmap = SelectObject(mem, box);
    BitBlt(mem, 0, 0, w, h, dc, x, y - 3, SRCCOPY);
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, colour);
    TextOutA(mem, 0, 0, text, len);
    BitBlt(dc, x, y - 3, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldBitmap);
    DeleteObject(box);
  }
  SelectObject(mem, oldFont);
  DeleteDC(mem);
}

// Makes the layers anew at the current grid size and fills all three with background and grid.
// Whatever was drawn on them before is gone, so symbols and labels have to be drawn again
// afterwards.
void CreateBackground(HWND mainWindow) {
  ReleaseLayoutBitmaps(true);
  if (CreateLayoutBitmaps(mainWindow) < 0) {
    timeEndPeriod(1);
    ExitProcess(0);
  }
  if (ProgramPalette) {
    HDC dc = GetDC(mainWindow);
    WindowPalette = SelectPalette(dc, ProgramPalette, TRUE);
    PaletteWindow = mainWindow;
    RealizePalette(dc);
    ReleaseDC(mainWindow, dc);
  }
  if (!BaseLayer.dc) return;
  // Read only now, because CreateLayoutLayers may have clamped the grid.
  const int width = GridWidth * CELL_PIXELS, height = GridHeight * CELL_PIXELS;
  Background bg = ChooseBackground(mainWindow);
  if (!DrawBackground(bg, width, height) && BaseLayer.pixels) {
    // no background: the layer stays black, also when its bitmap was kept
    GdiFlush();
    std::memset(BaseLayer.pixels, 0, size_t(width) * size_t(height) * sizeof(DWORD));
  }
  if (bg.bitmap && bg.bitmap != BackgroundPicture) DeleteObject(bg.bitmap);
  if (GridShown) DrawGrid(width, height);
  CopyLayer(BaseLayer, LabelLayer);
  CopyLayer(LabelLayer, ImageLayer);
  CheckBackgroundMenu(mainWindow);
}

// The paging has to come before the ranges are cleared: ScrollTo limits its target to the range,
// and with 0 to 0 there would be nothing left to move back.
void ResetScroll(HWND mainWindow) {
  PageUpBoth(mainWindow);
  ViewScrollX = 0;
  ViewScrollY = 0;
  SetScrollRange(mainWindow, SB_VERT, 0, 0, TRUE);
  SetScrollRange(mainWindow, SB_HORZ, 0, 0, TRUE);
}

// Takes pixels and rounds up to cells: a width of 810 gives 829 / 20 = 41 columns. FitLayoutWindow
// may enlarge the result to hold the layout and its panels.
void SetLayoutViewSize(HWND mainWindow, int width, int height) {
  GridWidth = BYTE(Clamp((width + 19) / 20, 0, GRID_COLUMNS));
  GridHeight = BYTE(Clamp((height + 19) / 20, 0, GRID_ROWS));
  ViewWidth = GridWidth * CELL_PIXELS;
  ViewHeight = GridHeight * CELL_PIXELS;
  // Scrolled back first, since GetLayoutExtent measures the child windows in client coordinates,
  // and ScrollWindow shifts those windows along with the picture.
  ResetScroll(mainWindow);
  FitLayoutWindow(mainWindow, ViewWidth, ViewHeight);
}

void ScrollLayoutView(HWND mainWindow, UINT message, int thumb, int code) {
  const int bar = message == WM_VSCROLL ? SB_VERT : SB_HORZ;
  RECT client{};
  GetClientRect(mainWindow, &client);
  const int page = bar == SB_VERT ? client.bottom - client.top : client.right - client.left;
  // A line step is a quarter of the visible size, at least 1 pixel: 150 for a client height of
  // 600.
  const int line = page / 4 > 1 ? page / 4 : 1;
  int delta = 0;
  // The horizontal codes have the same values as the vertical ones (SB_LINELEFT equals SB_LINEUP),
  // so one switch does for both bars. The thumb moves the view when it is released, as
  // SB_THUMBTRACK falls to the default.
  switch (code) {
    case SB_LINEUP: delta = -line; break;
    case SB_LINEDOWN: delta = line; break;
    case SB_PAGEUP: delta = -page; break;
    case SB_PAGEDOWN: delta = page; break;
    case SB_THUMBPOSITION: delta = thumb - GetScrollPos(mainWindow, bar); break;
    default: break;
  }
  if (delta) ScrollTo(mainWindow, bar, delta);
  // Reached for each scroll message, also one that moved nothing.
  if (ItineraryCreateMode && ViewHooks.itiRecordWaiting && ViewHooks.itiRecordWaiting() && ViewHooks.itiRecordClick)
    ViewHooks.itiRecordClick(0);
}

// Finds the pixels needed for the occupied cells, the power switch, the control panels and the
// throttles of placed trains, at least 16 x 11 cells. As a side effect it raises GridWidth and
// GridHeight to that extent; it never shrinks them below a valid size. Either result pointer may
// be null.
void GetLayoutExtent(HWND mainWindow, int* width, int* height) {
  int right = -1, bottom = -1;
  for (int x = 0; x < GRID_COLUMNS; ++x)
    for (int y = 0; y < GRID_ROWS; ++y) {
      const LayoutCell& c = GridCell(x, y);
      if (c.elementType == ET_EMPTY) continue;
      // A signal needs one more cell to the right and below its own.
      const int more = c.elementKind == EK_SIGNAL ? 1 : 0;
      if (x + more > right) right = x + more;
      if (y + more > bottom) bottom = y + more;
    }
  int columns = right + 1 < 16 ? 16 : right + 1;
  int rows = bottom + 1 < 11 ? 11 : bottom + 1;
  // Raises the extent to reach the window's right and bottom edge plus a margin: a right edge at
  // 500 with a margin of 19 gives 519 / 20 = 25 columns.
  auto grow = [&](HWND w, int addRight, int addBottom) {
    RECT r;
    if (!ChildRect(mainWindow, w, r)) return;
    if ((r.right + addRight) / 20 > columns) columns = (r.right + addRight) / 20;
    if ((r.bottom + addBottom) / 20 > rows) rows = (r.bottom + addBottom) / 20;
  };
  if (ViewHooks.powerSwitchWindow) grow(ViewHooks.powerSwitchWindow(), 19, 19);
  if (ControlWindowTable) {
    const int devices = SignalLabelCount + SwitchLabelCount + IndepDevLabelCount;
    // Four devices to a panel, rounded up: 9 devices give 12 / 4 = 3 panels.
    const int panels = Clamp((devices + 3) / 4, 0, MAX_PANELS);
    for (int i = 0; i < panels; ++i) grow(ControlWindowTable[i], 24, 20);
  }
  if (TrainTable)
    for (int t = 1; t <= MAX_TRAINS; ++t)
      if (TrainDefined(TrainTable[t]) && TrainPlaced(TrainTable[t])) grow(ThrottleWindows[t - 1], 20, 24);
  GridWidth = BYTE(Clamp(columns > GridWidth ? columns : int(GridWidth), 0, GRID_COLUMNS));
  GridHeight = BYTE(Clamp(rows > GridHeight ? rows : int(GridHeight), 0, GRID_ROWS));
  if (width) *width = columns * CELL_PIXELS;
  if (height) *height = rows * CELL_PIXELS;
}

// The outer window follows the requested size as far as the desktop has room, while the view
// covers the larger of request and layout extent; scroll bars make up the difference.
void FitLayoutWindow(HWND mainWindow, int width, int height) {
  const int requestedW = RoundUp20(width), requestedH = RoundUp20(height);
  int extentW = 0, extentH = 0;
  GetLayoutExtent(mainWindow, &extentW, &extentH);
  int w = Clamp(RoundUp20(requestedW > extentW ? requestedW : extentW), 320, 1600);
  int h = Clamp(RoundUp20(requestedH > extentH ? requestedH : extentH), 320, 1200);
  GridWidth = BYTE(w / 20);
  GridHeight = BYTE(h / 20 < GRID_ROWS ? h / 20 : GRID_ROWS);
  ViewWidth = w;
  ViewHeight = h;

  RECT desk{};
  GetWindowRect(GetDesktopWindow(), &desk);
  desk.bottom -= 26;
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  // Holds for Windows 8 and 8.1, and for later versions when they report 6.2 to a program whose
  // manifest does not name them.
  if (GetVersionExA(&version) && version.dwMajorVersion == 6 && version.dwMinorVersion >= 2) desk.bottom -= 14;
  const int roomW = desk.right - desk.left, roomH = desk.bottom - desk.top;
  // Setting the ranges can show or hide a scroll bar, which changes the client area and so the
  // outer size needed. Repeating the steps lets window size and ranges settle on each other.
  for (int round = 0; round < 3; ++round) {
    const LONG style = GetWindowLongA(mainWindow, GWL_STYLE);
    int outerW = requestedW + 2 * GetSystemMetrics(SM_CXFRAME) + (style & WS_VSCROLL ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    int outerH = requestedH + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) +
                 2 * GetSystemMetrics(SM_CYFRAME) + (style & WS_HSCROLL ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    RECT at{};
    GetWindowRect(mainWindow, &at);
    MoveWindow(mainWindow, at.left, at.top, outerW < roomW ? outerW : roomW, outerH < roomH ? outerH : roomH, TRUE);
    RECT client{};
    GetClientRect(mainWindow, &client);
    int vertical = ViewHeight - (client.bottom - client.top), horizontal = ViewWidth - (client.right - client.left);
    // An overhang below 5 pixels counts as none: a view of 800 in a client height of 797 gets no
    // scroll bar.
    SetScrollRange(mainWindow, SB_VERT, 0, vertical < 5 ? 0 : vertical, TRUE);
    SetScrollRange(mainWindow, SB_HORZ, 0, horizontal < 5 ? 0 : horizontal, TRUE);
    GetClientRect(mainWindow, &client);
    ClientWidth = client.right - client.left;
    ClientHeight = client.bottom - client.top;
  }
  PageUpBoth(mainWindow);
  ViewScrollX = 0;
  ViewScrollY = 0;
  InvalidateRect(mainWindow, nullptr, FALSE);
  FullRedrawPending = TRUE;
}

void RedrawCtrlPanels() {
  if (!ControlWindowTable) return;
  for (int i = 0; i < MAX_PANELS; ++i)
    if (ControlWindowTable[i]) InvalidateRect(ControlWindowTable[i], nullptr, TRUE);
}

// Also recounts OpenThrottleCount; a defined and placed train counts even when it has no window to
// redraw.
void RedrawThrottles() {
  int count = 0;
  if (TrainTable)
    for (int t = 1; t <= MAX_TRAINS; ++t) {
      if (!TrainDefined(TrainTable[t]) || !TrainPlaced(TrainTable[t])) continue;
      ++count;
      if (ThrottleWindows[t - 1]) InvalidateRect(ThrottleWindows[t - 1], nullptr, TRUE);
    }
  OpenThrottleCount = count;
}

void RedrawOnOff() {
  HWND w = ViewHooks.powerSwitchWindow ? ViewHooks.powerSwitchWindow() : nullptr;
  if (w) InvalidateRect(w, nullptr, TRUE);
}

void PaintLayoutView(HWND mainWindow) {
  RECT client{};
  GetClientRect(mainWindow, &client);
  // Returns before FullRedrawPending is touched, so a pending rebuild waits until there is an area
  // to paint.
  if (client.right <= client.left || client.bottom <= client.top) return;
  // Until FitLayoutWindow has measured the client area, the window's own size serves as the view
  // size.
  if (ClientWidth <= 0) ViewWidth = client.right - client.left;
  if (ClientHeight <= 0) ViewHeight = client.bottom - client.top;
  GridWidth = BYTE(Clamp(ViewWidth / 20 > GridWidth ? int(ViewWidth / 20) : int(GridWidth), 0, GRID_COLUMNS));
  GridHeight = BYTE(Clamp(ViewHeight / 20 > GridHeight ? int(ViewHeight / 20) : int(GridHeight), 0, GRID_ROWS));
  const bool rebuild = FullRedrawPending;
  if (rebuild) {
    // The rebuild runs at offset 0, and code reading the offsets meanwhile sees 0. They must be
    // put back before the copy below, or the window would jump to the top left.
    const LONG keptX = ViewScrollX, keptY = ViewScrollY;
    ViewScrollX = 0;
    ViewScrollY = 0;
    if (!RedrawLayout(mainWindow)) MsgBoxDrawing(121);
    ArrangeLevelCrossings(mainWindow);
    // A shown itinerary goes before the polarity display; the two are not drawn together.
    if (ItineraryShown && CurrentIti >= 0) {
      if (ViewHooks.showItinerary) ViewHooks.showItinerary(CurrentIti);
    } else if (ViewHooks.polarityShown && ViewHooks.polarityShown() && ViewHooks.showPolarity) {
      ViewHooks.showPolarity();
    }
    ViewScrollX = keptX;
    ViewScrollY = keptY;
  }
  PAINTSTRUCT ps{};
  // Begun after the rebuild, so that parts of the window invalidated by it are covered by this
  // same paint.
  HDC dc = BeginPaint(mainWindow, &ps);
  if (dc && ImageLayer.dc) BitBlt(dc, 0, 0, ViewWidth, ViewHeight, ImageLayer.dc, ViewScrollX, ViewScrollY, SRCCOPY);
  EndPaint(mainWindow, &ps);
  if (rebuild && GradesShown && !ItineraryShown && ViewHooks.refreshGradeDisplay) ViewHooks.refreshGradeDisplay();
  // Comes after the copy of the image layer, which overwrites what stood in the window.
  DrawAllTrains();
  if (rebuild) {
    RedrawCtrlPanels();
    RedrawThrottles();
    RedrawOnOff();
  }
  FullRedrawPending = FALSE;
  if (Parameters.ShadeTunnels && !DesignMode)
    ShadeAllTunnels();
  else
    ClearShadeMarks();  // marks left from running would shade cells redrawn while editing
}

void PaintStartPicture(HWND mainWindow) {
  HBITMAP picture = nullptr;
  // Looks beside the program, then in res folders one and two levels above it. A file that exists
  // but cannot be read does not end the search, and the built-in picture comes last.
  for (const char* place : {"\\kolvstart.bmp", "\\..\\res\\kolvstart.bmp", "\\..\\..\\res\\kolvstart.bmp"}) {
    const std::string path = std::string(ProgramDir) + place;
    if (FileThere(path.c_str())) picture = ReadBitmapFile(mainWindow, path.c_str());
    if (picture) break;
  }
  if (!picture) picture = LoadBitmapA(Self(), "STARTPICT");
  if (!picture) {
    timeEndPeriod(1);
    ExitProcess(0);
  }
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(mainWindow, &ps);
  RECT client{};
  GetClientRect(mainWindow, &client);
  HPALETTE oldPalette = ProgramPalette ? SelectPalette(dc, ProgramPalette, FALSE) : nullptr;
  if (ProgramPalette) RealizePalette(dc);
  HBRUSH brush = CreateSolidBrush(RGB(32, 64, 128));
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  // With a null pen Rectangle ends one pixel earlier at the right and bottom, hence the + 1.
  Rectangle(dc, client.left, client.top, client.right + 1, client.bottom + 1);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  BITMAP info{};
  GetObjectA(picture, sizeof info, &info);
  // Centred, but at most 160 pixels from the left: a 400-pixel picture in a client width of 1000
  // would start at 300 and is put at 160. A picture wider than the client starts at 0.
  const int x = Clamp(int(client.right - info.bmWidth) / 2, 0, 160);
  const int y = Clamp(int(client.bottom - info.bmHeight) / 2, 0, 60);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, picture);
  BitBlt(dc, x, y, info.bmWidth, info.bmHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
  EndPaint(mainWindow, &ps);
  DeleteObject(picture);
}

namespace {

// These functions read the globals at each call, so the train drawing gets the present window and
// layer DC even after CreateBackground has replaced the layers.
HWND TrainWindow() { return MainWindow; }
HDC TrainImageLayer() { return ImageLayer.dc; }
POINT TrainScroll() { return POINT{ViewScrollX, ViewScrollY}; }
SIZE TrainSize(int type, int orientation) {
  const SpriteSize s = TrainSpriteSize(type, orientation);
  return SIZE{s.width, s.height};
}
void TrainDraw(HDC dc, int x, int y, const CompactImage* image) { DrawCompactImage(dc, x, y, image); }
void TrainHalo(HDC dc, int x, int y) { DrawPackedDib(dc, x, y, HaloImage); }
BOOL TrainShading() { return Parameters.ShadeTunnels != 0; }
BOOL TrainsShown() { return ManualMode || AutoMode || DeviceEditMode; }
BOOL MarkerShown() { return TrainMarkerShown; }

}  // namespace

void ConnectTrainDrawing() {
  // Filled by position, so the order must follow the fields of TrainSpriteHooks; swapping two
  // functions of the same type, such as TrainShading and TrainsShown, would still compile.
  SpriteHooks = TrainSpriteHooks{TrainWindow, TrainImageLayer, TrainScroll, TrainSprite,  TrainSize, TrainDraw,
                                 TrainHalo,   TrainShading,    DrawFuzzCell, TrainsShown, MarkerShown};
}

namespace {

// The layout file hooks pass no window here, so these two supply the main window.
void ViewExtent(int* width, int* height) { GetLayoutExtent(MainWindow, width, height); }
void ViewResetScroll() { ResetScroll(MainWindow); }

// Makes the palette the program's own and deletes the former one, but only after the layers and
// the window have the new one selected. A null palette changes nothing.
void InstallPalette(HWND window, HPALETTE palette) {
  if (!palette) return;
  HPALETTE old = ProgramPalette;
  ProgramPalette = palette;
  for (OffscreenLayer* l : {&BaseLayer, &LabelLayer, &ImageLayer})
    if (l->dc) SelectPalette(l->dc, palette, FALSE);
  if (window) {
    HDC dc = GetDC(window);
    HPALETTE before = SelectPalette(dc, palette, TRUE);
    // Keeps the palette the window had before the program's. It is not overwritten once held, and
    // the old program palette is never stored, as it is deleted below and could not be selected
    // back later.
    if (!WindowPalette || WindowPalette == old) WindowPalette = before == old ? nullptr : before;
    PaletteWindow = window;
    RealizePalette(dc);
    ReleaseDC(window, dc);
  }
  // Installing the palette already in use must not delete it.
  if (old && old != palette) DeleteObject(old);
}

HBITMAP ClipboardPicture() { return BackgroundPicture; }
BOOL ClipboardChosen() { return BackgroundId == CMD_BG_CLIPBOARD; }

}  // namespace

// Gives the layout file code its access to the view: extent, scrolling, window size, palette and
// the clipboard background.
void ConnectLayoutFileView() {
  LayoutFileCalls& h = LayoutFileHooks;
  h.GetLayoutExtent = ViewExtent;
  h.ResetScroll = ViewResetScroll;
  h.FitLayoutWindow = FitLayoutWindow;
  h.InstallBackgroundPalette = InstallPalette;
  h.SaveBitmapAsDib = WriteBitmapFile;
  h.ClipboardBackground = ClipboardPicture;
  h.ClipboardBackgroundChecked = ClipboardChosen;
}
