#include "loconet_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "test/test_clock.h"
#include "test/test_dialogs.h"

void LocoNetTest::SetUp() {
  char tmpl[] = "/tmp/kolv-ln-XXXXXX";
  home = mkdtemp(tmpl);
  setenv("KOLV_PLATFORM_HOME", home.c_str(), 1);
  oldCwd = std::filesystem::current_path().string();
  std::filesystem::current_path(home);
  // The driver's error boxes are answered at once.
  plat::test::set_message_box_script([](const plat::test::MessageBoxShown&) { return IDOK; });
  sim = std::make_unique<lnsim::LocoNetSimulator>(LN_SIM_COM);
  ASSERT_TRUE(sim->ok());
}

void LocoNetTest::TearDown() {
  UnloadDriver();
  sim.reset();
  plat::test::clear_message_boxes();
  std::filesystem::current_path(oldCwd);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  unsetenv("KOLV_PLATFORM_HOME");
}

void LocoNetTest::LoadDriver(const char* name, int language) {
  driver = LoadLibraryA(name);
  ASSERT_NE(driver, nullptr) << name;
  auto bind = [&](auto& slot, const char* fn) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(GetProcAddress(driver, fn));
    ASSERT_NE(slot, nullptr) << fn;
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
  d.ShownNotices = reinterpret_cast<decltype(d.ShownNotices)>(GetProcAddress(driver, "LnShownNotices"));
  EXPECT_EQ(d.GetDLLInfo(driver, GetModuleHandleA(nullptr), nullptr, MakeVersionLanguageWord(2, 5, 1, language)),
            DRIVER_INFO_LOCONET);
  EXPECT_EQ(d.CtrlTrace("", 1), 1u);
}

void LocoNetTest::UnloadDriver() {
  if (!driver) return;
  d.StopCtx();
  FreeLibrary(driver);
  driver = nullptr;
  d = {};
}

DWORD LocoNetTest::Searching(HMODULE module, const std::function<DWORD()>& search) {
  // The search gives each port a set time to answer its status request: on a
  // loaded machine the answer may take longer in real time. The clock runs no
  // faster than real time and stands still from the moment the simulator has
  // a request until the driver has taken its answer.
  auto answered = reinterpret_cast<DWORD(WINAPI*)()>(GetProcAddress(module, "LnStatusAnswered"));
  plat::test::clock_manual(timeGetTime());
  std::atomic<bool> stop{false};
  std::thread ticker([&] {
    int asked = sim ? sim->count(ln::OPC_SW_STATE) : 0;
    while (!stop) {
      const int now = sim ? sim->count(ln::OPC_SW_STATE) : 0;
      if (now > asked && answered) {
        WaitUntil([&] { return stop || answered(); });
        asked = now;
      }
      plat::test::clock_advance(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const DWORD r = search();
  stop = true;
  ticker.join();
  plat::test::clock_real();
  return r;
}

int LocoNetTest::Connect() {
  HANDLE h = nullptr;
  const DWORD r = Searching(driver, [&] { return d.OpenCtx(-1, 2, 0, &h); });
  int com = static_cast<int16_t>(r & 0xFFFF);
  EXPECT_EQ(com > 0, h != nullptr);
  return com;
}

void LocoNetTest::ConnectAndStart() {
  ASSERT_EQ(Connect(), LN_SIM_COM);
  ASSERT_EQ(d.GoStop(1, 0, 0), 1u);
}

void LocoNetTest::SetOutPermute(const char* value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ZQ\\Kolvane", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  if (value)
    RegSetValueExA(key, "OutPermute", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(strlen(value) + 1));
  else RegDeleteValueA(key, "OutPermute");
  RegCloseKey(key);
}

bool LocoNetTest::PortIsFree(int com) {
  char name[16];
  snprintf(name, sizeof name, "\\\\.\\COM%d", com);
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

std::string LocoNetTest::Notices() {
  if (!d.ShownNotices) return {};
  DWORD n = d.ShownNotices(nullptr, 0);
  std::string s(n + 1, '\0');
  d.ShownNotices(s.data(), n + 1);
  s.resize(n);
  return s;
}

std::string LocoNetTest::TraceText() {
  std::ifstream in(home + "/kolvulni.trc", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<lnsim::Message> LocoNetTest::Sent(ln::Byte opcode) {
  std::vector<lnsim::Message> out;
  for (const auto& m : sim->messages())
    if (m.opcode() == opcode) out.push_back(m);
  return out;
}

bool LocoNetTest::WaitSent(ln::Byte opcode, int count, int timeoutMs) {
  return sim->waitFor(
      [&](const std::vector<lnsim::Message>& all) {
        int n = 0;
        for (const auto& m : all) n += m.opcode() == opcode;
        return n >= count;
      },
      timeoutMs);
}

bool LocoNetTest::WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return pred();
}

std::vector<FeedbackRecord> LocoNetTest::DrainFeedback() {
  std::vector<FeedbackRecord> out;
  FeedbackRecord r{};
  while (out.size() < 300 && (d.GetFeedBack(&r) & 0xFF)) out.push_back(r);
  return out;
}

ManualClock::ManualClock() {
  plat::test::clock_manual(timeGetTime() + 1000);
  ticker_ = std::thread([this] {
    while (!stop_) {
      plat::test::clock_advance(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
}

ManualClock::~ManualClock() {
  stop_ = true;
  ticker_.join();
  plat::test::clock_real();
}

FrozenClock::FrozenClock() { plat::test::clock_manual(timeGetTime()); }
FrozenClock::~FrozenClock() { plat::test::clock_real(); }

bool ManualClock::AdvanceUntil(const std::function<bool()>& pred, DWORD maxMs) {
  const DWORD end = timeGetTime() + maxMs;
  while (static_cast<int>(timeGetTime() - end) < 0) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return pred();
}
