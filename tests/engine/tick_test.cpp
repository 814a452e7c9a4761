// The engine's tick: the movement arithmetic with its carried rest, a fast
// train stopping at a red signal inside one tick, a move time of 0, a long
// skipped interval, the synchronisation hold with its catch-up and its loss,
// the serving order of the scheduling pass and its period, the guards.
#include "engine/tick.h"

#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "engine/feedback.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/sections.h"
#include "model/topology.h"
#include "resources/ids.h"
#include "test/test_clock.h"
#include "ui/commands.h"

#include <cstring>

namespace {

// Time moves only when a test advances the manual clock, so each tick sees an exact interval and
// its result can be read from the train and detector tables. Tests draw a layout, build the
// sections, lay a train and only then set its speeds. LastRefreshTime also serves as a probe: it
// changes when a scheduling pass has run. Sync builds on the same fixture with a connection and a
// train that waits for a detector.
constexpr DWORD START = 5000000;

struct Tick : EngineFixture {
  void SetUp() override {
    EngineFixture::SetUp();
    plat::test::clock_manual(START);
    Parameters.WaitRfreshTime = 250;
    Parameters.SpeedScaleFactor = 1000;
    Parameters.SyncTimeout = 20000;
    Parameters.Visibility = 2;
    ResetTickState();
    ResetFeedBackTables();
    LastRefreshTime = START;  // no scheduling pass unless a test asks
    ConnectionActive = FALSE;
  }
  void TearDown() override {
    plat::test::clock_real();
    EngineFixture::TearDown();
  }
  void Build() { ASSERT_EQ(BuildSectList(FALSE), BUILD_OK); }
  static CarRecord& Head(int train) { return CarList[TrainTable[train].headCar]; }
  // Call it after LayTestTrain. The current, target, entry and limit speeds are equal, so no ramp
  // is due, and moveTime is now, so the next tick counts from this call.
  static void Running(int train, int speed) {
    TrainRecord& t = TrainTable[train];
    t.wFactor = 4;
    t.maxSpeed = 320;
    t.speed = t.targetSpeed = t.entrySpeed = t.effectiveLimit = SHORT(speed);
    t.speedLimit = 320;
    t.moveTime = timeGetTime();
  }
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      plat::test::clock_advance(15);
      TrafficTick();
    }
  }
  // Sub-steps the head made since (x, subStep) on a straight left-to-right run.
  static int Travelled(int x0, int s0) { return (Head(1).x - x0) * 20 + Head(1).subStep - s0; }
};

TEST_F(Tick, ASlowTrainCarriesTheRestOfEachTickUntilASubStepIsDue) {
  // Speed 10, ten cells of length 10, SPEEDSCALEFACTOR 1000: one sub-step per 100 ms.
  DrawLayout({"[ - - - - - - - - ] "});
  Build();
  LayTestTrain(1, 2, 0, 3, 1);
  Running(1, 10);
  const DWORD t0 = timeGetTime();
  Ticks(6);  // 90 ms
  EXPECT_EQ(Travelled(2, 0), 0);
  // An unchanged moveTime is how the rest is carried. Were it set to now on each tick, every 15 ms
  // share would round down to no sub-step and the train would never move.
  EXPECT_EQ(TrainTable[1].moveTime, t0);
  Ticks(1);  // 105 ms
  EXPECT_EQ(Travelled(2, 0), 1);
  EXPECT_EQ(TrainTable[1].moveTime, t0 + 100) << "the 5 ms left over stay for the next tick";
}

TEST_F(Tick, AFastTrainMeetingARedSignalInsideOneTickStopsOnIt) {
  // 320 at SPEEDSCALEFACTOR 100: 48 sub-steps in one tick, over two cells.
  Parameters.SpeedScaleFactor = 100;
  AutoMode = FALSE;
  ManualMode = TRUE;
  DrawLayout({"[ - - - - - - - S2- - - ] "});
  Build();
  SetDevice(8, 0, 1, 1, 1);
  GridCell(8, 0).state = 2;
  LayTestTrain(1, 6, 0, 3, 1);
  Running(1, 320);
  // One sub-step before the next cell: 19 + 48 = 67 is three cells and 7 sub-steps, so an
  // unchecked move would end in column 9, past the signal in column 8.
  Head(1).subStep = 19;
  Ticks(1);
  EXPECT_LE(Head(1).x, 8) << "not past the signal";
  EXPECT_EQ(TrainTable[1].speed, 0);
  Ticks(3);
  EXPECT_LE(Head(1).x, 8);
  ManualMode = FALSE;
}

