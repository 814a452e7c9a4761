// DefWindowProcA: the default answers to messages, the non-client
// behaviour (hit-testing, the system move and size loops, the caption
// buttons, system commands).
#include <algorithm>
#include <cstring>

#include "user/nclayout.h"
#include "user/pixels.h"
#include "user/wm.h"

namespace plat::wm {

void track_scroll_bar(HWND hwnd, int bar, POINT pt);

namespace {

int hit_test(HWND hwnd, POINT p) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w) return HTNOWHERE;
  RECT sr = screen_window_rect(w);
  if (!rect_has(sr, p)) return HTNOWHERE;
  if (w->style & WS_MINIMIZE) return HTCAPTION;
  POINT o = window_origin(w);
  POINT q{p.x - o.x, p.y - o.y};
  NcLayout l = nc_layout(w);
  if (rect_has(l.client, q)) return HTCLIENT;
  int W = l.window.right, H = l.window.bottom, f = l.frame;
  bool in_frame = q.x < f || q.y < f || q.x >= W - f || q.y >= H - f;
  if (in_frame) {
    if (!l.thick || (w->style & WS_MAXIMIZE)) return HTBORDER;
    int c = GetSystemMetrics(SM_CYCAPTION) + f;
    bool left = q.x < c, right = q.x >= W - c, top = q.y < c, bottom = q.y >= H - c;
    if (q.x < f) return top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
    if (q.x >= W - f) return top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
    if (q.y < f) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
  }
  if (rect_has(l.close_btn, q)) return HTCLOSE;
  if (rect_has(l.max_btn, q)) return HTMAXBUTTON;
  if (rect_has(l.min_btn, q)) return HTMINBUTTON;
  if (rect_has(l.sys_icon, q)) return HTSYSMENU;
  if (!rect_empty(l.caption) && q.y >= l.caption.top && q.y <= l.caption.bottom) return HTCAPTION;
  if (rect_has(l.menu, q)) return HTMENU;
  if (rect_has(l.vscroll, q)) return HTVSCROLL;
  if (rect_has(l.hscroll, q)) return HTHSCROLL;
  if (rect_has(l.corner, q)) return l.thick ? HTBOTTOMRIGHT : HTNOWHERE;
  return HTBORDER;
}

