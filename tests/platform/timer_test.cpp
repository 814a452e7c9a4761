#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "kernel/clock.h"
#include "mm/timer_ride.h"
#include "test/testapi.h"

namespace {

struct Log {
  std::mutex m;
  std::vector<DWORD> times;
  std::set<DWORD> threads;
  std::atomic<int> inside{0};
  std::atomic<int> max_inside{0};
  UINT advance_in_first = 0;  // manual ms the first callback takes
};

void CALLBACK record(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* log = reinterpret_cast<Log*>(user);
  int in = ++log->inside;
  int seen = log->max_inside;
  while (in > seen && !log->max_inside.compare_exchange_weak(seen, in)) {
  }
  bool first;
  {
    std::lock_guard<std::mutex> g(log->m);
    log->times.push_back(timeGetTime());
    log->threads.insert(GetCurrentThreadId());
    first = log->times.size() == 1;
  }
  if (first && log->advance_in_first) plat::test::clock_advance(log->advance_in_first);
  --log->inside;
}

class ManualClock : public ::testing::Test {
 protected:
  void SetUp() override { plat::test::clock_manual(kStart); }
  void TearDown() override { plat::test::clock_real(); }
  static constexpr DWORD kStart = 7000000;
};

TEST_F(ManualClock, PeriodicAndOneShotFireOnTheirTimes) {
  Log periodic, once;
  UINT p = timeSetEvent(15, 1, record, reinterpret_cast<DWORD_PTR>(&periodic), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
  UINT o = timeSetEvent(20, 10, record, reinterpret_cast<DWORD_PTR>(&once), TIME_ONESHOT);
  ASSERT_NE(p, 0u);
  ASSERT_NE(o, 0u);
  EXPECT_NE(p, o);
  plat::test::clock_advance(14);
  EXPECT_TRUE(periodic.times.empty());
  plat::test::clock_advance(61);
  EXPECT_EQ(periodic.times, (std::vector<DWORD>{kStart + 15, kStart + 30, kStart + 45, kStart + 60, kStart + 75}));
  EXPECT_EQ(once.times, (std::vector<DWORD>{kStart + 20}));
  EXPECT_EQ(timeKillEvent(o), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));  // a one-shot is gone once fired
  EXPECT_EQ(timeKillEvent(p), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(timeKillEvent(p), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  plat::test::clock_advance(100);
  EXPECT_EQ(periodic.times.size(), 5u);
}

// A callback that overruns its period is followed by one late call, not by
// a burst of the calls it missed.
TEST_F(ManualClock, OverrunningPeriodicTimerFiresOnceLate) {
  Log log;
  log.advance_in_first = 100;  // the first callback takes 100 ms
  UINT id = timeSetEvent(10, 1, record, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
  plat::test::clock_advance(10);
  plat::test::clock_advance(30);
  timeKillEvent(id);
  EXPECT_EQ(log.times, (std::vector<DWORD>{kStart + 10, kStart + 110, kStart + 120, kStart + 130, kStart + 140}));
}

// Every timer of the process runs on one thread, one callback at a time.
TEST(Timers, AllTimersShareOneThreadInTurn) {
  Log a, b, c;
  UINT ids[] = {
      timeSetEvent(2, 1, record, reinterpret_cast<DWORD_PTR>(&a), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS),
      timeSetEvent(3, 1, record, reinterpret_cast<DWORD_PTR>(&b), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS),
      timeSetEvent(1, 1, record, reinterpret_cast<DWORD_PTR>(&c), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS),
  };
  auto fired = [](Log& l, size_t n) {
    std::lock_guard<std::mutex> g(l.m);
    return l.times.size() >= n;
  };
  EXPECT_TRUE(plat::test::wait_until([&] { return fired(a, 3) && fired(b, 3) && fired(c, 3); }));
  for (UINT id : ids) EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  std::set<DWORD> threads;
  for (Log* l : {&a, &b, &c}) {
    EXPECT_FALSE(l->times.empty());
    threads.insert(l->threads.begin(), l->threads.end());
  }
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), GetCurrentThreadId());
  EXPECT_EQ(std::max({a.max_inside.load(), b.max_inside.load(), c.max_inside.load()}), 1);
}

struct SlowCallback {
  HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> finished{false};
  std::atomic<int> calls{0};
  UINT self = 0;
  bool kill_self = false;
  MMRESULT kill_result = 99;
};

void CALLBACK slow(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* s = reinterpret_cast<SlowCallback*>(user);
  ++s->calls;
  if (s->kill_self) {
    s->kill_result = timeKillEvent(id);  // from its own callback: returns at once
    SetEvent(s->entered);
    return;
  }
  SetEvent(s->entered);
  Sleep(100);
  s->finished = true;
}

TEST(Timers, SynchronousKillWaitsForTheRunningCallback) {
  SlowCallback s;
  UINT id = timeSetEvent(5, 1, slow, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
  ASSERT_EQ(WaitForSingleObject(s.entered, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_TRUE(s.finished.load());
  int calls = s.calls;
  Sleep(30);
  EXPECT_EQ(s.calls.load(), calls);
  CloseHandle(s.entered);
}

TEST(Timers, KillFromItsOwnCallback) {
  SlowCallback s;
  s.kill_self = true;
  UINT id = timeSetEvent(5, 1, slow, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(WaitForSingleObject(s.entered, 10000), WAIT_OBJECT_0);
  Sleep(30);
  EXPECT_EQ(s.calls.load(), 1);
  EXPECT_EQ(s.kill_result, static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  CloseHandle(s.entered);
}

TEST(Timers, EventTimersPeriodsAndBadArguments) {
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  UINT id = timeSetEvent(5, 0, reinterpret_cast<LPTIMECALLBACK>(ev), 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(ev, 10000), WAIT_OBJECT_0);
  CloseHandle(ev);

  EXPECT_EQ(timeSetEvent(0, 1, record, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(10, 1, nullptr, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeKillEvent(0), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  TIMECAPS caps;
  EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(caps.wPeriodMin, 1u);
  EXPECT_EQ(timeGetDevCaps(&caps, 1), static_cast<MMRESULT>(TIMERR_STRUCT));
  EXPECT_EQ(timeBeginPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(timeBeginPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOCANDO));  // one end per begin
  EXPECT_EQ(timeBeginPeriod(0), static_cast<MMRESULT>(TIMERR_NOCANDO));
}


// Riders of the timer thread's wake-ups (real clock: riding is off under the
// manual one).
struct RideLog {
  std::mutex m;
  std::atomic<DWORD> timer_thread{0};
  std::atomic<uint64_t> last_tick{0};  // clock ms of the latest callback
  std::atomic<int> ticks{0};
  std::atomic<UINT> slow_ms{0};
  std::atomic<int> slow_done{0};
  std::vector<std::pair<DWORD, uint64_t>> rides;  // thread, clock ms
  size_t count() {
    std::lock_guard g(m);
    return rides.size();
  }
};

void CALLBACK ride_tick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* log = reinterpret_cast<RideLog*>(user);
  log->timer_thread = GetCurrentThreadId();
  log->last_tick = plat::clock_now();
  ++log->ticks;
  if (UINT ms = log->slow_ms.exchange(0)) {
    Sleep(ms);
    ++log->slow_done;
  }
}

uint64_t ride(RideLog& log, uint64_t from_us, uint64_t by_us, uint64_t* at) {
  return plat::mm::timer_ride(
      from_us, by_us,
      [&log](uint64_t) {
        std::lock_guard g(log.m);
        log.rides.push_back({GetCurrentThreadId(), plat::clock_now()});
      },
      at);
}

TEST(TimerRide, TakesTheLastWakeUpOfItsWindowAfterTheTimersAndCanBeCancelled) {
  RideLog log;
  uint64_t at = 0;
  EXPECT_EQ(ride(log, plat::clock_now_us(), plat::clock_now_us() + 50000, &at), 0u);  // no timer
  UINT id = timeSetEvent(15, 1, ride_tick, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(plat::test::wait_until([&] { return log.ticks >= 1 && plat::test::timer_takes_riders(); }));
  const uint64_t now = plat::clock_now_us();
  EXPECT_EQ(ride(log, now + 20000, now + 19000, &at), 0u);  // an empty window
  ASSERT_NE(ride(log, now + 20000, now + 50000, &at), 0u);
  EXPECT_LE(at, now + 50000);
  EXPECT_GT(at + 15000, now + 50000);  // the last period's wake-up, not an earlier one
  uint64_t dropped_at = 0;
  const uint64_t dropped = ride(log, now + 1000, now + 30000, &dropped_at);
  ASSERT_NE(dropped, 0u);
  plat::mm::timer_unride(dropped);
  ASSERT_TRUE(plat::test::wait_until([&] { return log.count() >= 1; }));
  ASSERT_TRUE(plat::test::wait_until([&] { return log.last_tick > std::max(at, dropped_at) / 1000 + 30; }));
  std::lock_guard g(log.m);
  ASSERT_EQ(log.rides.size(), 1u);  // the cancelled one never ran
  EXPECT_EQ(log.rides[0].first, log.timer_thread.load());
  EXPECT_GE(log.rides[0].second, at / 1000);
  timeKillEvent(id);
}

TEST(TimerRide, ARideOutlivesItsTimerAndNoneIsTakenAfterASlowCallback) {
  RideLog log;
  UINT id = timeSetEvent(15, 1, ride_tick, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC);
  ASSERT_TRUE(plat::test::wait_until([&] { return log.ticks >= 1 && plat::test::timer_takes_riders(); }));
  uint64_t at = 0;
  const uint64_t now = plat::clock_now_us();
  ASSERT_NE(ride(log, now + 30000, now + 45000, &at), 0u);
  timeKillEvent(id);  // the thread still wakes for the rider
  ASSERT_TRUE(plat::test::wait_until([&] { return log.count() == 1; }));
  {
    std::lock_guard g(log.m);
    EXPECT_GE(log.rides[0].second, at / 1000);
  }

  // A callback that takes 6 ms keeps riders off: they would wait for it.
  id = timeSetEvent(15, 1, ride_tick, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC);
  log.slow_ms = 6;
  ASSERT_TRUE(plat::test::wait_until([&] { return log.slow_done == 1; }));
  const int after = log.ticks;  // the next tick begins once the slow one is accounted
  ASSERT_TRUE(plat::test::wait_until([&] { return log.ticks > after; }));
  const uint64_t later = plat::clock_now_us();
  EXPECT_EQ(ride(log, later + 20000, later + 50000, &at), 0u);
  timeKillEvent(id);
}

}  // namespace
