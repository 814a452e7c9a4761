#include "comm/port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>


namespace plat::comm {
namespace {

// A device that has gone away (USB unplugged, the other end of a
// pseudo-terminal closed) fails every call with this, as an unplugged USB
// serial port does.
constexpr DWORD kGoneError = ERROR_GEN_FAILURE;
constexpr uint64_t kNoDeadline = UINT64_MAX;

// Time-outs measure gaps on a real line, so they run on real time even when
// a test drives the layer's clock by hand (a read on the timer thread would
// otherwise wait for a clock that waits for it).
uint64_t real_ms() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void store_status(OVERLAPPED* ov, DWORD status, DWORD bytes) {
  __atomic_store_n(&ov->InternalHigh, static_cast<ULONG_PTR>(bytes), __ATOMIC_SEQ_CST);
  __atomic_store_n(&ov->Internal, static_cast<ULONG_PTR>(status), __ATOMIC_SEQ_CST);
}

speed_t speed_of(DWORD baud) {
  static const struct {
    DWORD baud;
    speed_t speed;
  } table[] = {{110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
               {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
               {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
  for (const auto& t : table)
    if (t.baud == baud) return t.speed;
  return 0;
}

}  // namespace

Port::Port(int fd, int com, bool overlapped) : com_(com), overlapped_(overlapped), fd_(fd) {
  dcb_.DCBlength = sizeof(DCB);
  dcb_.BaudRate = CBR_9600;
  dcb_.fBinary = 1;
  dcb_.fDtrControl = DTR_CONTROL_ENABLE;
  dcb_.fRtsControl = RTS_CONTROL_ENABLE;
  dcb_.fTXContinueOnXoff = 1;
  dcb_.XonLim = 2048;
  dcb_.XoffLim = 512;
  dcb_.ByteSize = 8;
  dcb_.Parity = NOPARITY;
  dcb_.StopBits = ONESTOPBIT;
  dcb_.XonChar = 0x11;
  dcb_.XoffChar = 0x13;
  // Raw whatever the DCB says: no echo, no line-end or flow-control
  // translation, no signals; bytes pass unchanged both ways.
  termios t{};
  if (tcgetattr(fd_, &t) == 0) {
    cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK | BRKINT);
    t.c_iflag |= IGNBRK;
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &t);
  }
  serial_icounter_struct c{};
  if (ioctl(fd_, TIOCGICOUNT, &c) == 0) {
    counters_ = true;
    frame_ = c.frame, overrun_ = c.overrun, parity_ = c.parity, brk_ = c.brk, buf_overrun_ = c.buf_overrun;
  }
  dtr_ = rts_ = true;
  apply_lines();
}

Port::~Port() { close(); }

void Port::start() {
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  io_ = std::thread([this] { io_loop(); });
}

void Port::close() {
  {
    Lock lk(m_);
    if (closed_) return;
    closed_ = true;
    fail_all(ERROR_OPERATION_ABORTED, true);
  }
  wake();
  if (io_.joinable()) io_.join();
  if (wake_fd_ >= 0) ::close(wake_fd_);
  wake_fd_ = -1;
  if (fd_ >= 0) {
    // The exclusive mode stays on the terminal after the last close: drop
    // it, or nobody but root could open the device again.
    ioctl(fd_, TIOCNXCL);
    flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  fd_ = -1;
}

void Port::wake() {
  if (wake_fd_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
  }
}

BOOL Port::refuse(DWORD error) {
  SetLastError(error);
  return FALSE;
}

bool Port::enter(Lock& lk) {
  lk = Lock(m_);
  DWORD err;
  if (usable(&err)) return true;
  SetLastError(err);
  return false;
}

bool Port::usable(DWORD* error) const {
  if (closed_) *error = ERROR_INVALID_HANDLE;
  else if (gone_) *error = kGoneError;
  else return true;
  return false;
}

void Port::finish(Op& op, DWORD status) {
  op.done = true;
  op.status = status;
  if (op.ov) {
    store_status(op.ov, status, op.kind == Op::Wait ? 0 : op.got);
    if (op.ov->hEvent) SetEvent(op.ov->hEvent);
  }
  cv_.notify_all();
}

void Port::fail_all(DWORD status, bool include_wait) {
  for (auto* q : {&reads_, &writes_}) {
    for (auto& op : *q) finish(*op, status);
    q->clear();
  }
  if (include_wait && waiter_) {
    *waiter_->evmask = 0;
    finish(*waiter_, status);
    waiter_.reset();
  }
}

void Port::raise(DWORD events) {
  events &= mask_;
  if (!events) return;
  if (waiter_) {
    *waiter_->evmask = events;
    finish(*waiter_, 0);
    waiter_.reset();
  } else {
    history_ |= events;
  }
}

void Port::vanish() {
  if (gone_) return;
  gone_ = true;
  fail_all(kGoneError, true);
}

// Moves what the device has received into the queue.
void Port::pull() {
  if (gone_ || closed_) return;
  while (rx_.size() < rx_cap_) {
    BYTE buf[4096];
    size_t room = std::min(sizeof buf, rx_cap_ - rx_.size());
    ssize_t n = ::read(fd_, buf, room);
    if (n > 0) {
      rx_.insert(rx_.end(), buf, buf + n);
      last_rx_ = real_ms();
      DWORD ev = EV_RXCHAR;
      if (std::memchr(buf, static_cast<BYTE>(dcb_.EvtChar), static_cast<size_t>(n))) ev |= EV_RXFLAG;
      raise(ev);
      if (static_cast<size_t>(n) < room) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) vanish();
    break;
  }
}

// The interval counts whole milliseconds after the last arrival, so a
// gap is never shorter than asked for.
bool Port::serve_read(Op& op, uint64_t now) {
  DWORD take = static_cast<DWORD>(std::min<size_t>(op.want - op.got, rx_.size()));
  std::copy_n(rx_.begin(), take, op.rbuf + op.got);
  rx_.erase(rx_.begin(), rx_.begin() + take);
  op.got += take;
  bool complete = op.got == op.want || op.immediate || (op.any && op.got > 0) || now >= op.deadline ||
                  (op.interval && op.got > 0 && now > last_rx_ + op.interval);
  if (complete) finish(op, 0);
  return complete;
}

bool Port::serve_write(Op& op, uint64_t now) {
  while (op.got < op.want) {
    ssize_t n = ::write(fd_, op.wbuf + op.got, op.want - op.got);
    if (n > 0) {
      op.got += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      vanish();
      return true;
    }
    break;
  }
  if (op.got == op.want || now >= op.deadline) {
    finish(op, 0);
    return true;
  }
  return false;
}

void Port::service() {
  if (gone_ || closed_) return;
  if (errors_ && dcb_.fAbortOnError) {
    for (auto* q : {&reads_, &writes_}) {
      for (auto& op : *q) finish(*op, ERROR_OPERATION_ABORTED);
      q->clear();
    }
    return;
  }
  uint64_t now = real_ms();
  while (!reads_.empty() && serve_read(*reads_.front(), now)) reads_.pop_front();
  bool wrote = false;
  while (!gone_ && !writes_.empty()) {
    std::shared_ptr<Op> op = writes_.front();
    if (!serve_write(*op, now)) break;
    // A device found gone has failed and dropped every operation already.
    if (gone_) break;
    wrote = wrote || op->got == op->want;
    writes_.pop_front();
  }
  if (wrote && writes_.empty() && !gone_) raise(EV_TXEMPTY);
}

uint64_t Port::next_deadline() const {
  uint64_t d = kNoDeadline;
  if (!reads_.empty()) {
    const Op& r = *reads_.front();
    d = std::min(d, r.deadline);
    if (r.interval && r.got > 0) d = std::min(d, last_rx_ + r.interval + 1);
  }
  if (!writes_.empty()) d = std::min(d, writes_.front()->deadline);
  return d;
}

void Port::check_line_counters() {
  if (!counters_ || gone_) return;
  serial_icounter_struct c{};
  if (ioctl(fd_, TIOCGICOUNT, &c) != 0) return;
  DWORD e = 0;
  if (c.frame != frame_) e |= CE_FRAME;
  if (c.overrun != overrun_) e |= CE_OVERRUN;
  if (c.parity != parity_) e |= CE_RXPARITY;
  if (c.brk != brk_) e |= CE_BREAK;
  if (c.buf_overrun != buf_overrun_) e |= CE_RXOVER;
  frame_ = c.frame, overrun_ = c.overrun, parity_ = c.parity, brk_ = c.brk, buf_overrun_ = c.buf_overrun;
  if (e) {
    errors_ |= e;
    raise(((e & ~CE_BREAK) ? EV_ERR : 0) | ((e & CE_BREAK) ? EV_BREAK : 0));
  }
}

void Port::io_loop() {
  Lock lk(m_);
  while (!closed_) {
    pollfd p[2] = {{wake_fd_, POLLIN, 0}, {fd_, 0, 0}};
    if (rx_.size() < rx_cap_) p[1].events |= POLLIN;
    if (!writes_.empty()) p[1].events |= POLLOUT;
    nfds_t n = gone_ ? 1 : 2;
    int timeout = -1;
    if (uint64_t d = next_deadline(); d != kNoDeadline) {
      uint64_t now = real_ms();
      timeout = d <= now ? 0 : static_cast<int>(std::min<uint64_t>(d - now, 1000));
    }
    if (counters_ && !gone_ && (timeout < 0 || timeout > 50)) timeout = 50;
    lk.unlock();
    int r = ::poll(p, n, timeout);
    lk.lock();
    if (closed_) break;
    if (r > 0 && (p[0].revents & POLLIN)) {
      uint64_t v;
      [[maybe_unused]] ssize_t k = ::read(wake_fd_, &v, sizeof v);
    }
    pull();
    if (n == 2 && (p[1].revents & (POLLHUP | POLLERR | POLLNVAL))) vanish();
    check_line_counters();
    service();
  }
}

BOOL Port::submit(const std::shared_ptr<Op>& op, DWORD* done, Lock& lk) {
  op->thread = GetCurrentThreadId();
  if (op->ov) {
    store_status(op->ov, ERROR_IO_PENDING, 0);
    if (op->ov->hEvent) ResetEvent(op->ov->hEvent);
  }
  (op->kind == Op::Read ? reads_ : writes_).push_back(op);
  if (op->kind == Op::Read) pull();
  service();
  if (!op->done) {
    wake();
    if (overlapped_ && op->ov) return refuse(ERROR_IO_PENDING);
    cv_.wait(lk, [&] { return op->done; });
  }
  if (done) *done = op->got;
  return op->status ? refuse(op->status) : TRUE;
}

BOOL Port::read(void* buffer, DWORD count, DWORD* done, OVERLAPPED* ov) {
  if (done) *done = 0;
  if (overlapped_ && !ov) return refuse(ERROR_INVALID_PARAMETER);
  if (!buffer && count) return refuse(ERROR_INVALID_PARAMETER);
  Lock lk;
  if (!enter(lk)) return FALSE;
  if (errors_ && dcb_.fAbortOnError) return refuse(ERROR_OPERATION_ABORTED);
  auto op = std::make_shared<Op>();
  op->kind = Op::Read;
  op->ov = ov;
  op->rbuf = static_cast<BYTE*>(buffer);
  op->want = count;
  const COMMTIMEOUTS& t = timeouts_;
  uint64_t now = real_ms();
  if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0) {
    op->immediate = true;
  } else if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
             t.ReadTotalTimeoutConstant > 0 && t.ReadTotalTimeoutConstant < MAXDWORD) {
    op->any = true;
    op->deadline = now + t.ReadTotalTimeoutConstant;
  } else {
    if (t.ReadTotalTimeoutMultiplier || t.ReadTotalTimeoutConstant)
      op->deadline = now + uint64_t(t.ReadTotalTimeoutMultiplier) * count + t.ReadTotalTimeoutConstant;
    if (t.ReadIntervalTimeout != MAXDWORD) op->interval = t.ReadIntervalTimeout;
  }
  return submit(op, done, lk);
}

BOOL Port::write(const void* buffer, DWORD count, DWORD* done, OVERLAPPED* ov) {
  if (done) *done = 0;
  if (overlapped_ && !ov) return refuse(ERROR_INVALID_PARAMETER);
  if (!buffer && count) return refuse(ERROR_INVALID_PARAMETER);
  Lock lk;
  if (!enter(lk)) return FALSE;
  if (errors_ && dcb_.fAbortOnError) return refuse(ERROR_OPERATION_ABORTED);
  auto op = std::make_shared<Op>();
  op->kind = Op::Write;
  op->ov = ov;
  op->wbuf = static_cast<const BYTE*>(buffer);
  op->want = count;
  const COMMTIMEOUTS& t = timeouts_;
  if (t.WriteTotalTimeoutMultiplier || t.WriteTotalTimeoutConstant)
    op->deadline = real_ms() + uint64_t(t.WriteTotalTimeoutMultiplier) * count + t.WriteTotalTimeoutConstant;
  return submit(op, done, lk);
}

BOOL Port::wait_event(DWORD* evmask, OVERLAPPED* ov) {
  if (!evmask || (overlapped_ && !ov)) return refuse(ERROR_INVALID_PARAMETER);
  Lock lk;
  if (!enter(lk)) return FALSE;
  if (waiter_ || mask_ == 0) return refuse(ERROR_INVALID_PARAMETER);
  pull();
  if (history_ & mask_) {
    *evmask = history_ & mask_;
    history_ = 0;
    if (ov) {
      store_status(ov, 0, 0);
      if (ov->hEvent) SetEvent(ov->hEvent);
    }
    return TRUE;
  }
  auto op = std::make_shared<Op>();
  op->kind = Op::Wait;
  op->ov = ov;
  op->evmask = evmask;
  op->thread = GetCurrentThreadId();
  if (ov) {
    store_status(ov, ERROR_IO_PENDING, 0);
    if (ov->hEvent) ResetEvent(ov->hEvent);
  }
  waiter_ = op;
  wake();
  if (overlapped_ && ov) return refuse(ERROR_IO_PENDING);
  cv_.wait(lk, [&] { return op->done; });
  return op->status ? refuse(op->status) : TRUE;
}

void Port::wait_overlapped(OVERLAPPED* ov) {
  Lock lk(m_);
  auto mine = [&] {
    auto has = [ov](const std::shared_ptr<Op>& o) { return o->ov == ov; };
    return std::any_of(reads_.begin(), reads_.end(), has) || std::any_of(writes_.begin(), writes_.end(), has) ||
           (waiter_ && waiter_->ov == ov);
  };
  cv_.wait(lk, [&] { return __atomic_load_n(&ov->Internal, __ATOMIC_SEQ_CST) != ERROR_IO_PENDING || !mine(); });
}

BOOL Port::cancel(DWORD thread) {
  Lock lk(m_);
  if (closed_) return refuse(ERROR_INVALID_HANDLE);
  for (auto* q : {&reads_, &writes_}) {
    for (auto it = q->begin(); it != q->end();) {
      if ((*it)->thread == thread) {
        finish(**it, ERROR_OPERATION_ABORTED);
        it = q->erase(it);
      } else {
        ++it;
      }
    }
  }
  if (waiter_ && waiter_->thread == thread) {
    *waiter_->evmask = 0;
    finish(*waiter_, ERROR_OPERATION_ABORTED);
    waiter_.reset();
  }
  return TRUE;
}

BOOL Port::purge(DWORD flags) {
  if (flags & ~DWORD(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
    return refuse(ERROR_INVALID_PARAMETER);
  Lock lk;
  if (!enter(lk)) return FALSE;
  if (flags & PURGE_RXABORT) {
    for (auto& op : reads_) finish(*op, ERROR_OPERATION_ABORTED);
    reads_.clear();
  }
  if (flags & PURGE_TXABORT) {
    for (auto& op : writes_) finish(*op, ERROR_OPERATION_ABORTED);
    writes_.clear();
  }
  if (flags & PURGE_RXCLEAR) {
    tcflush(fd_, TCIFLUSH);
    rx_.clear();
  }
  if (flags & PURGE_TXCLEAR) tcflush(fd_, TCOFLUSH);
  return TRUE;
}

BOOL Port::clear_error(DWORD* errors, COMSTAT* stat) {
  Lock lk;
  if (!enter(lk)) return FALSE;
  pull();
  check_line_counters();
  if (gone_) return refuse(kGoneError);
  if (errors) *errors = errors_;
  errors_ = 0;
  if (stat) {
    std::memset(stat, 0, sizeof *stat);
    stat->cbInQue = static_cast<DWORD>(rx_.size());
    DWORD out = 0;
    for (auto& op : writes_) out += op->want - op->got;
    int pending = 0;
    if (ioctl(fd_, TIOCOUTQ, &pending) == 0 && pending > 0) out += static_cast<DWORD>(pending);
    stat->cbOutQue = out;
  }
  return TRUE;
}

BOOL Port::get_state(DCB* dcb) {
  if (!dcb) return refuse(ERROR_INVALID_PARAMETER);
  Lock lk;
  if (!enter(lk)) return FALSE;
  *dcb = dcb_;
  return TRUE;
}

BOOL Port::set_state(const DCB* dcb) {
  if (!dcb) return refuse(ERROR_INVALID_PARAMETER);
  if (dcb->ByteSize < 5 || dcb->ByteSize > 8 || dcb->Parity > SPACEPARITY || dcb->StopBits > TWOSTOPBITS ||
      dcb->BaudRate == 0)
    return refuse(ERROR_INVALID_PARAMETER);
  if ((dcb->fOutX || dcb->fInX) && dcb->XonChar == dcb->XoffChar) return refuse(ERROR_INVALID_PARAMETER);
  Lock lk;
  if (!enter(lk)) return FALSE;
  dcb_ = *dcb;
  dcb_.DCBlength = sizeof(DCB);
  // Line settings where the device takes them (a pseudo-terminal ignores
  // them); the line discipline stays raw.
  termios t{};
  if (tcgetattr(fd_, &t) == 0) {
    if (speed_t s = speed_of(dcb->BaudRate)) cfsetspeed(&t, s);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[dcb->ByteSize - 5];
    if (dcb->Parity == ODDPARITY) t.c_cflag |= PARENB | PARODD;
    if (dcb->Parity == EVENPARITY) t.c_cflag |= PARENB;
    if (dcb->Parity == MARKPARITY) t.c_cflag |= PARENB | CMSPAR | PARODD;
    if (dcb->Parity == SPACEPARITY) t.c_cflag |= PARENB | CMSPAR;
    if (dcb->StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
    if (dcb->fOutxCtsFlow || dcb->fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
    else t.c_cflag &= ~CRTSCTS;
    tcsetattr(fd_, TCSANOW, &t);
  }
  if (dcb->fDtrControl != DTR_CONTROL_HANDSHAKE) dtr_ = dcb->fDtrControl == DTR_CONTROL_ENABLE;
  if (dcb->fRtsControl != RTS_CONTROL_HANDSHAKE && dcb->fRtsControl != RTS_CONTROL_TOGGLE)
    rts_ = dcb->fRtsControl == RTS_CONTROL_ENABLE;
  apply_lines();
  return TRUE;
}

void Port::apply_lines() {
  int dtr = TIOCM_DTR, rts = TIOCM_RTS;
  ioctl(fd_, dtr_ ? TIOCMBIS : TIOCMBIC, &dtr);
  ioctl(fd_, rts_ ? TIOCMBIS : TIOCMBIC, &rts);
}

BOOL Port::get_timeouts(COMMTIMEOUTS* t) {
  if (!t) return refuse(ERROR_INVALID_PARAMETER);
  Lock lk;
  if (!enter(lk)) return FALSE;
  *t = timeouts_;
  return TRUE;
}

BOOL Port::set_timeouts(const COMMTIMEOUTS* t) {
  if (!t) return refuse(ERROR_INVALID_PARAMETER);
  Lock lk;
  if (!enter(lk)) return FALSE;
  timeouts_ = *t;
  return TRUE;
}

BOOL Port::properties(COMMPROP* p) {
  if (!p) return refuse(ERROR_INVALID_PARAMETER);
  Lock lk;
  if (!enter(lk)) return FALSE;
  std::memset(p, 0, sizeof *p);
  p->wPacketLength = sizeof(COMMPROP);
  p->wPacketVersion = 2;
  p->dwServiceMask = SP_SERIALCOMM;
  p->dwMaxBaud = BAUD_USER;
  p->dwProvSubType = PST_RS232;
  p->dwProvCapabilities = PCF_DTRDSR | PCF_RTSCTS | PCF_PARITY_CHECK | PCF_SETXCHAR | PCF_TOTALTIMEOUTS | PCF_INTTIMEOUTS;
  p->dwSettableParams = SP_PARITY | SP_BAUD | SP_DATABITS | SP_STOPBITS | SP_HANDSHAKING | SP_PARITY_CHECK;
  p->dwSettableBaud = BAUD_USER;
  p->wSettableData = DATABITS_5 | DATABITS_6 | DATABITS_7 | DATABITS_8;
  p->wSettableStopParity =
      STOPBITS_10 | STOPBITS_15 | STOPBITS_20 | PARITY_NONE | PARITY_ODD | PARITY_EVEN | PARITY_MARK | PARITY_SPACE;
  p->dwCurrentTxQueue = out_queue_;
  p->dwCurrentRxQueue = in_queue_;
  return TRUE;
}

BOOL Port::setup(DWORD in, DWORD out) {
  Lock lk;
  if (!enter(lk)) return FALSE;
  if (in) in_queue_ = in;
  if (out) out_queue_ = out;
  return TRUE;
}

BOOL Port::escape(DWORD func) {
  Lock lk;
  if (!enter(lk)) return FALSE;
  switch (func) {
    case SETDTR: dtr_ = true; break;
    case CLRDTR: dtr_ = false; break;
    case SETRTS: rts_ = true; break;
    case CLRRTS: rts_ = false; break;
    case SETBREAK:
      break_ = true;
      ioctl(fd_, TIOCSBRK);
      return TRUE;
    case CLRBREAK:
      break_ = false;
      ioctl(fd_, TIOCCBRK);
      return TRUE;
    case SETXON:
    case SETXOFF:
    case RESETDEV: return TRUE;
    default: return refuse(ERROR_INVALID_PARAMETER);
  }
  apply_lines();
  return TRUE;
}

BOOL Port::modem_status(DWORD* status) {
  if (!status) return refuse(ERROR_INVALID_PARAMETER);
  Lock lk;
  if (!enter(lk)) return FALSE;
  int bits = 0;
  *status = 0;
  if (ioctl(fd_, TIOCMGET, &bits) == 0) {
    if (bits & TIOCM_CTS) *status |= MS_CTS_ON;
    if (bits & TIOCM_DSR) *status |= MS_DSR_ON;
    if (bits & TIOCM_RI) *status |= MS_RING_ON;
    if (bits & TIOCM_CD) *status |= MS_RLSD_ON;
  }
  return TRUE;
}

BOOL Port::set_mask(DWORD mask) {
  Lock lk;
  if (!enter(lk)) return FALSE;
  if (waiter_) {
    *waiter_->evmask = 0;
    finish(*waiter_, 0);
    waiter_.reset();
  }
  mask_ = mask;
  history_ = 0;
  return TRUE;
}

BOOL Port::get_mask(DWORD* mask) {
  if (!mask) return refuse(ERROR_INVALID_PARAMETER);
  Lock lk;
  if (!enter(lk)) return FALSE;
  *mask = mask_;
  return TRUE;
}

void Port::inject(DWORD errors) {
  Lock lk(m_);
  if (closed_ || gone_) return;
  errors_ |= errors;
  DWORD ev = 0;
  if (errors & (CE_FRAME | CE_OVERRUN | CE_RXPARITY | CE_RXOVER)) ev |= EV_ERR;
  if (errors & CE_BREAK) ev |= EV_BREAK;
  raise(ev);
  service();
}

void Port::lines(BOOL* dtr, BOOL* rts, BOOL* brk) {
  Lock lk(m_);
  if (dtr) *dtr = dtr_;
  if (rts) *rts = rts_;
  if (brk) *brk = break_;
}

}  // namespace plat::comm
