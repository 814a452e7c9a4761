// Trains running without hardware under the manual clock: a loop of block
// signals run automatically, semi-automatically and by hand, checked through
// the tables on every tick.
#include <gtest/gtest.h>

#include <set>

#include "engine/engine_fixture.h"
#include "display/itineraries.h"
#include "engine/devices.h"
#include "engine/feedback.h"
#include "engine/tick.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/sections.h"
#include "model/topology.h"
#include "test/test_clock.h"
#include "ui/commands.h"

namespace {

struct TrafficRun : EngineFixture {
  int Stops = 0;
  bool Moving[81] = {};
  void SetUp() override {
    EngineFixture::SetUp();
    plat::test::clock_manual(3000000);
    Parameters.WaitRfreshTime = 250;
    Parameters.SpeedScaleFactor = 200;
    Parameters.SyncTimeout = 20000;
    Parameters.Visibility = 2;
    Parameters.SpSmooth = 5;
    ResetTickState();
    ResetFeedBackTables();
  }
  void TearDown() override {
    plat::test::clock_real();
    EngineFixture::TearDown();
  }
  // A loop run clockwise with six block signals.
  void DrawLoop() {
    DrawLayout({"r - - S2- - - - S2- - - - S2- - - 7 ",
                "L - - - S0- - - - S0- - - - S0- - J "});
    ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
    int label = 1;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < GridWidth; ++x)
        if (GridCell(x, y).elementKind == EK_SIGNAL) {
          SetDevice(x, y, label, label);
          GridCell(x, y).state = 2;
          ++label;
        }
  }
  static void Train(int n, int x, int y, int side, int speed) {
    LayTestTrain(n, x, y, side, 2);
    TrainTable[n].wFactor = 4;
    TrainTable[n].maxSpeed = 200;
    TrainTable[n].speedLimit = 320;
    TrainTable[n].targetSpeed = SHORT(speed);
    KeptSpeed[n] = speed;
  }
  // Runs for `ms` of simulated time; fails at the first tick that finds two
  // trains in one section (or, by hand, in one cell). Answers how many cells
  // each train's head entered.
  std::vector<int> RunFor(DWORD ms, int trains, bool bySection = true) {
    std::vector<int> cells(trains + 1, 0);
    std::vector<std::pair<int, int>> at(trains + 1);
    for (int n = 1; n <= trains; ++n) at[n] = {CarList[TrainTable[n].headCar].x, CarList[TrainTable[n].headCar].y};
    for (DWORD t = 0; t < ms; t += 15) {
      plat::test::clock_advance(15);
      TrafficTick();
      static int holder[GRID_CELLS];
      std::fill(std::begin(holder), std::end(holder), 0);
      for (int n = 1; n <= trains; ++n) {
        const TrainRecord& tr = TrainTable[n];
        int car = tr.headCar;
        for (int k = 0; k <= tr.carsBehind && car >= 0; ++k, car = CarList[car].next) {
          const CarRecord& c = CarList[car];
          const int s = bySection ? GetCellSect(c.x, c.y, c.entrySide) : c.x * GRID_ROWS + c.y;
          if (s <= 0 && bySection) continue;
          if (holder[s] && holder[s] != n) {
            ADD_FAILURE() << "trains " << holder[s] << " and " << n << " in " << (bySection ? "section " : "cell ") << s
                          << " at " << t << " ms";
            return cells;
          }
          holder[s] = n;
        }
        if (tr.speed == 0 && Moving[n]) ++Stops;
        Moving[n] = tr.speed != 0;
        const CarRecord& h = CarList[tr.headCar];
        if (std::pair<int, int>{h.x, h.y} != at[n]) ++cells[n], at[n] = {h.x, h.y};
      }
    }
    return cells;
  }
  // Per train, watched after each tick: the steps it stood at, how long it has
  // stood, its longest stand and the stands that ended at its stop cell.
  std::set<int> Steps[4];
  DWORD Standing[4] = {}, Longest[4] = {};
  std::vector<DWORD> Pauses[4];
  int StopX[4] = {}, StopY[4] = {};
  void Watch(int n) {
    const TrainRecord& t = TrainTable[n];
    const CarRecord& h = CarList[t.headCar];
    Steps[n].insert(t.itiStep);
    if (t.speed == 0) {
      Standing[n] += 15;
    } else {
      if (h.x == StopX[n] && h.y == StopY[n] && Standing[n] > 0) Pauses[n].push_back(Standing[n]);
      Standing[n] = 0;
    }
    Longest[n] = std::max(Longest[n], Standing[n]);
  }
};