// The system move and size loop: the window follows the mouse until the
// button is released (Esc puts it back). Messages keep being served.
void move_size_loop(HWND hwnd, UINT cmd, LPARAM lp) {
  bool moving = (cmd & 0xFFF0) == SC_MOVE;
  int edge = static_cast<int>(cmd & 0x0F);  // WMSZ_* for SC_SIZE, HTCAPTION for SC_MOVE by mouse
  if (!moving && edge == 0) edge = WMSZ_BOTTOMRIGHT;
  RECT orig;
  DWORD style;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w || (w->style & WS_MAXIMIZE)) return;
    orig = w->wr;
    style = w->style;
  }
  if (!moving && !(style & WS_THICKFRAME)) return;
  MINMAXINFO mm = window_minmax(hwnd);
  // From where the press was (the queue may hold moves made since), else the cursor.
  POINT start;
  if (lp)
    start = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  else
    GetCursorPos(&start);
  SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  SetCapture(hwnd);
  RECT cur = orig;
  bool cancel = false;
  for (;;) {
    MSG m;
    if (!modal_message(&m)) break;
    if (GetCapture() != hwnd || m.message == WM_CAPTURECHANGED) break;
    if (m.message == WM_LBUTTONUP || (m.message == WM_KEYDOWN && m.wParam == VK_RETURN)) break;
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
      cancel = true;
      break;
    }
    if (m.message == WM_MOUSEMOVE) {
      POINT p = m.pt;
      int dx = p.x - start.x, dy = p.y - start.y;
      RECT r = orig;
      if (moving) {
        r = rect_offset(orig, dx, dy);
        SendMessageA(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
      } else {
        bool l = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
        bool rt = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
        bool t = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
        bool b = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
        auto clamp_len = [](LONG len, LONG lo, LONG hi) { return std::clamp(len, std::min(lo, hi), hi); };
        if (l) r.left = r.right - clamp_len(r.right - (orig.left + dx), mm.ptMinTrackSize.x, mm.ptMaxTrackSize.x);
        if (rt) r.right = r.left + clamp_len(orig.right + dx - r.left, mm.ptMinTrackSize.x, mm.ptMaxTrackSize.x);
        if (t) r.top = r.bottom - clamp_len(r.bottom - (orig.top + dy), mm.ptMinTrackSize.y, mm.ptMaxTrackSize.y);
        if (b) r.bottom = r.top + clamp_len(orig.bottom + dy - r.top, mm.ptMinTrackSize.y, mm.ptMaxTrackSize.y);
        SendMessageA(hwnd, WM_SIZING, static_cast<WPARAM>(edge), reinterpret_cast<LPARAM>(&r));
      }
      if (r.left != cur.left || r.top != cur.top || r.right != cur.right || r.bottom != cur.bottom) {
        cur = r;
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        UpdateWindow(hwnd);
      }
      continue;
    }
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  if (cancel)
    SetWindowPos(hwnd, nullptr, orig.left, orig.top, orig.right - orig.left, orig.bottom - orig.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  if (GetCapture() == hwnd) ReleaseCapture();
  SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

// A caption button follows the mouse while pressed; true when released on it.
bool track_button(HWND hwnd, int hit) {
  SetCapture(hwnd);
  bool inside = true;
  for (;;) {
    MSG m;
    if (!modal_message(&m)) {
      inside = false;
      break;
    }
    if (GetCapture() != hwnd) {
      inside = false;
      break;
    }
    if (m.message == WM_LBUTTONUP || m.message == WM_MOUSEMOVE) {
      inside = hit_test(hwnd, m.pt) == hit;
      if (m.message == WM_LBUTTONUP) break;
      continue;
    }
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  return inside;
}

HCURSOR cursor_for_hit(int hit) {
  switch (hit) {
    case HTLEFT: case HTRIGHT: return LoadCursorA(nullptr, IDC_SIZEWE);
    case HTTOP: case HTBOTTOM: return LoadCursorA(nullptr, IDC_SIZENS);
    case HTTOPLEFT: case HTBOTTOMRIGHT: return LoadCursorA(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT: case HTBOTTOMLEFT: return LoadCursorA(nullptr, IDC_SIZENESW);
    default: return LoadCursorA(nullptr, IDC_ARROW);
  }
}

LRESULT nc_button_down(HWND hwnd, int hit, LPARAM lp) {
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (hit) {
    case HTCAPTION: {
      HWND top = GetAncestor(hwnd, GA_ROOT);
      if (top == hwnd && GetActiveWindow() != hwnd) SetActiveWindow(hwnd);
      SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lp);
      return 0;
    }
    case HTLEFT: case HTRIGHT: case HTTOP: case HTTOPLEFT: case HTTOPRIGHT: case HTBOTTOM: case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
      SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(hit - HTLEFT + WMSZ_LEFT), lp);
      return 0;
    case HTMINBUTTON:
    case HTMAXBUTTON:
    case HTCLOSE: {
      if (!track_button(hwnd, hit)) return 0;
      WPARAM cmd = hit == HTCLOSE ? SC_CLOSE : hit == HTMINBUTTON ? SC_MINIMIZE : IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE;
      SendMessageA(hwnd, WM_SYSCOMMAND, cmd, lp);
      return 0;
    }
    case HTMENU:
    case HTSYSMENU:
      if (menu_bar_hooks.track) menu_bar_hooks.track(hwnd, hit, p);
      return 0;
    case HTVSCROLL:
      SendMessageA(hwnd, WM_SYSCOMMAND, SC_VSCROLL | HTVSCROLL, lp);
      return 0;
    case HTHSCROLL:
      SendMessageA(hwnd, WM_SYSCOMMAND, SC_HSCROLL | HTHSCROLL, lp);
      return 0;
    default:
      (void)p;
      return 0;
  }
}

}  // namespace
}  // namespace plat::wm

