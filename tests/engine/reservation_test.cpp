// Route reservation: how far a train's route reaches, which signals turn
// green or red, two trains wanting one section, the turnouts of an
// itinerary, the traffic's refusals and the sections freed behind a train.
#include "engine/reservation.h"

#include <gtest/gtest.h>

#include "display/itineraries.h"
#include "engine/devices.h"
#include "engine/engine_fixture.h"
#include "model/config.h"
#include "test/test_clock.h"
#include "ui/commands.h"

namespace {

struct Reservation : EngineFixture {
  void Build() { ASSERT_EQ(BuildSectList(FALSE), BUILD_OK); }
  // Every signal labelled in order from 1, address 10 + label, red, traffic-controlled.
  void LabelSignals() {
    int label = 1;
    for (int x = 0; x < GridWidth; ++x)
      for (int y = 0; y < GridHeight; ++y)
        if (GridCell(x, y).elementKind == EK_SIGNAL) {
          SetDevice(x, y, label, 10 + label);
          GridCell(x, y).state = 2;
          ++label;
        }
  }
  void Reserve(int train) {
    SectionRecord* s = GetSectRec(TrainTable[train].sectionId);
    ReserveRoute(s, train, 1);
  }
};

TEST_F(Reservation, TheRouteEndsAtTheFirstSignalWhereItIsLongEnough) {
  // Sections of five cells, each closed by a signal; a train of three vehicles (L = 8).
  DrawLayout({"[ - - - S2- - - - S2- - - - S2- - - - S2- - - - ] "});
  Build();
  LabelSignals();
  LayTestTrain(1, 4, 0, 3, 3);
  Reserve(1);
  EXPECT_EQ(Holders(6, 0), "1/0/0");   // the first section ahead: 5 cells, not enough
  EXPECT_EQ(Holders(11, 0), "1/0/0");  // the second: 10 cells covered
  EXPECT_EQ(Holders(16, 0), "0/0/0");
  EXPECT_EQ(GridCell(4, 0).state, 1);
  EXPECT_EQ(GridCell(9, 0).state, 1);
  EXPECT_EQ(GridCell(14, 0).state, 2);
  EXPECT_EQ(Orders(), "dev 11 1 3 64\ndev 12 1 3 64\n");
}

TEST_F(Reservation, ASectionLongEnoughByItselfEndsTheRoute) {
  DrawLayout({"[ - - - S2- - - - - - - - S2- - - - S2- - ] "});
  Build();
  LabelSignals();
  LayTestTrain(1, 4, 0, 3, 3);
  Reserve(1);
  EXPECT_EQ(Holders(8, 0), "1/0/0");
  EXPECT_EQ(Holders(15, 0), "0/0/0");
  EXPECT_EQ(GridCell(13, 0).state, 2);
  EXPECT_EQ(Orders(), "dev 11 1 3 64\n");
}

TEST_F(Reservation, TheRouteNeverReachesIntoAnotherTrainsReservation) {
  DrawLayout({"[ - S2- - S2- - S2- - S2- - ] "});
  Build();
  LabelSignals();
  LayTestTrain(1, 2, 0, 3, 1);
  SectionRecord* taken = GetSectRec(GetCellSect(10, 0, 3));
  taken->reservedBy = 2;
  Reserve(1);
  // It stops at the first signal at which it could have ended.
  EXPECT_EQ(Holders(3, 0), "1/0/0");
  EXPECT_EQ(Holders(6, 0), "0/0/0");
  EXPECT_EQ(Holders(10, 0), "2/0/0");
  EXPECT_EQ(GridCell(2, 0).state, 1);
  EXPECT_EQ(GridCell(5, 0).state, 2);
}

// Two lines joining at a turnout into one section.
void DrawJunction() {
  DrawLayout({"[ - - S2- 7 . . . . . . . ",
              "[ - - S2- T0- - - S2- - ] "});
}

TEST_F(Reservation, OfTwoTrainsHeadingForOneSectionTheSecondWaitsUntilItIsFreed) {
  DrawJunction();
  Build();
  LabelSignals();  // (3,0) is 1, (3,1) is 2, (9,1) is 3
  SetDevice(5, 1, 1, 30);
  LayTestTrain(1, 3, 1, 3, 1);
  LayTestTrain(2, 3, 0, 3, 1);
  GridCell(3, 0).state = 1;
  Reserve(1);
  EXPECT_EQ(Holders(7, 1), "1/0/0");
  EXPECT_EQ(Holders(5, 1), "1/0/0");
  DriverOrders.clear();
  Reserve(2);
  // The second backs off: its signal before the junction turns red, it holds only its own section.
  EXPECT_EQ(Orders(), "dev 11 2 3 64\n");
  EXPECT_EQ(Holders(5, 1), "1/0/0");
  EXPECT_EQ(Holders(4, 0), "0/0/0");
  // The first train leaves the layout; the second gets the way.
  ClearTrainSections(1);
  GridCell(3, 1).trainA = 0;
  TrainTable[1].placed = 0;
  DriverOrders.clear();
  Reserve(2);
  EXPECT_EQ(Holders(5, 1), "2/0/0");
  EXPECT_EQ(Holders(7, 1), "2/0/0");
  EXPECT_EQ(GridCell(3, 0).state, 1);
  EXPECT_EQ(Orders(), "dev 11 1 3 64\n");
}

TEST_F(Reservation, TheTrafficsRefusals) {
  DrawLayout({"[ - S2T2- ] "});
  Build();
  SetDevice(2, 0, 1, 5);
  SetDevice(3, 0, 1, 6);
  struct Case {
    const char* what;
    int x, state;
    void (*prepare)();
    int answer;
  } cases[] = {
      {"a signal in mode 1", 2, 2, [] { GridCell(2, 0).controlFlags = 1; }, 0},
      {"a signal in mode 2", 2, 2, [] { GridCell(2, 0).controlFlags = 2; }, 1},
      {"green over the manual mark in semi-automatic running", 2, 1,
       [] {
         GridCell(2, 0).state = 2;
         GridCell(2, 0).controlFlags = 3 | CONTROL_MANUAL_MARK;
         Parameters.SemiAuto = 1;
       },
       0},
      {"green over the manual mark in automatic running", 2, 1,
       [] {
         GridCell(2, 0).state = 2;
         GridCell(2, 0).controlFlags = 3 | CONTROL_MANUAL_MARK;
       },
       1},
      {"red under a moving train", 2, 2,
       [] {
         GridCell(2, 0).trainA = 4;
         TrainTable[4].speed = 10;
       },
       0},
      {"red under a standing train", 2, 2, [] { GridCell(2, 0).trainA = 4; }, 1},
      {"a turnout with a train on it", 3, 2, [] { GridCell(3, 0).trainA = 4; }, 0},
      {"a free turnout", 3, 2, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayoutCell saved = GridCell(c.x, 0);
    Parameters.SemiAuto = 0;
    TrainTable[4].speed = 0;
    if (c.prepare) c.prepare();
    EXPECT_EQ(SetDevChecked(GridCell(c.x, 0).label, c.state, c.x, 0), c.answer);
    GridCell(c.x, 0) = saved;
  }
}

TEST_F(Reservation, AnItinerarysTurnoutsAreThrownTheFirstPositionWinning) {
  DrawJunction();
  Build();
  LabelSignals();
  SetDevice(5, 1, 1, 30, 3, 'D');
  LayTestTrain(1, 3, 1, 3, 1);
  ItineraryRecord* iti = ItineraryAlong(0, 3, 1, 3, 5);
  ASSERT_EQ(iti->stepCount, 5);
  ItiSteps(iti)[2].switchState = 2;
  TrainTable[1].itinerary = 0;
  TrainTable[1].itiStep = 0;
  Reserve(1);
  EXPECT_EQ(GridCell(5, 1).state, 2);
  EXPECT_EQ(Orders(), "dev 30 2 7 68\ndev 12 1 3 64\ndev 13 1 3 64\n");
  EXPECT_EQ(TrainTable[1].itiStep, 0);
}

TEST_F(Reservation, ATurnoutPassedTwiceKeepsTheFirstPositionItIsGiven) {
  // A balloon: out through the turnout's straight heel, round the loop and
  // back in by its branch heel.
  DrawLayout({"[ - T2- - 7 ",
              ". . | . . | ",
              ". . L - - J "});
  Build();
  SetDevice(2, 0, 1, 30);
  GridCell(2, 0).state = 2;
  LayTestTrain(1, 1, 0, 3, 1);
  GridCell(2, 0).state = 1;  // laid for the walk of the itinerary
  ItineraryRecord* iti = ItineraryAlong(0, 1, 0, 3, 5);
  ASSERT_EQ(iti->stepCount, 5);  // home, turnout, loop, turnout, home
  ASSERT_EQ(ItiSteps(iti)[1].sectionId, ItiSteps(iti)[3].sectionId);
  ItiSteps(iti)[1].switchState = 1;
  ItiSteps(iti)[3].switchState = 2;
  GridCell(2, 0).state = 2;
  TrainTable[1].itinerary = 0;
  Reserve(1);
  EXPECT_EQ(GridCell(2, 0).state, 1);
  EXPECT_EQ(Orders(), "dev 30 1 7 64\n");
  // Without the first position the second pass's is set: the route reaches it.
  ItiSteps(iti)[1].switchState = ITI_NO_SWITCH;
  TrainTable[1].itiStep = 0;
  DriverOrders.clear();
  Reserve(1);
  EXPECT_EQ(Orders(), "dev 30 2 7 64\n");
}

TEST_F(Reservation, AStepWithAPauseEndsTheRouteAtItsRedSignal) {
  DrawLayout({"[ - S2- - - - S2- - - - - - S2- ] "});
  Build();
  LabelSignals();
  for (int x : {2, 7, 14}) GridCell(x, 0).state = 1;
  LayTestTrain(1, 2, 0, 3, 1);
  ItineraryRecord* iti = ItineraryAlong(0, 2, 0, 3, 4);
  ItiSteps(iti)[1].pauseMs = 10000;
  TrainTable[1].itinerary = 0;
  Reserve(1);
  EXPECT_EQ(Holders(4, 0), "1/0/0");
  EXPECT_EQ(Holders(10, 0), "0/0/0");
  EXPECT_EQ(GridCell(7, 0).state, 2);
  EXPECT_EQ(TrainTable[1].waitUntil, 0u);
  // Once the train stands in that section the pause starts.
  plat::test::clock_manual(700000);
  ClearTrainSections(1);
  GridCell(2, 0).trainA = 0;
  LayTestTrain(1, 7, 0, 3, 1);
  TrainTable[1].itinerary = 0;
  TrainTable[1].itiStep = 1;
  Reserve(1);
  EXPECT_EQ(TrainTable[1].waitUntil, 710000u);
  EXPECT_EQ(TrainTable[1].routeSet, 1u);
  plat::test::clock_real();
}

TEST_F(Reservation, ADeadlockPartnerAheadHoldsTheTrainAtItsLastSignal) {
  DrawLayout({"[ - S2- - T2- - ] "});
  Build();
  LabelSignals();
  GridCell(2, 0).state = 1;
  LayTestTrain(1, 2, 0, 3, 1);
  SectionRecord* partner = GetSectRec(GetCellSect(5, 0, 3));
  partner->reservedBy2 = 9;
  Reserve(1);
  EXPECT_EQ(Holders(1, 0), "1/0/1");
  EXPECT_EQ(Holders(3, 0), "0/0/0");
  EXPECT_EQ(TrainTable[1].conflictSection, GetCellSect(5, 0, 3));
  EXPECT_EQ(Orders(), "dev 11 2 3 64\n");
}

TEST_F(Reservation, EnteringASectionAnswers) {
  DrawLayout({"[ - S2- - S2- - S2- - ] "});
  Build();
  LabelSignals();
  LayTestTrain(1, 2, 0, 3, 1);
  SectionRecord* own = GetSectRec(TrainTable[1].sectionId);
  SectionRecord* next = GetSectRec(GetCellSect(3, 0, 3));
  next->occupiedBy = 2;  // held by another train: taken over
  EXPECT_EQ(ReserveRouteAhead(TrainHead(1), 1, next, GetCellSect(3, 0, 3)), -2);
  EXPECT_EQ(Holders(3, 0), "1/0/1");
  AutoMode = FALSE;  // manual running only records where trains stand
  EXPECT_EQ(ReserveRouteAhead(TrainHead(1), 1, own, TrainTable[1].sectionId), 0);
  AutoMode = TRUE;
  EXPECT_EQ(ReserveRouteAhead(TrainHead(1), 1, own, TrainTable[1].sectionId), 1);
  EXPECT_EQ(GridCell(2, 0).state, 1);
}

TEST_F(Reservation, AtTheStartOfRunningTheFreeSectionsAheadAreReservedUpToARedSignal) {
  DrawLayout({"[ - S2- - S2- - S2- - ] "});
  Build();
  LabelSignals();
  GridCell(2, 0).state = 1;
  LayTestTrain(1, 2, 0, 3, 1);
  EXPECT_EQ(WalkRouteAhead(1), 0);
  EXPECT_EQ(Holders(3, 0), "1/0/0");
  EXPECT_EQ(Holders(6, 0), "0/0/0");  // beyond the red signal of the section reserved
  GridCell(2, 0).state = 2;
  ClearTrainSections(1);
  EXPECT_EQ(WalkRouteAhead(1), 0);
  EXPECT_EQ(Holders(3, 0), "0/0/0");
  AutoMode = FALSE;
  EXPECT_EQ(WalkRouteAhead(1), 0);
}

TEST_F(Reservation, ATrainHoldsTheCellsAndSectionsUnderItsCars) {
  DrawLayout({"[ - - S2- - - - ] "});
  Build();
  LayTestTrain(1, 5, 0, 3, 4);  // cars on cells 5, 4, 3 and 2
  ClearTrainSections(1);
  for (int x = 1; x <= 6; ++x) GridCell(x, 0).trainA = 0;
  MarkTrainSections(1);
  for (int x = 2; x <= 5; ++x) EXPECT_EQ(GridCell(x, 0).trainA, 1) << x;
  EXPECT_EQ(GridCell(1, 0).trainA, 0);
  EXPECT_EQ(Holders(1, 0), "1/0/1");
  EXPECT_EQ(Holders(5, 0), "1/0/1");
  ClearTrainSections(1);
  EXPECT_EQ(Holders(1, 0), "0/0/0");
}

TEST_F(Reservation, NothingIsCommittedAfterSixtyFourSectionsWithoutAnEnd) {
  // A ring of 66 one-way sections without signals: no place to stop.
  DrawSerpentine(2, true);
  for (int x = 3; x < 78; x += 2) PutCell(x, 0, ET_SEPARATOR, 2);
  for (int x = 3; x < 78; x += 2) PutCell(x, 1, ET_SEPARATOR, 0);
  Build();
  ASSERT_GT(SectionCount, 64);
  LayTestTrain(1, 2, 0, 3, 1);
  Reserve(1);
  EXPECT_EQ(Holders(6, 0), "0/0/0");
}

TEST_F(Reservation, FreeingASectionBehindSetsItsSignalRed) {
  DrawLayout({"[ - S2- - S2- ] "});
  Build();
  LabelSignals();
  GridCell(2, 0).state = 1;
  LayTestTrain(1, 5, 0, 3, 1);
  SectionRecord* behind = GetSectRec(GetCellSect(1, 0, 3));
  behind->reservedBy = 1;
  behind->sectFlags |= SECT_SIGNAL_CLOSED;
  EXPECT_EQ(FreeSection(1, behind), 1);
  EXPECT_EQ(Holders(1, 0), "0/0/0");
  EXPECT_EQ(GridCell(2, 0).state, 2);
  behind->occupiedBy = 3;
  EXPECT_EQ(FreeSection(1, behind), -2);
  EXPECT_EQ(FreeSection(1, nullptr), -1);
}

TEST_F(Reservation, StepsAreFoundStrictlyOrWeakly) {
  DrawLayout({"[ - S2- - S2- ] "});
  Build();
  ItineraryRecord* iti = ItineraryAlong(0, 1, 0, 3, 3);
  int second = GetCellSect(3, 0, 3);
  SectionRecord* s = GetSectRec(second);
  OrientSectionFrom(*s, 3, 0, 3);
  EXPECT_EQ(FindItiStep(iti, second, 0, TRUE), 1);
  OrientSectionFrom(*s, 5, 0, 1);  // turned the other way: its entry is not the step's
  EXPECT_EQ(FindItiStep(iti, second, 0, TRUE), 1 + WEAK_STEP);
  EXPECT_EQ(FindItiStep(iti, second, 0, FALSE), 1);
  EXPECT_EQ(FindItiStep(iti, 0, 0, TRUE), -2);
  // A corrupt start index and a link outside the record are ignored.
  ItiSteps(iti)[1].nextStep = 900;
  EXPECT_EQ(FindItiStep(iti, second, 4000, FALSE), 1);
  EXPECT_EQ(StepSuccessor(iti, 0), 1);
}

}  // namespace
