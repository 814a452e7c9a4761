// The block-module driver under test: kblk_32n (its test build kblk_32n_t,
// the same objects with the notices kept and the user's holds shortened)
// loaded as the program loads it, bound by name, speaking to a simulated bus
// on COM5 through a pseudo-terminal. Each test runs in a folder of its own (settings and the
// trace file).
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drivers/blockbus/sim/bus_sim.h"
#include "drivers/common/driver_api.h"

constexpr int SIM_COM = 5;

struct DriverCalls {
  GetDLLInfoProc GetDLLInfo = nullptr;
  OpenCtxProc OpenCtx = nullptr;
  StopCtxProc StopCtx = nullptr;
  GoStopProc GoStop = nullptr;
  WriteCtrlDevProc WriteCtrlDev = nullptr;
  WriteLocoSpeedProc WriteLocoSpeed = nullptr;
  WriteLocoRearProc WriteLocoRear = nullptr;
  WriteLocoSpefctProc WriteLocoSpefct = nullptr;
  WriteLocoStopProc WriteLocoStop = nullptr;
  GetFeedBackProc GetFeedBack = nullptr;
  ChkFeedBackProc ChkFeedBack = nullptr;
  CtrlTraceProc CtrlTrace = nullptr;
  DWORD(WINAPI* ShownNotices)(char*, DWORD) = nullptr;
};

class BlockBusTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads and binds the driver and hands it the program's English strings.
  void LoadDriver(HWND mainWindow = nullptr);
  void UnloadDriver();
  // OpenCtx with a search; the COM number answered.
  int Connect(int retries = 2);
  // Connect, then the layout switched on.
  void ConnectAndStart(int retries = 2);

  // COM5 can be opened: the driver holds it no more.
  static bool PortIsFree();
  std::string Notices();
  bool NoticeShown(const std::string& text) { return Notices().find(text) != std::string::npos; }
  std::string TraceText();
  // Frames the simulator received, in order.
  std::vector<blocksim::Frame> Frames() { return sim->frames(); }
  // Frames other than presence polls.
  std::vector<blocksim::Frame> Orders();
  static bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 20000);
  // While the layout runs: waits until the driver has polled the presence
  // table n more times, so that whatever it was to send by then has gone
  // (a request in progress holds the polls back).
  bool WaitPolls(int n);
  // The same, dispatching the calling thread's messages meanwhile.
  static bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 20000);

  std::unique_ptr<blocksim::BusSimulator> sim;
  HMODULE driver = nullptr;
  DriverCalls d;
  std::string home, oldCwd;
};

// A frame as (target, address, command, reply length).
struct FrameKey {
  int target, address, command, length;
  bool operator==(const FrameKey&) const = default;
};
FrameKey Key(const blocksim::Frame& f);
std::ostream& operator<<(std::ostream& os, const FrameKey& k);
