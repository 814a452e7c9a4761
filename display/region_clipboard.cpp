/*
 * Moves rectangles of layout cells through the clipboard, and exchanges whole pictures with it.
 * EditSelectMenu tracks a rectangle, leaves it in RegionSelection and opens a popup whose command
 * CopyCutRegion or PasteRegion carries out. A copy or cut stores the entire grid in
 * RegionWorkBlock, which goes to the clipboard, and again in RegionUndoBlock beside a backup of
 * the section table. A paste uses the work block that EditSelectMenu has just refilled from the
 * clipboard, so the menu has to come first. The picture functions share LayoutCopySum, by which
 * the program knows its own copy again.
 */
#include "display/region_clipboard.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "display/cell_draw.h"
#include "display/dib.h"
#include "display/labels.h"
#include "display/layers.h"
#include "model/catalogue.h"
#include "model/layout_file.h"
#include "model/topology.h"
#include "model/sections.h"
#include "resources/ids.h"
#include "ui/main_window.h"
#include "ui/menus.h"
#include "ui/messages.h"
#include "ui/startup.h"

RegionSelectionRecord RegionSelection = {};
// Made on first use. An instance of 0 in its header means that there is nothing to paste.
RegionClipBlock* RegionWorkBlock = nullptr;
DWORD LayoutCopySum = 0;
SIZE BackgroundPictureSize = {};

namespace {

RegionClipBlock* RegionUndoBlock = nullptr;
BOOL RegionUndoValid = FALSE;  // the undo copy was taken in the layout now open

// The limits for the corner of a pasted label; one that would land beyond them is dropped.
constexpr int LAYOUT_PIXEL_WIDTH = 1600, LAYOUT_PIXEL_HEIGHT = 1160;

// Keeps the low 32 bits, so the header fields have four bytes in a 64-bit build too. The values
// are only compared, never turned back into handles.
DWORD Handle32(const void* h) { return DWORD(reinterpret_cast<uintptr_t>(h)); }
DWORD ThisInstance() { return Handle32(ProgramInstance); }
DWORD ThisWindow() { return Handle32(MainWindow); }

bool InsideGrid(int x, int y) { return x >= 0 && y >= 0 && x < GRID_COLUMNS && y < GRID_ROWS; }
// A label position of 0, 0 stands for a label that has no place in the picture.
bool LabelPlaced(const LayoutCell& c) { return c.labelX != 0 || c.labelY != 0; }

// ---- The block's bytes -----------------------------------------------------------------

void Put16(BYTE*& p, WORD v) {
  *p++ = BYTE(v);
  *p++ = BYTE(v >> 8);
}
// The low word goes first, and Put16 writes its low byte first: 0x12345678 becomes 78 56 34 12.
void Put32(BYTE*& p, DWORD v) {
  Put16(p, WORD(v));
  Put16(p, WORD(v >> 16));
}
WORD Get16(const BYTE*& p) {
  const WORD v = WORD(p[0] | p[1] << 8);
  p += 2;
  return v;
}
DWORD Get32(const BYTE*& p) {
  // The low word is read in a statement of its own, because C++ doesn't fix which of two calls in
  // one expression runs first.
  const DWORD lo = Get16(p);
  return lo | DWORD(Get16(p)) << 16;
}

// The byte fields of a cell from secondaryCell to reserved, and from routeMark on.
BYTE* MidBytes(LayoutCell& c) { return &c.secondaryCell; }
BYTE* TailBytes(LayoutCell& c) { return &c.routeMark; }
// These lengths have to match the runs of byte fields in LayoutCell. With four words before the
// first run and two after it, a written cell takes 8 + 4 + 4 + 16 = 32 bytes.
constexpr int MID_BYTES = 4, TAIL_BYTES = 16;

// The fields are written one by one in a fixed order that GetCell repeats; a change here needs the
// same change there. The copy is needed because the byte helpers take a cell that isn't const.
void PutCell(BYTE*& p, const LayoutCell& c) {
  LayoutCell copy = c;
  Put16(p, copy.address);
  Put16(p, copy.secondAddress);
  Put16(p, copy.labelX);
  Put16(p, copy.labelY);
  std::memcpy(p, MidBytes(copy), MID_BYTES);
  p += MID_BYTES;
  Put16(p, WORD(copy.sectionId));
  Put16(p, WORD(copy.sectionId2));
  std::memcpy(p, TailBytes(copy), TAIL_BYTES);
  p += TAIL_BYTES;
}

LayoutCell GetCell(const BYTE*& p) {
  LayoutCell c{};
  c.address = Get16(p);
  c.secondAddress = Get16(p);
  c.labelX = Get16(p);
  c.labelY = Get16(p);
  std::memcpy(MidBytes(c), p, MID_BYTES);
  p += MID_BYTES;
  c.sectionId = SHORT(Get16(p));
  c.sectionId2 = SHORT(Get16(p));
  std::memcpy(TailBytes(c), p, TAIL_BYTES);
  p += TAIL_BYTES;
  return c;
}

bool SectionNumberFits(SHORT n) { return n >= 0 && n <= MAX_SECTIONS; }

// A cell of the pasted rectangle that the program can hold.
bool CellFits(const LayoutCell& c) {
  // Type, state and orientation later index ElementBitmapTable, so a value out of range from the
  // clipboard would read outside it.
  return c.elementType < ELEMENT_TYPES && c.state < ELEMENT_STATES && c.orientation < ORIENTATIONS &&
         c.secondaryCell <= 1 && c.labelRotation < 4 && SectionNumberFits(c.sectionId) &&
         SectionNumberFits(c.sectionId2);
}

// ---- Drawing the selection -------------------------------------------------------------

RECT ClientOnScreen(HWND w) {
  // Passing the rectangle as two points maps both of its corners to the screen in one call.
  RECT r{};
  GetClientRect(w, &r);
  MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

POINT LayerToScreen(HWND w, POINT p) {
  POINT s{p.x - ViewScrollX, p.y - ViewScrollY};
  ClientToScreen(w, &s);
  return s;
}

POINT MessagePoint(const MSG& m) {
  // The SHORT casts keep the sign: while the mouse is captured, a point left of the window comes
  // as -1 and not as 65535. Adding the scroll offsets gives a position in the whole picture.
  return POINT{SHORT(LOWORD(m.lParam)) + ViewScrollX.load(), SHORT(HIWORD(m.lParam)) + ViewScrollY.load()};
}

void NormalCursor() { SetCursor(MainDefaultCursor ? MainDefaultCursor : LoadCursorA(nullptr, IDC_ARROW)); }

void RepaintNow(HWND w) {
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
}

// Runs the popup of the given entries at the cursor; the choice comes back as a command.
void Popup(HWND w, std::initializer_list<std::pair<UINT, WORD>> entries, WORD greyed) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  // An entry is greyed when its command equals the last argument; callers pass 0 to leave all of
  // them enabled.
  for (const auto& e : entries) {
    char text[64] = "";
    LoadStringA(ResourceInstance, e.first, text, sizeof text);
    AppendMenuA(menu, MF_STRING | (e.second == greyed ? MF_GRAYED : 0), e.second, text);
  }
  POINT at{};
  GetCursorPos(&at);
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, w, nullptr);
  DestroyMenu(menu);
}

