// Window timers: set and killed from any thread, firing on the thread that
// owns the window (or that set a timer without a window) as WM_TIMER, or
// through the timer's procedure when the message is dispatched.
#include <algorithm>

#include "kernel/modules.h"
#include "user/clock.h"
#include "user/wm.h"

namespace plat::wm {
namespace {

struct Entry : Timer {
  bool announced = false;
};

std::vector<Entry>& timers() {
  static auto* v = new std::vector<Entry>;
  return *v;
}

bool due(const Entry& t, DWORD now) { return static_cast<int32_t>(now - t.due) >= 0; }

bool matches(HWND filter, HWND h) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return h == nullptr;
  return filter == h;
}

UINT_PTR next_thread_timer = 0x7FFE;

}  // namespace

bool take_timer(DWORD thread, HWND filter, DWORD now, MSG* out, bool remove) {
  for (auto& t : timers()) {
    if (t.thread != thread || !due(t, now) || !matches(filter, t.hwnd)) continue;
    *out = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now, cursor_pos()};
    if (remove) {
      t.due = now + t.elapse;
      t.announced = false;
    }
    return true;
  }
  return false;
}

long next_timer_wait(DWORD thread, DWORD now) {
  long best = -1;
  for (auto& t : timers()) {
    if (t.thread != thread) continue;
    long left = due(t, now) ? 0 : static_cast<long>(t.due - now);
    if (best < 0 || left < best) best = left;
  }
  return best;
}

long next_timer_wait_any(DWORD now) {
  long best = -1;
  for (auto& t : timers()) {
    long left = due(t, now) ? 0 : static_cast<long>(t.due - now);
    if (best < 0 || left < best) best = left;
  }
  return best;
}

bool timer_unannounced(DWORD thread, DWORD now) {
  bool any = false;
  for (auto& t : timers())
    if (t.thread == thread && due(t, now) && !t.announced) {
      t.announced = true;
      any = true;
    }
  return any;
}

void kill_window_timers(HWND hwnd) {
  Lock lock(mu());
  kill_window_timers_locked(hwnd);
}

void kill_window_timers_locked(HWND hwnd) {
  auto& v = timers();
  v.erase(std::remove_if(v.begin(), v.end(), [&](const Entry& t) { return t.hwnd == hwnd; }), v.end());
}

void drop_module_procs_locked(HMODULE module) {
  auto in_module = [&](const void* p) { return p && module_from_address(p) == module; };
  auto& v = timers();
  v.erase(std::remove_if(v.begin(), v.end(), [&](const Entry& t) { return in_module(reinterpret_cast<const void*>(t.proc)); }),
          v.end());
  for (Window* w : all_windows())
    if (auto q = queue_of(w->thread)) {
      for (auto& h : q->hooks)
        if (in_module(reinterpret_cast<const void*>(h->proc))) h->dead = true;
    }
}

}  // namespace plat::wm

using namespace plat::wm;

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  watch_clock();
  Lock lock(mu());
  DWORD thread;
  if (hwnd) {
    Window* w = win(hwnd);
    if (!w) return 0;
    thread = w->thread;
  } else {
    thread = current_thread();
    my_queue();
  }
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  auto& v = timers();
  auto it = std::find_if(v.begin(), v.end(), [&](const Entry& t) {
    return t.hwnd == hwnd && t.id == id && (hwnd || t.thread == thread);
  });
  if (it == v.end()) {
    if (!hwnd) id = ++next_thread_timer;
    Entry e;
    e.hwnd = hwnd;
    e.id = id;
    e.thread = thread;
    v.push_back(e);
    it = v.end() - 1;
  }
  it->elapse = elapse;
  it->proc = proc;
  it->due = now() + elapse;
  it->announced = false;
  if (auto q = queue_of(thread)) q->cv.notify_all();
  return hwnd ? (id ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
  Lock lock(mu());
  auto& v = timers();
  auto it = std::find_if(v.begin(), v.end(), [&](const Entry& t) {
    return t.hwnd == hwnd && t.id == id && (hwnd || t.thread == current_thread());
  });
  if (it == v.end()) return FALSE;
  v.erase(it);
  return TRUE;
}
