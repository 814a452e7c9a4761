// Placing windows: position, size, z-order, showing, minimising and
// maximising; activation, focus and enabling; coordinate mapping.
#include <algorithm>

#include "gdi/objects.h"
#include "user/screen_size.h"
#include "user/wm.h"

namespace plat::wm {
namespace {

// One value for the whole process, while the active window and the focus are kept in each thread's
// queue. The handle can outlive its window, so the code here looks it up again before relying on
// it.
HWND g_foreground = nullptr;

// Sends on the window's own thread; another thread's window is told without
// waiting, so that a thread that never pumps cannot hold this one up.
LRESULT tell(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return 0;
    if (w->thread != current_thread()) {
      // The result of a message to another thread's window is not known here, so 0 comes back at
      // once.
      lock.unlock();
      notify(hwnd, msg, wp, lp);
      return 0;
    }
  }
  // The lock is released by now, because the window procedure may call back into functions that
  // take it. It may also destroy windows, so callers must look up handles again afterwards.
  return call_proc(hwnd, msg, wp, lp);
}

bool is_mine(HWND hwnd) {
  Lock lock(mu());
  Window* w = win(hwnd);
  return w && w->thread == current_thread();
}

// Owned top-level windows stay above their owner (and theirs above them), in
// the order they had among themselves.
void keep_owned_above(std::vector<Window*>& c, Window* w) {
  // The front of the list is the top of the z-order. With W owning O1 and O2, the list A, W, O1,
  // O2 becomes A, O1, O2, W. The caller holds the lock, and ownership must have no cycles or the
  // recursion would not end.
  std::vector<Window*> owned;
  for (Window* t : c)
    if (t != w && t->owner == w->self) owned.push_back(t);
  if (owned.empty()) return;
  for (Window* t : owned) c.erase(std::remove(c.begin(), c.end(), t), c.end());
  // The position of w is searched for only after the erasing, which shifts elements and
  // invalidates earlier iterators. Inserting at w puts the owned windows directly in front of it,
  // that is, above it.
  auto at = std::find(c.begin(), c.end(), w);
  c.insert(at, owned.begin(), owned.end());
  for (Window* t : owned) keep_owned_above(c, t);
}

// The caller holds the lock, and w must have a parent; SetWindowPos guarantees this by refusing
// the desktop. The window is taken out first and put back at its new place, so it is never in the
// list twice.
void move_in_z(Window* w, HWND after) {
  auto& c = w->parent->children;
  c.erase(std::remove(c.begin(), c.end(), w), c.end());
  bool top_level = !w->parent->parent;
  // The topmost bit is settled before the insertion because the choice of place below reads it.
  // Only HWND_TOPMOST and HWND_NOTOPMOST change it; HWND_TOP keeps a window in its present band.
  if (after == HWND_TOPMOST && top_level) w->exstyle |= WS_EX_TOPMOST;
  if (after == HWND_NOTOPMOST && top_level) w->exstyle &= ~WS_EX_TOPMOST;
  // Finds the top of the ordinary band. With topmost T1 and T2 above plain B, it points at B, so
  // an insertion gives T1, T2, w, B. For child windows there is no topmost band and it is the
  // front of the list.
  auto first_plain = [&] {
    auto it = c.begin();
    if (top_level)
      while (it != c.end() && ((*it)->exstyle & WS_EX_TOPMOST)) ++it;
    return it;
  };
  if (after == HWND_BOTTOM) {
    c.push_back(w);
  } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    c.insert((w->exstyle & WS_EX_TOPMOST) || !top_level ? c.begin() : first_plain(), w);
  } else {
    // A handle that is dead or no sibling falls back to the top of the ordinary band. The same
    // happens if the handle names w itself, which was just removed from the list.
    Window* a = win(after);
    auto it = a ? std::find(c.begin(), c.end(), a) : c.end();
    if (it == c.end())
      c.insert(first_plain(), w);
    else
      c.insert(it + 1, w);
  }
  if (top_level) keep_owned_above(c, w);
}

}  // namespace

