// A simulated USB-LocoNet interface with a command station behind it,
// answering on a pseudo-terminal mapped to a COM port: it echoes every
// message as the interface does, answers status and slot requests, keeps
// track power, locomotive slots and switches, and sends input reports and
// faults on request.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/loconet/protocol.h"

namespace lnsim {

using ln::Byte;
using Bytes = std::vector<Byte>;

struct Message {
  Bytes bytes;
  long ms;  // milliseconds of the layer's clock since the simulator started
  Byte opcode() const { return bytes.empty() ? 0 : bytes[0]; }
};

struct Slot {
  int address = 0;
  int speed = 0;
  int dirf = 0;
  int snd = 0;
};

class LocoNetSimulator {
 public:
  // Maps a new pseudo-terminal to COMn; ok() false when that fails.
  explicit LocoNetSimulator(int com);
  ~LocoNetSimulator();
  LocoNetSimulator(const LocoNetSimulator&) = delete;
  LocoNetSimulator& operator=(const LocoNetSimulator&) = delete;

  bool ok() const { return fd_ >= 0; }
  int com() const { return com_; }
  const std::string& device() const { return path_; }

  // Behaviour. Silent: neither echo nor answers (a dead line). No echo: the
  // answers alone. Refuse slots: a slot request is answered B4 3F 00.
  void setSilent(bool silent);
  void setEcho(bool echo);
  void setRefuseSlots(bool refuse);
  // The milliseconds between an echo and the answer (default 8).
  void setReplyGap(int ms);

  // Messages from the line, each its own write, spaced from the last.
  void sendRaw(const Bytes& bytes);
  // A message with its check byte appended.
  void send(Bytes body);
  // An input report of detector index (0..4095) occupied or free.
  void sendInput(int index, bool occupied);
  // The command station reports power off (a short or an emergency stop).
  void reportPowerOff();

  // The device goes away (the pseudo-terminal is closed) and comes back on
  // the same COM number.
  void unplug();
  bool replug();

  // Messages the simulator received from the driver, in order.
  std::vector<Message> messages();
  void clearMessages();
  bool waitFor(const std::function<bool(const std::vector<Message>&)>& pred, int timeoutMs = 10000);
  int count(Byte opcode);

  bool powered();
  // The slot of a locomotive address, 0 none.
  int slotOf(int address);
  Slot slot(int number);
  // Switch n: last direction bit (1 straight/green), output on; -1 none.
  int switchDirection(int n);
  int badMessages() const { return bad_; }
  // Milliseconds since the simulator started (the clock of Message::ms).
  long elapsed() const { return now(); }

 private:
  void run();
  void handle(const Bytes& m);
  // The station's state after a message from the driver; the answer, if any.
  Bytes update(const Bytes& m);
  void writeSpaced(const Bytes& bytes, int gapMs);
  long now() const;

  int com_;
  int fd_ = -1;
  std::string path_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex m_, write_m_;
  std::condition_variable cv_;
  std::vector<Message> messages_;
  std::atomic<int> bad_{0};
  bool silent_ = false, echo_ = true, refuse_ = false, powered_ = false;
  int gap_ = 8;
  Slot slots_[120];
  std::map<int, int> switches_;
  unsigned long start_;  // the layer's clock at the start
  std::chrono::steady_clock::time_point lastWrite_;
};

}  // namespace lnsim
