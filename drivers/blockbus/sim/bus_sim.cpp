/*
 * Plays the far end of the serial line: a thread reads request frames from a pseudo-terminal,
 * answers them from a table of simulated boards, and spoils chosen replies on request. Bytes pass
 * from run, which cuts out valid frames, to handle, which records each one, updates the board
 * state and builds the reply, and then to writeAll. Tests call the public methods from their own
 * thread, so the state shared with handle is guarded by m_, while the descriptor and the stop flag
 * are atomic. A plug starts the thread; it ends at an unplug or by itself once the requested
 * presence count is reached.
 */
#include "drivers/blockbus/sim/bus_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "drivers/blockbus/bus_codec.h"
#include "test/test_comm.h"

namespace blocksim {

namespace {

Byte Checksum(const Byte* bytes, size_t n) { return FrameChecksum(bytes, static_cast<int>(n)); }

bool IsHeader(const Byte* bytes) { return std::memcmp(bytes, FRAME_HEADER, FRAME_HEADER_SIZE) == 0; }

}  // namespace

BusSimulator::BusSimulator(int com) : com_(com), start_(std::chrono::steady_clock::now()) {
  // -1 marks no override and no command seen, as 0 is a real value for each. The tables are filled
  // before replug starts the thread that reads them.
  for (int& v : override_) v = -1;
  for (int& v : value_) v = -1;
  for (int& v : mode_) v = -1;
  replug();
}

BusSimulator::~BusSimulator() {
  unplug();
  TestCommUnmap(com_);
  if (holdFd_ >= 0) ::close(holdFd_);
}

long BusSimulator::now() const {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
}

// Does nothing while plugged in. Boards, occupancy and stored values outlive an unplug; only the
// presence count starts again.
bool BusSimulator::replug() {
  if (fd_ >= 0) return true;
  // Assigning to thread_ while it is still joinable would terminate the program.
  if (thread_.joinable()) thread_.join();  // gone by itself
  char path[256] = {};
  fd_ = TestCommOpenPeer(com_, path, sizeof path);
  if (fd_ < 0) return false;
  path_ = path;
  if (holdFd_ >= 0) ::close(holdFd_);  // the mapping names the new device now
  holdFd_ = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  stop_ = false;
  {
    // A goAway_ left set would make the new thread leave after its first frame.
    std::lock_guard<std::mutex> lk(m_);
    presence_ = 0;
    goAway_ = false;
  }
  thread_ = std::thread([this] { run(); });
  return true;
}

// The thread is joined before the descriptor is closed, so it never polls a closed one. After the
// thread has left by itself, fd_ is already -1 and nothing is closed twice.
void BusSimulator::unplug() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

void BusSimulator::unplugAtPresence(int n) {
  std::lock_guard<std::mutex> lk(m_);
  unplugAt_ = n;
}

int BusSimulator::presenceCount() {
  std::lock_guard<std::mutex> lk(m_);
  return presence_;
}

void BusSimulator::addPwmBoard(int k) {
  std::lock_guard<std::mutex> lk(m_);
  if (k >= 0 && k < PWM_BOARDS) pwm_[k] = 1;
}

void BusSimulator::addDetectorBoard(int k) {
  std::lock_guard<std::mutex> lk(m_);
  if (k >= 0 && k < DETECTOR_BOARDS) det_[k] = 1;
}

void BusSimulator::addDeviceBoard(int k, int type) {
  std::lock_guard<std::mutex> lk(m_);
  if (k < 0 || k >= DEV_BOARDS) return;
  dev_[k] = type;
  // dev_ has one element more than DEV_BOARDS, so a double board in the last place still has room
  // for its second half.
  if (type == 2) dev_[k + 1] = -1;
}

void BusSimulator::setBlockOccupied(int block, bool occupied) {
  std::lock_guard<std::mutex> lk(m_);
  if (block >= 0 && block < PWM_CHANNELS) blocks_[block] = occupied;
}

void BusSimulator::setDetectorOccupied(int detector, bool occupied) {
  std::lock_guard<std::mutex> lk(m_);
  if (detector >= 1 && detector <= 8 * DETECTOR_BOARDS) detectors_[detector] = occupied;
}

void BusSimulator::setPresenceByte(int index, int value) {
  std::lock_guard<std::mutex> lk(m_);
  if (index >= 0 && index < PRESENCE_TABLE_SIZE) override_[index] = value;
}

void BusSimulator::injectFault(Fault fault, int count, int address) {
  std::lock_guard<std::mutex> lk(m_);
  faults_.push_back({fault, count, address});
}

void BusSimulator::setSilent(bool silent) {
  std::lock_guard<std::mutex> lk(m_);
  silent_ = silent;
}

void BusSimulator::setWrongIdentity(bool wrong) {
  std::lock_guard<std::mutex> lk(m_);
  wrongId_ = wrong;
}

void BusSimulator::sendRaw(const std::vector<Byte>& bytes) { writeAll(bytes.data(), bytes.size()); }

std::vector<Frame> BusSimulator::frames() {
  std::lock_guard<std::mutex> lk(m_);
  return frames_;
}

void BusSimulator::clearFrames() {
  std::lock_guard<std::mutex> lk(m_);
  frames_.clear();
}

// Frames already recorded count too. pred runs with m_ held, so it must not call a method that
// locks it, such as frames().
bool BusSimulator::waitFor(const std::function<bool(const std::vector<Frame>&)>& pred, int timeoutMs) {
  std::unique_lock<std::mutex> lk(m_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return pred(frames_); });
}