// The caller must hold the lock, which may be released and taken again in here while messages run.
// Window pointers the caller obtained earlier must not be used after the return.
void window_gone_focus(Window* w) {
  // Called as w goes: focus, activation and foreground leave it.
  auto q = queue_of(w->thread);
  if (!q) return;
  // Walking up from the focus window catches a focus held by any descendant of w, not just by w
  // itself. The field is cleared directly, so no WM_KILLFOCUS is sent.
  for (Window* f = win(q->focus); f; f = f->parent)
    if (f == w) {
      q->focus = nullptr;
      break;
    }
  if (q->active == w->self) {
    // Cleared before the hand-over, so that activate finds no old window and sends the departing
    // one no deactivation messages.
    q->active = nullptr;
    if (g_foreground == w->self) g_foreground = nullptr;
    // Hand activation to the owner, else the next visible top-level window of the thread.
    HWND next = nullptr;
    if (Window* o = win(w->owner); o && o->visible() && !(o->style & WS_DISABLED)) next = o->self;
    // The list runs from top to bottom, so the first match is the uppermost usable window. It is
    // searched only if the owner did not qualify.
    for (Window* t : desktop()->children) {
      if (next) break;
      if (t != w && t->thread == w->thread && t->visible() && !(t->style & WS_DISABLED) &&
          !(t->style & WS_MINIMIZE))
        next = t->self;
    }
    // The activate function works on the calling thread's queue and refuses windows of other
    // threads, so the hand-over happens only on the window's own thread.
    if (next && w->thread == current_thread()) {
      // Activation runs window procedures and takes the lock itself, so it must not be held across
      // the call.
      mu().unlock();
      activate(next, WA_ACTIVE);
      mu().lock();
    }
  }
}

// Declared early because the two functions call each other. The recursion stays bounded: activate
// only passes null, and with null set_focus never calls activate.
HWND set_focus(HWND hwnd);

// Works on the calling thread's queue: the old window is told first, then the active handle
// changes, then the new window is raised and told. A child is replaced by its top-level window,
// and null just deactivates. Nothing here gives the new window the focus.
void activate(HWND hwnd, int how) {
  HWND old;
  bool first_app = false;
  {
    Lock lock(mu());
    auto q = my_queue();
    Window* w = hwnd ? win(hwnd) : nullptr;
    if (hwnd && (!w || w->thread != current_thread())) return;
    if (w) w = top_level(w);
    hwnd = w ? w->self : nullptr;
    old = q->active;
    // The window is already active, so only the foreground is refreshed and no messages go out.
    if (old == hwnd) {
      if (hwnd) g_foreground = hwnd;
      return;
    }
    // Must be worked out before the foreground is overwritten below. It is true only when no live
    // window was in the foreground, and then this thread's top-level windows get WM_ACTIVATEAPP.
    first_app = hwnd && !win(g_foreground);
  }
  if (old && IsWindow(old)) {
    tell(old, WM_NCACTIVATE, FALSE, 0);
    BOOL minimized = IsIconic(old);
    tell(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, minimized), reinterpret_cast<LPARAM>(hwnd));
    // the focus leaves with the activation
    bool inside = false;
    {
      // Looked up afresh, since the handlers just run may have moved the focus or destroyed the
      // old window.
      Lock lock(mu());
      auto q = my_queue();
      Window* o = win(old);
      for (Window* f = win(q->focus); f && o; f = f->parent)
        if (f == o) inside = true;
    }
    if (inside) set_focus(nullptr);
  }
  {
    Lock lock(mu());
    auto q = my_queue();
    // Set before the new window hears of it, so that a handler calling SetFocus inside that window
    // finds it active already and does not start a second activation.
    q->active = hwnd;
    if (hwnd) g_foreground = hwnd;
  }
  if (!hwnd) return;
  if (first_app) {
    // Handles are collected under the lock and messaged after it is released, because a handler
    // may create, destroy or reorder windows and so change the list.
    std::vector<HWND> tops;
    {
      Lock lock(mu());
      for (Window* t : desktop()->children)
        if (t->thread == current_thread()) tops.push_back(t->self);
    }
    for (HWND t : tops) tell(t, WM_ACTIVATEAPP, TRUE, 0);
  }
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // On a palette display the window about to take the focus may realise its palette.
  if (gdi::palette_display()) tell(hwnd, WM_QUERYNEWPALETTE, 0, 0);
  tell(hwnd, WM_NCACTIVATE, TRUE, 0);
  BOOL minimized = IsIconic(hwnd);
  tell(hwnd, WM_ACTIVATE, MAKEWPARAM(how, minimized), reinterpret_cast<LPARAM>(old));
}