// The colours of a pasted label by its element kind.
void LabelColours(const LayoutCell& c, COLORREF& background, COLORREF& text) {
  text = RGB(255, 255, 255);
  switch (c.elementKind) {
    case EK_NONE:
      if (c.elementType == ET_HORN_EXTERNAL) {
        background = RGB(255, 32, 32);
      } else {
        background = RGB(255, 255, 255);
        text = RGB(0, 0, 0);
      }
      break;
    case EK_SIGNAL: background = RGB(0, 0, 160); break;
    case EK_TURNOUT: background = RGB(0, 160, 0); break;
    case EK_DETECTOR: background = RGB(128, 0, 128); break;
    default: background = RGB(0, 0, 0); break;
  }
}

// Names the kinds whose number stays in the work block after a paste; for other kinds
// PasteRegionAt clears it once it is drawn.
bool KeepsLabelInBlock(BYTE kind) {
  return kind == EK_NONE || kind == EK_SIGNAL || kind == EK_TURNOUT || kind == EK_DETECTOR;
}

// Numbers are unique only within an element kind, so a signal and a turnout may carry the same
// one.
bool LabelInUse(BYTE label, BYTE kind) {
  for (const LayoutCell& c : LayoutGrid)
    if (c.label == label && c.elementKind == kind) return true;
  return false;
}

