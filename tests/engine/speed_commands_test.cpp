// Speed commands: the step of the train's own curve for each speed, the
// rate limit, the two driver forms and the blocks under and ahead of a
// block driver's train.
#include "engine/speed_commands.h"

#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/sections.h"
#include "model/topology.h"
#include "test/test_clock.h"

namespace {

struct SpeedCommands : EngineFixture {
  DWORD now = 1000000;
  void SetUp() override {
    EngineFixture::SetUp();
    plat::test::clock_manual(now);
    ResetSpeedCommandState();
    DrawLayout({"[ - - - - - - ] "});
    ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
    LayTestTrain(1, 3, 0, 3, 2);
    TrainRecord& t = TrainTable[1];
    t.maxSpeed = 160;
    // A small curve: accelerating steps rise by 1 an index, braking ones lag behind.
    for (int i = 0; i < 32; ++i) {
      t.accelTable[i] = BYTE(i);
      t.brakeTable[i] = BYTE(i / 2);
    }
    Parameters.SlopeIncidence = 2;
  }
  void TearDown() override {
    ColdStartActive = FALSE;
    plat::test::clock_real();
    EngineFixture::TearDown();
  }
  void Later(DWORD ms) {
    now += ms;
    plat::test::clock_advance(ms);
  }
};

TEST_F(SpeedCommands, EachSpeedOfACurveGoesOutAsItsStep) {
  struct Case {
    int speed;
    bool reversed;
    const char* sent;
  } cases[] = {
      {50, false, "speed 1 40 0\n"},    // index 10, accelerating
      {100, false, "speed 1 80 0\n"},   // index 20
      {160, false, "speed 1 124 0\n"},  // index 32 clamped to 31
      {80, false, "speed 1 32 0\n"},    // braking: index 16, brake step 8
      {80, false, "speed 1 64 0\n"},    // the same speed without a falling ramp: accelerating again
      {0, false, "stop 1 0\n"},
      {1, false, "speed 1 4 0\n"},      // index 0 when accelerating: accelTable[1]
      {50, true, "speed 1 40 32\n"},    // reversed: the step negated, bit 5 of the flags
      {100, true, "speed 1 80 32\n"},
      {0, true, "stop 1 32\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    DriverOrders.clear();
    TrainTable[1].reversed = c.reversed;
    Later(2000);
    SetTrainSpeed(1, c.speed);
    EXPECT_EQ(Orders(), c.sent);
  }
}

TEST_F(SpeedCommands, GradesAndColdStartMoveTheIndexAndTheStep) {
  TrainRecord& t = TrainTable[1];
  t.maxSpeed = 200;
  struct Case {
    int grade;
    bool cold;
    int step;
  } cases[] = {{0, false, 16}, {4, false, 18}, {-4, false, 14}, {-3, false, 14}, {0, true, 23}};
  for (const Case& c : cases) {
    t.grade = (signed char)(c.grade);
    ColdStartActive = c.cold;
    EXPECT_EQ(SpeedStepFor(1, 100, false), c.step) << c.grade << " " << c.cold;
  }
  t.grade = 0;
  ColdStartActive = TRUE;
  t.accelTable[16] = 10;
  EXPECT_EQ(SpeedStepFor(1, 100, false), 20);
  t.accelTable[0] = t.accelTable[1] = 0;
  ColdStartActive = FALSE;
  EXPECT_EQ(SpeedStepFor(1, 1, false), 1);
}

TEST_F(SpeedCommands, CommandsAreSpacedAndRepeatsHeldBack) {
  SetTrainSpeed(1, 100);
  Later(100);
  SetTrainSpeed(1, 120);  // 100 ms later: dropped
  SetTrainSpeed(1, 0);    // a stop after a speed always goes out
  Later(100);
  SetTrainSpeed(1, 0);    // a stop after a stop waits its 150 ms
  Later(1000);
  SetTrainSpeed(1, 0);    // the same step within 2000 ms
  Later(1000);
  SetTrainSpeed(1, 0);
  EXPECT_EQ(Orders(), "speed 1 80 0\nstop 1 0\nstop 1 0\n");
}

TEST_F(SpeedCommands, NothingGoesToADecoderWithoutAnAddressOrWithoutConnection) {
  TrainTable[1].locoAddress = 81;
  SetTrainSpeed(1, 100);
  TrainTable[1].locoAddress = 1;
  Run(true, false);
  SetTrainSpeed(1, 100);
  TrainTable[1].maxSpeed = 0;
  Run(true, true);
  SetTrainSpeed(1, 100);
  EXPECT_EQ(Orders(), "");
}

TEST_F(SpeedCommands, ABlockTrainIsSentWithTheBlocksUnderAndAheadOfIt) {
  UseBlockDriver(true);
  NewLayout();
  // Three sections with blocks 1, 2 and 3; the train's head in the middle one.
  DrawLayout({"[ - - S2- - - S2- - - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  for (int x : {3, 7}) SetDevice(x, 0, x, x);
  SectionTable[GetCellSect(1, 0, 3) - 1].electricBlock = 1;
  SectionTable[GetCellSect(5, 0, 3) - 1].electricBlock = 2;
  SectionTable[GetCellSect(9, 0, 3) - 1].electricBlock = 3;
  for (LayoutCell& c : LayoutGrid) c.polarity = 0x73;  // every cell powered left to right
  LayTestTrain(1, 5, 0, 3, 3);
  TrainRecord& t = TrainTable[1];
  t.maxSpeed = 160;
  for (int i = 0; i < 32; ++i) t.accelTable[i] = BYTE(i);
  t.effectiveLimit = 100;
  t.speed = 50;
  SetTrainSpeed(1, 100);
  EXPECT_EQ(Orders(), "speed 1 80 0 2/0 3/0 1/0\n");
  EXPECT_EQ(SectionTable[GetCellSect(1, 0, 3) - 1].occupiedBy, 1);
  // Running against the polarity of its cells; a stop names the blocks alone.
  for (LayoutCell& c : LayoutGrid) c.polarity = 0x71;
  DriverOrders.clear();
  Later(200);
  SetTrainSpeed(1, 120);
  Later(200);
  SetTrainSpeed(1, 0);
  EXPECT_EQ(Orders(), "speed 1 96 0 2/1 3/1 1/1\nstop 1 0 2/0 3/0 1/0\n");
  DriverOrders.clear();
  t.effectiveLimit = 0;
  t.speed = 0;
  BlockListEntry list[BLOCK_LIST_SIZE];
  ASSERT_EQ(BlocksUnderTrain(1, list), 2);
  EXPECT_EQ(list[0], MakeBlockListEntry(2, 1));
  EXPECT_EQ(list[1], MakeBlockListEntry(1, 1));
  // A train on sections without blocks: nothing is sent.
  for (int i = 0; i < SectionCount; ++i) SectionTable[i].electricBlock = -1;
  Later(3000);
  SetTrainSpeed(1, 60);
  EXPECT_EQ(Orders(), "");
}

TEST_F(SpeedCommands, TheDirectionGoesWithTheReversedBit) {
  TrainTable[1].reversed = 1;
  SendTrainDirection(1);
  UseBlockDriver(true);
  SectionTable[GetCellSect(3, 0, 3) - 1].electricBlock = 6;
  SendTrainDirection(1);
  EXPECT_EQ(Orders(), "rear 1 32\nrear 1 32 6/1\n");
}

TEST_F(SpeedCommands, AStopKeepsTheSpeedToResumeAndResetsAPassedSignal) {
  static LONG kept;
  kept = -1;
  EngineHooks h = Hooks;
  h.KeepThrottleSpeed = [](int, LONG speed) { kept = speed; };
  SetEngineHooks(h);
  NewLayout();
  DrawLayout({"[ - S2- - - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  SetDevice(2, 0, 1, 7);
  GridCell(2, 0).secondAddress = 65535;
  LayTestTrain(1, 5, 0, 3, 1);
  TrainRecord& t = TrainTable[1];
  t.targetSpeed = t.speed = 90;
  t.resetCountA = 2;
  t.resetCellA[0] = 2, t.resetCellA[1] = 0;
  t.resetCellB[0] = 4;  // not started: keeps its cell
  StopTrain(1);
  EXPECT_EQ(kept, 90);
  EXPECT_EQ(t.speed, 0);
  EXPECT_EQ(t.targetSpeed, 0);
  EXPECT_EQ(t.resetCountA, 0);
  EXPECT_EQ(t.resetCellA[0], 0);
  EXPECT_EQ(t.resetCellB[0], 4);
  EXPECT_EQ(Orders(), "stop 1 0\ndev 7 2 3 64\n");
}

TEST_F(SpeedCommands, AfterAReversalPauseTheSignalAheadOpens) {
  NewLayout();
  DrawLayout({"[ - - - S2- ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  SetDevice(4, 0, 3, 8);
  GridCell(4, 0).secondAddress = 65535;
  GridCell(4, 0).state = 2;
  SetSignalAheadGreen(1, 1, 0, 3);
  EXPECT_EQ(GridCell(4, 0).state, 1);
  EXPECT_EQ(Orders(), "dev 8 1 3 64\n");
  // With a bypass relay the relay is switched instead.
  GridCell(4, 0).state = 2;
  GridCell(4, 0).secondAddress = 20;
  DriverOrders.clear();
  SetSignalAheadGreen(1, 1, 0, 3);
  EXPECT_EQ(Orders(), "dev 20 1 12 64\n");
}

}  // namespace