// Null is returned both on failure and when nothing had the focus before; the last error is set
// only for a window of another thread.
HWND set_focus(HWND hwnd) {
  HWND old;
  {
    Lock lock(mu());
    auto q = my_queue();
    old = q->focus;
    if (hwnd) {
      Window* w = win(hwnd);
      if (!w) return nullptr;
      if (w->thread != current_thread()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
    }
    if (old == hwnd) return old;
  }
  if (hwnd) {
    HWND top;
    {
      Lock lock(mu());
      top = top_level(win(hwnd))->self;
    }
    // Activation comes first, so the focus never lands in an inactive top-level window. Its
    // handlers may destroy hwnd, hence the check that follows.
    if (GetActiveWindow() != top) activate(top, WA_ACTIVE);
    if (!IsWindow(hwnd)) return nullptr;
  }
  {
    Lock lock(mu());
    // Stored before the messages, so GetFocus called from a WM_KILLFOCUS handler already reports
    // the new window.
    my_queue()->focus = hwnd;
    if (!win(old)) old = nullptr;
  }
  if (old) tell(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && IsWindow(hwnd)) {
    Lock lock(mu());
    // The WM_KILLFOCUS handler may have moved the focus elsewhere; WM_SETFOCUS is then skipped for
    // a window that no longer has it.
    if (my_queue()->focus == hwnd) {
      lock.unlock();
      tell(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
  }
  return old;
}

HWND foreground() { return g_foreground; }

}  // namespace plat::wm

using namespace plat::wm;

// Coordinates are relative to the parent's client area for a child and to the screen for a
// top-level window. The window's own thread gets the full message sequence; for another thread's
// window the state is changed directly and only size and move notices are posted. Handlers run
// between the steps, so the window is looked up again after each.
BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS pos{hwnd, after, x, y, cx, cy, flags};
  bool mine;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w || w == desktop()) return FALSE;
    mine = w->thread == current_thread();
    // Filling in the present position and size gives the WM_WINDOWPOSCHANGING handler real
    // numbers, and lets the later comparison come out as unchanged.
    if (flags & SWP_NOMOVE) {
      pos.x = w->wr.left;
      pos.y = w->wr.top;
    }
    if (flags & SWP_NOSIZE) {
      pos.cx = w->wr.right - w->wr.left;
      pos.cy = w->wr.bottom - w->wr.top;
    }
    // Show and hide survive only as real transitions. Showing a window that is already visible
    // therefore neither erases it again nor activates it further down.
    if ((flags & SWP_SHOWWINDOW) && w->visible()) pos.flags &= ~SWP_SHOWWINDOW;
    if ((flags & SWP_HIDEWINDOW) && !w->visible()) pos.flags &= ~SWP_HIDEWINDOW;
  }
  if (mine && !(flags & SWP_NOSENDCHANGING)) call_proc(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  // The handler may have edited the structure, so its flags replace the caller's from here on.
  flags = pos.flags;
  if (pos.cx < 0) pos.cx = 0;
  if (pos.cy < 0) pos.cy = 0;
  RECT nwr{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
  bool changed_size, changed_pos, changed_z = false;
  {
    Exposure e;
    {
      Lock lock(mu());
      Window* w = win(hwnd);
      if (!w) return FALSE;
      changed_size = (nwr.right - nwr.left) != (w->wr.right - w->wr.left) ||
                     (nwr.bottom - nwr.top) != (w->wr.bottom - w->wr.top);
      changed_pos = nwr.left != w->wr.left || nwr.top != w->wr.top;
      if (!(flags & SWP_NOZORDER)) {
        auto& c = w->parent->children;
        // Compared as whole lists, because move_in_z removes and reinserts even when nothing
        // moves. Raising a window that is already on top thus counts as no change.
        auto before = c;
        move_in_z(w, pos.hwndInsertAfter);
        changed_z = before != c;
      }
      if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
      if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    }
    if (changed_size || changed_pos || (flags & SWP_FRAMECHANGED)) {
      if (mine) {
        NCCALCSIZE_PARAMS p{};
        RECT oldw, oldc;
        {
          Lock lock(mu());
          Window* w = win(hwnd);
          oldw = w->wr;
          oldc = w->cr;
        }
        // On the way in the three rectangles are the new window, old window and old client
        // rectangles. On return the first holds the new client rectangle, which is clamped to the
        // window before it is stored.
        p.rgrc[0] = nwr;
        p.rgrc[1] = oldw;
        p.rgrc[2] = oldc;
        p.lppos = &pos;
        call_proc(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
        Lock lock(mu());
        if (Window* w = win(hwnd)) {
          w->wr = nwr;
          w->cr = clamp_client(p.rgrc[0], nwr);
        }
      } else {
        Lock lock(mu());
        if (Window* w = win(hwnd)) {
          w->wr = nwr;
          // The client area is computed here, not asked for with WM_NCCALCSIZE, since that would
          // mean waiting for the other thread.
          w->cr = nc_client_rect(w, nwr);
        }
      }
      Lock lock(mu());
      if (Window* w = win(hwnd)) w->nc_dirty = true;
    }
    if (!(flags & SWP_NOREDRAW)) e.commit();
  }
  if ((flags & SWP_NOCOPYBITS) && !(flags & SWP_NOREDRAW))
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  // A window shown gets its frame and background at once, before the call
  // returns, so that what it draws outside painting lies on its own background.
  if ((flags & SWP_SHOWWINDOW) && mine && !(flags & SWP_NOREDRAW)) erase_now(hwnd);
  if ((flags & SWP_HIDEWINDOW)) {
    Lock lock(mu());
    if (Window* w = win(hwnd)) {
      // Hiding must not leave capture, focus or activation on an invisible window. The second call
      // may release the lock, so w is not touched after it.
      release_capture_of(w);
      window_gone_focus(w);
    }
  }
  if ((flags & SWP_SHOWWINDOW) && !(flags & SWP_NOACTIVATE) && mine) {
    Lock lock(mu());
    Window* w = win(hwnd);
    bool top = w && !w->is_child();
    lock.unlock();
    if (top) activate(hwnd, WA_ACTIVE);
  }
  // The flags now report what happened, not what was asked for. A move to the same place, for
  // instance, goes out with SWP_NOMOVE set.
  if (changed_size) pos.flags &= ~SWP_NOSIZE;
  else pos.flags |= SWP_NOSIZE;
  if (changed_pos) pos.flags &= ~SWP_NOMOVE;
  else pos.flags |= SWP_NOMOVE;
  if (!changed_z) pos.flags |= SWP_NOZORDER;
  {
    Lock lock(mu());
    if (!win(hwnd)) return TRUE;
  }
  if (mine) {
    call_proc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  } else if (changed_pos || changed_size) {
    // Another thread's window: told of the move without waiting.
    RECT c;
    {
      Lock lock(mu());
      Window* w = win(hwnd);
      if (!w) return TRUE;
      c = w->cr;
    }
    // Both notices describe the client area: WM_SIZE carries its size and WM_MOVE its upper left
    // corner.
    if (changed_size) notify(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
    if (changed_pos) notify(hwnd, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
  }
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

namespace {

// Slots fill from the lower left, row by row upwards, with a gap of 2. If the area is 800 by 600
// and a slot 160 by 24, a row holds 800 / 162 = 4; with n = 5 the window goes to x = 162, y = 600
// - 2 * 26 = 548. The caller holds the lock and passes a live window.
RECT minimized_rect(Window* w) {
  SIZE s = screen_size();
  int n = 0;
  for (Window* t : desktop()->children)
    if (t != w && (t->style & WS_MINIMIZE) && t->visible()) n++;
  int cw = GetSystemMetrics(SM_CXMINIMIZED), ch = GetSystemMetrics(SM_CYMINIMIZED);
  if (w->is_child()) s = SIZE{w->parent->cr.right - w->parent->cr.left, w->parent->cr.bottom - w->parent->cr.top};
  int per_row = std::max<int>(1, static_cast<int>(s.cx / (cw + 2)));
  int x = (n % per_row) * (cw + 2), y = static_cast<int>(s.cy) - (n / per_row + 1) * (ch + 2);
  return RECT{x, y, x + cw, y + ch};
}

MINMAXINFO minmax(HWND hwnd) {
  SIZE s = screen_size();
  DWORD style, ex;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    style = w ? w->style : 0;
    ex = w ? w->exstyle : 0;
  }
  int f = frame_width(style, ex);
  MINMAXINFO mm{};
  // The default lets the frame hang over the screen edges: with an 800 by 600 screen and a frame
  // of 4, the size is 808 by 608 at (-4, -4). The window may then change any of these values in
  // its WM_GETMINMAXINFO handler.
  mm.ptMaxSize = POINT{s.cx + 2 * f, s.cy + 2 * f};
  mm.ptMaxPosition = POINT{-f, -f};
  mm.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mm.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
  return mm;
}

// Owned windows go away while their owner is minimised and come back with it.
void show_owned(HWND owner, bool show) {
  std::vector<HWND> owned;
  {
    Lock lock(mu());
    for (Window* t : desktop()->children) {
      if (t->owner != owner) continue;
      if (!show && t->visible()) {
        // Marks windows hidden by this function, so that one which was already hidden on its own
        // account stays hidden when the owner returns.
        t->hidden_with_owner = true;
        owned.push_back(t->self);
      } else if (show && t->hidden_with_owner) {
        t->hidden_with_owner = false;
        owned.push_back(t->self);
      }
    }
  }
  for (HWND h : owned)
    SetWindowPos(h, nullptr, 0, 0, 0, 0,
                 (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

namespace plat::wm {
MINMAXINFO window_minmax(HWND hwnd) { return minmax(hwnd); }
}  // namespace plat::wm

// Returns whether the window was visible before, not whether the call worked. Changes of state
// follow a fixed order: WM_SHOWWINDOW, saving the normal rectangle, the style bits, then the
// placement.
BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
  bool was_visible, minimized, maximized, child;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return FALSE;
    was_visible = w->visible();
    minimized = w->style & WS_MINIMIZE;
    maximized = w->style & WS_MAXIMIZE;
    child = w->is_child();
  }
  UINT noact = child ? SWP_NOACTIVATE : 0;
  auto show_msg = [&](bool show) {
    if (show != was_visible) call_proc(hwnd, WM_SHOWWINDOW, show, 0);
  };
  auto place = [&](const RECT& r, UINT extra) {
    // SWP_FRAMECHANGED forces the client area to be recalculated even if the rectangle stays the
    // same, since the style bits have just changed.
    SetWindowPos(hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED | extra);
  };
  auto save_normal = [&] {
    Lock lock(mu());
    Window* w = win(hwnd);
    // Saves only from the normal state. Going from maximised to minimised therefore keeps the
    // earlier normal rectangle, which a later restore needs. It has to run before the state bits
    // change.
    if (w && !(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal = w->wr;
  };
  auto set_state = [&](DWORD on, DWORD off) {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (w) w->style = (w->style | on) & ~off;
  };
  switch (cmd) {
    case SW_HIDE:
      if (!was_visible) return FALSE;
      show_msg(false);
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: {
      show_msg(true);
      if (!minimized) {
        if (!child) show_owned(hwnd, false);
        save_normal();
        RECT r;
        {
          Lock lock(mu());
          r = minimized_rect(win(hwnd));
        }
        set_state(WS_MINIMIZE, WS_MAXIMIZE);
        bool act = cmd == SW_SHOWMINIMIZED;
        place(r, SWP_SHOWWINDOW | (act ? noact : SWP_NOACTIVATE));
        // SW_MINIMIZE passes the activation on, whereas SW_SHOWMINIMIZED leaves it alone. If no
        // other window qualifies, only the focus is dropped.
        if (cmd == SW_MINIMIZE && GetActiveWindow() == hwnd) {
          // The next top-level window takes the activation.
          HWND next = nullptr;
          {
            Lock lock(mu());
            for (Window* t : desktop()->children)
              if (t->self != hwnd && t->thread == current_thread() && t->visible() && !(t->style & WS_MINIMIZE) &&
                  !(t->style & WS_DISABLED)) {
                next = t->self;
                break;
              }
          }
          if (next)
            activate(next, WA_ACTIVE);
          else
            SetFocus(nullptr);
        }
      } else {
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      break;
    }
    case SW_MAXIMIZE: {
      show_msg(true);
      save_normal();
      MINMAXINFO mm = minmax(hwnd);
      set_state(WS_MAXIMIZE, WS_MINIMIZE);
      RECT r{mm.ptMaxPosition.x, mm.ptMaxPosition.y, mm.ptMaxPosition.x + mm.ptMaxSize.x,
             mm.ptMaxPosition.y + mm.ptMaxSize.y};
      place(r, SWP_SHOWWINDOW | noact);
      break;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT: {
      show_msg(true);
      if (minimized || maximized) {
        RECT r;
        {
          Lock lock(mu());
          r = win(hwnd)->normal;
        }
        set_state(0, WS_MINIMIZE | WS_MAXIMIZE);
        place(r, SWP_SHOWWINDOW | noact);
        // Owned windows return after their owner is in place again, and only those that were
        // hidden along with it.
        if (minimized && !child) show_owned(hwnd, true);
      } else {
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | noact);
      }
      break;
    }
    case SW_SHOW:
      show_msg(true);
      SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | noact);
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      show_msg(true);
      // SW_SHOWNOACTIVATE also brings a minimised or maximised window back to its normal
      // rectangle; SW_SHOWNA shows it in its present state.
      if (cmd == SW_SHOWNOACTIVATE && (minimized || maximized)) {
        RECT r;
        {
          Lock lock(mu());
          r = win(hwnd)->normal;
        }
        set_state(0, WS_MINIMIZE | WS_MAXIMIZE);
        place(r, SWP_SHOWWINDOW | SWP_NOACTIVATE);
      } else {
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
      }
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  return was_visible ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
  Lock lock(mu());
  Window* w = win(hwnd);
  return w && really_visible(w) ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hwnd) {
  Lock lock(mu());
  Window* w = win(hwnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hwnd) {
  Lock lock(mu());
  Window* w = win(hwnd);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w || !wp) return FALSE;
  wp->flags = 0;
  // Hidden is tested first, so a hidden window reports SW_HIDE even if it is also minimised or
  // maximised.
  wp->showCmd = !w->visible() ? SW_HIDE : (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                                     : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  // The saved rectangle is meaningful only while minimised or maximised; otherwise the current one
  // is the normal one.
  wp->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normal : w->wr;
  wp->ptMinPosition = POINT{-1, -1};
  wp->ptMaxPosition = POINT{-1, -1};
  return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT r) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w || !r) return FALSE;
  *r = screen_window_rect(w);
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT r) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w || !r) return FALSE;
  *r = RECT{0, 0, w->cr.right - w->cr.left, w->cr.bottom - w->cr.top};
  return TRUE;
}

BOOL WINAPI AdjustWindowRectEx(LPRECT r, DWORD style, BOOL menu, DWORD ex) {
  if (!r) return FALSE;
  // A style with neither WS_CHILD nor WS_POPUP is an overlapped window, which has a caption even
  // if the bits do not say so.
  if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CAPTION;
  int f = frame_width(style, ex);
  r->left -= f;
  r->right += f;
  // With a frame of 4, a caption of 19 and a menu of 19, the client rectangle (0, 0, 200, 100)
  // grows to (-4, -42, 204, 104). The menu is counted as one row.
  r->top -= f + caption_height(style, ex) + (menu ? GetSystemMetrics(SM_CYMENU) : 0);
  r->bottom += f;
  return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT r, DWORD style, BOOL menu) { return AdjustWindowRectEx(r, style, menu, 0); }

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT p) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w || !p) return FALSE;
  POINT o = client_origin(w);
  p->x += o.x;
  p->y += o.y;
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT p) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w || !p) return FALSE;
  POINT o = client_origin(w);
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n) {
  Lock lock(mu());
  Window* a = from ? win(from) : desktop();
  Window* b = to ? win(to) : desktop();
  if (!a || !b) return 0;
  POINT oa = client_origin(a), ob = client_origin(b);
  // With origins (100, 50) and (30, 20) the offset is (70, 30), so the point (5, 5) becomes (75,
  // 35). A null handle on either side stands for the desktop.
  int dx = oa.x - ob.x, dy = oa.y - ob.y;
  for (UINT i = 0; pts && i < n; ++i) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  // Zero is also a valid result when both origins coincide, so the last error is cleared on
  // success.
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)), static_cast<WORD>(static_cast<SHORT>(dy)));
}

