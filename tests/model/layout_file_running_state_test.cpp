// The trains' running state saved and put back: roster changes, reversed
// trains, trains that cannot be put back and damaged records.
#include "model/running_state.h"

#include "engine/train_laying.h"
#include "engine/trains.h"
#include "model/layout_file.h"
#include "model/layout_file_fixture.h"
#include "model/layout_reader.h"
#include "model/roster.h"
#include "model/sections.h"
#include "model/topology.h"
#include "ui/power_switch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The trains have two, no and one wagon, so a reader that miscounts vehicle records loses its
// place at the next train.
const char* const Trains =
    "[TRAIN1]\r\nTYPE=STEAM\r\nID=3\r\nNAME=Red\r\nWAG1=CAR\r\nWAG2=TANK\r\n"
    "[TRAIN2]\r\nTYPE=DIESEL\r\nID=4\r\n"
    "[TRAIN3]\r\nTYPE=ELECTRIC\r\nID=5\r\nWAG1=CAR\r\n";

// Filled by the hooks, which are plain function pointers and cannot capture the fixture. SetUp
// empties them for each test.
std::vector<int> relaid, cleared;
std::vector<std::string> messages;
int warnings;

struct RunningState : LayoutFileTest {
  void SetUp() override {
    LayoutFileTest::SetUp();
    relaid.clear();
    cleared.clear();
    messages.clear();
    warnings = 0;
    Roster(Trains);
    DrawLayout({"[ - - - - - - - - - - - - - - - - - ] "});
    GridWidth = 20;
    GridHeight = 16;
    PowerSwitchY = 1;
    ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
    ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
    // Only notes the train and reports success; nothing is moved. A train that is laid again
    // therefore keeps the columns it had after reading, which the expected values below take into
    // account.
    RunningStateHooks.ReplaceTrainAtHead = [](int n, int, int) { return relaid.push_back(n), 1; };
    RunningStateHooks.ClearTrainSections = [](int n) { cleared.push_back(n); };
    LayoutFileHooks.ShowMessage = [](const char* text) { messages.push_back(text); };
    LayoutFileHooks.MsgBoxWarning = [](UINT) { ++warnings; };
  }

  // Places train n with its locomotive at column x, heading right.
  void Place(int n, int x) {
    TrainRecord& t = TrainTable[n];
    t.placed = 1;
    t.itinerary = -1;
    // The speed differs by train, so a record put back into the wrong train would show: train 3
    // must come back with 30.
    t.speed = SHORT(10 * n);
    int car = t.headCar;
    for (int k = 0; k <= t.carsBehind; k++, car = CarList[car].next) {
      CarRecord& c = CarList[car];
      c.x = (signed char)(x - k);
      c.y = 0;
      c.entrySide = 2;
      c.exitSide = 0;
      c.subStep = 4;
      c.sectionId = GridCell(c.x, 0).sectionId;
    }
  }

  // The saved layout without its configuration text, so that the roster
  // comes from the master file, which the test changes.
  std::string SaveWithoutText() {
    std::string path = Path("trains.dav");
    EXPECT_EQ(WriteLayoutFileAt(path.c_str(), nullptr), 1);
    std::string body = UnpackedBody(ReadBytes(path));
    size_t text = size_t(BYTE(body[4]) | BYTE(body[5]) << 8);
    // Cuts off the tag and the two length bytes together with the text, leaving a body that starts
    // with the grid's size.
    WriteBytes(path, PackedFile(body.substr(6 + text)));
    return path;
  }

  int Reopen(const std::string& path, const std::string& roster) {
    WriteBytes(MainIniPath, "[PARAMETERS]\r\nSPEEDSCALEFACTOR=100\r\n" + roster);
    // With all names null, this call makes Windows drop its cached copy of the file. Otherwise the
    // roster could still be read as it was before the rewrite.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, MainIniPath);
    return ReadLayoutFileAt(path.c_str(), nullptr);
  }

