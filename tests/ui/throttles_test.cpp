// The throttles: the pointer-to-speed mapping and the speed rounding as
// tables, the texts, the saved positions, and the windows driven by injected
// mouse input, with the engine's speeds posted from the timer thread.
#include "ui/throttles.h"

#include <gtest/gtest.h>
#include <mmsystem.h>

#include <atomic>
#include <string>
#include <vector>

#include "display/graphics.h"
#include "drivers/loconet_fixture.h"
#include "engine/driver_binding.h"
#include "engine/train_commands.h"
#include "model/config.h"
#include "model/roster.h"
#include "model/tables.h"
#include "resources/ids.h"
#include "throttle_fixture.h"
#include "ui/commands.h"
#include "program_fixture.h"
#include "ui/command_ids.h"
#include "ui/power_switch.h"
#include "ui/startup.h"
#include "window_fixture.h"

namespace {

using plat::test::Mouse;

TEST(ThrottleMapping, ThePointerGivesTheScaleValueOfEachLook) {
  // The knob's centre is (39, 52); y grows downwards.
  const struct {
    BOOL slider;
    int x, y, value;
    const char* what;
  } cases[] = {
      {FALSE, 19, 52, 40, "left: 36 degrees above the scale's start"},
      {FALSE, 59, 52, 240, "right"},
      {FALSE, 39, 22, 140, "straight up"},
      {FALSE, 39, 80, 300, "straight down: the gap's right edge"},
      {FALSE, 40, 80, 300, "right of straight down"},
      {FALSE, 38, 80, 380, "left of straight down: the gap's left edge"},
      {FALSE, 29, 62, 390, "in the left half of the gap"},
      {FALSE, 49, 62, 290, "45 degrees down to the right"},
      {FALSE, 39, 52, 290, "on the centre: as one pixel down to the right"},
      {TRUE, 20, 26, 300, "slider top"},
      {TRUE, 20, 5, 300, "above the slider"},
      {TRUE, 20, 53, 152, "slider middle"},
      {TRUE, 20, 81, 0, "slider bottom"},
      {TRUE, 20, 88, 0, "below the slider"},
  };
  for (const auto& c : cases) EXPECT_EQ(PotPosToValue(c.slider, c.x, c.y), c.value) << c.what;
}

TEST(ThrottleMapping, TheSetSpeedIsRoundedToTheStepAndSmallSpeedsStop) {
  const struct {
    int step, value, maxSpeed, speed, potValue, stepAfter;
  } cases[] = {
      {5, 150, 160, 80, 150, 5},  {5, 290, 160, 155, 290, 5}, {5, 300, 160, 160, 300, 5},
      {5, 5, 160, 0, 0, 5},       {5, 12, 160, 0, 0, 5},      {5, 15, 160, 10, 18, 5},
      // The left half of the gap: no speed, the needle following the pointer.
      {5, 390, 160, 0, 393, 5},
      // A step outside 1..20 is held to it and stored so.
      {0, 150, 160, 80, 150, 1},  {25, 140, 160, 80, 150, 20}, {20, 15, 160, 0, 0, 20},
      {1, 3, 320, 0, 0, 1},       {1, 6, 320, 6, 5, 1},
      // A maximum of 0 counts as 160, as a new throttle makes it.
      {5, 150, 0, 80, 150, 5},
  };
  for (const auto& c : cases) {
    Parameters.SpSmooth = BYTE(c.step);
    int pot = -1;
    EXPECT_EQ(PotValueToSpeed(c.value, c.maxSpeed, &pot), c.speed) << c.step << " " << c.value;
    EXPECT_EQ(pot, c.potValue) << c.step << " " << c.value;
    EXPECT_EQ(Parameters.SpSmooth, c.stepAfter) << c.step;
  }
}

TEST(ThrottleTexts, SpeedAndNameAreLaidOutInTheirFields) {
  const struct {
    int speed;
    BOOL reversed;
    const char* text;
  } speeds[] = {{0, FALSE, "   0"}, {0, TRUE, "  -0"}, {40, TRUE, " -40"}, {40, FALSE, "  40"}, {320, TRUE, "-320"}};
  char out[16];
  for (const auto& s : speeds) {
    ThrottleSpeedText(s.speed, s.reversed, out, sizeof out);
    EXPECT_STREQ(out, s.text);
  }
  const struct {
    const char* name;
    const char* shown;
  } names[] = {{"Express", " Express"}, {"", "     "}, {"ABCDEFGH", " ABCDEFGH"}, {"ABCDEFGHI", "ABCDEFGHI"},
               {"ABCDEFGHIJKLMN", "ABCDEFGHIJ"}};
  for (const auto& n : names) {
    ThrottleNameText(n.name, out, sizeof out);
    EXPECT_STREQ(out, n.shown) << n.name;
  }
}

using Throttles = ThrottleFixture;

TEST_F(Throttles, ASavedPositionOutsideTheLayoutIsReplacedByTheCascadeAndStored) {
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  const int right = GridWidth * 20 - THROTTLE_WIDTH, bottom = GridHeight * 20 - THROTTLE_HEIGHT;
  const struct {
    int train, x, y, gotX, gotY;
  } cases[] = {
      {1, 100, 100, 100, 100},
      {1, right, bottom, right, bottom},
      {1, right + 1, 100, right, bottom - caption},
      {3, 100, bottom + 1, right - 4, bottom - 4 - caption},
      {2, 0, 0, right - 2, bottom - 2 - caption},
      {41, 0, 0, right, bottom - caption},
  };
  for (const auto& c : cases) {
    ThrottlePosTable[c.train - 1] = WindowPosition{1, SHORT(c.x), SHORT(c.y)};
    const POINT p = GetThrottlePos(c.train);
    EXPECT_EQ(p.x, c.gotX) << c.train << " " << c.x << "," << c.y;
    EXPECT_EQ(p.y, c.gotY) << c.train << " " << c.x << "," << c.y;
    EXPECT_EQ(ThrottlePosTable[c.train - 1].x, c.gotX);
    EXPECT_EQ(ThrottlePosTable[c.train - 1].y, c.gotY);
    EXPECT_EQ(ThrottlePosTable[c.train - 1].open, 1);
  }
}

// The CMD_THROTTLE_SPEED waiting in the throttle's queue, taken out; -1 when none.
LPARAM TakeSpeedCommand(HWND w) {
  MSG m;
  if (!PeekMessageA(&m, w, WM_COMMAND, WM_COMMAND, PM_REMOVE)) return -1;
  EXPECT_EQ(LOWORD(m.wParam), CMD_THROTTLE_SPEED);
  return m.lParam;
}

TEST_F(Throttles, PostedSpeedsAreRoundedToTheStepAndOnlyChangesArePosted) {
  ASSERT_EQ(OpenThrottle(main, 100, 100, 1), 0);
  HWND w = ThrottleWindows[0];
  ASSERT_TRUE(w);
  plat::test::pump();
  ThrottleCache[1].lastPostedSpeed = -1;
  const struct {
    int step, speed;
    LPARAM posted;  // -1: nothing posted
  } cases[] = {
      {5, 0, 160 << 16 | 0},  {5, 2, -1},   {5, 3, 160 << 16 | 5}, {5, 7, -1},
      {5, 8, 160 << 16 | 10}, {1, 93, 160 << 16 | 93}, {20, 109, 160 << 16 | 100},
      {20, 110, 160 << 16 | 120}, {20, 129, -1},
  };
  for (const auto& c : cases) {
    Parameters.SpSmooth = BYTE(c.step);
    PostThrottleSpeed(1, 160, c.speed);
    EXPECT_EQ(TakeSpeedCommand(w), c.posted) << c.step << " " << c.speed;
  }
  // Nothing while the throttle has the mouse, not even the record of the speed.
  ThrottleCache[1].mouseCaptured = 1;
  PostThrottleSpeed(1, 160, 40);
  EXPECT_EQ(TakeSpeedCommand(w), -1);
  EXPECT_EQ(ThrottleCache[1].lastPostedSpeed, 120);
  ThrottleCache[1].mouseCaptured = 0;
  // A train without a throttle keeps the record only.
  CloseThrottle(1);
  PostThrottleSpeed(1, 160, 60);
  EXPECT_EQ(ThrottleCache[1].lastPostedSpeed, 60);
}

PotState& Pot(HWND w) { return *reinterpret_cast<PotState*>(GetWindowLongPtrA(w, 0)); }

TEST_F(Throttles, ANewThrottleGivesAMaximumOf0AMaximumOf160AndShowsTheSpeed) {
  TrainTable[1].maxSpeed = 0;
  TrainTable[1].speed = 40;
  ASSERT_EQ(OpenThrottle(main, 120, 80, 1), 0);
  HWND w = ThrottleWindows[0];
  ASSERT_TRUE(w);
  EXPECT_EQ(TrainTable[1].maxSpeed, 160);
  EXPECT_EQ(Pot(w).potValue, 75);
  EXPECT_EQ(ThrottleCache[1].setSpeed, 40);
  EXPECT_EQ(ThrottleCache[1].keptSpeed, -1);
  EXPECT_EQ(ThrottlePosTable[0].open, 1);
  EXPECT_EQ(GetDlgCtrlID(w), 21);
  char title[32] = "";
  GetWindowTextA(w, title, sizeof title);
  EXPECT_STREQ(title, "Express");
  RECT r{};
  GetWindowRect(w, &r);
  POINT corner{r.left, r.top};
  ScreenToClient(main, &corner);
  EXPECT_EQ(corner.x, 120);
  EXPECT_EQ(corner.y, 80);
  EXPECT_EQ(r.right - r.left, THROTTLE_WIDTH);
  EXPECT_EQ(OpenThrottle(main, 0, 0, 0), -1);
}

TEST_F(Throttles, TheSpeedCommandActsOnlyWhileThePowerSwitchIsOn) {
  ASSERT_EQ(OpenThrottle(main, 100, 100, 1), 0);
  HWND w = ThrottleWindows[0];
  SwitchPositionOn = FALSE;
  SendMessageA(w, WM_COMMAND, CMD_THROTTLE_SPEED, 160 << 16 | 80);
  EXPECT_EQ(ThrottleCache[1].setSpeed, 0);
  EXPECT_EQ(Pot(w).potValue, 0);
  SwitchPositionOn = TRUE;
  SendMessageA(w, WM_COMMAND, CMD_THROTTLE_SPEED, 160 << 16 | 80);
  EXPECT_EQ(ThrottleCache[1].setSpeed, 80);
  EXPECT_EQ(Pot(w).potValue, 150);
  // Below 6 is 0; a maximum of 0 does not divide.
  SendMessageA(w, WM_COMMAND, CMD_THROTTLE_SPEED, 160 << 16 | 5);
  EXPECT_EQ(ThrottleCache[1].setSpeed, 0);
  SendMessageA(w, WM_COMMAND, CMD_THROTTLE_SPEED, 40);
  EXPECT_EQ(ThrottleCache[1].setSpeed, 40);
  EXPECT_EQ(Pot(w).potValue, 300);
}

// The engine's tick on the timer thread, showing a speed on train 1's throttle every 15 ms.
std::atomic<int> EngineSpeed{0};
std::atomic<int> EnginePosts{0};
void CALLBACK EngineTick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  PostThrottleSpeed(1, 160, EngineSpeed);
  EnginePosts++;
}

