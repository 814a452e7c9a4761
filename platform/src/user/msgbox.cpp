// MessageBoxA: a small modal window of the layer with its text, an icon and
// the buttons of the chosen set, run by its own loop on the calling thread.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "user/controls/draw.h"
#include "user/classes.h"
#include "user/dialog_script.h"
#include "user/msgbox_layout.h"

namespace plat::dlg {
namespace {

constexpr UINT kAskScript = WM_USER + 0x7F0;
const char kClass[] = "#MessageBox";

struct Box {
  BoxLayout lay;
  std::string text, caption;
  UINT type = 0;
  HWND owner = nullptr;
  size_t focus = 0;
  int pressed = -1;   // button held by the mouse
  bool inside = false;
  int result = 0;
  bool done = false;
};

Box* box_of(HWND h) { return reinterpret_cast<Box*>(GetWindowLongPtrA(h, GWLP_USERDATA)); }

int button_at(const Box& b, POINT p) {
  for (size_t i = 0; i < b.lay.buttons.size(); ++i)
    if (PtInRect(&b.lay.buttons[i].rect, p)) return static_cast<int>(i);
  return -1;
}

void finish(HWND h, Box& b, int id) {
  if (b.done) return;
  b.result = id;
  b.done = true;
  PostMessageA(h, WM_NULL, 0, 0);  // wakes the loop
}

void paint(HWND h, Box& b) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  HGDIOBJ old = SelectObject(dc, ctl::dialog_font());
  if (b.lay.icon) ctl::draw_box_icon(dc, b.lay.icon_pos.x, b.lay.icon_pos.y, b.lay.icon);
  ctl::draw_text(dc, b.text.c_str(), b.lay.text, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS, true);
  for (size_t i = 0; i < b.lay.buttons.size(); ++i) {
    const BoxButton& bt = b.lay.buttons[i];
    bool down = b.pressed == static_cast<int>(i) && b.inside;
    RECT r = bt.rect;
    ctl::fill(dc, r, GetSysColor(COLOR_BTNFACE));
    ctl::button_edge(dc, r, down, i == b.focus);
    RECT t = r;
    if (down) OffsetRect(&t, 1, 1);
    ctl::draw_text(dc, bt.label, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE, true);
    if (i == b.focus) {
      RECT f = r;
      InflateRect(&f, -4, -4);
      ctl::focus_rect(dc, f);
    }
  }
  SelectObject(dc, old);
  EndPaint(h, &ps);
}

void move_focus(HWND h, Box& b, int step) {
  size_t n = b.lay.buttons.size();
  b.focus = (b.focus + n + static_cast<size_t>(step + static_cast<int>(n))) % n;
  InvalidateRect(h, nullptr, TRUE);
}

LRESULT CALLBACK box_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
    SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return DefWindowProcA(h, msg, wp, lp);
  }
  Box* b = box_of(h);
  if (!b) return DefWindowProcA(h, msg, wp, lp);
  switch (msg) {
    case WM_PAINT: paint(h, *b); return 0;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      switch (wp) {
        case VK_TAB: move_focus(h, *b, GetKeyState(VK_SHIFT) < 0 ? -1 : 1); return 0;
        case VK_LEFT: case VK_UP: move_focus(h, *b, -1); return 0;
        case VK_RIGHT: case VK_DOWN: move_focus(h, *b, 1); return 0;
        case VK_RETURN: case VK_SPACE: finish(h, *b, b->lay.buttons[b->focus].id); return 0;
        case VK_ESCAPE:
          if (b->lay.escape) finish(h, *b, b->lay.escape);
          return 0;
        default: return 0;
      }
    case WM_CHAR:
    case WM_SYSCHAR: {
      int id = mnemonic_button(b->lay, static_cast<char>(wp));
      if (id) finish(h, *b, id);
      return msg == WM_CHAR ? 0 : DefWindowProcA(h, msg, wp, lp);
    }
    case WM_LBUTTONDOWN: {
      int i = button_at(*b, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      if (i < 0) return 0;
      b->pressed = i;
      b->inside = true;
      b->focus = static_cast<size_t>(i);
      SetCapture(h);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (b->pressed >= 0) {
        bool in = button_at(*b, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}) == b->pressed;
        if (in != b->inside) {
          b->inside = in;
          InvalidateRect(h, nullptr, TRUE);
        }
      }
      return 0;
    case WM_LBUTTONUP: {
      if (b->pressed < 0) return 0;
      int i = button_at(*b, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      int was = b->pressed;
      b->pressed = -1;
      ReleaseCapture();
      InvalidateRect(h, nullptr, TRUE);
      if (i == was) finish(h, *b, b->lay.buttons[static_cast<size_t>(i)].id);
      return 0;
    }
    case WM_CAPTURECHANGED:
      b->pressed = -1;
      return 0;
    case WM_CLOSE:
      if (b->lay.escape) finish(h, *b, b->lay.escape);
      return 0;
    case kAskScript: {
      UpdateWindow(h);
      BoxSeen seen{h, b->owner, b->text, b->caption, b->type, GetCurrentThreadId()};
      int answer = message_box_shown(seen);
      if (answer) {
        bool ok = std::any_of(b->lay.buttons.begin(), b->lay.buttons.end(),
                              [&](const BoxButton& x) { return x.id == answer; });
        finish(h, *b, ok ? answer : b->lay.buttons[b->lay.default_index].id);
      }
      return 0;
    }
    default: return DefWindowProcA(h, msg, wp, lp);
  }
}

void register_class() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = box_proc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClass;
    plat::wm::register_system_class(&wc);
  });
}

