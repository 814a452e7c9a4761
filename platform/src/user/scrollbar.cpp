// Standard scroll bars of windows: state, appearance in the non-client area,
// and mouse tracking that sends WM_HSCROLL / WM_VSCROLL.
#include <algorithm>

#include "user/nclayout.h"
#include "user/wm.h"

namespace plat::wm {

NcLayout nc_layout(const Window* w) {
  NcLayout l;
  int W = w->wr.right - w->wr.left, H = w->wr.bottom - w->wr.top;
  l.window = RECT{0, 0, W, H};
  l.frame = frame_width(w->style, w->exstyle);
  l.thick = w->style & WS_THICKFRAME;
  int f = l.frame;
  int top = f;
  int cap = caption_height(w->style, w->exstyle);
  if (cap) {
    l.caption = RECT{f, f, W - f, f + cap - 1};
    int bw = (w->exstyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CXSMSIZE) - 2 : GetSystemMetrics(SM_CXSIZE) - 2;
    int bh = (w->exstyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMSIZE) - 2 : GetSystemMetrics(SM_CYSIZE) - 4;
    int by = l.caption.top + (cap - 1 - bh) / 2;
    int x = l.caption.right - 2;
    if (w->style & WS_SYSMENU) {
      l.close_btn = RECT{x - bw, by, x, by + bh};
      x -= bw + 2;
      if ((w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) && !(w->exstyle & WS_EX_TOOLWINDOW)) {
        l.max_btn = RECT{x - bw, by, x, by + bh};
        l.min_btn = RECT{x - 2 * bw, by, x - bw, by + bh};
      }
      if (!(w->exstyle & WS_EX_TOOLWINDOW) && !(w->exstyle & WS_EX_DLGMODALFRAME))
        l.sys_icon = RECT{l.caption.left + 1, l.caption.top + 1, l.caption.left + 17, l.caption.top + 17};
    }
    top += cap;
  }
  int mh = menu_height(w);
  if (mh) {
    l.menu = RECT{f, top, W - f, top + mh};
    top += mh;
  }
  // The client rectangle as stored, relative to the window.
  l.client = rect_offset(w->cr, -w->wr.left, -w->wr.top);
  int sx = GetSystemMetrics(SM_CXVSCROLL), sy = GetSystemMetrics(SM_CYHSCROLL);
  if (w->style & WS_VSCROLL)
    l.vscroll = RECT{l.client.right, l.client.top, std::min<LONG>(l.client.right + sx, W - f), l.client.bottom};
  if (w->style & WS_HSCROLL)
    l.hscroll = RECT{l.client.left, l.client.bottom, l.client.right, std::min<LONG>(l.client.bottom + sy, H - f)};
  if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL))
    l.corner = RECT{l.vscroll.left, l.hscroll.top, l.vscroll.right, l.hscroll.bottom};
  return l;
}

namespace {
int span(const ScrollBar& sb) { return sb.max - sb.min - std::max(sb.page - 1, 0); }
}  // namespace

BarParts bar_parts(const ScrollBar& sb, int length, int thickness) {
  BarParts p;
  p.length = length;
  p.arrow = length < 2 * thickness ? length / 2 : thickness;
  int track = length - 2 * p.arrow;
  int range = span(sb);
  if (track <= 0 || range <= 0 || sb.disabled == ESB_DISABLE_BOTH) return p;
  int tl = sb.page ? std::max(8, static_cast<int>(static_cast<long long>(track) * sb.page / (sb.max - sb.min + 1)))
                   : GetSystemMetrics(SM_CYVTHUMB);
  if (tl > track) return p;
  p.thumb_len = tl;
  int pos = std::clamp(sb.tracking ? sb.track : sb.pos, sb.min, sb.min + range);
  p.thumb_pos = p.arrow + static_cast<int>(static_cast<long long>(track - tl) * (pos - sb.min) / range);
  return p;
}

int bar_part_at(const BarParts& p, int off) {
  if (off < 0 || off >= p.length) return -1;
  if (off < p.arrow) return SB_LINEUP;
  if (off >= p.length - p.arrow) return SB_LINEDOWN;
  if (!p.thumb_len) return -1;
  if (off < p.thumb_pos) return SB_PAGEUP;
  if (off >= p.thumb_pos + p.thumb_len) return SB_PAGEDOWN;
  return SB_THUMBTRACK;
}

