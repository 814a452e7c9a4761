// Per-thread message queues: posting, sending across threads, retrieval in
// the platform's order (sent, posted, input, quit, paint, timers).
#include <algorithm>
#include <chrono>

#include <winclip.h>

#include "kernel/clock.h"
#include "kernel/waitable.h"
#include "user/clock.h"
#include "user/input.h"
#include "user/wm.h"

namespace plat::wm {

std::mutex& mu() {
  static auto* m = new std::mutex;
  return *m;
}

namespace {

std::map<DWORD, std::shared_ptr<Queue>>& queues() {
  static auto* q = new std::map<DWORD, std::shared_ptr<Queue>>;
  return *q;
}

void thread_ended(DWORD tid);

// Ends the thread's queue and windows when the thread leaves.
struct ThreadGuard {
  DWORD tid = 0;
  ~ThreadGuard() {
    if (tid) thread_ended(tid);
  }
};
thread_local ThreadGuard guard;

void finish(Sent& s, LRESULT r) {
  if (s.done) return;
  s.done = true;
  s.result = r;
  if (s.reply_to) s.reply_to->cv.notify_all();
}

bool in_range(UINT m, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (m >= lo && m <= hi); }

bool window_matches(HWND filter, HWND h) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return h == nullptr;
  if (h == filter) return true;
  Window* w = win(h);
  Window* f = win(filter);
  for (; w && f; w = w->parent)
    if (w == f) return true;
  return false;
}

void thread_ended(DWORD tid) {
  Exposure e;  // what the windows covered is shown again
  {
    Lock lock(mu());
    auto it = queues().find(tid);
    if (it == queues().end()) return;
    auto q = it->second;
    q->gone = true;
    for (auto& s : q->sent) finish(*s, 0);
    q->sent.clear();
    queues().erase(it);
    // The thread's windows go with it, without their procedures: the code
    // that made them may be gone too.
    std::vector<HWND> mine;
    for (Window* w : all_windows())
      if (w->thread == tid && !w->dead) mine.push_back(w->self);
    for (HWND h : mine)
      if (Window* w = win_ref(h).get()) discard_window_locked(w);
  }
  e.commit();
}

}  // namespace

namespace {
// Signalled while something new waits on the queue.
struct QueueWaitable : Waitable {
  Queue* q;
  explicit QueueWaitable(Queue* q) : q(q) {}
  bool signalled(DWORD) const override { return q->wake; }
};
}  // namespace

void discard_window_locked(Window* w) {
  std::vector<Window*> sub{w};
  for (size_t i = 0; i < sub.size(); ++i)
    for (Window* c : sub[i]->children) sub.push_back(c);
  auto& sib = w->parent->children;
  sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  std::vector<std::shared_ptr<Window>> hold;  // alive until every one is gone
  for (Window* d : sub) hold.push_back(win_ref(d->self));
  for (Window* d : sub) {
    forget_window_input(d);
    kill_window_timers_locked(d->self);
    if (auto q = queue_of(d->thread)) {
      if (q->focus == d->self) q->focus = nullptr;
      if (q->active == d->self) q->active = nullptr;
    }
    d->dead = true;
    if (d->cls) d->cls->windows--;
    handles(Kind::User).erase(handle_value(d->self), utype::Window);
  }
}

std::shared_ptr<Queue> my_queue() {
  DWORD tid = current_thread();
  auto& m = queues();
  auto it = m.find(tid);
  if (it != m.end()) return it->second;
  auto q = std::make_shared<Queue>();
  q->thread = tid;
  q->waitable = std::make_shared<QueueWaitable>(q.get());
  m[tid] = q;
  guard.tid = tid;
  return q;
}

std::shared_ptr<Queue> queue_of(DWORD thread) {
  auto it = queues().find(thread);
  return it == queues().end() ? nullptr : it->second;
}


void wake(Queue& q) {
  with_wait_lock([&] { q.wake = true; });
  q.cv.notify_all();
}

void queue_input(Lock&, DWORD thread, Input in, bool front) {
  static uint64_t next_seq = 1;
  auto q = queue_of(thread);
  if (!q) return;
  if (!in.seq) in.seq = next_seq++;
  if (front)
    q->input.push_front(in);
  else
    q->input.push_back(in);
  wake(*q);
}

