// Clicks on layout cells: the dialog each cell opens and what is written
// back, the section edit, the itinerary questions, and the clicks of the
// running modes.
#include "engine/cell_clicks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/devices.h"
#include "engine/engine_fixture.h"
#include "engine/feedback.h"
#include "model/layout_file.h"
#include "model/sections.h"
#include "model/tables.h"
#include "model/topology.h"
#include "model/trains.h"
#include "resources/ids.h"
#include "ui/commands.h"

namespace {

LPARAM At(int x, int y) { return MAKELPARAM(x * 20 + 7, y * 20 + 13); }

// What the dialog of the test changes in the buffer before it closes.
void (*DialogAnswer)() = nullptr;
int ShownSlot = -1;
int TrainOnIti = 0;

void Record(const char* name, int x, int y) {
  Shown.push_back(std::string("dialog ") + name + " " + std::to_string(x) + "," + std::to_string(y));
  if (DialogAnswer) DialogAnswer();
}

struct CellClicks : EngineFixture {
  void SetUp() override {
    EngineFixture::SetUp();
    DialogAnswer = nullptr;
    ShownSlot = -1;
    TrainOnIti = 0;
    ResetCellClickState();
    EngineHooks h = Hooks;
    h.SectionEdit = [](HWND, int x, int y) { Record("section", x, y); };
    h.DetectEdit = [](HWND, int x, int y) { Record("detector", x, y); };
    h.SignEdit = [](HWND, int x, int y) { Record("signal", x, y); };
    h.IndepDevEdit = [](HWND, int x, int y) { Record("indep", x, y); };
    h.SwitchEdit = [](HWND, int x, int y) { Record("switch", x, y); };
    h.LcsEdit = [](HWND, int x, int y) { Record("lcs", x, y); };
    h.HornEdit = [](HWND, int x, int y) { Record("horn", x, y); };
    h.HornEditExt = [](HWND, int x, int y) { Record("hornext", x, y); };
    h.MoveLabel = [](HWND, int x, int y, int label, int labelClass) {
      Shown.push_back("label " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(label) + " class " +
                      std::to_string(labelClass) + (HideLabelRequest ? " hide" : ""));
      GridCell(x, y).label = BYTE(label);
    };
    h.MsgBoxFatal = [](UINT id) { Shown.push_back("fatal " + std::to_string(id)); };
    h.ShownItinerary = [] { return ShownSlot; };
    h.TrainOnShownIti = [](int) { return TrainOnIti; };
    h.SetItiTurnouts = [] { Shown.push_back("set turnouts"); };
    h.FindStepBySection = [](int, int section) { return section + 100; };
    SetEngineHooks(h);
    DesignMode = TRUE;
    Run(false, false);
  }
  void TearDown() override {
    DesignMode = DeviceEditMode = FALSE;
    EngineFixture::TearDown();
  }
};

std::string Record() {
  std::string s;
  for (const std::string& line : Shown) s += line + "\n";
  Shown.clear();
  return s;
}

TEST_F(CellClicks, EachDeviceOpensItsDialogAndIsWrittenBack) {
  DrawLayout({"- S0T0I C - K H E - "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  struct Case {
    int x;
    const char* record;
    BYTE state;  // after the edit, the dialog having answered state 2
    WORD secondAddress;
  } cases[] = {
      {1, "dialog signal 1,0\nlabel 1,0 9 class 4\n", 2, 17},
      {2, "dialog switch 2,0\nlabel 2,0 9 class 0\n", 2, 17},
      {3, "dialog indep 3,0\nlabel 3,0 9 class 3\n", 2, 17},
      // A level crossing comes out passive, its label hidden, numbered again
      // with the other crossings.
      {4, "dialog lcs 4,0\nlabel 4,0 9 class 0 hide\n", 0, 1},
      {7, "dialog horn 7,0\nlabel 7,0 9 class 0\n", 2, 17},
      {8, "dialog hornext 8,0\nlabel 8,0 9 class 5\n", 2, 17},
  };
  DialogAnswer = [] {
    CellEditBuffer.label = 9;
    CellEditBuffer.state = 2;
    CellEditBuffer.address = 42;
    CellEditBuffer.secondAddress = 17;
    CellEditBuffer.controlMode = 2;
    CellEditBuffer.commandLetter = 'H';
    CellEditBuffer.electricBlock = 5;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    SetDevice(c.x, 0, 3, 20, 3 | CONTROL_MANUAL_MARK, 'D');
    HideLabelRequest = FALSE;
    EXPECT_EQ(EditLayoutCell(nullptr, At(c.x, 0)), 1);
    EXPECT_EQ(Record(), c.record);
    const LayoutCell& cell = GridCell(c.x, 0);
    EXPECT_EQ(cell.state, c.state);
    EXPECT_EQ(cell.address, 42);
    EXPECT_EQ(cell.secondAddress, c.secondAddress);
    // The run mark goes with every device edit.
    EXPECT_EQ(cell.controlFlags, 2);
    EXPECT_EQ(cell.commandLetter, 'H');
    if (cell.sectionId > 0) {
      EXPECT_EQ(GetSectRec(cell.sectionId)->electricBlock, 5);
    }
  }
}

TEST_F(CellClicks, ADeviceLeftWithoutLabelHasItHidden) {
  DrawLayout({"- T0- "});
  SetDevice(1, 0, 4, 20);
  DialogAnswer = [] { CellEditBuffer.label = 0; };
  EXPECT_EQ(EditLayoutCell(nullptr, At(1, 0)), 1);
  EXPECT_EQ(Record(), "dialog switch 1,0\nlabel 1,0 0 class 0 hide\n");
}

TEST_F(CellClicks, TheSecondCellOfATurnoutReachesItsMainCell) {
  DrawLayout({"- T2- - "});
  PutCell(2, 0, ET_TURNOUT, 0);
  GridCell(2, 0).secondaryCell = 1;
  SetDevice(1, 0, 4, 20);
  EXPECT_EQ(EditLayoutCell(nullptr, At(2, 0)), 1);
  EXPECT_EQ(Record(), "dialog switch 1,0\nlabel 1,0 4 class 0\n");
  // A running click toggles the main cell; the buffer keeps the clicked cell's orientation.
  Run(true, true);
  DesignMode = FALSE;
  ClickDeviceCell(nullptr, At(2, 0));
  EXPECT_EQ(GridCell(1, 0).state, 2);
  EXPECT_EQ(CellEditBuffer.orientation, 0);
  EXPECT_EQ(CellEditBuffer.label, 4u);
}

TEST_F(CellClicks, ADetectorKeepsItsAddressAndFlags) {
  DrawLayout({"- K - "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  SetDevice(1, 0, 6, 33, 1);
  DialogAnswer = [] {
    CellEditBuffer.label = 7;
    CellEditBuffer.address = 99;
    CellEditBuffer.controlMode = 3;
  };
  EXPECT_EQ(EditLayoutCell(nullptr, At(1, 0)), 1);
  EXPECT_EQ(Record(), "dialog detector 1,0\nlabel 1,0 7 class 2\n");
  EXPECT_EQ(GridCell(1, 0).label, 7);
  EXPECT_EQ(GridCell(1, 0).address, 33);
  EXPECT_EQ(GridCell(1, 0).controlFlags, 1);
}

TEST_F(CellClicks, CellsWithoutAnEditChangeNothing) {
  DrawLayout({"- + X # . - "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  for (int x : {1, 2, 3, 4}) {
    SCOPED_TRACE(x);
    static LayoutCell before[GRID_CELLS];
    std::memcpy(before, LayoutGrid, sizeof before);
    LayoutModified = FALSE;
    EXPECT_EQ(EditLayoutCell(nullptr, At(x, 0)), 0);
    EXPECT_EQ(std::memcmp(before, LayoutGrid, sizeof before), 0);
    EXPECT_FALSE(LayoutModified);
    EXPECT_EQ(Record(), "");
  }
}

TEST_F(CellClicks, ASectionEditWritesTheSectionRecord) {
  DrawLayout({"[ - - - - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  int n = GridCell(2, 0).sectionId;
  ASSERT_GT(n, 0);
  // The track was lengthened since the length was set: the new count replaces it.
  GetSectRec(n)->cellCount = 4;
  GetSectRec(n)->length = 11;
  DialogAnswer = [] {
    EXPECT_EQ(CellEditBuffer.countedCells, 6u);
    EXPECT_EQ(CellEditBuffer.length, 6u);
    EXPECT_EQ(CellEditBuffer.cellCount, 6u);
    CellEditBuffer.maxSpeed10 = 8;
    CellEditBuffer.electricBlock = 12;
    CellEditBuffer.label = 0;
  };
  EXPECT_EQ(EditLayoutCell(nullptr, At(2, 0)), 1);
  EXPECT_EQ(Record(), "dialog section 2,0\nlabel 2,0 0 class 1 hide\n");
  const SectionRecord* s = GetSectRec(GridCell(2, 0).sectionId);
  EXPECT_EQ(s->maxSpeed10, 8);
  EXPECT_EQ(s->electricBlock, 12);
  EXPECT_EQ(s->length, 6);
  EXPECT_EQ(s->cellCount, 6);
}

TEST_F(CellClicks, ASectionEditWhileTrainsRunKeepsTheTrainsMarked) {
  DrawLayout({"[ - - - P - - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  LayTestTrain(1, 6, 0, 2, 2);
  Run(true, true);
  DesignMode = FALSE;
  ManualMode = TRUE;
  std::string holders = Holders(6, 0);
  ASSERT_EQ(holders, "1/0/1");
  EXPECT_EQ(EditLayoutCell(nullptr, At(1, 0)), 1);
  EXPECT_EQ(Holders(6, 0), holders);
  EXPECT_EQ(GridCell(6, 0).trainA, 1);
  ManualMode = FALSE;
}

TEST_F(CellClicks, TheShownItineraryAsksItsQuestions) {
  DrawLayout({"[ - - - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  LayTestTrain(2, 2, 0, 2, 1);
  ShownSlot = 3;
  TrainOnIti = 1;
  YesNoAnswer = IDYES;
  EXPECT_EQ(EditLayoutCell(nullptr, At(2, 0)), 0);
  EXPECT_EQ(Record(), "box 100\n");
  EXPECT_EQ(TrainTable[2].itinerary, 3);
  EXPECT_EQ(TrainTable[2].itiStep, TrainTable[2].sectionId + 100);
  // Already on it: no question.
  EXPECT_EQ(EditLayoutCell(nullptr, At(2, 0)), 0);
  EXPECT_EQ(Record(), "");
  // A cell of the itinerary without a train on it.
  GridCell(1, 0).routeMark = 0;
  for (int answer : {IDNO, IDYES}) {
    YesNoAnswer = answer;
    EXPECT_EQ(EditLayoutCell(nullptr, At(1, 0)), 0);
    EXPECT_EQ(Record(), answer == IDYES ? "box 99\nset turnouts\n" : "box 99\n");
  }
}

TEST_F(CellClicks, RunningClicksSimulateOrToggle) {
  DrawLayout({"- K T0S0I - "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  SetDevice(1, 0, 5, 20);
  SetDevice(2, 0, 3, 21);
  SetDevice(3, 0, 4, 22);
  SetDevice(4, 0, 0, 23);
  DesignMode = FALSE;
  AutoMode = TRUE;
  struct Case {
    const char* what;
    int x;
    SHORT targetSpeed;
    BYTE runFlags;
    signed char expectedBlock;
    BYTE expectedDetector;
    const char* shown;
    BYTE state;  // of the clicked cell after the click
  } cases[] = {
      {"a labelled detector under a moving train", 1, 50, 0, 6, 9, "cursor OK\n", 0},
      {"a moving train: block, then detector", 2, 50, 0, 6, 9, "cursor OK\ncursor OK\n", 1},
      {"a moving train waiting for a detector", 2, 50, 0, -1, 9, "cursor OK\n", 1},
      {"a train held by a signal", 2, 50, RUN_HELD_FORBIDDEN_SIGNAL, 6, 9, "", 2},
      {"a train held manually", 2, 50, RUN_HELD_MANUAL_SIGNAL, 6, 9, "", 2},
      {"a train without target speed", 2, 0, 0, 6, 9, "", 2},
      {"a signal", 3, 0, 0, -1, 0, "", 2},
      {"an unlabelled device", 4, 0, 0, -1, 0, "notice This Device is not controllable\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(true, true);
    LayoutCell saved = GridCell(c.x, 0);
    TrainRecord& t = TrainTable[1];
    t = TrainRecord{};
    t.locoAddress = 1;
    t.placed = 1;
    t.targetSpeed = c.targetSpeed;
    t.runFlags = c.runFlags;
    t.expectedBlock = c.expectedBlock;
    t.expectedDetector = c.expectedDetector;
    // The detector's train in the first train field, the turnout's in the second.
    if (c.x == 1) GridCell(c.x, 0).trainA = 1;
    if (c.x == 2) GridCell(c.x, 0).trainB = 1;
    for (int i = 0; i < MAX_DETECTORS; ++i) DetectorTable[i] = DetectorEntry{};
    for (int i = 0; i < BLOCK_TABLE_SIZE; ++i) BlockFeedbackTable[i] = BlockFeedbackEntry{};
    Shown.clear();
    ClickDeviceCell(nullptr, At(c.x, 0));
    EXPECT_EQ(Record(), c.shown);
    EXPECT_EQ(GridCell(c.x, 0).state, c.state);
    if (c.x == 1) {
      EXPECT_EQ(DetectorTable[4].active, 1);  // its own label, not the train's detector
    }
    if (c.x == 2 && c.shown[0]) {
      EXPECT_EQ(BlockFeedbackTable[6].active, c.expectedBlock == 6 ? 1 : 0);
      EXPECT_EQ(DetectorTable[8].active, 1);
    }
    GridCell(c.x, 0) = saved;
  }
  // Nothing while trains stand.
  Run(false, false);
  ClickDeviceCell(nullptr, At(3, 0));
  EXPECT_EQ(GridCell(3, 0).state, 1);
}

}  // namespace
