// Multimedia timers: one timer thread serves every timer of the process in
// turn, on the layer's clock (real or manual).
#include <windows.h>
#include <pthread.h>

#include <condition_variable>
#include <map>
#include <vector>

#include "kernel/clock.h"
#include "mm/timer_ride.h"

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
  struct Rider {
    uint64_t ticket;
    uint64_t at;  // clock ms
    std::function<void(uint64_t)> wake;
  };
  std::vector<Rider> riders;
  uint64_t next_ticket = 1;
  uint64_t slow_until = 0;  // no riders before this (clock ms): a callback ran long
};

// A callback running longer than this keeps riders off for kSlowPause.
constexpr uint64_t kSlowCallbackUs = 4000, kSlowPause = 2000;

TimerState& state() {
  static auto* s = new TimerState;
  return *s;
}

uint64_t earliest_due(TimerState& s) {
  uint64_t due = plat::kNoDeadline;
  for (auto& [id, t] : s.timers) due = std::min(due, t.due);
  return due;
}

// When the thread wakes next: for its timers, or for a rider whose timer went.
uint64_t wake_due(TimerState& s) {
  uint64_t due = earliest_due(s);
  for (auto& r : s.riders) due = std::min(due, r.at);
  return due;
}

// Runs the riders whose time has come, outside the lock; true when any ran.
bool run_riders(TimerState& s, std::unique_lock<std::mutex>& lock) {
  if (s.riders.empty()) return false;
  const uint64_t now = plat::clock_now();
  std::vector<TimerState::Rider> due;
  for (size_t i = 0; i < s.riders.size();) {
    if (s.riders[i].at <= now) {
      due.push_back(std::move(s.riders[i]));
      s.riders.erase(s.riders.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  if (due.empty()) return false;
  lock.unlock();
  for (auto& r : due) r.wake(r.ticket);
  lock.lock();
  return true;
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
      // The timers served, those riding on this wake-up go.
      if (run_riders(s, lock)) continue;
      s.done.notify_all();
      uint64_t deadline = wake_due(s);
      size_t count = s.timers.size();
      uint64_t epoch = plat::clock_epoch();
      // Wakes when the deadline passes, when timers come or go, or when a
      // manual clock steps.
      plat::wait_until_clock(lock, s.wake, deadline, [&] {
        return s.timers.size() != count || plat::clock_epoch() != epoch || wake_due(s) != deadline;
      });
      continue;
    }
    UINT id = it->first;
    Timer t = it->second;
    if (!(t.flags & TIME_PERIODIC)) s.timers.erase(it);
    s.running = id;
    lock.unlock();
    const uint64_t began = plat::clock_now_us();
    if (t.flags & TIME_CALLBACK_EVENT_SET)
      SetEvent(reinterpret_cast<HANDLE>(t.callback));
    else
      t.callback(id, 0, t.user, 0, 0);
    const uint64_t ended = plat::clock_now_us();
    lock.lock();
    s.running = 0;
    if (!plat::clock_is_manual() && ended - began > kSlowCallbackUs) s.slow_until = ended / 1000 + kSlowPause;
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

namespace plat::mm {

uint64_t timer_ride(uint64_t from_us, uint64_t by_us, std::function<void(uint64_t)> wake, uint64_t* at_us) {
  if (clock_is_manual()) return 0;
  // Strictly after now: a rider taken at this wake-up never runs again in it.
  const uint64_t from = std::max((from_us + 999) / 1000, clock_now() + 1), by = by_us / 1000;
  if (from > by) return 0;
  TimerState& s = state();
  std::lock_guard<std::mutex> g(s.m);
  if (clock_now() < s.slow_until) return 0;
  uint64_t best = 0;
  for (auto& [id, t] : s.timers) {
    // The thread wakes at the timer's due time and, for a periodic timer,
    // each period after it.
    uint64_t c = t.due;
    if (c < from) {
      if (!(t.flags & TIME_PERIODIC)) continue;
      c += (from - c + t.delay - 1) / t.delay * t.delay;
    }
    if (c > by) continue;
    if (t.flags & TIME_PERIODIC) c += (by - c) / t.delay * t.delay;
    best = std::max(best, c);
  }
  if (best == 0) return 0;
  const uint64_t ticket = s.next_ticket++;
  s.riders.push_back({ticket, best, std::move(wake)});
  if (at_us) *at_us = best * 1000;
  return ticket;
}

void timer_unride(uint64_t ticket) {
  if (!ticket) return;
  TimerState& s = state();
  std::lock_guard<std::mutex> g(s.m);
  std::erase_if(s.riders, [ticket](const TimerState::Rider& r) { return r.ticket == ticket; });
}

}  // namespace plat::mm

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