void wake_all() {
  Lock lock(mu());
  for (auto& [tid, q] : queues()) q->cv.notify_all();
}

LRESULT call_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Lock lock(mu());
  auto ref = win_ref(hwnd);
  if (!ref) return 0;
  WNDPROC p = ref->proc;
  lock.unlock();
  return p ? p(hwnd, msg, wp, lp) : DefWindowProcA(hwnd, msg, wp, lp);
}

void serve_sent(Lock& lock, const std::shared_ptr<Queue>& q) {
  while (!q->sent.empty()) {
    auto s = q->sent.front();
    q->sent.pop_front();
    q->serving.push_back(s);
    lock.unlock();
    LRESULT r = call_proc(s->hwnd, s->msg, s->wp, s->lp);
    lock.lock();
    q->serving.pop_back();
    finish(*s, r);
  }
}

namespace {

// Sends with an optional time-out (ms, -1 none). Returns false on time-out or
// when the window is gone.
bool send_wait(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, long timeout, LRESULT* result) {
  Lock lock(mu());
  Window* w = win(hwnd);
  *result = 0;
  if (!w) return false;
  if (w->thread == current_thread() || w->thread == 0) {
    lock.unlock();
    *result = call_proc(hwnd, msg, wp, lp);
    return true;
  }
  auto target = queue_of(w->thread);
  if (!target) return false;
  auto q = my_queue();
  auto s = std::make_shared<Sent>();
  *s = Sent{hwnd, msg, wp, lp, q->thread, true, false, 0, q};
  target->sent.push_back(s);
  wake(*target);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout < 0 ? 0 : timeout);
  while (!s->done) {
    serve_sent(lock, q);
    if (s->done) break;
    if (timeout < 0) {
      q->cv.wait(lock);
    } else if (q->cv.wait_until(lock, until) == std::cv_status::timeout && !s->done) {
      auto it = std::find(target->sent.begin(), target->sent.end(), s);
      if (it != target->sent.end()) target->sent.erase(it);
      s->reply_to = nullptr;
      s->done = true;
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
  }
  *result = s->result;
  return true;
}

}  // namespace

LRESULT send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r = 0;
  send_wait(hwnd, msg, wp, lp, -1, &r);
  return r;
}

void notify(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w) return;
  if (w->thread == current_thread() || w->thread == 0) {
    lock.unlock();
    call_proc(hwnd, msg, wp, lp);
    return;
  }
  auto target = queue_of(w->thread);
  if (!target) return;
  auto s = std::make_shared<Sent>();
  *s = Sent{hwnd, msg, wp, lp, current_thread(), false, false, 0, nullptr};
  target->sent.push_back(s);
  wake(*target);
}

