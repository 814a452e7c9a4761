#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "kernel/clock.h"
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

}  // namespace
