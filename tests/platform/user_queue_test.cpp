// Message queues: retrieval order, filters, WM_QUIT, cross-thread sends,
// posting to dead windows, timers.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "test/testapi.h"
#include "user/wm.h"
#include "user_fixture.h"

using namespace usertest;
using plat::test::pump;

namespace {

DWORD me() { return GetCurrentThreadId(); }
void nap(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// standard_screen() runs before each test and cleanup() after it, even when an ASSERT has ended
// the body early.
class Queue : public ::testing::Test {
 protected:
  void SetUp() override { standard_screen(); }
  void TearDown() override { cleanup(); }
};

// All five sources are made ready before the first retrieval, and in nearly the reverse of the
// expected order: the timer is armed first and comes out last, the posted message is added last
// and comes out first. The result therefore shows priority, not arrival.
TEST_F(Queue, PostedBeforeInputBeforeQuitBeforePaintBeforeTimers) {
  HWND w = make_top();
  pump();
  plat::test::wait_idle();
  Recorder::get().clear();
  SetTimer(w, 5, 10, nullptr);
  // 30 ms outlasts the 10 ms period, so the timer is already due when retrieval starts. Were it
  // still pending, its last place would prove nothing.
  nap(30);
  InvalidateRect(w, nullptr, TRUE);
  PostQuitMessage(3);
  POINT p = plat::test::client_point(w, 10, 10);
  plat::test::mouse_move(p.x, p.y);
  PostMessageA(w, WM_USER + 1, 0, 0);
  std::vector<UINT> got;
  MSG m;
  // GetMessageA returns 0 for WM_QUIT, so the condition is >= 0; a plain truth test would leave
  // the loop before paint and timer were seen.
  while (got.size() < 6 && GetMessageA(&m, nullptr, 0, 0) >= 0) {
    got.push_back(m.message);
    if (m.message == WM_QUIT) continue;
    // Fetching a WM_PAINT does not clear it; the window has to be validated during the dispatch,
    // or the same paint would be retrieved again ahead of the timer.
    DispatchMessageA(&m);
    if (m.message == WM_TIMER) break;
  }
  // WM_QUIT comes once the posted message is gone, before paint and timers.
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(got[0], WM_USER + 1u);
  EXPECT_EQ(got[1], WM_MOUSEMOVE);
  EXPECT_EQ(got[2], WM_QUIT);
  EXPECT_EQ(got[3], WM_PAINT);
  EXPECT_EQ(got[4], WM_TIMER);
  KillTimer(w, 5);
}

TEST_F(Queue, FiltersLeaveTheRestQueued) {
  HWND a = make_top("a");
  HWND b = make_top("b");
  pump();
  PostMessageA(a, WM_USER + 1, 1, 0);
  PostMessageA(b, WM_USER + 2, 2, 0);
  PostMessageA(a, WM_USER + 3, 3, 0);
  PostThreadMessageA(me(), WM_USER + 4, 4, 0);
  MSG m;
  // The window filter passes over the older message for a and takes the only one addressed to b.
  ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 2u);
  // Of the two messages in this range the one for a is older, so it is found first. PM_NOREMOVE
  // leaves it queued, which is why it turns up again in rest.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 3, WM_USER + 4, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 3u);
  // A window handle of -1 selects only messages with no window. Those for a are older but are
  // skipped, and the thread message is taken.
  ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 4u);
  EXPECT_EQ(m.hwnd, nullptr);
  std::vector<UINT> rest;
  while (PeekMessageA(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE)) rest.push_back(m.message);
  EXPECT_EQ(rest, (std::vector<UINT>{WM_USER + 1, WM_USER + 3}));
}

