// Windows: the tree, creation and destruction, relations, long values,
// properties and text.
#include <strings.h>

#include <algorithm>
#include <unistd.h>

#include <cstring>

#include "kernel/modules.h"
#include "user/classes.h"
#include "user/pixels.h"
#include "user/screen_size.h"
#include "user/wm.h"

namespace plat::wm {

MenuBarHooks menu_bar_hooks;

namespace {
Window* make_desktop() {
  auto d = std::make_shared<Window>();
  d->style = WS_VISIBLE | WS_CLIPCHILDREN;
  SIZE s = screen_size();
  d->wr = d->cr = RECT{0, 0, s.cx, s.cy};
  d->text = "";
  d->self = publish<Window, HWND>(d);
  d->created = true;
  px_install();
  px_resize(s.cx, s.cy);
  px_fill(Rects(d->wr), GetSysColor(COLOR_BACKGROUND));
  return d.get();  // the handle table keeps it
}
}  // namespace

Window* desktop() {
  static Window* d = make_desktop();
  return d;
}

std::shared_ptr<Window> win_ref(HWND h) {
  if (!h) return nullptr;
  auto w = lookup<Window>(h);
  if (!w || w->dead) return nullptr;
  return w;
}

Window* win(HWND h) {
  if (!h) return nullptr;
  auto w = lookup<Window>(h);
  if (!w || w->dead) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return w.get();
}

Window* top_level(Window* w) {
  while (w && w->parent && w->parent->parent) w = w->parent;
  return w;
}

namespace {
// A point of w's parent's client area in screen coordinates.
POINT in_parent(const Window* w, LONG x, LONG y) {
  POINT p{x, y};
  for (const Window* a = w->parent; a; a = a->parent) {
    p.x += a->cr.left;
    p.y += a->cr.top;
  }
  return p;
}
}  // namespace

POINT client_origin(const Window* w) { return in_parent(w, w->cr.left, w->cr.top); }
POINT window_origin(const Window* w) { return in_parent(w, w->wr.left, w->wr.top); }

RECT clamp_client(RECT c, const RECT& wr) {
  c.left = std::clamp(c.left, wr.left, wr.right);
  c.right = std::clamp(c.right, c.left, wr.right);
  c.top = std::clamp(c.top, wr.top, wr.bottom);
  c.bottom = std::clamp(c.bottom, c.top, wr.bottom);
  return c;
}

RECT screen_window_rect(const Window* w) {
  POINT o = window_origin(w);
  return RECT{o.x, o.y, o.x + (w->wr.right - w->wr.left), o.y + (w->wr.bottom - w->wr.top)};
}

RECT screen_client_rect(const Window* w) {
  POINT o = client_origin(w);
  return RECT{o.x, o.y, o.x + (w->cr.right - w->cr.left), o.y + (w->cr.bottom - w->cr.top)};
}

bool really_visible(const Window* w) {
  for (; w; w = w->parent)
    if (!w->visible()) return false;
  return true;
}

bool enabled_chain(const Window* w) {
  for (; w && w->parent; w = w->parent)
    if (w->style & WS_DISABLED) return false;
  return true;
}

std::vector<Window*> all_windows() {
  std::vector<Window*> out{desktop()};
  for (size_t i = 0; i < out.size(); ++i)
    for (Window* c : out[i]->children) out.push_back(c);
  return out;
}

Rects visible_region(const Window* w, bool client, bool clip_children) {
  if (!really_visible(w)) return {};
  Rects v(client ? screen_client_rect(w) : screen_window_rect(w));
  for (const Window* a = w->parent; a; a = a->parent) v.intersect(screen_client_rect(a));
  for (const Window* c = w; c->parent; c = c->parent) {
    bool clip = !c->parent->parent || (c->style & WS_CLIPSIBLINGS);
    if (!clip) continue;
    for (Window* s : c->parent->children) {
      if (s == c) break;
      if (s->visible()) v.subtract(screen_window_rect(s));
    }
  }
  if (clip_children)
    for (Window* ch : w->children)
      if (ch->visible()) v.subtract(screen_window_rect(ch));
  return v;
}

int frame_width(DWORD style, DWORD ex) {
  int f = 0;
  if (style & WS_THICKFRAME)
    f = 4;
  else if ((style & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME))
    f = 3;
  else if (style & WS_BORDER)
    f = 1;
  if (ex & WS_EX_CLIENTEDGE) f += 2;
  else if (ex & WS_EX_STATICEDGE) f += 1;
  return f;
}

int caption_height(DWORD style, DWORD ex) {
  if ((style & WS_CAPTION) != WS_CAPTION) return 0;
  return (ex & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
}

int menu_height(const Window* w) {
  if (w->is_child() || !w->menu_bar) return 0;
  if (menu_bar_hooks.height) return menu_bar_hooks.height(w->self, w->menu_bar, w->wr.right - w->wr.left);
  return GetSystemMetrics(SM_CYMENU);
}

RECT nc_client_rect(const Window* w, const RECT& wr) {
  RECT r = wr;
  int f = frame_width(w->style, w->exstyle);
  r.left += f;
  r.right -= f;
  r.top += f;
  r.bottom -= f;
  r.top += caption_height(w->style, w->exstyle);
  r.top += menu_height(w);
  if ((w->style & WS_VSCROLL) && r.right - r.left >= GetSystemMetrics(SM_CXVSCROLL))
    r.right -= GetSystemMetrics(SM_CXVSCROLL);
  if ((w->style & WS_HSCROLL) && r.bottom - r.top >= GetSystemMetrics(SM_CYHSCROLL))
    r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

namespace {

int cascade = 0;

void link_child(Window* parent, Window* w) {
  auto& c = parent->children;
  auto it = c.begin();
  if (!parent->parent && !(w->exstyle & WS_EX_TOPMOST))
    while (it != c.end() && ((*it)->exstyle & WS_EX_TOPMOST)) ++it;
  c.insert(it, w);
}

void unlink(Window* w) {
  auto& c = w->parent->children;
  c.erase(std::remove(c.begin(), c.end(), w), c.end());
}

// Takes the window out of every table: no message reaches it any more.
void release(Window* w) {
  w->dead = true;
  if (w->cls) w->cls->windows--;
  if (auto q = queue_of(w->thread)) q->windows--;
  handles(Kind::User).erase(handle_value(w->self), utype::Window);
}

}  // namespace

// Computes the client rectangle through WM_NCCALCSIZE (same thread) or the
// layer's own rules (another thread's window), and stores both rectangles.
void set_rects(HWND hwnd, const RECT& wr) {
  NCCALCSIZE_PARAMS p{};
  p.rgrc[0] = wr;
  bool mine;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return;
    mine = w->thread == current_thread();
    if (!mine) {
      w->wr = wr;
      w->cr = nc_client_rect(w, wr);
      return;
    }
  }
  call_proc(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&p.rgrc[0]));
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w) return;
  w->wr = wr;
  w->cr = clamp_client(p.rgrc[0], wr);
}

