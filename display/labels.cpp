// Number labels and small text bitmaps.
#include "display/labels.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "display/cell_draw.h"
#include "display/graphics.h"
#include "display/layers.h"
#include "engine/cell_clicks.h"
#include "model/sections.h"
#include "model/tables.h"
#include "ui/messages.h"

// Makes number labels and short text bitmaps and puts them on the off-screen layers. Text is
// measured in the label font, painted into a bitmap, turned by quarter turns if asked, copied to
// LabelLayer and from there to ImageLayer over the same rectangle. Erasing copies BaseLayer back
// through the same two layers, so it needs the number and rotation the label was drawn with.
// MoveLabel ties these together: it erases the old label, lets the user drag the new one and
// stores the result in the cell or its section. DragRotation carries the quarter turns between
// MoveLabel and DragBitmap.
BYTE DragRotation = 0;

namespace {

constexpr UINT IDS_NULL_LABEL = 114;

struct FontMetrics {
  int average;
  int height;
};
// Without a font the answer is 7 x 14. Otherwise the font is measured once and the numbers are
// kept under its handle, so a new handle leads to a new measurement.
FontMetrics LabelMetrics() {
  FontMetrics m{7, 14};
  HFONT font = LabelFont ? LabelFont : CreateLabelFont();
  if (!font) return m;
  // measured once for each label font made
  static std::atomic<HFONT> measuredFont{nullptr};
  static std::atomic<int> average{7}, height{14};
  if (measuredFont == font) return FontMetrics{average, height};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  if (GetTextMetricsA(dc, &tm)) m = {int(tm.tmAveCharWidth), int(tm.tmHeight)};
  SelectObject(dc, old);
  DeleteDC(dc);
  average = m.average;
  height = m.height;
  // Stored last: a thread that finds this handle in measuredFont must also find the width and
  // height that belong to it.
  measuredFont = font;
  return m;
}

// The w x h corner of the DC's bitmap filled with the background, the text
// on it at (0, -3).
void PaintText(HDC dc, const char* text, int len, int w, int h, COLORREF background, COLORREF textColour) {
  HBRUSH brush = CreateSolidBrush(background);
  RECT all{0, 0, w, h};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, background);
  SetTextColor(dc, textColour);
  // The text starts 3 rows above the bitmap, which cuts the font's top rows. With a height of 14
  // and a cut of 5 the bitmap has 9 rows and shows rows 3 to 11 of the text.
  TextOutA(dc, 0, -3, text, len);
}

// The caller owns the bitmap. The width is the character count times the average width, so "123"
// in a 7 x 14 font with a cut of 5 gives 21 x 9. No font, null or empty text, or a height not
// above the cut gives null.
HBITMAP MakeText(HWND window, const char* text, COLORREF background, COLORREF textColour, int cut) {
  HFONT font = LabelFont ? LabelFont : CreateLabelFont();
  if (!font || !text) return nullptr;
  const FontMetrics m = LabelMetrics();
  const int len = int(std::strlen(text)), w = len * m.average, h = m.height - cut;
  if (w <= 0 || h <= 0) return nullptr;
  HDC wdc = GetDC(window);
  // Made from the window's DC, not from the memory DC: a fresh memory DC holds a monochrome
  // bitmap, and one compatible with it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(wdc, w, h);
  if (bitmap) {
    HDC mem = CreateCompatibleDC(wdc);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap), oldFont = SelectObject(mem, font);
    PaintText(mem, text, len, w, h, background, textColour);
    SelectObject(mem, oldFont);
    SelectObject(mem, oldBitmap);
    DeleteDC(mem);
  }
  ReleaseDC(window, wdc);
  return bitmap;
}

struct ClassColours {
  COLORREF background, text;
};
// Used for labels placed by MoveLabel. DrawElementNumber chooses its own shades, so a change here
// does not reach it.
ClassColours ColoursOfClass(int labelClass) {
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  switch (labelClass) {
    case LABEL_TURNOUT: return {RGB(0, 128, 0), white};
    case LABEL_SECTION: return {RGB(255, 255, 0), black};
    case LABEL_DETECTOR: return {RGB(128, 0, 128), white};
    case LABEL_INDEP_DEVICE: return {white, black};
    case LABEL_SIGNAL: return {RGB(0, 0, 128), white};
    default: return {RGB(255, 0, 0), black};
  }
}

