// Threads, events, mutexes, semaphores, waits, critical sections, Sleep.
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>

#include "kernel/clock.h"
#include "kernel/waitable.h"

namespace plat {
namespace {

std::condition_variable& wait_cv() {
  static auto* cv = new std::condition_variable;
  return *cv;
}

const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

struct ThreadObject : Waitable {
  static constexpr Kind kKind = Kind::Kernel;
  static constexpr uint16_t kType = ktype::Thread;
  DWORD id = 0;
  bool done = false;            // under wait_mutex()
  bool suspended = false;       // under wait_mutex()
  DWORD exit_code = STILL_ACTIVE;
  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID param = nullptr;
  bool signalled(DWORD) const override { return done; }
};

std::atomic<DWORD> next_thread_id{1000};
thread_local DWORD this_thread_id = 0;
thread_local std::shared_ptr<ThreadObject> this_thread;
thread_local DWORD exit_thread_code = 0;

DWORD current_id() {
  if (!this_thread_id) this_thread_id = next_thread_id.fetch_add(4);
  return this_thread_id;
}

std::shared_ptr<ThreadObject> current_thread_object() {
  if (!this_thread) {
    this_thread = std::make_shared<ThreadObject>();
    this_thread->id = current_id();
  }
  return this_thread;
}

std::shared_ptr<ThreadObject> lookup_thread(HANDLE h) {
  if (h == kCurrentThread) return current_thread_object();
  return lookup<ThreadObject>(h);
}

void* thread_main(void* arg) {
  auto self = *static_cast<std::shared_ptr<ThreadObject>*>(arg);
  delete static_cast<std::shared_ptr<ThreadObject>*>(arg);
  this_thread_id = self->id;
  this_thread = self;
  {
    std::unique_lock<std::mutex> lock(wait_mutex());
    wait_cv().wait(lock, [&] { return !self->suspended; });
  }
  // Marks the thread ended also when it leaves through ExitThread, which
  // unwinds the stack.
  struct Finish {
    ThreadObject* t;
    DWORD* code;
    ~Finish() {
      with_wait_lock([&] {
        t->exit_code = *code;
        t->done = true;
      });
    }
  };
  DWORD code = 0;
  exit_thread_code = 0;
  {
    Finish finish{self.get(), &code};
    struct CodeOnUnwind {
      DWORD* code;
      bool returned = false;
      ~CodeOnUnwind() {
        if (!returned) *code = exit_thread_code;
      }
    } on_unwind{&code};
    code = self->start(self->param);
    on_unwind.returned = true;
  }
  this_thread.reset();
  return nullptr;
}

struct EventObject : Waitable {
  static constexpr Kind kKind = Kind::Kernel;
  static constexpr uint16_t kType = ktype::Event;
  bool manual = false;
  bool state = false;
  bool signalled(DWORD) const override { return state; }
  void acquire(DWORD) override {
    if (!manual) state = false;
  }
};

struct MutexObject : Waitable {
  static constexpr Kind kKind = Kind::Kernel;
  static constexpr uint16_t kType = ktype::Mutex;
  DWORD owner = 0;
  DWORD count = 0;
  bool signalled(DWORD tid) const override { return owner == 0 || owner == tid; }
  void acquire(DWORD tid) override {
    owner = tid;
    ++count;
  }
};

struct SemaphoreObject : Waitable {
  static constexpr Kind kKind = Kind::Kernel;
  static constexpr uint16_t kType = ktype::Semaphore;
  LONG count = 0;
  LONG max = 0;
  bool signalled(DWORD) const override { return count > 0; }
  void acquire(DWORD) override { --count; }
};

struct CsImpl {
  pthread_mutex_t m;
};
static_assert(sizeof(CsImpl) <= sizeof(CRITICAL_SECTION));
CsImpl* cs_impl(LPCRITICAL_SECTION cs) { return reinterpret_cast<CsImpl*>(cs->opaque); }

}  // namespace

std::mutex& wait_mutex() {
  static auto* m = new std::mutex;
  return *m;
}

void notify_waiters() { wait_cv().notify_all(); }

std::shared_ptr<Waitable> lookup_waitable(HANDLE h) {
  if (h == kCurrentThread) return current_thread_object();
  auto obj = handles(Kind::Kernel).find(handle_value(h));
  return std::dynamic_pointer_cast<Waitable>(obj);
}

DWORD wait_for(const std::vector<std::shared_ptr<Waitable>>& objects, bool all, DWORD timeout_ms) {
  uint64_t deadline = clock_deadline(timeout_ms);
  DWORD tid = current_id();
  std::unique_lock<std::mutex> lock(wait_mutex());
  size_t found = 0;
  auto ready = [&] {
    if (all) {
      for (auto& o : objects)
        if (!o->signalled(tid)) return false;
      return true;
    }
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i]->signalled(tid)) {
        found = i;
        return true;
      }
    return false;
  };
  if (!wait_until_clock(lock, wait_cv(), deadline, ready)) return WAIT_TIMEOUT;
  DWORD result = WAIT_OBJECT_0 + static_cast<DWORD>(found);
  if (all) {
    bool abandoned = false;
    for (auto& o : objects) {
      abandoned |= o->abandoned();
      o->acquire(tid);
    }
    return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
  }
  if (objects[found]->abandoned()) result = WAIT_ABANDONED_0 + static_cast<DWORD>(found);
  objects[found]->acquire(tid);
  return result;
}

}  // namespace plat

