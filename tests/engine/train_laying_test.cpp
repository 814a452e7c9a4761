// Laying trains: every failure code from a layout that provokes it, with the
// turnouts left as they were; the vehicles' cells and sub-steps on straight
// cells and curves; a reversal that cannot be laid.
#include "engine/train_laying.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/engine_fixture.h"
#include "engine/train_commands.h"
#include "engine/trains.h"
#include "model/sections.h"
#include "model/topology.h"
#include "resources/ids.h"

namespace {

struct Laying : EngineFixture {
  void Build() { ASSERT_EQ(BuildSectList(FALSE), BUILD_OK); }
  static CarRecord& Car(int train, int k) {
    int c = TrainTable[train].headCar;
    while (k-- > 0) c = CarList[c].next;
    return CarList[c];
  }
};

void RouteEverywhereBut(std::initializer_list<std::pair<int, int>> off) {
  for (int x = 0; x < GridWidth; ++x)
    for (int y = 0; y < GridHeight; ++y) GridCell(x, y).routeMark = 0;
  for (auto [x, y] : off) GridCell(x, y).routeMark = 255;
}

TEST_F(Laying, EachFailureHasItsCodeAndLeavesTheTurnoutAsItWas) {
  struct Case {
    const char* what;
    int x, side, cars, turnoutState;
    BOOL route;
    std::function<void()> prepare;
    int expected;
  } cases[] = {
      // The train heads left from (x, 1): its cars lie to the right, across the turnout's straight way.
      {"laid", 1, 1, 3, 1, FALSE, nullptr, LAY_DONE},
      {"no side", 1, -1, 3, 1, FALSE, nullptr, LAY_NO_WAY},
      {"no way through the head cell", 1, 0, 3, 1, FALSE, nullptr, LAY_NO_WAY},
      {"the track ends", 5, 1, 3, 1, FALSE, nullptr, LAY_NO_ROOM},
      {"a turnout set against the train", 1, 1, 3, 2, FALSE, nullptr, LAY_SWITCH_MOVED},
      {"off the shown route", 1, 1, 4, 1, TRUE, [] { RouteEverywhereBut({{5, 1}}); }, LAY_OUTSIDE_ITI},
      {"a turnout the route cannot use", 1, 1, 4, 1, TRUE, [] { RouteEverywhereBut({{4, 1}, {3, 0}}); },
       LAY_SWITCH_FOR_ITI},
      {"another train", 1, 1, 3, 1, FALSE, [] { LayTestTrain(2, 2, 1, 1, 1); }, LAY_TRAIN_HERE},
      {"another train and a turnout against", 1, 1, 4, 2, FALSE, [] { LayTestTrain(2, 2, 1, 1, 1); },
       LAY_TRAIN_HERE},
  };
  for (const Case& c : cases) {
    DrawLayout({". . . r - - ] ",
                "[ - - T0- - ] "});
    Build();
    SetDevice(3, 1, 1, 5);
    GridCell(3, 1).state = BYTE(c.turnoutState);
    LayTestTrain(1, 1, 1, 1, 1);
    TrainTable[1].carsBehind = BYTE(c.cars - 1);
    for (int k = 0; k < c.cars; ++k) CarList[32 + k].next = k + 1 < c.cars ? SHORT(33 + k) : SHORT(-1);
    ClearTrainOccupancy(1);
    if (c.prepare) c.prepare();
    EXPECT_EQ(LayTrainCars(c.x, 1, 1, 0, c.side, c.route), c.expected) << c.what;
    EXPECT_EQ(GridCell(3, 1).state, c.turnoutState) << c.what;
    if (c.expected != LAY_DONE) {
      EXPECT_EQ(GridCell(c.x, 1).trainA, 0) << c.what << ": no holder byte left";
    }
  }
}

// A rail that meets a turnout by a side the turnout has no way through in
// either position: -6, and the turnout keeps its position.
TEST_F(Laying, ATurnoutThatLeadsNeitherWayBackGivesSixAndStaysAsItWas) {
  DrawLayout({". . . r - - ] ",
              "[ - - T0- - ] ",
              ". . . | . . . ",
              ". . . | . . . ",
              ". . . v . . . "});
  Build();
  SetDevice(3, 1, 1, 5);
  for (int state : {1, 2}) {
    GridCell(3, 1).state = BYTE(state);
    LayTestTrain(1, 3, 3, 0, 1);  // heading down, its cars to lie up the line into the turnout
    TrainTable[1].carsBehind = 2;
    CarList[32].next = 33, CarList[33].next = 34, CarList[34].next = -1;
    ClearTrainOccupancy(1);
    EXPECT_EQ(LayTrainCars(3, 3, 1, 0, 0, FALSE), LAY_SWITCH_WRONG) << state;
    EXPECT_EQ(GridCell(3, 1).state, state);
    EXPECT_EQ(GridCell(3, 3).trainA, 0) << "no holder byte left";
  }
}

TEST_F(Laying, EachCodeShowsItsMessage) {
  struct Case {
    int code;
    UINT id;
  } cases[] = {{LAY_NO_WAY, IDS_CANNOT_SET_TRAIN},    {LAY_NO_ROOM, IDS_NO_ROOM},
               {LAY_SWITCH_MOVED, IDS_SWITCH_UNDER_TRAIN}, {LAY_OUTSIDE_ITI, IDS_PARTLY_OUTSIDE_ITI},
               {LAY_SWITCH_FOR_ITI, IDS_SWITCH_FOR_ITI}, {LAY_SWITCH_WRONG, IDS_CANNOT_SET_TRAIN},
               {LAY_TRAIN_HERE, IDS_TRAIN_ALREADY_HERE}, {LAY_CANCEL, 0},
               {LAY_DONE, 0}};
  for (const Case& c : cases) EXPECT_EQ(PlaceErrorText(c.code), c.id) << c.code;
  ShowPlaceError(LAY_NO_ROOM);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], "sorry Not enough room here");
}

