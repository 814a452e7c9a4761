// The accessory control panels: which device sits in which slot (the same
// slot the engine tells), the default positions, the presses driven by
// injected mouse input, the state told by the engine, and the bevelled frame.
#include "ui/panels.h"

#include <gtest/gtest.h>
#include <mmsystem.h>

#include <string>
#include <vector>

#include "drivers/common/popwin.h"
#include "engine/devices.h"
#include "model/tables.h"
#include "resources/ids.h"
#include "throttle_fixture.h"
#include "ui/commands.h"
#include "program_fixture.h"
#include "ui/command_ids.h"
#include "ui/startup.h"
#include "window_fixture.h"

namespace {

using Panels = ThrottleFixture;

// Copies one slot's record out of a panel. The panel number n counts from 1, the slot i from 0.
// The panel window must exist, since its slots lie in a global memory block whose handle is kept
// in the window's extra bytes.
PanelDeviceSlot Slot(int n, int i) {
  HGLOBAL h = reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(ControlWindowTable[n - 1], 0));
  auto* slots = static_cast<PanelDeviceSlot*>(GlobalLock(h));
  const PanelDeviceSlot s = slots[i];
  GlobalUnlock(h);
  return s;
}

// The device lists are built first because the layout step counts the panels from them. Its
// argument 1 opens panels even where their stored open flag is clear. The pump lets the new
// windows handle their messages before a test reads them.
void ShowPanels(HWND main) {
  BuildDevLists();
  ControlPanelsShown = TRUE;
  LayoutDeviceControlWindows(main, 1);
  plat::test::pump();
}

