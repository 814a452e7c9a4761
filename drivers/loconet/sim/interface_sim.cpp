/*
 * Plays the interface and command station at the far end of a pseudo-terminal. A reader thread
 * cuts the incoming bytes into messages, logs them, updates the station's state and writes the
 * echo, then the answer; callers send reports of their own through the same spaced writer. m_
 * guards the log, settings and station state, write_m_ the writing and its spacing. The two are
 * never held together, since a write may sleep.
 */
#include "drivers/loconet/sim/interface_sim.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include <windows.h>

#include "test/test_comm.h"

namespace lnsim {

LocoNetSimulator::LocoNetSimulator(int com) : com_(com), start_(timeGetTime()) {
  lastWrite_ = std::chrono::steady_clock::now();
  replug();
}

LocoNetSimulator::~LocoNetSimulator() {
  unplug();
  TestCommUnmap(com_);
}

long LocoNetSimulator::now() const { return static_cast<long>(timeGetTime() - start_); }

// Slots, switches, track power and the message log survive an unplug. stop_ has to be cleared
// before the thread starts, or run() would return at once.
bool LocoNetSimulator::replug() {
  if (fd_ >= 0) return true;
  char path[256] = {};
  fd_ = TestCommOpenPeer(com_, path, sizeof path);
  if (fd_ < 0) return false;
  path_ = path;
  stop_ = false;
  thread_ = std::thread([this] { run(); });
  return true;
}

void LocoNetSimulator::unplug() {
  stop_ = true;
  // The reader uses fd_ without a lock, so it must have ended before the close. write_m_ is taken
  // only after the join, because the reader may need it to finish an answer.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lk(write_m_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void LocoNetSimulator::setSilent(bool silent) {
  std::lock_guard<std::mutex> lk(m_);
  silent_ = silent;
}
void LocoNetSimulator::setEcho(bool echo) {
  std::lock_guard<std::mutex> lk(m_);
  echo_ = echo;
}
void LocoNetSimulator::setRefuseSlots(bool refuse) {
  std::lock_guard<std::mutex> lk(m_);
  refuse_ = refuse;
}
void LocoNetSimulator::setReplyGap(int ms) {
  std::lock_guard<std::mutex> lk(m_);
  gap_ = ms;
}

// Each write its own: at least gapMs after the previous one, so that the
// interface's receiver sees one arrival per message.
void LocoNetSimulator::writeSpaced(const Bytes& bytes, int gapMs) {
  std::lock_guard<std::mutex> lk(write_m_);
  if (fd_ < 0) return;
  // The sleep is taken with write_m_ held, so other writers wait behind it and keep their own
  // gaps. With a gap of 8 ms and the last write 3 ms ago it lasts 5 ms.
  auto due = lastWrite_ + std::chrono::milliseconds(gapMs);
  if (std::chrono::steady_clock::now() < due) std::this_thread::sleep_until(due);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    else if (n < 0 && errno != EINTR && errno != EAGAIN) break;
  }
  lastWrite_ = std::chrono::steady_clock::now();
}

void LocoNetSimulator::sendRaw(const Bytes& bytes) { writeSpaced(bytes, 10); }

void LocoNetSimulator::send(Bytes body) {
  body.push_back(ln::Checksum(body.data(), body.size()));
  sendRaw(body);
}

// Bit 0 of the index goes to bit 5 of the second byte, bits 1 to 7 to the first byte, bits 8 to 11
// to the low four bits of the second. Index 301 occupied gives 16 71 in hex.
void LocoNetSimulator::sendInput(int index, bool occupied) {
  Byte in1 = static_cast<Byte>((index >> 1) & 0x7F);
  Byte in2 = static_cast<Byte>(0x40 | ((index >> 8) & 0x0F) | ((index & 1) ? 0x20 : 0) | (occupied ? 0x10 : 0));
  send({ln::OPC_INPUT_REP, in1, in2});
}

void LocoNetSimulator::reportPowerOff() {
  {
    std::lock_guard<std::mutex> lk(m_);
    powered_ = false;
  }
  // Sent after m_ is released, and in silent mode too, which stops only echoes and answers.
  send({ln::OPC_GPOFF});
}

std::vector<Message> LocoNetSimulator::messages() {
  std::lock_guard<std::mutex> lk(m_);
  return messages_;
}

void LocoNetSimulator::clearMessages() {
  std::lock_guard<std::mutex> lk(m_);
  messages_.clear();
}

// pred runs with m_ held, so it must not call methods such as count() or slot(), which lock it
// again. It sees the whole log since the last clearMessages, so an older message can satisfy it at
// once.
bool LocoNetSimulator::waitFor(const std::function<bool(const std::vector<Message>&)>& pred, int timeoutMs) {
  std::unique_lock<std::mutex> lk(m_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return pred(messages_); });
}

int LocoNetSimulator::count(Byte opcode) {
  std::lock_guard<std::mutex> lk(m_);
  int n = 0;
  for (const auto& m : messages_)
    if (m.opcode() == opcode) ++n;
  return n;
}

bool LocoNetSimulator::powered() {
  std::lock_guard<std::mutex> lk(m_);
  return powered_;
}

