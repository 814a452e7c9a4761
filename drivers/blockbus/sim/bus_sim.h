// A simulated block-module USB interface and its bus of boards, answering on
// a pseudo-terminal mapped to a COM port: PWM boards (four blocks each),
// detector boards (eight detectors each) and device-control boards (single
// or double), with occupancy, replies as the interface gives them, and
// faults to inject.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/blockbus/bus_protocol.h"

namespace blocksim {

using Byte = uint8_t;

struct Frame {
  Byte bytes[FRAME_SIZE];
  long ms;  // milliseconds since the simulator started
  int target() const { return bytes[FRAME_TARGET_AT]; }
  int replyLength() const { return bytes[FRAME_REPLY_LENGTH_AT]; }
  int address() const { return bytes[FRAME_ADDRESS_AT]; }
  int command() const { return bytes[FRAME_COMMAND_AT]; }
};

enum class Fault {
  BadChecksum,  // the reply's checksum is wrong
  ErrorReply,   // an 'E' reply with error -5
  Silent,       // no reply
  Late,         // the reply comes 200 ms late
  Slow,         // the reply comes 60 ms late, in time still
  Garbage,      // random bytes before the reply
  WrongLetter,  // a reply with an unknown code letter
};

class BusSimulator {
 public:
  // Maps a new pseudo-terminal to COMn; false when that fails.
  explicit BusSimulator(int com);
  ~BusSimulator();
  BusSimulator(const BusSimulator&) = delete;
  BusSimulator& operator=(const BusSimulator&) = delete;

  bool ok() const { return fd_ >= 0; }
  int com() const { return com_; }
  const std::string& device() const { return path_; }

  // Boards: PWM board k (0..27) owns channels 4k..4k+3; detector board k
  // (0..15) is address 112 + k; device board k (0..30) owns 128 + 4k..+3,
  // type 1 or 3 single (pulsed outputs possible), 2 double (k and k + 1).
  void addPwmBoard(int k);
  void addDetectorBoard(int k);
  void addDeviceBoard(int k, int type = 1);

  void setBlockOccupied(int block, bool occupied);
  void setDetectorOccupied(int detector, bool occupied);  // 1..128
  // A presence table byte as sent, overriding the occupancy (-1 ends it).
  void setPresenceByte(int index, int value);

  // The next `count` replies (to `address`, or -1 any) get the fault.
  void injectFault(Fault fault, int count = 1, int address = -1);
  // Answers nothing at all while set.
  void setSilent(bool silent);
  // The identify reply carries other bytes than "UB" while set.
  void setWrongIdentity(bool wrong);
  // Bytes written to the line unasked.
  void sendRaw(const std::vector<Byte>& bytes);

  // The device goes away (the pseudo-terminal is closed) and comes back on
  // the same COM number.
  void unplug();
  bool replug();
  // The device goes away on receiving the presence request number `n`
  // (counted from 1 since it was plugged in), without answering it.
  void unplugAtPresence(int n);
  int presenceCount();
  bool plugged() const { return fd_ >= 0; }

  std::vector<Frame> frames();
  void clearFrames();
  int badFrames() const { return bad_; }
  // Waits until pred holds for the frames seen so far.
  bool waitFor(const std::function<bool(const std::vector<Frame>&)>& pred, int timeoutMs);

  int channelValue(int channel);  // last 0x80 + v command: v, -1 none
  int channelMode(int channel);   // last mode byte after the prefix, -1 none
  bool powered();                 // 0xFE last, not 0xFD
  int identifyCount();

 private:
  struct Pending {
    Fault fault;
    int count;
    int address;
  };
  void run();
  void handle(const Frame& f);
  void reply(const Frame& f, std::vector<Byte> data);
  bool present(int address, int* type);
  std::vector<Byte> presence();
  bool takeFault(int address, Fault* fault);
  void writeAll(const Byte* data, size_t n);
  long now() const;

  int com_;
  std::atomic<int> fd_{-1};
  // The device end held open from a plug to the next: pseudo-terminal
  // numbers are shared by every process, and a number given up at an
  // unplug could go to another test's device, which a driver still holding
  // the old mapping (this one or another process's) would then reach.
  int holdFd_ = -1;
  std::string path_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Frame> frames_;
  std::deque<Pending> faults_;
  std::atomic<int> bad_{0};
  bool silent_ = false, wrongId_ = false, powered_ = false;
  int identify_ = 0;
  int presence_ = 0;
  int unplugAt_ = 0;
  bool goAway_ = false;
  int pwm_[PWM_BOARDS] = {};
  int det_[DETECTOR_BOARDS] = {};
  int dev_[DEV_BOARDS + 1] = {};  // board type, 0 absent; the second half of a double board is -1
  bool blocks_[PWM_CHANNELS] = {};
  bool detectors_[8 * DETECTOR_BOARDS + 1] = {};
  int override_[PRESENCE_TABLE_SIZE];
  int value_[256];
  int mode_[256];
  bool prefix_[256] = {};
  std::chrono::steady_clock::time_point start_;
};

}  // namespace blocksim