// Redraws the symbols of the 3 x 3 cells around the cell that holds (x, y).
void RedrawSymbolsAround(HWND window, int x, int y) {
  if (!ElementBitmapTable) return;
  // Cells are 20 pixels square: x = 45 lies in column 2, so columns 1 to 3 are redrawn. Neighbours
  // beyond the grid's edge are skipped below.
  const int cx = x / 20, cy = y / 20;
  for (int c = cx - 1; c <= cx + 1; ++c)
    for (int r = cy - 1; r <= cy + 1; ++r) {
      if (c < 0 || r < 0 || c >= GRID_COLUMNS || r >= GRID_ROWS) continue;
      const LayoutCell& cell = GridCell(c, r);
      // Besides leaving out cells marked secondary, these tests keep the three indices inside
      // ElementBitmapTable.
      if (cell.secondaryCell == 1 || cell.elementType >= ELEMENT_TYPES || cell.state >= ELEMENT_STATES ||
          cell.orientation >= ORIENTATIONS)
        continue;
      DrawSymbol(window, ElementBitmapTable[cell.elementType][cell.state][cell.orientation], 20 * c, 20 * r);
    }
}

// Both layers use the same coordinates, so a rectangle keeps its place when copied.
void CopyRect(const OffscreenLayer& from, const OffscreenLayer& to, int x, int y, int w, int h) {
  BitBlt(to.dc, x, y, w, h, from.dc, x, y, SRCCOPY);
}

// The 32-bit pixels of a bitmap, rows top-down.
std::vector<DWORD> ReadPixels(HDC dc, HBITMAP bitmap, SIZE s) {
  std::vector<DWORD> px(size_t(s.cx) * size_t(s.cy));
  BITMAPINFO info{};
  // The negative height asks for top-down rows. At 32 bits a row has no padding, so pixel (x, y)
  // is at index y * width + x, which RotateBitmap relies on.
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), s.cx, -s.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  GetDIBits(dc, bitmap, 0, UINT(s.cy), px.data(), &info, DIB_RGB_COLORS);
  return px;
}

// Points into either a cell or a section record, so MoveLabel reads and writes both through the
// same code.
struct LabelRecord {
  BYTE* label;
  WORD* x;
  WORD* y;
  BYTE* rotation;
};

}  // namespace

// A null handle or a failed query gives 0 x 0.
SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return SIZE{0, 0};
  return SIZE{info.bmWidth, info.bmHeight};
}

// Must give the size of the bitmap MakeNumberBitmap makes, including its cut of 5, because
// EraseNumberLabel restores just this rectangle. In a 7 x 14 font, 12 takes 14 x 9, and 9 x 14
// when the rotation is odd.
SIZE NumberLabelSize(int number, int rotation) {
  char text[16];
  const FontMetrics m = LabelMetrics();
  const int w = int(std::snprintf(text, sizeof text, "%d", number)) * m.average, h = m.height - 5;
  return rotation & 1 ? SIZE{h, w} : SIZE{w, h};
}

HBITMAP MakeNumberBitmap(HWND window, int number, COLORREF background, COLORREF textColour) {
  // Room for any int: the longest, -2147483648, takes 11 characters and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", number);
  return MakeText(window, text, background, textColour, 5);
}

HBITMAP MakeTextBitmap(HWND window, const char* text, COLORREF background, COLORREF textColour) {
  return MakeText(window, text, background, textColour, 5);
}

// The smaller cut keeps one more row at the bottom than MakeTextBitmap does.
HBITMAP MakeTallTextBitmap(HWND window, const char* text, COLORREF background, COLORREF textColour) {
  return MakeText(window, text, background, textColour, 4);
}