using namespace plat::wm;

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        Lock lock(mu());
        if (Window* w = win(hwnd)) w->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return 0;
      Lock lock(mu());
      if (Window* w = win(hwnd)) *r = nc_client_rect(w, *r);
      return 0;
    }
    case WM_NCHITTEST: return hit_test(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    case WM_NCPAINT: draw_nc(hwnd); return 0;
    case WM_NCACTIVATE: {
      {
        Lock lock(mu());
        if (Window* w = win(hwnd)) w->nc_dirty = false;
      }
      draw_nc(hwnd);
      return TRUE;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) SetFocus(hwnd);
      return 0;
    case WM_SETTEXT: {
      {
        Lock lock(mu());
        Window* w = win(hwnd);
        if (!w) return FALSE;
        w->text = lp ? reinterpret_cast<const char*>(lp) : "";
      }
      draw_nc(hwnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* out = reinterpret_cast<char*>(lp);
      int max = static_cast<int>(wp);
      if (!out || max <= 0) return 0;
      Lock lock(mu());
      Window* w = win(hwnd);
      if (!w) return 0;
      int n = std::min<int>(static_cast<int>(w->text.size()), max - 1);
      memcpy(out, w->text.data(), static_cast<size_t>(n));
      out[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH: {
      Lock lock(mu());
      Window* w = win(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH b;
      {
        Lock lock(mu());
        Window* w = win(hwnd);
        b = w && w->cls ? w->cls->brush : nullptr;
      }
      if (!b) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      px_fill_dc(reinterpret_cast<HDC>(wp), r, b);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SETCURSOR: {
      HWND parent;
      HCURSOR cls_cursor;
      {
        Lock lock(mu());
        Window* w = win(hwnd);
        if (!w) return FALSE;
        parent = w->is_child() && w->parent != desktop() ? w->parent->self : nullptr;
        cls_cursor = w->cls ? w->cls->cursor : nullptr;
      }
      if (parent && SendMessageA(parent, WM_SETCURSOR, wp, lp)) return TRUE;
      int hit = static_cast<SHORT>(LOWORD(lp));
      if (hit == HTERROR) {
        UINT m = HIWORD(lp);
        if (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN) MessageBeep(0);
        return FALSE;
      }
      if (hit == HTCLIENT) {
        if (cls_cursor) SetCursor(cls_cursor);
        return cls_cursor ? TRUE : FALSE;
      }
      SetCursor(cursor_for_hit(hit));
      return TRUE;
    }
    case WM_MOUSEACTIVATE: {
      HWND parent;
      {
        Lock lock(mu());
        Window* w = win(hwnd);
        if (!w) return MA_NOACTIVATE;
        parent = w->is_child() && w->parent != desktop() ? w->parent->self : nullptr;
      }
      if (parent) {
        LRESULT r = SendMessageA(parent, WM_MOUSEACTIVATE, wp, lp);
        if (r) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_NCLBUTTONDOWN: return nc_button_down(hwnd, static_cast<int>(wp), lp);
    case WM_NCLBUTTONDBLCLK:
      if (wp == HTCAPTION) {
        DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
        if (style & WS_MAXIMIZEBOX)
          SendMessageA(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) || IsIconic(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lp);
      } else if (wp == HTSYSMENU) {
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lp);
      } else if (wp == HTVSCROLL || wp == HTHSCROLL) {
        return nc_button_down(hwnd, static_cast<int>(wp), lp);
      }
      return 0;
    case WM_SYSCOMMAND:
      switch (wp & 0xFFF0) {
        case SC_MOVE:
        case SC_SIZE: move_size_loop(hwnd, static_cast<UINT>(wp), lp); return 0;
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_HOTKEY: {
          HWND target = reinterpret_cast<HWND>(lp);
          if (IsWindow(target)) {
            if (IsIconic(target)) ShowWindow(target, SW_RESTORE);
            SetForegroundWindow(target);
          }
          return 0;
        }
        case SC_VSCROLL: track_scroll_bar(hwnd, SB_VERT, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
        case SC_HSCROLL: track_scroll_bar(hwnd, SB_HORZ, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
        default: return 0;
      }
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      if (menu_bar_hooks.key) menu_bar_hooks.key(hwnd, msg, wp, lp);
      return 0;
    case WM_SYSKEYDOWN:
      if (wp == VK_F4 && (lp & (1 << 29))) {
        HWND top = GetAncestor(hwnd, GA_ROOT);
        SendMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      if (!pos || (pos->flags & SWP_NOSIZE)) return 0;
      DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
      if ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) {
        if (style & WS_MINIMIZE) return 0;
        MINMAXINFO mm = window_minmax(hwnd);
        pos->cx = std::clamp(pos->cx, static_cast<int>(std::min(mm.ptMinTrackSize.x, mm.ptMaxTrackSize.x)),
                             static_cast<int>(std::max(mm.ptMaxTrackSize.x, mm.ptMaxSize.x)));
        pos->cy = std::clamp(pos->cy, static_cast<int>(std::min(mm.ptMinTrackSize.y, mm.ptMaxTrackSize.y)),
                             static_cast<int>(std::max(mm.ptMaxTrackSize.y, mm.ptMaxSize.y)));
      }
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      if (!pos) return 0;
      RECT c;
      DWORD style;
      {
        Lock lock(mu());
        Window* w = win(hwnd);
        if (!w) return 0;
        c = w->cr;
        style = w->style;
      }
      if (!(pos->flags & SWP_NOMOVE) || (pos->flags & SWP_FRAMECHANGED))
        SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
      if (!(pos->flags & SWP_NOSIZE) || (pos->flags & SWP_FRAMECHANGED)) {
        WPARAM type = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessageA(hwnd, WM_SIZE, type, MAKELPARAM(c.right - c.left, c.bottom - c.top));
      }
      return 0;
    }
    case WM_QUERYENDSESSION: return TRUE;
    default: return 0;
  }
}

BOOL WINAPI TranslateMessage(const MSG* m) {
  if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return FALSE;
  UINT vk = static_cast<UINT>(m->wParam);
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  bool caps = GetKeyState(VK_CAPITAL) & 1;
  int ch = 0;
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl)
      ch = static_cast<int>(vk - 'A' + 1);
    else
      ch = (shift != caps) ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
  } else if (vk >= '0' && vk <= '9') {
    static const char shifted[] = ")!@#$%^&*(";
    if (!ctrl) ch = shift ? shifted[vk - '0'] : static_cast<int>(vk);
  } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    ch = static_cast<int>('0' + vk - VK_NUMPAD0);
  } else {
    switch (vk) {
      case VK_SPACE: ch = ' '; break;
      case VK_RETURN: ch = ctrl ? '\n' : '\r'; break;
      case VK_BACK: ch = ctrl ? 0x7F : '\b'; break;
      case VK_TAB: ch = ctrl ? 0 : '\t'; break;
      case VK_ESCAPE: ch = 0x1B; break;
      case VK_MULTIPLY: ch = '*'; break;
      case VK_ADD: ch = '+'; break;
      case VK_SUBTRACT: ch = '-'; break;
      case VK_DECIMAL: ch = '.'; break;
      case VK_DIVIDE: ch = '/'; break;
      case VK_OEM_MINUS: ch = shift ? '_' : '-'; break;
      case VK_OEM_PLUS: ch = shift ? '+' : '='; break;
      case VK_OEM_COMMA: ch = shift ? '<' : ','; break;
      case VK_OEM_PERIOD: ch = shift ? '>' : '.'; break;
      case VK_OEM_1: ch = shift ? ':' : ';'; break;
      case VK_OEM_2: ch = shift ? '?' : '/'; break;
      case VK_OEM_3: ch = shift ? '~' : '`'; break;
      case VK_OEM_4: ch = shift ? '{' : '['; break;
      case VK_OEM_5: ch = shift ? '|' : '\\'; break;
      case VK_OEM_6: ch = shift ? '}' : ']'; break;
      case VK_OEM_7: ch = shift ? '"' : '\''; break;
      default: break;
    }
  }
  if (!ch) return FALSE;
  UINT cm = m->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  Lock lock(mu());
  auto q = my_queue();
  q->posted.push_front(MSG{m->hwnd, cm, static_cast<WPARAM>(ch), m->lParam, m->time, m->pt});
  wake(*q);
  return TRUE;
}
