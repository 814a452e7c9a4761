#include "ui/speed_curves.h"

#include "engine/trains.h"
#include "model/tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

class SpeedCurvesTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(AllocGlobalTables()); }
  void TearDown() override { FreeGlobalTables(); }
  TrainRecord& Train() { return TrainTable[5]; }
  void SetSteps() {
    for (int k = 0; k < 14; k++) Train().speedCurve[k] = (BYTE)(k + 1);
  }
};

TEST_F(SpeedCurvesTest, DefaultCurvesFollowTheSpeedSteps) {
  SetSteps();
  DefaultSpeedCurve(5);
  const BYTE expected[16] = {8, 16, 48, 88, 112, 152, 248, 224, 8, 16, 56, 88, 120, 152, 248, 224};
  EXPECT_EQ(0, memcmp(Train().accelDecel, expected, 16));

  // Steps beyond the chart are held to it; a low first step is held to 16.
  memset(Train().speedCurve, 0, 14);
  Train().speedCurve[13] = 40;
  DefaultSpeedCurve(5);
  EXPECT_EQ(Train().accelDecel[1], 16);
  EXPECT_EQ(Train().accelDecel[9], 16);
  EXPECT_EQ(Train().accelDecel[5], 0);
  EXPECT_EQ(Train().accelDecel[7], 248);
}

TEST_F(SpeedCurvesTest, SplineRunsThroughItsKnotsWithTheStatedSampleCount) {
  const BYTE points[8] = {8, 16, 48, 88, 112, 152, 248, 224};
  int count = 0;
  CurveSample* s = SampleSpeedCurve(points, &count);
  ASSERT_NE(s, nullptr);
  // Segment deltas x 8: (64,128) (320,576) (512,512) (1088,576): 32 + 144 + 128 + 272 samples.
  EXPECT_EQ(count, 576);
  EXPECT_EQ(s[0].x, 0);
  EXPECT_EQ(s[0].y, 0);
  EXPECT_EQ(s[32].x, 64);
  EXPECT_EQ(s[32].y, 128);
  EXPECT_EQ(s[count].x, 1984);
  EXPECT_EQ(s[count].y, 1792);
  for (int i = 1; i <= count; i++) ASSERT_GE(s[i].x, s[i - 1].x) << i;
  free(s);
}

TEST_F(SpeedCurvesTest, CheckSetsDefaultsOnlyForAnUnsetCurveAndBuildsTables) {
  SetSteps();
  memset(Train().accelDecel, 255, 16);
  CheckSpeedCurve(5);
  EXPECT_EQ(Train().accelDecel[3], 88);
  const BYTE* tables[2] = {Train().accelTable, Train().brakeTable};
  for (const BYTE* t : tables) {
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[31], 28);  // the end point's 224 eighths
    for (int i = 1; i < 32; i++) {
      EXPECT_GE(t[i], t[i - 1]) << i;
      EXPECT_LE(t[i], 31);
    }
  }
  EXPECT_EQ(Train().accelTable[1], 2);  // the first point (8, 16) is step 1 at step 2

  // A set curve is kept: a straight line gives step = speed index.
  const BYTE straight[16] = {8, 8, 64, 64, 128, 128, 248, 248, 8, 8, 64, 64, 128, 128, 248, 248};
  memcpy(Train().accelDecel, straight, 16);
  CheckSpeedCurve(5);
  EXPECT_EQ(0, memcmp(Train().accelDecel, straight, 16));
  for (int i = 1; i < 32; i++) EXPECT_NEAR(Train().accelTable[i], i, 1) << i;
}

TEST_F(SpeedCurvesTest, DegenerateCurvesGiveBoundedTables) {
  struct Case {
    const char* what;
    BYTE points[16];
  } cases[] = {
      {"all points at the origin", {}},
      {"coinciding middle points", {8, 200, 100, 10, 100, 10, 248, 0, 8, 0, 8, 0, 8, 0, 248, 0}},
      {"wild zigzag", {240, 0, 8, 248, 240, 0, 8, 248, 0, 248, 248, 0, 0, 248, 248, 0}},
  };
  for (const Case& c : cases) {
    memcpy(Train().accelDecel, c.points, 16);
    BuildSpeedTables(5);
    for (int i = 0; i < 32; i++) {
      EXPECT_LE(Train().accelTable[i], 31) << c.what;
      EXPECT_LE(Train().brakeTable[i], 31) << c.what;
    }
    EXPECT_EQ(Train().accelTable[0], 0) << c.what;
  }
}

TEST_F(SpeedCurvesTest, StepsDerivedBackFromTheDefaultCurve) {
  SetSteps();
  DefaultSpeedCurve(5);
  BuildSpeedTables(5);
  DeriveSpeedSteps(5);
  const BYTE* s = Train().speedCurve;
  EXPECT_EQ(s[4], 5);   // point 1's 88 / 16
  EXPECT_EQ(s[5], 5);
  EXPECT_EQ(s[8], 9);   // point 2's 152 / 16
  EXPECT_EQ(s[13], 14);  // the last table entry 28 / 2
  for (int k = 1; k < 4; k++) EXPECT_LE(s[k - 1], s[k]) << k;

  // A curve whose first points are low never wraps a step below 0.
  const BYTE low[16] = {8, 0, 16, 0, 24, 0, 248, 0, 8, 0, 16, 0, 24, 0, 248, 0};
  memcpy(Train().accelDecel, low, 16);
  BuildSpeedTables(5);
  DeriveSpeedSteps(5);
  for (int k = 0; k < 14; k++) EXPECT_EQ(Train().speedCurve[k], 0) << k;
}

}  // namespace