// Works in two passes. The first clears sections and erases labels, which needs the positions
// still held in the cells and section records; the second wipes the symbols and sets each cell to
// the template.
void CutSelection(HWND w) {
  const RECT& s = RegionSelection.cells;
  for (int x = s.left; x < s.right; ++x)
    for (int y = s.top; y < s.bottom; ++y) {
      if (!InsideGrid(x, y)) continue;
      LayoutCell& c = GridCell(x, y);
      if (c.sectionId >= 1) {
        if (SectionRecord* r = GetSectRec(c.sectionId)) {
          // The cells of a section share one record. Once its label is cleared, the next cell of
          // that section finds nothing left to erase.
          if (r->label && (r->labelX || r->labelY)) EraseNumberLabel(w, r->label, r->labelX, r->labelY, r->labelRotation);
          r->label = r->labelRotation = 0;
          r->labelX = r->labelY = 0;
        }
        c.sectionId = 0;
      }
      if (c.label && LabelPlaced(c)) EraseNumberLabel(w, c.label, c.labelX, c.labelY, c.labelRotation);
      c.label = c.labelRotation = 0;
      c.labelX = c.labelY = 0;
    }
  for (int x = s.left; x < s.right; ++x)
    for (int y = s.top; y < s.bottom; ++y) {
      if (!InsideGrid(x, y)) continue;
      EraseCellSymbol(x, y);
      CopyCellChecked(&GridCell(x, y), &ElementTemplateCell);
      DrawCellElement(w, ElementBitmapTable ? ElementBitmapTable[ET_EMPTY][0][0] : nullptr, x, y);
    }
}

}  // namespace

// The block holds a full grid, so the source cells lie at their old places, column by column. A
// rectangle copied at column 5, row 3 and dropped at column 12, row 7 moves by 7 and 4 cells, and
// with 20-pixel cells its labels move by 140 and 80 pixels. Cells that fall outside the grid on
// either side are skipped. The work block has to exist.
void PasteRegionAt(HWND w, int dropX, int dropY) {
  RegionClipBlock& b = *RegionWorkBlock;
  const int col = int(b.header.column), row = int(b.header.row);
  const int width = int(b.header.width), height = int(b.header.height);
  const int dx = dropX - col, dy = dropY - row;
  for (int i = 0; i < width; ++i)
    for (int j = 0; j < height; ++j) {
      const int sx = col + i, sy = row + j, tx = dropX + i, ty = dropY + j;
      if (!InsideGrid(sx, sy) || !InsideGrid(tx, ty)) continue;
      LayoutCell& t = GridCell(tx, ty);
      if (!CopyCellChecked(&t, &b.grid[sx * GRID_ROWS + sy])) continue;
      // A pasted cell takes over neither trains nor a section, and its label waits for the second
      // pass.
      t.labelX = t.labelY = 0;
      t.trainA = t.trainB = 0;
      t.sectionId = 0;
      t.label = t.labelRotation = 0;
      if (ElementBitmapTable)
        DrawSymbol(w, ElementBitmapTable[t.elementType][t.state][t.orientation], CellLeft(tx), CellTop(ty));
    }
  // Labels come after all the symbols, because a label can lie over a neighbouring cell whose
  // symbol would otherwise be drawn on top of it.
  for (int i = 0; i < width; ++i)
    for (int j = 0; j < height; ++j) {
      const int sx = col + i, sy = row + j, tx = dropX + i, ty = dropY + j;
      if (!InsideGrid(sx, sy) || !InsideGrid(tx, ty)) continue;
      LayoutCell& source = b.grid[sx * GRID_ROWS + sy];
      if (!source.label || !LabelPlaced(source)) continue;
      const int lx = int(source.labelX) + dx * CELL_PIXELS, ly = int(source.labelY) + dy * CELL_PIXELS;
      if (lx < 0 || ly < 0 || lx >= LAYOUT_PIXEL_WIDTH || ly >= LAYOUT_PIXEL_HEIGHT) {
        // Also forgotten in the work block, so the label doesn't come back when the same block is
        // dropped elsewhere.
        source.label = 0;
        continue;
      }
      LayoutCell& t = GridCell(tx, ty);
      t.labelX = WORD(lx);
      t.labelY = WORD(ly);
      t.labelRotation = source.labelRotation;
      // The cell keeps the label's position but gets no number when its kind already uses it. A
      // copy placed beside its original therefore loses its numbers, while after a cut they are
      // free again.
      if (LabelInUse(source.label, source.elementKind)) continue;
      t.label = source.label;
      COLORREF background, text;
      LabelColours(source, background, text);
      DrawNumberLabel(w, t.label, background, text, lx, ly, t.labelRotation);
      if (!KeepsLabelInBlock(source.elementKind)) source.label = 0;
    }
}