int LocoNetSimulator::slotOf(int address) {
  std::lock_guard<std::mutex> lk(m_);
  for (int s = 1; s < 120; ++s)
    if (slots_[s].address == address) return s;
  return 0;
}

Slot LocoNetSimulator::slot(int number) {
  std::lock_guard<std::mutex> lk(m_);
  return number > 0 && number < 120 ? slots_[number] : Slot{};
}

int LocoNetSimulator::switchDirection(int n) {
  std::lock_guard<std::mutex> lk(m_);
  auto it = switches_.find(n);
  return it == switches_.end() ? -1 : it->second;
}

void LocoNetSimulator::run() {
  Bytes pending;
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 5) <= 0) continue;
    Byte buf[256];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) continue;
    pending.insert(pending.end(), buf, buf + n);
    // Messages by the published framing; stray data bytes are dropped.
    for (;;) {
      while (!pending.empty() && !(pending[0] & 0x80)) {
        ++bad_;
        pending.erase(pending.begin());
      }
      if (pending.empty()) break;
      int len = ln::WireLength(pending[0], pending.size() > 1 ? pending[1] : 0);
      // A length of 0, or one beyond the bytes that have arrived, leaves them in pending for the
      // next read.
      if (len == 0 || pending.size() < static_cast<size_t>(len)) break;
      Bytes m(pending.begin(), pending.begin() + len);
      pending.erase(pending.begin(), pending.begin() + len);
      handle(m);
    }
  }
}

// A bad message is logged and counted but gets no echo, no answer and no change of state. In
// silent mode good messages are logged too, again without changing the state.
void LocoNetSimulator::handle(const Bytes& m) {
  bool valid = ln::ChecksumOk(m.data(), m.size());
  for (size_t i = 1; i < m.size(); ++i)
    if (m[i] & 0x80) valid = false;
  Bytes reply;
  bool silent, echo;
  int gap;
  {
    // The station's state changes with the message, before anyone sees it.
    std::lock_guard<std::mutex> lk(m_);
    messages_.push_back({m, now()});
    silent = silent_;
    echo = echo_;
    gap = gap_;
    if (valid && !silent) reply = update(m);
  }
  cv_.notify_all();
  if (!valid) {
    ++bad_;
    return;
  }
  if (silent) return;
  if (echo) writeSpaced(m, 0);
  if (reply.empty()) return;
  reply.push_back(ln::Checksum(reply.data(), reply.size()));
  writeSpaced(reply, gap);
}

// Called with m_ held. The answer comes back without its check byte, which handle() appends; empty
// means no answer.
Bytes LocoNetSimulator::update(const Bytes& m) {
  Bytes reply;
  {
    switch (m[0]) {
      case ln::OPC_GPON: powered_ = true; break;
      case ln::OPC_GPOFF: powered_ = false; break;
      case ln::OPC_LOCO_SPD:
      case ln::OPC_LOCO_DIRF:
      case ln::OPC_LOCO_SND:
        if (m[1] > 0 && m[1] < 120) {
          Slot& s = slots_[m[1]];
          (m[0] == ln::OPC_LOCO_SPD ? s.speed : m[0] == ln::OPC_LOCO_DIRF ? s.dirf : s.snd) = m[2];
        }
        break;
      case ln::OPC_SW_REQ: {
        // Data bytes 05 31 give switch 5 + 128 = 133, output on, direction 1. A request with the
        // output off leaves the stored direction alone.
        int n = m[1] | ((m[2] & 0x0F) << 7);
        if (m[2] & 0x10) switches_[n] = (m[2] & 0x20) ? 1 : 0;
        break;
      }
      case ln::OPC_SW_STATE: reply = {ln::OPC_LONG_ACK, ln::OPC_SW_STATE & 0x7F, 0x7F}; break;
      case ln::OPC_LOCO_ADR: {
        int address = m[1] * 128 + m[2];
        int found = 0, free = 0;
        // The search goes on past a free slot, because the address may sit in a later one and must
        // not get two.
        for (int s = 1; s < 120 && !found; ++s) {
          if (slots_[s].address == address) found = s;
          else if (!slots_[s].address && !free) free = s;
        }
        if (refuse_ || (!found && !free)) {
          reply = {ln::OPC_LONG_ACK, ln::OPC_LOCO_ADR & 0x7F, 0};
          break;
        }
        int s = found ? found : free;
        slots_[s].address = address;
        const Slot& d = slots_[s];
        // Thirteen bytes; the check byte makes 14. Address 1310, received as 0A 1E, goes back
        // split the same way, low part first. Bit 0 of 0x07 or 0x06 carries the track power. A
        // slot found again reports its last stored speed, dirf and snd.
        reply = {ln::OPC_SL_RD_DATA, ln::SLOT_DATA_LENGTH, static_cast<Byte>(s), 0x33,
                 static_cast<Byte>(address & 0x7F), static_cast<Byte>(d.speed), static_cast<Byte>(d.dirf),
                 static_cast<Byte>(powered_ ? 0x07 : 0x06), 0, static_cast<Byte>((address >> 7) & 0x7F),
                 static_cast<Byte>(d.snd), 0, 0};
        break;
      }
      default: break;
    }
  }
  return reply;
}

}  // namespace lnsim