// The owned windows and children of a window, destroyed before it.
void destroy_tree(HWND hwnd);

}  // namespace plat::wm

using namespace plat::wm;
using plat::Kind;
using plat::handles;

HWND WINAPI GetDesktopWindow(void) {
  Lock lock(mu());
  return desktop()->self;
}

HWND WINAPI CreateWindowExA(DWORD ex, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int cx, int cy,
                            HWND parent_h, HMENU menu, HINSTANCE instance, LPVOID param) {
  Lock lock(mu());
  auto cls = find_class(instance, class_name);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  Window* parent = desktop();
  HWND owner = nullptr;
  if (parent_h && parent_h != HWND_MESSAGE) {
    Window* p = win(parent_h);
    if (!p) return nullptr;
    if (style & WS_CHILD) {
      parent = p;
    } else {
      owner = top_level(p)->self;
    }
  } else if (style & WS_CHILD) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  auto w = std::make_shared<Window>();
  w->thread = current_thread();
  w->cls = cls;
  w->proc = cls->proc;
  w->style = style & ~WS_VISIBLE;
  w->exstyle = ex;
  if (!(style & (WS_CHILD | WS_POPUP))) w->style |= WS_CAPTION | WS_CLIPSIBLINGS;  // overlapped
  w->parent = parent;
  w->owner = owner;
  w->instance = instance ? instance : plat::program_module();
  w->extra.assign(static_cast<size_t>(cls->wnd_extra), 0);
  if (style & WS_CHILD)
    w->id = reinterpret_cast<UINT_PTR>(menu);
  else
    w->menu_bar = menu;
  // Placement: CW_USEDEFAULT cascades top-level windows.
  SIZE scr = screen_size();
  if (!(style & WS_CHILD)) {
    if (x == CW_USEDEFAULT) {
      x = y = 24 * (cascade % 8) + 8;
      cascade++;
    }
    if (cx == CW_USEDEFAULT) {
      cx = scr.cx * 3 / 4;
      cy = scr.cy * 3 / 4;
    }
  } else {
    if (x == CW_USEDEFAULT) x = y = 0;
    if (cx == CW_USEDEFAULT) cx = cy = 0;
  }
  if (cx < 0) cx = 0;
  if (cy < 0) cy = 0;
  w->wr = RECT{x, y, x + cx, y + cy};
  w->cr = nc_client_rect(w.get(), w->wr);
  w->normal = w->wr;
  if (style & WS_VSCROLL) w->sb[SB_VERT].max = 100;
  if (style & WS_HSCROLL) w->sb[SB_HORZ].max = 100;
  HWND h = plat::publish<Window, HWND>(w);
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  w->self = h;
  cls->windows++;
  my_queue()->windows++;
  link_child(parent, w.get());
  lock.unlock();

  CREATESTRUCTA cs{param, w->instance, menu, parent_h, cy, cx, y, x, static_cast<LONG>(style), title, class_name, ex};
  if ((w->style & WS_THICKFRAME) || !(w->style & (WS_POPUP | WS_CHILD))) {
    MINMAXINFO mm{};
    mm.ptMaxSize = POINT{scr.cx + 8, scr.cy + 8};
    mm.ptMaxPosition = POINT{-4, -4};
    mm.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mm.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    call_proc(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    cx = std::clamp(cx, static_cast<int>(std::min(mm.ptMinTrackSize.x, mm.ptMaxTrackSize.x)), static_cast<int>(mm.ptMaxTrackSize.x));
    cy = std::clamp(cy, static_cast<int>(std::min(mm.ptMinTrackSize.y, mm.ptMaxTrackSize.y)), static_cast<int>(mm.ptMaxTrackSize.y));
    cs.cx = cx;
    cs.cy = cy;
    Lock l2(mu());
    w->wr = RECT{x, y, x + cx, y + cy};
    w->normal = w->wr;
  }
  if (!call_proc(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindow(h);
    return nullptr;
  }
  set_rects(h, RECT{x, y, x + cx, y + cy});
  if (call_proc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  {
    Lock l2(mu());
    if (!win(h)) return nullptr;
    w->created = true;
  }
  RECT c;
  {
    Lock l2(mu());
    c = w->cr;
  }
  call_proc(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
  call_proc(h, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
  if ((style & WS_CHILD) && !(ex & WS_EX_NOPARENTNOTIFY) && parent_h)
    notify(parent_h, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, LOWORD(w->id)), reinterpret_cast<LPARAM>(h));
  if (!IsWindow(h)) return nullptr;
  if (style & WS_MAXIMIZE)
    ShowWindow(h, SW_SHOWMAXIMIZED);
  else if (style & WS_MINIMIZE)
    ShowWindow(h, SW_SHOWMINIMIZED);
  else if (style & WS_VISIBLE)
    ShowWindow(h, SW_SHOW);
  return IsWindow(h) ? h : nullptr;
}

namespace plat::wm {

void destroy_tree(HWND hwnd) {
  // WM_DESTROY goes to the window and then down; WM_NCDESTROY comes back up,
  // children before their parents.
  call_proc(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return;
    for (Window* c : w->children) kids.push_back(c->self);
  }
  for (HWND k : kids) {
    {
      Lock lock(mu());
      Window* c = win(k);
      if (!c || c->destroying) continue;
      c->destroying = true;
      forget_window_input(c);
    }
    kill_window_timers(k);
    destroy_tree(k);
  }
  call_proc(hwnd, WM_NCDESTROY, 0, 0);
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w) return;
  if (HDC own = w->own_dc) {
    w->own_dc = nullptr;
    lock.unlock();
    px_release_dc(own);
    lock.lock();
    w = win(hwnd);
    if (!w) return;
  }
  for (Window* c : w->children) {
    c->parent = desktop();  // a child left over (it was made meanwhile)
  }
  std::vector<Window*> left = w->children;
  for (Window* c : left) {
    release(c);
  }
  w->children.clear();
  unlink(w);
  release(w);
}

}  // namespace plat::wm

BOOL WINAPI DestroyWindow(HWND hwnd) {
  std::vector<HWND> owned;
  HWND parent = nullptr;
  bool child;
  UINT_PTR id;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return FALSE;
    if (w == desktop()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->thread != current_thread()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    w->destroying = true;
    child = w->is_child();
    id = w->id;
    parent = w->parent->self;
    if (!child)
      for (Window* o : desktop()->children)
        if (o->owner == hwnd) owned.push_back(o->self);
    if (child && (w->exstyle & WS_EX_NOPARENTNOTIFY)) parent = nullptr;
  }
  for (HWND o : owned) DestroyWindow(o);
  // Told without waiting when the parent is another thread's (a driver's
  // notice closing while the main thread is busy).
  if (child && parent)
    notify(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, LOWORD(id)), reinterpret_cast<LPARAM>(hwnd));
  // Off the screen first, as a hide does.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return TRUE;
    forget_window_input(w);
  }
  kill_window_timers(hwnd);
  {
    Lock lock(mu());
    if (Window* w = win(hwnd)) window_gone_focus(w);
  }
  destroy_tree(hwnd);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
  Lock lock(mu());
  return win_ref(hwnd) ? TRUE : FALSE;
}

BOOL WINAPI IsChild(HWND parent_h, HWND hwnd) {
  Lock lock(mu());
  Window* p = win(parent_h);
  Window* w = win(hwnd);
  if (!p || !w) return FALSE;
  for (Window* a = w; a->is_child() && a->parent; a = a->parent)
    if (a->parent == p) return TRUE;
  return FALSE;
}

HWND WINAPI GetParent(HWND hwnd) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w) return nullptr;
  if (w->is_child()) return w->parent == desktop() ? nullptr : w->parent->self;
  return win(w->owner) ? w->owner : nullptr;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w || w == desktop()) return nullptr;
  switch (flags) {
    case GA_PARENT: return w->parent->self;
    case GA_ROOT: return top_level(w)->self;
    case GA_ROOTOWNER: {
      Window* t = top_level(w);
      while (Window* o = win(t->owner)) t = o;
      return t->self;
    }
    default: return nullptr;
  }
}

