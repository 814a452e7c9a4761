#include "throttle_fixture.h"

#include "display/cell_draw.h"
#include "display/graphics.h"
#include "display/layers.h"
#include "engine/devices.h"
#include "engine/driver_binding.h"
#include "engine/engine_hooks.h"
#include "engine/train_commands.h"
#include "model/config.h"
#include "ui/commands.h"
#include "ui/engine_calls.h"
#include "ui/panels.h"
#include "ui/power_switch.h"
#include "ui/startup.h"
#include "ui/throttles.h"
#include "engine/train_laying.h"
#include "model/config.h"
#include "model/roster.h"
#include "program_fixture.h"
#include "drivers/common/popwin.h"
#include "ui/messages.h"
#include "ui/power_switch.h"
#include "window_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

void ThrottleFixture::SetUp() {
  LayoutFixture::SetUp();
  plat::test::clock_manual(9000000);
  ProgramInstance = ResourceInstance = GetModuleHandleA(nullptr);
  main = uitest::MakeMainWindow(20, 20, 700, 500);
  ASSERT_TRUE(main);
  // As the program's main window: its painting leaves the floating windows alone.
  SetWindowLongA(main, GWL_STYLE, GetWindowLongA(main, GWL_STYLE) | WS_CLIPCHILDREN);
  MainWindow = main;
  LoadUiResources(main);
  CreateLabelFont();
  InstallEngineCalls();
  ViewScrollX = ViewScrollY = 0;
  Parameters = ParameterSet{};
  Parameters.SpSmooth = 5;
  SwitchPositionOn = TRUE;
  SelectedTrain = 0;
  TrainRecord& t = TrainTable[1];
  t.locoAddress = 3;
  t.placed = 1;
  t.maxSpeed = 160;
  t.headCar = -1;
  t.itinerary = -1;
  memcpy(t.name, "Express", 8);
}

void ThrottleFixture::TearDown() {
  for (int t = 1; t <= MAX_TRAINS; t++) CloseThrottle(t);
  for (int n = 1; n <= MAX_PANELS; n++) CloseCtrlPanel(n);
  plat::test::pump();
  SwitchPositionOn = FALSE;
  TrainsRunning = ConnectionActive = FALSE;
  ControlPanelsShown = FALSE;
  DriverEntryPoints = {};
  DriverKind = 1;
  SetEngineHooks(EngineHooks{});
  TrainCommandHooks = TrainCommandCalls{};
  plat::test::clock_real();  // the release of the resources sleeps
  FreeResources();
  uitest::DestroyThreadWindows();
  MainWindow = nullptr;
  LayoutFixture::TearDown();
}

void ThrottleFixture::MoveTo(HWND w, int x, int y) {
  const POINT p = plat::test::client_point(w, x, y);
  plat::test::mouse_move(p.x, p.y);
  plat::test::pump();
}

void ThrottleFixture::Press(HWND w, int x, int y, plat::test::Mouse b) {
  MoveTo(w, x, y);
  plat::test::mouse_down(b);
  plat::test::pump();
}

void ThrottleFixture::Release(plat::test::Mouse b) {
  plat::test::mouse_up(b);
  plat::test::pump();
}

void ThrottleFixture::Click(HWND w, int x, int y, plat::test::Mouse b) {
  Press(w, x, y, b);
  Release(b);
}

void LabelDevice(int x, int y, int label, int address) {
  LayoutCell& c = GridCell(x, y);
  c.label = BYTE(label);
  c.address = WORD(address);
  c.controlFlags = 3;
  c.commandLetter = '@';
  c.state = 1;
}

void OnUiTicking(const std::function<void()>& f) {
  std::atomic<bool> done{false};
  std::thread ticker([&] {
    while (!done) {
      plat::test::clock_advance(5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  uitest::ProgramRun::OnUi(f);
  done = true;
  ticker.join();
}

void DrawRunningLayout() {
  uitest::ProgramRun::OnUi([] {
    DrawLayout({"r - - - - S0- - - I - - - 7 ",
                "| . . r - ] . . . . . . . | ",
                "L - - T0- - - - - - - - - J "},
               32, 22);
    LabelDevice(5, 0, 1, 11);
    LabelDevice(3, 2, 2, 12);
    LabelDevice(9, 0, 3, 13);
    const char* keys[][2] = {{"TYPE", "DIESEL"}, {"ID", "3"},     {"NAME", "Express"},
                             {"MAXSPEED", "160"}, {"WAG1", "CAR"}, {"WAG1COLOR", "RED"}};
    for (auto& k : keys) WritePrivateProfileStringA("TRAIN1", k[0], k[1], WorkIniPath);
    ReadAllTrains();
    FullRedrawPending = TRUE;
    InvalidateRect(MainWindow, nullptr, FALSE);
  });
}

bool SettleUntil(const std::function<bool()>& done, int realMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    uitest::Settle(20);
  }
  return true;
}

bool RunningManually() { return ManualMode && TrainsRunning && PowerSwitchWindow; }

void CloseProgram() {
  uitest::ProgramRun::OnUi([] {
    HidePopMsg();
    CloseHints();
    PopMsgExpiry = 0;
    HintExpiry = 0;
  });
  PostMessageA(MainWindow, WM_CLOSE, 0, 0);
}

int LayTrainOne() {
  int result = 1;
  OnUiTicking([&] { result = PlaceTrainAt(MainWindow, 8 * 20 + 10, 2 * 20 + 10, 1, 0, FALSE); });
  return result;
}

COLORREF WindowPixel(HWND w, int x, int y) { return plat::test::read_window(w).at(x, y); }
