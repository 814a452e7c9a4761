// Objects a thread can wait for (events, mutexes, semaphores, threads, and
// any waitable another area adds, such as a thread's message queue).
//
// All waitable state lives under one lock, wait_mutex(). A waitable says
// whether it is signalled for a given thread and what a successful wait
// takes from it (an auto-reset event resets, a mutex is owned, a semaphore
// counts down). To make a waitable of its own, an area derives from
// Waitable, changes the state that signalled() reads only while holding
// wait_mutex(), and calls notify_waiters() after each change that may
// signal it (or changes it inside with_wait_lock(), which notifies).
// wait_for() then waits for any or all of a set of waitables, with a
// time-out on the layer's clock: MsgWaitForMultipleObjects is wait_for()
// with the queue's waitable appended to the caller's objects.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <vector>

#include "kernel/handles.h"

namespace plat {

std::mutex& wait_mutex();
void notify_waiters();

template <class F>
auto with_wait_lock(F f) {
  struct Notify {
    ~Notify() { notify_waiters(); }
  } notify;
  std::lock_guard<std::mutex> lock(wait_mutex());
  return f();
}

struct Waitable : Object {
  // Both called with wait_mutex() held; must not block or call out.
  virtual bool signalled(DWORD thread_id) const = 0;
  virtual void acquire(DWORD thread_id) { (void)thread_id; }
  // True when the wait that acquired it got it abandoned (a mutex whose
  // owner ended); cleared by acquire().
  virtual bool abandoned() const { return false; }
};

// Waits until one (all == false) or every (all == true) object is
// signalled, or the time-out (milliseconds, INFINITE) passes on the layer's
// clock. Returns WAIT_OBJECT_0 + i (the lowest signalled index when any),
// WAIT_ABANDONED_0 + i, or WAIT_TIMEOUT. With all == true the objects are
// taken together, never one by one.
DWORD wait_for(const std::vector<std::shared_ptr<Waitable>>& objects, bool all, DWORD timeout_ms);

// The waitable behind a handle (including the current-thread pseudo handle),
// else null.
std::shared_ptr<Waitable> lookup_waitable(HANDLE h);

}  // namespace plat