int bar_pos_for(const ScrollBar& sb, const BarParts& p, int start) {
  int track = p.length - 2 * p.arrow - p.thumb_len;
  int range = span(sb);
  if (track <= 0 || range <= 0) return sb.min;
  int off = std::clamp(start - p.arrow, 0, track);
  return sb.min + static_cast<int>((static_cast<long long>(off) * range + track / 2) / track);
}

namespace {

bool bar_should_show(const ScrollBar& sb) { return sb.max > sb.min && sb.page <= sb.max - sb.min; }

// Applies new scroll state; shows or hides the bar as its range asks, which
// changes the client area.
int apply(HWND hwnd, int bar, const SCROLLINFO& si, bool redraw) {
  bool frame_change = false;
  int pos;
  bool mine;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return 0;
    mine = w->thread == current_thread();
    ScrollBar& sb = w->sb[bar];
    if (si.fMask & SIF_RANGE) {
      sb.min = si.nMin;
      sb.max = std::max(si.nMax, si.nMin);
    }
    if (si.fMask & SIF_PAGE) sb.page = static_cast<int>(std::min<UINT>(si.nPage, static_cast<UINT>(sb.max - sb.min + 1)));
    if (si.fMask & SIF_POS) sb.pos = si.nPos;
    sb.page = std::clamp(sb.page, 0, sb.max - sb.min + 1);
    sb.pos = std::clamp(sb.pos, sb.min, std::max(sb.min, sb.max - std::max(sb.page - 1, 0)));
    pos = sb.pos;
    DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    bool show = bar_should_show(sb) || (si.fMask & SIF_DISABLENOSCROLL && (w->style & bit));
    if (si.fMask & (SIF_RANGE | SIF_PAGE)) {
      if (show != static_cast<bool>(w->style & bit)) {
        w->style ^= bit;
        frame_change = true;
      }
    }
    if (!frame_change && redraw) w->nc_dirty = true;
    if (auto q = queue_of(w->thread)) wake(*q);
  }
  if (frame_change)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  else if (redraw && mine)
    draw_nc(hwnd);
  return pos;
}

bool window_bar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }

}  // namespace

// Mouse tracking of a window's scroll bar from a press at a screen point.
void track_scroll_bar(HWND hwnd, int bar, POINT pt) {
  UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  auto geometry = [&](BarParts* parts, int* offset_of_pt, ScrollBar* state, POINT p) -> bool {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return false;
    NcLayout l = nc_layout(w);
    RECT r = bar == SB_VERT ? l.vscroll : l.hscroll;
    POINT o = window_origin(w);
    bool vert = bar == SB_VERT;
    int len = vert ? r.bottom - r.top : r.right - r.left;
    int thick = vert ? r.right - r.left : r.bottom - r.top;
    *state = w->sb[bar];
    *parts = bar_parts(w->sb[bar], len, thick);
    *offset_of_pt = vert ? p.y - (o.y + r.top) : p.x - (o.x + r.left);
    return true;
  };
  BarParts parts;
  ScrollBar state;
  int off;
  if (!geometry(&parts, &off, &state, pt)) return;
  int part = bar_part_at(parts, off);
  if (part < 0) return;
  if (part == SB_LINEUP && (state.disabled & ESB_DISABLE_LTUP)) return;
  if (part == SB_LINEDOWN && (state.disabled & ESB_DISABLE_RTDN)) return;
  SetCapture(hwnd);
  int grab = off - parts.thumb_pos;
  constexpr UINT_PTR kRepeat = 0xFFF0;
  if (part != SB_THUMBTRACK) {
    SendMessageA(hwnd, msg, static_cast<WPARAM>(part), 0);
    SetTimer(hwnd, kRepeat, 400, nullptr);
  } else {
    Lock lock(mu());
    if (Window* w = win(hwnd)) {
      w->sb[bar].tracking = true;
      w->sb[bar].track = w->sb[bar].pos;
    }
  }
  int last_pos = state.pos;
  for (;;) {
    MSG m;
    if (!modal_message(&m)) break;
    if (m.message == WM_LBUTTONUP) break;
    if (m.message == WM_CAPTURECHANGED || GetCapture() != hwnd) break;
    if (m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == kRepeat) {
      if (!geometry(&parts, &off, &state, cursor_pos())) break;
      if (part != SB_THUMBTRACK && bar_part_at(parts, off) == part) SendMessageA(hwnd, msg, static_cast<WPARAM>(part), 0);
      SetTimer(hwnd, kRepeat, 50, nullptr);
      continue;
    }
    if (m.message == WM_MOUSEMOVE) {
      if (part == SB_THUMBTRACK) {
        if (!geometry(&parts, &off, &state, m.pt)) break;
        int pos = bar_pos_for(state, parts, off - grab);
        if (pos != last_pos) {
          last_pos = pos;
          {
            Lock lock(mu());
            if (Window* w = win(hwnd)) {
              w->sb[bar].track = pos;
              w->nc_dirty = true;
            }
          }
          SendMessageA(hwnd, msg, MAKEWPARAM(SB_THUMBTRACK, pos), 0);
          draw_nc(hwnd);
        }
      }
      continue;
    }
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  if (part != SB_THUMBTRACK) {
    KillTimer(hwnd, kRepeat);
  } else {
    {
      Lock lock(mu());
      if (Window* w = win(hwnd)) w->sb[bar].tracking = false;
    }
    SendMessageA(hwnd, msg, MAKEWPARAM(SB_THUMBPOSITION, last_pos), 0);
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  SendMessageA(hwnd, msg, SB_ENDSCROLL, 0);
  draw_nc(hwnd);
}

}  // namespace plat::wm

using namespace plat::wm;

int WINAPI SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO si, BOOL redraw) {
  if (!si) return 0;
  if (bar == SB_CTL) return static_cast<int>(SendMessageA(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(si)));
  if (!window_bar(bar)) return 0;
  return apply(hwnd, bar, *si, redraw);
}

