// Multimedia timers: one timer thread serves every timer of the process in
// turn, on the layer's clock (real or manual).
#include <windows.h>
#include <pthread.h>

#include <condition_variable>
#include <map>

#include "kernel/clock.h"

namespace {

struct Timer {
  UINT delay;
  UINT flags;
  LPTIMECALLBACK callback;
  DWORD_PTR user;
  uint64_t due;
};

struct TimerState {
  std::mutex m;
  std::condition_variable wake;  // the timer thread: the set of timers changed
  std::condition_variable done;  // a callback ended, or due timers ran
  std::map<UINT, Timer> timers;
  UINT next_id = 1;
  UINT running = 0;   // the id whose callback runs now, 0 for none
  bool started = false;
  DWORD thread_id = 0;
  std::map<UINT, int> periods;  // timeBeginPeriod counts
};

TimerState& state() {
  static auto* s = new TimerState;
  return *s;
}

uint64_t earliest_due(TimerState& s) {
  uint64_t due = plat::kNoDeadline;
  for (auto& [id, t] : s.timers) due = std::min(due, t.due);
  return due;
}

void* timer_thread(void*) {
  TimerState& s = state();
  std::unique_lock<std::mutex> lock(s.m);
  s.thread_id = GetCurrentThreadId();
  for (;;) {
    auto it = s.timers.end();
    for (auto i = s.timers.begin(); i != s.timers.end(); ++i)
      if (it == s.timers.end() || i->second.due < it->second.due) it = i;
    if (it == s.timers.end() || it->second.due > plat::clock_now()) {
      s.done.notify_all();
      uint64_t deadline = it == s.timers.end() ? plat::kNoDeadline : it->second.due;
      size_t count = s.timers.size();
      uint64_t epoch = plat::clock_epoch();
      // Wakes when the deadline passes, when timers come or go, or when a
      // manual clock steps.
      plat::wait_until_clock(lock, s.wake, deadline, [&] {
        return s.timers.size() != count || plat::clock_epoch() != epoch || earliest_due(s) != deadline;
      });
      continue;
    }
    UINT id = it->first;
    Timer t = it->second;
    if (!(t.flags & TIME_PERIODIC)) s.timers.erase(it);
    s.running = id;
    lock.unlock();
    if (t.flags & TIME_CALLBACK_EVENT_SET)
      SetEvent(reinterpret_cast<HANDLE>(t.callback));
    else
      t.callback(id, 0, t.user, 0, 0);
    lock.lock();
    s.running = 0;
    auto again = s.timers.find(id);
    if (again != s.timers.end()) {
      // The next period from the one just served; when the callback ran past
      // it, the timer fires once now and keeps its period from there.
      uint64_t next = t.due + t.delay;
      uint64_t now = plat::clock_now();
      again->second.due = next > now ? next : now;
    }
    s.done.notify_all();
  }
  return nullptr;
}

// With a manual clock, an advance runs every callback that falls due before
// it goes on.
void manual_clock_step(uint64_t now) {
  TimerState& s = state();
  std::unique_lock<std::mutex> lock(s.m);
  if (GetCurrentThreadId() == s.thread_id) return;  // a callback advances the clock
  s.wake.notify_all();
  s.done.wait(lock, [&] { return s.running == 0 && earliest_due(s) > now; });
}

// Starts the timer thread (with the lock held).
bool start_thread(TimerState& s) {
  if (s.started) return true;
  pthread_t th;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  int rc = pthread_create(&th, &attr, timer_thread, nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  s.started = true;
  plat::add_clock_observer(
      [] {
        TimerState& st = state();
        std::lock_guard<std::mutex> g(st.m);
        return earliest_due(st);
      },
      manual_clock_step);
  return true;
}

}  // namespace

MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS caps, UINT size) {
  if (!caps || size < sizeof(TIMECAPS)) return TIMERR_STRUCT;
  caps->wPeriodMin = 1;
  caps->wPeriodMax = 1000000;
  return TIMERR_NOERROR;
}

MMRESULT WINAPI timeBeginPeriod(UINT period) {
  if (period < 1 || period > 1000000) return TIMERR_NOCANDO;
  TimerState& s = state();
  std::lock_guard<std::mutex> g(s.m);
  ++s.periods[period];
  return TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT period) {
  TimerState& s = state();
  std::lock_guard<std::mutex> g(s.m);
  auto it = s.periods.find(period);
  if (it == s.periods.end()) return TIMERR_NOCANDO;
  if (--it->second == 0) s.periods.erase(it);
  return TIMERR_NOERROR;
}

MMRESULT WINAPI timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  if (!callback || delay < 1 || delay > 1000000 || (flags & ~(TIME_PERIODIC | TIME_CALLBACK_EVENT_SET | TIME_KILL_SYNCHRONOUS)))
    return 0;
  TimerState& s = state();
  std::lock_guard<std::mutex> g(s.m);
  if (!start_thread(s)) return 0;
  UINT id = s.next_id;
  while (id == 0 || s.timers.count(id) || id == s.running) ++id;
  s.next_id = id + 1;
  s.timers[id] = Timer{delay, flags, callback, user, plat::clock_now() + delay};
  s.wake.notify_all();
  return id;
}

MMRESULT WINAPI timeKillEvent(UINT id) {
  TimerState& s = state();
  std::unique_lock<std::mutex> lock(s.m);
  auto it = s.timers.find(id);
  if (it == s.timers.end()) return MMSYSERR_INVALPARAM;
  bool sync = it->second.flags & TIME_KILL_SYNCHRONOUS;
  s.timers.erase(it);
  s.wake.notify_all();
  if (sync && GetCurrentThreadId() != s.thread_id) s.done.wait(lock, [&] { return s.running != id; });
  return MMSYSERR_NOERROR;
}
