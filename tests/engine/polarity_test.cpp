// Supply polarity: every section gets a direction, spread across joints
// and turnouts, written into the cells' nibbles and flipped by a click.
#include "engine/polarity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "model/catalogue.h"

#include "engine/engine_fixture.h"
#include "model/sections.h"
#include "model/topology.h"

namespace {

// Checks the direction of supply given to sections and to the cells in them. A test draws a
// layout, builds its sections and calls SetPolarity, which fills the pol fields of each section
// and the polarity byte of its cells; the tests then read those bytes or turn a section round with
// FlipPolarityAt. A byte holds up to two entry sides, one in each nibble, so 0x71 means entered
// from side 1 only. Build empties the section hooks first, so that building does not set polarity
// by itself and each test decides when that happens.
struct Polarity : EngineFixture {
  void Build() {
    SectionHooks = SectionBuilderHooks{};
    ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  }
};

// Sides are 0 to 3, so a nibble of 7, as in 0x71, matches none of them and stands for no second
// side.
bool HasNibble(const LayoutCell& c, int side) { return (c.polarity & 15) == side || (c.polarity >> 4) == side; }

// On a consistent layout exactly one of two joined plain cells names the
// joint's side: the walk enters the one and leaves the other by it.
std::string Inconsistent() {
  std::string out;
  for (int x = 0; x < GridWidth; ++x)
    for (int y = 0; y < GridHeight; ++y) {
      const LayoutCell& c = GridCell(x, y);
      // Other kinds of cell are left out on both sides of a joint, so buffers and empty cells
      // never count as a disagreement.
      if (c.elementKind != EK_TRACK && c.elementKind != EK_SIGNAL && c.elementKind != EK_TURNOUT) continue;
      for (int k = 0; k < 4; ++k) {
        // A side counts as connected if at least one of the paths 0, 1 and 2 leads out from it; a
        // turnout has more than one path.
        if (ConnectionExit(c.elementType, 0, c.orientation, BYTE(k)) == NO_EXIT &&
            ConnectionExit(c.elementType, 1, c.orientation, BYTE(k)) == NO_EXIT &&
            ConnectionExit(c.elementType, 2, c.orientation, BYTE(k)) == NO_EXIT)
          continue;
        int nx = x + SideDX[k], ny = y + SideDY[k];
        if (!InsideUsedGrid(nx, ny)) continue;
        const LayoutCell& n = GridCell(nx, ny);
        if (n.elementKind != EK_TRACK && n.elementKind != EK_SIGNAL && n.elementKind != EK_TURNOUT) continue;
        // Equal answers are the error: either both cells are entered by the joint or neither is. A
        // bad joint is listed twice, once from each of its cells.
        if (HasNibble(c, k) == HasNibble(n, OppositeSide(k)))
          out += "(" + std::to_string(x) + "," + std::to_string(y) + ") side " + std::to_string(k) + "\n";
      }
    }
  return out;
}

TEST_F(Polarity, WithoutSectionsNoCellHasAPolarity) {
  DrawLayout({"- - - "});
  // Build is not called, so there are no sections to take a direction from.
  SetPolarity();
  for (const LayoutCell& c : LayoutGrid) ASSERT_EQ(c.polarity, POLARITY_NONE);
}

TEST_F(Polarity, SectionsRunTowardsTheirSignalsAndEveryJointAgrees) {
  DrawLayout({". . . r - - 7 ",
              "[ - - T0- - S0- ] . |",
              ". . . . . . . . . . J "}, 11, 3);
  // These cells are changed before Build, which has to see the final track to divide it.
  PutCell(10, 1, ET_STRAIGHT, 1);
  PutCell(9, 1, ET_END, 0);
  Build();
  SetPolarity();
  EXPECT_EQ(Inconsistent(), "");
  // The section ending at the signal is powered towards it: walks enter its cells from the right.
  int n = GetCellSect(5, 1, 1);
  ASSERT_GE(n, 1);
  const SectionRecord& s = SectionTable[n - 1];
  EXPECT_EQ(s.endBX, 4);
  EXPECT_EQ(GridCell(5, 1).polarity, 0x71);
  // On this layout the direction runs from end A to end B in every section. A click turns this
  // round, so other code must read the pol fields and not assume A to B.
  for (int i = 1; i <= SectionCount; ++i) {
    const SectionRecord& r = SectionTable[i - 1];
    SCOPED_TRACE(i);
    EXPECT_EQ(r.polStartX, r.endAX);
    EXPECT_EQ(r.polStartY, r.endAY);
    EXPECT_EQ(r.polStartSide, r.endASide);
    EXPECT_EQ(r.polEndX, r.endBX);
    EXPECT_EQ(r.polEndSide, r.endBSide);
  }
}

TEST_F(Polarity, ASectionBetweenTwoSignalsFacingAwayKeepsItsOwnDirection) {
  DrawLayout({"[ - S2- - S0- ] "});
  Build();
  SetPolarity();
  // Both neighbours run towards their signals, so the section between them
  // follows the one that reached it first and meets the other head on.
  EXPECT_EQ(GridCell(3, 0).polarity, 0x73);
  EXPECT_EQ(GridCell(4, 0).polarity, 0x73);
  EXPECT_EQ(GridCell(6, 0).polarity, 0x71);
  // Cell 4 is entered from the left and cell 5 from the right, so neither names the joint between
  // them. That one joint appears as side 1 of the first and side 3 of the second.
  EXPECT_EQ(Inconsistent(), "(4,0) side 1\n(5,0) side 3\n");
}

TEST_F(Polarity, ATurnoutTakesItsSecondSideOnlyFromAHeel) {
  DrawLayout({". r - ] ",
              "[ T0- ] "});
  Build();
  int n = GetCellSect(1, 1, 1);
  SectionRecord& s = SectionTable[n - 1];
  // The turnout must be alone in its section, since the start set by hand below is its own cell.
  ASSERT_EQ(s.cellCount, 1);
  // Cleared so that the first result cannot be left over from an earlier pass.
  GridCell(1, 1).polarity = POLARITY_NONE;
  s.polStartX = 1, s.polStartY = 1, s.polStartSide = 1;  // from the points
  ApplySectPolarity(n, FALSE);
  EXPECT_EQ(GridCell(1, 1).polarity, 0x71);
  s.polStartSide = 3;  // from the straight heel: the branch heel is the second side
  ApplySectPolarity(n, FALSE);
  // The low nibble is the side entered, 3, and the high nibble is the branch heel, 0. Entered from
  // the points there is no second side, hence the 7 above.
  EXPECT_EQ(GridCell(1, 1).polarity, 0x03);
}

TEST_F(Polarity, AClickReversesTheWholeSectionButNotOnASharedCell) {
  DrawLayout({"[ - - - ] . ",
              ". . #0. . . "});
  Build();
  SetPolarity();
  int n = GetCellSect(2, 0, 1);
  BYTE before[3] = {GridCell(1, 0).polarity, GridCell(2, 0).polarity, GridCell(3, 0).polarity};
  // Cells are 20 pixels wide, so 2 * 20 + 5 = 45 falls in column 2, and a y of 5 in row 0. One
  // click has to turn all three cells of the section.
  FlipPolarityAt(MAKELPARAM(2 * 20 + 5, 5));
  for (int x = 1; x <= 3; ++x) {
    EXPECT_NE(GridCell(x, 0).polarity, before[x - 1]) << x;
    // Turning the section swaps the way in and the way out, so on a straight the low nibble
    // becomes the opposite side.
    EXPECT_EQ((GridCell(x, 0).polarity & 15), OppositeSide(before[x - 1] & 15)) << x;
  }
  // The section record is turned as well as its cells; otherwise the next ApplySectPolarity would
  // write the old direction back.
  EXPECT_EQ(SectionTable[n - 1].polStartX, SectionTable[n - 1].endBX);
  BYTE shared = GridCell(2, 1).polarity;
  // The whole grid is compared, because a click on the shared cell, 25 / 20 = row 1, must not
  // change its neighbours either.
  BYTE saved[sizeof LayoutGrid];
  std::memcpy(saved, LayoutGrid, sizeof saved);
  FlipPolarityAt(MAKELPARAM(2 * 20 + 5, 25));
  EXPECT_EQ(std::memcmp(saved, LayoutGrid, sizeof saved), 0);
  EXPECT_EQ(GridCell(2, 1).polarity, shared);
}

// An arrow of -1 means none is drawn, and a secondSide of -1 that there is no second side. For
// type 7 at orientation 0, entry side 0 gives two arrows and second side 3, while side 1 gives two
// arrows and no second side.
TEST_F(Polarity, TheArrowTable) {
  struct Case {
    int type, o, s;
    PolarityArrows want;
  } cases[] = {
      {2, 3, 1, {ARROW_STR, 0, -1, 0, -1}},
      {6, 2, 2, {ARROW_DIAG2, 2, -1, 0, -1}},
      {6, 1, 0, {ARROW_DIAG1, 3, -1, 0, -1}},
      {29, 2, 3, {ARROW_CRV1, 2, -1, 0, -1}},
      {29, 2, 0, {-1, 0, -1, 0, -1}},
      {4, 0, 0, {ARROW_STR, 2, ARROW_STR, 3, 3}},
      {9, 1, 2, {ARROW_STR, 2, ARROW_STR, 1, 3}},
      {7, 0, 0, {ARROW_STR, 2, ARROW_DIAG2, 0, 3}},
      {7, 0, 1, {ARROW_STR, 0, ARROW_DIAG1, 0, -1}},
      {7, 3, 3, {ARROW_STR, 1, ARROW_DIAG2, 3, 2}},
      {8, 3, 1, {ARROW_STR, 1, ARROW_DIAG1, 0, 2}},
      {8, 1, 3, {ARROW_STR, 3, ARROW_DIAG1, 2, 0}},
      {17, 0, 1, {-1, 0, -1, 0, -1}},
      {48, 0, 1, {-1, 0, -1, 0, -1}},
  };
  for (const Case& c : cases) {
    PolarityArrows a = GetPolarityArrow(c.type, c.o, c.s);
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.o << "/" << c.s);
    EXPECT_EQ(a.arrow1, c.want.arrow1);
    // The turns of an arrow that is not there carry no meaning, so the zeros in the table are not
    // compared.
    if (a.arrow1 >= 0) {
      EXPECT_EQ(a.turns1, c.want.turns1);
    }
    EXPECT_EQ(a.arrow2, c.want.arrow2);
    if (a.arrow2 >= 0) {
      EXPECT_EQ(a.turns2, c.want.turns2);
    }
    EXPECT_EQ(a.secondSide, c.want.secondSide);
  }
}

TEST_F(Polarity, TheSectionBuilderComputesTheCellsAgainFromTheSections) {
  DrawLayout({"[ - - ] "});
  Build();
  SetPolarity();
  BYTE set = GridCell(1, 0).polarity;
  // Without this the last comparison would also pass if polarity were never set at all.
  ASSERT_NE(set, POLARITY_NONE);
  InstallPolarityHook();
  for (LayoutCell& c : LayoutGrid) c.polarity = POLARITY_NONE;
  // Called directly, because the fixture's Build would remove the hook just installed.
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(GridCell(1, 0).polarity, set);
  // The hooks are global, so they are emptied again before other tests build sections.
  SectionHooks = SectionBuilderHooks{};
}

}  // namespace
