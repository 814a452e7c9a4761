// Itinerary display and checking: path symbols, the display and its colours,
// the removal, the check of a record against the layout, the turnouts set along
// it and the trains on the shown itinerary.
#include "display/itinerary_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "display/cell_draw.h"
#include "display/dib.h"
#include "display/itineraries.h"
#include "display/itinerary_record.h"
#include "display/layers.h"
#include "display/itinerary_fixture.h"
#include "display/view_fixture.h"
#include "model/catalogue.h"
#include "model/sections.h"
#include "model/topology.h"
#include "test/testapi.h"

namespace {

using plat::test::Pixels;

// Checks an itinerary from its step record to the picture on the layout. The fixture builds a
// record step by step; CheckItinerary completes it with sections, sides, turnout positions and
// reversals, or reports the fault and gives 0. ShowItinerary then walks the completed record,
// writes a colour number into the routeMark of the cells it passes and, when asked, draws them.
// SetItiTurnouts reads the same record, and TrainOnShownIti needs the marks, so in these tests the
// check comes before the display and the display before the question about a train. Trains, grid
// cells and message boxes are shared state that the tests set up and compare.
struct PathMarks : ViewFixture {};

// Sides 3 and 1 are the left and right of a cell, 0 and 2 the vertical pair. The order of entry
// and exit does not matter for a straight: 3 to 1 and 1 to 3 both give orientation 0.
TEST_F(PathMarks, TheSymbolFollowsTheSidesOfThePath) {
  DrawLayout({"- - r ", "  | L "});
  // Replaces the vertical straight of the drawing, so that the path from 3 to 0 has to come out as
  // the second curve type and not as ET_CURVE.
  PutCell(1, 1, ET_CURVE_SECOND, 0);
  struct Case {
    int x, y, entry, exit, type, orientation;
  } cases[] = {
      {0, 0, 3, 1, ET_STRAIGHT, 0}, {0, 0, 1, 3, ET_STRAIGHT, 0}, {0, 0, 0, 2, ET_STRAIGHT, 1},
      {0, 0, 0, 1, ET_CURVE, 0},    {0, 0, 2, 1, ET_CURVE, 1},    {0, 0, 2, 3, ET_CURVE, 2},
      {0, 0, 0, 3, ET_CURVE, 3},    {1, 1, 3, 0, ET_CURVE_SECOND, 3},
      // equal sides or no side: the cell's own symbol
      {2, 0, 1, 1, ET_CURVE, 1},    {2, 1, 5, 0, ET_CURVE, 0},
  };
  for (const Case& c : cases) {
    // Zeroed for every case, so the type, orientation and colour read below can come from this one
    // call only.
    RecordedStep step{};
    EXPECT_EQ(DrawPathMark(window, &step, c.x, c.y, c.entry, c.exit, 251), c.type) << c.x << c.y << c.entry << c.exit;
    EXPECT_EQ(step.pathType, c.type);
    EXPECT_EQ(step.pathOrientation, c.orientation) << c.x << c.y << c.entry << c.exit;
    EXPECT_EQ(step.pathColour, 251);
  }
}

TEST_F(PathMarks, TheRailIsDrawnInThePathColourOverTheCell) {
  DrawLayout({"- - - "});
  Repaint();
  const PackedDib* straight = ElementBitmapTable[ET_STRAIGHT][0][0];
  // The recoloured symbol is a separate bitmap that the caller releases with FreeDib; the table's
  // own symbol is read again below for the comparison.
  PackedDib* mark = RecolourSymbolDib(straight, 249);
  ASSERT_NE(mark, nullptr);
  // ink (index 0) takes the colour, everything else the transparent 255
  const BYTE* from = GetDibPixels(straight);
  const BYTE* to = GetDibPixels(mark);
  int ink = 0;
  for (LONG i = 0; i < straight->header.biHeight * LONG(DibStride(straight->header.biWidth, 8)); ++i) {
    // Rows of a DIB are padded to the stride, and the bytes past the width are no pixels, so they
    // are left out of the comparison.
    if (i % LONG(DibStride(straight->header.biWidth, 8)) >= straight->header.biWidth) continue;
    EXPECT_EQ(to[i], from[i] == 0 ? 249 : 255);
    ink += from[i] == 0;
  }
  // Without any ink the comparisons of pixels would pass on an empty symbol.
  ASSERT_GT(ink, 0) << "the straight rail is drawn in index 0";
  // With no step to record into, the call still draws. The path from 3 to 1 takes the straight
  // unturned, so the picture can be compared with the mark pixel by pixel.
  DrawPathMark(window, nullptr, 1, 0, 3, 1, 249);
  const Pixels image = ImagePixels();
  // the 28 x 28 symbol lies 4 pixels up and left of the cell (20, 0)
  int coloured = 0, other = 0;
  // Starts at row 4 because the four upper rows of a symbol in grid row 0 fall above the image:
  // symbol row 4 is image row 0. Across, symbol column 0 lies at 20 - 4 = 16.
  for (int y = 4; y < 28; ++y)
    for (int x = 0; x < 28; ++x) {
      COLORREF c;
      // Pixels without a colour of their own are skipped, since whatever the cell showed before
      // stays visible there.
      if (SymbolPixel(mark, x, y, c)) (image.at(16 + x, y - 4) == c ? coloured : other)++;
    }
  EXPECT_EQ(other, 0);
  EXPECT_GT(coloured, 0);
  FreeDib(mark);
  EXPECT_EQ(RecolourSymbolDib(nullptr, 1), nullptr);
}

struct ItiCheck : ItineraryFixture {};

TEST_F(ItiCheck, ARingIsCompletedWithSectionsPositionsAndItsLength) {
  MainLoop();
  ASSERT_EQ(CheckItinerary(record, 1), 1);
  EXPECT_EQ(record->valid, 1);
  // Section 1 has 14 cells and the straight between the turnouts 2. The closing loop step names
  // section 1 again but does not add its 14 cells a second time.
  EXPECT_EQ(record->totalCells, 14 + 2 + 2 + 2);
  EXPECT_EQ(record->totalCellsCopy, record->totalCells);
  EXPECT_EQ(S(0).sectionId, 1);
  EXPECT_EQ(S(1).sectionId, 5);
  // Position 1 leads straight on. The ring is run rightwards along the top and so comes back
  // leftwards along the bottom, entering the turnout on side 1 and leaving on side 3.
  EXPECT_EQ(S(1).switchState, 1);
  EXPECT_EQ(S(1).entrySide, 1);
  EXPECT_EQ(S(1).exitSide, 3);
  EXPECT_EQ(S(2).sectionId, 4);
  EXPECT_EQ(S(3).sectionId, 3);
  EXPECT_EQ(S(4).sectionId, 1);
  // The loop arrives at the end of section 1 from which the first step starts, so the train runs
  // on without turning back.
  EXPECT_EQ(S(4).reversing, 0);
  EXPECT_TRUE(plat::test::message_boxes().empty());
}

TEST_F(ItiCheck, AStepAgainstTheTravelIsTurnedAndATurnoutTakesThePositionThatLeadsOn) {
  MainLoop();
  ItineraryStep& s = ItiSteps(record)[2];
  // Cells and sides are swapped together: the step stays consistent in itself and is merely run
  // from the wrong end, which the check may put right instead of refusing.
  std::swap(s.entryX, s.exitX);
  std::swap(s.entrySide, s.exitSide);
  ItiSteps(record)[1].switchState = 2;  // the branch leads into the siding
  ASSERT_EQ(CheckItinerary(record, 1), 1);
  EXPECT_EQ(S(1).switchState, 1);
  // Back in the direction of travel: from cell 4 to cell 3, entered on the right.
  EXPECT_EQ(S(2).entryX, 4);
  EXPECT_EQ(S(2).exitX, 3);
  EXPECT_EQ(S(2).entrySide, 1);
}

TEST_F(ItiCheck, AReversingStepAndAReversingLoop) {
  Make(0, "Shuttle");
  Section(1, false);               // (1, 2) -> (6, 2)
  Turnout(5, 2, 1);
  Section(4, true).reversing = 1;  // stops and comes back
  Turnout(5, 2, 1);
  ItineraryStep& loop = LoopTo(0);  // arrives on 1 by its end A
  // Set to zero so that the 300 ms found in step 0 below must come from the check, which raises
  // the pause of a reversal to that least value.
  loop.pauseMs = 0;
  ASSERT_EQ(CheckItinerary(record, 1), 1);
  EXPECT_EQ(S(2).stopX, 3);  // at the exit cell, the cell beyond the entry leading on
  EXPECT_EQ(S(2).pauseMs, 300u) << "MINIREVWAIT";
  EXPECT_EQ(S(3).entrySide, 3);
  EXPECT_EQ(S(3).exitSide, 1);
  // The train comes back through the turnout to (6, 2), the end by which it left, so section 1 is
  // now run from 6 to 1 and ends in a stop at 1.
  EXPECT_EQ(S(4).reversing, 1);
  EXPECT_EQ(S(4).entryX, 6);
  EXPECT_EQ(S(4).exitX, 1);
  EXPECT_EQ(S(4).stopX, 1);
  // The step the loop leads to gets the value 2, apart from the 1 of a step that itself stops and
  // comes back.
  EXPECT_EQ(S(0).reversing, 2);
  EXPECT_EQ(S(0).stopX, 1);
  EXPECT_EQ(S(0).pauseMs, 300u);
  // without keeping reversals (older files) nothing reverses: the straight is turned round to lead on
  ASSERT_EQ(CheckItinerary(record, 0), 1);
  // The same record is checked a second time, so this also shows that the reversals entered by the
  // first check are taken out again.
  EXPECT_EQ(S(0).reversing, 0);
  EXPECT_EQ(S(2).reversing, 0);
  EXPECT_EQ(S(2).entryX, 3);
  EXPECT_EQ(S(4).reversing, 0);
}

// Reported steps count from 1: spoiling index 2 gives step 3. A bad joint is reported at the step
// before it, with the cell where that step ends, so a wrong step at index 1 gives step 1 at (6,
// 2).
TEST_F(ItiCheck, EachFaultIsReportedAtItsStepAndCell) {
  struct Case {
    const char* what;
    // Takes the fixture and not the record, because MainLoop makes a new record for each case and
    // the member is only then up to date.
    void (*spoil)(ItiCheck&);
    int step, x, y;
  } cases[] = {
      {"cells that end no section", [](ItiCheck& f) { ItiSteps(f.record)[2].exitX = 7; }, 3, 7, 2},
      {"a step not joined to the next", [](ItiCheck& f) { ItiSteps(f.record)[1] = ItiSteps(f.record)[2]; }, 1, 6, 2},
      {"a turnout leading to neither end of the next step",
       [](ItiCheck& f) { ItiSteps(f.record)[2] = ItiSteps(f.record)[0]; }, 2, 5, 2},
      {"a loop link beyond the loop step", [](ItiCheck& f) { ItiSteps(f.record)[4].nextStep = 5000; }, 5, 1, 2},
      {"a loop onto itself off a section", [](ItiCheck& f) {
         ItineraryStep& s = ItiSteps(f.record)[2];
         s.nextStep = 2;
         s.exitY = 1;
       }, 3, 3, 1},
  };
  for (const Case& c : cases) {
    // Throws away the record spoiled by the case before, so that a single fault is present at a
    // time.
    ReleaseAllItineraries();
    MainLoop();
    c.spoil(*this);
    // The list of boxes keeps growing through the test, so the cases count from its present size.
    const size_t before = plat::test::message_boxes().size();
    EXPECT_EQ(CheckItinerary(record, 1), 0) << c.what;
    EXPECT_EQ(record->valid, 0) << c.what;
    EXPECT_EQ(ItiErrorStep, c.step) << c.what;
    const auto boxes = plat::test::message_boxes();
    ASSERT_EQ(boxes.size(), before + 1) << c.what;
    char expected[128];
    std::snprintf(expected, sizeof expected, "The itinerary 'Main' is not valid : Error at element or section @ %d,%d", c.x, c.y);
    EXPECT_EQ(boxes.back().text, expected) << c.what;
    EXPECT_EQ(boxes.back().caption, "Sorry");
  }
  // two steps: refused without a word, the flag untouched
  ReleaseAllItineraries();
  MainLoop();
  record->stepCount = 2;
  record->valid = 1;
  const size_t before = plat::test::message_boxes().size();
  EXPECT_EQ(CheckItinerary(record, 1), 0);
  // Here the flag still says valid although the check gave 0, so a caller has to go by the
  // returned value.
  EXPECT_EQ(record->valid, 1);
  EXPECT_EQ(plat::test::message_boxes().size(), before);
}

// Round the ring by the siding, then round it again by the straight: the ring's
// second pass takes the next colour, the siding keeps the first.
struct ItiDisplay : ItiCheck {
  // The display needs a completed record, hence the check here; the repaint gives the tests a
  // picture without any path to compare with.
  void SetUp() override {
    ItineraryFixture::SetUp();
    Make(0, "Eight");
    Section(1, false);
    Turnout(5, 2, 2);
    Section(2, true);
    Turnout(2, 2, 2);
    Section(1, false);
    Turnout(5, 2, 1);
    Section(4, true);
    Turnout(2, 2, 1);
    LoopTo(0);
    ASSERT_EQ(CheckItinerary(record, 1), 1);
    Repaint();
  }
  // 255 stands for a cell without a mark; other values are the place of the colour in
  // PathColourTable.
  static BYTE Mark(int x, int y) { return GridCell(x, y).routeMark; }
  // Pixels of the cell in the colour that palette index gives the layer.
  static int InkOf(const Pixels& image, int x, int y, BYTE index) {
    // A symbol recoloured with the wanted index serves to find the RGB value that the index ends
    // up as; its first visible pixel is enough.
    PackedDib* probe = RecolourSymbolDib(ElementBitmapTable[ET_STRAIGHT][0][0], index);
    COLORREF colour = 0;
    for (int py = 0; py < 28 && !colour; ++py)
      for (int px = 0; px < 28; ++px)
        if (SymbolPixel(probe, px, py, colour)) break;
    FreeDib(probe);
    int n = 0;
    for (int py = 0; py < 20; ++py)
      for (int px = 0; px < 20; ++px) n += image.at(20 * x + px, 20 * y + py) == colour;
    return n;
  }
};

TEST_F(ItiDisplay, TheSecondPassTakesTheNextColourAndMarkingOnlyKeepsThem) {
  const Pixels before = ImagePixels();
  // The two globals tell the rest of the display which itinerary is up; the test sets them itself
  // before the call and HideItineraries clears ItineraryShown later.
  CurrentIti = 0;
  ItineraryShown = TRUE;
  ASSERT_EQ(ShowItinerary(window, 0, TRUE, FALSE), 1);
  EXPECT_FALSE(ItiDisplayBusy);
  EXPECT_EQ(Mark(3, 1), 0) << "the siding, passed once";
  EXPECT_EQ(Mark(3, 0), 1) << "the ring, passed twice";
  EXPECT_EQ(Mark(0, 1), 1);
  EXPECT_EQ(Mark(3, 2), 1) << "the straight, after the second pass began";
  EXPECT_EQ(Mark(1, 1), 255) << "no track";
  const Pixels shown = ImagePixels();
  SavePicture(shown, "itinerary_shown");
  EXPECT_GT(InkOf(shown, 3, 1, PathColourTable[0]), 0);
  EXPECT_GT(InkOf(shown, 3, 0, PathColourTable[1]), 0);
  // The later pass is drawn over the earlier one, so nothing of the first colour remains on the
  // ring.
  EXPECT_EQ(InkOf(shown, 3, 0, PathColourTable[0]), 0);
  const auto messages = plat::test::message_boxes().size();

  // marking again without drawing keeps every colour
  std::vector<BYTE> marks;
  // If marking started from the marks already there, a repeat would count as a further pass and
  // move the colours on; the copy of the whole grid would show it.
  for (int i = 0; i < GRID_CELLS; ++i) marks.push_back(LayoutGrid[i].routeMark);
  ASSERT_EQ(ShowItinerary(window, 0, FALSE, FALSE), 1);
  for (int i = 0; i < GRID_CELLS; ++i) EXPECT_EQ(LayoutGrid[i].routeMark, marks[size_t(i)]) << i;
  EXPECT_EQ(plat::test::message_boxes().size(), messages);

  // removal: no mark left, the cells drawn as they were
  HideItineraries(window);
  EXPECT_FALSE(ItineraryShown);
  EXPECT_FALSE(ItiDisplayBusy);
  EXPECT_EQ(Marked(), 0);
  const Pixels after = ImagePixels();
  int changed = 0;
  for (size_t i = 0; i < after.px.size(); ++i) changed += after.px[i] != before.px[i];
  EXPECT_EQ(changed, 0);
  // an empty slot, a slot beyond the table
  EXPECT_EQ(ShowItinerary(window, 1, TRUE, FALSE), 0);
  EXPECT_EQ(ShowItinerary(window, 80, TRUE, FALSE), 0);
}

TEST_F(ItiDisplay, TheAnimationDrawsACellEvery20msAndHoldsTheTickMeanwhile) {
  plat::test::clock_manual(100000);
  std::atomic<int> result{-1};
  // The animated display returns only after its last cell, so it runs on its own thread while this
  // one moves the clock.
  std::thread show([&] { result = ShowItinerary(window, 0, TRUE, TRUE); });
  // The first cell appears before any time has passed. From here to the join the checks must not
  // leave the test, as destroying a thread that is still joinable ends the program.
  EXPECT_TRUE(plat::test::wait_until([&] { return Marked() == 1; }));
  EXPECT_TRUE(ItiDisplayBusy);
  for (int n = 2; n <= 4; ++n) {
    plat::test::clock_advance(20);
    EXPECT_TRUE(plat::test::wait_until([&] { return Marked() == n; })) << n;
  }
  EXPECT_TRUE(ItiDisplayBusy);
  // Must come before the join: with the clock still held by hand the display would wait for time
  // that no longer moves.
  plat::test::clock_real();  // the rest at its own pace
  show.join();
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(ItiDisplayBusy);
  // Section 1 with 14 cells, a turnout, the siding with 4, the other turnout and the straight with
  // 2 make 22. Section 1 is run twice but its cells count once.
  EXPECT_EQ(Marked(), 14 + 1 + 4 + 1 + 2) << "every cell of the track";
}

TEST_F(ItiDisplay, APathRunningOffTheTrackEndsTheDisplayWithZero) {
  // The gap is made after the check in SetUp has passed, so it is the walk over the cells that
  // meets it. The busy flag has to be cleared on this way out too.
  GridCell(4, 0).elementType = ET_EMPTY;  // a gap in the ring
  GridCell(4, 0).elementKind = EK_NONE;
  EXPECT_EQ(ShowItinerary(window, 0, TRUE, FALSE), 0);
  EXPECT_FALSE(ItiDisplayBusy);
}

TEST_F(ItiCheck, TurnoutsAreSetAlongTheItineraryButNotUnderATrainNorInManualMode) {
  MainLoop();
  ASSERT_EQ(CheckItinerary(record, 1), 1);
  struct Case {
    const char* what;
    BYTE control, train;
    int state, boxes;
  } cases[] = {
      {"set", 2, 0, 1, 0},
      {"set, control mode 3 with the run mark", 3 | 0x04, 0, 1, 0},
      {"manual only: left alone", 1, 0, 2, 0},
      {"under a train: reported once, left alone", 2, 7, 2, 1},
  };
  for (const Case& c : cases) {
    LayoutCell& t = GridCell(5, 2);
    t.label = 4;
    t.controlFlags = c.control;
    // The record wants position 1, so starting from 2 makes a change visible; a 2 afterwards means
    // that the turnout was left alone.
    t.state = 2;
    t.trainA = c.train;
    // Keeps the second turnout of the ring out of the count of boxes and changes.
    GridCell(2, 2).state = 1;  // already in its position
    const size_t before = plat::test::message_boxes().size();
    SetItiTurnouts(0);
    EXPECT_EQ(t.state, c.state) << c.what;
    const auto boxes = plat::test::message_boxes();
    ASSERT_EQ(boxes.size(), before + size_t(c.boxes)) << c.what;
    if (c.boxes) {
      EXPECT_EQ(boxes.back().text, "Switch under the train not correctly positionned");
    }
  }
}

TEST_F(ItiCheck, AfterReadingTrainsLeaveTheItinerariesThatFailTheCheck) {
  MainLoop(0);
  // The second call leaves the fixture's record on slot 1, which is the one renamed and spoiled
  // below; slot 0 stays good.
  MainLoop(1);
  std::strcpy(record->name, "Broken");
  ItiSteps(record)[2].exitX = 7;
  PlaceTrain(2, 0, {1}, 0, 3, 0, 3, 1);
  std::strcpy(TrainTable[2].name, "Goods");
  TrainTable[2].itinerary = 1;
  PlaceTrain(3, 4, {1}, 0, 4, 0, 3, 1);
  std::strcpy(TrainTable[3].name, "Local");
  TrainTable[3].itinerary = 0;
  TrainTable[5].itinerary = 0;  // no name: not a train
  TrainTable[5].lengthCells = 9;
  const size_t before = plat::test::message_boxes().size();
  CheckAllItineraries(1);
  EXPECT_EQ(TrainTable[2].itinerary, -1);
  EXPECT_EQ(TrainTable[3].itinerary, 0);
  EXPECT_EQ(TrainTable[5].itinerary, -1);
  EXPECT_EQ(TrainTable[5].lengthCells, 0);
  EXPECT_EQ(ItineraryTable[0]->valid, 1);
  EXPECT_EQ(ItineraryTable[1]->valid, 0);
  const auto boxes = plat::test::message_boxes();
  // One box for the faulty itinerary and one for the train taken off it. The text counts
  // itineraries from 1, so slot 1 is called 2, while the train keeps its table number.
  ASSERT_EQ(boxes.size(), before + 2);
  EXPECT_EQ(boxes.back().text, "The train 2 'Goods' is no more on its itinerary 2 'Broken'");
}

TEST_F(ItiCheck, ATrainIsOnTheShownItineraryOnlyWhenItTravelsWithIt) {
  MainLoop();
  ASSERT_EQ(CheckItinerary(record, 1), 1);
  PlaceTrain(2, 0, {1}, 0, 3, 0, 3, 1);  // rightwards along the top, as the first step runs
  PlaceTrain(3, 4, {1}, 0, 4, 0, 1, 3);  // leftwards
  EXPECT_EQ(TrainOnShownIti(2), 0) << "nothing shown";
  CurrentIti = 0;
  ItineraryShown = TRUE;
  EXPECT_EQ(TrainOnShownIti(2), 0) << "no mark under the train";
  // Marks without drawing are enough: the answer for a train depends on the marks in the grid and
  // not on the picture.
  ASSERT_EQ(ShowItinerary(window, 0, FALSE, FALSE), 1);
  EXPECT_EQ(TrainOnShownIti(2), 1);
  // Train 3 stands on marked cells too, but enters by 1 and leaves by 3, against the first step.
  EXPECT_EQ(TrainOnShownIti(3), 0);
  TrainTable[2].placed = 0;
  EXPECT_EQ(TrainOnShownIti(2), 0);
}

}  // namespace
