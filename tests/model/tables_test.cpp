#include "model/tables.h"

#include "display/itineraries.h"
#include "engine/feedback.h"
#include "engine/trains.h"
#include "model/sections.h"
#include "ui/commands.h"
#include "ui/table_owners.h"
#include "ui/throttles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct TablesTest : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(AllocGlobalTables()); }
  void TearDown() override { FreeGlobalTables(); }
};

bool IsTemplate(const LayoutCell& c) {
  LayoutCell t{};
  t.address = 65535;
  t.secondAddress = 65535;
  t.routeMark = 255;
  t.gradeMark = 255;
  return std::memcmp(&c, &t, sizeof t) == 0;
}

TEST_F(TablesTest, ResetFillsEveryCellWithTheTemplateAndKeepsTheExtent) {
  GridWidth = 40;
  GridHeight = 30;
  GridCell(79, 57).elementType = 7;  // beyond the used extent
  GridCell(3, 4).sectionId = 12;
  GridCell(3, 4).label = 9;
  ResetLayoutTables();
  for (const LayoutCell& c : LayoutGrid)
    ASSERT_TRUE(IsTemplate(c));
  EXPECT_EQ(GridWidth, 40);
  EXPECT_EQ(GridHeight, 30);
  GridWidth = 32;
  GridHeight = 22;
}

TEST_F(TablesTest, ResetKeepsWhatItMustNotTouch) {
  DetectorTable[5].debounceStamp = 777;
  DetectorTable[5].catchUp = 3;
  DetectorTable[5].eventTime = 99;
  DetectorTable[5].train = 4;
  BlockFeedbackTable[2].train = 6;
  BlockFeedbackTable[2].active = 1;
  TrainTable[3].locoAddress = 3;
  CarList[10].carType = CAR_DIESEL;
  ThrottlePosTable[1].x = 50;
  ThrottleCache[80].lastPostedSpeed = 12;
  SectionTable[0].sectionId = 1;
  SectionCount = 1;
  DesignMode = TRUE;
  CurrentIti = 5;
  ItineraryTable[7] = reinterpret_cast<ItineraryRecord*>(&SectionCount);  // never dereferenced

  ResetLayoutTables();

  EXPECT_EQ(DetectorTable[5].debounceStamp, 777u);
  EXPECT_EQ(DetectorTable[5].catchUp, 3u);
  EXPECT_EQ(DetectorTable[5].eventTime, 0u);
  EXPECT_EQ(DetectorTable[5].train, 0);
  EXPECT_EQ(BlockFeedbackTable[2].train, 6);
  EXPECT_EQ(BlockFeedbackTable[2].active, 0);
  EXPECT_EQ(BlockFeedbackTable[2].label, 65535);
  EXPECT_EQ(TrainTable[3].locoAddress, 3);
  EXPECT_EQ(CarList[10].carType, CAR_DIESEL);
  EXPECT_EQ(ThrottlePosTable[1].x, 0);
  EXPECT_EQ(ThrottleCache[80].lastPostedSpeed, -1);
  EXPECT_EQ(SectionTable[0].sectionId, 0);
  EXPECT_EQ(SectionCount, 0);
  EXPECT_FALSE(DesignMode);
  EXPECT_EQ(CurrentIti, -1);
  EXPECT_EQ(ItineraryTable[7], nullptr);
}

TEST(Tables, AllocationStopsAtTheFirstFailureAndKeepsWhatItHas) {
  static int calls;
  calls = 0;
  SetTableAllocGate([](SIZE_T) { return ++calls != 4; });
  EXPECT_FALSE(AllocGlobalTables());
  SetTableAllocGate(nullptr);
  EXPECT_EQ(calls, 4);
  EXPECT_NE(TrainTable, nullptr);  // third block
  EXPECT_EQ(CarList, nullptr);     // fourth, the one that failed
  EXPECT_EQ(ThrottlePosTable, nullptr);
  FreeGlobalTables();
  EXPECT_EQ(TrainTable, nullptr);
  EXPECT_EQ(TrackConnectionTable, nullptr);
}

TEST(Tables, ElementKinds) {
  const BYTE kinds[64] = {0, 1, 2, 3, 4, 5, 2, 7, 7, 7, 13, 11, 11, 11, 8, 1, 1, 0, 3, 3, 3, 3, 3, 3, 3, 2,
                          2, 9, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 9, 9, 13, 13, 14, 14, 0};
  for (int t = 0; t < 64; ++t)
    EXPECT_EQ(GetElemKind(BYTE(t)), kinds[t]) << "type " << t;
}

TEST(Tables, CopyCellCheckedRefusesOutOfRangeCells) {
  LayoutCell dest{};
  dest.label = 42;
  struct { BYTE type, state, orientation; bool copied; } cases[] = {
      {63, 3, 3, true}, {64, 0, 0, false}, {70, 0, 0, false}, {2, 4, 0, false}, {2, 0, 4, false}};
  for (auto& c : cases) {
    LayoutCell src{};
    src.elementType = c.type;
    src.state = c.state;
    src.orientation = c.orientation;
    src.label = 7;
    LayoutCell d = dest;
    EXPECT_EQ(CopyCellChecked(&d, &src), c.copied ? TRUE : FALSE);
    EXPECT_EQ(d.label, c.copied ? 7 : 42) << int(c.type) << " " << int(c.state) << " " << int(c.orientation);
  }
}

// Owners run in list order: allocation stops at the first refusal, the reset runs
// before the model's own (the grid is the template again afterwards), every release runs.
TEST(Tables, OwnersRunInTheirOrderAroundTheModelsOwnTables) {
  static std::string log;
  log.clear();
  static bool refuseSecond;
  refuseSecond = false;
  static const TableOwner owners[] = {
      {"a", [] { log += "A"; return TRUE; }, [] { log += "a"; GridCell(0, 0).label = 5; }, [] { log += "x"; }},
      {"b", [] { log += "B"; return refuseSecond ? FALSE : TRUE; }, nullptr, [] { log += "y"; }},
      {"c", [] { log += "C"; return TRUE; }, [] { log += "c"; }, nullptr},
  };
  SetTableOwners(owners, 3);
  EXPECT_TRUE(AllocGlobalTables());
  ResetLayoutTables();
  EXPECT_EQ(GridCell(0, 0).label, 0);
  FreeGlobalTables();
  EXPECT_EQ(log, "ABCacxy");
  EXPECT_EQ(TrainTable, nullptr);

  log.clear();
  refuseSecond = true;
  EXPECT_FALSE(AllocGlobalTables());
  EXPECT_EQ(log, "AB");
  EXPECT_NE(TrainTable, nullptr);  // the model's tables come first
  FreeGlobalTables();
  RegisterTableOwners();
}

}  // namespace
