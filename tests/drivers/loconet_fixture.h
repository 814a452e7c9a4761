// The LocoNet driver under test: its test library loaded as the program
// loads a driver, bound by name, speaking to a simulated interface on COM5
// through a pseudo-terminal. Each test runs in a folder of its own
// (settings, registry and the trace file).
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drivers/common/driver_api.h"
#include "drivers/loconet/sim/interface_sim.h"

constexpr int LN_SIM_COM = 5;

struct LnDriverCalls {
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

// The manual clock for the rest of a test, the real one again at its end
// (before the driver is unloaded). A ticker moves it on in 1 ms steps,
// about five times as fast as real time, so that calls that sleep on any
// thread return; tests jump ahead where nothing is pending.
class ManualClock {
 public:
  ManualClock();
  ~ManualClock();
  // Waits until pred holds; false once maxMs of manual time have passed.
  static bool AdvanceUntil(const std::function<bool()>& pred, DWORD maxMs);

 private:
  std::atomic<bool> stop_{false};
  std::thread ticker_;
};

// The manual clock standing still for a scope, the real one again at its
// end: the reports the line brings are decoded without it, and none of them
// expires while the test waits for them on a slow machine.
struct FrozenClock {
  FrozenClock();
  ~FrozenClock();
};

class LocoNetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads and binds the driver (the test library unless named), tracing.
  void LoadDriver(const char* name = "kolvulni_t.dll", int language = DRIVER_LANG_ENGLISH);
  void UnloadDriver();
  // Runs a search for the interface by `module` (OpenCtx) on a manual clock,
  // held while the simulator has a status request and the driver not yet
  // its answer; returns what the search returned.
  DWORD Searching(HMODULE module, const std::function<DWORD()>& search);
  // OpenCtx with a search; the COM number answered (low 16 bits, signed).
  int Connect();
  // Connect, then the layout switched on.
  void ConnectAndStart();
  // The registry value OutPermute (null: removed).
  static void SetOutPermute(const char* value);

  static bool PortIsFree(int com = LN_SIM_COM);
  std::string Notices();
  bool NoticeShown(const std::string& text) { return Notices().find(text) != std::string::npos; }
  std::string TraceText();
  bool TraceHas(const std::string& text) { return TraceText().find(text) != std::string::npos; }
  // Messages the simulator received with this opcode, in order.
  std::vector<lnsim::Message> Sent(ln::Byte opcode);
  bool WaitSent(ln::Byte opcode, int count, int timeoutMs = 10000);
  static bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 10000);
  // Feedback events handed out until none is left.
  std::vector<FeedbackRecord> DrainFeedback();

  std::unique_ptr<lnsim::LocoNetSimulator> sim;
  HMODULE driver = nullptr;
  LnDriverCalls d;
  std::string home, oldCwd;
};
