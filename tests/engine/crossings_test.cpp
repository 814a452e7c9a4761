// Level crossings: cells grouped into numbered runs with one address and
// letter, closing on any request and opening only when every request is
// an open one, and the tail's countdown that opens them.
#include "engine/crossings.h"

#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/tables.h"

namespace {

struct Crossings : EngineFixture {};

std::string Shapes(int x0, int y0, int x1, int y1) {
  std::string s;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const LayoutCell& c = GridCell(x, y);
      s += std::to_string(c.elementType) + "/" + std::to_string(c.orientation) + "#" +
           std::to_string(c.secondAddress) + " ";
    }
  return s;
}

TEST_F(Crossings, RunsBecomeOneNumberedCrossingWithOneAddressAndLetter) {
  DrawLayout({"C0. C1C1C1. C0",
              "C0. . . . . . ",
              ". . . . . . . ",
              "C2. . . . . . "});
  GridCell(0, 0).commandLetter = 'B';
  GridCell(0, 1).commandLetter = 'D';
  GridCell(0, 1).address = 12;
  GridCell(0, 0).address = 255;
  GridCell(2, 0).commandLetter = 'Z';
  GridCell(4, 0).address = 7;
  ArrangeLevelCrossings(nullptr);
  EXPECT_EQ(Shapes(0, 0, 0, 1), "12/2#1 12/0#1 ");
  EXPECT_EQ(GridCell(0, 0).commandLetter, 'D');
  EXPECT_EQ(GridCell(0, 0).address, 12);
  EXPECT_EQ(Shapes(2, 0, 4, 0), "12/1#2 13/3#2 12/3#2 ");
  EXPECT_EQ(GridCell(2, 0).commandLetter, '@');
  EXPECT_EQ(GridCell(2, 0).address, 7);
  // Single cells are numbered from the bottom row up.
  EXPECT_EQ(Shapes(0, 3, 0, 3), "11/2#3 ");
  EXPECT_EQ(Shapes(6, 0, 6, 0), "11/0#4 ");
  // The map in grid order, column by column, with its end mark.
  int numbers[8];
  for (int i = 0; i < 8; ++i) numbers[i] = CrossingMap[i].number;
  EXPECT_EQ(std::vector<int>(numbers, numbers + 8), (std::vector<int>{1, 1, 3, 2, 2, 2, 4, 0}));
  // A run broken up again goes back to single cells.
  PutCell(0, 1, ET_STRAIGHT, 1);
  ArrangeLevelCrossings(nullptr);
  EXPECT_EQ(GridCell(0, 0).elementType, ET_LEVEL_CROSSING);
  SetCrossingChain(40, 'K', 3, 0);
  for (int x : {2, 3, 4}) {
    EXPECT_EQ(GridCell(x, 0).address, 40);
    EXPECT_EQ(GridCell(x, 0).commandLetter, '@');
  }
}

TEST_F(Crossings, ACrossingOpensOnlyWhenEveryCloseRequestIsWithdrawn) {
  DrawLayout({"- C0- ",
              "- C0- "});
  GridCell(1, 0).address = GridCell(1, 1).address = 9;
  GridCell(1, 0).state = GridCell(1, 1).state = 1;
  ArrangeLevelCrossings(nullptr);
  EXPECT_EQ(SetCrossingState(1, 0, 2), 1);  // the first train closes it by the top cell
  EXPECT_EQ(GridCell(1, 1).state, 2);
  EXPECT_EQ(SetCrossingState(1, 1, 2), 0);  // the second by the bottom one: already closed
  EXPECT_EQ(SetCrossingState(1, 0, 1), 0);  // the first one leaves
  EXPECT_EQ(GridCell(1, 0).state, 2);
  EXPECT_EQ(SetCrossingState(1, 1, 1), 1);  // the second one leaves
  EXPECT_EQ(GridCell(1, 0).state, 1);
  EXPECT_EQ(Orders(), "dev 9 2 11 64\ndev 9 1 11 64\n");
  EXPECT_EQ(Shown, (std::vector<std::string>{"bell 1 1", "bell 1 0"}));
  EXPECT_EQ(SetCrossingState(0, 0, 2), 0);  // not a crossing
}

