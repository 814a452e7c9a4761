// Mouse and keyboard input: routing to a thread and a window, hit-testing,
// mouse activation, double clicks, key state, the keyboard hook, capture and
// the layer's own cursor.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "user/input.h"
#include "user/screen_size.h"
#include "user/wm.h"

namespace plat::wm {
namespace {

POINT g_cursor{512, 384};
RECT g_clip{};
bool g_clipped = false;
int g_show = 0;
HCURSOR g_current = nullptr;
HWND g_capture = nullptr;
std::array<BYTE, 256> g_async{};
CursorChanged g_cursor_changed = nullptr;
ResourceCursorLoader g_resource_cursors = nullptr;
UINT g_dblclk_time = 500;

struct LastClick {
  HWND hwnd = nullptr;
  UINT msg = 0;
  DWORD time = 0;
  POINT pt{};
} g_last_click;

struct CursorObj : Object {
  static constexpr Kind kKind = Kind::User;
  static constexpr uint16_t kType = utype::Cursor;
  POINT hot{};
  int w = 32, h = 32;
  std::vector<uint8_t> and_mask, xor_mask;
  bool shared = false;
};

void cursor_changed() {
  if (g_cursor_changed) g_cursor_changed();
}

POINT clamp_point(POINT p) {
  SIZE s = screen_size();
  RECT r{0, 0, s.cx, s.cy};
  if (g_clipped) r = rect_and(r, g_clip);
  if (rect_empty(r)) return p;
  p.x = std::clamp(p.x, r.left, r.right - 1);
  p.y = std::clamp(p.y, r.top, r.bottom - 1);
  return p;
}

bool skipped(const Window* w, const std::vector<HWND>& skip) {
  return std::find(skip.begin(), skip.end(), w->self) != skip.end();
}

// The window under a screen point: hidden windows and disabled children are
// passed over, and so are the windows in `skip` (they said HTTRANSPARENT).
Window* window_under(POINT p, const std::vector<HWND>& skip) {
  Window* found = nullptr;
  for (Window* t : desktop()->children) {
    if (!t->visible() || skipped(t, skip) || !rect_has(screen_window_rect(t), p)) continue;
    found = t;
    break;
  }
  while (found) {
    if (!rect_has(screen_client_rect(found), p)) break;
    Window* next = nullptr;
    for (Window* c : found->children) {
      if (!c->visible() || (c->style & WS_DISABLED) || skipped(c, skip) || !rect_has(screen_window_rect(c), p))
        continue;
      next = c;
      break;
    }
    if (!next) break;
    found = next;
  }
  return found;
}

WPARAM mouse_keys() {
  WPARAM mk = 0;
  if (g_async[VK_LBUTTON] & 0x80) mk |= MK_LBUTTON;
  if (g_async[VK_RBUTTON] & 0x80) mk |= MK_RBUTTON;
  if (g_async[VK_MBUTTON] & 0x80) mk |= MK_MBUTTON;
  if (g_async[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
  if (g_async[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
  return mk;
}

// Input waits here, in order, until a thread looks at its queue: only then
// is it routed (by the capture and the windows as they are by then), one
// event at a time, as a user's input is.
std::deque<Input> g_raw;

// The thread the next raw input will probably go to, to wake it.
DWORD likely_thread(const Input& in) {
  if (in.msg >= WM_KEYFIRST && in.msg <= WM_KEYLAST) {
    Window* f = win_ref(foreground()).get();
    return f ? f->thread : 0;
  }
  if (Window* c = win_ref(g_capture).get()) return c->thread;
  Window* w = window_under(in.pt, {});
  return w && w != desktop() ? w->thread : 0;
}

void post_raw(Input in) {
  if (in.msg == WM_MOUSEMOVE && !g_raw.empty() && g_raw.back().msg == WM_MOUSEMOVE) {
    g_raw.back() = in;  // a move replaces the last move still waiting
  } else {
    g_raw.push_back(in);
  }
  DWORD t = likely_thread(in);
  auto q = t ? queue_of(t) : nullptr;
  if (q && q->pumps) {
    wake(*q);
    return;
  }
  // Bound for a thread that never looks at its queue: one that does routes it.
  for (Window* top : desktop()->children)
    if (auto o = queue_of(top->thread); o && o->pumps) wake(*o);
}

void post_mouse(Lock&, UINT msg) {
  Input in;
  in.msg = msg;
  in.pt = g_cursor;
  in.wp = mouse_keys();
  in.time = now();
  post_raw(in);
}

// Set-1 scan codes of the US layout; 0x100 marks an extended key.
UINT scan_of(UINT vk) {
  static const char row1[] = "1234567890";
  static const char qwerty[] = "QWERTYUIOP";
  static const char asdf[] = "ASDFGHJKL";
  static const char zxcv[] = "ZXCVBNM";
  if (vk >= '0' && vk <= '9') return static_cast<UINT>(strchr(row1, static_cast<int>(vk)) - row1) + 2;
  if (vk >= 'A' && vk <= 'Z') {
    if (const char* p = strchr(qwerty, static_cast<int>(vk))) return static_cast<UINT>(p - qwerty) + 16;
    if (const char* p = strchr(asdf, static_cast<int>(vk))) return static_cast<UINT>(p - asdf) + 30;
    if (const char* p = strchr(zxcv, static_cast<int>(vk))) return static_cast<UINT>(p - zxcv) + 44;
  }
  if (vk >= VK_F1 && vk <= VK_F10) return vk - VK_F1 + 59;
  switch (vk) {
    case VK_ESCAPE: return 1;
    case VK_OEM_MINUS: return 12;
    case VK_OEM_PLUS: return 13;
    case VK_BACK: return 14;
    case VK_TAB: return 15;
    case VK_OEM_4: return 26;
    case VK_OEM_6: return 27;
    case VK_RETURN: return 28;
    case VK_CONTROL: case VK_LCONTROL: return 29;
    case VK_RCONTROL: return 0x100 | 29;
    case VK_OEM_1: return 39;
    case VK_OEM_7: return 40;
    case VK_OEM_3: return 41;
    case VK_SHIFT: case VK_LSHIFT: return 42;
    case VK_OEM_5: return 43;
    case VK_OEM_COMMA: return 51;
    case VK_OEM_PERIOD: return 52;
    case VK_OEM_2: return 53;
    case VK_RSHIFT: return 54;
    case VK_MULTIPLY: return 55;
    case VK_MENU: case VK_LMENU: return 56;
    case VK_RMENU: return 0x100 | 56;
    case VK_SPACE: return 57;
    case VK_CAPITAL: return 58;
    case VK_NUMLOCK: return 69;
    case VK_SCROLL: return 70;
    case VK_NUMPAD7: return 71;
    case VK_NUMPAD8: return 72;
    case VK_NUMPAD9: return 73;
    case VK_SUBTRACT: return 74;
    case VK_NUMPAD4: return 75;
    case VK_NUMPAD5: return 76;
    case VK_NUMPAD6: return 77;
    case VK_ADD: return 78;
    case VK_NUMPAD1: return 79;
    case VK_NUMPAD2: return 80;
    case VK_NUMPAD3: return 81;
    case VK_NUMPAD0: return 82;
    case VK_DECIMAL: return 83;
    case VK_HOME: return 0x100 | 71;
    case VK_UP: return 0x100 | 72;
    case VK_PRIOR: return 0x100 | 73;
    case VK_LEFT: return 0x100 | 75;
    case VK_RIGHT: return 0x100 | 77;
    case VK_END: return 0x100 | 79;
    case VK_DOWN: return 0x100 | 80;
    case VK_NEXT: return 0x100 | 81;
    case VK_INSERT: return 0x100 | 82;
    case VK_DELETE: return 0x100 | 83;
    case VK_DIVIDE: return 0x100 | 53;
    case VK_F11: return 87;
    case VK_F12: return 88;
    default: return 0;
  }
}

void set_async(UINT vk, bool down) {
  auto set = [&](UINT k) {
    BYTE& b = g_async[k & 0xFF];
    if (down && !(b & 0x80)) b ^= 1;
    b = down ? (b | 0x80) : (b & 0x7F);
  };
  set(vk);
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: set(VK_SHIFT); break;
    case VK_LCONTROL: case VK_RCONTROL: set(VK_CONTROL); break;
    case VK_LMENU: case VK_RMENU: set(VK_MENU); break;
    default: break;
  }
}

LRESULT call_hooks_from(Lock& lock, DWORD thread, size_t from, int code, WPARAM wp, LPARAM lp) {
  auto q = queue_of(thread);
  if (!q) return 0;
  // Hooks are called newest first.
  for (size_t i = from; i < q->hooks.size(); ++i) {
    auto h = q->hooks[q->hooks.size() - 1 - i];
    if (h->dead || h->type != WH_KEYBOARD) continue;
    HOOKPROC p = h->proc;
    lock.unlock();
    LRESULT r = p(code, wp, lp);
    lock.lock();
    return r;
  }
  return 0;
}

// The 32 x 32 shapes of the built-in cursors: 'X' black, '.' white, others transparent.
struct Art {
  WORD id;
  POINT hot;
  const char* rows[32];
};

const Art kArts[] = {
    {32512, {0, 0}, {"X", "XX", "X.X", "X..X", "X...X", "X....X", "X.....X", "X......X", "X.......X", "X........X",
                     "X.....XXXXX", "X..X..X", "X.X X..X", "XX  X..X", "X    X..X", "     X..X", "      X..X",
                     "      X..X", "       XX"}},
    {32513, {4, 8}, {"XXX XXX", "   X", "   X", "   X", "   X", "   X", "   X", "   X", "   X", "   X", "   X",
                     "   X", "   X", "   X", "   X", "XXX XXX"}},
    {32514, {7, 10}, {"XXXXXXXXXXXXXXX", "X.............X", " X...........X", "  X.........X", "   X..XXX..X",
                      "    X..X..X", "     X...X", "      X.X", "     X...X", "    X..X..X", "   X...X...X",
                      "  X....X....X", " X...XXXXX...X", "X..XXXXXXXXX..X", "XXXXXXXXXXXXXXX"}},
    {32515, {7, 7}, {"       X", "       X", "       X", "       X", "       X", "       X", "       X",
                     "XXXXXXX XXXXXXX", "       X", "       X", "       X", "       X", "       X", "       X",
                     "       X"}},
    {32644, {8, 4}, {"   X       X", "  XX       XX", " X.XXXXXXXXX.X", "X.............X", " X.XXXXXXXXX.X",
                     "  XX       XX", "   X       X"}},
    {32645, {4, 8}, {"    X", "   X.X", "  X...X", " X.....X", "XXXX.XXXX", "   X.X", "   X.X", "   X.X", "   X.X",
                     "   X.X", "   X.X", "   X.X", "XXXX.XXXX", " X.....X", "  X...X", "   X.X", "    X"}},
    {32642, {7, 7}, {"XXXXXXX", "X....X", "X...X", "X....X", "X..X..X", "X.X  X..X", "XX    X..X",
                     "       X..X", "        X..XX", "         X..X", "          X...X", "         X....X",
                     "        X...X", "       X....X", "      XXXXXXX"}},
    {32643, {7, 7}, {"       XXXXXXX", "        X....X", "         X...X", "        X....X", "       X..X..X",
                     "      X..X  X.X", "     X..X    XX", "    X..X", "XX X..X", "X.X..X", "X...X", "X....X", "X...X",
                     "X....X", "XXXXXXX"}},
    {32646, {8, 8}, {"        X", "       X.X", "      X...X", "     XXX.XXX", "   XX  X.X  XX", "  X.X  X.X  X.X",
                     " X..XXXX.XXXX..X", "X...............X", " X..XXXX.XXXX..X", "  X.X  X.X  X.X", "   XX  X.X  XX",
                     "     XXX.XXX", "      X...X", "       X.X", "        X"}},
    {32648, {8, 8}, {"     XXXXXX", "   XX......XX", "  X..XXXXXX..X", " X..X      X..X", " X.X.X      X.X",
                     "X..X.X      X..X", "X.X  X.X     X.X", "X.X   X.X    X.X", "X.X    X.X   X.X", "X.X     X.X  X.X",
                     "X..X     X.X X..X", " X.X      X.X.X", " X..X      X..X", "  X..XXXXXX..X", "   XX......XX",
                     "     XXXXXX"}},
};

std::shared_ptr<CursorObj> cursor_from_art(const Art& a) {
  auto c = std::make_shared<CursorObj>();
  c->hot = a.hot;
  c->and_mask.assign(32 * 4, 0xFF);
  c->xor_mask.assign(32 * 4, 0x00);
  for (int y = 0; y < 32 && a.rows[y]; ++y)
    for (int x = 0; a.rows[y][x] && x < 32; ++x) {
      char ch = a.rows[y][x];
      uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      size_t i = static_cast<size_t>(y * 4 + x / 8);
      if (ch == 'X') {
        c->and_mask[i] &= static_cast<uint8_t>(~bit);
      } else if (ch == '.') {
        c->and_mask[i] &= static_cast<uint8_t>(~bit);
        c->xor_mask[i] |= bit;
      }
    }
  c->shared = true;
  return c;
}

HCURSOR builtin_cursor(WORD id) {
  static std::map<WORD, HCURSOR>* made = new std::map<WORD, HCURSOR>;
  if (id == 32640) id = 32646;                                // IDC_SIZE
  if (id == 32650 || id == 32651 || id == 32649 || id == 32516) id = 32512;  // drawn as the arrow
  auto it = made->find(id);
  if (it != made->end()) return it->second;
  for (auto& a : kArts)
    if (a.id == id) {
      HCURSOR h = publish<CursorObj, HCURSOR>(cursor_from_art(a));
      (*made)[id] = h;
      return h;
    }
  return nullptr;
}

}  // namespace

POINT cursor_pos() { return g_cursor; }

HWND capture_window() { return win_ref(g_capture) ? g_capture : nullptr; }

void release_capture_of(Window* w) {
  for (Window* c = win(g_capture); c; c = c->parent)
    if (c == w) {
      g_capture = nullptr;
      return;
    }
}

void forget_window_input(Window* w) {
  release_capture_of(w);
  if (auto q = queue_of(w->thread)) {
    auto& in = q->input;
    in.erase(std::remove_if(in.begin(), in.end(), [&](const Input& i) { return i.hwnd == w->self; }), in.end());
  }
  if (g_last_click.hwnd == w->self) g_last_click = LastClick{};
}

bool route_input(Lock& lock, const std::shared_ptr<Queue>& q) {
  bool mine = false;
  while (!g_raw.empty()) {
    Input in = g_raw.front();
    g_raw.pop_front();
    DWORD target = 0;
    if (in.msg >= WM_KEYFIRST && in.msg <= WM_KEYLAST) {
      Window* f = win_ref(foreground()).get();
      target = f ? f->thread : 0;
    } else {
      Window* w = win_ref(g_capture).get();
      if (!w) w = window_under(in.pt, {});
      if (w && w != desktop()) {
        in.hwnd = w->self;
        target = w->thread;
      }
    }
    if (!target || !queue_of(target)) continue;  // nobody there: dropped
    queue_input(lock, target, in);
    if (target == q->thread) {
      mine = true;  // one at a time for this thread: what follows may go elsewhere
      break;
    }
  }
  // More waiting: the thread it will go to is told.
  if (!g_raw.empty()) {
    DWORD t = likely_thread(g_raw.front());
    if (auto o = t ? queue_of(t) : nullptr; o && o != q) wake(*o);
  }
  return mine;
}

bool raw_input_waiting() { return !g_raw.empty(); }

bool cook_input(Lock& lock, const std::shared_ptr<Queue>& q, Input& in, bool remove, MSG* out) {
  if (in.msg >= WM_KEYFIRST && in.msg <= WM_KEYLAST) {
    HWND target = win_ref(q->focus) ? q->focus : nullptr;
    UINT msg = in.msg;
    if (!target) {
      target = win_ref(q->active) ? q->active : nullptr;
      if (!target) return false;
      if (msg == WM_KEYDOWN) msg = WM_SYSKEYDOWN;
      if (msg == WM_KEYUP) msg = WM_SYSKEYUP;
    }
    *out = MSG{target, msg, in.wp, in.lp, in.time, in.pt};
    return true;
  }
  if (in.ready) {
    *out = in.out;
    return true;
  }
  (void)remove;
  HWND h = in.hwnd;
  if (!win(h)) return false;
  std::vector<HWND> skip;
  bool captured = capture_window() == h;
  LPARAM lp_screen = MAKELPARAM(in.pt.x, in.pt.y);
  int hit = HTCLIENT;
  if (!captured) {
    for (;;) {
      lock.unlock();
      hit = static_cast<int>(call_proc(h, WM_NCHITTEST, 0, lp_screen));
      lock.lock();
      if (!win(h)) return false;
      if (hit != HTTRANSPARENT) break;
      skip.push_back(h);
      Window* next = window_under(in.pt, skip);
      if (!next || next == desktop()) return false;
      if (next->thread != q->thread) {
        Input again = in;
        again.hwnd = next->self;
        again.seq = 0;
        queue_input(lock, next->thread, again, true);
        return false;
      }
      h = next->self;
    }
    Window* w = win(h);
    if (!enabled_chain(w)) {
      lock.unlock();
      call_proc(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTERROR, in.msg));
      lock.lock();
      return false;
    }
  }
  UINT msg = in.msg;
  bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
  if (down && !captured) {
    Window* w = win(h);
    Window* top = w ? top_level(w) : nullptr;
    if (top && q->active != top->self) {
      HWND top_h = top->self;
      lock.unlock();
      LRESULT ma = call_proc(h, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top_h), MAKELPARAM(hit, msg));
      if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) activate(top_h, WA_CLICKACTIVE);
      lock.lock();
      if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return false;
      if (!win(h)) return false;
    }
  }
  if (!captured) {
    lock.unlock();
    call_proc(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(hit, msg));
    lock.lock();
    if (!win(h)) return false;
  }
  Window* w = win(h);
  if (down) {
    bool dbl_ok = hit != HTCLIENT || (w->cls && (w->cls->style & CS_DBLCLKS));
    LastClick& lc = g_last_click;
    int cx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, cy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (dbl_ok && lc.hwnd == h && lc.msg == msg && in.time - lc.time <= g_dblclk_time &&
        std::abs(in.pt.x - lc.pt.x) <= cx && std::abs(in.pt.y - lc.pt.y) <= cy) {
      msg += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
      lc = LastClick{};
    } else {
      lc = LastClick{h, msg, in.time, in.pt};
    }
  }
  MSG m{h, msg, in.wp, 0, in.time, in.pt};
  if (hit == HTCLIENT || captured) {
    POINT o = client_origin(w);
    m.lParam = MAKELPARAM(in.pt.x - o.x, in.pt.y - o.y);
  } else {
    m.message = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    m.wParam = static_cast<WPARAM>(hit);
    m.lParam = lp_screen;
  }
  in.hwnd = h;
  in.ready = true;
  in.out = m;
  *out = m;
  return true;
}

bool key_filter(Lock& lock, const std::shared_ptr<Queue>& q, const MSG& m, bool remove) {
  return call_hooks_from(lock, q->thread, 0, remove ? HC_ACTION : HC_NOREMOVE, m.wParam, m.lParam) == 0;
}

void input_mouse_move(int x, int y) {
  Lock lock(mu());
  POINT p = clamp_point(POINT{x, y});
  if (p.x == g_cursor.x && p.y == g_cursor.y) return;
  g_cursor = p;
  post_mouse(lock, WM_MOUSEMOVE);
  lock.unlock();
  cursor_changed();
}

void input_mouse_button(Button b, bool down) {
  Lock lock(mu());
  UINT vk = b == Button::Left ? VK_LBUTTON : b == Button::Right ? VK_RBUTTON : VK_MBUTTON;
  set_async(vk, down);
  UINT base = b == Button::Left ? WM_LBUTTONDOWN : b == Button::Right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  post_mouse(lock, down ? base : base + 1);
}

void input_key(UINT vk, bool down, bool extended) {
  Lock lock(mu());
  vk &= 0xFF;
  bool was_down = g_async[vk] & 0x80;
  bool alt = g_async[VK_MENU] & 0x80;
  set_async(vk, down);
  UINT scan = scan_of(vk);
  if (extended) scan |= 0x100;
  bool sys = alt || vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU || vk == VK_F10;
  if (down && (vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU)) alt = true;
  // Alt held with Ctrl is not a system key.
  if ((g_async[VK_CONTROL] & 0x80) && vk != VK_MENU && vk != VK_F10) sys = false;
  DWORD lp = 1 | ((scan & 0xFF) << 16);
  if (scan & 0x100) lp |= 1u << 24;
  if (alt && sys) lp |= 1u << 29;
  if (was_down) lp |= 1u << 30;
  if (!down) lp |= 1u << 31 | 1u << 30;
  Input in;
  in.msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  in.wp = vk;
  in.lp = static_cast<LPARAM>(lp);
  in.pt = g_cursor;
  in.time = now();
  (void)lock;
  post_raw(in);
}

CursorShot cursor_shot() {
  Lock lock(mu());
  CursorShot s;
  s.pos = g_cursor;
  auto c = lookup<CursorObj>(g_current);
  s.visible = g_show >= 0 && c;
  if (c) {
    s.hotspot = c->hot;
    s.width = c->w;
    s.height = c->h;
    s.and_mask = c->and_mask;
    s.xor_mask = c->xor_mask;
  }
  return s;
}

void set_cursor_changed(CursorChanged fn) { g_cursor_changed = fn; }
void set_resource_cursor_loader(ResourceCursorLoader fn) { g_resource_cursors = fn; }

}  // namespace plat::wm