  std::vector<int> Columns(int n) {
    std::vector<int> xs;
    const TrainRecord& t = TrainTable[n];
    int car = t.headCar;
    // Follows the chain from its head, so the order of the columns is checked too. It stops early
    // at a negative link if the chain is shorter than carsBehind says.
    for (int k = 0; k <= t.carsBehind && car >= 0; k++, car = CarList[car].next) xs.push_back(CarList[car].x);
    return xs;
  }
};

TEST_F(RunningState, ThreePlacedTrainsEachWithTheirVehicles) {
  Place(1, 4);
  Place(2, 8);
  Place(3, 12);
  std::string path = Path("three.dav");
  ASSERT_EQ(WriteLayoutFileAt(path.c_str(), nullptr), 1);
  std::string body = UnpackedBody(ReadBytes(path));
  size_t at = body.find("DYNA");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(BYTE(body[at + 4]), 3);
  EXPECT_EQ(BYTE(body[at + 5]), 3);
  // DYNA is the last chunk here, as no detector is set and SYNC is left out, so the rest of the
  // body is its length. The vehicles are counted with their locomotives: 3 for train 1, 1 for
  // train 2 and 2 for train 3.
  EXPECT_EQ(body.size() - at, 4u + 2 + 3 * DYNA_TRAIN_BYTES + (3 + 1 + 2) * DYNA_CAR_BYTES);

  ResetLayoutTables();
  ReloadAllTrains();
  ASSERT_EQ(ReadLayoutFileAt(path.c_str(), nullptr), LOAD_OK);
  EXPECT_EQ(Columns(1), (std::vector<int>{4, 3, 2}));
  EXPECT_EQ(Columns(2), (std::vector<int>{8}));
  EXPECT_EQ(Columns(3), (std::vector<int>{12, 11}));
  EXPECT_EQ(TrainTable[3].speed, 30);
  // All three trains were read back in full, so none had to be laid again.
  EXPECT_TRUE(relaid.empty());
  EXPECT_EQ(warnings, 0);
}

