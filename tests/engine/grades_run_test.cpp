// A grade drawn with the grade tool, as trains meet it: the head's entry side
// reads the grade byte, the train climbs or descends, its speed steps follow.
#include <gtest/gtest.h>

#include <memory>

#include "display/grades.h"
#include "engine/engine_fixture.h"
#include "engine/engine_hooks.h"
#include "engine/movement.h"
#include "engine/speed_commands.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/sections.h"
#include "model/topology.h"
#include "test/test_clock.h"

namespace {

struct GradesRun : EngineFixture {
  void SetUp() override {
    EngineFixture::SetUp();
    plat::test::clock_manual(1000000);
    EngineHooks h = Hooks;
    h.GetCellGrade = GetCellGrade;
    SetEngineHooks(h);
  }
  void TearDown() override {
    plat::test::clock_real();
    EngineFixture::TearDown();
  }
  static TrainRecord& T(int train) { return TrainTable[train]; }
  static CarRecord* Head(int train) { return &CarList[TrainTable[train].headCar]; }
  // The cells (x0..x1, 0) picked with the grade tool and written at `percent`.
  static void DrawGrade(int x0, int x1, int percent) {
    auto path = std::make_unique<GradePath>();
    path->count = 0;
    for (int x = x0; x <= x1; ++x) {
      path->steps[path->count] = MakeGradeStep(x, 0, -1, -1);
      ASSERT_TRUE(MarkGradePath(nullptr, path->count, FALSE, path.get())) << x;
      path->count++;
    }
    WriteGrade(path.get(), percent);
  }
};

TEST_F(GradesRun, EnteringAtTheFirstCellClimbsAtTheLastDescends) {
  DrawLayout({"[ - - - - - - - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  DrawGrade(3, 5, 4);
  EXPECT_EQ(GetCellGrade(3, 0, 3), 0x84);
  EXPECT_EQ(GetCellGrade(4, 0, 3), 4);
  EXPECT_EQ(GetCellGrade(5, 0, 3), 0x44);
  Parameters.SlopeIncidence = 4;
  struct Case {
    int x, side;      // where the head stands, entered by that side
    int grades[4];    // the train's grade after each cell it then enters
    int step;         // the speed step at half speed on the grade (16 on the flat)
  } cases[] = {
      {2, 3, {4, 4, 4, 0}, 20},     // rightwards: climbing from (3, 0), off the grade at (6, 0)
      {6, 1, {-4, -4, -4, 0}, 12},  // leftwards: entered at its last cell, descending
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    LayTestTrain(c.side == 3 ? 1 : 2, c.x, 0, c.side, 1);
    TrainRecord& t = T(c.side == 3 ? 1 : 2);
    const int train = c.side == 3 ? 1 : 2;
    t.wFactor = 4;
    t.speed = t.targetSpeed = 50;
    t.speedLimit = t.maxSpeed = 320;
    for (int i = 0; i < 32; ++i) t.accelTable[i] = BYTE(i);
    t.grade = 0;
    t.onGrade = 0;
    EXPECT_EQ(SpeedStepFor(train, 160, false), 16);
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(MoveCarToNextCell(Head(train), train, TRUE, TRUE, FALSE), 1);
      EXPECT_EQ(t.grade, c.grades[i]) << i;
      if (i == 1) {
        EXPECT_EQ(SpeedStepFor(train, 160, false), c.step);
      }
    }
  }
}

}  // namespace
