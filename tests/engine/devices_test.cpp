// Device states: SetDevState's answers and orders, the panels, the label
// lists, automatic labels, clicks, the refresh of the layout and the
// simulated detector events.
#include "engine/devices.h"

#include <gtest/gtest.h>

#include "engine/crossings.h"
#include "engine/driver_binding.h"
#include "engine/engine_fixture.h"
#include "engine/feedback.h"
#include "model/tables.h"
#include "resources/ids.h"
#include "test/test_clock.h"
#include "ui/commands.h"

namespace {

// Each case starts from what EngineFixture::SetUp builds: running, connected, in automatic mode,
// with the recording driver and hooks. Orders() then returns the driver calls as text, while
// notices, boxes and the longer waits land in Shown.
struct Devices : EngineFixture {};

TEST_F(Devices, SetDevStateAnswersAndOrders) {
  DrawLayout({"- S0T0I - "});
  SetDevice(1, 0, 4, 20, 3, 'B');
  SetDevice(2, 0, 6, 30, 3, 'D');
  SetDevice(3, 0, 7, 255, 3, '@');
  // An order reads address, state, a number for the sort of device and the letter's code: "dev 20
  // 2 3 66" sends address 20 to state 2, with 3 for a signal and 66 for 'B'; a turnout has 7
  // there. DEV_DONE does not imply an order: a signal already red, a device without address, label
  // 0 and a stopped or unconnected layout answer it with nothing sent.
  struct Case {
    const char* what;
    int label, state, x, y;
    int answer;
    const char* orders;
    void (*prepare)();
  } cases[] = {
      {"a negative label", -1, 2, 1, 0, DEV_REFUSED, "", nullptr},
      {"state 0", 4, 0, 1, 0, DEV_REFUSED, "", nullptr},
      {"plain track", 1, 2, 0, 0, DEV_NOT_A_DEVICE, "", nullptr},
      {"a passive signal", 4, 2, 1, 0, DEV_REFUSED, "", [] { GridCell(1, 0).controlFlags = 0; }},
      {"the signal already red", 4, 2, 1, 0, DEV_DONE, "", [] { GridCell(1, 0).state = 2; }},
      {"a signal", 4, 2, 1, 0, DEV_DONE, "dev 20 2 3 66\n", nullptr},
      {"a turnout with a train", 6, 2, 2, 0, DEV_TRAIN_ON_SWITCH, "", [] { GridCell(2, 0).trainA = 3; }},
      {"a turnout", 6, 2, 2, 0, DEV_DONE, "dev 30 2 7 68\n", nullptr},
      {"a device without address", 7, 2, 3, 0, DEV_DONE, "", nullptr},
      {"label 0 is set but not ordered", 0, 2, 1, 0, DEV_DONE, "", nullptr},
      {"not connected", 4, 2, 1, 0, DEV_DONE, "", [] { Run(true, false); }},
      {"not running", 4, 2, 1, 0, DEV_DONE, "", [] { Run(false, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole cell is put back after each case. Otherwise the 2 that one case leaves in the
    // signal would make the next request for state 2 count as already met, and no order would
    // come.
    LayoutCell saved = GridCell(c.x, c.y);
    DriverOrders.clear();
    Run(true, true);
    if (c.prepare) c.prepare();
    EXPECT_EQ(SetDevState(c.label, c.state, c.x, c.y), c.answer);
    EXPECT_EQ(Orders(), c.orders);
    if (c.answer == DEV_DONE) {
      EXPECT_EQ(GridCell(c.x, c.y).state, c.state);
    }
    GridCell(c.x, c.y) = saved;
  }
}

TEST_F(Devices, ASignalWithABypassRelayOrdersTheRelayAfterIt) {
  DrawLayout({"- S0- "});
  SetDevice(1, 0, 1, 20, 3, 'B');
  GridCell(1, 0).secondAddress = 17;
  ASSERT_EQ(SetDevState(1, 2, 1, 0), DEV_DONE);
  // The relay goes out as a steady output, the one mode every driver switches.
  EXPECT_EQ(Orders(), "dev 20 2 3 66\ndev 17 2 12 64\n");
  EXPECT_EQ(GridCell(1, 0).relayState, 2);
  DriverOrders.clear();
  EXPECT_EQ(SetBypassRelay(1, 1, 0), 1);
  EXPECT_EQ(Orders(), "dev 17 1 12 64\n");
  EXPECT_EQ(SetBypassRelay(0, 1, 0), 0);
  EXPECT_EQ(SetBypassRelay(1, 0, 0), 2);
}

TEST_F(Devices, TheContinuationCellOfATwoCellElementSetsItsMainCell) {
  DrawLayout({"- T0T0- "});
  SetDevice(1, 0, 2, 9);
  GridCell(2, 0).secondaryCell = 1;  // its main cell is the neighbour against orientation 0
  EXPECT_EQ(SetDevState(2, 2, 2, 0), DEV_DONE);
  EXPECT_EQ(GridCell(1, 0).state, 2);
  EXPECT_EQ(Orders(), "dev 9 2 7 64\n");
}

LRESULT CALLBACK PanelProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
HWND TestPanel = nullptr;

TEST_F(Devices, TheOpenPanelOfTheDeviceIsToldItsState) {
  DrawLayout({"S0S0S0T0T0- "});
  for (int i = 0; i < 3; ++i) SetDevice(i, 0, i + 1, 10 + i);
  SetDevice(3, 0, 1, 20);
  SetDevice(4, 0, 2, 21);
  // The device number runs through the signals first and then the turnouts: signals 1 to 3 are 0
  // to 2, turnouts 1 and 2 are 3 and 4. With three items to a panel, 4 is item 1 of panel 1.
  BuildDevLists();
  WNDCLASSA wc{};
  wc.lpfnWndProc = PanelProc;
  wc.lpszClassName = "DevicesTestPanel";
  RegisterClassA(&wc);
  TestPanel = CreateWindowExA(0, "DevicesTestPanel", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(TestPanel, nullptr);
  EngineHooks h = Hooks;
  h.PanelWindow = [](int panel) { return panel == 1 ? TestPanel : HWND(nullptr); };
  SetEngineHooks(h);
  MSG msg;
  ASSERT_EQ(SetDevState(2, 2, 4, 0), DEV_DONE);  // turnout 2 is device 4: panel 1, item 1
  // PeekMessageA hands back posted messages, so the panel has to be told by a post, not a send.
  // PM_REMOVE takes the message out, which the last check needs, as it expects no WM_COMMAND to be
  // left. The low word of lParam is the item, the high word 0 for state 2 and 1 for state 1.
  ASSERT_TRUE(PeekMessageA(&msg, TestPanel, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(msg.wParam, WPARAM(CMD_PANEL_SET_STATE));
  EXPECT_EQ(msg.lParam, MAKELPARAM(1, 0));
  ASSERT_EQ(SetDevState(2, 1, 4, 0), DEV_DONE);
  ASSERT_TRUE(PeekMessageA(&msg, TestPanel, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(msg.lParam, MAKELPARAM(1, 1));
  ASSERT_EQ(SetDevState(1, 2, 0, 0), DEV_DONE);  // signal 1 is on panel 0, which is closed
  EXPECT_FALSE(PeekMessageA(&msg, TestPanel, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  DestroyWindow(TestPanel);
}

TEST_F(Devices, TheRedrawIsRepeatedOnceTwentyMillisecondsLater) {
  static int redraws;
  redraws = 0;
  // With the clock stopped, time moves by clock_advance alone, so 19 ms must leave the count at 1
  // and the 20th raise it to 2. The second change draws at once, making 3, and the killed timer
  // adds nothing in the next 50 ms.
  plat::test::clock_manual(100000);
  EngineHooks h = Hooks;
  h.RedrawDevice = [](HWND, PackedDib*, int, int) { ++redraws; };
  SetEngineHooks(h);
  DrawLayout({"- S0- "});
  SetDevice(1, 0, 1, 5);
  ASSERT_EQ(SetDevState(1, 2, 1, 0), DEV_DONE);
  EXPECT_EQ(redraws, 1);
  plat::test::clock_advance(19);
  EXPECT_EQ(redraws, 1);
  plat::test::clock_advance(1);
  EXPECT_EQ(redraws, 2);
  ASSERT_EQ(SetDevState(1, 1, 1, 0), DEV_DONE);
  KillDeviceRedrawTimer();  // as shut-down does before the layers go
  plat::test::clock_advance(50);
  EXPECT_EQ(redraws, 3);
  plat::test::clock_real();
}

TEST_F(Devices, TheListsHoldTheLabelledDevicesInLabelOrder) {
  DrawLayout({"S0- S0- T0I - K ",
              "S0- - - - - - - "});
  SetDevice(0, 0, 5, 1);
  SetDevice(0, 1, 5, 2);  // scanned last in the column: it wins label 5
  SetDevice(2, 0, 3, 3, 0);
  GridCell(2, 0).state = 2;
  SetDevice(4, 0, 9, 4, 0);
  SetDevice(5, 0, 255, 5, 0);
  GridCell(5, 0).label = 2;
  // Neither 241 here nor 255 on the signal below is kept as a label: both come back as 0, and
  // neither cell is listed.
  GridCell(7, 0).label = 241;
  GridCell(3, 1).elementType = ET_SIGNAL;
  GridCell(3, 1).elementKind = EK_SIGNAL;
  GridCell(3, 1).label = 255;
  BuildDevLists();
  ASSERT_EQ(SignalLabelCount, 2);
  EXPECT_EQ(SignalLabelList[0].label, 3);
  EXPECT_EQ(SignalLabelList[1].label, 5);
  EXPECT_EQ(SignalLabelList[1].y, 1);
  EXPECT_EQ(GridCell(3, 1).label, 0);
  // A signal or turnout without control gets state 1 and mode 3, an independent device keeps its own.
  EXPECT_EQ(GridCell(2, 0).state, 1);
  EXPECT_EQ(GridCell(2, 0).controlFlags, 3);
  EXPECT_EQ(GridCell(4, 0).controlFlags, 3);
  EXPECT_EQ(GridCell(5, 0).controlFlags, 0);
  ASSERT_EQ(SwitchLabelCount, 1);
  ASSERT_EQ(IndepDevLabelCount, 1);
  EXPECT_EQ(IndepDevLabelList[0].label, 2);
  EXPECT_EQ(GridCell(7, 0).label, 0);
  EXPECT_EQ(DetectorCount, 0);
}

TEST_F(Devices, AutomaticLabelsTakeTheLowestFreeLabelAndTheLetterOfTheirType) {
  DrawLayout({"S0T0D0I - ",
              "S0T0- - - "});
  // The signals begin in state 1, so the 2 expected of them below has to come from
  // AutoLabelDevices.
  for (int x : {0, 1, 2, 3}) GridCell(x, 0).state = 1;
  GridCell(0, 1).state = 1;
  // Label 1 is taken among the turnouts, so the T0 cell above gets 2 and the D0 cell, which shares
  // their series, gets 3. Signals and independent devices count on their own and start at 1.
  SetDevice(1, 1, 1, 40);
  EXPECT_EQ(HasUnlabelledDevices(), 1);
  AutoLabelDevices();
  EXPECT_EQ(HasUnlabelledDevices(), 0);
  struct Want {
    int x, y, label, state;
    char letter;
  } wants[] = {{0, 0, 1, 2, 'B'}, {1, 0, 2, 1, 'D'}, {2, 0, 3, 1, 'H'}, {3, 0, 1, 2, '@'}, {0, 1, 2, 2, 'B'}};
  for (const Want& w : wants) {
    const LayoutCell& c = GridCell(w.x, w.y);
    SCOPED_TRACE(testing::Message() << w.x << "," << w.y);
    EXPECT_EQ(c.label, w.label);
    EXPECT_EQ(c.state, w.state);
    EXPECT_EQ(c.commandLetter, w.letter);
    EXPECT_EQ(c.address, 255);
    EXPECT_EQ(c.controlFlags & CONTROL_MODE_MASK, 3);
  }
  EXPECT_EQ(SignalLabelCount, 2);
  EXPECT_EQ(SwitchLabelCount, 3);
}

TEST_F(Devices, AClickTogglesAndMarksTheDevice) {
  DrawLayout({"- S0T0- "});
  SetDevice(1, 0, 1, 5);
  SetDevice(2, 0, 1, 6);
  ToggleDevice(1, 0);
  EXPECT_EQ(GridCell(1, 0).state, 2);
  EXPECT_TRUE(GridCell(1, 0).controlFlags & CONTROL_MANUAL_MARK);
  ToggleDevice(1, 0);
  EXPECT_EQ(GridCell(1, 0).state, 1);
  EXPECT_FALSE(GridCell(1, 0).controlFlags & CONTROL_MANUAL_MARK);
  // A train on the turnout blocks the change of state but not the mark, which stays until
  // ClearSwitchFlags removes it.
  GridCell(2, 0).trainA = 4;
  ToggleDevice(2, 0);
  EXPECT_EQ(GridCell(2, 0).state, 1);
  EXPECT_TRUE(GridCell(2, 0).controlFlags & CONTROL_MANUAL_MARK);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], "notice There is a train on this switch");
  ClearSwitchFlags();
  EXPECT_FALSE(GridCell(2, 0).controlFlags & CONTROL_MANUAL_MARK);
  Run(false, true);
  ToggleDevice(1, 0);
  EXPECT_EQ(GridCell(1, 0).state, 1);
}

TEST_F(Devices, TheRefreshOrdersEveryDeviceAndWaitsByTheirLetters) {
  DrawLayout({"S0T0T0C0- I ",
              "- - - C0- - "});
  SetDevice(0, 0, 1, 10, 3, 'B');
  GridCell(0, 0).secondAddress = 17;
  GridCell(0, 0).relayState = 1;
  SetDevice(1, 0, 1, 20, 3, 'D');
  SetDevice(2, 0, 2, 21, 3, '@');
  GridCell(2, 0).state = 2;
  SetDevice(5, 0, 1, 255, 3, '@');  // no address: never ordered
  // Both cells of this crossing carry address 30, yet one pass orders it once. SetDevice would
  // leave a crossing's state alone, so state 1 is written by hand.
  GridCell(3, 0).address = GridCell(3, 1).address = 30;
  GridCell(3, 0).state = GridCell(3, 1).state = 1;
  BuildDevLists();
  LayTestTrain(1, 4, 1, 3, 1);
  // The waits pass on the manual clock.
  plat::test::clock_manual(300000);
  EngineHooks h = Hooks;
  // No time passes on the manual clock by itself, so the hook moves it by the length of the wait.
  // The 10 ms pauses are left out of Shown but still add up: 90 + 1000 + 1570 = 2660 ms in total.
  h.WaitPumping = [](DWORD ms) {
    if (ms != 10) Shown.push_back("wait " + std::to_string(ms));
    plat::test::clock_advance(ms);
  };
  SetEngineHooks(h);
  ASSERT_EQ(RefreshLayout(TRUE, TRUE, TRUE), 1);
  // Nine orders 10 ms apart, then the two paced waits.
  EXPECT_EQ(timeGetTime() - 300000, 9u * 10 + 1000 + 1570);
  plat::test::clock_real();
  EXPECT_EQ(Orders(),
            "stop 1 0\n"
            "gostop 1 0\n"
            "gostop 1 1\n"
            "stop 1 0\n"
            "dev 30 1 11 64\n"  // the crossing, before the question's answer counts
            "stop 1 0\n"
            "dev 30 1 11 64\n"
            "dev 10 1 3 66\n"
            "dev 17 1 12 64\n"
            "dev 20 1 7 68\n"
            "dev 21 2 7 64\n");
  // Locos: 100 ms x 1 train x 2, at least 1000; devices: 100 + 340 + 250 + 760 + 120.
  EXPECT_EQ(Shown, (std::vector<std::string>{"box 62", "notice Refreshing Locos", "wait 1000", "hide",
                                             "notice Refreshing Devices", "wait 1570", "hide"}));
}

TEST_F(Devices, ARefreshAnsweredNoOrdersNoDevicesAndAFailedStartSwitchesPowerOff) {
  DrawLayout({"- T0- "});
  SetDevice(1, 0, 1, 20, 3, 'D');
  BuildDevLists();
  YesNoAnswer = IDNO;
  EXPECT_EQ(RefreshLayout(FALSE, TRUE, FALSE), 0);
  EXPECT_EQ(Orders(), "gostop 1 0\ngostop 1 0\n");
  // A GoStop that returns 0 stands for a failed start. The refresh then shows no question and goes
  // straight to PowerOff. SetUp fills the table afresh, so this replacement ends with the test.
  DriverEntryPoints.GoStop = [](int32_t, int32_t, int32_t) -> DWORD { return 0; };
  Shown.clear();
  EXPECT_EQ(RefreshLayout(FALSE, TRUE, FALSE), 0);
  EXPECT_EQ(Shown, std::vector<std::string>{"poweroff"});
  Run(true, false);
  EXPECT_EQ(RefreshLayout(FALSE, TRUE, FALSE), 0);
}

TEST_F(Devices, ASimulatedDetectorEventIsFiledWithoutDebounce) {
  plat::test::clock_manual(500000);
  TriggerDetector(7);
  // Detector numbers start at 1 and the table at 0, so detector 7 sits in entry 6.
  // BlockFeedbackTable is indexed by the number itself, as the check on entry 3 shows.
  const DetectorEntry& e = DetectorTable[6];
  EXPECT_EQ(e.eventTime, 500000u);
  EXPECT_EQ(e.label, 7);
  EXPECT_EQ(e.number, 7);
  EXPECT_EQ(e.active, 1);
  EXPECT_EQ(Shown, std::vector<std::string>{"cursor OK"});
  TriggerFeedback(3);
  EXPECT_EQ(BlockFeedbackTable[3].active, 1);
  // While trains are not running, a simulated event is dropped: the entry of detector 8 stays
  // inactive.
  Run(false, true);
  TriggerDetector(8);
  EXPECT_EQ(DetectorTable[7].active, 0);
  plat::test::clock_real();
}

}  // namespace