TEST_F(Tick, AMoveTimeOfZeroStartsCountingNow) {
  DrawLayout({"[ - - - - - - - - ] "});
  Build();
  LayTestTrain(1, 2, 0, 3, 1);
  Running(1, 100);
  // Zero means that no start time is known. The tick only stamps the current time; even the 15 ms
  // just passed, worth one whole sub-step at this speed, are not counted.
  TrainTable[1].moveTime = 0;
  plat::test::clock_advance(15);
  TrafficTick();
  EXPECT_EQ(Travelled(2, 0), 0) << "no jump by the clock's whole value";
  EXPECT_EQ(TrainTable[1].moveTime, timeGetTime());
}

TEST_F(Tick, ALongSkippedIntervalMovesABoundedStepWithoutWrapping) {
  Parameters.SpeedScaleFactor = 100;
  DrawSerpentine(12, false);  // one section of 948 cells: 32-bit products would wrap
  Build();
  LayTestTrain(1, 5, 0, 3, 1);
  Running(1, 320);
  const SectionRecord* s = GetSectRec(GetCellSect(5, 0, 3));
  // 948 * 320 * 60000 is about 18.2 thousand million, over four times the 32-bit range, so a
  // product that wrapped would show.
  ASSERT_GT(uint64_t(s->cellCount) * 320 * 60000, 0xFFFFFFFFull);
  plat::test::clock_advance(60000);
  TrafficTick();
  EXPECT_EQ(Travelled(5, 0), int(MAX_STEPS_PER_TICK));
  // What lies beyond the bound is dropped, not carried: the time is set to now, so later ticks do
  // not catch up.
  EXPECT_EQ(TrainTable[1].moveTime, timeGetTime());
}

struct Sync : Tick {
  void SetUp() override {
    Tick::SetUp();
    ConnectionActive = TRUE;
    AutoMode = TRUE;
    DrawLayout({"[ - - - - - - - - - - - - - - ] "});
    Build();
    LayTestTrain(3, 2, 0, 3, 1);
    std::strcpy(TrainTable[3].name, "Express");
    TrainTable[3].wFactor = 4;
    TrainTable[3].maxSpeed = 320;
    TrainTable[3].speed = TrainTable[3].entrySpeed = TrainTable[3].effectiveLimit = 50;
    TrainTable[3].targetSpeed = 100;
    TrainTable[3].speedLimit = 320;
    TrainTable[3].moveTime = timeGetTime();
    // Detectors count from 1, so number 5 is DetectorTable[4]. Zero means that none is awaited.
    TrainTable[3].expectedDetector = 5;
  }
};

TEST_F(Sync, AHeldTrainGainsOneUnitEverySeventhTickWithDynSynchro4) {
  Parameters.DynSynchro = 4;
  Ticks(6);
  EXPECT_EQ(TrainTable[3].speed, 50);
  EXPECT_EQ(Head(3).x, 2);
  Ticks(1);
  EXPECT_EQ(TrainTable[3].speed, 51);
  // 420 more ticks would add 60 units and give 111, so the target of 100 has to cap the gain. The
  // 427 ticks make 6405 ms, well within SyncTimeout.
  Ticks(7 * 60);
  EXPECT_EQ(TrainTable[3].speed, 100) << "never above the target";
  EXPECT_EQ(Head(3).x, 2) << "held all the while";
  EXPECT_EQ(DetectorTable[4].waitedMs, 15u * 427);
}

TEST_F(Sync, AnAwaitedEventHoldsTheTrainForOneTickThenItMovesOn) {
  Ticks(2);
  EXPECT_EQ(Head(3).subStep, 0);
  DetectorTable[4].active = 1;
  DetectorTable[4].eventTime = timeGetTime();
  Ticks(1);
  EXPECT_EQ(TrainTable[3].expectedDetector, 0);
  EXPECT_EQ(DetectorTable[4].active, 0);
  EXPECT_EQ(DetectorTable[4].train, 3);
  EXPECT_EQ(Head(3).subStep, 0) << "not in the tick that consumes the event";
  Ticks(6);
  EXPECT_GT(Head(3).subStep + Head(3).x * 20, 2 * 20);
}