using namespace plat;

// ---- Waits ------------------------------------------------------------------

DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD ms) { return WaitForMultipleObjects(1, &h, FALSE, ms); }

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* hs, BOOL all, DWORD ms) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !hs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<Waitable>> objs;
  for (DWORD i = 0; i < count; ++i) {
    auto w = lookup_waitable(hs[i]);
    if (!w) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objs.push_back(std::move(w));
  }
  return wait_for(objs, all != FALSE, ms);
}

void WINAPI Sleep(DWORD ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(m);
  wait_until_clock(lock, cv, clock_deadline(ms), [] { return false; });
}

// ---- Threads ----------------------------------------------------------------

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stack, LPTHREAD_START_ROUTINE start, LPVOID param,
                           DWORD flags, LPDWORD id_out) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto t = std::make_shared<ThreadObject>();
  t->id = next_thread_id.fetch_add(4);
  t->start = start;
  t->param = param;
  t->suspended = (flags & CREATE_SUSPENDED) != 0;
  HANDLE h = publish<ThreadObject, HANDLE>(t);
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stack >= 65536) pthread_attr_setstacksize(&attr, stack);
  pthread_t th;
  auto* arg = new std::shared_ptr<ThreadObject>(t);
  int rc = pthread_create(&th, &attr, thread_main, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    handles(Kind::Kernel).erase(handle_value(h));
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (id_out) *id_out = t->id;
  return h;
}

DWORD WINAPI ResumeThread(HANDLE h) {
  auto t = lookup_thread(h);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  return with_wait_lock([&] {
    DWORD was = t->suspended ? 1 : 0;
    t->suspended = false;
    return was;
  });
}

void WINAPI ExitThread(DWORD code) {
  exit_thread_code = code;
  pthread_exit(nullptr);
}

BOOL WINAPI GetExitCodeThread(HANDLE h, LPDWORD code) {
  auto t = lookup_thread(h);
  if (!t || !code) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(wait_mutex());
  *code = t->done ? t->exit_code : STILL_ACTIVE;
  return TRUE;
}

DWORD WINAPI GetCurrentThreadId(void) { return current_id(); }
HANDLE WINAPI GetCurrentThread(void) { return kCurrentThread; }

DWORD WINAPI GetThreadId(HANDLE h) {
  auto t = lookup_thread(h);
  if (!t) SetLastError(ERROR_INVALID_HANDLE);
  return t ? t->id : 0;
}

BOOL WINAPI SetThreadPriority(HANDLE h, int priority) {
  auto t = lookup_thread(h);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  t->priority = priority;
  return TRUE;
}

int WINAPI GetThreadPriority(HANDLE h) {
  auto t = lookup_thread(h);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  return t->priority;
}

// ---- Events, mutexes, semaphores -------------------------------------------

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manual, BOOL initial, LPCSTR) {
  auto e = std::make_shared<EventObject>();
  e->manual = manual != FALSE;
  e->state = initial != FALSE;
  HANDLE h = publish<EventObject, HANDLE>(e);
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

static BOOL set_event_state(HANDLE h, bool state) {
  auto e = lookup<EventObject>(h);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Only an event that becomes signalled has waiters to wake.
  bool raised;
  {
    std::lock_guard<std::mutex> lock(wait_mutex());
    raised = state && !e->state;
    e->state = state;
  }
  if (raised) notify_waiters();
  return TRUE;
}

BOOL WINAPI SetEvent(HANDLE h) { return set_event_state(h, true); }
BOOL WINAPI ResetEvent(HANDLE h) { return set_event_state(h, false); }

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL owned, LPCSTR) {
  auto m = std::make_shared<MutexObject>();
  if (owned) {
    m->owner = current_id();
    m->count = 1;
  }
  HANDLE h = publish<MutexObject, HANDLE>(m);
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

BOOL WINAPI ReleaseMutex(HANDLE h) {
  auto m = lookup<MutexObject>(h);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD tid = current_id();
  bool ok = with_wait_lock([&] {
    if (m->owner != tid || m->count == 0) return false;
    if (--m->count == 0) m->owner = 0;
    return true;
  });
  if (!ok) SetLastError(ERROR_NOT_OWNER);
  return ok;
}

HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initial, LONG max, LPCSTR) {
  if (max <= 0 || initial < 0 || initial > max) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto s = std::make_shared<SemaphoreObject>();
  s->count = initial;
  s->max = max;
  HANDLE h = publish<SemaphoreObject, HANDLE>(s);
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

BOOL WINAPI ReleaseSemaphore(HANDLE h, LONG n, LPLONG previous) {
  auto s = lookup<SemaphoreObject>(h);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (n <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool ok = with_wait_lock([&] {
    if (s->count > s->max - n) return false;
    if (previous) *previous = s->count;
    s->count += n;
    return true;
  });
  if (!ok) SetLastError(ERROR_TOO_MANY_POSTS);
  return ok;
}

// ---- Critical sections ------------------------------------------------------

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&cs_impl(cs)->m, &attr);
  pthread_mutexattr_destroy(&attr);
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD) {
  InitializeCriticalSection(cs);
  return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_lock(&cs_impl(cs)->m); }
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return pthread_mutex_trylock(&cs_impl(cs)->m) == 0; }
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_unlock(&cs_impl(cs)->m); }
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(&cs_impl(cs)->m); }