namespace {

HBITMAP CaptureClient(HWND w) {
  const RECT r = ClientOnScreen(w);
  return CaptureScreenRect(&r);
}

// The pixels of a bitmap as a DIB at its own depth; empty when it cannot be read.
std::vector<BYTE> BitmapBits(HBITMAP bitmap, BITMAPINFOHEADER* header, std::vector<RGBQUAD>* colours) {
  BITMAP info{};
  if (!bitmap || !GetObjectA(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return {};
  // Bits per pixel times planes gives the full depth, since the DIB made here has a single plane.
  const WORD bits = info.bmBitsPixel ? WORD(info.bmBitsPixel * info.bmPlanes) : 32;
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD table[256];
  } bi{};
  bi.h.biSize = sizeof(BITMAPINFOHEADER);
  bi.h.biWidth = info.bmWidth;
  bi.h.biHeight = info.bmHeight;
  bi.h.biPlanes = 1;
  bi.h.biBitCount = bits;
  bi.h.biCompression = BI_RGB;
  std::vector<BYTE> pixels(SIZE_T(DibStride(info.bmWidth, bits)) * SIZE_T(info.bmHeight));
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, UINT(info.bmHeight), pixels.data(), reinterpret_cast<BITMAPINFO*>(&bi),
                             DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows <= 0) return {};
  if (header) *header = bi.h;
  // GetDIBits fills the colour table only for these depths: 16 entries for 4 bits, 256 for 8.
  if (colours && bits <= 8) colours->assign(bi.table, bi.table + (1u << bits));
  return pixels;
}

// A palette of the image's colours for an 8-bit (or smaller) picture, with the
// clipboard's palette colours after them and the system's reserved entries kept.
HPALETTE PicturePalette(const std::vector<RGBQUAD>& colours, HPALETTE clipPalette) {
  // LOGPALETTE has room for one entry itself; the 255 after it make the full 256.
  struct {
    LOGPALETTE head;
    PALETTEENTRY more[255];
  } lp{};
  lp.head.palVersion = 0x300;
  lp.head.palNumEntries = 256;
  PALETTEENTRY* e = lp.head.palPalEntry;
  for (size_t i = 0; i < 256; ++i) {
    const RGBQUAD q = i < colours.size() ? colours[i] : RGBQUAD{};
    e[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
  }
  if (PaletteDisplay) {
    HDC screen = GetDC(nullptr);
    // Half of the reserved colours sit at each end of the system palette. With 20 reserved,
    // entries 0 to 9 and 246 to 255 are taken over from the system.
    const int reserved = GetDeviceCaps(screen, NUMRESERVED) / 2;
    PALETTEENTRY system[256] = {};
    GetSystemPaletteEntries(screen, 0, 256, system);
    for (int i = 0; i < reserved; ++i) {
      e[i] = system[i];
      e[255 - i] = system[255 - i];
    }
    ReleaseDC(nullptr, screen);
  }
  if (clipPalette) {
    PALETTEENTRY extra[256] = {};
    const UINT n = GetPaletteEntries(clipPalette, 0, 256, extra);
    // The clipboard's colours start after the picture's own and stop before entry 246, so the last
    // ten stay as they are. A 16-colour picture leaves room for 230 of them, a 256-colour one for
    // none.
    for (UINT i = 0, k = UINT(colours.size()); i < n && k < 246; ++i, ++k) e[k] = extra[i];
  }
  return CreatePalette(&lp.head);
}

}  // namespace

// Blocks that already exist are kept with their contents. New ones are zeroed, which marks them as
// holding nothing to paste.
BOOL AllocRegionBlocks() {
  if (!RegionWorkBlock) RegionWorkBlock = static_cast<RegionClipBlock*>(std::calloc(1, sizeof(RegionClipBlock)));
  if (!RegionUndoBlock) RegionUndoBlock = static_cast<RegionClipBlock*>(std::calloc(1, sizeof(RegionClipBlock)));
  return RegionWorkBlock && RegionUndoBlock;
}

void FreeRegionBlocks() {
  std::free(RegionWorkBlock);
  std::free(RegionUndoBlock);
  RegionWorkBlock = RegionUndoBlock = nullptr;
  RegionUndoValid = FALSE;
}

void ResetRegionClipState() {
  // Only the undo copy and the selection are dropped. The work block stays, as does whatever the
  // clipboard holds.
  RegionUndoValid = FALSE;
  RegionSelection = RegionSelectionRecord{};
}

// The output needs room for REGION_BLOCK_BYTES. The header follows the grid, and its nine values
// have to keep the order in which ReadRegionBlock takes them.
void WriteRegionBlock(const RegionClipBlock& block, BYTE* out) {
  BYTE* p = out;
  for (const LayoutCell& c : block.grid) PutCell(p, c);
  const RegionClipHeader& h = block.header;
  for (DWORD v : {h.column, h.row, h.width, h.height, h.instance, h.window, h.command, h.time, h.marker}) Put32(p, v);
}

// Answers TRUE only for a complete block that passes the checks, and leaves the output untouched
// otherwise. A larger size is accepted because GlobalSize may answer more than was asked for.
BOOL ReadRegionBlock(const BYTE* data, SIZE_T size, RegionClipBlock* out) {
  if (!data || size < REGION_BLOCK_BYTES) return FALSE;
  const BYTE* p = data + REGION_GRID_BYTES;
  RegionClipHeader h;
  DWORD* fields[] = {&h.column, &h.row, &h.width, &h.height, &h.instance, &h.window, &h.command, &h.time, &h.marker};
  for (DWORD* f : fields) *f = Get32(p);
  if (h.marker != CF_REGION_BLOCK) return FALSE;
  // The width is compared with the columns that remain instead of being added to the column: the
  // values are unsigned, and a huge width would wrap around in the sum and pass.
  if (h.column >= DWORD(GRID_COLUMNS) || h.row >= DWORD(GRID_ROWS) || h.width == 0 || h.height == 0 ||
      h.width > DWORD(GRID_COLUMNS) - h.column || h.height > DWORD(GRID_ROWS) - h.row)
    return FALSE;
  // The cells are decoded into a grid of their own first, so a bad cell found late doesn't leave
  // the work block half replaced.
  std::unique_ptr<LayoutCell[]> grid(new LayoutCell[GRID_CELLS]);
  p = data;
  for (int i = 0; i < GRID_CELLS; ++i) grid[i] = GetCell(p);
  // Only the cells of the rectangle are checked, since a paste reads no others.
  for (DWORD x = h.column; x < h.column + h.width; ++x)
    for (DWORD y = h.row; y < h.row + h.height; ++y) {
      LayoutCell& c = grid[x * GRID_ROWS + y];
      if (!CellFits(c)) return FALSE;
      c.elementKind = GetElemKind(c.elementType);  // as the layout reader does
    }
  std::memcpy(out->grid, grid.get(), REGION_GRID_BYTES);
  out->header = h;
  return TRUE;
}

// Undo is offered while the clipboard's block comes from this very window, not from another
// running copy of the program.
BOOL RegionUndoOffered() {
  return RegionWorkBlock && RegionUndoValid && RegionWorkBlock->header.instance == ThisInstance() &&
         RegionWorkBlock->header.window == ThisWindow();
}

// Inverting the same frame twice brings the picture back, so one call draws and the next erases.
// The sides leave out the corner pixels and the thin cases are tested apart, because a pixel
// inverted twice in one call would disappear. The rectangle is in picture coordinates and may have
// its corners swapped.
void InvertRectFrame(HDC dc, const RECT* rect) {
  RECT r = *rect;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  OffsetRect(&r, -ViewScrollX, -ViewScrollY);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  PatBlt(dc, r.left, r.top, w, 1, DSTINVERT);
  if (h > 1) PatBlt(dc, r.left, r.bottom - 1, w, 1, DSTINVERT);
  if (h > 2) {
    PatBlt(dc, r.left, r.top + 1, 1, h - 2, DSTINVERT);
    if (w > 1) PatBlt(dc, r.right - 1, r.top + 1, 1, h - 2, DSTINVERT);
  }
}

// Runs its own mouse loop from the button press to the release. Each move erases the old frame
// before the new one is drawn; the starting frame is empty, so the first erase changes nothing.
void TrackSelectRect(HWND w, RECT* out, POINT start) {
  HCURSOR kept = SetCursor(LoadCursorA(nullptr, IDC_CROSS));
  const RECT clip = ClientOnScreen(w);
  ClipCursor(&clip);
  SetCapture(w);
  HDC dc = GetDC(w);
  RECT frame{start.x, start.y, start.x, start.y};
  for (;;) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
      if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) break;  // the release went elsewhere
      Sleep(1);
      continue;
    }
    if (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP) continue;
    InvertRectFrame(dc, &frame);
    const POINT p = MessagePoint(m);
    frame.right = p.x;
    frame.bottom = p.y;
    // Leaves after the erase and before the next draw, so a release ends with no frame on the
    // screen.
    if (m.message == WM_LBUTTONUP) break;
    InvertRectFrame(dc, &frame);
  }
  ReleaseDC(w, dc);
  ReleaseCapture();
  ClipCursor(nullptr);
  SetCursor(kept);
  // A drag upwards or to the left gives swapped corners, which are put in order for the caller.
  NormalizeRect(&frame);
  *out = frame;
}