// Two posts do not make two messages: the second overwrites the exit code, so 9 is returned and
// not 7, and one retrieval clears the flag, leaving the peek empty.
TEST_F(Queue, QuitIsAFlagReturnedOnce) {
  PostQuitMessage(7);
  PostQuitMessage(9);
  MSG m;
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 9u);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, CrossThreadSendIsServedInsidePeekMessage) {
  HWND w = make_top();
  pump();
  std::atomic<LRESULT> result{0};
  // A plain variable will do here because the handler is expected to run on this very thread, as
  // the last check confirms; result crosses threads and so is atomic.
  DWORD served_on = 0;
  Recorder::get().set_handler([&](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT* r) {
    if (msg != WM_USER + 7) return false;
    served_on = me();
    *r = static_cast<LRESULT>(wp * 2);
    return true;
  });
  std::thread t([&] { result = SendMessageA(w, WM_USER + 7, 21, 0); });
  // The sender blocks until this thread looks at its queue.
  MSG m;
  // The peek removes nothing, yet serves the waiting send on its way. The loop ends on a nonzero
  // result, so the handler's answer must not be 0; 21 * 2 gives 42.
  for (int i = 0; i < 5000 && !result; ++i) {
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    nap(1);
  }
  t.join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(served_on, me());
}

// The press makes DispatchMessageA enter the move loop, whose WM_ENTERSIZEMOVE releases the
// worker. Its send can then be answered only from inside that loop, and only afterwards does the
// worker drag and release, which ends the loop and lets the dispatch return.
TEST_F(Queue, CrossThreadSendIsServedInsideTheSystemMoveLoop) {
  HWND w = make_top("mover", 100, 100, 300, 200);
  pump();
  plat::test::wait_idle();
  std::atomic<bool> served{false}, in_loop{false};
  Recorder::get().set_handler([&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_ENTERSIZEMOVE) in_loop = true;
    if (msg == WM_USER + 9) served = true;
    return false;
  });
  std::thread t([&] {
    while (!in_loop) nap(1);
    SendMessageA(w, WM_USER + 9, 0, 0);
    // Only after the send was served does the user let go.
    plat::test::mouse_move(170, 130);
    plat::test::mouse_up();
  });
  RECT before;
  GetWindowRect(w, &before);
  // The window's top is at 100, so y 110 is 10 pixels down: below the 4-pixel frame and inside the
  // 19-pixel caption. Moving on to (170, 130) drags the window by 20 each way.
  plat::test::mouse_move(150, 110);  // on the caption
  plat::test::mouse_down();
  MSG m;
  while (!served || IsWindowVisible(w) == FALSE) {
    if (!GetMessageA(&m, nullptr, 0, 0)) break;
    DispatchMessageA(&m);  // the press starts the modal loop inside this dispatch
    // Once the send is served another GetMessageA could block with nothing left to wake it.
    if (served) break;
  }
  t.join();
  EXPECT_TRUE(served);
  EXPECT_EQ(Recorder::get().count(w, WM_EXITSIZEMOVE), 1);
  RECT after;
  GetWindowRect(w, &after);
  EXPECT_EQ(after.left - before.left, 20);
  EXPECT_EQ(after.top - before.top, 20);
}

TEST_F(Queue, SendTimeoutGivesUpOnAThreadThatNeverPumps) {
  // w needs no atomic: it is written before made is set and read only after made is seen.
  HWND w = nullptr;
  std::atomic<bool> made{false}, stop{false};
  std::thread t([&] {
    w = make_top("deaf");
    made = true;
    while (!stop) nap(1);
    // A window can be destroyed only by the thread that created it, so the worker does it after
    // stop.
    DestroyWindow(w);
  });
  while (!made) nap(1);
  DWORD_PTR r = 77;
  EXPECT_EQ(SendMessageTimeoutA(w, WM_USER, 0, 0, SMTO_NORMAL, 50, &r), 0);
  // The error code tells a timeout from a receiver that simply answered 0.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  // A notification does not wait at all.
  EXPECT_TRUE(SendNotifyMessageA(w, WM_USER, 0, 0));
  stop = true;
  t.join();
}