TEST_F(Throttles, SpeedsPostedWhileTheThrottleIsDraggedAreDroppedAndShownAfterRelease) {
  ASSERT_EQ(OpenThrottle(main, 100, 100, 1), 0);
  HWND w = ThrottleWindows[0];
  plat::test::pump();
  EngineSpeed = 60;
  EnginePosts = 0;
  const UINT timer = timeSetEvent(15, 1, EngineTick, 0, TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
  ASSERT_NE(timer, 0u);
  // The band pressed and the window dragged by it while the engine posts.
  Press(w, 40, 8);
  EXPECT_EQ(ThrottleCache[1].mouseCaptured, 1);
  for (int i = 0; i < 5; i++) {
    const POINT p = plat::test::client_point(w, 40 + 6, 8 + 4);
    plat::test::mouse_move(p.x, p.y);
    plat::test::clock_advance(30);
    plat::test::pump();
  }
  EXPECT_GT(EnginePosts.load(), 5);
  EXPECT_EQ(ThrottleCache[1].setSpeed, 0);
  EXPECT_EQ(Pot(w).potValue, 0);
  Release();
  EXPECT_EQ(ThrottleCache[1].mouseCaptured, 0);
  // The window followed the cursor by 30 and 20 pixels, and its position is kept in layout pixels.
  EXPECT_EQ(ThrottlePosTable[0].x, 130);
  EXPECT_EQ(ThrottlePosTable[0].y, 120);
  plat::test::clock_advance(30);
  plat::test::pump();
  EXPECT_EQ(ThrottleCache[1].setSpeed, 60);
  EXPECT_EQ(Pot(w).potValue, 112);
  timeKillEvent(timer);
}

TEST_F(Throttles, DraggingTheKnobSetsTheTargetSpeedAndTheSpeedsOfTheEngineWait) {
  ASSERT_EQ(OpenThrottle(main, 100, 100, 1), 0);
  HWND w = ThrottleWindows[0];
  plat::test::pump();
  Press(w, 39, 27);  // straight up: 140 of the scale
  EXPECT_EQ(ThrottleCache[1].knobDrag, 1);
  EXPECT_EQ(TrainTable[1].targetSpeed, 75);
  // The engine's speed is not shown while the knob is held.
  PostThrottleSpeed(1, 160, 20);
  plat::test::pump();
  EXPECT_EQ(ThrottleCache[1].setSpeed, 75);
  MoveTo(w, 59, 52);  // to the right: 240
  EXPECT_EQ(TrainTable[1].targetSpeed, 130);
  MoveTo(w, 75, 70);  // off the knob, still dragging: 269
  EXPECT_EQ(TrainTable[1].targetSpeed, 145);
  MoveTo(w, 29, 62);  // into the left half of the gap
  EXPECT_EQ(TrainTable[1].targetSpeed, 0);
  MoveTo(w, 39, 22);
  Release();
  EXPECT_EQ(ThrottleCache[1].knobDrag, 0);
  EXPECT_EQ(TrainTable[1].targetSpeed, 75);
  EXPECT_EQ(ThrottleCache[1].setSpeed, 75);
  EXPECT_EQ(Pot(w).potValue, 140);
  EXPECT_EQ(SelectedTrain, 1);
}

// A locomotive's function output switched by the driver, recorded.
std::vector<std::string> FunctionOrders;
void WINAPI RecordFunction(int32_t loco, int32_t functions, int32_t a, int32_t b) {
  FunctionOrders.push_back(std::to_string(loco) + " " + std::to_string(functions) + " " + std::to_string(a) + " " +
                           std::to_string(b));
}

TEST_F(Throttles, TheFunctionButtonSwitchesTheOutputThroughTheDigitalDriver) {
  TrainTable[1].special = SPECIAL_HAS_FUNCTIONS;
  TrainTable[1].special2 = 1;
  DriverKind = 1;
  ConnectionActive = TRUE;
  DriverEntryPoints.WriteLocoSpefct = RecordFunction;
  FunctionOrders.clear();
  const struct {
    BOOL slider;
    int x, y;       // the button
    int lx, ly;     // the middle of its lamp
  } looks[] = {{FALSE, 12, 29, 13, 30}, {TRUE, 47, 60, 48, 61}};
  for (const auto& look : looks) {
    Parameters.SlidePots = look.slider;
    ASSERT_EQ(OpenThrottle(main, 100, 100, 1), 0);
    HWND w = ThrottleWindows[0];
    plat::test::pump();
    const COLORREF off = WindowPixel(w, look.lx, look.ly);
    Click(w, look.x, look.y);
    EXPECT_EQ(TrainTable[1].special, SPECIAL_HAS_FUNCTIONS | SPECIAL_F0);
    EXPECT_NE(WindowPixel(w, look.lx, look.ly), off) << "the lamp lit";
    Click(w, look.x, look.y);
    EXPECT_EQ(TrainTable[1].special, SPECIAL_HAS_FUNCTIONS);
    EXPECT_EQ(WindowPixel(w, look.lx, look.ly), off);
    CloseThrottle(1);
  }
  EXPECT_EQ(FunctionOrders, (std::vector<std::string>{"3 273 0 0", "3 272 0 0", "3 273 0 0", "3 272 0 0"}));
}

TEST_F(Throttles, TheFunctionButtonWithoutABoundDriverDoesNothing) {
  TrainTable[1].special = SPECIAL_HAS_FUNCTIONS;
  DriverKind = 1;  // as before any library has answered
  ASSERT_EQ(OpenThrottle(main, 100, 100, 1), 0);
  HWND w = ThrottleWindows[0];
  plat::test::pump();
  FunctionOrders.clear();
  // No library bound, then a bound one on a closed connection.
  for (BOOL bound : {FALSE, TRUE}) {
    DriverEntryPoints.WriteLocoSpefct = bound ? RecordFunction : nullptr;
    ConnectionActive = !bound;
    Click(w, 12, 29);
    EXPECT_EQ(TrainTable[1].special, SPECIAL_HAS_FUNCTIONS) << bound;
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(ThrottleCache[1].mouseCaptured, 0);
  }
  EXPECT_TRUE(FunctionOrders.empty());
  EXPECT_EQ(ThrottleWindows[0], w) << "the throttle stays";
}

TEST_F(Throttles, ShowAllOpensTheThrottleOfEveryPlacedTrainAndSaysSoWhenThereIsNone) {
  TrainTable[2] = TrainTable[1];
  TrainTable[2].locoAddress = 4;
  TrainTable[3] = TrainTable[1];
  TrainTable[3].placed = 0;
  const struct {
    int trainCount;
    bool placed;
    int opened;
    size_t boxes;
  } cases[] = {{0, true, 0, 0}, {3, true, 2, 0}, {3, false, 0, 1}};
  for (const auto& c : cases) {
    TrainCount = c.trainCount;
    TrainTable[1].placed = TrainTable[2].placed = c.placed;
    plat::test::clear_message_boxes();
    plat::test::queue_message_box_answers({IDOK});
    EXPECT_EQ(OnThrottleCommand(main, CMD_THROTTLE_SHOW_ALL), 1);
    int opened = 0;
    for (HWND w : ThrottleWindows) opened += w != nullptr;
    EXPECT_EQ(opened, c.opened) << c.trainCount << c.placed;
    const auto boxes = plat::test::message_boxes();
    ASSERT_EQ(boxes.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(boxes[0].text, "No train on screen");
      EXPECT_EQ(boxes[0].caption, "Sorry");
    }
    EXPECT_EQ(OnThrottleCommand(main, CMD_THROTTLE_HIDE_ALL), 1);
    EXPECT_EQ(ThrottleWindows[0], nullptr);
    EXPECT_EQ(ThrottlePosTable[0].open, 0);
  }
  EXPECT_EQ(OnThrottleCommand(main, CMD_THROTTLE_HIDE_ALL + 1), 0);
  TrainCount = 0;
}

TEST(ThrottleStrings, TheStringsOfTheThrottlesAndPanelsAreThereInEnglishAndFrench) {
  const struct {
    UINT id;
    const char* english;
    const char* french;
  } strings[] = {
      {IDS_TRAIN, "Train", "Train"},
      {IDS_CANNOT_CREATE_WINDOW, "Cannot create Window", "Impossible de cr\xe9" "er la fen\xeatre"},
      {IDS_INCOHERENT_FILE, "Incoherent Circuit File !", "Fichier de circuit incoh\xe9rent !"},
      {IDS_TRAIN_ON_SWITCH, "There is a train on this switch", "Il y a un train sur cet aiguillage"},
      {IDS_NO_TRAIN_ON_SCREEN, "No train on screen", "Aucun train \xe0 l'\xe9" "cran"},
  };
  HMODULE french = LoadLibraryA("kolv_fra.dll");
  ASSERT_TRUE(french);
  for (const auto& s : strings) {
    char text[128] = "";
    LoadStringA(GetModuleHandleA(nullptr), s.id, text, sizeof text);
    EXPECT_STREQ(text, s.english) << s.id;
    LoadStringA(french, s.id, text, sizeof text);
    EXPECT_STREQ(text, s.french) << s.id;
  }
  FreeLibrary(french);
}

// The function button with the LocoNet driver bound, speaking to its simulated interface.
class ThrottleLocoNet : public LocoNetTest {
 protected:
  void SetUp() override {
    LocoNetTest::SetUp();
    ASSERT_TRUE(AllocGlobalTables());
    ResetLayoutTables();
    ProgramInstance = ResourceInstance = GetModuleHandleA(nullptr);
    main = uitest::MakeMainWindow(20, 20, 700, 500);
    SetWindowLongA(main, GWL_STYLE, GetWindowLongA(main, GWL_STYLE) | WS_CLIPCHILDREN);
    MainWindow = main;
    LoadUiResources(main);
    CreateLabelFont();
    Parameters.SpSmooth = 5;
    TrainRecord& t = TrainTable[1];
    t.locoAddress = 3;
    t.placed = 1;
    t.maxSpeed = 160;
    t.headCar = -1;
    t.special = SPECIAL_HAS_FUNCTIONS;
    saved = DriverEntryPoints;
    LoadDriver();
    ConnectAndStart();
    DriverEntryPoints.WriteLocoSpefct = d.WriteLocoSpefct;
    DriverKind = 1;
    ConnectionActive = TRUE;
  }
  void TearDown() override {
    CloseThrottle(1);
    plat::test::pump();
    DriverEntryPoints = saved;
    ConnectionActive = FALSE;
    FreeResources();
    uitest::DestroyThreadWindows();
    MainWindow = nullptr;
    LocoNetTest::TearDown();
  }
  HWND main = nullptr;
  DriverEntryPointTable saved{};
};

TEST_F(ThrottleLocoNet, TheFunctionButtonSwitchesTheDecodersFunctionOutput) {
  ASSERT_EQ(OpenThrottle(main, 100, 100, 1), 0);
  HWND w = ThrottleWindows[0];
  plat::test::pump();
  for (int k = 1; k <= 2; k++) {
    plat::test::click_client(w, 12, 29);
    plat::test::pump();
    ASSERT_TRUE(WaitSent(0xA1, k)) << k;
    const auto dirf = Sent(0xA1).back().bytes;
    const int slot = sim->slotOf(3);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(dirf[1], slot);
    EXPECT_EQ(dirf[2] & 0x10, k == 1 ? 0x10 : 0) << "F0 of the decoder, click " << k;
  }
}

// ---- The running program ----------------------------------------------------------

using uitest::ProgramRun;
using uitest::Settle;

void Command(WORD id) {
  PostMessageA(MainWindow, WM_COMMAND, id, 0);
  Settle(500);
}

// Input at a point of a throttle as the user gives it, the program then left to run.
void UserPress(HWND w, int x, int y, Mouse b = Mouse::Left) {
  const POINT p = plat::test::client_point(w, x, y);
  plat::test::mouse_move(p.x, p.y);
  plat::test::mouse_down(b);
  Settle(50);
}
void UserRelease(Mouse b = Mouse::Left) {
  plat::test::mouse_up(b);
  Settle(50);
}
void UserClick(HWND w, int x, int y, Mouse b = Mouse::Left) {
  UserPress(w, x, y, b);
  UserRelease(b);
}

void Screenshot(const char* name) { EXPECT_TRUE(plat::test::save_screenshot(plat::test::read_screen(), name)); }

TEST(ThrottleRun, AThrottleDrivesItsTrainAsTheUserWorksIt) {
  ProgramRun run;
  struct Seen {
    int laid = 1;
    HWND opened = nullptr;
    BOOL closedByMenu = TRUE, reopenedByMenu = FALSE;
    int target = -1, following = 0, shown = -1;
    int heldSpeed = -1, heldTarget = -1, kept = -1;
    BOOL pressed = FALSE;
    int reversedAfter = -1, targetAfter = -1;
    int moveX = 0, moveY = 0;
    int leverReversed = -1, sliderTarget = -1, leverDown = -1, leverDownAndUp = -1;
    BOOL closedByClick = FALSE;
    WORD openFlag = 9;
    BOOL backAfterClick = TRUE, backAfterMenu = FALSE;
  } seen;
  run.Run("", [&] {
    DrawRunningLayout();
    Command(CMD_RUN_MANUAL);
    SettleUntil(RunningManually);
    seen.laid = LayTrainOne();
    Settle(300);
    // Laying the train opened its throttle; the menu closes and opens it.
    seen.opened = ThrottleWindows[0];
    Command(CMD_THROTTLE_TRAIN);
    seen.closedByMenu = SettleUntil([] { return ThrottleWindows[0] == nullptr; });
    Command(CMD_THROTTLE_TRAIN);
    SettleUntil([] { return ThrottleWindows[0] != nullptr; });
    HWND w = ThrottleWindows[0];
    seen.reopenedByMenu = w != nullptr;
    if (!w) {
      CloseProgram();
      return;
    }
    Screenshot("throttle_knob.bmp");
    // The knob turned straight up: 140 of the scale, 75 of the train's 160.
    UserPress(w, 39, 27);
    UserRelease();
    SettleUntil([] { return TrainTable[1].targetSpeed == 75; });
    seen.target = TrainTable[1].targetSpeed;
    Settle(4000);
    seen.following = TrainTable[1].speed;
    seen.shown = ThrottleCache[1].setSpeed;
    // The centre button holds the train while pressed, and reverses it at its former speed.
    UserPress(w, 39, 52);
    SettleUntil([] { return TrainTable[1].speed == 0; });
    seen.heldSpeed = TrainTable[1].speed;
    seen.heldTarget = TrainTable[1].targetSpeed;
    seen.kept = ThrottleCache[1].keptSpeed;
    seen.pressed = reinterpret_cast<PotState*>(GetWindowLongPtrA(w, 0))->centrePressed;
    UserRelease();
    SettleUntil([] { return TrainTable[1].reversed == 1; });
    seen.reversedAfter = TrainTable[1].reversed;
    seen.targetAfter = TrainTable[1].targetSpeed;
    // Dragged by its band: the position kept in layout pixels.
    const WindowPosition before = ThrottlePosTable[0];
    UserPress(w, 30, 8);
    for (int i = 0; i < 3; i++) {
      const POINT p = plat::test::client_point(w, 30 - 10, 8 - 5);
      plat::test::mouse_move(p.x, p.y);
      Settle(30);
    }
    UserRelease();
    seen.moveX = ThrottlePosTable[0].x - before.x;
    seen.moveY = ThrottlePosTable[0].y - before.y;
    // The slider look: the lever clicked reverses, the slider sets the speed.
    ProgramRun::OnUi([&] {
      Parameters.SlidePots = 1;
      InvalidateRect(w, nullptr, FALSE);
    });
    Settle(100);
    Screenshot("throttle_slider.bmp");
    UserClick(w, 58, 30);
    SettleUntil([] { return TrainTable[1].reversed == 0; });
    seen.leverReversed = TrainTable[1].reversed;
    // The lever pulled down to reverse reverses; pushed up and back down it does not.
    auto lever = [&](int from, std::initializer_list<int> ys) {
      UserPress(w, 58, from);
      for (int y : ys) {
        const POINT p = plat::test::client_point(w, 58, y);
        plat::test::mouse_move(p.x, p.y);
        Settle(30);
      }
      UserRelease();
      Settle(100);
      return int(TrainTable[1].reversed);
    };
    seen.leverDown = lever(25, {35, 45});
    seen.leverDownAndUp = lever(45, {25, 45});
    UserPress(w, 20, 75);
    const POINT top = plat::test::client_point(w, 20, 40);
    plat::test::mouse_move(top.x, top.y);
    Settle(50);
    UserRelease();
    SettleUntil([] { return TrainTable[1].targetSpeed == 120; });
    seen.sliderTarget = TrainTable[1].targetSpeed;
    ProgramRun::OnUi([] { Parameters.SlidePots = 0; });
    // A right click closes it for good; closed from the menu it comes back when running starts.
    UserClick(w, 39, 52, Mouse::Right);
    seen.closedByClick = SettleUntil([] { return ThrottleWindows[0] == nullptr; });
    seen.openFlag = ThrottlePosTable[0].open;
    auto restartRunning = [] {
      Command(CMD_LAYOUT_DESIGN);
      SettleUntil([] { return DesignMode == TRUE; });
      Command(CMD_RUN_MANUAL);
      SettleUntil(RunningManually);
    };
    restartRunning();
    seen.backAfterClick = ThrottleWindows[0] != nullptr;
    Command(CMD_THROTTLE_TRAIN);
    SettleUntil([] { return ThrottleWindows[0] != nullptr; });
    Command(CMD_THROTTLE_TRAIN);
    SettleUntil([] { return ThrottleWindows[0] == nullptr; });
    restartRunning();
    // Running mode opens the throttles it brings back once it is entered.
    seen.backAfterMenu = SettleUntil([] { return ThrottleWindows[0] != nullptr; });
    CloseProgram();
  });
  EXPECT_EQ(seen.laid, 0);
  EXPECT_TRUE(seen.opened);
  EXPECT_TRUE(seen.closedByMenu);
  ASSERT_TRUE(seen.reopenedByMenu);
  EXPECT_EQ(seen.target, 75);
  EXPECT_GT(seen.following, 0) << "the train's speed follows the throttle";
  EXPECT_LE(seen.following, 75);
  EXPECT_EQ(seen.shown, (seen.following + 2) / 5 * 5 < 6 ? 0 : (seen.following + 2) / 5 * 5);
  EXPECT_EQ(seen.heldSpeed, 0);
  EXPECT_EQ(seen.heldTarget, 0);
  EXPECT_EQ(seen.kept, 75);
  EXPECT_TRUE(seen.pressed);
  EXPECT_EQ(seen.reversedAfter, 1);
  EXPECT_EQ(seen.targetAfter, 75);
  EXPECT_EQ(seen.moveX, -30);
  EXPECT_EQ(seen.moveY, -15);
  EXPECT_EQ(seen.leverReversed, 0);
  EXPECT_EQ(seen.leverDown, 1);
  EXPECT_EQ(seen.leverDownAndUp, 1);
  EXPECT_EQ(seen.sliderTarget, 120);
  EXPECT_TRUE(seen.closedByClick);
  EXPECT_EQ(seen.openFlag, 0);
  EXPECT_FALSE(seen.backAfterClick);
  EXPECT_TRUE(seen.backAfterMenu);
}

}  // namespace