TEST_F(Sync, WaitingLongerThanTheTimeoutSwitchesThePowerOffWithTheMessage) {
  // Already 1 ms over the timeout, which saves more than 1300 ticks of waiting.
  DetectorTable[4].waitedMs = 20001;
  Ticks(1);
  ASSERT_GE(Shown.size(), 2u);
  EXPECT_EQ(Shown[0], "poweroff");
  EXPECT_EQ(Shown[1], "box Loss of Synchronization for Train  3 (Express)!");
  EXPECT_EQ(DetectorTable[4].waitedMs, 0u);
}

TEST_F(Tick, StandingTrainsAreServedLongestWaitingFirstAndHeldOnesLast) {
  DrawLayout({"[ - - - - - - - - - - - - - - - - ] "});
  Build();
  const DWORD now = timeGetTime();
  struct Case {
    int train, x;
    DWORD waited;
    bool held;
  } trains[] = {{1, 2, 100, false}, {2, 6, 300, false}, {3, 10, 300, false}, {4, 14, 900, true}};
  for (const Case& c : trains) {
    LayTestTrain(c.train, c.x, 0, 3, 1);
    TrainTable[c.train].targetSpeed = 50;
    TrainTable[c.train].effectiveLimit = 50;
    TrainTable[c.train].lastMoveTime = now - c.waited;
    if (c.held) TrainTable[c.train].runFlags |= RUN_HELD_FORBIDDEN_SIGNAL;
  }
  BYTE order[MAX_TRAINS];
  ASSERT_EQ(OrderStandingTrains(4, now, order), 4);
  // Trains 2 and 3 have both waited 300 ms, so the lower number goes first. Train 4 comes last in
  // spite of its 900 ms because it is held.
  EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{2, 3, 1, 4}));
  // A round that finds nobody waiting serves train round + 1.
  for (const Case& c : trains) TrainTable[c.train].lastMoveTime = now;
  ASSERT_EQ(OrderStandingTrains(2, now, order), 2);
  EXPECT_EQ(order[0], 4) << "the held one counts 1 ms";
  // Round 0 took train 4, the others having waited 0 ms. Round 1 finds nobody left and so serves
  // train 1 + 1.
  EXPECT_EQ(order[1], 2);
}

TEST_F(Tick, TheSchedulingPassRunsOnlyWhenMoreThanItsPeriodHasPassed) {
  LastRefreshTime = timeGetTime();
  // Exactly the period is not enough; the pass needs 251 ms.
  plat::test::clock_advance(250);
  TrafficTick();
  EXPECT_EQ(LastRefreshTime, START);
  plat::test::clock_advance(1);
  TrafficTick();
  EXPECT_EQ(LastRefreshTime, START + 251);
}

TEST_F(Tick, TheTimerTickDoesNothingWithoutLayersOrWhileTheDisplayIsBusy) {
  TickEnabled = TRUE;
  // Far more than the period, so a pass is due throughout and LastRefreshTime stands still only
  // while a guard turns the tick away.
  plat::test::clock_advance(1000);
  TimerTick(0, 0, 0, 0, 0);
  EXPECT_EQ(LastRefreshTime, START) << "no main window and layers";
  // Static, because a hook lambda without captures can reach no ordinary local.
  static BOOL busy;
  EngineHooks h = Hooks;
  h.LayersExist = []() -> BOOL { return TRUE; };
  h.DisplayBusy = []() -> BOOL { return busy; };
  SetEngineHooks(h);
  busy = TRUE;
  TimerTick(0, 0, 0, 0, 0);
  EXPECT_EQ(LastRefreshTime, START) << "a full redraw runs";
  busy = FALSE;
  TickBusy = TRUE;
  TimerTick(0, 0, 0, 0, 0);
  EXPECT_EQ(LastRefreshTime, START) << "overlapping the previous tick";
  TickBusy = FALSE;
  TimerTick(0, 0, 0, 0, 0);
  EXPECT_EQ(LastRefreshTime, timeGetTime());
  TickEnabled = FALSE;
}

}  // namespace