TEST_F(Panels, ThreeSignalsTwoTurnoutsAndFourDevicesFillThreePanelsInTheSlotsTheEngineTells) {
  DrawLayout({"S0S0S0T0T0I I I I - "}, 32, 22);
  const int labels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (int x = 0; x < 9; x++) LabelDevice(x, 0, labels[x], 10 + x);
  ShowPanels(main);
  ASSERT_EQ(SignalLabelCount + SwitchLabelCount + IndepDevLabelCount, 9);
  EXPECT_EQ(OpenPanelCount, 3);
  EXPECT_TRUE(ControlWindowTable[0] && ControlWindowTable[1] && ControlWindowTable[2]);
  EXPECT_EQ(ControlWindowTable[3], nullptr);
  const struct {
    int label, kind;  // label 0: no device
  } places[] = {{1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {8, 2}, {9, 2}, {0, 0}, {0, 0}, {0, 0}};
  // Three panels of four slots give places 0 to 11; place 6 is panel 2, slot 2. Nine devices fill
  // places 0 to 8 in the order signals, turnouts, independent devices, and the last three places
  // answer null.
  for (int p = 0; p < 12; p++) {
    int kind = -1;
    const DeviceLabelEntry* e = PanelDevice(p, &kind);
    EXPECT_EQ(e ? e->label : 0, places[p].label) << p;
    if (e) {
      EXPECT_EQ(kind, places[p].kind) << p;
    }
  }
  for (int p = 0; p < 12; p++) EXPECT_EQ(Slot(p / 4 + 1, p % 4).shown, p < 9 ? 1 : SLOT_PASSIVE) << p;
  // Each device switched on the layout shows in its own slot.
  for (int x = 0; x < 9; x++) {
    // State 2 turns a slot's shown value from 1 to 0. After step x the places 0 to x must read 0
    // and the later ones still 1, so a change that reaches a wrong slot fails at once.
    ASSERT_EQ(SetDevState(labels[x], 2, x, 0), DEV_DONE) << x;
    plat::test::pump();
    for (int p = 0; p < 9; p++) EXPECT_EQ(Slot(p / 4 + 1, p % 4).shown, p <= x ? 0 : 1) << "device " << x << " place " << p;
  }
}

TEST_F(Panels, DefaultPositionsRunSixToARowUpwardsFromTheBottomAndRepeatAbove40) {
  RECT client{};
  GetClientRect(main, &client);
  const int h = client.bottom;
  // The counts are set by hand: 254 + 2 = 256 devices at four to a panel need 64 panels.
  SignalLabelCount = 254;
  SwitchLabelCount = 2;  // 64 panels
  // Panel 5 already has a position, and the defaults must leave it alone.
  PanelPosTable[4] = WindowPosition{0, 200, 100};
  ControlPanelsShown = TRUE;
  LayoutDeviceControlWindows(main, 0);
  const struct {
    // A default has x = 1 + 106 * ((n - 1) % 6) and y = h - 59 * ((n - 1) / 6 + 1). Panel 40 is in
    // column 3, row 6: x = 319, y = h - 7 * 59. From panel 42 on the index drops by 40, so 42
    // takes index 1, the place of panel 2, and 64 takes index 23, column 5 and row 3.
    int n, x, y;
  } cases[] = {{1, 1, h - 59},         {2, 107, h - 59},        {5, 200, 100},          {6, 531, h - 59},
               {7, 1, h - 118},        {40, 319, h - 7 * 59},   {41, 425, h - 7 * 59},  {42, 107, h - 59},
               {64, 531, h - 4 * 59}};
  for (const auto& c : cases) {
    EXPECT_EQ(PanelPosTable[c.n - 1].x, c.x) << c.n;
    EXPECT_EQ(PanelPosTable[c.n - 1].y, c.y) << c.n;
  }
  EXPECT_EQ(ControlWindowTable[0], nullptr) << "no open flag, no force";
  EXPECT_FALSE(ControlPanelsShown) << "no panel shown";
  EXPECT_EQ(OpenPanelCount, 0);
  // With fewer devices the positions beyond them are forgotten.
  SignalLabelCount = 3;
  SwitchLabelCount = 0;
  // Three devices no longer reach panel 6, so its open flag must be cleared along with its
  // position.
  PanelPosTable[5].open = 1;
  ControlPanelsShown = TRUE;
  LayoutDeviceControlWindows(main, 0);
  EXPECT_EQ(PanelPosTable[0].x, 1);
  for (int n : {2, 6, 64}) {
    EXPECT_EQ(PanelPosTable[n - 1].x, 0) << n;
    EXPECT_EQ(PanelPosTable[n - 1].open, 0) << n;
  }
}

// The panel of a signal (label 1), a turnout (2) and an independent device (3), opened while trains run.
struct PanelPresses : ThrottleFixture {
  // The base set-up comes first because the drawing and the panel need its main window. The
  // devices stand in the order in which panels list them, so slot i holds the device in column i +
  // 1; the tests rely on this when they read GridCell(slot + 1, 0).
  void SetUp() override {
    ThrottleFixture::SetUp();
    DrawLayout({"- S0T0I - "}, 32, 22);
    for (int x = 1; x <= 3; x++) LabelDevice(x, 0, x, 20 + x);
    ShowPanels(main);
    panel = ControlWindowTable[0];
    ASSERT_TRUE(panel);
    TrainsRunning = TRUE;
  }
  // Slots are 23 pixels apart, starting at x = 18, so slot 2 is hit at x = 64. The red button is
  // the upper one, at y = 11, and the green the lower, at y = 45.
  void PressButton(int i, bool top) { Click(panel, 18 + 23 * i, top ? 11 : 45); }
  HWND panel = nullptr;
};

TEST_F(PanelPresses, TheUnlitButtonSetsTheDeviceAndTheLitOneDoesNothing) {
  // The rows run in order on one panel, each starting from the state the one before it left. A
  // press on a lit button neither changes the state nor marks the cell.
  const struct {
    int slot;
    bool top;
    int state;        // the cell's state after the press
    BYTE manualMark;  // its manual mark
  } presses[] = {
      {1, false, 1, 0},                    // the turnout's lit green: nothing
      {1, true, 2, CONTROL_MANUAL_MARK},   // red: the turnout thrown, marked
      {1, false, 1, CONTROL_MANUAL_MARK},  // green again, still marked
      {0, true, 2, CONTROL_MANUAL_MARK},   // the signal to red, marked
      {0, false, 1, 0},                    // to green: the signal's mark cleared
      {2, true, 2, 0},                     // the independent device
  };
  for (const auto& p : presses) {
    PressButton(p.slot, p.top);
    const LayoutCell& c = GridCell(p.slot + 1, 0);
    EXPECT_EQ(c.state, p.state) << p.slot << p.top;
    EXPECT_EQ(c.controlFlags & CONTROL_MANUAL_MARK, p.manualMark) << p.slot << p.top;
    EXPECT_EQ(Slot(1, p.slot).shown, p.state == 1 ? 1 : 0) << p.slot << p.top;
    // The lit lamp is the one of the state.
    const COLORREF lit = p.state == 1 ? RGB(0, 255, 0) : RGB(255, 0, 0);
    EXPECT_EQ(WindowPixel(panel, 18 + 23 * p.slot, p.state == 1 ? 45 : 11), lit) << p.slot << p.top;
    // The other lamp must not carry its full colour, so two lit lamps cannot pass.
    EXPECT_NE(WindowPixel(panel, 18 + 23 * p.slot, p.state == 1 ? 11 : 45), p.state == 1 ? RGB(255, 0, 0) : RGB(0, 255, 0));
  }
}

TEST_F(PanelPresses, PressesThatCannotSetTheDeviceLeaveItAsItWas) {
  // Trains not running: nothing.
  TrainsRunning = FALSE;
  PressButton(1, true);
  EXPECT_EQ(GridCell(2, 0).state, 1);
  EXPECT_EQ(Slot(1, 1).shown, 1);
  TrainsRunning = TRUE;
  // A device the engine refuses keeps its state, and its slot shows it again.
  GridCell(3, 0).controlFlags = 0;
  // With its control flags cleared the device is refused by the engine, so the slot must be green
  // again after the press.
  PressButton(2, true);
  EXPECT_EQ(GridCell(3, 0).state, 1);
  EXPECT_EQ(Slot(1, 2).shown, 1);
  // A train on the turnout: the red notice, the turnout as it was.
  PopWinSetOwner(main);
  GridCell(2, 0).trainA = 1;
  PressButton(1, true);
  EXPECT_EQ(GridCell(2, 0).state, 1);
  EXPECT_NE(PopWindow.load(), nullptr);
  HidePopMsg();
  GridCell(2, 0).trainA = 0;
  // Lists that no longer match the grid: the fatal box, nothing set.
  GridCell(1, 0).label = 9;
  plat::test::clear_message_boxes();
  // The answer is queued before the press, because the box comes up while the press is handled.
  plat::test::queue_message_box_answers({IDOK});
  PressButton(0, true);
  const auto boxes = plat::test::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Incoherent Circuit File !");
  EXPECT_EQ(GridCell(1, 0).state, 1);
}

TEST_F(PanelPresses, TheStateToldByTheEngineIsShownAtOnce) {
  const struct {
    // The low word is the device label, the high word the lamp to show: 0 red, 1 green. Labels 0
    // and 5 name no device on this panel, so slot 0 keeps its green.
    LPARAM lParam;
    int slot;
    BYTE shown;
  } cases[] = {{MAKELPARAM(2, 0), 1, 0}, {MAKELPARAM(2, 1), 1, 1}, {MAKELPARAM(3, 0), 2, 0}, {MAKELPARAM(0, 0), 0, 1},
               {MAKELPARAM(5, 0), 0, 1}};
  for (const auto& c : cases) {
    PostMessageA(panel, WM_COMMAND, CMD_PANEL_SET_STATE, c.lParam);
    plat::test::pump();
    EXPECT_EQ(Slot(1, c.slot).shown, c.shown) << c.lParam;
    EXPECT_EQ(WindowPixel(panel, 18 + 23 * c.slot, c.shown ? 45 : 11), c.shown ? RGB(0, 255, 0) : RGB(255, 0, 0));
  }
}

TEST_F(PanelPresses, APanelIsDraggedByItsBandAndItsPositionKept) {
  RECT before{};
  GetWindowRect(panel, &before);
  // At y = 28 the press falls between the button rows at 11 and 45.
  Press(panel, 50, 28);
  // The point is in the panel's own coordinates and the panel follows the mouse, so each move
  // again adds 10 to the right and 5 upwards: four moves give 40 and -20.
  for (int i = 0; i < 4; i++) MoveTo(panel, 50 + 10, 28 - 5);
  Release();
  RECT after{};
  GetWindowRect(panel, &after);
  EXPECT_EQ(after.left - before.left, 40);
  EXPECT_EQ(after.top - before.top, -20);
  POINT corner{after.left, after.top};
  ScreenToClient(main, &corner);
  EXPECT_EQ(PanelPosTable[0].x, corner.x);
  EXPECT_EQ(PanelPosTable[0].y, corner.y);
  EXPECT_EQ(GridCell(1, 0).state, 1) << "the band presses no button";
}

// A frame drawn on white into a 8 x 8 bitmap, as letters: K black, G grey, L light grey, W white.
std::vector<std::string> Frame(int depth, int style) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC, since a new memory DC holds a monochrome bitmap and a bitmap
  // compatible with it would lose the greys.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
  HGDIOBJ old = SelectObject(dc, bitmap);
  Draw3DFrame(dc, RECT{0, 0, 8, 8}, depth, style);
  const plat::test::Pixels px = plat::test::read_dc(dc);
  // The bitmap must leave the DC before it is deleted, as GDI does not delete a selected one.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  std::vector<std::string> rows;
  for (int y = 0; y < 8; y++) {
    std::string row;
    for (int x = 0; x < 8; x++) {
      const COLORREF c = px.at(x, y);
      row += c == 0 ? 'K' : c == 0x808080 ? 'G' : c == 0xC0C0C0 ? 'L' : c == 0xFFFFFF ? 'W' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(Draw3DFrame, EachStyleDrawsItsBevelPixelForPixel) {
  // One black pixel outlines the frame and the bevel takes depth more on each side, leaving 8 - 2
  // * (1 + depth) pixels for the middle: 2 at depth 2, 4 at depth 1, and 6 at depth 0, where there
  // is no bevel.
  const struct {
    int depth, style;
    std::vector<std::string> rows;
  } cases[] = {
      {2, 1, {"KKKKKKKK", "KGGGGGGK", "KGGGGGWK", "KGGLLWWK", "KGGLLWWK", "KGGWWWWK", "KGWWWWWK", "KKKKKKKK"}},
      {2, 2, {"KKKKKKKK", "KKKKKKKK", "KKKKKKGK", "KKKWWGGK", "KKKWWGGK", "KKGGGGGK", "KGGGGGGK", "KKKKKKKK"}},
      {2, 3, {"KKKKKKKK", "KGGGGGGK", "KGGGGGWK", "KGGWWWWK", "KGGWWWWK", "KGGWWWWK", "KGWWWWWK", "KKKKKKKK"}},
      {2, 4, {"KKKKKKKK", "KWWWWWWK", "KWWWWWGK", "KWWLLGGK", "KWWLLGGK", "KWGGGGGK", "KGGGGGGK", "KKKKKKKK"}},
      {1, 0, {"KKKKKKKK", "KWWWWWWK", "KWLLLLGK", "KWLLLLGK", "KWLLLLGK", "KWLLLLGK", "KGGGGGGK", "KKKKKKKK"}},
      {0, 2, {"KKKKKKKK", "KWWWWWWK", "KWWWWWWK", "KWWWWWWK", "KWWWWWWK", "KWWWWWWK", "KWWWWWWK", "KKKKKKKK"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Frame(c.depth, c.style), c.rows) << "depth " << c.depth << " style " << c.style;
}

// ---- The running program ----------------------------------------------------------

void Command(WORD id) {
  PostMessageA(MainWindow, WM_COMMAND, id, 0);
  uitest::Settle(500);
}

void UserClick(HWND w, int x, int y, plat::test::Mouse b = plat::test::Mouse::Left) {
  plat::test::click_client(w, x, y, b);
  uitest::Settle(100);
}

// Has the signature of a multimedia timer callback, so the engine call comes from the timer's
// thread and not from the window's. It sets label 3, in column 9 of row 0, to state 2.
void CALLBACK SwitchDeviceThree(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { SetDevState(3, 2, 9, 0); }

TEST(PanelRun, APanelSwitchesTheDevicesAndShowsTheOnesSwitchedOnTheLayout) {
  uitest::ProgramRun run;
  // Results are gathered here while the program runs and checked after it has ended. The starting
  // values differ from the expected ones, so a step that was not reached fails its check.
  struct Seen {
    HWND panel = nullptr;
    UINT menu = 0, menuAfter = MF_CHECKED;
    int turnout = -1, signal = -1, device = -1;
    BYTE deviceShown = 9;
    COLORREF deviceLamp = 0;
    BOOL closed = FALSE, shownAfter = TRUE;
    WORD openFlag = 9;
  } seen;
  run.Run("", [&] {
    DrawRunningLayout();
    Command(CMD_RUN_MANUAL);
    SettleUntil(RunningManually);
    LayTrainOne();
    Command(CMD_DEVICE_CONTROL);
    SettleUntil([] { return ControlWindowTable[0] != nullptr; });
    HWND panel = seen.panel = ControlWindowTable[0];
    seen.menu = uitest::MenuState(MainWindow, CMD_DEVICE_CONTROL) & MF_CHECKED;
    if (!panel) {
      CloseProgram();
      return;
    }
    UserClick(panel, 18 + 23 * 1, 11);  // the turnout's red button
    SettleUntil([] { return GridCell(3, 2).state == 2; });
    seen.turnout = GridCell(3, 2).state;
    UserClick(panel, 18, 11);  // the signal's
    SettleUntil([] { return GridCell(5, 0).state == 2; });
    seen.signal = GridCell(5, 0).state;
    // The independent device switched by the engine on its timer thread.
    const UINT timer = timeSetEvent(10, 1, SwitchDeviceThree, 0, TIME_ONESHOT);
    SettleUntil([] { return Slot(1, 2).shown == 0; });
    timeKillEvent(timer);
    seen.device = GridCell(9, 0).state;
    seen.deviceShown = Slot(1, 2).shown;
    seen.deviceLamp = WindowPixel(panel, 18 + 23 * 2, 11);
    EXPECT_TRUE(plat::test::save_screenshot(plat::test::read_screen(), "panel.bmp"));
    // A right click closes the panel; its open flag, the shown flag and the menu tick must go with
    // it.
    UserClick(panel, 18, 45, plat::test::Mouse::Right);
    seen.closed = SettleUntil([] { return ControlWindowTable[0] == nullptr; });
    seen.openFlag = PanelPosTable[0].open;
    seen.shownAfter = ControlPanelsShown;
    seen.menuAfter = uitest::MenuState(MainWindow, CMD_DEVICE_CONTROL) & MF_CHECKED;
    CloseProgram();
  });
  ASSERT_TRUE(seen.panel);
  EXPECT_EQ(seen.menu, UINT(MF_CHECKED));
  EXPECT_EQ(seen.turnout, 2);
  EXPECT_EQ(seen.signal, 2);
  EXPECT_EQ(seen.device, 2);
  EXPECT_EQ(seen.deviceShown, 0);
  EXPECT_EQ(seen.deviceLamp, RGB(255, 0, 0));
  EXPECT_TRUE(seen.closed);
  EXPECT_EQ(seen.openFlag, 0);
  EXPECT_FALSE(seen.shownAfter);
  EXPECT_EQ(seen.menuAfter, 0u);
}

}  // namespace
