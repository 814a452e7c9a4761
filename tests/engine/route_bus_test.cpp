// A route set on the layout reaches the block-module bus: the turnout and
// signal orders it gives go out through the driver, and a device without
// an address gets none.
#include <gtest/gtest.h>

#include <cstring>

#include "display/itineraries.h"
#include "drivers/blockbus_fixture.h"
#include "engine/cell_clicks.h"
#include "engine/devices.h"
#include "engine/driver_binding.h"
#include "engine/engine_fixture.h"
#include "engine/reservation.h"
#include "engine/trains.h"
#include "model/catalogue.h"
#include "model/config.h"
#include "model/sections.h"
#include "ui/commands.h"

namespace {

// Each device order is looked at twice: as text noted on its way to the driver, and as the channel
// value that arrives on the simulated bus. The fixture saves the driver's own entry point and puts
// a recording one in its place that passes the order on. The tests then draw a layout, build its
// sections, give devices their addresses and trigger a route or a click.
WriteCtrlDevProc BusWriteCtrlDev = nullptr;
std::vector<std::string> Ordered;

class RouteOnTheBus : public BlockBusTest {
 protected:
  void SetUp() override {
    BlockBusTest::SetUp();
    sim->addDeviceBoard(0, 1);  // devices 0..3 on channels 128..131
    sim->addDeviceBoard(1, 1);  // devices 4..7 on channels 132..135
    LoadDriver();
    ConnectAndStart();
    sim->clearFrames();
    ASSERT_TRUE(StartEngineOnTheBus());
    Parameters.ActionDist = 8;
    Parameters.SwitchSetDist = 64;
    Parameters.ForseenDist = 24;
    BusWriteCtrlDev = d.WriteCtrlDev;
    Ordered.clear();
    // Without captures the lambda converts to a plain function pointer, so it has to reach the
    // driver through a global. The mode is passed on but left out of the text.
    DriverEntryPoints.WriteCtrlDev = [](int32_t device, int32_t state, int32_t kind, int32_t mode) {
      Ordered.push_back(std::to_string(device) + " " + std::to_string(state) + " " + std::to_string(kind));
      BusWriteCtrlDev(device, state, kind, mode);
    };
    AutoMode = TRUE;
  }
  void TearDown() override {
    StopEngineOnTheBus();
    BlockBusTest::TearDown();
  }
};

TEST_F(RouteOnTheBus, TheTurnoutAndSignalsOfARouteAreOrderedAndADeviceWithoutAddressIsNot) {
  DrawLayout({"[ - - S2- 7 . . . . . . . ",
              "[ - - S2- T0- - - S2- - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  SetDevice(3, 1, 1, 5);    // the train's own exit signal: device 5
  SetDevice(9, 1, 2, 255);  // no address
  SetDevice(3, 0, 3, 6);
  SetDevice(5, 1, 1, 2, 3, '@');  // the turnout: device 2
  for (int x : {3, 9}) GridCell(x, 1).state = 2;
  LayTestTrain(1, 3, 1, 3, 1);
  ItineraryRecord* iti = ItineraryAlong(0, 3, 1, 3, 4);
  ItiSteps(iti)[2].switchState = 2;
  TrainTable[1].itinerary = 0;
  // Kept so that the silent channels are compared with what they held before. One of them is 134,
  // for device 6, the signal at (3, 0) off the route.
  int before[8];
  for (int i = 0; i < 8; ++i) before[i] = sim->channelValue(128 + i);
  ReserveRoute(GetSectRec(TrainTable[1].sectionId), 1, 1);
  EXPECT_EQ(Ordered, (std::vector<std::string>{"2 2 7", "5 1 3"}));
  EXPECT_EQ(GridCell(9, 1).state, 1);  // shown green, ordered nowhere
  // The bus follows in its own time, hence the wait. Device 2 is channel 130, device 5 channel
  // 133.
  EXPECT_TRUE(WaitUntil([&] { return sim->channelValue(130) == 2 && sim->channelValue(133) == 1; }))
      << sim->channelValue(130) << " " << sim->channelValue(133);
  for (int channel : {128, 129, 131, 132, 134, 135})
    EXPECT_EQ(sim->channelValue(channel), before[channel - 128]) << channel;
}

TEST_F(RouteOnTheBus, InEitherRunningModeAClickSwitchesALabelledDeviceOnTheBus) {
  DrawLayout({"[ - T0S0- ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  SetDevice(2, 0, 1, 2);  // the turnout: device 2
  SetDevice(3, 0, 2, 3);  // the signal: device 3
  // From 1 the first click gives 2 and the second 1 again, which is the start the next mode needs.
  GridCell(2, 0).state = GridCell(3, 0).state = 1;
  BuildDevLists();
  for (bool manual : {true, false}) {
    SCOPED_TRACE(manual ? "manual" : "automatic");
    ManualMode = manual;
    AutoMode = !manual;
    for (int x : {2, 3}) {
      const int channel = 128 + GridCell(x, 0).address;
      for (BYTE state : {BYTE(2), BYTE(1)}) {
        // Cells are 20 pixels wide: x = 2 gives 47, 7 pixels into column 2, and 13 lies in row 0.
        ClickDeviceCell(nullptr, MAKELPARAM(x * 20 + 7, 13));
        EXPECT_EQ(GridCell(x, 0).state, state) << x;
        EXPECT_TRUE(WaitUntil([&] { return sim->channelValue(channel) == state; }))
            << x << ": channel " << channel << " shows " << sim->channelValue(channel);
      }
    }
  }
  ManualMode = FALSE;
}

}  // namespace
