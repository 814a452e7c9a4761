// SCROLLBAR controls and track bars: a position in a range, moved by the
// mouse and the keys, told to the parent as WM_HSCROLL / WM_VSCROLL with the
// control as lParam.
#include <algorithm>

#include "user/controls/controls.h"
#include "user/controls/draw.h"
#include "user/nclayout.h"
#include "user/wm.h"

namespace plat::ctl {
namespace {

constexpr UINT_PTR kRepeatTimer = 0x5B;

void tell_parent(HWND h, bool vert, int code, int pos) {
  HWND parent = GetParent(h);
  if (!parent) parent = GetWindow(h, GW_OWNER);
  if (parent)
    SendMessageA(parent, vert ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                 reinterpret_cast<LPARAM>(h));
}

void arrow(HDC dc, RECT r, bool vert, bool first, bool enabled) {
  fill(dc, r, GetSysColor(COLOR_BTNFACE));
  button_edge(dc, r, false, false);
  COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  for (int i = 0; i < 4; ++i) {
    int k = first ? i : 3 - i;
    if (vert)
      fill(dc, RECT{cx - k, cy - 2 + i, cx + k + 1, cy - 1 + i}, ink);
    else
      fill(dc, RECT{cx - 2 + i, cy - k, cx - 1 + i, cy + k + 1}, ink);
  }
}

// ---- SCROLLBAR ------------------------------------------------------------------
struct Bar {
  wm::ScrollBar sb;
  int part = -1;       // being pressed
  int grab = 0;        // thumb drag: offset of the press into the thumb
  bool focused = false;
};

bool vertical(HWND h) { return GetWindowLongA(h, GWL_STYLE) & SBS_VERT; }

wm::BarParts parts(HWND h, const Bar* b) {
  RECT c;
  GetClientRect(h, &c);
  bool v = vertical(h);
  return wm::bar_parts(b->sb, v ? c.bottom : c.right, v ? c.right : c.bottom);
}

void paint_bar(HWND h, Bar* b, HDC dc) {
  RECT c;
  GetClientRect(h, &c);
  bool v = vertical(h);
  bool enabled = IsWindowEnabled(h) && b->sb.max > b->sb.min;
  wm::BarParts p = parts(h, b);
  HBRUSH br = ctl_color(h, dc, WM_CTLCOLORSCROLLBAR);
  FillRect(dc, &c, br);
  auto along = [&](int a, int z) { return v ? RECT{0, a, c.right, z} : RECT{a, 0, z, c.bottom}; };
  // The track's pattern, as window scroll bars have it, unless the parent
  // gave a brush of its own.
  if (br == GetSysColorBrush(COLOR_SCROLLBAR))
    checker(dc, along(p.arrow, p.length - p.arrow), GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_SCROLLBAR));
  arrow(dc, along(0, p.arrow), v, true, enabled);
  arrow(dc, along(p.length - p.arrow, p.length), v, false, enabled);
  if (p.thumb_len && enabled) {
    RECT t = along(p.thumb_pos, p.thumb_pos + p.thumb_len);
    fill(dc, t, GetSysColor(COLOR_BTNFACE));
    button_edge(dc, t, false, false);
  }
}

int clamp_pos(const wm::ScrollBar& sb, int pos) {
  int hi = sb.max - std::max(sb.page - 1, 0);
  return std::clamp(pos, sb.min, std::max(sb.min, hi));
}

int set_info(HWND h, Bar* b, const SCROLLINFO& si, bool redraw) {
  if (si.fMask & SIF_RANGE) {
    b->sb.min = si.nMin;
    b->sb.max = si.nMax;
  }
  if (si.fMask & SIF_PAGE) b->sb.page = static_cast<int>(std::min<UINT>(si.nPage, 0x7FFFFFFF));
  if (si.fMask & SIF_POS) b->sb.pos = si.nPos;
  b->sb.pos = clamp_pos(b->sb, b->sb.pos);
  if (redraw) InvalidateRect(h, nullptr, TRUE);
  return b->sb.pos;
}

void press(HWND h, Bar* b, int part) {
  bool v = vertical(h);
  if (part == SB_THUMBTRACK) return;
  tell_parent(h, v, part, 0);
}

}  // namespace

