#include "user/controls/draw.h"

namespace plat::ctl {

HFONT dialog_font() {
  static HFONT f = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, VARIABLE_PITCH | FF_SWISS,
                               "MS Sans Serif");
  return f;
}

void fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void frame(HDC dc, const RECT& r, COLORREF c) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, c);
  fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
  fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, c);
  fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, c);
}

namespace {

// Top and left in one colour, bottom and right in another, one pixel wide.
void bevel(HDC dc, const RECT& r, COLORREF tl, COLORREF br) {
  if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
  fill(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, tl);
  fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, tl);
  fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
  fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
}

COLORREF sys(int i) { return GetSysColor(i); }

}  // namespace

void button_edge(HDC dc, RECT r, bool pressed, bool is_default) {
  if (is_default) {
    frame(dc, r, sys(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  if (pressed) {
    frame(dc, r, sys(COLOR_BTNSHADOW));
    return;
  }
  bevel(dc, r, sys(COLOR_BTNHIGHLIGHT), sys(COLOR_3DDKSHADOW));
  InflateRect(&r, -1, -1);
  bevel(dc, r, sys(COLOR_3DLIGHT), sys(COLOR_BTNSHADOW));
}

void sunken_edge(HDC dc, RECT r) {
  bevel(dc, r, sys(COLOR_BTNSHADOW), sys(COLOR_BTNHIGHLIGHT));
  InflateRect(&r, -1, -1);
  bevel(dc, r, sys(COLOR_3DDKSHADOW), sys(COLOR_3DLIGHT));
}

void etched_frame(HDC dc, const RECT& r) {
  frame(dc, RECT{r.left + 1, r.top + 1, r.right, r.bottom}, sys(COLOR_BTNHIGHLIGHT));
  frame(dc, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, sys(COLOR_BTNSHADOW));
}

void focus_rect(HDC dc, const RECT& r) {
  COLORREF c = sys(COLOR_BTNTEXT);
  for (int x = r.left; x < r.right; x += 2) {
    SetPixel(dc, x, r.top, c);
    SetPixel(dc, x, r.bottom - 1, c);
  }
  for (int y = r.top; y < r.bottom; y += 2) {
    SetPixel(dc, r.left, y, c);
    SetPixel(dc, r.right - 1, y, c);
  }
}

void checker(HDC dc, const RECT& r, COLORREF a, COLORREF b) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  DWORD bits[8 * 8];
  const DWORD qa = (DWORD(GetRValue(a)) << 16) | (DWORD(GetGValue(a)) << 8) | GetBValue(a);
  const DWORD qb = (DWORD(GetRValue(b)) << 16) | (DWORD(GetGValue(b)) << 8) | GetBValue(b);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) bits[y * 8 + x] = (x + y) & 1 ? qb : qa;
  HBITMAP pattern = CreateBitmap(8, 8, 1, 32, bits);
  HBRUSH brush = CreatePatternBrush(pattern);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  DeleteObject(pattern);
}

void radio_field(HDC dc, int x, int y, COLORREF field, bool checked, COLORREF dot) {
  // Two rings, shadowed at the top left and lit at the bottom right, around
  // the field; distances from the centre of the 12 x 12 cell.
  for (int py = 0; py < 12; ++py)
    for (int px = 0; px < 12; ++px) {
      const double dx = px - 5.5, dy = py - 5.5, d = dx * dx + dy * dy;
      const bool upper_left = dx + dy < 0;
      COLORREF c;
      if (d >= 36.5) continue;
      if (d >= 25.5)
        c = sys(upper_left ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
      else if (d >= 16.5)
        c = sys(upper_left ? COLOR_3DDKSHADOW : COLOR_3DLIGHT);
      else
        c = checked && d < 4.5 ? dot : field;
      SetPixel(dc, x + px, y + py, c);
    }
}

void draw_box_icon(HDC dc, int x, int y, UINT icon) {
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  COLORREF body = RGB(255, 255, 255), mark = RGB(0, 0, 128);
  const char* sign = "i";
  switch (icon & MB_ICONMASK) {
    case MB_ICONHAND: body = RGB(255, 0, 0); mark = RGB(255, 255, 255); sign = "X"; break;
    case MB_ICONQUESTION: sign = "?"; break;
    case MB_ICONEXCLAMATION: body = RGB(255, 255, 0); mark = RGB(0, 0, 0); sign = "!"; break;
    default: break;
  }
  HBRUSH b = CreateSolidBrush(body);
  HGDIOBJ old_brush = SelectObject(dc, b);
  if ((icon & MB_ICONMASK) == MB_ICONEXCLAMATION) {
    POINT tri[3] = {{x + 16, y + 1}, {x + 31, y + 30}, {x + 1, y + 30}};
    Polygon(dc, tri, 3);
  } else {
    Ellipse(dc, x + 1, y + 1, x + 31, y + 31);
  }
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(b);
  static HFONT bold = CreateFontA(-18, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, VARIABLE_PITCH | FF_SWISS,
                                  "Arial");
  HGDIOBJ old_font = SelectObject(dc, bold);
  int mode = SetBkMode(dc, TRANSPARENT);
  COLORREF old_colour = SetTextColor(dc, mark);
  RECT r{x, y + ((icon & MB_ICONMASK) == MB_ICONEXCLAMATION ? 8 : 3), x + 32, y + 30};
  DrawTextA(dc, sign, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SetTextColor(dc, old_colour);
  SetBkMode(dc, mode);
  SelectObject(dc, old_font);
}

void draw_text(HDC dc, const char* text, RECT r, UINT fmt, bool enabled) {
  int mode = SetBkMode(dc, TRANSPARENT);
  COLORREF old;
  if (enabled) {
    old = SetTextColor(dc, sys(COLOR_BTNTEXT));
    DrawTextA(dc, text, -1, &r, fmt);
  } else {
    old = SetTextColor(dc, sys(COLOR_BTNHIGHLIGHT));
    RECT s = r;
    OffsetRect(&s, 1, 1);
    DrawTextA(dc, text, -1, &s, fmt);
    SetTextColor(dc, sys(COLOR_GRAYTEXT));
    DrawTextA(dc, text, -1, &r, fmt);
  }
  SetTextColor(dc, old);
  SetBkMode(dc, mode);
}

}  // namespace plat::ctl
