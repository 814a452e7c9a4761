// A serial port handle: the device in raw mode, a receive queue fed by an
// I/O thread, the error flags, the time-outs, the event mask and history,
// and the pending reads, writes and event wait.
//
// Every operation is an Op. Reads and writes are each served in order by
// service(), which any thread may run under the port's lock: the caller
// runs it once (what can complete at once does), then the I/O thread runs
// it whenever bytes arrive, the device can take more, or a time-out falls
// due. A synchronous caller waits for its Op; an overlapped one returns
// ERROR_IO_PENDING and the Op completes into its OVERLAPPED and event.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kernel/kobject.h"

namespace plat::comm {

struct Op {
  enum Kind { Read, Write, Wait } kind;
  OVERLAPPED* ov = nullptr;
  BYTE* rbuf = nullptr;
  const BYTE* wbuf = nullptr;
  DWORD want = 0, got = 0;
  DWORD* evmask = nullptr;
  uint64_t deadline = UINT64_MAX;  // total time-out, clock milliseconds
  DWORD interval = 0;              // read interval time-out, 0: none
  bool immediate = false;          // return with what is there
  bool any = false;                // return once one byte is there
  DWORD thread = 0;
  bool done = false;
  DWORD status = 0;
};

class Port : public FileLike {
 public:
  static constexpr Kind kKind = Kind::Kernel;
  static constexpr uint16_t kType = ktype::CommPort;

  Port(int fd, int com, bool overlapped);
  ~Port() override;
  void start();

  BOOL read(void* buffer, DWORD count, DWORD* done, OVERLAPPED* ov) override;
  BOOL write(const void* buffer, DWORD count, DWORD* done, OVERLAPPED* ov) override;
  void close() override;

  BOOL get_state(DCB* dcb);
  BOOL set_state(const DCB* dcb);
  BOOL get_timeouts(COMMTIMEOUTS* t);
  BOOL set_timeouts(const COMMTIMEOUTS* t);
  BOOL properties(COMMPROP* p);
  BOOL setup(DWORD in, DWORD out);
  BOOL clear_error(DWORD* errors, COMSTAT* stat);
  BOOL purge(DWORD flags);
  BOOL escape(DWORD func);
  BOOL modem_status(DWORD* status);
  BOOL set_mask(DWORD mask);
  BOOL get_mask(DWORD* mask);
  BOOL wait_event(DWORD* evmask, OVERLAPPED* ov);
  BOOL cancel(DWORD thread);
  // Waits until the operation behind ov is no longer pending.
  void wait_overlapped(OVERLAPPED* ov);

  // Tests: line errors as the device would report them, and the lines set.
  void inject(DWORD errors);
  void lines(BOOL* dtr, BOOL* rts, BOOL* brk);
  int com() const { return com_; }

 private:
  using Lock = std::unique_lock<std::mutex>;
  BOOL refuse(DWORD error);
  bool usable(DWORD* error) const;
  // Locks the port; false with the last error set when it is closed or gone.
  bool enter(Lock& lk);
  BOOL submit(const std::shared_ptr<Op>& op, DWORD* done, Lock& lk);
  void finish(Op& op, DWORD status);
  void fail_all(DWORD status, bool include_wait);
  void raise(DWORD events);
  void pull();
  void service();
  bool serve_read(Op& op, uint64_t now);
  bool serve_write(Op& op, uint64_t now);
  void vanish();
  uint64_t next_deadline() const;
  void wake();
  void io_loop();
  void apply_lines();
  void check_line_counters();

  const int com_;
  const bool overlapped_;
  int fd_;
  int wake_fd_ = -1;
  std::mutex m_;
  std::condition_variable cv_;
  std::thread io_;
  bool closed_ = false;
  bool gone_ = false;
  std::deque<BYTE> rx_;
  size_t rx_cap_ = 65536;
  DWORD in_queue_ = 4096, out_queue_ = 4096;
  uint64_t last_rx_ = 0;
  DWORD errors_ = 0;
  DCB dcb_{};
  COMMTIMEOUTS timeouts_{};
  DWORD mask_ = 0;
  DWORD history_ = 0;
  std::deque<std::shared_ptr<Op>> reads_, writes_;
  std::shared_ptr<Op> waiter_;
  bool dtr_ = false, rts_ = false, break_ = false;
  bool counters_ = false;  // the device reports line error counts
  int frame_ = 0, overrun_ = 0, parity_ = 0, brk_ = 0, buf_overrun_ = 0;
};

}  // namespace plat::comm