HWND WINAPI SetParent(HWND hwnd, HWND new_parent) {
  Window* np;
  HWND old;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    np = new_parent ? win(new_parent) : desktop();
    if (!w || !np || w == desktop()) return nullptr;
    for (Window* a = np; a; a = a->parent)
      if (a == w) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
    old = w->parent->self;
  }
  Exposure e;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return nullptr;
    unlink(w);
    w->parent = np;
    link_child(np, w);
    if (np == desktop() && w->is_child()) {
      // stays a child in style, shown at the same parent-relative place
    }
  }
  e.commit();
  return old;
}

HWND WINAPI GetWindow(HWND hwnd, UINT cmd) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w) return nullptr;
  auto sibling = [&](int step) -> HWND {
    if (!w->parent) return nullptr;
    auto& c = w->parent->children;
    auto it = std::find(c.begin(), c.end(), w);
    if (it == c.end()) return nullptr;
    if (step > 0) return (it + 1) == c.end() ? nullptr : (*(it + 1))->self;
    return it == c.begin() ? nullptr : (*(it - 1))->self;
  };
  switch (cmd) {
    case GW_HWNDFIRST: return w->parent ? w->parent->children.front()->self : nullptr;
    case GW_HWNDLAST: return w->parent ? w->parent->children.back()->self : nullptr;
    case GW_HWNDNEXT: return sibling(1);
    case GW_HWNDPREV: return sibling(-1);
    case GW_OWNER: return win(w->owner) ? w->owner : nullptr;
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front()->self;
    case GW_ENABLEDPOPUP:
      for (Window* o : desktop()->children)
        if (o->owner == hwnd && o->visible() && !(o->style & WS_DISABLED)) return o->self;
      return nullptr;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HWND WINAPI GetTopWindow(HWND hwnd) {
  Lock lock(mu());
  Window* w = hwnd ? win(hwnd) : desktop();
  if (!w || w->children.empty()) return nullptr;
  return w->children.front()->self;
}

HWND WINAPI GetDlgItem(HWND dlg, int id) {
  Lock lock(mu());
  Window* w = win(dlg);
  if (!w) return nullptr;
  for (Window* c : w->children)
    if (static_cast<int>(c->id) == id) return c->self;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hwnd) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w || !w->is_child()) return 0;
  return static_cast<int>(w->id);
}