BOOL WINAPI GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO si) {
  if (!si) return FALSE;
  if (bar == SB_CTL) return static_cast<BOOL>(SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(si)));
  if (!window_bar(bar)) return FALSE;
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w) return FALSE;
  const ScrollBar& sb = w->sb[bar];
  if (si->fMask & SIF_RANGE) {
    si->nMin = sb.min;
    si->nMax = sb.max;
  }
  if (si->fMask & SIF_PAGE) si->nPage = static_cast<UINT>(sb.page);
  if (si->fMask & SIF_POS) si->nPos = sb.pos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = sb.tracking ? sb.track : sb.pos;
  return TRUE;
}

int WINAPI SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  int old = GetScrollPos(hwnd, bar);
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int WINAPI GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL WINAPI SetScrollRange(HWND hwnd, int bar, int lo, int hi, BOOL redraw) {
  if (hi - lo > 32767 && bar != SB_CTL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    Lock lock(mu());
    if (!win(hwnd)) return FALSE;
  }
  SCROLLINFO si{sizeof si, SIF_RANGE, lo, hi, 0, 0, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL WINAPI GetScrollRange(HWND hwnd, int bar, LPINT lo, LPINT hi) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  BOOL ok = GetScrollInfo(hwnd, bar, &si);
  if (lo) *lo = ok ? si.nMin : 0;
  if (hi) *hi = ok ? si.nMax : 0;
  return ok;
}

BOOL WINAPI ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  DWORD bits = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : bar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL) : 0;
  if (bar == SB_CTL) return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
  bool changed;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return FALSE;
    DWORD ns = show ? (w->style | bits) : (w->style & ~bits);
    changed = ns != w->style;
    w->style = ns;
  }
  if (changed)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

BOOL WINAPI EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (bar == SB_CTL) return static_cast<BOOL>(SendMessageA(hwnd, SBM_ENABLE_ARROWS, arrows, 0));
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return FALSE;
    if (bar == SB_HORZ || bar == SB_BOTH) w->sb[SB_HORZ].disabled = arrows;
    if (bar == SB_VERT || bar == SB_BOTH) w->sb[SB_VERT].disabled = arrows;
    w->nc_dirty = true;
    if (auto q = queue_of(w->thread)) wake(*q);
  }
  return TRUE;
}