namespace {

// One look at the queue in the platform's order. Sent messages are served on
// the way. Returns true with *out filled when a message matched.
bool look(Lock& lock, const std::shared_ptr<Queue>& q, MSG* out, HWND hwnd, UINT lo, UINT hi, UINT flags) {
  bool remove = flags & PM_REMOVE;
  serve_sent(lock, q);
  q->wake = false;
  for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
    if (!in_range(it->message, lo, hi) || !window_matches(hwnd, it->hwnd)) continue;
    *out = *it;
    if (remove) q->posted.erase(it);
    return true;
  }
  // Input is routed to this thread one event at a time; dropped or swallowed
  // events make way for the next.
  for (bool more = true; more;) {
    more = route_input(lock, q);
    // Input: each record is hit-tested (mouse) or routed (keys) on its turn;
    // that may send messages, so the record is found again afterwards.
    for (size_t i = 0; i < q->input.size();) {
      Input in = q->input[i];
      uint64_t seq = in.seq;
      auto find = [&] {
        return std::find_if(q->input.begin(), q->input.end(), [&](const Input& x) { return x.seq == seq; });
      };
      MSG m{};
      bool keep = cook_input(lock, q, in, remove, &m);
      auto it = find();
      if (it == q->input.end()) {
        i = 0;
        continue;
      }
      size_t pos = static_cast<size_t>(it - q->input.begin());
      if (!keep) {
        q->input.erase(it);
        i = pos;
        continue;
      }
      *it = in;
      if (!in_range(m.message, lo, hi) || !window_matches(hwnd, m.hwnd)) {
        i = pos + 1;
        continue;
      }
      if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST && !key_filter(lock, q, m, remove)) {
        it = find();
        if (it != q->input.end()) q->input.erase(it);
        i = 0;
        continue;
      }
      if (remove) {
        it = find();
        if (it != q->input.end()) q->input.erase(it);
      }
      q->wake = false;
      *out = m;
      return true;
    }
  }
  if (q->quit && q->posted.empty() && in_range(WM_QUIT, lo, hi)) {
    *out = MSG{};
    out->message = WM_QUIT;
    out->wParam = static_cast<WPARAM>(q->quit_code);
    out->time = now();
    out->pt = cursor_pos();
    if (remove) q->quit = false;
    return true;
  }
  if (in_range(WM_PAINT, lo, hi)) {
    for (Window* w : all_windows()) {
      if (w->thread != q->thread || !needs_paint(w) || !window_matches(hwnd, w->self)) continue;
      *out = MSG{};
      out->hwnd = w->self;
      out->message = WM_PAINT;
      out->time = now();
      out->pt = cursor_pos();
      if (remove) w->internal_paint = false;
      return true;
    }
  }
  if (in_range(WM_TIMER, lo, hi) && take_timer(q->thread, hwnd, now(), out, remove)) return true;
  return false;
}

void note_retrieved(Queue& q, const MSG& m, bool remove) {
  q.last = m;
  if (!remove) return;
  auto set_key = [&](int vk, bool down) {
    BYTE& k = q.keys[vk & 0xFF];
    if (down) {
      if (!(k & 0x80)) k ^= 1;  // toggled on each press
      k |= 0x80;
    } else {
      k &= static_cast<BYTE>(~0x80);
    }
  };
  switch (m.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: set_key(static_cast<int>(m.wParam), true); break;
    case WM_KEYUP: case WM_SYSKEYUP: set_key(static_cast<int>(m.wParam), false); break;
    default: break;
  }
  if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
    WPARAM mk = m.wParam;
    set_key(VK_LBUTTON, mk & MK_LBUTTON);
    set_key(VK_RBUTTON, mk & MK_RBUTTON);
    set_key(VK_MBUTTON, mk & MK_MBUTTON);
  }
}

// Waits for something new on the queue, or for the next timer.
void wait_queue(Lock& lock, const std::shared_ptr<Queue>& q) {
  if (q->wake || !q->sent.empty()) return;
  long ms = next_timer_wait(q->thread, now());
  q->waiting = true;
  if (ms < 0 || clock_manual()) {
    q->cv.wait(lock);
  } else {
    q->cv.wait_for(lock, std::chrono::milliseconds(ms));
  }
  q->waiting = false;
}

}  // namespace

bool peek_message(MSG* out, HWND hwnd, UINT lo, UINT hi, UINT flags, bool block) {
  Lock lock(mu());
  auto q = my_queue();
  q->pumps = true;
  for (;;) {
    MSG m{};
    if (look(lock, q, &m, hwnd, lo, hi, flags)) {
      note_retrieved(*q, m, flags & PM_REMOVE);
      if (out) *out = m;
      return true;
    }
    if (!block) return false;
    wait_queue(lock, q);
  }
}

bool modal_message(MSG* m) {
  if (!peek_message(m, nullptr, 0, 0, PM_REMOVE, true)) return false;
  if (m->message != WM_QUIT) return true;
  PostQuitMessage(static_cast<int>(m->wParam));  // left for the loop outside
  return false;
}

bool queues_idle() {
  Lock lock(mu());
  if (raw_input_waiting()) return false;
  auto all = all_windows();
  for (auto& [tid, q] : queues()) {
    if (!q->pumps) continue;
    // The caller itself is not waiting, but must have nothing left either.
    if ((!q->waiting && tid != current_thread()) || !q->posted.empty() || !q->sent.empty() || !q->input.empty() || q->quit) return false;
    if (next_timer_wait(tid, now()) == 0) return false;
    for (Window* w : all)
      if (w->thread == tid && needs_paint(w)) return false;
  }
  return true;
}