namespace {
std::vector<HWND> handles_of(const std::vector<Window*>& v) {
  std::vector<HWND> out;
  for (Window* w : v) out.push_back(w->self);
  return out;
}
}  // namespace

BOOL WINAPI EnumWindows(WNDENUMPROC fn, LPARAM lp) {
  std::vector<HWND> tops;
  {
    Lock lock(mu());
    tops = handles_of(desktop()->children);
  }
  for (HWND h : tops)
    if (IsWindow(h) && !fn(h, lp)) return FALSE;
  return TRUE;
}

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC fn, LPARAM lp) {
  std::vector<HWND> all;
  {
    Lock lock(mu());
    Window* p = parent ? win(parent) : desktop();
    if (!p) return FALSE;
    std::vector<Window*> stack(p->children.rbegin(), p->children.rend());
    while (!stack.empty()) {
      Window* w = stack.back();
      stack.pop_back();
      all.push_back(w->self);
      for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
    }
  }
  for (HWND h : all)
    if (IsWindow(h) && !fn(h, lp)) return FALSE;
  return TRUE;
}

BOOL WINAPI EnumThreadWindows(DWORD tid, WNDENUMPROC fn, LPARAM lp) {
  std::vector<HWND> mine;
  {
    Lock lock(mu());
    for (Window* w : desktop()->children)
      if (w->thread == tid) mine.push_back(w->self);
  }
  for (HWND h : mine)
    if (IsWindow(h) && !fn(h, lp)) return FALSE;
  return TRUE;
}