TEST_F(TrafficRun, ThreeTrainsRoundALoopOfBlockSignalsNeverShareASection) {
  DrawLoop();
  Train(1, 3, 0, 3, 80);
  Train(2, 13, 0, 3, 80);
  Train(3, 8, 1, 1, 80);
  const std::vector<int> cells = RunFor(10 * 60 * 1000, 3);
  for (int n = 1; n <= 3; ++n) EXPECT_GT(cells[n], 1000) << "train " << n << " runs round";
  EXPECT_GT(Stops, 30) << "trains stop at red signals and start again";
  int green = 0, red = 0;
  for (const std::string& o : DriverOrders) green += o.rfind("dev ", 0) == 0 && o[6] == '1', red += o.rfind("dev ", 0) == 0 && o[6] == '2';
  EXPECT_GT(green, 100);
  EXPECT_GT(red, 100);
  // Every section a train has left is free again: only the trains' own and those ahead stay held.
  int held = 0;
  for (int s = 1; GetSectRec(s); ++s) held += GetSectRec(s)->reservedBy != 0;
  EXPECT_LE(held, 6);
}

// Two trains follow loop itineraries, each with a 10 s pause at its third
// step, the third runs free: for ten minutes no section ever holds two trains,
// each itinerary train goes through every step, waits its pause once at each
// pass and leaves again.
TEST_F(TrafficRun, TrainsOnItinerariesGoRoundTheirStepsInSectionsOfTheirOwn) {
  DrawLoop();
  Train(1, 3, 0, 3, 80);
  Train(2, 13, 0, 3, 80);
  Train(3, 8, 1, 1, 80);
  for (int n = 1; n <= 2; ++n) {
    const CarRecord& h = CarList[TrainTable[n].headCar];
    // Round the loop: the seventh step is the loop step, a copy of the first linking back to it.
    ItineraryRecord* r = ItineraryAlong(n - 1, h.x, h.y, h.entrySide, 7);
    ASSERT_EQ(r->stepCount, 7);
    ASSERT_EQ(ItiSteps(r)[6].sectionId, ItiSteps(r)[0].sectionId);
    ItiSteps(r)[6].nextStep = 0;
    ItiSteps(r)[2].pauseMs = 10000;
    StopX[n] = ItiSteps(r)[2].exitX, StopY[n] = ItiSteps(r)[2].exitY;
    TrainTable[n].itinerary = (signed char)(n - 1);
    TrainTable[n].itiStep = 0;
  }
  for (int i = 0; i < 40000 && !HasFailure(); ++i) {
    RunFor(15, 3);
    for (int n = 1; n <= 2; ++n) Watch(n);
  }
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(TrainTable[n].itinerary, n - 1) << "train " << n << " keeps its itinerary";
    EXPECT_GE(Steps[n].size(), 6u) << "train " << n << " goes through every step";
    EXPECT_LT(Longest[n], 25000u) << "train " << n << " is never stuck";
    EXPECT_GE(Pauses[n].size(), 10u) << "train " << n << " leaves its pause step again and again";
    for (DWORD p : Pauses[n]) EXPECT_GE(p, 10000u) << "train " << n << " waits its whole pause";
  }
  int held = 0;
  for (int s = 1; GetSectRec(s); ++s) held += GetSectRec(s)->reservedBy != 0;
  EXPECT_LE(held, 6) << "sections left behind are freed";
}

