#include "display/itineraries.h"

#include "model/tables.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Itineraries : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(AllocGlobalTables()); }
  void TearDown() override {
    ReleaseAllItineraries();
    FreeGlobalTables();
  }
  ItineraryRecord* Make(int slot, const char* name) {
    ItineraryRecord* r = AllocItiRecord(ITI_STEPS);
    std::strncpy(r->name, name, ITI_NAME_SIZE - 1);
    r->slot = static_cast<signed char>(slot);
    ItineraryTable[slot] = r;
    return r;
  }
  static ItineraryStep& Step(ItineraryRecord* r, int i, int section, int ex, int ey, int xx, int xy, BYTE sw) {
    ItineraryStep& s = ItiSteps(r)[i];
    s.sectionId = SHORT(section);
    s.entryX = BYTE(ex);
    s.entryY = BYTE(ey);
    s.exitX = BYTE(xx);
    s.exitY = BYTE(xy);
    s.switchState = sw;
    s.nextStep = ITI_NO_LINK;
    if (i >= r->stepCount)
      r->stepCount = WORD(i + 1);
    return s;
  }
};

TEST_F(Itineraries, NamesAreFoundInTheLowestSlotExactly) {
  ItineraryRecord* low = Make(3, "Yard");
  Make(9, "Yard");
  Make(1, "yard");
  EXPECT_EQ(FindItiByName("Yard"), low);
  EXPECT_EQ(FindItiByName("Yar"), nullptr);
  ItineraryRecord* full = Make(5, "");
  std::memset(full->name, 'x', ITI_NAME_SIZE);  // no terminating zero in the record
  EXPECT_EQ(FindItiByName("Main"), nullptr);
}

TEST_F(Itineraries, StepLookups) {
  ItineraryRecord* r = Make(0, "Loop");
  Step(r, 0, 4, 1, 1, 5, 1, ITI_NO_SWITCH);
  Step(r, 1, 7, 6, 1, 6, 1, 1);      // a turnout step
  Step(r, 2, 9, 7, 1, 9, 1, ITI_NO_SWITCH);
  Step(r, 3, 7, 6, 1, 6, 1, 2);      // the same turnout the other way
  Step(r, 4, 4, 1, 1, 5, 1, ITI_NO_SWITCH).nextStep = 0;

  EXPECT_EQ(FindStepBySection(0, 7), 1);
  EXPECT_EQ(FindStepBySection(0, 8), -1);
  EXPECT_EQ(FindStepBySection(80, 7), -1);
  EXPECT_EQ(FindStepBySection(1, 7), -1) << "empty slot";

  EXPECT_EQ(FindStepByCell(0, 9, 1), 2);
  EXPECT_EQ(FindStepByCell(0, 1, 1), 0) << "a later step with the same position is no conflict";
  EXPECT_EQ(FindStepByCell(0, 6, 1), -(3 + 1)) << "conflict with step 3";
  EXPECT_EQ(FindStepByCell(0, 2, 2), -1);
  EXPECT_EQ(FindStepByCell(-1, 6, 1), -1);

  // A conflict with step 1 is told apart from no step at all.
  ItineraryRecord* t = Make(2, "Two");
  Step(t, 0, 7, 6, 1, 6, 1, 1);
  Step(t, 1, 7, 6, 1, 6, 1, 2);
  EXPECT_EQ(FindStepByCell(2, 6, 1), -2);

  // Steps beyond the count are not looked at.
  r->stepCount = 2;
  EXPECT_EQ(FindStepByCell(0, 9, 1), -1);
  r->stepCount = 60000;  // a corrupt count reads no further than the record holds
  EXPECT_EQ(FindStepBySection(0, 12345), -1);
}

TEST_F(Itineraries, RecordsReleaseAndCopyWhole) {
  ItineraryRecord* big = AllocItiRecord(3000);
  ASSERT_NE(big, nullptr);
  ItiSteps(big)[2999].pauseMs = 5;  // room beyond the 1025 steps
  FreeItiRecord(big);

  ItineraryRecord* scratch = AllocItiRecord(ITI_STEPS);
  ItiSteps(scratch)[ITI_STEPS - 1].pauseMs = 77;
  scratch->stepCount = ITI_STEPS;
  ItineraryRecord* r = Make(4, "Target");
  CopyItiRecord(r, scratch);
  EXPECT_EQ(ItiSteps(r)[ITI_STEPS - 1].pauseMs, 77u);
  EXPECT_EQ(ItiLengthOf(nullptr), 0);
  r->totalCellsCopy = 33;
  EXPECT_EQ(ItiLengthOf(r), 33);
  FreeItiRecord(scratch);

  ReleaseItinerary(4);
  EXPECT_EQ(ItineraryTable[4], nullptr);
  ReleaseItinerary(80);  // out of range: nothing
}

}  // namespace
