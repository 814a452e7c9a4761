// Look-ahead walks: what lies ahead of a train's head, at what distance,
// and the turnouts the walk throws on its way.
#include "engine/lookahead.h"

#include <gtest/gtest.h>

#include <functional>

#include "display/itineraries.h"
#include "engine/engine_fixture.h"
#include "engine/reservation.h"
#include "model/config.h"
#include "model/sections.h"
#include "ui/commands.h"

namespace {

// Sends a train's head along small drawn layouts and checks what the look-ahead walks report. A
// test draws its rows, two characters to a cell, has Build cut them into sections, then sets
// devices and lays trains before it calls a walk. That order matters: section numbers come from
// Build, and Head finds its car through TrainTable, so the train must be laid first. Distances
// count cells from the head, so from x 1 a thing at x 4 is at distance 3. The grid, sections,
// trains and parameters are global tables shared with the walks, which is how a test changes one
// condition between two calls.
struct LookAhead : EngineFixture {
  void Build() { ASSERT_EQ(BuildSectList(FALSE), BUILD_OK); }
  const CarRecord* Head(int train) { return &CarList[TrainTable[train].headCar]; }
};

// The two level crossing cases use one row, with the crossing at distance 4, to show that
// LCrossDetect is inclusive: 4 reports it and 3 gives -1.
TEST_F(LookAhead, EachKindOfThingIsFoundAtItsDistance) {
  // prepare may be null when the row alone is enough. check gets the result of one walk with the
  // head at x 1, entered by side 3 and so heading right.
  struct Case {
    const char* what;
    const char* row;
    std::function<void()> prepare;
    std::function<void(const LookAheadResult&)> check;
  } cases[] = {
      {"an end of track at distance 4", "[ - - - - ] - ", nullptr,
       [](const LookAheadResult& r) {
         // The buffer is at x 5, distance 4. Both distances stop one cell short of it, while
         // stopCell names the buffer's own cell.
         EXPECT_EQ(r.stopFound, 1);
         EXPECT_EQ(r.endDist, 3);
         EXPECT_EQ(r.stopDist, 3);
         EXPECT_EQ(r.stopCell[0], 5);
       }},
      {"a red facing signal at distance 3", "[ - - - S2- - ] ",
       [] {
         SetDevice(4, 0, 6, 1);
         GridCell(4, 0).state = 2;
       },
       [](const LookAheadResult& r) {
         // endDist is again one cell short, 3 - 1 = 2, but stopDist stays -1: a red signal is
         // reported through endDist and stopSignal.
         EXPECT_EQ(r.stopFound, 1);
         EXPECT_EQ(r.stopSignal, 6);
         EXPECT_EQ(r.endDist, 2);
         EXPECT_EQ(r.stopDist, -1);
       }},
      {"a red facing signal under the head", "[ S2- - - - ] ",
       [] {
         SetDevice(1, 0, 6, 1);
         GridCell(1, 0).state = 2;
       },
       [](const LookAheadResult& r) {
         // There is no cell before distance 0, so endDist is 0 and does not become -1.
         EXPECT_EQ(r.stopFound, 1);
         EXPECT_EQ(r.endDist, 0);
         EXPECT_EQ(r.stopDist, -1);
       }},
      {"a green signal and one facing away", "[ - S2- S0- - ] ",
       [] {
         SetDevice(2, 0, 2, 1);
         SetDevice(4, 0, 4, 2);
       },
       [](const LookAheadResult& r) {
         // The green signal leaves stopSignal at 0, and the one facing away is reported separately
         // at 4 - 1 = 3. endDist is here the buffer's full distance, 6 - 1 = 5.
         EXPECT_EQ(r.stopSignal, 0);
         EXPECT_EQ(r.opposite, 4);
         EXPECT_EQ(r.oppositeDist, 3);
         EXPECT_EQ(r.endDist, 5);
       }},
      {"another train at distance 3", "[ - - - - - - - ] ",
       [] {
         // Two cars stand on cells 5 and 4, so the walk meets the rear one at 4 - 1 = 3. The other
         // train's speed comes back as the limit, without counting as a stop.
         LayTestTrain(2, 5, 0, 3, 2);
         TrainTable[2].speed = 40;
       },
       [](const LookAheadResult& r) {
         EXPECT_EQ(r.stopDist, 3);
         EXPECT_EQ(r.limit, 40);
         EXPECT_EQ(r.stopFound, 0);
       }},
      {"a labelled detector at distance 2", "[ - - K - K - ] ", [] { GridCell(5, 0).label = 9; },
       [](const LookAheadResult& r) {
         // The detector at x 3 has no label set here and is passed over; the labelled one at x 5
         // gives 5 - 1 = 4.
         EXPECT_EQ(r.detector, 9);
         EXPECT_EQ(r.detectorDist, 4);
       }},
      {"a level crossing within LCROSSDETECT", "[ - - - - C0- ] ", [] { Parameters.LCrossDetect = 4; },
       [](const LookAheadResult& r) { EXPECT_EQ(r.crossingDist, 4); }},
      {"a level crossing just beyond it", "[ - - - - C0- ] ", [] { Parameters.LCrossDetect = 3; },
       [](const LookAheadResult& r) { EXPECT_EQ(r.crossingDist, -1); }},
      {"a new power block", "[ - - S2- - - ] ",
       [] {
         SetDevice(3, 0, 1, 1);
         // GetCellSect numbers sections from 1, so the table index is one less. The section past
         // the signal begins at x 4, hence blockDist 3.
         SectionTable[GetCellSect(5, 0, 3) - 1].electricBlock = 5;
       },
       [](const LookAheadResult& r) {
         EXPECT_EQ(r.block, 5);
         EXPECT_EQ(r.blockDist, 3);
       }},
      {"a lower speed limit", "[ - - S2- - - S2] ",
       [] {
         SetDevice(3, 0, 1, 1);
         SetDevice(7, 0, 2, 2);
         GridCell(7, 0).state = 2;
         TrainTable[1].speed = 100;
         // maxSpeed10 counts in tens: 6 means 60, below the train's 100. The limit applies from
         // the section's first cell, x 4, so stopDist is 3 although a red signal follows at x 7.
         SectionTable[GetCellSect(5, 0, 3) - 1].maxSpeed10 = 6;
       },
       [](const LookAheadResult& r) {
         EXPECT_EQ(r.limit, 60);
         EXPECT_EQ(r.stopDist, 3);
       }},
      {"the stop cell of a reversing step", "[ - - S2- - - - ] ",
       [] {
         SetDevice(3, 0, 1, 1);
         ItineraryRecord* iti = ItineraryAlong(0, 1, 0, 3, 2);
         // Steps count from 0, so this is the second one, the section past the signal. Itinerary
         // number 0 is a real itinerary, not a mark for none.
         ItiSteps(iti)[1].reversing = 1;
         ItiSteps(iti)[1].stopX = 8;
         TrainTable[1].itinerary = 0;
       },
       [](const LookAheadResult& r) {
         EXPECT_EQ(r.itiStop, 1);
         EXPECT_EQ(r.stopCell[0], 8);
         EXPECT_EQ(r.stopDist, 7);  // the buffer itself: not one cell short
         EXPECT_EQ(r.endDist, 7);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewLayout();
    DrawLayout({c.row});
    Build();
    LayTestTrain(1, 1, 0, 3, 1);
    // prepare runs last because it writes into the section table filled by Build and the train
    // record filled by LayTestTrain.
    if (c.prepare) c.prepare();
    c.check(LookAheadFromCell(Head(1), 1));
  }
}

TEST_F(LookAhead, NothingAtForseenDistOrBeyondIsSeen) {
  DrawSerpentine(2, false);
  Build();
  // The range excludes its own limit: 76 - 60 = 16 is not seen, while 75 - 60 = 15 is, and is
  // reported one cell short as 14. The ends are placed after Build, so the walk has to find them
  // in the grid cells.
  Parameters.ForseenDist = 16;
  LayTestTrain(1, 60, 0, 3, 1);
  PutCell(76, 0, ET_END, 0);  // at distance 16
  LookAheadResult r = LookAheadFromCell(Head(1), 1);
  EXPECT_EQ(r.stopFound, 0);
  PutCell(75, 0, ET_END, 0);  // at distance 15
  EXPECT_EQ(LookAheadFromCell(Head(1), 1).endDist, 14);
}

TEST_F(LookAhead, ATrailingTurnoutSetAgainstTheTrainIsThrownUnlessAnotherTrainIsOnIt) {
  DrawLayout({". . . r - ] ",
              "- - - T0- ] "});
  Build();
  SetDevice(3, 1, 1, 12);
  LayTestTrain(1, 5, 0, 1, 1);  // on the branch, heading left into the turnout's heel
  // Straight: entered from its points it would not lead back to the branch heel.
  const int against = 1;
  GridCell(3, 1).state = BYTE(against);
  // A copy of the head car is moved, so the walk can start at the curve while the train's own
  // record stays where it was laid.
  CarRecord head = CarList[TrainTable[1].headCar];
  head.x = 3, head.y = 0, head.entrySide = 1;  // walk from the curve above the turnout
  // With train 2 marked on the turnout the walk must leave it alone; the same walk throws it once
  // the mark is gone.
  GridCell(3, 1).trainA = 2;
  LookAheadFromCell(&head, 1);
  EXPECT_EQ(GridCell(3, 1).state, against);
  GridCell(3, 1).trainA = 0;
  LookAheadFromCell(&head, 1);
  EXPECT_NE(GridCell(3, 1).state, against);
  // The text must match in full, so it also shows that the blocked walk sent no order. 12 is the
  // address given to SetDevice.
  EXPECT_EQ(Orders(), "dev 12 " + std::to_string(GridCell(3, 1).state) + " 7 64\n");
}

TEST_F(LookAhead, AStandingTrainOnASignalIsLeftToTheSignalInAutomaticRunning) {
  DrawLayout({"[ - - - S2- - - ] "});
  Build();
  SetDevice(4, 0, 1, 1);
  LayTestTrain(1, 1, 0, 3, 1);
  LayTestTrain(2, 4, 0, 3, 1);
  LookAheadResult r = FindTrainAhead(Head(1), 1);
  // Train 2 stands on the signal at x 4. In automatic running it is not reported; with AutoMode
  // off the same position gives distance 3.
  EXPECT_EQ(r.trainFound, 0);
  AutoMode = FALSE;
  r = FindTrainAhead(Head(1), 1);
  EXPECT_EQ(r.trainFound, 1);
  EXPECT_EQ(r.stopDist, 3);
  AutoMode = TRUE;
  NewLayout();
  DrawLayout({"[ - - - - - - - ] "});
  Build();
  LayTestTrain(1, 1, 0, 3, 1);
  LayTestTrain(2, 4, 0, 3, 1);
  EXPECT_EQ(FindTrainAhead(Head(1), 1).trainFound, 1);
  // The mark on the old cell is cleared by hand before train 2 is laid again, so that only its new
  // place, 7 - 1 = 6 cells ahead, counts.
  GridCell(4, 0).trainA = 0;
  LayTestTrain(2, 7, 0, 3, 1);  // beyond the following distance
  EXPECT_EQ(FindTrainAhead(Head(1), 1).trainFound, 0);
}

TEST_F(LookAhead, TheShorterWalksAnswerTheirCodes) {
  DrawLayout({"[ - - K - S2T2- ] "});
  Build();
  GridCell(3, 0).label = 3;
  SetDevice(5, 0, 2, 1);
  GridCell(5, 0).state = 2;
  SetDevice(6, 0, 5, 9);
  LayTestTrain(1, 1, 0, 3, 1);
  FoundDevice d{};
  // A positive answer is the distance, from x 1 to the detector at 3, the signal at 5 and the
  // turnout at 6; the label comes back in d. Negative answers are codes for a search that found
  // nothing usable.
  EXPECT_EQ(FindDetectorAhead(Head(1), d, FALSE), 2);
  EXPECT_EQ(d.label, 3);
  EXPECT_EQ(FindSignalAhead(1, d), 4);
  EXPECT_EQ(d.label, 2);
  EXPECT_EQ(FindSwitchAhead(1, d), 5);
  EXPECT_EQ(d.label, 5);
  WalkRecord end{};
  EXPECT_EQ(WalkToSignal(1, 1, 0, 3, end), 4);
  EXPECT_EQ(end.x, 5);
  CarRecord past = *Head(1);
  past.x = 4;
  // From x 4 the detector lies behind. Ahead are a red signal and then the buffer, and the last
  // argument decides which code is returned.
  EXPECT_EQ(FindDetectorAhead(&past, d, TRUE), -3);
  EXPECT_EQ(FindDetectorAhead(&past, d, FALSE), -2);
  FoundBlock b{};
  EXPECT_EQ(FindBlockAhead(1, WalkRecord{1, 0, 3}, b, 10, TRUE), -3);
  // Sides run from 0 to 3, so an entry side of 7 is refused with a code of its own.
  EXPECT_EQ(FindBlockAhead(1, WalkRecord{1, 0, 7}, b, 10, TRUE), -10);
  EXPECT_EQ(FindBlockAhead(1, WalkRecord{1, 0, 3}, b, 10, FALSE), -2);
  SectionTable[GetCellSect(7, 0, 3) - 1].electricBlock = 2;
  EXPECT_EQ(FindBlockAhead(1, WalkRecord{1, 0, 3}, b, 10, FALSE), 6);
  EXPECT_EQ(b.block, 2);
  // The block number is still set, but a section occupied by another train takes precedence over
  // the distance 6 found before.
  SectionTable[GetCellSect(7, 0, 3) - 1].occupiedBy = 4;
  EXPECT_EQ(FindBlockAhead(1, WalkRecord{1, 0, 3}, b, 10, FALSE), -4);
}

TEST_F(LookAhead, TheFirstFacingSignalOrEndAndTheLowestLimitUnderATrain) {
  DrawLayout({"[ - - - S2- - S0- ] "});
  Build();
  SetDevice(4, 0, 1, 1);
  LayTestTrain(1, 1, 0, 3, 2);
  LookAheadResult r = FindSignalOrEndAhead(Head(1));
  // The distance to the signal is given whatever its colour; stopFound becomes 1 only when it is
  // red.
  EXPECT_EQ(r.stopDist, 3);
  EXPECT_EQ(r.stopFound, 0);  // green
  GridCell(4, 0).state = 2;
  EXPECT_EQ(FindSignalOrEndAhead(Head(1)).stopFound, 1);
  CarRecord past = *Head(1);
  past.x = 5;  // beyond it the signal facing away does not count: the buffer does
  r = FindSignalOrEndAhead(&past);
  EXPECT_EQ(r.stopDist, 4);
  EXPECT_EQ(r.stopType, ET_END);
  EXPECT_EQ(MinSpeedLimitUnderTrain(1), 310);  // no limit counts as 31
  // The limit is read from the section table at each call, so 4 gives 40 at once, without a new
  // Build.
  SectionTable[GetCellSect(1, 0, 3) - 1].maxSpeed10 = 4;
  EXPECT_EQ(MinSpeedLimitUnderTrain(1), 40);
}

TEST_F(LookAhead, TheSpeedLimitBeyondTurnoutsComesFromTheSectionPastThem) {
  DrawLayout({"[ T2T2T2- T2T2T2T2- ] "});
  Build();
  SectionTable[GetCellSect(4, 0, 3) - 1].maxSpeed10 = 7;
  SectionTable[GetCellSect(9, 0, 3) - 1].maxSpeed10 = 8;
  // From x 1 three turnouts lead to the section at x 4 and its 7 gives 70. From x 5 there are
  // four, and the answer is 50 instead of the 80 set at x 9.
  int through3 = SpeedLimitAhead(GetCellSect(1, 0, 3), 1, 0, 3);
  int through4 = SpeedLimitAhead(GetCellSect(5, 0, 3), 5, 0, 3);
  EXPECT_EQ(through3, 70);
  EXPECT_EQ(through4, 50);
}

}  // namespace