// Unlike the plain labels this one keeps the font's full height and adds 12 pixels of width, 6 at
// each end for the rounding. The caller owns the bitmap.
HBITMAP MakeRoundLabelBitmap(HWND window, const char* text, COLORREF fill, COLORREF textColour) {
  HFONT font = LabelFont ? LabelFont : CreateLabelFont();
  if (!font || !text) return nullptr;
  HDC wdc = GetDC(window);
  HDC mem = CreateCompatibleDC(wdc);
  HGDIOBJ oldFont = SelectObject(mem, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(mem, &tm);
  const int len = static_cast<int>(strlen(text));
  const int w = len * tm.tmAveCharWidth + 12, h = tm.tmHeight;
  HBITMAP bitmap = CreateCompatibleBitmap(wdc, w, h);
  if (bitmap) {
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    // Gives the new bitmap defined pixels, taken from the window's top left corner. They stay
    // visible in the corners outside the rounded shape.
    BitBlt(mem, 0, 0, w, h, wdc, 0, 0, SRCCOPY);
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ oldBrush = SelectObject(mem, brush);
    HGDIOBJ oldPen = SelectObject(mem, GetStockObject(BLACK_PEN));
    // A corner ellipse as wide and high as the label turns both ends into half circles.
    RoundRect(mem, 0, 0, w, h, h, h);
    SelectObject(mem, oldPen);
    SelectObject(mem, oldBrush);
    DeleteObject(brush);
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, textColour);
    TextOutA(mem, 6, -1, text, len);
    SelectObject(mem, oldBitmap);
  }
  SelectObject(mem, oldFont);
  DeleteDC(mem);
  ReleaseDC(window, wdc);
  return bitmap;
}

// Turns clockwise by quarter turns into a new bitmap and leaves the source to the caller. Negative
// turns give null; 4 or more give an unturned copy.
HBITMAP RotateBitmap(HWND window, HBITMAP bitmap, int turns) {
  if (turns < 0 || !bitmap) return nullptr;
  if (turns >= 4) turns = 0;
  const SIZE s = BitmapSize(bitmap);
  if (s.cx <= 0 || s.cy <= 0) return nullptr;
  const SIZE t = turns & 1 ? SIZE{s.cy, s.cx} : s;
  HDC wdc = GetDC(window);
  HBITMAP out = CreateCompatibleBitmap(wdc, t.cx, t.cy);
  if (out) {
    const std::vector<DWORD> src = ReadPixels(wdc, bitmap, s);
    std::vector<DWORD> dst(src.size());
    for (LONG y = 0; y < s.cy; ++y)
      for (LONG x = 0; x < s.cx; ++x) {
        // Worked for one turn of a 14 x 9 bitmap: the top left pixel (0, 0) goes to (8, 0) and the
        // top right pixel (13, 0) to (8, 13), so the result is 9 x 14.
        LONG nx = x, ny = y;
        if (turns == 1) nx = s.cy - 1 - y, ny = x;
        else if (turns == 2) nx = s.cx - 1 - x, ny = s.cy - 1 - y;
        else if (turns == 3) nx = y, ny = s.cx - 1 - x;
        dst[size_t(ny) * size_t(t.cx) + size_t(nx)] = src[size_t(y) * size_t(s.cx) + size_t(x)];
      }
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), t.cx, -t.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    SetDIBits(wdc, out, 0, UINT(t.cy), dst.data(), &info, DIB_RGB_COLORS);
  }
  ReleaseDC(window, wdc);
  return out;
}

