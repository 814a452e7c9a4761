// Block speeds going out to the simulated block-module bus while a train
// runs: the blocks under and ahead of it powered with the polarity of its
// direction of travel, and stopped with it.
#include <gtest/gtest.h>

#include "drivers/blockbus_fixture.h"
#include "engine/driver_binding.h"
#include "engine/engine_fixture.h"
#include "engine/polarity.h"
#include "engine/speed_commands.h"
#include "engine/tick.h"
#include "engine/train_laying.h"
#include "engine/trains.h"
#include "model/catalogue.h"
#include "model/config.h"
#include "model/sections.h"
#include "model/topology.h"
#include "ui/commands.h"

namespace {

class SpeedsOnTheBus : public BlockBusTest {
 protected:
  void SetUp() override {
    BlockBusTest::SetUp();
    sim->addPwmBoard(0);  // blocks 0..7
    LoadDriver();
    ConnectAndStart();
    ASSERT_TRUE(StartEngineOnTheBus());
    Parameters.ForseenDist = 24;
    Parameters.ElecBlockDist = 12;
    Parameters.SpeedScaleFactor = 1000;  // about 150 ms a cell at full speed
    Parameters.WaitRfreshTime = 100;
    DriverEntryPoints.WriteLocoSpeed = d.WriteLocoSpeed;
    DriverEntryPoints.WriteLocoStop = d.WriteLocoStop;
    DriverEntryPoints.WriteLocoRear = d.WriteLocoRear;
    ManualMode = TRUE;
    // Three power blocks of five cells, 0 to 2 from the left.
    DrawLayout({"[ - - - - P - - - - P - - - - ] "});
    ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
    SetPolarity();
    for (int x : {2, 7, 12}) GetSectRec(GetCellSect(x, 0, 3))->electricBlock = (signed char)(x / 5);
    ResetTickState();
  }
  void TearDown() override {
    StopEngineOnTheBus();
    BlockBusTest::TearDown();
  }
  // The direction a block's channel value drives (0 forward, 1 backward), -1 unpowered.
  int Drive(int block) {
    const int v = sim->channelValue(block);
    return v <= 0 || v == 0x20 ? -1 : v >= 0x20 ? 1 : 0;
  }
  // Ticks the engine until the head reaches or passes column x going the
  // given way (bounded). The clock is the real one, since the driver talks in
  // real time; a tick late under load moves the train 200 ms worth at most,
  // less than two cells.
  static bool RunTo(int x, bool right) {
    return WaitUntil([&] {
      TrainRecord& t = TrainTable[1];
      const DWORD now = timeGetTime();
      if (t.moveTime != 0 && now - t.moveTime > 200) t.moveTime = now - 200;
      TrafficTick();
      Sleep(5);
      const int head = CarList[t.headCar].x;
      return right ? head >= x : head <= x;
    });
  }
};

TEST_F(SpeedsOnTheBus, TheBlocksAheadArePoweredForTheTrainsDirectionAndStoppedWithIt) {
  int drive[2] = {-1, -1};
  for (int run = 0; run < 2; ++run) {
    // First to the right from block 0, then to the left from block 2.
    const bool right = run == 0;
    LayTestTrain(1, right ? 2 : 12, 0, right ? 3 : 1, 1);
    TrainTable[1].wFactor = 4;
    TrainTable[1].maxSpeed = 200;
    TrainTable[1].speedLimit = 320;
    TrainTable[1].targetSpeed = 120;
    for (int i = 0; i < 32; ++i) TrainTable[1].accelTable[i] = TrainTable[1].brakeTable[i] = BYTE(i);
    ASSERT_TRUE(RunTo(right ? 6 : 8, right)) << "the train runs into the middle block";
    const int head = CarList[TrainTable[1].headCar].x;
    ASSERT_TRUE(head >= 5 && head <= 9) << "and is still in it, at column " << head;
    EXPECT_TRUE(WaitUntil([&] { return Drive(1) >= 0; })) << "the block under it powered";
    drive[run] = Drive(1);
    const int ahead = right ? 2 : 0;
    EXPECT_TRUE(WaitUntil([&] { return Drive(ahead) == drive[run]; })) << "the block ahead too, the same way";
    StopTrain(1);
    EXPECT_TRUE(WaitUntil([&] { return sim->channelValue(1) == 0; })) << "stopped with it";
    TrainTable[1].placed = 0;
    ClearTrainOccupancy(1);
  }
  EXPECT_NE(drive[0], drive[1]) << "the other way round, the other polarity";
}

}  // namespace