int BusSimulator::channelValue(int channel) {
  std::lock_guard<std::mutex> lk(m_);
  return channel >= 0 && channel < 256 ? value_[channel] : -1;
}

int BusSimulator::channelMode(int channel) {
  std::lock_guard<std::mutex> lk(m_);
  return channel >= 0 && channel < 256 ? mode_[channel] : -1;
}

bool BusSimulator::powered() {
  std::lock_guard<std::mutex> lk(m_);
  return powered_;
}

int BusSimulator::identifyCount() {
  std::lock_guard<std::mutex> lk(m_);
  return identify_;
}

void BusSimulator::writeAll(const Byte* data, size_t n) {
  int fd = fd_;
  // One write may take only part of the data, so the loop goes on with the rest; with the device
  // unplugged nothing is sent.
  while (fd >= 0 && n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        usleep(1000);
        continue;
      }
      return;  // nobody has the port open
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
}

void BusSimulator::run() {
  std::vector<Byte> in;
  Byte buf[512];
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The 5 ms limit lets the loop notice stop_ on a quiet line.
    int r = ::poll(&p, 1, 5);
    if (r <= 0) continue;
    if (!(p.revents & POLLIN)) {
      usleep(2000);  // the port is closed at the other end
      continue;
    }
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) {
      usleep(2000);
      continue;
    }
    in.insert(in.end(), buf, buf + n);
    // Frames start at "KOLv"; anything else is skipped.
    while (in.size() >= FRAME_SIZE) {
      // Only one byte is dropped at a time, so a good frame that begins inside a damaged one is
      // still found. Only rejects that start with the header count as bad.
      if (!IsHeader(in.data()) || in[FRAME_KIND_AT] != FRAME_KIND || !ChecksumOk(in.data(), FRAME_SIZE)) {
        if (IsHeader(in.data())) ++bad_;
        in.erase(in.begin());
        continue;
      }
      Frame f;
      std::memcpy(f.bytes, in.data(), FRAME_SIZE);
      f.ms = now();
      in.erase(in.begin(), in.begin() + FRAME_SIZE);
      handle(f);
      bool gone;
      {
        std::lock_guard<std::mutex> lk(m_);
        gone = goAway_;
      }
      // The thread closes the device itself, since unplug would have it join itself.
      if (gone) {
        int fd = fd_.exchange(-1);
        if (fd >= 0) ::close(fd);
        return;
      }
    }
  }
}

bool BusSimulator::present(int a, int* type) {
  if (a < PWM_CHANNELS) {
    *type = BOARD_TYPE_PWM;
    return pwm_[a / 4] != 0;
  }
  if (a < DEVICE_BASE) {
    *type = BOARD_TYPE_DETECTOR;
    return det_[a - DETECTOR_BASE] != 0;
  }
  if (a < DEVICE_END) {
    int k = (a - DEVICE_BASE) / 4;
    // The second half of a double board answers with the first half's type: with type 2 at k = 2,
    // address 140 gives k = 3, finds -1 and reads dev_[2].
    int t = dev_[k] == -1 ? dev_[k - 1] : dev_[k];
    *type = t;
    return t > 0;
  }
  return false;
}

std::vector<Byte> BusSimulator::presence() {
  std::vector<Byte> table(PRESENCE_TABLE_SIZE, 0);
  // Four blocks share a byte: block 6 sets bit 2 of byte 1.
  for (int b = 0; b < PWM_CHANNELS; ++b)
    if (blocks_[b]) table[b / 4] |= static_cast<Byte>(1 << (b % 4));
  // Detectors count from 1, eight to a byte after the PWM boards: detector 10 sets bit 1 of the
  // second detector byte.
  for (int d = 1; d <= 8 * DETECTOR_BOARDS; ++d)
    if (detectors_[d]) table[PWM_BOARDS + (d - 1) / 8] |= static_cast<Byte>(1 << ((d - 1) % 8));
  // Overrides come last, so they replace the occupancy bits entirely, even with 0.
  for (int i = 0; i < PRESENCE_TABLE_SIZE; ++i)
    if (override_[i] >= 0) table[i] = static_cast<Byte>(override_[i]);
  return table;
}

// The oldest entry that fits the address is used first. The caller holds m_.
bool BusSimulator::takeFault(int address, Fault* fault) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->address >= 0 && it->address != address) continue;
    *fault = it->fault;
    if (--it->count <= 0) faults_.erase(it);
    return true;
  }
  return false;
}