// Here no button is held, since the command came from a menu: the outline follows the free mouse
// and the next left button release drops it. That is why the loop doesn't watch the button's
// state.
void TrackMoveRect(HWND w, RECT* rect) {
  // What the closed popup covered is drawn again before the outline moves over it.
  UpdateWindow(w);
  const int width = rect->right - rect->left, height = rect->bottom - rect->top;
  const POINT corner = LayerToScreen(w, POINT{rect->left, rect->top});
  RECT clip = ClientOnScreen(w);
  // The cursor leads the outline's top left corner, so its range shrinks by the outline's size. In
  // a client area 800 wide an outline of 200 leaves it 600, and an outline larger than the window
  // still leaves one pixel.
  clip.right = std::max(clip.left + 1, clip.right - width);
  clip.bottom = std::max(clip.top + 1, clip.bottom - height);
  ClipCursor(&clip);
  // The cursor is put on the outline's corner, so that the outline doesn't jump at the first move.
  SetCursorPos(corner.x, corner.y);
  SetCapture(w);
  HDC dc = GetDC(w);
  RECT frame = *rect;
  InvertRectFrame(dc, &frame);
  for (;;) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
      Sleep(1);
      continue;
    }
    if (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP) continue;
    InvertRectFrame(dc, &frame);
    const POINT p = MessagePoint(m);
    frame = RECT{p.x, p.y, p.x + width, p.y + height};
    if (m.message == WM_LBUTTONUP) break;
    InvertRectFrame(dc, &frame);
  }
  ReleaseDC(w, dc);
  ReleaseCapture();
  ClipCursor(nullptr);
  *rect = frame;
}