TEST_F(Queue, MessagesToADestroyedWindowFailQuietly) {
  HWND w = make_top();
  ASSERT_TRUE(DestroyWindow(w));
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
  // The error must be read straight after the failed post, before another call can change it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 0);
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_FALSE(InvalidateRect(w, nullptr, TRUE));
  EXPECT_FALSE(SetWindowTextA(w, "x"));
  EXPECT_EQ(GetWindowLongA(w, GWL_STYLE), 0);
  EXPECT_FALSE(SetTimer(w, 1, 10, nullptr));
  // A message posted before the window went is dropped, not dispatched.
  HWND v = make_top();
  // Nothing is pumped between the post and the destruction, so the message is still queued when
  // its window dies.
  PostMessageA(v, WM_USER + 5, 0, 0);
  DestroyWindow(v);
  Recorder::get().clear();
  pump();
  EXPECT_EQ(Recorder::get().count(nullptr, WM_USER + 5), 0);
}

VOID CALLBACK timer_proc(HWND, UINT, UINT_PTR id, DWORD);
std::atomic<DWORD> timer_thread{0};
std::atomic<int> timer_calls{0};
// Both counters are atomic because the thread that makes this call is exactly what the test has to
// find out.
VOID CALLBACK timer_proc(HWND, UINT msg, UINT_PTR id, DWORD) {
  if (msg == WM_TIMER && id == 7) {
    timer_thread = me();
    timer_calls++;
  }
}

TEST_F(Queue, TimerProcSetFromAWorkerRunsOnTheWindowsThread) {
  HWND w = make_top();
  std::thread t([&] { EXPECT_EQ(SetTimer(w, 7, 20, timer_proc), 7u); });
  t.join();
  // Up to ten 20 ms periods fit in here, but only one call is required, so a slow machine still
  // passes.
  pump_for(200);
  EXPECT_GE(timer_calls.load(), 1);
  EXPECT_EQ(timer_thread.load(), me());
  // WM_TIMER never reached the window procedure: the timer's procedure took it.
  EXPECT_EQ(Recorder::get().count(w, WM_TIMER), 0);
  std::thread k([&] { EXPECT_TRUE(KillTimer(w, 7)); });
  k.join();
  // The count is taken after the kill; four more periods of pumping must not change it.
  int calls = timer_calls;
  pump_for(80);
  EXPECT_EQ(timer_calls.load(), calls);
  EXPECT_FALSE(KillTimer(w, 7));
}

TEST_F(Queue, TimersFollowTheManualClockWithoutBursts) {
  HWND w = make_top();
  pump();
  plat::test::clock_manual(50'000'000);
  SetTimer(w, 3, 100, nullptr);
  pump();
  EXPECT_EQ(Recorder::get().count(w, WM_TIMER), 0);
  // 99 of the 100 ms have passed, so the timer is one step short; the next advance of 1 makes it
  // due.
  plat::test::clock_advance(99);
  pump();
  EXPECT_EQ(Recorder::get().count(w, WM_TIMER), 0);
  plat::test::clock_advance(1);
  pump();
  EXPECT_EQ(Recorder::get().count(w, WM_TIMER), 1);
  // Far behind: one WM_TIMER, not one per missed period.
  plat::test::clock_advance(1000);
  // Ten periods were skipped, yet the count rises only from 1 to 2.
  pump();
  EXPECT_EQ(Recorder::get().count(w, WM_TIMER), 2);
  plat::test::clock_real();
}

TEST_F(Queue, WaitMessageWakesOnlyForNewMessages) {
  HWND w = make_top();
  pump();
  PostMessageA(w, WM_USER + 1, 0, 0);
  MSG m;
  // A look at the queue that leaves the message makes it old news.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
  std::atomic<bool> returned{false};
  std::thread poster([&] {
    // The delay gives WaitMessage time to return wrongly for the old message; the check before the
    // new post would catch that.
    nap(100);
    EXPECT_FALSE(returned.load());
    PostMessageA(w, WM_USER + 2, 0, 0);
  });
  WaitMessage();
  returned = true;
  poster.join();
  pump();
}

}  // namespace