void BusSimulator::handle(const Frame& f) {
  std::vector<Byte> out;
  Fault fault{};
  bool faulty = false;
  {
    // The lock covers the state change and the building of the reply, but not the sending, so a
    // delayed reply doesn't block the test's calls.
    std::lock_guard<std::mutex> lk(m_);
    frames_.push_back(f);
    cv_.notify_all();
    int a = f.address(), c = f.command();
    bool wants = f.replyLength() != 0;
    auto small = [&](Byte letter, Byte len, Byte d0, Byte d1, Byte d2) {
      out.assign(FRAME_HEADER, FRAME_HEADER + FRAME_HEADER_SIZE);
      out.insert(out.end(), {letter, len, d0, d1, d2, 0});
    };
    if (f.target() == TARGET_INTERFACE) {
      switch (c) {
        case IF_IDENTIFY:
          ++identify_;
          if (wrongId_) small(REPLY_IDENTITY_CODE, 3, 'X', 'Y', 0);
          else small(REPLY_IDENTITY_CODE, 3, IDENTITY_FIRST, IDENTITY_SECOND, 0);
          break;
        case IF_POWER_ON: powered_ = true; small(REPLY_ACK_CODE, 2, 0, 0, 0); break;
        case IF_POWER_OFF: powered_ = false; small(REPLY_ACK_CODE, 2, 0, 0, 0); break;
        case IF_PRESENCE: {
          // unplugAt_ of 0 never matches, as the count is at least 1 here.
          if (++presence_ == unplugAt_) {
            unplugAt_ = 0;
            goAway_ = true;
            return;
          }
          out.assign(FRAME_HEADER, FRAME_HEADER + FRAME_HEADER_SIZE);
          out.insert(out.end(), {PRESENCE_CODE, PRESENCE_LENGTH});
          auto t = presence();
          out.insert(out.end(), t.begin(), t.end());
          out.push_back(0);  // not interpreted
          out.push_back(0);  // the checksum's place
          break;
        }
        default: small(REPLY_ACK_CODE, 2, 0, 0, 0); break;
      }
    } else if (a == BROADCAST_ADDRESS) {
      for (int ch = 0; ch < PWM_CHANNELS; ++ch) value_[ch] = c & 0x3F;  // the broadcast stop
    } else {
      int type = 0;
      Byte at = static_cast<Byte>(a);
      if (!present(a, &type)) {
        small(REPLY_TIMEOUT_CODE, 2, at, 0, 0);
      } else if (prefix_[a]) {
        prefix_[a] = false;
        mode_[a] = c;
        small(REPLY_DATA_CODE, 3, at, 0, 0);
      } else if (c == BOARD_MODE_PREFIX) {
        prefix_[a] = true;
        small(REPLY_DATA_CODE, 3, at, 0, 0);
      } else if (c == BOARD_ID) {
        // The type goes in the high four bits: type 2 is sent as 0x20.
        small(REPLY_DATA_CODE, 3, at, 0, static_cast<Byte>(type << 4));
      } else if (c >= BOARD_VALUE && c < BOARD_VALUE_END) {
        // The low six bits are the value: 0x85 stores 5.
        value_[a] = c & 0x3F;
        small(REPLY_DATA_CODE, 3, at, 0, static_cast<Byte>(c));
      } else {
        small(REPLY_ERROR_CODE, 3, at, 0, static_cast<Byte>(-1));
      }
    }
    // The command has taken effect and been recorded by now; only the answer is left out, and no
    // pending fault is used up.
    if (!wants || silent_) return;
    faulty = takeFault(a, &fault);
  }
  if (out.size() == REPLY_SIZE - 1) out.push_back(0);  // the 11-byte reply's checksum place
  out.back() = Checksum(out.data(), out.size() - 1);
  if (faulty) {
    switch (fault) {
      case Fault::Silent: return;
      // XOR with a nonzero byte always changes the checksum.
      case Fault::BadChecksum: out.back() ^= 0x5A; break;
      case Fault::ErrorReply:
        out.assign(FRAME_HEADER, FRAME_HEADER + FRAME_HEADER_SIZE);
        out.insert(out.end(), {REPLY_ERROR_CODE, 3, static_cast<Byte>(f.address()), 0, static_cast<Byte>(-5), 0, 0});
        out.back() = Checksum(out.data(), REPLY_SIZE - 1);
        break;
      case Fault::WrongLetter:
        out[REPLY_CODE_AT] = 'Z';
        // Summed again, so that the letter is the only thing wrong.
        out.back() = Checksum(out.data(), out.size() - 1);
        break;
      // The sleep holds up the simulator's thread, so later requests wait as well.
      case Fault::Late: std::this_thread::sleep_for(std::chrono::milliseconds(200)); break;
      case Fault::Slow: std::this_thread::sleep_for(std::chrono::milliseconds(60)); break;
      case Fault::Garbage: {
        static std::mt19937 rng(7);
        // 5 to 24 bytes, put before a reply that stays intact; the fixed seed repeats the same
        // sequence in each run.
        std::vector<Byte> junk(5 + rng() % 20);
        for (auto& b : junk) b = static_cast<Byte>(rng());
        out.insert(out.begin(), junk.begin(), junk.end());
        break;
      }
    }
  }
  writeAll(out.data(), out.size());
}

}  // namespace blocksim
