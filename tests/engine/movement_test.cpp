// Car movement and speed planning: the speed inside a cell, the braking tiers
// ahead of a red signal, following another train, starting from a signal,
// the tail list that frees sections behind, and grades.
#include "engine/movement.h"

#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "engine/lookahead.h"
#include "engine/train_laying.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/sections.h"
#include "model/topology.h"
#include "test/test_clock.h"
#include "ui/commands.h"

namespace {

// Drives cars and speed plans directly, without a running engine loop, and reads the outcome from
// the train's own record. A test draws and builds a layout, lays a train, fills in its speeds with
// Running and then calls one function: RampCarSpeed for the speed within a cell, PlanHeadSpeed for
// the speed ahead, or MoveCarToNextCell for a step of one cell. Head and T hand out the live table
// entries, so what a test writes there is what the engine reads. The clock is held at a fixed time
// during each test.
struct Movement : EngineFixture {
  void SetUp() override {
    EngineFixture::SetUp();
    plat::test::clock_manual(1000000);
    Parameters.Visibility = 2;  // braking window 12 with wFactor 4
  }
  void TearDown() override {
    // The real clock goes back before the base class cleans up, since the manual setting would
    // otherwise outlast this test.
    plat::test::clock_real();
    EngineFixture::TearDown();
  }
  void Build() { ASSERT_EQ(BuildSectList(FALSE), BUILD_OK); }
  static CarRecord* Head(int train) { return &CarList[TrainTable[train].headCar]; }
  static TrainRecord& T(int train) { return TrainTable[train]; }
  // Call this after LayTestTrain, and again before a second plan, because planning changes the
  // same fields. A speedLimit of 320 is above every speed used here, so it does not cap a result
  // by itself.
  static void Running(int train, int speed, int target) {
    T(train).wFactor = 4;
    T(train).speed = SHORT(speed);
    T(train).targetSpeed = SHORT(target);
    T(train).speedLimit = 320;
  }
};

// The speed is (entrySpeed * n + ramp * subStep) / n, with n the sub-steps of the cell, cut to a
// whole number. The first case gives (800 - 100) / 20 = 35, the second 610 / 20 = 30. In the
// capped cases the ramp alone would give 45.
TEST_F(Movement, TheSpeedInsideACellFollowsTheRampAndItsCaps) {
  DrawLayout({"[ - - 7 ", ". . . ^ "});
  Build();
  LayTestTrain(1, 1, 0, 3, 1);
  struct Case {
    int entrySpeed, ramp, subStep, target, limit, x, expected;
  } cases[] = {
      {40, -10, 10, 100, 100, 1, 35},  // straight: 20 sub-steps
      {40, -10, 19, 100, 100, 1, 30},  // (800 - 190) / 20
      {40, -10, 7, 100, 100, 3, 35},   // curve: 14 sub-steps, (560 - 70) / 14
      {40, 10, 10, 42, 100, 1, 42},    // capped by the target
      {40, 10, 10, 100, 38, 1, 38},    // and by the limit
      {8, -8, 10, 100, 100, 1, 0},     // 4 becomes 0
  };
  for (const Case& c : cases) {
    CarRecord* car = Head(1);
    car->x = (signed char)(c.x);
    car->entrySide = 3;
    // The car is placed by hand, so its exit must match the cell: entered by side 3, the straight
    // at x 1 and the curve at x 3 are left by different sides.
    car->exitSide = (signed char)(LookupExit(c.x, 0, 3));
    car->subStep = (signed char)(c.subStep);
    T(1).entrySpeed = SHORT(c.entrySpeed), T(1).ramp = SHORT(c.ramp);
    T(1).targetSpeed = SHORT(c.target), T(1).effectiveLimit = SHORT(c.limit);
    RampCarSpeed(car, 1, FALSE);
    EXPECT_EQ(T(1).speed, c.expected) << c.entrySpeed << " " << c.ramp << " at " << c.subStep;
  }
}

TEST_F(Movement, ARedSignalAheadBrakesByTiers) {
  // Outside automatic running the tier applies as the distance gives it.
  AutoMode = FALSE;
  ManualMode = TRUE;
  struct Case {
    int signalX, speed, ramp;
  } cases[] = {
      {8, 100, -10},  // 5 cells: -((100 / 5) / 2)
      {5, 100, -50},  // 2 cells: -(v / 2)
      {4, 15, -3},    // 1 cell, slow: -3
  };
  for (const Case& c : cases) {
    DrawLayout({"[ - - - - - - - - - - ] "});
    // The straight is wiped before the signal is put in its place, and both happen before Build,
    // because signals divide the line into sections.
    GridCell(c.signalX, 0) = LayoutCell{};
    PutCell(c.signalX, 0, ET_SIGNAL, 2);
    Build();
    SetDevice(c.signalX, 0, 1, 1);
    GridCell(c.signalX, 0).state = 2;
    LayTestTrain(1, 2, 0, 3, 1);
    Running(1, c.speed, 200);
    // The test takes the same look-ahead that planning depends on, so the expected ramp can
    // include a limit found on the way.
    const LookAheadResult l = LookAheadFromCell(Head(1), 1);
    EXPECT_EQ(PlanHeadSpeed(Head(1), 1), 0);
    // Braking ramps are negative, so the smaller value is the harder braking. Without a limit
    // ahead the second term is 0 and the tier wins. For the signal at x 8, endDist is 8 - 2 - 1 =
    // 5, which gives -10.
    EXPECT_EQ(T(1).ramp, std::min(c.ramp, l.limit >= 0 && l.stopDist > 0 ? (l.limit - c.speed) / l.stopDist : 0))
        << "signal at " << c.signalX << " endDist " << int(l.endDist);
    EXPECT_EQ(T(1).entrySpeed, c.speed);
  }
  ManualMode = FALSE;
}

TEST_F(Movement, AFollowingTrainKeepsThreeQuartersOfTheLeadersSpeedAndStopsWhenClose) {
  DrawLayout({"[ - - - - - - - - - - ] "});
  Build();
  LayTestTrain(2, 6, 0, 3, 1);
  T(2).speed = 80;
  LayTestTrain(1, 2, 0, 3, 1);
  Running(1, 100, 200);
  PlanHeadSpeed(Head(1), 1);
  // Three quarters of 80 is 60, and the ramp spreads the difference of -40 over the 4 cells
  // between x 2 and x 6, giving -10 per cell.
  EXPECT_EQ(T(1).effectiveLimit, 60);
  EXPECT_EQ(T(1).ramp, (60 - 100) / 4);
  // The leader moves up to distance 2. Its old mark is cleared first, and the follower's speeds
  // are set again because the first plan changed them.
  GridCell(6, 0).trainA = 0;
  LayTestTrain(2, 4, 0, 3, 1);
  T(2).speed = 80;
  Running(1, 100, 200);
  // Emptied so that the last check sees only what the second plan sends.
  DriverOrders.clear();
  PlanHeadSpeed(Head(1), 1);
  EXPECT_EQ(T(1).speed, 0);
  EXPECT_EQ(T(1).effectiveLimit, 0);
  EXPECT_NE(Orders(), "") << "the stop is sent";
}

TEST_F(Movement, AStandingTrainStartsFromAGreenSignalAtTheSmoothedSpeed) {
  struct Case {
    int smooth, start;
  } cases[] = {{5, 6}, {2, 5}};
  // The start speed follows SpSmooth but not below 5: a setting of 5 gives 6, while 2 gives 5 and
  // not 3. The ramp is a whole-number division, 200 / 11 = 18, and is the same for both.
  for (const Case& c : cases) {
    DrawLayout({"[ - S2- - - - - - - ] "});
    Build();
    SetDevice(2, 0, 1, 1);
    GridCell(2, 0).state = 1;
    LayTestTrain(1, 2, 0, 3, 1);
    Running(1, 0, 100);
    Parameters.SpSmooth = BYTE(c.smooth);
    EXPECT_EQ(PlanHeadSpeed(Head(1), 1), 0);
    EXPECT_EQ(T(1).speed, c.start);
    EXPECT_EQ(T(1).entrySpeed, c.start);
    EXPECT_EQ(T(1).ramp, 200 / 11);
  }
}

TEST_F(Movement, TheTailFreesASectionWhenItHasMovedSectFreeDistPlusOneCells) {
  Parameters.SectFreeDist = 2;
  // Separators cut the line into one-cell sections.
  DrawLayout({"[ - P - P - P - P - P - P - - - - ] "});
  Build();
  LayTestTrain(1, 3, 0, 3, 1);
  TrainRecord& t = T(1);
  Running(1, 50, 50);
  const int first = GetCellSect(3, 0, 3);
  CarRecord* car = Head(1);
  // Moves the head one cell. A failed ASSERT leaves only this lambda, so the test itself would go
  // on.
  auto step = [&] {
    car->subStep = 0;
    ASSERT_EQ(MoveCarToNextCell(car, 1, TRUE, TRUE, FALSE), 1);
  };
  step();  // into the separator's section: the one left goes into the tail list
  EXPECT_EQ(t.tailSections[0], first);
  // The countdown starts at SectFreeDist + 1 = 3 on the move that leaves the section, and each
  // later move takes one off: 3, 2, 1, 0.
  EXPECT_EQ(t.tailCountdown[0], 3);
  step();
  step();
  EXPECT_EQ(t.tailSections[0], first);
  EXPECT_EQ(t.tailCountdown[0], 1);
  // Reserved by hand just before the last move, so that the change to 0 can only come from that
  // move.
  GetSectRec(first)->reservedBy = 1;
  step();  // three cells on
  EXPECT_EQ(GetSectRec(first)->reservedBy, 0);
  EXPECT_EQ(t.tailCountdown[0], 0);
}

TEST_F(Movement, ASixthSectionBehindForcesTheOldestFree) {
  // With 60 each countdown starts at 61, so none can run out within six moves and only a full list
  // can free a section.
  Parameters.SectFreeDist = 60;
  DrawLayout({"[ P P P P P P P P - ] "});
  Build();
  LayTestTrain(1, 1, 0, 3, 1);
  Running(1, 50, 50);
  const int first = GetCellSect(1, 0, 3);
  CarRecord* car = Head(1);
  // Five moves take the head from x 1 to x 6 and fill the five entries, the oldest at index 0.
  for (int i = 0; i < 5; ++i) {
    car->subStep = 0;
    ASSERT_EQ(MoveCarToNextCell(car, 1, TRUE, TRUE, FALSE), 1);
  }
  EXPECT_EQ(T(1).tailSections[0], first);
  EXPECT_EQ(T(1).tailSections[4], GetCellSect(5, 0, 3));
  GetSectRec(first)->reservedBy = 1;
  car->subStep = 0;
  // Leaving x 6 needs a sixth entry: the section of x 1 is freed, the others move down one place
  // and the new one goes in at index 4.
  ASSERT_EQ(MoveCarToNextCell(car, 1, TRUE, TRUE, FALSE), 1);
  EXPECT_EQ(GetSectRec(first)->reservedBy, 0);
  EXPECT_EQ(T(1).tailSections[4], GetCellSect(6, 0, 3));
  EXPECT_EQ(T(1).tailCountdown[4], 61);
  EXPECT_EQ(T(1).tailSections[0], GetCellSect(2, 0, 3));
}

TEST_F(Movement, GradeBytesStartAndEndAGrade) {
  // With 0x80 a grade starts as positive and ends as negative; 0x40 does the reverse. A plain
  // value on a grade keeps the current sign, so 7 on -2 gives -7, and off a grade it is ignored. A
  // zero byte ends the grade.
  struct Case {
    int grade, onGrade, byte, expectedGrade, expectedOn;
  } cases[] = {
      {0, 0, 0x80 | 5, 5, 1},   {3, 1, 0x80 | 5, -5, 0}, {0, 0, 0x40 | 4, -4, 1},
      {-2, 1, 0x40 | 4, 4, 0},  {-2, 1, 7, -7, 1},       {0, 0, 7, 0, 0},
      {6, 1, 0, 0, 0},
  };
  // Static, so the hook's lambda can read it without a capture while the loop changes it.
  static int gradeByte;
  // Starts from a copy of the current hooks, so only GetCellGrade is replaced.
  EngineHooks h = Hooks;
  h.GetCellGrade = [](int, int, int) { return gradeByte; };
  SetEngineHooks(h);
  DrawLayout({"[ - - - - ] "});
  Build();
  for (const Case& c : cases) {
    LayTestTrain(1, 1, 0, 3, 1);
    Running(1, 50, 50);
    T(1).grade = (signed char)(c.grade), T(1).onGrade = BYTE(c.onGrade);
    gradeByte = c.byte;
    ASSERT_EQ(MoveCarToNextCell(Head(1), 1, TRUE, TRUE, FALSE), 1);
    EXPECT_EQ(T(1).grade, c.expectedGrade) << std::hex << c.byte;
    EXPECT_EQ(T(1).onGrade, c.expectedOn) << std::hex << c.byte;
    // The move left the train's mark on cell 2; it is removed so that the next case finds the cell
    // free.
    GridCell(2, 0).trainA = 0;
  }
}

}  // namespace