HWND WINAPI FindWindowA(LPCSTR class_name, LPCSTR title) {
  Lock lock(mu());
  for (Window* w : desktop()->children) {
    if (class_name) {
      if (IS_INTRESOURCE(class_name)) {
        if (w->cls->atom != static_cast<ATOM>(reinterpret_cast<uintptr_t>(class_name))) continue;
      } else if (strcasecmp(w->cls->name.c_str(), class_name) != 0) {
        continue;
      }
    }
    if (title && w->text != title) continue;
    return w->self;
  }
  return nullptr;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD pid) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w) return 0;
  if (pid) *pid = static_cast<DWORD>(getpid());
  return w->thread;
}

// ---- Long values ----------------------------------------------------------------

namespace plat::wm {

bool extra_get(const std::vector<uint8_t>& bytes, int index, bool wide, LONG_PTR* out) {
  size_t n = wide ? sizeof(LONG_PTR) : sizeof(LONG);
  if (index < 0 || static_cast<size_t>(index) + n > bytes.size()) return false;
  if (wide) {
    memcpy(out, bytes.data() + index, n);
  } else {
    LONG v;
    memcpy(&v, bytes.data() + index, n);
    *out = v;
  }
  return true;
}

bool extra_set(std::vector<uint8_t>& bytes, int index, bool wide, LONG_PTR v, LONG_PTR* old) {
  if (!extra_get(bytes, index, wide, old)) return false;
  if (wide) {
    memcpy(bytes.data() + index, &v, sizeof v);
  } else {
    LONG l = static_cast<LONG>(v);
    memcpy(bytes.data() + index, &l, sizeof l);
  }
  return true;
}

}  // namespace plat::wm

