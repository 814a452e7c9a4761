#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernel/clock.h"
#include "test/testapi.h"

namespace {

constexpr DWORD kLong = 10000;  // a time-out that only a fault reaches

TEST(Sync, AutoResetEventReleasesOneWaiterPerSet) {
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(ev, nullptr);
  std::atomic<int> woken{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 3; ++i)
    ts.emplace_back([&] {
      if (WaitForSingleObject(ev, kLong) == WAIT_OBJECT_0) ++woken;
    });
  for (int i = 0; i < 3; ++i) {
    SetEvent(ev);
    for (int spin = 0; woken.load() <= i && spin < 5000; ++spin) Sleep(1);
    EXPECT_EQ(woken.load(), i + 1);
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);  // consumed
  CloseHandle(ev);
}

TEST(Sync, ManualResetEventStaysSignalledUntilReset) {
  HANDLE ev = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
  ResetEvent(ev);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
  CloseHandle(ev);
}

TEST(Sync, WaitForMultipleAnyAndAll) {
  HANDLE a = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE b = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE both[] = {a, b};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(b);
  // Waiting for all takes nothing while one is missing.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  SetEvent(a);
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);  // the lowest index wins
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  SetEvent(a);
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);  // both taken
  // Set from another thread while waiting for all.
  std::thread t([&] {
    Sleep(20);
    SetEvent(a);
    Sleep(20);
    SetEvent(b);
  });
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, kLong), WAIT_OBJECT_0);
  t.join();
  EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(a);
  CloseHandle(b);
}

DWORD WINAPI returns_param(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)); }
DWORD WINAPI exits_early(LPVOID p) {
  ExitThread(77);
  return 1;
}
DWORD WINAPI waits_for_event(LPVOID p) {
  WaitForSingleObject(static_cast<HANDLE>(p), kLong);
  return 5;
}

TEST(Sync, ThreadsGiveTheirExitCode) {
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, returns_param, reinterpret_cast<LPVOID>(uintptr_t{42}), 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(GetThreadId(t), id);
  EXPECT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  CloseHandle(t);

  t = CreateThread(nullptr, 0, exits_early, nullptr, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 77u);
  CloseHandle(t);

  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  t = CreateThread(nullptr, 0, waits_for_event, ev, 0, nullptr);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_TIME_CRITICAL));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_TIME_CRITICAL);
  SetEvent(ev);
  EXPECT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
  CloseHandle(t);
  CloseHandle(ev);
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
}

TEST(Sync, MutexIsRecursiveAndOwned) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  DWORD other = 0;
  std::thread([&] {
    other = WaitForSingleObject(m, 0);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  }).join();
  EXPECT_EQ(other, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  std::thread([&] { other = WaitForSingleObject(m, 0); }).join();
  EXPECT_EQ(other, WAIT_OBJECT_0);
  CloseHandle(m);
}

TEST(Sync, SemaphoreCountsToItsMaximum) {
  HANDLE s = CreateSemaphoreA(nullptr, 1, 2, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  LONG prev = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &prev));
  EXPECT_EQ(prev, 0);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  CloseHandle(s);
  EXPECT_EQ(CreateSemaphoreA(nullptr, 3, 2, nullptr), nullptr);
}

TEST(Sync, CriticalSectionIsRecursiveAndExcludesOthers) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  BOOL other = TRUE;
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] {
    other = TryEnterCriticalSection(&cs);
    if (other) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(other);

  long counter = 0;
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i)
    ts.emplace_back([&] {
      for (int k = 0; k < 10000; ++k) {
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(counter, 40000);
  DeleteCriticalSection(&cs);
}

TEST(Sync, InterlockedOperations) {
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 0), 12);  // no match: unchanged
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);
}

// A stale, mistyped or invented handle fails with the platform's result.
TEST(Sync, StaleAndWrongHandlesFail) {
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(ev));
  HANDLE sem = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  HANDLE invented = reinterpret_cast<HANDLE>(uintptr_t{0x2345678});
  for (HANDLE h : {ev, invented, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    DWORD code;
    EXPECT_FALSE(GetExitCodeThread(h, &code));
  }
  HANDLE pair[] = {sem, ev};
  EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(sem));  // a semaphore is no event
  EXPECT_FALSE(ReleaseMutex(sem));
  CloseHandle(sem);
}

TEST(Clock, StartsFarFromZeroAndNeverRunsBack) {
  DWORD a = GetTickCount();
  EXPECT_GT(a, 1000000u);
  Sleep(5);
  DWORD b = timeGetTime();
  EXPECT_GE(b, a + 5);
  EXPECT_GE(GetTickCount64(), ULONGLONG{b});
}

TEST(Clock, ManualClockDrivesSleepAndTimedWaits) {
  plat::test::clock_manual(5000000);
  EXPECT_EQ(GetTickCount(), 5000000u);
  std::atomic<bool> slept{false};
  std::atomic<DWORD> waited{0};
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::thread sleeper([&] {
    Sleep(100);
    slept = true;
  });
  std::thread waiter([&] { waited = WaitForSingleObject(ev, 50); });
  while (plat::clock_timed_waiters() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  plat::test::clock_advance(49);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // real time passes, manual time does not
  EXPECT_FALSE(slept.load());
  EXPECT_EQ(waited.load(), 0u);
  plat::test::clock_advance(1);
  waiter.join();
  EXPECT_EQ(waited.load(), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(slept.load());
  plat::test::clock_advance(50);
  sleeper.join();
  EXPECT_TRUE(slept.load());
  EXPECT_EQ(GetTickCount(), 5000100u);
  plat::test::clock_real();
  EXPECT_GE(GetTickCount(), 5000100u);
  CloseHandle(ev);
}

}  // namespace
