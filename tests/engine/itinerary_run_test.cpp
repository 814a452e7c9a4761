// Itinerary progression: pauses and waits taken over at a step's stop,
// loops and reversals, a deadlock between two trains and its ways out, and
// the notice of a train off its itinerary.
#include "engine/itinerary_run.h"

#include <gtest/gtest.h>

#include "display/itineraries.h"
#include "engine/engine_fixture.h"
#include "engine/devices.h"
#include "engine/reservation.h"
#include "engine/tick.h"
#include "model/config.h"
#include "test/test_clock.h"

#include <cstring>

namespace {

struct Itineraries : EngineFixture {
  void SetUp() override {
    EngineFixture::SetUp();
    plat::test::clock_manual(2000000);
  }
  void TearDown() override {
    plat::test::clock_real();
    EngineFixture::TearDown();
  }
  void Build() { ASSERT_EQ(BuildSectList(FALSE), BUILD_OK); }
  void Signals(std::initializer_list<int> xs, int state = 2) {
    int label = 1;
    for (int x : xs) {
      SetDevice(x, 0, label, 10 + label);
      GridCell(x, 0).state = BYTE(state);
      ++label;
    }
  }
  static void Start(int train) { TrainTable[train].targetSpeed = 100; }
  static SectionRecord* Own(int train) { return GetSectRec(TrainTable[train].sectionId); }
  // The line of three stations below, its signals red, train 1 leaving the
  // first one on an itinerary of four steps along it.
  ItineraryRecord* StationLine();
};

// Three stations in a row, each closed by a signal facing right.
const char* kLine = "[ - S2- - - - S2- - - - S2- - - - - ] ";

ItineraryRecord* Itineraries::StationLine() {
  DrawLayout({kLine});
  EXPECT_EQ(BuildSectList(FALSE), BUILD_OK);
  Signals({2, 7, 12});
  LayTestTrain(1, 2, 0, 3, 1);
  Start(1);
  return ItineraryAlong(0, 2, 0, 3, 4);
}

TEST_F(Itineraries, StepsTableOfPausesWaitsLoopsAndReversals) {
  struct Case {
    const char* what;
    void (*shape)(ItineraryRecord*);
    DWORD routeSet;
    int answer;
    DWORD waitUntil;
    int waitEvent, waitLabel, waitFlags;
    const char* aheadHolders;  // the section after the train's own
  } cases[] = {
      {"a plain step goes on", [](ItineraryRecord*) {}, 0, 1, 0, 0, 0, 0, "1/0/0"},
      {"a pause is taken over at the stop", [](ItineraryRecord* r) { ItiSteps(r)[0].pauseMs = 10000; }, 1, 0,
       2010000, 0, 0, 0, "0/0/0"},
      {"an event to wait for", [](ItineraryRecord* r) { ItiSteps(r)[0].waitEvent = 7; }, 1, 0, 0, 7, 0, 0,
       "0/0/0"},
      {"a train to wait for on a section", [](ItineraryRecord* r) {
         ItiSteps(r)[0].waitSectionLabel = 4;
         ItiSteps(r)[0].waitTrain = 3;
       },
       1, 0, 0, 0, 4, 3, "0/0/0"},
      {"a pause running already lets it go", [](ItineraryRecord* r) { ItiSteps(r)[0].pauseMs = 10000; }, 0, 1, 0, 0,
       0, 0, "0/0/0"},
      {"a loop back to the first step", [](ItineraryRecord* r) {
         r->stepCount = 3;
         ItiSteps(r)[2] = ItiSteps(r)[0];
         ItiSteps(r)[2].nextStep = 0;
       },
       0, 1, 0, 0, 0, 0, "1/0/0"},
      {"a reversal at the next section's end", [](ItineraryRecord* r) {
         ItineraryStep& s = ItiSteps(r)[1];
         s.reversing = 1;
         s.stopX = s.exitX, s.stopY = s.exitY;
       },
       0, 1, 0, 0, 0, 0, "1/0/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewLayout();
    ItineraryRecord* iti = StationLine();
    c.shape(iti);
    TrainTable[1].itinerary = 0;
    TrainTable[1].routeSet = c.routeSet;
    if (c.what[2] == 'p' && c.routeSet == 0) TrainTable[1].waitUntil = 2005000;  // the pause runs
    EXPECT_EQ(AdvanceItinerary(Own(1), 1), c.answer);
    const TrainRecord& t = TrainTable[1];
    if (c.routeSet) {
      EXPECT_EQ(t.waitUntil, c.waitUntil);
      EXPECT_EQ(t.waitEvent, c.waitEvent);
      EXPECT_EQ(t.waitSectionLabel, c.waitLabel);
      EXPECT_EQ(t.waitFlags, c.waitFlags);
    }
    EXPECT_EQ(Holders(4, 0), c.aheadHolders);
  }
}

TEST_F(Itineraries, AReversingLoopEndsTheWayAtTheReversal) {
  ItineraryRecord* iti = StationLine();
  ItineraryStep& s = ItiSteps(iti)[1];
  s.reversing = 1;
  s.stopX = s.exitX, s.stopY = s.exitY;
  TrainTable[1].itinerary = 0;
  EXPECT_EQ(NextItiSection(Own(1), 1), 1);
  EXPECT_EQ(Holders(4, 0), "1/0/0");
  EXPECT_EQ(Holders(9, 0), "0/0/0");  // nothing beyond the reversal
  EXPECT_EQ(GridCell(2, 0).state, 1);
  EXPECT_EQ(GridCell(7, 0).state, 2);
}

// One single-track section between two stations, a train at each end:
// the line turns round at the right, so both stations face right.
struct Deadlock : Itineraries {
  void SetUp() override {
    Itineraries::SetUp();
    DrawLayout({"[ - S2- - - - 7 ",
                "[ - S2- - - - J "});
    Build();
    SetDevice(2, 0, 1, 11);
    SetDevice(2, 1, 2, 12);
    LayTestTrain(1, 2, 0, 3, 1);
    LayTestTrain(2, 2, 1, 3, 1);
    Start(1);
    Start(2);
  }
};

TEST_F(Deadlock, TwoTrainsWantingEachOthersSectionsAreToldWithoutEnhancedTraffic) {
  Parameters.EnhancedTraf = 0;
  EXPECT_EQ(NextItiSection(Own(1), 1), 0);
  EXPECT_TRUE(ItiBlocked);
  EXPECT_EQ(TrainTable[1].conflictSection, TrainTable[2].sectionId);
  EXPECT_EQ(Holders(4, 0), "0/1/0");  // marked as the first train's second hold
  EXPECT_EQ(GridCell(2, 0).state, 2);
  EXPECT_EQ(NextItiSection(Own(2), 2), 0);
  EXPECT_EQ(Shown, std::vector<std::string>{"hint Traffic Deadlock between trains 2, 1"});
  EXPECT_EQ(TrainTable[2].conflictSection, TrainTable[1].sectionId);
}

TEST_F(Deadlock, WithEnhancedTrafficALaterStepOnTheSameSectionIsTheWayOut) {
  Parameters.EnhancedTraf = 1;
  EXPECT_EQ(NextItiSection(Own(1), 1), 0);
  ItineraryRecord* iti = ItineraryAlong(0, 2, 1, 3, 3);
  ASSERT_EQ(iti->stepCount, 3);
  ItiSteps(iti)[3] = ItiSteps(iti)[0];
  iti->stepCount = 4;
  TrainTable[2].itinerary = 0;
  EXPECT_EQ(NextItiSection(Own(2), 2), 1);
  EXPECT_EQ(TrainTable[2].itiStep, 3);
  EXPECT_TRUE(Shown.empty());
  // Without such a step the deadlock is told and the train is blocked.
  iti->stepCount = 3;
  TrainTable[2].itiStep = 0;
  EXPECT_EQ(NextItiSection(Own(2), 2), 0);
  EXPECT_TRUE(ItiBlocked);
  EXPECT_EQ(Shown, std::vector<std::string>{"hint Traffic Deadlock between trains 2, 1"});
}

TEST_F(Deadlock, ASecondHoldOfAStandingTrainLetsATrainByAMovingOneBlocks) {
  SectionRecord* middle = GetSectRec(GetCellSect(4, 0, 3));
  middle->reservedBy2 = 2;
  ClearTrainSections(2);
  GridCell(2, 1).trainA = 0;
  TrainTable[2].placed = 0;
  EXPECT_EQ(NextItiSection(Own(1), 1), 1);
  EXPECT_EQ(Holders(4, 0), "1/0/0");
  ClearTrainSections(1);
  MarkTrainSections(1);
  middle->reservedBy2 = 2;
  TrainTable[2].speed = 30;
  EXPECT_EQ(NextItiSection(Own(1), 1), 0);
  EXPECT_TRUE(ItiBlocked);
  EXPECT_EQ(TrainTable[1].conflictSection, GetCellSect(4, 0, 3));
}

TEST_F(Itineraries, ATrainOffItsItineraryIsDetachedWithANotice) {
  DrawLayout({kLine});
  Build();
  Signals({2, 7, 12});
  LayTestTrain(1, 2, 0, 3, 1);
  Start(1);
  std::strncpy(TrainTable[1].name, "Mistral", sizeof TrainTable[1].name);
  ItineraryRecord* iti = ItineraryAlong(0, 8, 0, 3, 2);  // the stations further on only
  std::strcpy(iti->name, "Coast");
  TrainTable[1].itinerary = 0;
  TrainTable[1].runFlags = RUN_ON_ITINERARY;
  EXPECT_EQ(ReserveRouteAhead(TrainHead(1), 1, Own(1), TrainTable[1].sectionId), -1);
  EXPECT_EQ(Shown, std::vector<std::string>{"hint The train 1 'Mistral' is no more on its itinerary 1 'Coast'"});
  EXPECT_EQ(TrainTable[1].itinerary, -1);
  EXPECT_EQ(TrainTable[1].runFlags & RUN_ON_ITINERARY, 0);
}

TEST_F(Itineraries, ASignalTheUserHoldsStopsTheWayUnlessTheEventWaitEnds) {
  StationLine();
  ReleaseAllItineraries();
  TrainTable[1].itinerary = -1;
  GridCell(2, 0).controlFlags |= CONTROL_MANUAL_MARK;
  EXPECT_EQ(NextItiSection(Own(1), 1), 0);
  EXPECT_EQ(GridCell(2, 0).state, 2);
  ItiRetry = TRUE;
  EXPECT_EQ(NextItiSection(Own(1), 1), 1);
  ItiRetry = FALSE;
  EXPECT_EQ(GridCell(2, 0).state, 1);
  EXPECT_EQ(GridCell(2, 0).controlFlags & CONTROL_MANUAL_MARK, 0);
  EXPECT_EQ(GridCell(7, 0).state, 2);  // the route's last signal stays red
}

TEST_F(Itineraries, AnAlternativeStepHasTheSameEntryExitAndReversal) {
  DrawLayout({kLine});
  Build();
  ItineraryRecord* iti = ItineraryAlong(0, 1, 0, 3, 3);
  ItiSteps(iti)[3] = ItiSteps(iti)[1];
  iti->stepCount = 4;
  EXPECT_EQ(FindAltItiStep(iti, 1), 3);
  ItiSteps(iti)[3].reversing = 1;
  EXPECT_EQ(FindAltItiStep(iti, 1), -1);
  EXPECT_EQ(NextItiStepAfter(iti, ItiSteps(iti)[1].sectionId, 1, 1), 3);
  EXPECT_EQ(NextItiStepAfter(iti, ItiSteps(iti)[2].sectionId, 2, 1), -1);
}

}  // namespace