// A drag over at least one cell leads to the copy menu; a plain click selects no cell and leads to
// the paste menu, if the clipboard has a usable block.
void EditSelectMenu(HWND w, POINT start) {
  RECT r;
  TrackSelectRect(w, &r, start);
  RegionSelection.pixels = r;
  RegionSelection.click = start;
  RECT& cells = RegionSelection.cells;
  // Adding half a cell rounds each edge to the nearest cell border. With 20-pixel cells, a drag
  // from 9 to 31 gives borders 0 and 2, so two cells; one from 12 to 28 gives 1 and 1, so none.
  cells = RECT{(r.left + 10) / CELL_PIXELS, (r.top + 10) / CELL_PIXELS, (r.right + 10) / CELL_PIXELS,
               (r.bottom + 10) / CELL_PIXELS};
  int count = 0;
  for (int x = cells.left; x < cells.right; ++x)
    for (int y = cells.top; y < cells.bottom; ++y) {
      InvertCell(x, y, FALSE);
      ++count;
    }
  if (count > 0) {
    const POINT up = LayerToScreen(w, POINT{r.right, r.bottom});
    // Popup opens at the cursor, so the cursor is first put at the lower right corner of the
    // selection.
    SetCursorPos(up.x, up.y);
    Popup(w, {{IDS_REGION_COPY, CMD_REGION_COPY}, {IDS_REGION_CUT, CMD_REGION_CUT}, {IDS_REGION_CANCEL, CMD_REGION_CANCEL}},
          0);
    return;
  }
  if (!GetRegionClip()) {
    // Marks the work block as empty, so that a paste command can't use an older one.
    if (RegionWorkBlock) RegionWorkBlock->header.instance = RegionWorkBlock->header.window = 0;
    return;
  }
  Popup(w, {{IDS_REGION_PASTE, CMD_REGION_PASTE}, {IDS_REGION_ABORT, CMD_REGION_ABORT}, {IDS_REGION_UNDO, CMD_REGION_UNDO}},
        RegionUndoOffered() ? 0 : CMD_REGION_UNDO);
}

