// Detector feedback: the drain and its debounce, events taken by the train
// that expects them, pictures pulled forward onto a detector, stale events
// dropped, block events.
#include "engine/feedback.h"

#include <gtest/gtest.h>

#include <deque>

#include "drivers/common/driver_api.h"
#include "engine/driver_binding.h"
#include "engine/engine_fixture.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/sections.h"
#include "model/topology.h"
#include "test/test_clock.h"
#include "ui/commands.h"

namespace {

struct Event {
  int number;
  int kind;
};
std::deque<Event> Queue;

DWORD WINAPI ScriptedFeedBack(FeedbackRecord* r) {
  if (Queue.empty()) return 0;
  r->number = int16_t(Queue.front().number);
  r->kind = BYTE(Queue.front().kind);
  r->state = 1;
  r->eventTime = 0;
  Queue.pop_front();
  return 1;
}

struct Feedback : EngineFixture {
  void SetUp() override {
    EngineFixture::SetUp();
    plat::test::clock_manual(1000000);
    Queue.clear();
    DriverEntryPoints.GetFeedBack = ScriptedFeedBack;
    Parameters.Debounce = 5000;
    Parameters.SyncTimeout = 20000;
    Parameters.RtEventLife = 200;
    ResetFeedBackTables();
  }
  void TearDown() override {
    plat::test::clock_real();
    EngineFixture::TearDown();
  }
  void Build() { ASSERT_EQ(BuildSectList(FALSE), BUILD_OK); }
  static void Detector(int x, int y, int label) {
    GridCell(x, y).label = BYTE(label);
    DetectorEntry& e = DetectorTable[label - 1];
    e.x = WORD(x), e.y = WORD(y);
    e.sectionId = WORD(GetCellSect(x, y, GetEntrySide(x, y)));
  }
  static void Moving(int train) { TrainTable[train].speed = TrainTable[train].targetSpeed = 50; }
  static const CarRecord& Head(int train) { return CarList[TrainTable[train].headCar]; }
};

TEST_F(Feedback, AnEventWithinTheDebounceOfTheLastIsRefusedAndRestartsIt) {
  DetectorEntry& e = DetectorTable[4];
  Queue = {{5, 0}};
  ReadFeedBackQueue();
  ASSERT_EQ(e.active, 1);
  e.active = 0, e.eventTime = 1, e.debounceStamp = timeGetTime();  // consumed
  plat::test::clock_advance(4000);
  Queue = {{5, 0}};
  ReadFeedBackQueue();
  EXPECT_EQ(e.active, 0);
  EXPECT_EQ(e.debounceStamp, timeGetTime()) << "the refusal restarts the time";
  plat::test::clock_advance(4000);  // 8 s after the consumption, 4 s after the refusal
  Queue = {{5, 0}};
  ReadFeedBackQueue();
  EXPECT_EQ(e.active, 0);
  plat::test::clock_advance(5000);
  Queue = {{5, 0}};
  ReadFeedBackQueue();
  EXPECT_EQ(e.active, 1);
  EXPECT_EQ(e.eventTime, timeGetTime());
}

TEST_F(Feedback, ANumberOutOfRangeEndsTheDrain) {
  Queue = {{3, 0}, {300, 0}, {4, 0}};
  ReadFeedBackQueue();
  EXPECT_EQ(DetectorTable[2].active, 1);
  EXPECT_EQ(DetectorTable[3].active, 0);
  ASSERT_EQ(Queue.size(), 1u);
  Queue = {{126, 1}, {127, 1}, {0, 1}};
  ReadFeedBackQueue();
  EXPECT_EQ(BlockFeedbackTable[126].active, 1);
  EXPECT_EQ(BlockFeedbackTable[126].label, 127) << "a block keeps its label: number + 1";
  EXPECT_EQ(BlockFeedbackTable[0].active, 0);
}

TEST_F(Feedback, TheExpectingTrainOnTheDetectorTakesTheEventAtOnce) {
  DrawLayout({"[ - - K - - - ] "});
  Build();
  Detector(3, 0, 7);
  LayTestTrain(1, 3, 0, 3, 1);
  Moving(1);
  TrainTable[1].expectedDetector = 7;
  Queue = {{7, 0}};
  SyncTrainsFeedBack();
  const DetectorEntry& e = DetectorTable[6];
  EXPECT_EQ(e.active, 0);
  EXPECT_EQ(e.eventTime, 1u);
  EXPECT_EQ(e.train, 1);
  EXPECT_EQ(TrainTable[1].expectedDetector, 0);
  EXPECT_EQ(Head(1).x, 3);
}

TEST_F(Feedback, TheNearestApproachingPictureIsPulledOntoTheDetector) {
  DrawLayout({"[ - - - - - - - - - - - - K - - ] "});
  Build();
  Detector(13, 0, 2);
  LayTestTrain(1, 3, 0, 3, 2);  // 10 cells away
  LayTestTrain(2, 7, 0, 3, 1);  // 6 cells away
  Moving(1), Moving(2);
  Queue = {{2, 0}};
  SyncTrainsFeedBack();
  EXPECT_EQ(Head(2).x, 13) << "pulled in the same tick";
  EXPECT_EQ(Head(1).x, 3);
  EXPECT_EQ(DetectorTable[1].train, 2);
  EXPECT_EQ(DetectorTable[1].eventTime, 1u);
  EXPECT_EQ(TrainTable[2].sectionId, GetCellSect(13, 0, 3));
}

TEST_F(Feedback, OfTwoTrainsAtTheSameDistanceTheLowerNumberIsPulled) {
  DrawLayout({"[ - - - - - - - - K - ] "});
  Build();
  Detector(9, 0, 1);
  LayTestTrain(2, 5, 0, 3, 1);
  LayTestTrain(1, 5, 0, 3, 1);  // the same cell, 4 cells away: a tie
  Moving(1), Moving(2);
  Queue = {{1, 0}};
  SyncTrainsFeedBack();
  EXPECT_EQ(DetectorTable[0].train, 1);
  EXPECT_EQ(Head(1).x, 9);
  EXPECT_EQ(Head(2).x, 5);
}

TEST_F(Feedback, AnEventOlderThanHalfTheSyncTimeoutIsDroppedWithoutAPull) {
  DrawLayout({"[ - - - - - - - K - ] "});
  Build();
  Detector(8, 0, 3);
  LayTestTrain(1, 2, 0, 3, 1);
  Queue = {{3, 0}};
  ReadFeedBackQueue();  // filed while no train moves
  plat::test::clock_advance(15000);
  Moving(1);
  SyncTrainsFeedBack();
  EXPECT_EQ(DetectorTable[2].active, 0);
  EXPECT_EQ(Head(1).x, 2);
}

TEST_F(Feedback, ASingleVehicleOnAVerticalRunIsPulledToTheDetectorsRow) {
  DrawLayout({"v ",
              "| ",
              "| ",
              "| ",
              "K1",
              "| ",
              "^ "});
  Build();
  Detector(0, 4, 4);
  LayTestTrain(1, 0, 1, 0, 1);  // heading down
  Moving(1);
  Queue = {{4, 0}};
  SyncTrainsFeedBack();
  EXPECT_EQ(Head(1).y, 4) << "the column alone would stop it at once";
}

TEST_F(Feedback, AnEventNoTrainExpectsIsConsumedByATrainStandingOnIt) {
  DrawLayout({"[ - - K - - - ] "});
  Build();
  Detector(3, 0, 9);
  LayTestTrain(1, 3, 0, 3, 1);  // standing
  LayTestTrain(2, 0, 0, 1, 1);  // moving away from it
  Moving(2);
  Queue = {{9, 0}};
  SyncTrainsFeedBack();
  EXPECT_EQ(DetectorTable[8].active, 0);
  EXPECT_EQ(DetectorTable[8].eventTime, 1u);
  EXPECT_EQ(DetectorTable[8].train, 0);
}

TEST_F(Feedback, ABlockEventGoesToTheTrainExpectingIt) {
  UseBlockDriver(true);
  DrawLayout({"[ - - - - - ] "});
  Build();
  LayTestTrain(1, 2, 0, 3, 1);
  LayTestTrain(2, 4, 0, 3, 1);
  Moving(1), Moving(2);
  TrainTable[1].expectedBlock = 5;
  TrainTable[2].expectedBlock = 5;
  Queue = {{5, 1}};
  SyncTrainsFeedBack();
  EXPECT_EQ(BlockFeedbackTable[5].train, 1);
  EXPECT_EQ(BlockFeedbackTable[5].active, 0);
  EXPECT_EQ(TrainTable[1].expectedBlock, -1);
  EXPECT_EQ(TrainTable[2].expectedBlock, 5);
}

}  // namespace

namespace {

// A new layout leaves no train expecting an event of the old one.
TEST_F(Feedback, ANewLayoutClearsTheTrainsExpectations) {
  TrainTable[3].expectedDetector = 5;
  TrainTable[3].expectedBlock = 7;
  NewLayout();
  EXPECT_EQ(TrainTable[3].expectedDetector, 0);
  EXPECT_EQ(TrainTable[3].expectedBlock, -1);
}

}  // namespace
