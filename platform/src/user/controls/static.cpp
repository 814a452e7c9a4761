// STATIC: text, icons, bitmaps, frames and rectangles.
#include "user/controls/controls.h"
#include "user/controls/draw.h"
#include "user/controls/icons.h"

namespace plat::ctl {
namespace {

struct Static {
  HFONT font = nullptr;
  HANDLE image = nullptr;  // icon or bitmap
  bool own_image = false;  // loaded from the title, freed with the control
};

UINT kind(HWND h) { return static_cast<UINT>(GetWindowLongA(h, GWL_STYLE)) & SS_TYPEMASK; }

// SS_ICON and SS_BITMAP name their image by the title: from the dialog's
// module, else the program's.
void load_image(HWND h, Static* s, const CREATESTRUCTA* cs) {
  UINT k = kind(h);
  if ((k != SS_ICON && k != SS_BITMAP) || !cs->lpszName || !*cs->lpszName) return;
  const char* name = cs->lpszName;
  LPCSTR res = name;
  if (name[0] == '#') res = MAKEINTRESOURCEA(atoi(name + 1));
  if (k == SS_ICON) {
    HICON i = LoadIconA(cs->hInstance, res);
    if (!i) i = LoadIconA(GetModuleHandleA(nullptr), res);
    s->image = i;
    // An icon static takes the icon's size.
    SIZE is = icon_size(i);
    if (is.cx) SetWindowPos(h, nullptr, 0, 0, is.cx, is.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    HBITMAP b = LoadBitmapA(cs->hInstance, res);
    if (!b) b = LoadBitmapA(GetModuleHandleA(nullptr), res);
    s->image = b;
    s->own_image = b != nullptr;
  }
}

void paint(HWND h, Static* s, HDC dc) {
  RECT c;
  GetClientRect(h, &c);
  DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
  UINT k = style & SS_TYPEMASK;
  switch (k) {
    case SS_BLACKRECT: fill(dc, c, GetSysColor(COLOR_WINDOWFRAME)); return;
    case SS_GRAYRECT: fill(dc, c, GetSysColor(COLOR_BTNSHADOW)); return;
    case SS_WHITERECT: fill(dc, c, GetSysColor(COLOR_WINDOW)); return;
    case SS_BLACKFRAME: frame(dc, c, GetSysColor(COLOR_WINDOWFRAME)); return;
    case SS_GRAYFRAME: frame(dc, c, GetSysColor(COLOR_BTNSHADOW)); return;
    case SS_WHITEFRAME: frame(dc, c, GetSysColor(COLOR_WINDOW)); return;
    case SS_ETCHEDFRAME: etched_frame(dc, c); return;
    case SS_ETCHEDHORZ: etched_frame(dc, RECT{c.left, c.top, c.right, c.top + 2}); return;
    case SS_ETCHEDVERT: etched_frame(dc, RECT{c.left, c.top, c.left + 2, c.bottom}); return;
    default: break;
  }
  HBRUSH br = ctl_color(h, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &c, br);
  if (k == SS_ICON) {
    if (s->image) draw_icon(dc, c.left, c.top, static_cast<HICON>(s->image));
    return;
  }
  if (k == SS_BITMAP) {
    if (!s->image) return;
    BITMAP bm{};
    GetObjectA(s->image, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, s->image);
    int x = c.left, y = c.top;
    if (style & SS_CENTERIMAGE) {
      x += (c.right - c.left - bm.bmWidth) / 2;
      y += (c.bottom - c.top - bm.bmHeight) / 2;
    }
    BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    return;
  }
  UINT fmt = k == SS_CENTER ? DT_CENTER | DT_WORDBREAK
             : k == SS_RIGHT ? DT_RIGHT | DT_WORDBREAK
             : (k == SS_SIMPLE || k == SS_LEFTNOWORDWRAP) ? DT_LEFT | DT_SINGLELINE
                                                          : DT_LEFT | DT_WORDBREAK;
  if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
  if (style & SS_ENDELLIPSIS) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_END_ELLIPSIS;
  if (style & SS_CENTERIMAGE) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  fmt |= DT_EXPANDTABS;
  HGDIOBJ old = SelectObject(dc, font_or_default(s->font));
  std::string text = window_text(h);
  int mode = SetBkMode(dc, TRANSPARENT);
  if (IsWindowEnabled(h)) {
    DrawTextA(dc, text.c_str(), -1, &c, fmt);
  } else {
    COLORREF was = SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextA(dc, text.c_str(), -1, &c, fmt);
    SetTextColor(dc, was);
  }
  SetBkMode(dc, mode);
  SelectObject(dc, old);
}

HANDLE set_image(HWND h, Static* s, HANDLE image) {
  HANDLE old = s->image;
  if (s->own_image && old) {
    DeleteObject(old);
    old = nullptr;
  }
  s->own_image = false;
  s->image = image;
  InvalidateRect(h, nullptr, TRUE);
  return old;
}

}  // namespace

LRESULT CALLBACK static_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCDESTROY) {
    if (Static* s = state<Static>(h); s && s->own_image && s->image) DeleteObject(s->image);
  }
  if (lifetime<Static>(h, msg)) return DefWindowProcA(h, msg, wp, lp);
  Static* s = state<Static>(h);
  if (!s) return DefWindowProcA(h, msg, wp, lp);
  switch (msg) {
    case WM_CREATE: load_image(h, s, reinterpret_cast<CREATESTRUCTA*>(lp)); return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_NCHITTEST:
      if (!(GetWindowLongA(h, GWL_STYLE) & SS_NOTIFY)) return HTTRANSPARENT;
      break;
    case WM_LBUTTONDOWN: notify(h, STN_CLICKED); return 0;
    case WM_LBUTTONDBLCLK: notify(h, STN_DBLCLK); return 0;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paint_with(h, s, paint);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case STM_SETICON: return reinterpret_cast<LRESULT>(set_image(h, s, reinterpret_cast<HANDLE>(wp)));
    case STM_GETICON: return reinterpret_cast<LRESULT>(s->image);
    case STM_SETIMAGE: return reinterpret_cast<LRESULT>(set_image(h, s, reinterpret_cast<HANDLE>(lp)));
    case STM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    default: break;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace plat::ctl