// A cancel, or any other command, passes straight to the repaint, which also removes the inverted
// cells.
void CopyCutRegion(HWND w, int command) {
  if ((command == CMD_REGION_COPY || command == CMD_REGION_CUT) && AllocRegionBlocks()) {
    LayoutModified = TRUE;
    RegionClipBlock& b = *RegionWorkBlock;
    // The whole grid is taken, not just the rectangle, because the undo puts back all of it. This
    // has to happen before CutSelection changes the cells.
    std::memcpy(b.grid, LayoutGrid, REGION_GRID_BYTES);
    const RECT& s = RegionSelection.cells;
    b.header = RegionClipHeader{DWORD(s.left),   DWORD(s.top),      DWORD(s.right - s.left), DWORD(s.bottom - s.top),
                                ThisInstance(),  ThisWindow(),      DWORD(command),          timeGetTime(),
                                CF_REGION_BLOCK};
    std::memcpy(RegionUndoBlock, RegionWorkBlock, sizeof(RegionClipBlock));
    // A cut also clears labels in the section records, so the table is saved along with the grid.
    std::memcpy(SectionTableBackup, SectionTable, sizeof SectionTable);
    RegionUndoValid = TRUE;
    PutRegionClip();
    if (command == CMD_REGION_CUT) CutSelection(w);
  }
  NormalCursor();
  RepaintNow(w);
}

void PasteRegion(HWND w, int command) {
  if (command == CMD_REGION_ABORT) {
    if (OpenClipboard(w)) {
      EmptyClipboard();
      CloseClipboard();
    }
    if (RegionWorkBlock) RegionWorkBlock->header.instance = RegionWorkBlock->header.window = 0;
    NormalCursor();
    CheckLabelsAndSave(w, TRUE);
    return;
  }
  if (command == CMD_REGION_UNDO) {
    // Only the layout the copy was taken in can be put back.
    if (!RegionUndoValid || !RegionUndoBlock) return;
    // Puts back the grid and the section table as they were at the last copy or cut, so other
    // changes made since then go too.
    std::memcpy(LayoutGrid, RegionUndoBlock->grid, REGION_GRID_BYTES);
    std::memcpy(SectionTable, SectionTableBackup, sizeof SectionTable);
    NormalCursor();
    CheckLabelsAndSave(w, TRUE);
    FullRedrawPending = TRUE;
    InvalidateRect(w, nullptr, FALSE);
    return;
  }
  if (command != CMD_REGION_PASTE || !RegionWorkBlock || !RegionWorkBlock->header.instance) return;
  const RegionClipHeader& h = RegionWorkBlock->header;
  // The outline starts at the clicked cell, rounded down. With 20-pixel cells a click at 130, 70
  // is cell 6, 3, and a block of 3 by 2 cells gets the outline 120, 60 to 180, 100. The drop
  // position is rounded to the nearest cell instead.
  const int cx = RegionSelection.click.x / CELL_PIXELS, cy = RegionSelection.click.y / CELL_PIXELS;
  RECT outline{cx * CELL_PIXELS, cy * CELL_PIXELS, (cx + int(h.width)) * CELL_PIXELS, (cy + int(h.height)) * CELL_PIXELS};
  TrackMoveRect(w, &outline);
  PasteRegionAt(w, (outline.left + 10) / CELL_PIXELS, (outline.top + 10) / CELL_PIXELS);
  NormalCursor();
  CheckLabelsAndSave(w, TRUE);
  // Symbols were drawn over the cells they replaced: the picture is made anew.
  FullRedrawPending = TRUE;
  RepaintNow(w);
}

BOOL PutRegionClip() {
  if (!RegionWorkBlock) return FALSE;
  RegionClipHeader& h = RegionWorkBlock->header;
  // Only a block made in this window is offered. The work block may hold one read from another
  // copy of the program, which isn't put out again.
  if (h.instance != ThisInstance() || h.window != ThisWindow() || !h.width || !h.height) return FALSE;
  h.marker = CF_REGION_BLOCK;
  if (!OpenClipboard(MainWindow)) {
    MsgBoxClipboard(IDS_NO_CLIPBOARD);
    return FALSE;
  }
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, REGION_BLOCK_BYTES);
  BYTE* bytes = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
  if (bytes) {
    WriteRegionBlock(*RegionWorkBlock, bytes);
    GlobalUnlock(block);
  }
  // EmptyClipboard removes every format, so it is called only when an older region has to go.
  if (IsClipboardFormatAvailable(CF_REGION_BLOCK)) EmptyClipboard();
  const bool taken = bytes && SetClipboardData(CF_REGION_BLOCK, block);
  CloseClipboard();
  if (!taken) {
    // After a successful SetClipboardData the memory belongs to the system, so it is freed here
    // only on failure.
    if (block) GlobalFree(block);
    MsgBoxClipboard(IDS_NO_CLIPBOARD);
    return FALSE;
  }
  return TRUE;
}