namespace {

// Window procedures as 32-bit values for GetWindowLongA(GWL_WNDPROC): a small
// table of every procedure seen; CallWindowProcA takes either form.
std::vector<WNDPROC>& proc_ids() {
  static auto* v = new std::vector<WNDPROC>;
  return *v;
}
constexpr uint32_t kProcIdBase = 0xFFFF0000u;

LONG proc_to_long(WNDPROC p) {
  if (!p) return 0;
  auto v = reinterpret_cast<uintptr_t>(p);
  if (v <= 0x7FFFFFFFu) return static_cast<LONG>(v);
  auto& ids = proc_ids();
  auto it = std::find(ids.begin(), ids.end(), p);
  size_t i = it == ids.end() ? (ids.push_back(p), ids.size() - 1) : static_cast<size_t>(it - ids.begin());
  return static_cast<LONG>(kProcIdBase + static_cast<uint32_t>(i));
}

WNDPROC long_to_proc(uintptr_t v) {
  auto& ids = proc_ids();
  // The id as a DWORD, or sign-extended from a LONG.
  if (static_cast<uint32_t>(v) >= kProcIdBase && ((v >> 32) == 0 || (v >> 32) == 0xFFFFFFFFu)) {
    size_t i = (v & 0xFFFFu);
    return i < ids.size() ? ids[i] : nullptr;
  }
  return reinterpret_cast<WNDPROC>(v);
}

LONG_PTR get_long(HWND hwnd, int index, bool wide) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w) return 0;
  if (index >= 0) {
    LONG_PTR v = 0;
    if (!extra_get(w->extra, index, wide, &v)) SetLastError(ERROR_INVALID_INDEX);
    return v;
  }
  switch (index) {
    case GWL_WNDPROC: return wide ? reinterpret_cast<LONG_PTR>(w->proc) : proc_to_long(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->is_child() ? (w->parent == desktop() ? nullptr : w->parent->self) : w->owner);
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exstyle);
    case GWL_USERDATA: return wide ? w->userdata : static_cast<LONG>(w->userdata);
    case GWL_ID: return static_cast<LONG_PTR>(w->is_child() ? w->id : reinterpret_cast<UINT_PTR>(w->menu_bar));
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
}

