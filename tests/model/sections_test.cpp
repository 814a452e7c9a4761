#include "model/sections.h"

#include "model/layout_fixture.h"
#include "model/topology.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

int tooManyCalls;
int polarityCalls;

struct Sections : LayoutFixture {
  void SetUp() override {
    LayoutFixture::SetUp();
    tooManyCalls = polarityCalls = 0;
    SectionHooks = SectionBuilderHooks{};
    SectionHooks.tooManySections = [] { ++tooManyCalls; };
    SectionHooks.computePolarity = [] { ++polarityCalls; };
  }
  void TearDown() override {
    SectionHooks = SectionBuilderHooks{};
    LayoutFixture::TearDown();
  }
};

const SectionRecord& Sect(int n) { return SectionTable[n - 1]; }

struct Ends { int ax, ay, aside, bx, by, bside; };

void ExpectEnds(int n, Ends e) {
  const SectionRecord& r = Sect(n);
  EXPECT_EQ(r.endAX, e.ax) << "section " << n;
  EXPECT_EQ(r.endAY, e.ay) << "section " << n;
  EXPECT_EQ(r.endASide, e.aside) << "section " << n;
  EXPECT_EQ(r.endBX, e.bx) << "section " << n;
  EXPECT_EQ(r.endBY, e.by) << "section " << n;
  EXPECT_EQ(r.endBSide, e.bside) << "section " << n;
}

// Section number of every cell, one row a line; slot B after a slash where it is set.
std::string Numbers() {
  std::string out;
  for (int y = 0; y < GridHeight; ++y) {
    for (int x = 0; x < GridWidth; ++x) {
      const LayoutCell& c = GridCell(x, y);
      out += x ? " " : "";
      out += c.elementType ? std::to_string(c.sectionId) : ".";
      if (c.sectionId2)
        out += "/" + std::to_string(c.sectionId2);
    }
    out += "\n";
  }
  return out;
}

bool NoNegativeNumbers() {
  for (const LayoutCell& c : LayoutGrid)
    if (c.sectionId < 0 || c.sectionId2 < 0)
      return false;
  return true;
}

