// Detector events from the block-module driver against its simulated bus:
// occupancy set in the simulator pulls the approaching train's picture onto
// the detector, an awaited event releases a held train, a bounce within the
// debounce is refused and an event no train expects is left alone.
#include <gtest/gtest.h>

#include "drivers/blockbus_fixture.h"
#include "engine/cell_clicks.h"
#include "engine/driver_binding.h"
#include "engine/engine_fixture.h"
#include "engine/feedback.h"
#include "engine/tick.h"
#include "engine/trains.h"
#include "model/catalogue.h"
#include "model/config.h"
#include "model/sections.h"
#include "model/topology.h"
#include "ui/commands.h"

namespace {

class FeedbackOnTheBus : public BlockBusTest {
 protected:
  void SetUp() override {
    BlockBusTest::SetUp();
    sim->addPwmBoard(0);
    sim->addDetectorBoard(0);  // detectors 1..8
    LoadDriver();
    ConnectAndStart();
    ASSERT_TRUE(StartEngineOnTheBus());
    Parameters.ForseenDist = 24;
    Parameters.ActionDist = 8;
    Parameters.Debounce = 5000;
    Parameters.SyncTimeout = 20000;
    Parameters.RtEventLife = 200;
    DriverEntryPoints.GetFeedBack = d.GetFeedBack;
    AutoMode = TRUE;
    DrawLayout({"[ - - - - - - - K - - - K - ] "});
    ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
    ResetFeedBackTables();
    for (auto [x, label] : {std::pair{8, 3}, std::pair{12, 5}}) {
      GridCell(x, 0).label = BYTE(label);
      DetectorTable[label - 1].x = WORD(x);
      DetectorTable[label - 1].sectionId = WORD(GetCellSect(x, 0, 3));
    }
    LayTestTrain(1, 2, 0, 3, 1);
    TrainTable[1].speed = TrainTable[1].targetSpeed = 50;
  }
  void TearDown() override {
    StopEngineOnTheBus();
    BlockBusTest::TearDown();
  }
  bool Events(int n) {
    return WaitUntil([&] { return int(d.ChkFeedBack() & 0xFF) >= n; });
  }
  static int HeadX() { return CarList[TrainTable[1].headCar].x; }
};

TEST_F(FeedbackOnTheBus, AnEarlyEventPullsTheApproachingPictureOntoTheDetector) {
  sim->setDetectorOccupied(3, true);
  ASSERT_TRUE(Events(1));
  SyncTrainsFeedBack();
  EXPECT_EQ(HeadX(), 8);
  EXPECT_EQ(DetectorTable[2].train, 1);
  EXPECT_EQ(DetectorTable[2].eventTime, 1u);
}

TEST_F(FeedbackOnTheBus, ALateEventReleasesTheTrainHeldOnTheDetector) {
  TrainTable[1].expectedDetector = 3;  // the picture got there first
  TrainTable[1].moveTime = timeGetTime();
  TrafficTick();
  EXPECT_EQ(HeadX(), 2) << "held";
  sim->setDetectorOccupied(3, true);
  ASSERT_TRUE(Events(1));
  TrafficTick();
  EXPECT_EQ(TrainTable[1].expectedDetector, 0);
  EXPECT_EQ(DetectorTable[2].train, 1);
  EXPECT_EQ(DetectorTable[2].active, 0);
}

TEST_F(FeedbackOnTheBus, ABounceWithinTheDebounceIsRefused) {
  sim->setDetectorOccupied(3, true);
  ASSERT_TRUE(Events(1));
  SyncTrainsFeedBack();
  ASSERT_EQ(DetectorTable[2].eventTime, 1u);
  const DWORD consumed = DetectorTable[2].debounceStamp;
  sim->setDetectorOccupied(3, false);
  ASSERT_TRUE(Events(1));
  ReadFeedBackQueue();  // a detector going free is no event for the engine
  sim->setDetectorOccupied(3, true);
  ASSERT_TRUE(Events(1));
  ReadFeedBackQueue();
  EXPECT_NE(DetectorTable[2].debounceStamp, consumed) << "the refusal restarts the debounce";
  EXPECT_EQ(DetectorTable[2].active, 0);
}

TEST_F(FeedbackOnTheBus, AnEventNoTrainExpectsIsLeftAlone) {
  TrainTable[1].speed = 0;  // nobody moves
  sim->setDetectorOccupied(5, true);
  ASSERT_TRUE(Events(1));
  SyncTrainsFeedBack();
  EXPECT_EQ(DetectorTable[4].active, 1);
  EXPECT_EQ(DetectorTable[4].train, 0);
  EXPECT_EQ(HeadX(), 2);
}

TEST_F(FeedbackOnTheBus, AClickOnTheDetectorReleasesTheTrainHeldForIt) {
  TrainTable[1].expectedDetector = 3;
  TrainTable[1].moveTime = timeGetTime();
  TrafficTick();
  ASSERT_EQ(TrainTable[1].expectedDetector, 3) << "held";
  const LPARAM onTheDetector = MAKELPARAM(8 * 20 + 7, 13);
  // Without the connection the click simulates nothing.
  ConnectionActive = FALSE;
  ClickDeviceCell(nullptr, onTheDetector);
  EXPECT_EQ(DetectorTable[2].active, 0);
  ConnectionActive = TRUE;
  ClickDeviceCell(nullptr, onTheDetector);
  EXPECT_EQ(DetectorTable[2].active, 1);
  TrafficTick();
  EXPECT_EQ(TrainTable[1].expectedDetector, 0);
  EXPECT_EQ(DetectorTable[2].train, 1);
  EXPECT_EQ(DetectorTable[2].active, 0);
}

}  // namespace