namespace {

TEST_F(Queue, MsgWaitWakesForObjectsMessagesAndTimeOut) {
  HWND w = make_top();
  pump();
  // Auto-reset: the wait that sees the signal consumes it, so the later waits cannot be satisfied
  // by the same SetEvent.
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 30, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
  std::thread t([&] {
    nap(20);
    SetEvent(ev);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
  t.join();
  std::thread p([&] {
    nap(20);
    PostMessageA(w, WM_USER, 0, 0);
  });
  // A message is reported as the index after the last handle: 1 with one handle, and 0 below where
  // no handles are passed.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  p.join();
  pump();
  // A send from another thread wakes it too, and is served by the next look.
  std::thread s([&] { SendMessageA(w, WM_USER + 1, 0, 0); });
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
  pump();
  s.join();
  EXPECT_EQ(Recorder::get().count(w, WM_USER + 1), 1);
  CloseHandle(ev);
}

}  // namespace

namespace {

TEST_F(Queue, ReplyMessageLetsTheSenderGoOnEarly) {
  HWND w = make_top();
  pump();
  std::atomic<bool> sender_back{false};
  bool in_send = false, back_before_return = false;
  Recorder::get().set_handler([&](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg != WM_USER + 11) return false;
    in_send = InSendMessage();
    ReplyMessage(5);
    // The handler stays in the call for up to 5 s until the sender reports back, which can happen
    // only if ReplyMessage released it.
    for (int i = 0; i < 5000 && !sender_back; ++i) nap(1);
    back_before_return = sender_back;
    *r = 9;  // too late: the sender has its answer
    return true;
  });
  LRESULT got = 0;
  std::thread t([&] {
    got = SendMessageA(w, WM_USER + 11, 0, 0);
    sender_back = true;
  });
  // The send is served inside pump(), so this thread must keep pumping until the sender is
  // through.
  while (!sender_back) {
    pump();
    nap(1);
  }
  t.join();
  EXPECT_TRUE(in_send);
  EXPECT_TRUE(back_before_return);
  EXPECT_EQ(got, 5);
  EXPECT_FALSE(InSendMessage());
}

// Under a manual clock a thread that pumps counts as settled only while it is
// held: sleeping to a clock time still ahead, or waiting for messages with
// none left. Work it does in between, however long, is waited for.
TEST_F(Queue, SettledOnlyWhileHeldBySleepOrAnEmptyQueueNeverAtWork) {
  plat::test::clock_manual(3000000);
  std::atomic<int> stage{0};
  std::atomic<DWORD> tid{0};
  auto work = [] {  // real time only, such as a slow machine takes
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    while (std::chrono::steady_clock::now() < until) {
    }
  };
  std::thread t([&] {
    MSG m;
    // The peek gives the thread a message queue before tid is published, so that later
    // PostThreadMessageA calls have somewhere to go.
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    tid = me();
    stage = 1;
    Sleep(50);
    work();
    stage = 2;
    GetMessageA(&m, nullptr, 0, 0);
    work();
    stage = 3;
    GetMessageA(&m, nullptr, 0, 0);
  });
  ASSERT_TRUE(plat::test::wait_until([&] { return stage >= 1; }));
  EXPECT_TRUE(plat::test::wait_settled(5000));
  plat::test::clock_advance(30);  // the sleep's end still ahead
  EXPECT_TRUE(plat::test::wait_settled(5000));
  EXPECT_EQ(stage, 1);
  // 30 + 30 = 60 passes the 50 of the sleep. The 150 ms of real work that follows must be waited
  // out, or stage would still read 1.
  plat::test::clock_advance(30);
  EXPECT_TRUE(plat::test::wait_settled(5000));
  EXPECT_EQ(stage, 2);
  PostThreadMessageA(tid, WM_USER, 0, 0);
  EXPECT_TRUE(plat::test::wait_settled(5000));
  EXPECT_EQ(stage, 3);
  // Any message would end the last GetMessageA; without one the join would hang.
  PostThreadMessageA(tid, WM_QUIT, 0, 0);
  t.join();
  plat::test::clock_real();
}

}  // namespace