TEST_F(Sections, AnOvalIsOneSectionEndingAtItsLeftmostTopmostCell) {
  DrawLayout({"r - - 7 ",
              "|     | ",
              "L - - J "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  ASSERT_EQ(SectionCount, 1);
  EXPECT_EQ(Sect(1).cellCount, 10);
  EXPECT_EQ(Sect(1).length, 10);
  EXPECT_EQ(Sect(1).sectFlags, 0);
  EXPECT_EQ(Sect(1).endAX, 0);
  EXPECT_EQ(Sect(1).endAY, 0);
  EXPECT_EQ(Sect(1).endBX, 0);
  EXPECT_EQ(Sect(1).endBY, 0);
  EXPECT_EQ(Numbers(), "1 1 1 1\n1 . . 1\n1 1 1 1\n");
  EXPECT_EQ(polarityCalls, 1);
}

TEST_F(Sections, ALoopStartingOnAnyTrackCellCloses) {
  // The first cell of the scan is a sound generator (a curve from the right to the bottom).
  DrawLayout({"h3- 7 ",
              "L - J "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  ASSERT_EQ(SectionCount, 1);
  EXPECT_EQ(Sect(1).cellCount, 6);
  EXPECT_EQ(Sect(1).endAX, 0);
  EXPECT_EQ(Sect(1).endAY, 1) << "the leftmost, then topmost cell of plain track";
  EXPECT_EQ(Sect(1).endBX, 0);
  EXPECT_EQ(Sect(1).endBY, 1);
}

TEST_F(Sections, TrackRunningIntoNothingEndsInABufferStop) {
  DrawLayout({"- - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(DrawnLayout(), "[ - ]\n");
  ASSERT_EQ(SectionCount, 1);
  EXPECT_EQ(Sect(1).cellCount, 3);
  EXPECT_EQ(Sect(1).sectFlags, SECT_END_OF_TRACK);
  ExpectEnds(1, {0, 0, 3, 2, 0, 1});

  // Off the used grid: the last used cell becomes the end, the cell beyond is left alone.
  ResetLayoutTables();
  DrawLayout({"- - - - "}, 3, 1);
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(DrawnLayout(), "[ - ]\n");
  EXPECT_EQ(GridCell(3, 0).elementType, ET_STRAIGHT);
  EXPECT_EQ(GridCell(3, 0).sectionId, 0);
  // A curve running off becomes a curved end with its buffer where the track ran off.
  ResetLayoutTables();
  DrawLayout({"- J "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(GridCell(1, 0).elementType, ET_END_CURVE_OTHER);
  EXPECT_EQ(GetEntrySide(1, 0), 0);
  ExpectEnds(1, {0, 0, 3, 1, 0, 0});

  // Traced from a buffer stop, the far end is left open (the walk runs back towards the buffer).
  ResetLayoutTables();
  DrawLayout({"[ - - "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(DrawnLayout(), "[ - -\n");
  ExpectEnds(1, {0, 0, 3, 2, 0, 1});
}

TEST_F(Sections, ASignalBelongsToTheSectionOnItsSideA) {
  DrawLayout({"[ - S0- ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  ASSERT_EQ(SectionCount, 2);
  EXPECT_EQ(Numbers(), "1 1 2 2 2\n");
  EXPECT_EQ(Sect(1).cellCount, 2);
  ExpectEnds(1, {0, 0, 3, 1, 0, 1});
  EXPECT_EQ(Sect(1).sectFlags, SECT_END_OF_TRACK);
  EXPECT_EQ(Sect(2).cellCount, 3);
  EXPECT_EQ(Sect(2).sectFlags, SECT_SIGNAL_CLOSED | SECT_END_OF_TRACK);
  ExpectEnds(2, {4, 0, 1, 2, 0, 3});
  EXPECT_EQ(GridCell(2, 0).commandLetter, 'B');

  // With a turnout right on its side A the signal is a section of its own.
  ResetLayoutTables();
  DrawLayout({"[ - S0T0- ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(Numbers(), "1 1 2 3 4 4\n");
  EXPECT_EQ(Sect(2).cellCount, 1);
  EXPECT_EQ(Sect(2).sectFlags, SECT_SIGNAL_CLOSED);
  ExpectEnds(2, {2, 0, 1, 2, 0, 3});
  EXPECT_EQ(Sect(3).sectKind, SK_TURNOUT_NEW);
}

TEST_F(Sections, ASidingWithATurnoutInEachState) {
  for (BYTE state = 0; state < 3; ++state) {
    ResetLayoutTables();
    DrawLayout({"r - - ] ",
                "T0- - ] "});
    LayoutCell& t = GridCell(0, 1);
    t.state = state;
    t.controlFlags = 0x04;
    ASSERT_EQ(BuildSectList(FALSE), BUILD_OK) << int(state);
    // The turnout points right at (1, 1); its branch leaves by the top into the curve.
    EXPECT_EQ(Numbers(), "1 1 1 1\n2 3 3 3\n") << int(state);
    EXPECT_EQ(Sect(2).sectKind, SK_TURNOUT_NEW);
    ExpectEnds(2, {0, 1, 1, 0, 1, 3});
    EXPECT_EQ(Sect(1).cellCount, 4);
    EXPECT_EQ(Sect(3).cellCount, 3);
    EXPECT_EQ(t.commandLetter, 'B');
    EXPECT_EQ(t.controlFlags, state ? 0x07 : 0x04) << "a set turnout without a mode is freed";
  }
}

TEST_F(Sections, CrossingsAndDoubleCurvesCarryTwoTracks) {
  DrawLayout({"[ +0] ",
              ". ^ . "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(Numbers(), "1 2 4\n. 3 .\n");
  EXPECT_EQ(Sect(2).sectKind, SK_CROSSING);

  ResetLayoutTables();
  DrawLayout({". | . ",
              "- #0- ",
              ". | . "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(DrawnLayout(), ". ^ .\n[ #0]\n. v .\n");
  EXPECT_EQ(Numbers(), ". 2 .\n1 1/2 1\n. 2 .\n");
  EXPECT_EQ(SectionCount, 2);
  EXPECT_EQ(Sect(1).cellCount, 3);
  EXPECT_EQ(Sect(2).cellCount, 3);

  // A second track leading nowhere gets a one-cell section of its own.
  ResetLayoutTables();
  DrawLayout({"[ #0] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(Numbers(), "1 1/2 1\n");
  EXPECT_EQ(Sect(2).sectKind, SK_SHARED_CROSSING_TRACK);
  ExpectEnds(2, {1, 0, 0, 1, 0, 2});

  ResetLayoutTables();
  DrawLayout({". | . ",
              "- X0- ",
              ". | . "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  // Top joins right (slot A), bottom joins left (slot B).
  EXPECT_EQ(Numbers(), ". 2 .\n1 2/1 2\n. 1 .\n");
  for (int side = 0; side < 4; ++side)
    EXPECT_EQ(GetCellSect(1, 1, side), side < 2 ? 2 : 1);

  ResetLayoutTables();
  DrawLayout({"[ X0"});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(Numbers(), "1 2/1\n") << "the left track (slot B) runs on; the top-right track is a section of one cell";
  EXPECT_EQ(Sect(2).sectKind, SK_WALKED);
  ExpectEnds(2, {1, 0, 0, 1, 0, 1});
}

TEST_F(Sections, WalksStopAfterAThousandCells) {
  DrawSerpentine(12, false);  // 948 cells: one section
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  ASSERT_EQ(SectionCount, 1);
  EXPECT_EQ(Sect(1).cellCount, 12 * 79);
  const SectionRecord before = Sect(1);

  for (bool ring : {false, true}) {
    // More than 1000 cells, laid over the old track: the rows it shares keep their old numbers.
    DrawSerpentine(14, ring);
    for (int x = 2; x < 79; ++x)
      GridCell(x, 4).sectionId = 1;
    const std::string numbers = Numbers();
    EXPECT_EQ(BuildSectList(FALSE), BUILD_FAILED) << ring;
    EXPECT_TRUE(NoNegativeNumbers()) << ring;
    EXPECT_EQ(Numbers(), numbers) << "the cells are left as they were";
    EXPECT_EQ(SectionCount, 1) << "the previous build stays";
    EXPECT_EQ(Sect(1).cellCount, before.cellCount);
  }
}

TEST_F(Sections, MoreThan1024SectionsAreRefused) {
  DrawLayout({"[ - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  for (int x = 0; x < 80; ++x)
    for (int y = 2; y < 16; ++y)
      PutCell(x, y, ET_TURNOUT, 0);  // 1120 turnouts, each a section
  GridWidth = 80;
  GridHeight = 16;
  EXPECT_EQ(BuildSectList(FALSE), BUILD_FAILED);
  EXPECT_EQ(tooManyCalls, 1);
  EXPECT_TRUE(NoNegativeNumbers());
  EXPECT_EQ(SectionCount, 1);
  EXPECT_EQ(GridCell(1, 0).sectionId, 1);

  // Exactly 1024 is fine.
  ResetLayoutTables();
  for (int i = 0; i < 1024; ++i)
    PutCell(i / 16, 2 * (i % 16), ET_TURNOUT, 0);
  GridWidth = 80;
  GridHeight = 32;
  EXPECT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(SectionCount, 1024);
}

TEST_F(Sections, ARebuildKeepsTheSettingsOfSectionsThatStayTheSame) {
  DrawLayout({". . . . . ",
              "[ - - - ] ",
              ". . . . . ",
              "[ T2] . . "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  ASSERT_EQ(SectionCount, 4);
  EXPECT_EQ(Numbers(), ". . . . .\n1 1 1 1 1\n. . . . .\n2 3 4 . .\n");
  SectionRecord& s = SectionTable[0];
  s.label = 7;
  s.maxSpeed10 = 12;
  s.length = 9;
  s.electricBlock = 3;
  s.polStartX = 4;
  s.polStartSide = 1;
  SectionTable[2].label = 5;  // the turnout

  // A new track earlier in the scan shifts every number.
  PutCell(0, 0, ET_END, 2);
  PutCell(1, 0, ET_END, 0);
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  ASSERT_EQ(SectionCount, 5);
  EXPECT_EQ(Numbers(), "1 1 . . .\n2 2 2 2 2\n. . . . .\n3 4 5 . .\n");
  const SectionRecord& kept = Sect(2);
  EXPECT_EQ(kept.label, 7);
  EXPECT_EQ(kept.maxSpeed10, 12);
  EXPECT_EQ(kept.length, 9);
  EXPECT_EQ(kept.electricBlock, 3);
  EXPECT_EQ(kept.polStartX, 4);
  EXPECT_EQ(kept.sectionId, 2);
  EXPECT_EQ(Sect(4).label, 5);
  EXPECT_EQ(Sect(4).sectKind, SK_TURNOUT_KEPT);
  EXPECT_EQ(Sect(1).label, 0);
  EXPECT_EQ(Sect(1).maxSpeed10, 31);
  EXPECT_EQ(Sect(1).electricBlock, -1);

  // Lengthened at one end, the section is new: its settings are gone.
  PutCell(4, 1, ET_STRAIGHT, 0);
  PutCell(5, 1, ET_END, 0);
  GridWidth = 6;
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(Sect(2).cellCount, 6);
  EXPECT_EQ(Sect(2).length, 6);
  EXPECT_EQ(Sect(2).label, 0);
  EXPECT_EQ(Sect(2).maxSpeed10, 31);
}

TEST_F(Sections, SavedSettingsComeBackForSectionsWithTheSameEnds) {
  DrawLayout({"[ - - ] ",
              ". . . . ",
              "[ - ] . "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  ASSERT_EQ(SectionCount, 2);
  SectionTable[0].label = 3;
  SectionTable[0].maxSpeed10 = 8;
  SectionTable[1].label = 4;
  SectionRecord* saved = SaveSectTable();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(SavedSectCount, 2);
  EXPECT_EQ(saved[0].restoreMark, 1);

  // The first section's cells lose their number (as a pasted region would leave them):
  // the rebuild makes it anew with the same ends, and the saved copy gives its settings back.
  for (int x = 0; x < 4; ++x)
    GridCell(x, 0).sectionId = 0;
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  int m = FindSectByEnds(0, 0, 3, 0);
  ASSERT_NE(m, 0);
  SectionRecord& r = SectionTable[std::abs(m) - 1];
  EXPECT_EQ(r.label, 0);
  RestoreSectAttr(saved);
  EXPECT_EQ(r.label, 3);
  EXPECT_EQ(r.maxSpeed10, 8);
  EXPECT_EQ(r.restoreMark, 1);
  EXPECT_EQ(saved[0].restoreMark, 0) << "each copy serves one section";

  // Ends in the other order match too, and the section takes the copy's direction.
  int n = FindSectByEnds(0, 2, 2, 2);
  ASSERT_NE(n, 0);
  EXPECT_EQ(FindSectByEnds(2, 2, 0, 2), -n);
  n = std::abs(n);
  EXPECT_EQ(FindSectByEnds(1, 1, 2, 2), 0);
  SectionRecord& q = SectionTable[n - 1];
  std::swap(q.endAX, q.endBX);
  std::swap(q.endASide, q.endBSide);
  saved[1].restoreMark = 1;
  q.label = 0;
  RestoreSectAttr(saved);
  EXPECT_EQ(q.label, 4);
  EXPECT_EQ(q.endAX, saved[1].endAX);
  EXPECT_EQ(q.endASide, saved[1].endASide);
}

TEST_F(Sections, ARerouteKeepsItsSettingsOnlyThroughTheSavedCopy) {
  DrawLayout({". . . . ",
              "[ - - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  SectionTable[0].label = 9;
  SectionTable[0].length = 30;
  SectionTable[0].electricBlock = 5;
  SectionRecord* saved = SaveSectTable();
  ASSERT_NE(saved, nullptr);
  // A detour between the same two ends: two cells more.
  DrawLayout({". r 7 . ",
              "[ J L ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  ASSERT_EQ(SectionCount, 1);
  EXPECT_EQ(Sect(1).cellCount, 6);
  EXPECT_EQ(Sect(1).label, 0) << "the old section did not survive the survival test";
  RestoreSectAttr(saved);
  EXPECT_EQ(Sect(1).label, 9);
  EXPECT_EQ(Sect(1).electricBlock, 5);
  EXPECT_EQ(Sect(1).length, 6) << "the length follows the new cell count";
  EXPECT_EQ(Sect(1).cellCount, 6);
}

// Edits keep the old numbers in the cells they leave in place, so only the survival
// test tells an old section from a changed one. The buffer stop at end B (top right)
// becomes a straight that keeps its number and the track runs on over new cells; the
// walk from end A (bottom right) meets the cell under test, the first in the scan,
// before the first new cell.
TEST_F(Sections, AnEditedSectionKeepsItsSettingsOnlyWithItsCellCount) {
  DrawLayout({"r - - - - - - ] . . . ",
              "L - - - - - - ] . . . "}, 11, 2);
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  ASSERT_EQ(SectionCount, 1);
  ASSERT_EQ(Sect(1).cellCount, 16);
  ASSERT_EQ(Sect(1).endBY, 0);
  SectionTable[0].label = 9;
  SectionTable[0].maxSpeed10 = 4;
  SectionTable[0].length = 30;

  // The same cells again: the section survives with its settings.
  RedrawLayout({"r - - - - - - ] . . . ",
                "L - - - - - - ] . . . "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(Sect(1).label, 9);
  EXPECT_EQ(Sect(1).length, 30);

  RedrawLayout({"r - - - - - - - - - ] ",
                "L - - - - - - ] . . . "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  ASSERT_EQ(SectionCount, 1);
  EXPECT_EQ(Sect(1).cellCount, 19);
  EXPECT_EQ(Sect(1).length, 19);
  EXPECT_EQ(Sect(1).label, 0) << "a 16-cell section's settings on a 19-cell one";
  EXPECT_EQ(Sect(1).maxSpeed10, 31);
}

// A lone double curve or shared crossing: both tracks lead nowhere.
TEST_F(Sections, ARebuildOfALoneTwoTrackCellGivesTheSameSections) {
  const char* cells[] = {"X0", "X1", "#0", "#1"};
  for (const char* cell : cells) {
    ResetLayoutTables();
    DrawLayout({cell});
    ASSERT_EQ(BuildSectList(FALSE), BUILD_OK) << cell;
    const int count = SectionCount;
    const std::string numbers = Numbers();
    SectionTable[0].label = 6;
    for (int rebuild = 1; rebuild <= 3; ++rebuild) {
      ASSERT_EQ(BuildSectList(FALSE), BUILD_OK) << cell;
      EXPECT_EQ(SectionCount, count) << cell << " rebuild " << rebuild;
      EXPECT_EQ(Numbers(), numbers) << cell << " rebuild " << rebuild;
      EXPECT_EQ(Sect(1).label, 6) << cell << " rebuild " << rebuild;
    }
  }
}

TEST_F(Sections, TheSurvivalTestOfAnOldSection) {
  DrawLayout({"[ - - ] ",
              ". . . . ",
              "T0. . . "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  ASSERT_EQ(SectionCount, 2);
  PathList* list = AllocPathList();
  EXPECT_EQ(FloodSect(1, list, 2, 0), 0) << "on the walk";
  EXPECT_EQ(list->count, 4);
  ClearPathList(list);
  EXPECT_EQ(FloodSect(1, list, 2, 2), -3) << "not on the walk";
  ClearPathList(list);
  EXPECT_EQ(FloodSect(2, list, 0, 2), 0) << "a turnout is its own end";
  ClearPathList(list);
  EXPECT_EQ(FloodSect(3, list, 0, 0), -1) << "no such old section";
  ClearPathList(list);
  SectionTable[0].cellCount = 5;
  EXPECT_EQ(FloodSect(1, list, 2, 0), -2) << "the cell count changed";
  SectionTable[0].cellCount = 4;
  ClearPathList(list);
  GridCell(2, 0).sectionId = 7;
  EXPECT_EQ(FloodSect(1, list, 0, 0), -3) << "a cell on the way carries another number";
  FreePathList(list);

  WalkRecord next;
  EXPECT_EQ(NextRecPos(&SectionTable[1], next), -1) << "nothing beyond the turnout's end";
}

TEST_F(Sections, DuplicateLabelsAreDroppedFromTheHigherNumber) {
  DrawLayout({"[ ] ",
              ". . ",
              "[ ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  ASSERT_EQ(SectionCount, 2);
  SectionTable[0].label = 6;
  SectionTable[1].label = 6;
  SectionTable[1].labelX = 40;
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(Sect(1).label, 6);
  EXPECT_EQ(Sect(2).label, 0);
  EXPECT_EQ(Sect(2).labelX, 0);
}

TEST_F(Sections, OldNumbersThatThePreviousBuildDidNotMakeAreDropped) {
  DrawLayout({"[ - ] "});
  GridCell(0, 0).sectionId = 900;  // as a corrupt file might leave it
  GridCell(1, 0).sectionId = -5;
  SectionCount = 0;
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(Numbers(), "1 1 1\n");
  EXPECT_EQ(Sect(1).maxSpeed10, 31);
}

TEST_F(Sections, NothingIsLeftNegative) {
  DrawLayout({"[ ] E0"});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  GridCell(2, 0).sectionId = 1;  // a trackless cell carrying a number
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_TRUE(NoNegativeNumbers());
  EXPECT_EQ(GridCell(2, 0).sectionId, 0);
}

TEST_F(Sections, ShownBuildsMarkTheirCells) {
  static std::string events;
  events.clear();
  SectionHooks.invertCell = [](int x, int y) { events += "i" + std::to_string(x) + std::to_string(y) + " "; };
  SectionHooks.redrawCell = [](int x, int y) { events += "r" + std::to_string(x) + std::to_string(y) + " "; };
  SectionHooks.invalidateLayout = [] { events += "done"; };
  DrawLayout({"- ] "});
  ASSERT_EQ(BuildSectList(TRUE), BUILD_OK);
  EXPECT_EQ(events, "r00 i00 i10 done");
  events.clear();
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(events, "");
}

TEST_F(Sections, NewTurnoutsAndDoubleSlipsAndDetectors) {
  DrawLayout({"T0. D0. K0"});
  GridCell(4, 0).label = 17;
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  EXPECT_EQ(Sect(GridCell(0, 0).sectionId).sectKind, SK_TURNOUT_NEW);
  EXPECT_EQ(Sect(GridCell(2, 0).sectionId).sectKind, SK_TURNOUT_KEPT);
  CalcMaxDetectorNo();
  EXPECT_EQ(MaxDetectorNo, 17);
}

}  // namespace