// Overwrites the work block only when the clipboard's block passes ReadRegionBlock. The clipboard
// owns the memory, so it is read while the clipboard is open and not freed.
BOOL GetRegionClip() {
  if (!AllocRegionBlocks()) return FALSE;
  if (!OpenClipboard(MainWindow)) {
    MsgBoxClipboard(IDS_NO_CLIPBOARD);
    return FALSE;
  }
  BOOL got = FALSE;
  if (HGLOBAL block = GetClipboardData(CF_REGION_BLOCK)) {
    const SIZE_T size = GlobalSize(block);
    if (const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block))) {
      got = ReadRegionBlock(bytes, size, RegionWorkBlock);
      GlobalUnlock(block);
    }
  }
  CloseClipboard();
  return got;
}

BOOL IsClipBitmap() { return IsClipboardFormatAvailable(CF_BITMAP); }

// The plain sum of all pixel bytes, wrapping at 32 bits; a bitmap that can't be read gives 0.
DWORD BitmapByteSum(HBITMAP bitmap, BITMAPINFOHEADER* header) {
  DWORD sum = 0;
  for (BYTE b : BitmapBits(bitmap, header, nullptr)) sum += b;
  return sum;
}

BOOL CopyLayoutToClip(HWND w) {
  HBITMAP picture = CaptureClient(w);
  if (!picture) return FALSE;
  if (!OpenClipboard(w)) {
    DeleteObject(picture);
    return FALSE;
  }
  if (!EmptyClipboard()) {
    CloseClipboard();
    DeleteObject(picture);
    return FALSE;
  }
  // From here on the clipboard owns the picture, so it is deleted only when this call fails.
  if (!SetClipboardData(CF_BITMAP, picture)) {
    CloseClipboard();
    MsgBoxClipboard(IDS_NO_CLIPBOARD);
    DeleteObject(picture);
    return FALSE;
  }
  WaitPumping(50);
  // The sum is taken from the bitmap the clipboard hands back, since BackgroundFromClip will read
  // it in the same way.
  LayoutCopySum = BitmapByteSum(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)), nullptr);
  CloseClipboard();
  return TRUE;
}

// Copies the pixels and makes any palette while the clipboard is open, because both handles belong
// to it. The rest works on the copies, and the answer is a new bitmap, or null.
HBITMAP BackgroundFromClip(HWND w) {
  if (!OpenClipboard(w)) return nullptr;
  HBITMAP clip = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  HPALETTE clipPalette = static_cast<HPALETTE>(GetClipboardData(CF_PALETTE));
  BITMAPINFOHEADER header{};
  std::vector<RGBQUAD> colours;
  std::vector<BYTE> pixels = clip ? BitmapBits(clip, &header, &colours) : std::vector<BYTE>{};
  HPALETTE palette = nullptr;
  if (!pixels.empty() && header.biBitCount <= 8) palette = PicturePalette(colours, clipPalette);
  CloseClipboard();
  if (pixels.empty()) return nullptr;
  DWORD sum = 0;
  for (BYTE b : pixels) sum += b;
  // The program's own picture of the layout never becomes its background.
  if (sum == LayoutCopySum) {
    if (palette) DeleteObject(palette);
    return nullptr;
  }
  if (palette) {
    HDC screen = GetDC(nullptr);
    MatchSystemPalette(screen, palette);
    ReleaseDC(nullptr, screen);
    // The layers' DCs get the new palette before the old one is deleted, because a palette
    // shouldn't be deleted while a DC still uses it.
    for (OffscreenLayer* layer : {&BaseLayer, &LabelLayer, &ImageLayer})
      if (layer->dc) SelectPalette(layer->dc, palette, FALSE);
    if (ProgramPalette) DeleteObject(ProgramPalette);
    ProgramPalette = palette;
  }
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD table[256];
  } bi{};
  bi.h = header;
  for (size_t i = 0; i < colours.size() && i < 256; ++i) bi.table[i] = colours[i];
  HDC dc = GetDC(w);
  // CBM_INIT fills the new bitmap from the pixels and converts them to the window's own colour
  // format.
  HBITMAP bitmap = CreateDIBitmap(dc, &bi.h, CBM_INIT, pixels.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  ReleaseDC(w, dc);
  if (!bitmap) return nullptr;
  BackgroundPictureSize = SIZE{header.biWidth, header.biHeight};
  LayoutModified = TRUE;
  return bitmap;
}