// The loop with a station of two tracks, the main one and a passing siding
// between a splitting turnout (11, 1) and a joining one (5, 1), each track
// with its exit signal. Signals and turnouts are labelled in grid order.
void DrawStationLoop() {
  DrawLayout({"r - - S2- - - - S2- - - - S2- - - 7 ",
              "L - - - S0T2S0- - - - M0- S0- - - J ",
              ". . . . . L S0- - - - J . . . . . . "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  int label = 1;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < GridWidth; ++x) {
      LayoutCell& c = GridCell(x, y);
      if (c.elementKind != EK_SIGNAL && c.elementKind != EK_TURNOUT) continue;
      SetDevice(x, y, label, label);
      c.state = c.elementKind == EK_SIGNAL ? 2 : 1;
      ++label;
    }
}

// An itinerary round the station loop from a train's head, through the main
// track (turnout position 1) or the siding (2), with a pause at the station.
ItineraryRecord* StationItinerary(int slot, int train, BYTE track, int steps) {
  GridCell(11, 1).state = track;
  const CarRecord& h = CarList[TrainTable[train].headCar];
  ItineraryRecord* r = ItineraryAlong(slot, h.x, h.y, h.entrySide, steps);
  GridCell(11, 1).state = 1;
  const int station = GetCellSect(8, track == 1 ? 1 : 2, 1);
  for (int i = 0; i < r->stepCount; ++i) {
    ItineraryStep& st = ItiSteps(r)[i];
    if (st.sectionId == GetCellSect(11, 1, 1)) st.switchState = track;
    if (st.sectionId == station) st.pauseMs = 10000;
  }
  ItiSteps(r)[r->stepCount - 1].nextStep = 0;
  TrainTable[train].itinerary = (signed char)(slot);
  TrainTable[train].itiStep = 0;
  return r;
}

// Ten minutes round the station loop: train 1 through the main track, train 2
// through the siding, each waiting 10 s at the station, train 3 running free
// along the turnouts as they lie. No section ever holds two trains, the
// turnout is thrown both ways, the itinerary trains pass every step and wait
// their whole pause each time, and every section left behind is freed.
TEST_F(TrafficRun, ThreeTrainsRoundALoopWithAStationOfTwoTracks) {
  DrawStationLoop();
  Train(1, 3, 0, 3, 80);
  Train(2, 13, 0, 3, 80);
  Train(3, 16, 1, 1, 60);
  const ItineraryRecord* main = StationItinerary(0, 1, 1, 10);
  const ItineraryRecord* siding = StationItinerary(1, 2, 2, 11);
  ASSERT_EQ(main->stepCount, 10);
  ASSERT_EQ(siding->stepCount, 11);
  std::set<int> turnout;
  for (int n = 1; n <= 2; ++n) StopX[n] = 6, StopY[n] = n;
  int freeCells = 0;
  for (int i = 0; i < 40000 && !HasFailure(); ++i) {
    freeCells += RunFor(15, 3)[3];
    turnout.insert(GridCell(11, 1).state);
    for (int n = 1; n <= 3; ++n) Watch(n);
  }
  EXPECT_EQ(turnout.size(), 2u) << "the turnout thrown for each track";
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(TrainTable[n].itinerary, n - 1) << "train " << n << " keeps its itinerary";
    EXPECT_EQ(Steps[n].size(), size_t(n == 1 ? 9 : 10)) << "train " << n << " goes through every step";
    EXPECT_GE(Pauses[n].size(), 5u) << "train " << n << " stops at the station again and again";
    for (DWORD p : Pauses[n]) EXPECT_GE(p, 10000u) << "train " << n << " waits its whole pause";
  }
  for (int n = 1; n <= 3; ++n) EXPECT_LT(Longest[n], 40000u) << "train " << n << " is never stuck";
  EXPECT_GT(freeCells, 500) << "the free train runs round too";
  int held = 0;
  for (int s = 1; GetSectRec(s); ++s) held += GetSectRec(s)->reservedBy != 0;
  EXPECT_LE(held, 9) << "sections left behind are freed";
}

// A train alone on its itinerary: the pause starts when it stands at the step
// and ends once; the route from there does not stop it at the same step again.
TEST_F(TrafficRun, APauseAtAStepStartsOnceAndTheTrainLeavesWhenItIsOver) {
  DrawLoop();
  Train(1, 3, 0, 3, 80);
  const CarRecord& h = CarList[TrainTable[1].headCar];
  ItineraryRecord* r = ItineraryAlong(0, h.x, h.y, h.entrySide, 7);
  ItiSteps(r)[6].nextStep = 0;
  ItiSteps(r)[2].pauseMs = 10000;
  TrainTable[1].itinerary = 0;
  TrainTable[1].itiStep = 0;
  const int sx = ItiSteps(r)[2].exitX, sy = ItiSteps(r)[2].exitY;
  DWORD stood = 0;
  int left = 0;
  for (int i = 0; i < 6000 && !HasFailure(); ++i) {
    RunFor(15, 1);
    const TrainRecord& t = TrainTable[1];
    if (t.speed == 0 && CarList[t.headCar].x == sx && CarList[t.headCar].y == sy) {
      stood += 15;
    } else if (stood) {
      EXPECT_GE(stood, 10000u);
      EXPECT_LT(stood, 11000u) << "the pause does not start again";
      stood = 0;
      ++left;
    }
  }
  EXPECT_GE(left, 2) << "the train leaves its pause step on every round";
}