LONG_PTR set_long(HWND hwnd, int index, LONG_PTR v, bool wide) {
  STYLESTRUCT ss{};
  bool style_change = false;
  LONG_PTR old = 0;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return 0;
    if (index >= 0) {
      if (!extra_set(w->extra, index, wide, v, &old)) SetLastError(ERROR_INVALID_INDEX);
      return old;
    }
    switch (index) {
      case GWL_WNDPROC:
        old = wide ? reinterpret_cast<LONG_PTR>(w->proc) : proc_to_long(w->proc);
        w->proc = long_to_proc(static_cast<uintptr_t>(v));
        return old;
      case GWL_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(v);
        return old;
      case GWL_HWNDPARENT:
        old = reinterpret_cast<LONG_PTR>(w->owner);
        if (!w->is_child()) w->owner = reinterpret_cast<HWND>(v);
        return old;
      case GWL_USERDATA:
        old = wide ? w->userdata : static_cast<LONG>(w->userdata);
        w->userdata = wide ? v : static_cast<LONG>(v);
        return old;
      case GWL_ID:
        if (w->is_child()) {
          old = static_cast<LONG_PTR>(w->id);
          w->id = static_cast<UINT_PTR>(v);
        }
        return old;
      case GWL_STYLE:
      case GWL_EXSTYLE:
        old = static_cast<LONG>(index == GWL_STYLE ? w->style : w->exstyle);
        ss.styleOld = static_cast<DWORD>(old);
        ss.styleNew = static_cast<DWORD>(v);
        style_change = true;
        break;
      default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
  }
  if (style_change) {
    send(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    {
      Lock lock(mu());
      Window* w = win(hwnd);
      if (!w) return old;
      if (index == GWL_STYLE)
        w->style = (ss.styleNew & ~WS_VISIBLE) | (w->style & WS_VISIBLE);  // showing goes through ShowWindow
      else
        w->exstyle = ss.styleNew;
    }
    send(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
  }
  return old;
}

}  // namespace

LONG WINAPI GetWindowLongA(HWND hwnd, int index) { return static_cast<LONG>(get_long(hwnd, index, false)); }
LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG v) {
  return static_cast<LONG>(set_long(hwnd, index, static_cast<LONG_PTR>(v), false));
}
LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index) { return get_long(hwnd, index, true); }
LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR v) { return set_long(hwnd, index, v, true); }

WORD WINAPI GetWindowWord(HWND hwnd, int index) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w || index < 0 || static_cast<size_t>(index) + 2 > w->extra.size()) return 0;
  WORD v;
  memcpy(&v, w->extra.data() + index, 2);
  return v;
}

WORD WINAPI SetWindowWord(HWND hwnd, int index, WORD v) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w || index < 0 || static_cast<size_t>(index) + 2 > w->extra.size()) return 0;
  WORD old;
  memcpy(&old, w->extra.data() + index, 2);
  memcpy(w->extra.data() + index, &v, 2);
  return old;
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC p;
  {
    Lock lock(mu());
    p = long_to_proc(reinterpret_cast<uintptr_t>(proc));
  }
  return p ? p(hwnd, msg, wp, lp) : 0;
}

// ---- Properties ------------------------------------------------------------------

namespace {
std::string prop_key(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  std::string k = name;
  for (char& c : k) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return k;
}
}  // namespace

BOOL WINAPI SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
  if (!name) return FALSE;
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w) return FALSE;
  std::string k = prop_key(name);
  for (auto& p : w->props)
    if (p.first == k) {
      p.second = data;
      return TRUE;
    }
  w->props.emplace_back(k, data);
  return TRUE;
}

HANDLE WINAPI GetPropA(HWND hwnd, LPCSTR name) {
  if (!name) return nullptr;
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w) return nullptr;
  std::string k = prop_key(name);
  for (auto& p : w->props)
    if (p.first == k) return p.second;
  return nullptr;
}

HANDLE WINAPI RemovePropA(HWND hwnd, LPCSTR name) {
  if (!name) return nullptr;
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w) return nullptr;
  std::string k = prop_key(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (it->first == k) {
      HANDLE d = it->second;
      w->props.erase(it);
      return d;
    }
  return nullptr;
}

// ---- Text ---------------------------------------------------------------------------

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
  {
    Lock lock(mu());
    if (!win(hwnd)) return FALSE;
  }
  return send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR out, int max) {
  if (!out || max <= 0) return 0;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) {
      out[0] = 0;
      return 0;
    }
    if (w->thread != current_thread()) {  // another thread's window: the stored text, no message
      int n = std::min<int>(static_cast<int>(w->text.size()), max - 1);
      memcpy(out, w->text.data(), static_cast<size_t>(n));
      out[n] = 0;
      return n;
    }
  }
  out[0] = 0;
  return static_cast<int>(call_proc(hwnd, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(out)));
}

int WINAPI GetWindowTextLengthA(HWND hwnd) {
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return 0;
    if (w->thread != current_thread()) return static_cast<int>(w->text.size());
  }
  return static_cast<int>(call_proc(hwnd, WM_GETTEXTLENGTH, 0, 0));
}