TEST_F(Laying, ADropOnAnEmptyCellCancelsAndOneOnTheTrackLaysTheTrain) {
  DrawLayout({". . . . ",
              "[ - - ] ",
              ". . . . "});
  Build();
  LayTestTrain(1, 2, 1, 3, 2);
  ClearTrainOccupancy(1);
  EXPECT_EQ(PlaceTrainAt(nullptr, 25, 5, 1, 0, FALSE), LAY_CANCEL);
  EXPECT_EQ(TrainTable[1].placed, 0);
  EXPECT_EQ(PlaceTrainAt(nullptr, 45, 30, 1, 0, FALSE), LAY_DONE);
  EXPECT_EQ(TrainTable[1].placed, 1);
  EXPECT_EQ(TrainTable[1].speedLimit, 320);
}

TEST_F(Laying, CurvesCarryAVehicleOnlyFromRunningSubStepSix) {
  // Behind the head (4, 1): the curve (3, 1), then the curve (3, 0).
  DrawLayout({"[ - - 7 . ",
              ". . . L - - ] "});
  Build();
  struct Case {
    int subStep, x, y, secondStep;
  } cases[] = {{4, 3, 0, 12}, {10, 3, 1, 4}};  // 4 + 14 = 18 carries on to the next curve, 18 - 6
  for (const Case& c : cases) {
    LayTestTrain(1, 4, 1, 3, 2);
    ClearTrainOccupancy(1);
    ASSERT_EQ(LayTrainCars(4, 1, 1, c.subStep, 3, FALSE), LAY_DONE);
    const CarRecord& behind = Car(1, 1);
    EXPECT_EQ(behind.x, c.x) << c.subStep;
    EXPECT_EQ(behind.y, c.y) << c.subStep;
    EXPECT_EQ(behind.subStep, c.secondStep) << c.subStep;
  }
}

TEST_F(Laying, AReversalThatCannotBeLaidLeavesTheTrainAsItWasAndStopped) {
  DrawLayout({"[ - - - - - - - - ] "});
  Build();
  LayTestTrain(1, 5, 0, 3, 3);
  TrainTable[1].targetSpeed = 80;
  Car(1, 2).exitSide = 2;  // the last vehicle's cell leads nowhere that way
  const CarRecord head = Car(1, 0);
  EXPECT_EQ(ReverseTrain(1, FALSE, TRUE, TRUE), 0);
  EXPECT_EQ(ReverseLayError, LAY_NO_WAY);
  EXPECT_EQ(TrainTable[1].reversed, 0);
  EXPECT_EQ(TrainTable[1].targetSpeed, 0);
  EXPECT_EQ(Car(1, 0).x, head.x);
  EXPECT_EQ(Car(1, 2).x, 3);
  for (int x = 3; x <= 5; ++x) EXPECT_EQ(GridCell(x, 0).trainA, 1) << x;
  // With room it turns round: the former last vehicle leads.
  DrawLayout({"[ - - - - - - - - ] "});
  Build();
  LayTestTrain(1, 5, 0, 3, 3);
  KeptSpeed[1] = 40;
  ASSERT_EQ(ReverseTrain(1, FALSE, TRUE, TRUE), 1);
  EXPECT_EQ(TrainTable[1].reversed, 1);
  EXPECT_EQ(Car(1, 0).x, 3);
  EXPECT_EQ(Car(1, 0).entrySide, 1);
  EXPECT_EQ(Car(1, 2).x, 5);
  EXPECT_EQ(TrainTable[1].targetSpeed, 40);
}

}  // namespace