TEST_F(Crossings, ACrossingWithoutAddressIsRungButNotOrdered) {
  DrawLayout({"- C0- "});
  GridCell(1, 0).address = 255;
  ArrangeLevelCrossings(nullptr);
  EXPECT_EQ(SetCrossingState(1, 0, 2), 1);
  EXPECT_EQ(Orders(), "");
  EXPECT_EQ(Shown, std::vector<std::string>{"bell 1 1"});
}

TEST_F(Crossings, TheTailOpensACrossingLeaveCellsAfterLeavingIt) {
  DrawLayout({"- C1- C1- C1- - "});
  for (int x : {1, 3, 5}) GridCell(x, 0).address = WORD(x);
  ArrangeLevelCrossings(nullptr);
  LayTestTrain(1, 7, 0, 3, 1);
  Parameters.LCrossLeave = 1;
  for (int x : {1, 3, 5}) SetCrossingState(x, 0, 2);
  DriverOrders.clear();
  TrainCrossingTrigger(1, 1, 0);  // the tail leaves the first crossing
  EXPECT_EQ(GridCell(1, 0).state, 2);
  TrainCrossingTrigger(1, 2, 0);  // and one cell more
  EXPECT_EQ(GridCell(1, 0).state, 1);
  // Two crossings counting down at once, and a third: it opens at once.
  Parameters.LCrossLeave = 5;
  SetCrossingState(1, 0, 2);
  TrainCrossingTrigger(1, 1, 0);
  TrainCrossingTrigger(1, 3, 0);
  TrainCrossingTrigger(1, 5, 0);
  EXPECT_EQ(GridCell(5, 0).state, 1);
  EXPECT_EQ(GridCell(3, 0).state, 2);
}

TEST_F(Crossings, StartingClosesAgainTheCrossingsATrainsTailStillHolds) {
  DrawLayout({"- C1- C1- "});
  ArrangeLevelCrossings(nullptr);
  LayTestTrain(1, 4, 0, 3, 1);
  LayTestTrain(2, 0, 0, 3, 1);
  TrainRecord& t = TrainTable[1];
  t.crossingCountA = 2, t.crossingCellA[0] = 1, t.crossingCellA[1] = 0;
  t.crossingCountB = 1, t.crossingCellB[0] = 3, t.crossingCellB[1] = 0;
  TrainTable[2].placed = 0;
  TrainTable[2].crossingCountA = 3;
  Parameters.DynLcRefresh = 1;
  UpdateAllCrossings();
  EXPECT_EQ(GridCell(1, 0).state, 2);
  EXPECT_EQ(GridCell(3, 0).state, 2);
  EXPECT_EQ(TrainTable[2].crossingCountA, 0);
  // A slot whose cell is no longer a crossing is dropped.
  PutCell(1, 0, ET_STRAIGHT, 0);
  UpdateTrainCrossings();
  EXPECT_EQ(t.crossingCountA, 0);
  EXPECT_EQ(t.crossingCountB, 1);
}

TEST_F(Crossings, StoppingOpensEverySteadyCrossingAndStartingClosesTheHeldOnes) {
  DrawLayout({"- C1- C1- "});
  GridCell(1, 0).address = 4;
  GridCell(3, 0).address = 5;
  GridCell(3, 0).commandLetter = 'C';
  ArrangeLevelCrossings(nullptr);
  SetCrossingState(1, 0, 2);
  SetCrossingState(3, 0, 2);
  DriverOrders.clear();
  EXPECT_EQ(OpenAllCrossings(), 1);  // the pulse crossing is drawn open, not ordered
  EXPECT_EQ(Orders(), "dev 4 1 11 64\n");
  EXPECT_EQ(GridCell(3, 0).state, 1);
  GridCell(3, 0).trainA = 2;
  DriverOrders.clear();
  UpdateAllCrossings();
  EXPECT_EQ(GridCell(3, 0).state, 2);
  EXPECT_EQ(GridCell(1, 0).state, 1);
  EXPECT_EQ(Orders(), "dev 5 2 11 67\n");
}

}  // namespace