using namespace plat::wm;
using plat::lookup;
using plat::publish;

SHORT WINAPI GetKeyState(int vk) {
  Lock lock(mu());
  auto q = my_queue();
  auto get = [&](int k) { return q->keys[static_cast<size_t>(k & 0xFF)]; };
  BYTE b = get(vk);
  switch (vk) {
    case VK_SHIFT: b |= get(VK_LSHIFT) | get(VK_RSHIFT); break;
    case VK_CONTROL: b |= get(VK_LCONTROL) | get(VK_RCONTROL); break;
    case VK_MENU: b |= get(VK_LMENU) | get(VK_RMENU); break;
    default: break;
  }
  return static_cast<SHORT>(((b & 0x80) ? 0xFF80 : 0) | (b & 1));
}

SHORT WINAPI GetAsyncKeyState(int vk) {
  Lock lock(mu());
  return (g_async[static_cast<size_t>(vk & 0xFF)] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL WINAPI GetKeyboardState(PBYTE out) {
  if (!out) return FALSE;
  Lock lock(mu());
  auto q = my_queue();
  memcpy(out, q->keys.data(), 256);
  return TRUE;
}

UINT WINAPI MapVirtualKeyA(UINT code, UINT type) {
  switch (type) {
    case MAPVK_VK_TO_VSC: return scan_of(code) & 0xFF;
    case MAPVK_VSC_TO_VK:
    case MAPVK_VSC_TO_VK_EX:
      for (UINT vk = 1; vk < 256; ++vk)
        if ((scan_of(vk) & 0xFF) == code && vk != VK_LSHIFT && vk != VK_LCONTROL && vk != VK_LMENU) return vk;
      return 0;
    case MAPVK_VK_TO_CHAR:
      if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return code;
      switch (code) {
        case VK_SPACE: return ' ';
        case VK_RETURN: return '\r';
        case VK_BACK: return '\b';
        case VK_TAB: return '\t';
        case VK_ESCAPE: return 0x1B;
        case VK_OEM_MINUS: return '-';
        case VK_OEM_PLUS: return '=';
        case VK_OEM_COMMA: return ',';
        case VK_OEM_PERIOD: return '.';
        default: return 0;
      }
    default: return 0;
  }
}

HWND WINAPI SetCapture(HWND hwnd) {
  HWND old;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return nullptr;
    old = capture_window();
    g_capture = hwnd;
  }
  if (old && old != hwnd) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL WINAPI ReleaseCapture(void) {
  HWND old;
  {
    Lock lock(mu());
    old = capture_window();
    g_capture = nullptr;
  }
  if (old) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND WINAPI GetCapture(void) {
  Lock lock(mu());
  Window* w = win_ref(g_capture).get();
  return w && w->thread == current_thread() ? g_capture : nullptr;
}

UINT WINAPI GetDoubleClickTime(void) { return g_dblclk_time; }
BOOL WINAPI SetDoubleClickTime(UINT ms) {
  g_dblclk_time = ms ? ms : 500;
  return TRUE;
}

HHOOK WINAPI SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE, DWORD thread) {
  if (type != WH_KEYBOARD || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock(mu());
  if (!thread) thread = current_thread();
  auto q = thread == current_thread() ? my_queue() : queue_of(thread);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return nullptr;
  }
  auto h = std::make_shared<Hook>();
  h->type = type;
  h->proc = proc;
  h->thread = thread;
  HHOOK hh = publish<Hook, HHOOK>(h);
  q->hooks.push_back(h);
  return hh;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hh) {
  Lock lock(mu());
  auto h = lookup<Hook>(hh);
  if (!h) {
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  h->dead = true;
  if (auto q = queue_of(h->thread)) q->hooks.erase(std::remove(q->hooks.begin(), q->hooks.end(), h), q->hooks.end());
  plat::handles(plat::Kind::User).erase(plat::handle_value(hh), plat::utype::Hook);
  return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hh, int code, WPARAM wp, LPARAM lp) {
  Lock lock(mu());
  auto h = lookup<Hook>(hh);
  if (!h) return 0;
  auto q = queue_of(h->thread);
  if (!q) return 0;
  auto it = std::find(q->hooks.begin(), q->hooks.end(), h);
  if (it == q->hooks.end()) return 0;
  size_t from_top = static_cast<size_t>(q->hooks.end() - it);  // index of the next older hook
  return call_hooks_from(lock, h->thread, from_top, code, wp, lp);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE module, LPCSTR name) {
  if (!name) return nullptr;
  if (!module && IS_INTRESOURCE(name)) {
    Lock lock(mu());
    HCURSOR c = builtin_cursor(static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
    if (!c) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return c;
  }
  if (g_resource_cursors) return g_resource_cursors(module, name);
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HCURSOR WINAPI CreateCursor(HINSTANCE, int hx, int hy, int w, int h, const void* and_plane, const void* xor_plane) {
  if (w <= 0 || h <= 0 || w > 256 || h > 256 || !and_plane || !xor_plane) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto c = std::make_shared<CursorObj>();
  c->hot = POINT{hx, hy};
  c->w = w;
  c->h = h;
  size_t stride = static_cast<size_t>((w + 15) / 16 * 2);  // rows of whole words
  size_t out_stride = static_cast<size_t>((w + 7) / 8);
  c->and_mask.assign(out_stride * static_cast<size_t>(h), 0xFF);
  c->xor_mask.assign(out_stride * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    memcpy(&c->and_mask[static_cast<size_t>(y) * out_stride], static_cast<const uint8_t*>(and_plane) + y * stride, out_stride);
    memcpy(&c->xor_mask[static_cast<size_t>(y) * out_stride], static_cast<const uint8_t*>(xor_plane) + y * stride, out_stride);
  }
  // CursorShot rows are width/8 bytes.
  Lock lock(mu());
  return publish<CursorObj, HCURSOR>(c);
}

BOOL WINAPI DestroyCursor(HCURSOR h) {
  Lock lock(mu());
  auto c = lookup<CursorObj>(h);
  if (!c) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  if (c->shared) return TRUE;
  if (g_current == h) g_current = nullptr;
  plat::handles(plat::Kind::User).erase(plat::handle_value(h), plat::utype::Cursor);
  return TRUE;
}

HCURSOR WINAPI SetCursor(HCURSOR h) {
  HCURSOR old;
  {
    Lock lock(mu());
    old = g_current;
    if (h && !lookup<CursorObj>(h)) h = nullptr;
    g_current = h;
  }
  if (old != h) cursor_changed();
  return old;
}

HCURSOR WINAPI GetCursor(void) {
  Lock lock(mu());
  return g_current;
}

int WINAPI ShowCursor(BOOL show) {
  int n;
  {
    Lock lock(mu());
    n = show ? ++g_show : --g_show;
  }
  cursor_changed();
  return n;
}

BOOL WINAPI SetCursorPos(int x, int y) {
  input_mouse_move(x, y);
  return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT p) {
  if (!p) return FALSE;
  Lock lock(mu());
  *p = g_cursor;
  return TRUE;
}

BOOL WINAPI ClipCursor(const RECT* r) {
  POINT p;
  {
    Lock lock(mu());
    g_clipped = r != nullptr;
    if (r) g_clip = *r;
    p = g_cursor;
  }
  POINT c;
  {
    Lock lock(mu());
    c = clamp_point(p);
  }
  if (c.x != p.x || c.y != p.y) input_mouse_move(c.x, c.y);
  return TRUE;
}

BOOL WINAPI GetClipCursor(LPRECT r) {
  if (!r) return FALSE;
  Lock lock(mu());
  SIZE s = screen_size();
  *r = g_clipped ? rect_and(g_clip, RECT{0, 0, s.cx, s.cy}) : RECT{0, 0, s.cx, s.cy};
  return TRUE;
}

HWND WINAPI WindowFromPoint(POINT p) {
  std::vector<HWND> skip;
  for (;;) {
    HWND h;
    bool mine;
    {
      Lock lock(mu());
      Window* w = window_under(p, skip);
      if (!w || w == desktop()) return nullptr;
      h = w->self;
      mine = w->thread == current_thread();
    }
    // Windows of this thread may say they are transparent there.
    if (!mine || SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) != HTTRANSPARENT) return h;
    skip.push_back(h);
  }
}