LRESULT CALLBACK scrollbar_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (lifetime<Bar>(h, msg)) return DefWindowProcA(h, msg, wp, lp);
  Bar* b = state<Bar>(h);
  if (!b) return DefWindowProcA(h, msg, wp, lp);
  bool v = vertical(h);
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paint_with(h, b, paint_bar);
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case SBM_SETPOS: {
      int old = b->sb.pos;
      b->sb.pos = clamp_pos(b->sb, static_cast<int>(wp));
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case SBM_GETPOS: return b->sb.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int old = b->sb.pos;
      SCROLLINFO si{sizeof si, SIF_RANGE, static_cast<int>(wp), static_cast<int>(lp), 0, 0, 0};
      set_info(h, b, si, msg == SBM_SETRANGEREDRAW);
      return old;
    }
    case SBM_GETRANGE:
      if (wp) *reinterpret_cast<int*>(wp) = b->sb.min;
      if (lp) *reinterpret_cast<int*>(lp) = b->sb.max;
      return 0;
    case SBM_SETSCROLLINFO: {
      auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
      return si ? set_info(h, b, *si, wp != 0) : 0;
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lp);
      if (!si) return FALSE;
      if (si->fMask & SIF_RANGE) {
        si->nMin = b->sb.min;
        si->nMax = b->sb.max;
      }
      if (si->fMask & SIF_PAGE) si->nPage = static_cast<UINT>(b->sb.page);
      if (si->fMask & SIF_POS) si->nPos = b->sb.pos;
      if (si->fMask & SIF_TRACKPOS) si->nTrackPos = b->sb.tracking ? b->sb.track : b->sb.pos;
      return TRUE;
    }
    case SBM_ENABLE_ARROWS:
      b->sb.disabled = static_cast<UINT>(wp);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      wm::BarParts p = parts(h, b);
      int off = v ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp);
      int part = wm::bar_part_at(p, off);
      if (part < 0) return 0;
      b->part = part;
      SetCapture(h);
      if (part == SB_THUMBTRACK) {
        b->grab = off - p.thumb_pos;
        b->sb.tracking = true;
        b->sb.track = b->sb.pos;
      } else {
        press(h, b, part);
        SetTimer(h, kRepeatTimer, 400, nullptr);
      }
      return 0;
    }
    case WM_TIMER:
      if (wp == kRepeatTimer && b->part >= 0 && b->part != SB_THUMBTRACK) {
        SetTimer(h, kRepeatTimer, 50, nullptr);
        press(h, b, b->part);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (b->part == SB_THUMBTRACK) {
        wm::BarParts p = parts(h, b);
        int off = v ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp);
        int pos = wm::bar_pos_for(b->sb, p, off - b->grab);
        if (pos != b->sb.track) {
          b->sb.track = pos;
          InvalidateRect(h, nullptr, TRUE);
          tell_parent(h, v, SB_THUMBTRACK, pos);
        }
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (b->part < 0) return 0;
      KillTimer(h, kRepeatTimer);
      if (b->part == SB_THUMBTRACK) {
        b->sb.tracking = false;
        tell_parent(h, v, SB_THUMBPOSITION, b->sb.track);
      }
      b->part = -1;
      if (msg == WM_LBUTTONUP) ReleaseCapture();
      tell_parent(h, v, SB_ENDSCROLL, 0);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_KEYDOWN: {
      int code = -1;
      switch (wp) {
        case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: break;
      }
      if (code >= 0) {
        tell_parent(h, v, code, 0);
        tell_parent(h, v, SB_ENDSCROLL, 0);
      }
      return 0;
    }
    default: break;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

// ---- Track bar ------------------------------------------------------------------
namespace {

struct Track {
  int min = 0, max = 100, pos = 0;
  int page = 20, line = 1;
  bool dragging = false;
  int grab = 0;
  bool focused = false;
  int repeat = -1;  // TB_PAGEUP / TB_PAGEDOWN while the mouse holds the channel
};

constexpr int kThumbLen = 11, kThumbBreadth = 21;

bool tb_vertical(HWND h) { return GetWindowLongA(h, GWL_STYLE) & TBS_VERT; }

// The channel's usable length in pixels and its start.
void channel(HWND h, int* start, int* len) {
  RECT c;
  GetClientRect(h, &c);
  int total = tb_vertical(h) ? c.bottom : c.right;
  *start = 4 + kThumbLen / 2;
  *len = std::max(1, total - 2 * *start);
}

int pixel_of(HWND h, const Track* t, int pos) {
  int s, n;
  channel(h, &s, &n);
  if (t->max <= t->min) return s;
  return s + static_cast<int>(static_cast<long long>(n) * (pos - t->min) / (t->max - t->min));
}

int pos_of(HWND h, const Track* t, int px) {
  int s, n;
  channel(h, &s, &n);
  int off = std::clamp(px - s, 0, n);
  return t->min + static_cast<int>((static_cast<long long>(off) * (t->max - t->min) + n / 2) / n);
}

RECT thumb_rect(HWND h, const Track* t) {
  RECT c;
  GetClientRect(h, &c);
  int at = pixel_of(h, t, t->pos);
  if (tb_vertical(h)) {
    int x = (c.right - kThumbBreadth) / 2;
    return RECT{x, at - kThumbLen / 2, x + kThumbBreadth, at - kThumbLen / 2 + kThumbLen};
  }
  int y = (c.bottom - kThumbBreadth) / 2;
  return RECT{at - kThumbLen / 2, y, at - kThumbLen / 2 + kThumbLen, y + kThumbBreadth};
}

void paint_track(HWND h, Track* t, HDC dc) {
  RECT c;
  GetClientRect(h, &c);
  HBRUSH br = ctl_color(h, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &c, br);
  int s, n;
  channel(h, &s, &n);
  bool v = tb_vertical(h);
  RECT ch = v ? RECT{c.right / 2 - 2, s - 2, c.right / 2 + 2, s + n + 2}
              : RECT{s - 2, c.bottom / 2 - 2, s + n + 2, c.bottom / 2 + 2};
  fill(dc, ch, GetSysColor(COLOR_WINDOW));
  sunken_edge(dc, ch);
  if (!(GetWindowLongA(h, GWL_STYLE) & TBS_NOTICKS)) {
    // Ticks at both ends, and along the range for TBS_AUTOTICKS.
    bool every = GetWindowLongA(h, GWL_STYLE) & TBS_AUTOTICKS;
    int range = t->max - t->min;
    int step = every && range > 0 ? std::max(1, range / std::max(1, n / 4)) : std::max(1, range);
    for (int p = t->min; p <= t->max; p += step) {
      int px = pixel_of(h, t, p);
      RECT tick = v ? RECT{c.right - 4, px, c.right - 1, px + 1} : RECT{px, c.bottom - 4, px + 1, c.bottom - 1};
      fill(dc, tick, GetSysColor(COLOR_BTNTEXT));
      if (range <= 0) break;
    }
  }
  RECT th = thumb_rect(h, t);
  fill(dc, th, GetSysColor(COLOR_BTNFACE));
  button_edge(dc, th, false, false);
  if (t->focused) {
    RECT f = c;
    InflateRect(&f, -1, -1);
    focus_rect(dc, f);
  }
}

void move_to(HWND h, Track* t, int pos, int code) {
  pos = std::clamp(pos, t->min, t->max);
  if (pos != t->pos) {
    t->pos = pos;
    InvalidateRect(h, nullptr, TRUE);
  }
  tell_parent(h, tb_vertical(h), code, (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? pos : 0);
}

}  // namespace

LRESULT CALLBACK trackbar_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (lifetime<Track>(h, msg)) return DefWindowProcA(h, msg, wp, lp);
  Track* t = state<Track>(h);
  if (!t) return DefWindowProcA(h, msg, wp, lp);
  bool v = tb_vertical(h);
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paint_with(h, t, paint_track);
    case WM_SETFOCUS: t->focused = true; InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_KILLFOCUS: t->focused = false; InvalidateRect(h, nullptr, TRUE); return 0;
    case TBM_GETPOS: return t->pos;
    case TBM_GETRANGEMIN: return t->min;
    case TBM_GETRANGEMAX: return t->max;
    case TBM_SETPOS:
      t->pos = std::clamp(static_cast<int>(lp), t->min, t->max);
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETRANGE:
      t->min = static_cast<SHORT>(LOWORD(lp));
      t->max = static_cast<SHORT>(HIWORD(lp));
      t->pos = std::clamp(t->pos, t->min, std::max(t->min, t->max));
      t->page = std::max(1, (t->max - t->min) / 5);
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETRANGEMIN:
      t->min = static_cast<int>(lp);
      t->pos = std::max(t->pos, t->min);
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETRANGEMAX:
      t->max = static_cast<int>(lp);
      t->pos = std::min(t->pos, t->max);
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETPAGESIZE: {
      int old = t->page;
      t->page = static_cast<int>(lp);
      return old;
    }
    case TBM_GETPAGESIZE: return t->page;
    case TBM_SETLINESIZE: {
      int old = t->line;
      t->line = static_cast<int>(lp);
      return old;
    }
    case TBM_GETLINESIZE: return t->line;
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT th = thumb_rect(h, t);
      SetCapture(h);
      int along = v ? p.y : p.x;
      if (PtInRect(&th, p)) {
        t->dragging = true;
        t->grab = along - pixel_of(h, t, t->pos);
      } else {
        t->repeat = along < pixel_of(h, t, t->pos) ? TB_PAGEUP : TB_PAGEDOWN;
        move_to(h, t, t->pos + (t->repeat == TB_PAGEUP ? -t->page : t->page), t->repeat);
        SetTimer(h, kRepeatTimer, 400, nullptr);
      }
      return 0;
    }
    case WM_TIMER:
      if (wp == kRepeatTimer && t->repeat >= 0) {
        SetTimer(h, kRepeatTimer, 100, nullptr);
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(h, &p);
        int along = v ? p.y : p.x, at = pixel_of(h, t, t->pos);
        // Stops once the thumb reaches the pointer.
        if ((t->repeat == TB_PAGEUP && along < at - kThumbLen / 2) || (t->repeat == TB_PAGEDOWN && along > at + kThumbLen / 2))
          move_to(h, t, t->pos + (t->repeat == TB_PAGEUP ? -t->page : t->page), t->repeat);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (t->dragging) {
        int along = v ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp);
        int pos = pos_of(h, t, along - t->grab);
        if (pos != t->pos) move_to(h, t, pos, TB_THUMBTRACK);
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (!t->dragging && t->repeat < 0) return 0;
      KillTimer(h, kRepeatTimer);
      if (t->dragging) tell_parent(h, v, TB_THUMBPOSITION, t->pos);
      t->dragging = false;
      t->repeat = -1;
      if (msg == WM_LBUTTONUP) ReleaseCapture();
      tell_parent(h, v, TB_ENDTRACK, 0);
      return 0;
    case WM_KEYDOWN:
      switch (wp) {
        case VK_LEFT: case VK_UP: move_to(h, t, t->pos - t->line, TB_LINEUP); break;
        case VK_RIGHT: case VK_DOWN: move_to(h, t, t->pos + t->line, TB_LINEDOWN); break;
        case VK_PRIOR: move_to(h, t, t->pos - t->page, TB_PAGEUP); break;
        case VK_NEXT: move_to(h, t, t->pos + t->page, TB_PAGEDOWN); break;
        case VK_HOME: move_to(h, t, t->min, TB_TOP); break;
        case VK_END: move_to(h, t, t->max, TB_BOTTOM); break;
        default: break;
      }
      return 0;
    case WM_KEYUP:
      if (wp == VK_LEFT || wp == VK_RIGHT || wp == VK_UP || wp == VK_DOWN || wp == VK_PRIOR || wp == VK_NEXT ||
          wp == VK_HOME || wp == VK_END)
        tell_parent(h, v, TB_ENDTRACK, 0);
      return 0;
    default: break;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace plat::ctl
