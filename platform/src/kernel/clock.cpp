#include "kernel/clock.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <unordered_map>
#include <vector>

namespace plat {
namespace {

using steady = std::chrono::steady_clock;

struct ClockState {
  std::atomic<steady::rep> origin{steady::now().time_since_epoch().count()};
  std::atomic<bool> manual{false};
  std::atomic<uint64_t> manual_now{0};
  std::atomic<uint64_t> epoch{0};
  std::atomic<uint64_t> real_base{kClockStart};
  std::mutex observers_lock;
  std::map<int, std::pair<std::function<uint64_t()>, std::function<void(uint64_t)>>> observers;
  int next_id = 1;
};

ClockState& state() {
  static ClockState* s = new ClockState;
  return *s;
}

uint64_t real_now(ClockState& s) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() -
                                                                  steady::time_point(steady::duration(s.origin.load())))
                .count();
  return s.real_base.load() + static_cast<uint64_t>(ms);
}

using ObserverList = std::vector<std::pair<std::function<uint64_t()>, std::function<void(uint64_t)>>>;
ObserverList observers_copy(ClockState& s) {
  std::lock_guard<std::mutex> lock(s.observers_lock);
  ObserverList out;
  for (auto& [id, o] : s.observers) out.push_back(o);
  return out;
}

}  // namespace

uint64_t clock_now() {
  ClockState& s = state();
  return s.manual.load() ? s.manual_now.load() : real_now(s);
}

uint64_t clock_now_us() {
  ClockState& s = state();
  if (s.manual.load()) return s.manual_now.load() * 1000;
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(steady::now() -
                                                                  steady::time_point(steady::duration(s.origin.load())))
                .count();
  return s.real_base.load() * 1000 + static_cast<uint64_t>(us);
}

bool clock_is_manual() { return state().manual.load(); }
std::atomic<int>& clock_timed_waiters() {
  static auto* n = new std::atomic<int>(0);
  return *n;
}

uint64_t clock_epoch() { return state().epoch.load(); }

namespace {
struct ClockWaits {
  std::mutex lock;
  std::unordered_map<uint32_t, uint64_t> deadlines;
};
ClockWaits& clock_waits() {
  static auto* w = new ClockWaits;
  return *w;
}
}  // namespace

void clock_wait_begin(uint64_t deadline) {
  ClockWaits& w = clock_waits();
  std::lock_guard<std::mutex> l(w.lock);
  w.deadlines[GetCurrentThreadId()] = deadline;
}

void clock_wait_end() {
  ClockWaits& w = clock_waits();
  std::lock_guard<std::mutex> l(w.lock);
  w.deadlines.erase(GetCurrentThreadId());
}

bool clock_wait_of(uint32_t tid, uint64_t* deadline) {
  ClockWaits& w = clock_waits();
  std::lock_guard<std::mutex> l(w.lock);
  auto it = w.deadlines.find(tid);
  if (it == w.deadlines.end()) return false;
  *deadline = it->second;
  return true;
}

void clock_set_manual(uint64_t start) {
  ClockState& s = state();
  s.manual_now = start;
  s.manual = true;
  ++s.epoch;
}

void clock_set_real() {
  ClockState& s = state();
  if (!s.manual) return;
  // Real time resumes where the clock stood, manual or real, whichever is later.
  uint64_t resume = std::max(s.manual_now.load(), real_now(s));
  s.real_base = resume;
  s.origin = steady::now().time_since_epoch().count();
  s.manual = false;
  ++s.epoch;
}

void clock_advance(uint64_t ms) {
  ClockState& s = state();
  if (!s.manual) return;
  // Steps never move the clock back, also when a timer callback advances it
  // while another thread's advance is under way.
  auto step = [&](uint64_t t) {
    uint64_t cur = s.manual_now.load();
    while (cur < t && !s.manual_now.compare_exchange_weak(cur, t)) {
    }
    ++s.epoch;
    for (auto& o : observers_copy(s)) o.second(s.manual_now.load());
  };
  uint64_t target = s.manual_now.load() + ms;
  for (;;) {
    uint64_t now = s.manual_now.load();
    if (now >= target) break;
    uint64_t due = kNoDeadline;
    for (auto& o : observers_copy(s)) due = std::min(due, o.first());
    if (due <= now) due = now + 1;  // observers have been told of `now` already
    step(std::min(due, target));
  }
}

int add_clock_observer(std::function<uint64_t()> next_due, std::function<void(uint64_t)> advanced) {
  ClockState& s = state();
  std::lock_guard<std::mutex> lock(s.observers_lock);
  int id = s.next_id++;
  s.observers[id] = {std::move(next_due), std::move(advanced)};
  return id;
}

void remove_clock_observer(int id) {
  ClockState& s = state();
  std::lock_guard<std::mutex> lock(s.observers_lock);
  s.observers.erase(id);
}

}  // namespace plat

DWORD WINAPI GetTickCount(void) { return plat::clock_now32(); }
ULONGLONG WINAPI GetTickCount64(void) { return plat::clock_now(); }
DWORD WINAPI timeGetTime(void) { return plat::clock_now32(); }
