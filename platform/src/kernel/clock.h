// The layer's one clock: milliseconds behind GetTickCount, timeGetTime,
// message times, window timers and multimedia timers. It runs on the
// monotonic clock from a large offset (so that 0 and 1, which callers use as
// sentinels, never occur), or, in tests, by hand.
//
// Anything that waits for a clock time (Sleep, timed waits, timer threads,
// window timers) waits through wait_until_clock() or clock_real_deadline(),
// so that it follows a manual clock too: it wakes once manual time has
// reached its deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace plat {

constexpr uint64_t kClockStart = 10'000'000;  // the real clock's first value
constexpr uint64_t kNoDeadline = UINT64_MAX;

uint64_t clock_now();  // 64-bit milliseconds
uint64_t clock_now_us();  // the same clock in microseconds
inline uint32_t clock_now32() { return static_cast<uint32_t>(clock_now()); }
bool clock_is_manual();

// Tests: switch to a manual clock at `start`, advance it, go back to real.
// clock_advance steps through every deadline that observers report (below)
// up to now + ms, in order; at each step every observer runs what is due.
void clock_set_manual(uint64_t start);
void clock_advance(uint64_t ms);
void clock_set_real();

// Observers of the manual clock (the multimedia timers, window timers):
// next_due() gives the earliest clock time they wait for (kNoDeadline when
// none); advanced(now) is called after each step of clock_advance and
// returns once what was due by `now` has run (or been handed on, such as a
// posted WM_TIMER). Returns an id for remove_clock_observer. Neither
// function may call clock_advance; a timer callback may (a test's way to
// make a callback take time), and the clock then never runs back.
int add_clock_observer(std::function<uint64_t()> next_due, std::function<void(uint64_t)> advanced);
void remove_clock_observer(int id);

// Counts manual steps and mode switches; waits compare it to notice them.
uint64_t clock_epoch();

// Threads inside wait_until_clock() with a deadline right now (tests use it
// to know that a waiter has taken its deadline before they advance).
std::atomic<int>& clock_timed_waiters();

// With the manual clock, each thread inside wait_until_clock() is noted with
// its deadline (kNoDeadline when it has none) while it waits, so that tests
// can tell a thread held until the clock moves on from one still at work.
// Waits on the real clock are not noted.
void clock_wait_begin(uint64_t deadline);
void clock_wait_end();
// True while thread `tid` (GetCurrentThreadId) waits; *deadline is its deadline.
bool clock_wait_of(uint32_t tid, uint64_t* deadline);

// Waits on `cv` (whose mutex `lock` holds) until pred() is true or the clock
// reaches `deadline` (kNoDeadline: no time-out). Returns pred(). Works with
// both clocks: with a manual one it re-checks at least every few real
// milliseconds, so it needs no notification from clock_advance.
template <class Pred>
bool wait_until_clock(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadline,
                      Pred pred) {
  using namespace std::chrono;
  struct Count {
    bool on;
    bool noted;
    Count(bool on, uint64_t deadline) : on(on), noted(clock_is_manual()) {
      if (on) ++clock_timed_waiters();
      if (noted) clock_wait_begin(deadline);
    }
    ~Count() {
      if (noted) clock_wait_end();
      if (on) --clock_timed_waiters();
    }
  } count(deadline != kNoDeadline, deadline);
  while (!pred()) {
    uint64_t now = clock_now();
    if (deadline != kNoDeadline && now >= deadline) return pred();
    milliseconds slice(50);
    if (deadline != kNoDeadline) {
      if (clock_is_manual())
        slice = milliseconds(2);
      else if (deadline - now < 50)
        slice = milliseconds(static_cast<int64_t>(deadline - now));
    }
    cv.wait_for(lock, slice);
  }
  return true;
}

// A wait time in milliseconds (INFINITE = 0xFFFFFFFF) as a clock deadline.
inline uint64_t clock_deadline(uint32_t timeout_ms) {
  return timeout_ms == 0xFFFFFFFFu ? kNoDeadline : clock_now() + timeout_ms;
}

}  // namespace plat
