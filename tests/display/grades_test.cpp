// Grades: the byte of each side, a drawn path written as a grade, the check
// that keeps complete grades and removes the rest, the slope marks and label.
#include "display/grades.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

#include "display/cell_draw.h"
#include "display/layers.h"
#include "display/view_fixture.h"
#include "test/test_gdi.h"
#include "ui/commands.h"

namespace {

using plat::test::Pixels;

struct Grades : ViewFixture {
  void SetUp() override {
    ViewFixture::SetUp();
    GradesShown = FALSE;
  }
  void TearDown() override {
    GradesShown = FALSE;
    ViewFixture::TearDown();
  }
  // The cells picked one after the other, as the drag does; written at `percent`.
  static void Grade(std::initializer_list<std::pair<int, int>> cells, int percent) {
    auto path = std::make_unique<GradePath>();
    path->count = 0;
    for (auto [x, y] : cells) {
      path->steps[path->count] = MakeGradeStep(x, y, -1, -1);
      ASSERT_TRUE(MarkGradePath(nullptr, path->count, FALSE, path.get())) << x << "," << y;
      path->count++;
    }
    WriteGrade(path.get(), percent);
  }
};

TEST_F(Grades, EachSideReadsTheByteOfItsDirectionClass) {
  DrawLayout({"X0X1T0T1+0- "});
  for (int x = 0; x < 6; ++x) {
    GridCell(x, 0).gradeA = 0xA;
    GridCell(x, 0).gradeB = 0xB;
  }
  struct Case {
    int x;
    int bytes[4];  // for sides 0..3
  } cases[] = {
      {0, {0xA, 0xA, 0xB, 0xB}},  // double curve, orientation 0
      {1, {0xB, 0xA, 0xA, 0xB}},  // and 1
      {2, {0xB, 0xA, 0xB, 0xA}},  // turnout, orientation 0
      {3, {0xA, 0xB, 0xA, 0xB}},  // and 1
      {4, {0xB, 0xA, 0xB, 0xA}},  // crossing, orientation 0
      {5, {0xA, 0xA, 0xA, 0xA}},  // plain track: one byte
  };
  for (const Case& c : cases)
    for (int side = 0; side < 4; ++side) EXPECT_EQ(GetCellGrade(c.x, 0, side), c.bytes[side]) << c.x << " side " << side;
  EXPECT_EQ(GetCellGrade(-1, 0, 1), 255);
  EXPECT_EQ(GetCellGrade(80, 0, 1), 255);
  EXPECT_EQ(GetCellGrade(0, 58, 1), 255);
  SetCellGrade(80, 0, 1, 3);  // nothing outside
}

TEST_F(Grades, AGradeThroughATurnoutsBranchKeepsItsRouteAndTheOtherClass) {
  DrawLayout({
      ". | . . ",
      ". | . . ",
      "- T - - ",
  });
  GridCell(1, 2).state = 1;
  Grade({{3, 2}, {2, 2}, {1, 2}, {1, 1}}, 5);
  EXPECT_EQ(GetCellGrade(3, 2, 1), 0x85);
  EXPECT_EQ(GetCellGrade(2, 2, 1), 5);
  EXPECT_EQ(GridCell(1, 2).gradeA, 0x25) << "the facing turnout, taken to its branch";
  EXPECT_EQ(GridCell(1, 2).gradeB, 0);
  EXPECT_EQ(GetCellGrade(1, 1, 2), 0x45);
  ShowAllGrades();
  EXPECT_EQ(GridCell(1, 2).gradeA, 0x25) << "the grade is complete";
  EXPECT_EQ(GetCellGrade(1, 1, 2), 0x45);
  EXPECT_EQ(GridCell(1, 2).state, 1) << "checking never moves a turnout";
}

TEST_F(Grades, TheCheckRemovesWhatIsNoCompleteGrade) {
  struct Case {
    const char* what;
    const char* layout;
    std::initializer_list<std::pair<int, int>> path;
    int percent;
    std::initializer_list<std::pair<int, int>> zeroPath;  // a 0 % grade drawn over it
    int after[7];  // bytes of cells 0..6 after the check
  } cases[] = {
      {"complete", "- - - - - - - ", {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 4, {}, {0, 0x84, 4, 4, 0x44, 0, 0}},
      {"ending at a buffer", "- - - - ] . . ", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 6, {}, {0x86, 6, 0x46, 0, 0, 0, 0}},
      {"cut by a 0 % grade",
       "- - - - - - - ",
       {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}},
       4,
       {{3, 0}, {4, 0}},
       {0, 0x84, 0x44, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawLayout({c.layout});
    Grade(c.path, c.percent);
    if (c.zeroPath.size()) Grade(c.zeroPath, 0);
    ShowAllGrades();
    for (int x = 0; x < 7; ++x) EXPECT_EQ(GridCell(x, 0).gradeA, c.after[x]) << x;
  }
  // Marks without a complete grade go.
  DrawLayout({"- - - - - "});
  GridCell(1, 0).gradeA = 0x84;
  GridCell(2, 0).gradeA = 4;
  GridCell(4, 0).gradeA = 0x40;  // an end mark of 0 %
  ShowAllGrades();
  for (int x = 0; x < 5; ++x) EXPECT_EQ(GridCell(x, 0).gradeA, 0) << x;
}

TEST_F(Grades, ShownGradesHaveSlopeMarksAndAPercentLabelInsideItsCell) {
  DrawLayout({
      ". . . . . . . . . ",
      ". - - - - - - - - ",
      ". . . . . . . | . ",
      ". . . . . . . | . ",
      ". . . . . . . | . ",
      ". . . . . . . | . ",
  });
  Grade({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}, 4);
  Grade({{7, 2}, {7, 3}, {7, 4}}, 12);
  Repaint();
  const Pixels before = ImagePixels();
  GradesShown = TRUE;
  ShowAllGrades();
  const Pixels after = ImagePixels();
  SavePicture(after, "grades.bmp");
  plat::test::save_screenshot(after, "grades.bmp");
  const COLORREF grey = RGB(128, 128, 128);
  // The label of the horizontal grade on its middle cell (4, 1), 5 pixels down.
  RECT label{80, 25, 100, 35};
  EXPECT_GT(plat::test::count_color(after, grey, &label), 40);
  // The vertical grade's label, turned, 5 pixels right of the cell's left edge.
  RECT vertical{145, 60, 155, 80};
  EXPECT_GT(plat::test::count_color(after, grey, &vertical), 40);
  // Slope marks on every cell of the grades.
  for (int x = 1; x <= 6; ++x) {
    RECT cell{20 * x, 20, 20 * x + 20, 40};
    EXPECT_GT(plat::test::count_diff(plat::test::crop(after, cell), plat::test::crop(before, cell)), 0) << x;
  }
  // Hidden again: nothing of the marks and labels is left.
  GradesShown = FALSE;
  RedrawGradeCells(window);
  EXPECT_EQ(plat::test::count_diff(ImagePixels(), before), 0);
}

}  // namespace