HWND WINAPI ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
  Lock lock(mu());
  Window* p = win(parent);
  if (!p) return nullptr;
  RECT pc{0, 0, p->cr.right - p->cr.left, p->cr.bottom - p->cr.top};
  if (!rect_has(pc, pt)) return nullptr;
  // Runs from top to bottom, so the uppermost hit wins. Only direct children are tested; their
  // rectangles are relative to the parent's client area, as is the point.
  for (Window* c : p->children) {
    if ((flags & CWP_SKIPINVISIBLE) && !c->visible()) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->exstyle & WS_EX_TRANSPARENT)) continue;
    if (rect_has(c->wr, pt)) return c->self;
  }
  return parent;
}

HWND WINAPI ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }

HWND WINAPI SetActiveWindow(HWND hwnd) {
  HWND old = GetActiveWindow();
  if (hwnd && !is_mine(hwnd)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  activate(hwnd, WA_ACTIVE);
  return old;
}

HWND WINAPI GetActiveWindow(void) {
  Lock lock(mu());
  auto q = my_queue();
  return win_ref(q->active) ? q->active : nullptr;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
  DWORD owner;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return FALSE;
    w = top_level(w);
    hwnd = w->self;
    owner = w->thread;
  }
  if (owner == current_thread()) {
    activate(hwnd, WA_ACTIVE);
    return TRUE;
  }
  // Another thread's window: it becomes the foreground and its thread's
  // active window; its messages arrive without this thread waiting.
  HWND old;
  {
    Lock lock(mu());
    auto q = queue_of(owner);
    if (!q) return FALSE;
    old = q->active;
    // Written straight into the other thread's queue, because activate handles only the caller's
    // own.
    q->active = hwnd;
    g_foreground = hwnd;
  }
  if (old != hwnd) {
    if (old) {
      notify(old, WM_NCACTIVATE, FALSE, 0);
      notify(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    }
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (plat::gdi::palette_display()) notify(hwnd, WM_QUERYNEWPALETTE, 0, 0);
    notify(hwnd, WM_NCACTIVATE, TRUE, 0);
    notify(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
  return TRUE;
}

HWND WINAPI GetForegroundWindow(void) {
  Lock lock(mu());
  return win_ref(g_foreground) ? g_foreground : nullptr;
}

HWND WINAPI SetFocus(HWND hwnd) { return set_focus(hwnd); }

HWND WINAPI GetFocus(void) {
  Lock lock(mu());
  auto q = my_queue();
  return win_ref(q->focus) ? q->focus : nullptr;
}

// Returns whether the window was disabled before, so FALSE may mean either that it was enabled or
// that the handle is bad.
BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
  bool was_disabled, focus_inside = false;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return FALSE;
    was_disabled = w->style & WS_DISABLED;
    if (was_disabled == !enable) return was_disabled;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    if (!enable)
      if (auto q = queue_of(w->thread))
        for (Window* f = win(q->focus); f; f = f->parent)
          if (f == w) focus_inside = true;
    w->nc_dirty = true;
  }
  if (!enable) tell(hwnd, WM_CANCELMODE, 0, 0);
  // Only the calling thread's focus can be cleared this way, so the focus of another thread's
  // window is left as it is.
  if (focus_inside && is_mine(hwnd)) SetFocus(nullptr);
  tell(hwnd, WM_ENABLE, enable, 0);
  return was_disabled;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
  Lock lock(mu());
  Window* w = win(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

namespace {
HWND g_locked = nullptr;
}

BOOL WINAPI LockWindowUpdate(HWND hwnd) {
  Lock lock(mu());
  // One window can be locked at a time. A lock whose window has been destroyed does not block a
  // new one, and null releases it.
  if (hwnd && g_locked && win(g_locked)) return FALSE;
  g_locked = hwnd;
  return TRUE;
}

HMENU WINAPI GetMenu(HWND hwnd) {
  Lock lock(mu());
  Window* w = win(hwnd);
  return w && !w->is_child() ? w->menu_bar : nullptr;
}

BOOL WINAPI SetMenu(HWND hwnd, HMENU menu) {
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w || w->is_child()) return FALSE;
    w->menu_bar = menu;
  }
  // The menu bar takes its room from the client area, so the frame must be recalculated. The
  // previous menu is not destroyed here.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

BOOL WINAPI DrawMenuBar(HWND hwnd) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w) return FALSE;
  w->nc_dirty = true;
  // Nothing is drawn in this call: the frame is marked dirty and the window's thread is woken to
  // deal with it.
  if (auto q = queue_of(w->thread)) wake(*q);
  return TRUE;
}
