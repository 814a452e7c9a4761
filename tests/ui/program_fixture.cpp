#include "program_fixture.h"

#include <mmsystem.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "test/testapi.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "ui/main_window.h"
#include "ui/startup.h"
#include "window_fixture.h"

namespace uitest {

namespace fs = std::filesystem;

namespace {

constexpr UINT UM_RUN = WM_USER + 77;
HWND Runner = nullptr;

LRESULT CALLBACK RunnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == UM_RUN) {
    (*reinterpret_cast<std::function<void()>*>(l))();
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// Waits until the program's thread is held (see Settle); one that keeps
// running without a wait (a loop on the clock that never sleeps) is told.
void Held() {
  if (!plat::test::wait_settled(20000)) ADD_FAILURE() << "the program's thread did not come to a wait";
}

}  // namespace

ProgramRun::ProgramRun(const char* lang, std::vector<std::pair<std::string, std::string>> registry) {
  static int n = 0;
  fs::path base = fs::temp_directory_path() / ("kolv_program_" + std::to_string(getpid()) + "_" + std::to_string(n++));
  fs::remove_all(base);
  fs::create_directories(base / "home");
  fs::create_directories(base / "work");
  home = (base / "home").string();
  work = (base / "work").string();
  setenv("KOLV_PLATFORM_HOME", home.c_str(), 1);
  setenv("LANG", lang, 1);
  fs::current_path(work);
  if (!registry.empty()) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, ProgramRegKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    for (auto& [name, value] : registry)
      RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     DWORD(value.size() + 1));
    RegCloseKey(key);
  }
  // Every box answered with its default button unless a test queues answers.
  plat::test::clear_message_boxes();
  plat::test::set_message_box_script([](const plat::test::MessageBoxShown& b) {
    if (getenv("KOLV_TEST_SHOW_BOXES")) fprintf(stderr, "box: %s / %s\n", b.caption.c_str(), b.text.c_str());
    return IDNO;
  });
  CtrlDllName[0] = 0;  // as in a fresh process
  LayoutModified = FALSE;
  plat::test::clock_manual(7000000);
}

ProgramRun::~ProgramRun() {
  plat::test::set_message_box_script({});
  plat::test::clock_real();
  fs::current_path(fs::temp_directory_path());
  std::error_code ec;
  fs::remove_all(fs::path(home).parent_path(), ec);
}

int ProgramRun::Run(const char* commandLine, std::function<void()> drive) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RunnerProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TestRunner";
  RegisterClassA(&wc);
  Runner = CreateWindowExA(0, "TestRunner", "", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
  std::atomic<bool> stop{false};
  std::thread driver([&] {
    // The start picture's wait runs on the manual clock.
    while (!PeriodicTimer && !stop) {
      if (advanceClockAtStart) plat::test::clock_advance(20);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!stop) drive();
    // The closing steps wait on the clock too.
    while (!stop) {
      plat::test::clock_advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  int code = WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(commandLine), SW_SHOW);
  stop = true;
  driver.join();
  // The program leaves its window to the end of the process; the next run makes its own.
  DestroyThreadWindows();
  UnregisterClassA(MainWindowClass, GetModuleHandleA(nullptr));
  Runner = nullptr;
  return code;
}

void ProgramRun::OnUi(std::function<void()> f) { SendMessageA(Runner, UM_RUN, 0, reinterpret_cast<LPARAM>(&f)); }

void Settle(DWORD ms) {
  // The clock moves on only once the program's thread is held again: waiting
  // for messages with nothing left to take, or waiting for a clock time still
  // ahead (Sleep, a timed wait). What it does within a step then depends on
  // the clock alone, however slow the machine: a thread at work is never
  // overtaken by the clock, and a read after Settle finds what it did.
  for (DWORD t = 0; t < ms; t += 10) {
    plat::test::clock_advance(10);
    Held();
  }
  Held();
}

bool SettleUntil(const std::function<bool()>& done, DWORD maxMs) {
  for (DWORD t = 0; t < maxMs && !done(); t += 10) Settle(10);
  return done();
}

std::string RegistryValue(const char* name) {
  char out[256];
  return ReadRegString(name, out) ? out : "";
}

std::string WindowText(HWND w) {
  char text[512] = "";
  GetWindowTextA(w, text, sizeof text);
  return text;
}

std::string MenuText(HMENU menu, UINT pos) {
  char text[128] = "";
  GetMenuStringA(menu, pos, text, sizeof text, MF_BYPOSITION);
  return text;
}

UINT MenuState(HWND w, UINT id) { return GetMenuState(GetMenu(w), id, MF_BYCOMMAND); }

}  // namespace uitest