bool queues_settled() {
  Lock lock(mu());
  const uint64_t clock = plat::clock_now();
  auto all = all_windows();
  bool someone_looks = false;  // a thread waiting for messages routes the input still raw
  for (auto& [tid, q] : queues()) {
    if (!q->pumps) continue;
    const bool queued = !q->posted.empty() || !q->sent.empty() || !q->input.empty() || q->quit;
    if (tid == current_thread()) {
      if (queued) return false;
      continue;
    }
    uint64_t deadline = 0;
    const bool timed = plat::clock_wait_of(tid, &deadline);
    if (timed && deadline != plat::kNoDeadline && deadline <= clock) return false;  // about to wake
    if (q->waiting) {
      // Its wait ends on anything queued, a due timer or a window to paint.
      if (queued || q->wake || next_timer_wait(tid, now()) == 0) return false;
      for (Window* w : all)
        if (w->thread == tid && needs_paint(w)) return false;
      someone_looks = true;
      continue;
    }
    // Sleeping, or waiting for an object: held until the clock reaches the
    // deadline, whatever is queued meanwhile.
    if (!timed) return false;
  }
  return !(someone_looks && raw_input_waiting());
}

}  // namespace plat::wm

using namespace plat::wm;
using plat::Waitable;
using plat::lookup_waitable;
using plat::wait_for;
using plat::clock_deadline;
using plat::clock_now;

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi) {
  MSG m{};
  peek_message(&m, hwnd, lo, hi, PM_REMOVE, true);
  if (msg) *msg = m;
  return m.message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi, UINT flags) {
  return peek_message(msg, hwnd, lo, hi, flags, false) ? TRUE : FALSE;
}

BOOL WINAPI WaitMessage(void) {
  Lock lock(mu());
  auto q = my_queue();
  q->pumps = true;
  for (;;) {
    serve_sent(lock, q);
    if (q->wake || timer_unannounced(q->thread, now())) {
      q->wake = false;
      return TRUE;
    }
    wait_queue(lock, q);
  }
}

DWORD WINAPI GetQueueStatus(UINT flags) {
  Lock lock(mu());
  auto q = my_queue();
  DWORD s = 0;
  if (!q->posted.empty()) s |= QS_POSTMESSAGE;
  if (!q->sent.empty()) s |= QS_SENDMESSAGE;
  for (auto& in : q->input) s |= (in.msg >= WM_KEYFIRST && in.msg <= WM_KEYLAST) ? QS_KEY : in.msg == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON;
  for (Window* w : all_windows())
    if (w->thread == q->thread && needs_paint(w)) s |= QS_PAINT;
  if (next_timer_wait(q->thread, now()) == 0) s |= QS_TIMER;
  s &= flags;
  return (s << 16) | s;
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!hwnd) return PostThreadMessageA(current_thread(), msg, wp, lp);
  Lock lock(mu());
  std::vector<Window*> targets;
  if (hwnd == HWND_BROADCAST) {
    targets = desktop()->children;
  } else {
    Window* w = win(hwnd);
    if (!w) return FALSE;
    targets.push_back(w);
  }
  for (Window* w : targets) {
    auto q = queue_of(w->thread);
    if (!q) continue;
    MSG m{w->self, msg, wp, lp, now(), cursor_pos()};
    q->posted.push_back(m);
    wake(*q);
  }
  return TRUE;
}

BOOL WINAPI PostThreadMessageA(DWORD tid, UINT msg, WPARAM wp, LPARAM lp) {
  Lock lock(mu());
  auto q = tid == current_thread() ? my_queue() : queue_of(tid);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  q->posted.push_back(MSG{nullptr, msg, wp, lp, now(), cursor_pos()});
  wake(*q);
  return TRUE;
}

LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> tops;
    {
      Lock lock(mu());
      for (Window* w : desktop()->children) tops.push_back(w->self);
    }
    for (HWND h : tops) send(h, msg, wp, lp);
    return 0;
  }
  return send(hwnd, msg, wp, lp);
}