TEST_F(RunningState, RosterChangesSinceTheSave) {
  Place(1, 4);
  Place(3, 12);
  std::string path = SaveWithoutText();
  // One saved file serves all the cases and only the master roster changes. In the first, the
  // saved train has three vehicles and the roster four: the added one shows column 0, because the
  // hook does not lay the train.
  struct Case {
    const char* change;
    std::string roster;
    std::vector<int> train1;
    bool relaid;
    int warnings;
  } cases[] = {
      {"train 1 gained a wagon: it is cleared and the train laid again",
       "[TRAIN1]\r\nTYPE=STEAM\r\nID=3\r\nWAG1=CAR\r\nWAG2=TANK\r\nWAG3=CAR\r\n"
       "[TRAIN3]\r\nTYPE=ELECTRIC\r\nID=5\r\nWAG1=CAR\r\n",
       {4, 3, 2, 0}, true, 0},
      {"train 1 lost a wagon: the saved record is dropped",
       "[TRAIN1]\r\nTYPE=STEAM\r\nID=3\r\nWAG1=CAR\r\n[TRAIN3]\r\nTYPE=ELECTRIC\r\nID=5\r\nWAG1=CAR\r\n", {4, 3}, false,
       0},
      {"train 1 is no longer defined: skipped with the warning, train 3 stays",
       "[TRAIN3]\r\nTYPE=ELECTRIC\r\nID=5\r\nWAG1=CAR\r\n", {}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    relaid.clear();
    warnings = 0;
    ASSERT_EQ(Reopen(path, c.roster), LOAD_OK);
    // An empty list stands for the train that is no longer defined, whose columns are not
    // compared.
    if (!c.train1.empty()) {
      EXPECT_EQ(Columns(1), c.train1);
    }
    EXPECT_EQ(!relaid.empty() && relaid[0] == 1, c.relaid);
    EXPECT_EQ(warnings, c.warnings);
    // Train 3 comes after train 1 in the file, so it is only read correctly if the reader passes
    // over all the vehicle records of a train it drops.
    EXPECT_EQ(Columns(3), (std::vector<int>{12, 11}));
    EXPECT_TRUE(TrainTable[3].placed);
  }
}

TEST_F(RunningState, ReversedTrainIsSavedFromItsLocomotiveAndRestoredReversed) {
  // Turns the links round one by one: locomotive to wagon to -1 becomes wagon to locomotive to -1,
  // and the last vehicle reached is the new head. The test calls the hook itself to put the train
  // into its reversed state.
  RunningStateHooks.ReverseCarList = [](int n) {
    TrainRecord& t = TrainTable[n];
    int previous = -1, car = t.headCar;
    for (int k = 0; k < t.lengthCells && car >= 0; k++) {
      int next = CarList[car].next;
      CarList[car].next = SHORT(previous);
      previous = car;
      car = next;
    }
    t.headCar = SHORT(previous);
    return previous;
  };
  Place(3, 12);
  TrainRecord& t = TrainTable[3];
  int loco = t.headCar, wagon = CarList[loco].next;
  RunningStateHooks.ReverseCarList(3);  // the wagon leads now
  t.reversed = 1;
  ASSERT_EQ(t.headCar, wagon);
  std::string path = Path("reversed.dav");
  ASSERT_EQ(WriteLayoutFileAt(path.c_str(), nullptr), 1);
  EXPECT_EQ(t.headCar, wagon);  // the chain is as it was after the save
  std::string body = UnpackedBody(ReadBytes(path));
  // Skips the tag, the two bytes after it and the train record. The column is at offset 8 of the
  // vehicle record.
  size_t first = body.find("DYNA") + 6 + DYNA_TRAIN_BYTES;
  EXPECT_EQ(BYTE(body[first + 8]), 12);  // the first vehicle record is the locomotive's

  ResetLayoutTables();
  ReloadAllTrains();
  ASSERT_EQ(ReadLayoutFileAt(path.c_str(), nullptr), LOAD_OK);
  EXPECT_EQ(TrainTable[3].reversed, 1);
  const CarRecord& head = CarList[TrainTable[3].headCar];
  EXPECT_EQ(head.carType, CAR_CAR);
  // The wagon leads again on column 11, with the locomotive behind it on 12, although the file
  // lists the locomotive first.
  EXPECT_EQ(head.x, 11);
  EXPECT_EQ(CarList[head.next].x, 12);
  EXPECT_TRUE(relaid.empty());
}

TEST_F(RunningState, DamagedRecordsStopTheReadingOrTakeTheTrainOff) {
  Place(1, 4);
  std::string path = SaveWithoutText();
  std::string body = UnpackedBody(ReadBytes(path));
  // Offsets into the undamaged body. The train number is at the start of its record with the mark
  // behind it; a vehicle record has its mark first, the section at 2 and the column at 8.
  size_t train = body.find("DYNA") + 6, car = train + DYNA_TRAIN_BYTES;
  struct Case {
    const char* damage;
    size_t offset;
    std::string bytes;
    bool placed, relaid, message, warned;
  } cases[] = {
      {"a wrong train mark", train + 1, std::string("\x7F", 1), false, false, false, true},
      {"a train number beyond the table", train, std::string("\x51", 1), false, false, false, true},
      {"a wrong vehicle mark: the train is taken off", car, std::string("\x11", 1), false, false, false, true},
      {"the head at (0, 0) with sub-step 0: laid again", car + 8, std::string("\0\0\2\0\0\0", 6), true, true, false,
       false},
      {"the head outside the grid: laid again", car + 8, std::string("\x60", 1), true, true, false, false},
      {"the head's section not the grid's: taken off", car + 2, std::string("\x05", 1), false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    relaid.clear();
    messages.clear();
    warnings = 0;
    std::string damaged = body;
    // The replacement is as long as what it replaces, so each case damages just the field it names
    // and the records behind it stay in place.
    damaged.replace(c.offset, c.bytes.size(), c.bytes);
    WriteBytes(path, PackedFile(damaged));
    ResetLayoutTables();
    ASSERT_EQ(Reopen(path, Trains), LOAD_OK);
    EXPECT_EQ(TrainTable[1].placed != 0, c.placed);
    EXPECT_EQ(!relaid.empty(), c.relaid);
    EXPECT_EQ(!messages.empty(), c.message);
    if (c.message) {
      // The name in brackets comes from the roster written by Reopen, as the file has no
      // configuration text.
      EXPECT_EQ(messages[0], "Train 1 (Red) cannot be correctly set on the railway !");
    }
    EXPECT_EQ(warnings > 0, c.warned);
  }
}

}  // namespace

namespace {

struct Laying {
  int x, y, subStep, side, route;
  BYTE turnoutState;  // of the turnout at (5, 2) during the laying
};
std::vector<Laying> layings;
// Lets a case make the first laying fail and the following ones succeed: {-6} answers -6 once and
// then 0.
std::vector<int> layResults;  // answered in turn, 0 once used up
int failX, failY;
BOOL failReason;

TEST_F(RunningState, ReversedTrainLaidAgainIsLaidTurnedRoundThenFromItsNewHead) {
  // The turnout lies in row 2, away from the track in row 0, so it does not affect where the train
  // stands. It is there to be named as the failing cell.
  PutCell(5, 2, ET_TURNOUT, 0, 1);
  Place(3, 12);
  TrainRecord& t = TrainTable[3];
  ReverseCarList(3);
  t.reversed = 1;
  std::string path = SaveWithoutText();
  std::string body = UnpackedBody(ReadBytes(path));
  // The second vehicle record at (0, 0) with sub-step 0: the train must be laid again.
  size_t second = body.find("DYNA") + 6 + DYNA_TRAIN_BYTES + DYNA_CAR_BYTES;
  body.replace(second + 8, 2, std::string("\0\0", 2));
  body[second + 13] = 0;
  WriteBytes(path, PackedFile(body));
  RunningStateHooks.LayTrainCars = [](int x, int y, int n, int subStep, int side, int route) {
    // The turnout's state is noted at the moment of the call, because it is put back by the end
    // and could not be seen afterwards.
    layings.push_back({x, y, subStep, side, route, GridCell(5, 2).state});
    int result = layResults.empty() ? 0 : layResults.front();
    if (!layResults.empty()) layResults.erase(layResults.begin());
    return result;
  };
  RunningStateHooks.LayingFailure = [](int* x, int* y, BOOL* reason) {
    *x = failX;
    *y = failY;
    *reason = failReason;
  };
  // A laying that succeeds is followed by one from the new head, hence 2 calls. With the turnout
  // tried in its other position there is one call more, and the second finds state 2. The last two
  // cases give up after the first call, but only the stated reason takes the train off.
  struct Case {
    const char* what;
    std::vector<int> results;
    int failX, failY;
    BOOL reason;
    size_t layings;
    bool placed;
    BYTE secondTurnoutState;
  } cases[] = {
      {"laid at once", {}, -1, -1, TRUE, 2, true, 1},
      {"a turnout in the way without a reason: tried in its other position", {-6}, 5, 2, FALSE, 3, true, 2},
      {"a stated reason: taken off", {-7}, 5, 2, TRUE, 1, false, 0},
      {"no reason and no failing cell: left as read", {-2}, -1, -1, FALSE, 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layings.clear();
    layResults = c.results;
    failX = c.failX;
    failY = c.failY;
    failReason = c.reason;
    ResetLayoutTables();
    ASSERT_EQ(Reopen(path, Trains), LOAD_OK);
    // Has to stop the test on a mismatch, since layings[0] is read next and the list could be
    // empty.
    ASSERT_EQ(layings.size(), c.layings);
    // The first laying starts at the head's cell turned round: exit side for entry, sub-step 20 - 4.
    EXPECT_EQ(layings[0].x, 12);
    EXPECT_EQ(layings[0].subStep, 16);
    // The exit side that Place gave the vehicles; their entry side is 2.
    EXPECT_EQ(layings[0].side, 0);
    EXPECT_EQ(TrainTable[3].placed != 0, c.placed);
    if (layings.size() > 1) {
      EXPECT_EQ(layings[1].turnoutState, c.secondTurnoutState);
    }
    EXPECT_EQ(GridCell(5, 2).state, 1);  // restored whatever the outcome
  }
}

}  // namespace
