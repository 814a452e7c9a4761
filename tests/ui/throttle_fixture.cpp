#include "throttle_fixture.h"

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
#include "window_fixture.h"

// The text layouts of the model's tests.
#include "model/layout_fixture.cpp"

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

COLORREF WindowPixel(HWND w, int x, int y) { return plat::test::read_window(w).at(x, y); }
