/*
 * Gives a block-bus test a temporary home folder, a simulated bus on the COM port and the driver's
 * functions bound into the table d. SetUp prepares the folder and the simulator only; a test then
 * calls LoadDriver, and ConnectAndStart when it needs the layout running. Orders go in through d
 * and their effect is read back from sim. That effect comes some time after the call, so the wait
 * helpers poll a condition up to a deadline. TearDown unloads the driver before it destroys the
 * simulator.
 */
#include "blockbus_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

FrameKey Key(const blocksim::Frame& f) { return {f.target(), f.address(), f.command(), f.replyLength()}; }

std::ostream& operator<<(std::ostream& os, const FrameKey& k) {
  // std::hex stays set on a stream, so std::dec has to follow the command or the length would
  // print in hex too.
  return os << "{" << k.target << ", " << k.address << ", 0x" << std::hex << k.command << std::dec << ", "
            << k.length << "}";
}

void BlockBusTest::SetUp() {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array.
  char tmpl[] = "/tmp/kolv-blk-XXXXXX";
  home = mkdtemp(tmpl);
  setenv("KOLV_PLATFORM_HOME", home.c_str(), 1);
  oldCwd = std::filesystem::current_path().string();
  std::filesystem::current_path(home);
  sim = std::make_unique<blocksim::BusSimulator>(SIM_COM);
  ASSERT_TRUE(sim->ok());
}

void BlockBusTest::TearDown() {
  UnloadDriver();
  sim.reset();
  std::filesystem::current_path(oldCwd);
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing out of TearDown.
  std::filesystem::remove_all(home, ec);
  unsetenv("KOLV_PLATFORM_HOME");
}

void BlockBusTest::LoadDriver(HWND mainWindow) {
  driver = LoadLibraryA("kblk_32n_t.dll");  // the driver with its test hooks
  ASSERT_NE(driver, nullptr);
  auto bind = [&](auto& slot, const char* name) {
    // The cast takes its type from the slot, so DriverCalls alone fixes each signature. A failed
    // ASSERT leaves only this lambda, and the names after it are still bound.
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(GetProcAddress(driver, name));
    ASSERT_NE(slot, nullptr) << name;
  };
  bind(d.GetDLLInfo, "GetDLLInfo");
  bind(d.OpenCtx, "OpenCtx");
  bind(d.StopCtx, "StopCtx");
  bind(d.GoStop, "GoStop");
  bind(d.WriteCtrlDev, "WriteCtrlDev");
  bind(d.WriteLocoSpeed, "WriteLocoSpeed");
  bind(d.WriteLocoRear, "WriteLocoRear");
  bind(d.WriteLocoSpefct, "WriteLocoSpefct");
  bind(d.WriteLocoStop, "WriteLocoStop");
  bind(d.GetFeedBack, "GetFeedBack");
  bind(d.ChkFeedBack, "ChkFeedBack");
  bind(d.CtrlTrace, "CtrlTrace");
  bind(d.ShownNotices, "BlkShownNotices");
  EXPECT_EQ(d.GetDLLInfo(driver, GetModuleHandleA(nullptr), mainWindow,
                         MakeVersionLanguageWord(2, 5, 0, DRIVER_LANG_ENGLISH)),
            DRIVER_INFO_BLOCKBUS);
}

void BlockBusTest::UnloadDriver() {
  if (!driver) return;
  d.StopCtx();
  FreeLibrary(driver);
  driver = nullptr;
  d = {};
}

int BlockBusTest::Connect(int retries) {
  HANDLE h = nullptr;
  DWORD r = d.OpenCtx(-1, retries, 0, &h);
  // The low word is a signed 16-bit port number: 0xFFFF reads as -1, and only a positive port must
  // come with a handle.
  if (static_cast<int16_t>(r & 0xFFFF) > 0) {
    EXPECT_NE(h, nullptr);
  }
  return static_cast<int16_t>(r & 0xFFFF);
}

void BlockBusTest::ConnectAndStart(int retries) {
  ASSERT_EQ(Connect(retries), SIM_COM);
  ASSERT_EQ(d.GoStop(1, 0, 0), 1u);
}

std::string BlockBusTest::Notices() {
  if (!d.ShownNotices) return {};
  // The first call, without a buffer, gives the length; the second fills n + 1 bytes, and the
  // resize drops the terminator.
  DWORD n = d.ShownNotices(nullptr, 0);
  std::string s(n + 1, '\0');
  d.ShownNotices(s.data(), n + 1);
  s.resize(n);
  return s;
}

std::string BlockBusTest::TraceText() {
  std::ifstream in(home + "/Ctrl.trc", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<blocksim::Frame> BlockBusTest::Orders() {
  std::vector<blocksim::Frame> out;
  for (const auto& f : sim->frames())
    if (!(f.target() == 1 && f.command() == IF_PRESENCE)) out.push_back(f);
  return out;
}

bool BlockBusTest::WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last check, for a condition that came true during the final sleep.
  return pred();
}

bool BlockBusTest::WaitPolls(int n) {
  int target = sim->presenceCount() + n;
  return WaitUntil([&] { return sim->presenceCount() >= target; });
}

bool BlockBusTest::PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(2);
  }
  return pred();
}

bool BlockBusTest::PortIsFree() {
  // Share mode 0 asks for exclusive use, so the open fails while another handle holds the port.
  HANDLE h = CreateFileA("\\\\.\\COM5", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}