struct Disabled {
  std::vector<HWND> windows;
  ~Disabled() {
    for (HWND h : windows) EnableWindow(h, TRUE);
  }
};

BOOL CALLBACK collect_enabled(HWND h, LPARAM lp) {
  if (IsWindowVisible(h) && IsWindowEnabled(h) && !GetParent(h))
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

}  // namespace

int run_message_box(HWND owner, const char* text, const char* caption, UINT type) {
  register_class();
  Box b;
  b.text = text ? text : "";
  b.caption = caption ? caption : "Error";
  b.type = type;
  if (owner && !IsWindow(owner)) owner = nullptr;
  if (owner) owner = GetAncestor(owner, GA_ROOT);
  b.owner = owner;

  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, ctl::dialog_font());
  b.lay = layout_box(dc, b.text, type, GetSystemMetrics(SM_CXSCREEN));
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  b.focus = b.lay.default_index;

  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  DWORD ex = WS_EX_DLGMODALFRAME | ((type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0);
  RECT wr{0, 0, b.lay.client.cx, b.lay.client.cy};
  AdjustWindowRectEx(&wr, style, FALSE, ex);
  int w = std::max<int>(wr.right - wr.left, caption_width(b.caption) + 2 * GetSystemMetrics(SM_CXSIZE) + 24);
  int hgt = wr.bottom - wr.top;
  if (w > wr.right - wr.left) {
    // A caption longer than the body: widen and centre the buttons again.
    b.lay = widen_box(b.lay, b.lay.client.cx + w - (wr.right - wr.left));
  }
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner) GetWindowRect(owner, &area);
  int x = area.left + ((area.right - area.left) - w) / 2;
  int y = area.top + ((area.bottom - area.top) - hgt) / 2;
  x = std::clamp(x, 0, std::max(0, static_cast<int>(GetSystemMetrics(SM_CXSCREEN)) - w));
  y = std::clamp(y, 0, std::max(0, static_cast<int>(GetSystemMetrics(SM_CYSCREEN)) - hgt));

  Disabled disabled;
  if (owner) {
    if (IsWindowEnabled(owner)) {
      EnableWindow(owner, FALSE);
      disabled.windows.push_back(owner);
    }
  } else if (type & MB_TASKMODAL) {
    EnumThreadWindows(GetCurrentThreadId(), collect_enabled, reinterpret_cast<LPARAM>(&disabled.windows));
    for (HWND h : disabled.windows) EnableWindow(h, FALSE);
  }

  HWND h = CreateWindowExA(ex, kClass, b.caption.c_str(), style, x, y, w, hgt, owner, nullptr, nullptr, &b);
  if (!h) return 0;
  MessageBeep(type & MB_ICONMASK);
  ShowWindow(h, SW_SHOW);
  SetFocus(h);
  PostMessageA(h, kAskScript, 0, 0);

  bool quit = false;
  int quit_code = 0;
  bool busy = true;
  bool same_thread_owner = owner && GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId();
  while (!b.done) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (busy && same_thread_owner) SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(h));
      busy = false;
      if (!b.done) WaitMessage();
      continue;
    }
    busy = true;
    if (m.message == WM_QUIT) {
      quit = true;
      quit_code = static_cast<int>(m.wParam);
      b.result = b.lay.escape ? b.lay.escape : b.lay.buttons[b.lay.default_index].id;
      break;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  // The owner comes back before the box goes, so that it is activated again.
  for (HWND o : disabled.windows) EnableWindow(o, TRUE);
  disabled.windows.clear();
  message_box_closed(h);
  SetWindowLongPtrA(h, GWLP_USERDATA, 0);
  DestroyWindow(h);
  if (quit) PostQuitMessage(quit_code);
  return b.result;
}

}  // namespace plat::dlg

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return plat::dlg::run_message_box(owner, text, caption, type);
}