TEST_F(TrafficRun, ASignalHeldByHandInSemiAutomaticRunningStopsTheTrainsUntilReleased) {
  Parameters.SemiAuto = 1;
  DrawLoop();
  Train(1, 3, 0, 3, 80);
  Train(2, 13, 0, 3, 80);
  GridCell(8, 0).controlFlags |= CONTROL_MANUAL_MARK;  // the second signal of the top row
  RunFor(60 * 1000, 2);
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(TrainTable[n].speed, 0) << n;
  }
  EXPECT_EQ(CarList[TrainTable[1].headCar].x, 8) << "the first waits on the held signal";
  GridCell(8, 0).controlFlags &= BYTE(~CONTROL_MANUAL_MARK);
  const std::vector<int> cells = RunFor(60 * 1000, 2);
  EXPECT_GT(cells[1], 50);
  EXPECT_GT(cells[2], 50);
  Parameters.SemiAuto = 0;
}

// Semi-automatic running along an itinerary that ends at a buffer stop: the
// train passes its signals, follows every step and stops at the end of the
// last one, holding only the sections under it.
TEST_F(TrafficRun, SemiAutomaticallyATrainFollowsItsItineraryToItsEnd) {
  Parameters.SemiAuto = 1;
  DrawLayout({"[ - - S2- - - - S2- - - - S2- - - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  int label = 1;
  for (int x = 0; x < GridWidth; ++x)
    if (GridCell(x, 0).elementKind == EK_SIGNAL) SetDevice(x, 0, label, label), GridCell(x, 0).state = 2, ++label;
  Train(1, 2, 0, 3, 80);
  ItineraryRecord* r = ItineraryAlong(0, 2, 0, 3, 4);
  ASSERT_EQ(r->stepCount, 4);
  TrainTable[1].itinerary = 0;
  TrainTable[1].itiStep = 0;
  std::set<int> steps;
  for (int i = 0; i < 4000 && !HasFailure(); ++i) {
    RunFor(15, 1);
    steps.insert(TrainTable[1].itiStep);
  }
  const TrainRecord& t = TrainTable[1];
  EXPECT_EQ(t.speed, 0);
  EXPECT_EQ(CarList[t.headCar].x, 17) << "at the buffer stop";
  EXPECT_EQ(t.itinerary, 0) << "still on its itinerary";
  EXPECT_EQ(steps.size(), 4u);
  int held = 0;
  for (int s = 1; GetSectRec(s); ++s) held += GetSectRec(s)->reservedBy != 0;
  EXPECT_EQ(held, 1) << "only its own section";
  for (int x : {3, 8, 13}) EXPECT_EQ(GridCell(x, 0).state, 2) << "signal " << x << " red again behind it";
  Parameters.SemiAuto = 0;
}

// By hand the traffic sets no signal: a train runs up to a red one and stands
// there until the user clears it, then runs on to the buffer stop.
TEST_F(TrafficRun, ByHandATrainStopsAtARedSignalUntilTheUserClearsIt) {
  AutoMode = FALSE;
  ManualMode = TRUE;
  DrawLayout({"[ - - - - - - - - S2- - - - - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  SetDevice(9, 0, 1, 1);
  GridCell(9, 0).state = 2;
  Train(1, 2, 0, 3, 80);
  RunFor(30 * 1000, 1, false);
  const TrainRecord& t = TrainTable[1];
  EXPECT_EQ(t.speed, 0);
  EXPECT_EQ(CarList[t.headCar].x, 9) << "on the red signal";
  EXPECT_EQ(GridCell(9, 0).state, 2);
  SetDevState(1, 1, 9, 0);
  RunFor(30 * 1000, 1, false);
  EXPECT_EQ(t.speed, 0);
  EXPECT_EQ(CarList[t.headCar].x, 15) << "at the buffer stop";
  ManualMode = FALSE;
}

TEST_F(TrafficRun, ByHandAFasterTrainFollowsASlowerOneWithoutRunningIntoIt) {
  AutoMode = FALSE;
  ManualMode = TRUE;
  DrawSerpentine(2, true);  // a ring without signals
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  Train(1, 6, 0, 3, 40);
  Train(2, 2, 0, 3, 160);
  int slowest = 999, travelled = 0;
  for (int i = 0; i < 400 && !HasFailure(); ++i) {
    travelled += RunFor(150, 2, false)[2];
    if (TrainTable[2].speed) slowest = std::min(slowest, int(TrainTable[2].effectiveLimit));
  }
  EXPECT_LE(slowest, 30) << "the follower is held to 3/4 of the leader's speed";
  EXPECT_GT(travelled, 100);
  ManualMode = FALSE;
}

}  // namespace