// The bitmap stays the caller's. LabelLayer is written first because ImageLayer is then filled
// from it.
void PasteOnLayers(HWND window, HBITMAP bitmap, int x, int y, int width, int height, BOOL redrawSymbols) {
  if (!bitmap || !LabelLayer.dc) return;
  HDC mem = CreateCompatibleDC(LabelLayer.dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(LabelLayer.dc, x, y, width, height, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  CopyRect(LabelLayer, ImageLayer, x, y, width, height);
  // The cells are counted from the label's top left corner, not from its middle.
  if (redrawSymbols) RedrawSymbolsAround(window, x, y);
}

namespace {

// The text of unturned labels is drawn on one kept bitmap, larger than any
// label, and copied from its corner: no bitmap or DC made per label. It is
// made anew for another window or font, released by
// FreeLabelScratch; a thread that finds it in use draws the label the long way.
struct TextScratch {
  // Guards all the fields below; Release, Fits and Ready expect the caller to hold it.
  std::mutex busy;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr, oldFont = nullptr;
  HWND window = nullptr;
  HFONT font = nullptr;
  int depth = 0, w = 0, h = 0;

  void Release() {
    if (!dc) return;
    // The old objects go back first, since a bitmap cannot be deleted while it is selected in a
    // DC. The font is only deselected, as it is not owned here.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    DeleteObject(bitmap);
    // A null dc marks the scratch as empty. Fits and Ready test it before the other fields, so
    // those may keep old values.
    dc = nullptr;
    bitmap = nullptr;
  }
  // Made for this window and font and at least w x h. The screen depth is
  // looked at only when it is made: the layer's window DCs are all 32 bits.
  bool Fits(HWND forWindow, HFONT withFont, int needW, int needH) const {
    return dc && window == forWindow && font == withFont && needW <= w && needH <= h;
  }
  // The DC with a bitmap of at least w x h compatible with the window's, or null.
  HDC Ready(HWND forWindow, HDC wdc, HFONT withFont, int needW, int needH) {
    const int screenDepth = GetDeviceCaps(wdc, BITSPIXEL) * GetDeviceCaps(wdc, PLANES);
    if (dc && (window != forWindow || font != withFont || depth != screenDepth || needW > w || needH > h)) Release();
    if (dc) return dc;
    // The minimum of 128 x 32 spares a remake when the next label is a little longer: a 35 x 9
    // label still gets a 128 x 32 bitmap.
    const int newW = needW > 128 ? needW : 128, newH = needH > 32 ? needH : 32;
    bitmap = CreateCompatibleBitmap(wdc, newW, newH);
    dc = bitmap ? CreateCompatibleDC(wdc) : nullptr;
    if (!dc) {
      if (bitmap) DeleteObject(bitmap);
      bitmap = nullptr;
      return nullptr;
    }
    oldBitmap = SelectObject(dc, bitmap);
    oldFont = SelectObject(dc, withFont);
    window = forWindow;
    font = withFont;
    depth = screenDepth;
    w = newW;
    h = newH;
    return dc;
  }
};
TextScratch Scratch;

// An unturned number label drawn as MakeNumberBitmap draws it, straight onto
// the layers; false when the label must go the long way.
bool DrawNumberLabelDirect(HWND window, int number, COLORREF background, COLORREF textColour, int x, int y) {
  HFONT font = LabelFont ? LabelFont : CreateLabelFont();
  if (!font || !LabelLayer.dc) return false;
  // Does not wait: a thread that loses the race returns false, and DrawNumberLabel makes a bitmap
  // of its own.
  std::unique_lock<std::mutex> lock(Scratch.busy, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  char text[16];
  const int len = std::snprintf(text, sizeof text, "%d", number);
  const FontMetrics m = LabelMetrics();
  const int w = len * m.average, h = m.height - 5;
  // Nothing would be visible, and the long way would make no bitmap either, so the label counts as
  // drawn.
  if (w <= 0 || h <= 0) return true;
  HDC dc = Scratch.Fits(window, font, w, h) ? Scratch.dc : nullptr;
  if (!dc) {
    // The window's DC is needed only while the scratch is made; the memory DC and bitmap outlive
    // its release.
    HDC wdc = GetDC(window);
    dc = Scratch.Ready(window, wdc, font, w, h);
    ReleaseDC(window, wdc);
    if (!dc) return false;
  }
  PaintText(dc, text, len, w, h, background, textColour);
  BitBlt(LabelLayer.dc, x, y, w, h, dc, 0, 0, SRCCOPY);
  CopyRect(LabelLayer, ImageLayer, x, y, w, h);
  return true;
}

}  // namespace

// Waits for a draw in progress to end. A later direct draw makes the scratch again.
void FreeLabelScratch() {
  std::lock_guard<std::mutex> lock(Scratch.busy);
  Scratch.Release();
}

void DrawNumberLabel(HWND window, int number, COLORREF background, COLORREF textColour, int x, int y, int rotation) {
  if (!rotation && DrawNumberLabelDirect(window, number, background, textColour, x, y)) return;
  HBITMAP bitmap = MakeNumberBitmap(window, number, background, textColour);
  if (bitmap && rotation) {
    HBITMAP turned = RotateBitmap(window, bitmap, rotation);
    DeleteObject(bitmap);
    // A failed turn leaves null here, and the test below then ends the draw with nothing left to
    // free.
    bitmap = turned;
  }
  if (!bitmap) return;
  const SIZE s = BitmapSize(bitmap);
  PasteOnLayers(window, bitmap, x, y, s.cx, s.cy, FALSE);
  DeleteObject(bitmap);
}

void DrawElementNumber(HWND window, int number, int elementType, int x, int y, int rotation) {
  // At 20 pixels a cell these limits are column 80 and row 58.
  if (x >= 1600 || y >= 1160) return;
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  // The range test keeps an unknown type away from GetElemKind; such a type gets kind 0.
  const BYTE kind = elementType >= 0 && elementType < ELEMENT_TYPES ? GetElemKind(BYTE(elementType)) : 0;
  COLORREF bg = RGB(255, 255, 0), fg = black;
  // The first match wins. The external horn is excluded here so that it can reach its own red
  // branch at the end, and the detector types are tested only after the signal and turnout kinds.
  if (kind == EK_NONE && elementType != ET_HORN_EXTERNAL) bg = white, fg = black;
  else if (kind == EK_SIGNAL) bg = RGB(0, 0, 160), fg = white;
  else if (kind == EK_TURNOUT) bg = RGB(0, 160, 0), fg = white;
  else if (elementType == ET_DETECTOR || elementType == ET_DETECTOR_CURVE || elementType == ET_DETECTOR_CURVE_OTHER)
    bg = RGB(128, 0, 128), fg = white;
  else if (elementType == ET_HORN_EXTERNAL) bg = RGB(255, 32, 32), fg = white;
  DrawNumberLabel(window, number, bg, fg, x, y, rotation);
}

// Number and rotation must be those the label was drawn with, or the restored rectangle has the
// wrong size.
void EraseNumberLabel(HWND window, int number, int x, int y, int rotation) {
  const SIZE s = NumberLabelSize(number, rotation);
  CopyRect(BaseLayer, LabelLayer, x, y, s.cx, s.cy);
  CopyRect(LabelLayer, ImageLayer, x, y, s.cx, s.cy);
  RedrawSymbolsAround(window, x, y);
}

// Runs its own message loop until the left button is released. It takes over the bitmap: a right
// click deletes it and puts a turned one in its place, so the caller must go on with the returned
// handle. The position is in layer coordinates on entry and on return.
HBITMAP DragBitmap(HWND window, HBITMAP bitmap, POINT* position) {
  if (!bitmap || !position) return bitmap;
  HDC wdc = GetDC(window);
  SIZE s = BitmapSize(bitmap);
  HDC under = CreateCompatibleDC(wdc), picture = CreateCompatibleDC(wdc);
  // room for the bitmap in both orientations
  const int side = s.cx > s.cy ? s.cx : s.cy;
  HBITMAP saved = CreateCompatibleBitmap(wdc, side, side);
  HGDIOBJ oldUnder = SelectObject(under, saved), oldPicture = SelectObject(picture, bitmap);
  // The drag draws on the window itself, so the scroll offset is taken off here and added back at
  // the end.
  POINT at{position->x - ViewScrollX, position->y - ViewScrollY};
  // Saves the pixels underneath before covering them. Each show must be followed by a hide before
  // the place or size changes, because hide restores with the current values.
  auto show = [&]() {
    BitBlt(under, 0, 0, s.cx, s.cy, wdc, at.x, at.y, SRCCOPY);
    BitBlt(wdc, at.x, at.y, s.cx, s.cy, picture, 0, 0, SRCCOPY);
  };
  auto hide = [&]() { BitBlt(wdc, at.x, at.y, s.cx, s.cy, under, 0, 0, SRCCOPY); };
  show();
  RECT clip{};
  GetClientRect(window, &clip);
  // ClipCursor wants screen coordinates, so both corners of the client area are converted.
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&clip), 2);
  ClipCursor(&clip);
  SetCapture(window);
  MSG msg;
  // Only mouse messages are taken; others stay queued. A quit message or an error also ends the
  // drag.
  while (GetMessageA(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST) > 0) {
    if (msg.message == WM_LBUTTONUP) break;
    hide();
    if (msg.message == WM_RBUTTONUP) {
      // Counts 0, 1, 2, 3 and back to 0; 255 also comes to 0, through the byte's overflow.
      DragRotation = DragRotation >= 3 && DragRotation <= 254 ? 0 : BYTE(DragRotation + 1);
      HBITMAP turned = RotateBitmap(window, bitmap, 1);
      if (turned) {
        SelectObject(picture, turned);
        DeleteObject(bitmap);
        bitmap = turned;
        s = BitmapSize(bitmap);
      }
    } else {
      // The casts to short keep the sign, as a captured mouse can report negative coordinates.
      at = POINT{short(LOWORD(msg.lParam)), short(HIWORD(msg.lParam))};
    }
    show();
  }
  position->x = at.x + ViewScrollX;
  position->y = at.y + ViewScrollY;
  ClipCursor(nullptr);
  ReleaseCapture();
  SelectObject(picture, oldPicture);
  SelectObject(under, oldUnder);
  DeleteObject(saved);
  DeleteDC(picture);
  DeleteDC(under);
  ReleaseDC(window, wdc);
  return bitmap;
}

// Sets the label number of a cell, or of its section for LABEL_SECTION. PlaceLabelRequest lets the
// user drag the label; HideLabelRequest keeps the number but shows no label. With neither, a
// changed number is redrawn where the old one stood, or just stored if none was placed.
void MoveLabel(HWND window, int column, int row, int label, int labelClass) {
  if (column < 0 || row < 0 || column >= GRID_COLUMNS || row >= GRID_ROWS) return;
  LayoutCell& cell = GridCell(column, row);
  LabelRecord rec{&cell.label, &cell.labelX, &cell.labelY, &cell.labelRotation};
  if (labelClass == LABEL_SECTION) {
    // a cell without a section has no section label to move
    if (cell.sectionId <= 0 || cell.sectionId > MAX_SECTIONS) return;
    // Section numbers start at 1, table entries at 0. The label belongs to the section, so its
    // cells share it.
    SectionRecord& s = SectionTable[cell.sectionId - 1];
    rec = LabelRecord{&s.label, &s.labelX, &s.labelY, &s.labelRotation};
  }
  const int number = *rec.label;
  // Position (0, 0) means that no label is shown.
  const bool placed = *rec.x || *rec.y;
  DragRotation = *rec.rotation;
  POINT point{20 * column, 20 * row};
  if (number == label && !PlaceLabelRequest && !HideLabelRequest) return;
  bool picture = PlaceLabelRequest;
  if (placed) {
    // Must come before the record changes, since the old number, place and rotation give the
    // rectangle to restore.
    EraseNumberLabel(window, number, *rec.x, *rec.y, *rec.rotation);
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    point = POINT{*rec.x, *rec.y};
    picture = true;
  } else {
    DragRotation = 0;
  }
  // Puts the mouse pointer on the label's corner, or on the cell's when none was placed, so that a
  // drag starts there.
  POINT cursor{point.x - ViewScrollX, point.y - ViewScrollY};
  ClientToScreen(window, &cursor);
  SetCursorPos(cursor.x, cursor.y);
  // Number 0 cannot be placed: the record is cleared and the user is told.
  if (PlaceLabelRequest && label == 0) {
    *rec.label = 0;
    *rec.x = *rec.y = 0;
    *rec.rotation = 0;
    DragRotation = 0;
    MsgBoxSorry(IDS_NULL_LABEL);
    return;
  }
  // The number is kept, but the zero position makes the next call treat the label as not placed.
  if (HideLabelRequest) {
    HideLabelRequest = FALSE;
    *rec.label = BYTE(label);
    *rec.x = *rec.y = 0;
    *rec.rotation = 0;
    DragRotation = 0;
    return;
  }
  HBITMAP bitmap = nullptr;
  if (picture) {
    const ClassColours colours = ColoursOfClass(labelClass);
    bitmap = MakeNumberBitmap(window, label, colours.background, colours.text);
    // Starts from the stored rotation, so right clicks during the drag count on from it.
    if (bitmap && DragRotation) {
      HBITMAP turned = RotateBitmap(window, bitmap, DragRotation);
      DeleteObject(bitmap);
      bitmap = turned;
    }
  }
  if (PlaceLabelRequest && bitmap) {
    bitmap = DragBitmap(window, bitmap, &point);
    *rec.x = WORD(point.x < 0 ? 0 : point.x);
    *rec.y = WORD(point.y < 0 ? 0 : point.y);
    *rec.rotation = DragRotation;
  }
  if (bitmap) {
    const SIZE s = BitmapSize(bitmap);
    // Without a drag, point is still the old label's place.
    PasteOnLayers(window, bitmap, point.x, point.y, s.cx, s.cy, TRUE);
    // the new number shows at once, not only at the next paint
    RECT shown{point.x - ViewScrollX - 4, point.y - ViewScrollY - 4, point.x - ViewScrollX + s.cx + 4,
               point.y - ViewScrollY + s.cy + 4};
    InvalidateRect(window, &shown, FALSE);
    DeleteObject(bitmap);
  }
  *rec.label = BYTE(label);
}