LRESULT WINAPI SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT flags, UINT timeout,
                                   DWORD_PTR* result) {
  LRESULT r = 0;
  bool ok = send_wait(hwnd, msg, wp, lp, static_cast<long>(timeout), &r);
  if (result) *result = static_cast<DWORD_PTR>(r);
  return ok ? 1 : 0;
}

BOOL WINAPI SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  {
    Lock lock(mu());
    if (!win(hwnd)) return FALSE;
  }
  notify(hwnd, msg, wp, lp);
  return TRUE;
}

UINT WINAPI RegisterWindowMessageA(LPCSTR name) { return RegisterClipboardFormatA(name); }

void WINAPI PostQuitMessage(int code) {
  Lock lock(mu());
  auto q = my_queue();
  q->quit = true;
  q->quit_code = code;
  wake(*q);
}

BOOL WINAPI InSendMessage(void) { return (InSendMessageEx(nullptr) & ISMEX_SEND) ? TRUE : FALSE; }

DWORD WINAPI InSendMessageEx(LPVOID) {
  Lock lock(mu());
  auto q = my_queue();
  if (q->serving.empty()) return ISMEX_NOSEND;
  auto& s = q->serving.back();
  DWORD r = s->wants_reply ? ISMEX_SEND : ISMEX_NOTIFY;
  if (s->done) r |= ISMEX_REPLIED;
  return r;
}

BOOL WINAPI ReplyMessage(LRESULT result) {
  Lock lock(mu());
  auto q = my_queue();
  if (q->serving.empty() || q->serving.back()->done || !q->serving.back()->wants_reply) return FALSE;
  finish(*q->serving.back(), result);
  return TRUE;
}

LONG WINAPI GetMessageTime(void) {
  Lock lock(mu());
  return static_cast<LONG>(my_queue()->last.time);
}

DWORD WINAPI GetMessagePos(void) {
  Lock lock(mu());
  POINT p = my_queue()->last.pt;
  return static_cast<DWORD>(MAKELONG(p.x, p.y));
}

LPARAM WINAPI GetMessageExtraInfo(void) { return 0; }

LRESULT WINAPI DispatchMessageA(const MSG* m) {
  if (!m) return 0;
  if (m->message == WM_TIMER && m->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(m->lParam);
    proc(m->hwnd, WM_TIMER, m->wParam, now());
    return 0;
  }
  if (!m->hwnd) return 0;
  {
    Lock lock(mu());
    if (!win(m->hwnd)) return 0;
  }
  return call_proc(m->hwnd, m->message, m->wParam, m->lParam);
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD n, const HANDLE* objects, BOOL all, DWORD ms, DWORD mask) {
  (void)mask;
  std::vector<std::shared_ptr<Waitable>> waits;
  for (DWORD i = 0; i < n; ++i) {
    auto w = objects ? lookup_waitable(objects[i]) : nullptr;
    if (!w) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    waits.push_back(std::move(w));
  }
  std::shared_ptr<Queue> q;
  {
    Lock lock(mu());
    q = my_queue();
    q->pumps = true;
    serve_sent(lock, q);
    waits.push_back(std::static_pointer_cast<Waitable>(q->waitable));
  }
  uint64_t deadline = clock_deadline(ms);
  for (;;) {
    DWORD wait_ms = ms == INFINITE ? INFINITE : static_cast<DWORD>(deadline > clock_now() ? deadline - clock_now() : 0);
    {
      Lock lock(mu());
      if (!all && timer_unannounced(q->thread, now())) {
        wake(*q);
      }
      long t = next_timer_wait(q->thread, now());
      if (t >= 0 && (wait_ms == INFINITE || static_cast<DWORD>(t) < wait_ms)) wait_ms = static_cast<DWORD>(t);
      q->waiting = true;
    }
    DWORD r = wait_for(waits, all, wait_ms);
    Lock lock(mu());
    q->waiting = false;
    if (r == WAIT_OBJECT_0 + n) q->wake = false;
    if (r != WAIT_TIMEOUT || (ms != INFINITE && clock_now() >= deadline)) return r;
    if (!all && timer_unannounced(q->thread, now())) {
      q->wake = false;
      return WAIT_OBJECT_0 + n;
    }
  }
}
