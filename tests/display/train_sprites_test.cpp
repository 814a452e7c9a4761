// Train sprites: the table of positions and directions worked out from the
// arc, and vehicles drawn on the screen from their car records.
#include "engine/train_sprites.h"

#include <gtest/gtest.h>

#include <atomic>

#include "display/cell_draw.h"
#include "display/dib.h"
#include "display/graphics.h"
#include "display/layers.h"
#include "display/view_fixture.h"
#include "engine/train_commands.h"
#include "model/layout_file.h"
#include "ui/commands.h"
#include "ui/startup.h"

namespace {

using plat::test::Pixels;

struct Trains : ViewFixture {
  // Set in the constructor because ViewFixture::SetUp reads the flag to decide whether to load the
  // sprites.
  Trains() { withSprites = true; }
  void SetUp() override {
    ViewFixture::SetUp();
    ManualMode = TRUE;
    BackgroundId = CMD_BG_WHITE;
  }
  void TearDown() override {
    ManualMode = FALSE;
    TrainMarkerShown = FALSE;
    // The marker and both selections are globals that change what DrawTrain paints, so they must
    // not reach the next test.
    SelectedTrain = PreviousSelectedTrain = 0;
    ViewFixture::TearDown();
  }
  // Train 1 of one vehicle at a cell.
  CarRecord& Car(int x, int y, int entry, int exit, int sub, BYTE type = CAR_STEAM, BYTE colour = 0) {
    // PlaceTrain clears the car record, so the sub-step has to be set after it. The result refers
    // to CarList[0], and a later call writes over the same car.
    PlaceTrain(1, 0, {type}, colour, x, y, entry, exit);
    CarList[0].subStep = static_cast<signed char>(sub);
    return CarList[0];
  }
};

// The centre of a table entry's sprite, for the type-1 frame of its orientation.
POINT Centre(const CarPathEntry& e) {
  // A table entry holds the top left corner of the sprite relative to the cell. For x = 5, y = -9
  // and a 12 x 17 sprite the centre is (5 + 6, -9 + 8) = (11, -1).
  const SpriteSize s = TrainSpriteSize(1, e.orientation);
  return POINT{e.x + s.width / 2, e.y + s.height / 2};
}

TEST_F(Trains, ThePathTableFollowsTheStraightsTheArcAndItsCorrections) {
  for (int e = 0; e < 4; ++e)
    for (int x = 0; x < 4; ++x) {
      // Sides count clockwise from 0 at the top. The same side twice has no class, left-right is 0
      // and top-bottom is 2. Of the curves, top-right and bottom-left (sums 1 and 5) share class
      // 1; the other two pairs, both with sum 3, share class 3.
      const int expected = e == x ? -1 : (e + x) % 2 == 0 ? (e % 2 ? 0 : 2) : (e + x == 1 || e + x == 5) ? 1 : 3;
      EXPECT_EQ(SidePairClass[e][x], expected) << e << "," << x;
    }
  struct Case {
    int entry, exit, sub, variant, orientation, cx, cy;
  };
  // Orientations run from 0 to 31: 0 points left, 8 up, 16 right and 24 down. From left to right
  // the centre's x equals the sub-step; the other way sub-step 5 lies at 20 - 5 = 15. Variant 1 of
  // a curve is the diagonal, with heading 20 halfway between right and down.
  const Case cases[] = {
      {3, 1, 0, 0, 16, 0, 10},   {3, 1, 13, 1, 16, 13, 10}, {1, 3, 5, 0, 0, 15, 10},  {0, 2, 19, 0, 24, 10, 19},
      {2, 0, 4, 1, 8, 10, 16},
      {0, 1, 0, 0, 23, 11, -1},  {0, 1, 13, 0, 16, 20, 9},  {3, 0, 0, 0, 15, 0, 8},
      // corrected entries
      {1, 0, 13, 0, 8, 10, 0},   {2, 1, 13, 0, 16, 20, 10}, {3, 2, 13, 0, 24, 9, 20}, {2, 3, 13, 0, 0, 0, 10},
      {0, 3, 13, 0, 0, 0, 9},    {1, 2, 0, 0, 31, 21, 11},  {3, 0, 13, 0, 8, 9, 0},
      // a diagonal run: straight from side middle to side middle at 45 degrees
      {0, 1, 0, 1, 20, 10, 0},   {0, 1, 1, 1, 20, 11, 1},   {0, 1, 13, 1, 20, 19, 9}, {1, 0, 13, 1, 4, 11, 1},
      {3, 2, 7, 1, 20, 5, 15},
  };
  for (const Case& c : cases) {
    // The second index is the class of the side pair and not the exit side, so the lookup goes
    // through SidePairClass.
    const CarPathEntry& p = CarPathTable[c.entry][SidePairClass[c.entry][c.exit]][c.sub][c.variant];
    EXPECT_EQ(p.orientation, c.orientation) << c.entry << "," << c.exit << "," << c.sub << "," << c.variant;
    EXPECT_EQ(Centre(p).x, c.cx) << c.entry << "," << c.exit << "," << c.sub << "," << c.variant;
    EXPECT_EQ(Centre(p).y, c.cy) << c.entry << "," << c.exit << "," << c.sub << "," << c.variant;
  }
  const CarPathEntry& first = CarPathTable[0][1][0][0];
  EXPECT_EQ(first.x, 5) << "a 12 x 17 sprite";
  EXPECT_EQ(first.y, -9);
  // the heading wraps from 31 to 0 at the end of the last quarter of the turn
  EXPECT_EQ(CarPathRaw[0][3][12][0].orientation, 31);
  // CarPathRaw takes the exit side itself as its second index, where CarPathTable takes the class.
  EXPECT_EQ(CarPathRaw[0][3][13][0].orientation, 0);
  EXPECT_EQ(CarPathRaw[3][0][13][0].orientation, 8);
  EXPECT_EQ(CarPathRaw[0][1][14][0].orientation, NO_ORIENTATION) << "a curve has 14 sub-steps";
  // Entering and leaving by the same side is no path, so the entry stays marked as unused.
  EXPECT_EQ(CarPathRaw[2][2][3][0].orientation, NO_ORIENTATION);
}

// What the screen should show: the image layer with the vehicle's sprite over it.
Pixels WithSprite(Pixels p, const CarRecord& c) {
  // Type, colour and orientation come from the car record, which DrawTrain may change, so the
  // expected picture must be built after the drawing.
  const CompactImage* image = TrainSprite(c.carType, c.colour, c.spriteOrient);
  const std::vector<int> px = DecodeRle(CompactData(image), image->dataSize, image->width, image->height);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const int v = px[size_t(y) * image->width + size_t(x)];
      // Sprite rows are stored bottom first, hence the flip from y to height - 1 - y. The cast to
      // SHORT keeps places left of or above the view negative.
      const int sx = SHORT(c.spriteX) + x, sy = SHORT(c.spriteY) + image->height - 1 - y;
      // A value of -1 marks a transparent pixel. Sprites may also reach past the edge of the
      // picture, and that part is left out.
      if (v < 0 || sx < 0 || sy < 0 || sx >= p.width || sy >= p.height) continue;
      const RGBQUAD q = SpriteDibHeader.colors[v];
      p.px[size_t(sy) * p.width + size_t(sx)] = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
  return p;
}

Pixels Client(HWND w, int width, int height) { return plat::test::crop(ScreenPixels(w), RECT{0, 0, width, height}); }

TEST_F(Trains, AVehicleIsDrawnOnItsCellAndMovesWithoutATrail) {
  DrawLayout({"- - - - - - - - ", "- - - - - - - - ", "- - - - - - - - "});
  Repaint();
  CarRecord& car = Car(3, 1, 3, 1, 10);
  car.spriteX = car.spriteY = 0;  // nothing drawn yet: only the place is noted
  const Pixels plain = Client(window, 320, 60);
  DrawTrain(1);
  EXPECT_EQ(plat::test::count_diff(Client(window, 320, 60), plain), 0);
  EXPECT_EQ(car.spriteOrient, 16) << "moving right";
  EXPECT_EQ(GridCell(3, 1).trainA, 1) << "the cell knows its train";
  // The image layer holds no trains, so anything left behind by an earlier drawing would differ
  // from this picture plus one sprite.
  const Pixels image = plat::test::crop(ImagePixels(), RECT{0, 0, 320, 60});
  for (int sub = 10; sub < 20; ++sub) {
    car.subStep = static_cast<signed char>(sub);
    DrawTrain(1);
    const POINT c = Centre(CarPathTable[3][0][sub][0]);
    // Column 3 begins at 3 * 20 = 60, so at sub-step 10 the centre lies at x = 70.
    EXPECT_EQ(SHORT(car.spriteX) + TrainSpriteSize(1, 16).width / 2, 60 + c.x);
    EXPECT_EQ(plat::test::count_diff(Client(window, 320, 60), WithSprite(image, car)), 0) << "sub-step " << sub;
  }
  // on into the next cell, then reversed: the locomotive of a reversed train moving right points left
  car.x = 4;
  // Sub-step 0 of column 4 has its centre at x = 80, one pixel on from sub-step 19 of column 3, so
  // the movement runs on across the border.
  car.subStep = 0;
  DrawTrain(1);
  EXPECT_EQ(plat::test::count_diff(Client(window, 320, 60), WithSprite(image, car)), 0);
  // Reversing turns the picture by half of the 32 orientations, from 16 to 0, though the car still
  // moves right.
  TrainTable[1].reversed = 1;
  DrawTrain(1);
  EXPECT_EQ(car.spriteOrient, 0);
  EXPECT_EQ(plat::test::count_diff(Client(window, 320, 60), WithSprite(image, car)), 0) << "the turned picture replaces the old";
}

TEST_F(Trains, AColourWithoutSpritesFallsBackToTheLowestThatHasOne) {
  DrawLayout({"- - - - - - ", "- - - - - - "});
  Repaint();
  struct Case { BYTE type, colour, drawn; };
  // The third value is the colour expected after drawing, which DrawTrain writes back into the car
  // record. The first case asks for 0 and gets 1.
  for (const Case& c : {Case{CAR_CAR, 0, 1}, Case{CAR_STEAM, 8, 0}, Case{CAR_TRUCK, 0, 3}, Case{CAR_TGV, 3, 1}}) {
    CarRecord& car = Car(2, 1, 3, 1, 5, c.type, c.colour);
    DrawTrain(1);
    EXPECT_EQ(car.colour, c.drawn) << int(c.type) << " in " << int(c.colour) << ", kept from then on";
    // A noted place shows that the car was drawn with the substitute and not passed over.
    EXPECT_NE(car.spriteX, SPRITE_NONE);
  }
}

TEST_F(Trains, OnADiagonalRunOfCurvesAVehicleKeepsItsHeadingOnAStraightLine) {
  DrawLayout({
      "              ",
      "  L 7         ",
      "    L 7       ",
      "      L 7     ",
      "        L     ",
  });
  Repaint();
  struct Step { int x, y, entry, exit, sub; };
  // The run alternates curves entered from the top and left by the right side with curves entered
  // from the left and left by the bottom, so the path descends at 45 degrees.
  const Step steps[] = {{2, 2, 0, 1, 3}, {2, 2, 0, 1, 9}, {3, 2, 3, 2, 2}, {3, 2, 3, 2, 12}, {3, 3, 0, 1, 6}};
  for (const Step& s : steps) {
    CarRecord& car = Car(s.x, s.y, s.entry, s.exit, s.sub);
    DrawTrain(1);
    EXPECT_EQ(car.spriteOrient, 20) << s.x << "," << s.y << " at " << s.sub;
    const SpriteSize z = TrainSpriteSize(1, 20);
    const int cx = SHORT(car.spriteX) + z.width / 2, cy = SHORT(car.spriteY) + z.height / 2;
    // The line runs from (50, 40), the top middle of cell (2, 2), to (80, 70), the right middle of
    // cell (3, 3); at both ends y is x - 10.
    EXPECT_EQ(cy, cx - 10) << "on the line from the top of (2, 2) to the right of (3, 3)";
  }
  // past the middle of the last curve of the run nothing of its class follows: the arc
  CarRecord& last = Car(4, 4, 0, 1, 10);
  DrawTrain(1);
  // Variant 0 is the arc. The second index, 1, is the class for top to right, which here has the
  // same value as the exit side.
  EXPECT_EQ(last.spriteOrient, CarPathTable[0][1][10][0].orientation);
  EXPECT_NE(last.spriteOrient, 20);
}

TEST_F(Trains, TheSelectedTrainWearsAHaloThatGoesWhenAnotherIsSelected) {
  DrawLayout({"- - - - - - ", "- - - - - - ", "- - - - - - "});
  Repaint();
  CarRecord& car = Car(2, 1, 3, 1, 8);
  DrawTrain(1);
  TrainMarkerShown = TRUE;
  SelectedTrain = 1;
  DrawTrain(1);
  const COLORREF ring = RGB(0, 255, 0);
  EXPECT_GT(plat::test::count_color(Client(window, 240, 60), ring), 10);
  SelectedTrain = 2;
  // DrawTrain takes the halo off the train named here and then sets the variable back to 0, as
  // checked below.
  PreviousSelectedTrain = 1;
  DrawTrain(1);
  EXPECT_EQ(plat::test::count_color(Client(window, 240, 60), ring), 0);
  EXPECT_EQ(PreviousSelectedTrain, 0);
  (void)car;
}

TEST_F(Trains, AVehiclePassesUnderTheCrossingTrackOfItsParity) {
  for (BYTE orientation : {BYTE(1), BYTE(0)}) {
    // Both passes use the same cells and the same train, so the tables are emptied before the
    // second layout is put in.
    ResetLayoutTables();
    DrawLayout({"- - - - - ", "- - #0- - ", "- - - - - "});
    GridCell(2, 1).orientation = orientation;
    // The orientation was changed after the layout was filled in, so the crossing has to be
    // painted again before the reference picture is taken.
    Repaint();
    const Pixels before = Client(window, 200, 60);
    CarRecord& car = Car(2, 1, 3, 1, 10);
    DrawTrain(1);
    const Pixels after = Client(window, 200, 60);
    // Cell (2, 1) covers x from 40 to 60 and y from 20 to 40, so this is a square of 12 pixels
    // around its centre (50, 30).
    const RECT centre{44, 24, 56, 36};
    const int changed = plat::test::count_diff(plat::test::crop(after, centre), plat::test::crop(before, centre));
    if (orientation == 1)
      EXPECT_EQ(changed, 0) << "the centre of the crossing is put back over the vehicle";
    else
      EXPECT_GT(changed, 0);
    // Shows that the vehicle was drawn at all, since an unchanged centre alone would also fit a
    // drawing that did nothing.
    EXPECT_GT(plat::test::count_diff(after, before), 0);
    (void)car;
  }
}

TEST_F(Trains, ADraggedTrainLiesInAStraightLineFromThePointer) {
  DrawLayout({"- - - - - - - - ", "- - - - - - - - ", "- - - - - - - - "});
  Repaint();
  // Placed at (0, 0) and entered from the left, the two cars behind get columns -1 and -2. That
  // doesn't matter here, as the dragging gives the cars new cells before they are checked.
  PlaceTrain(1, 0, {CAR_STEAM, CAR_CAR, CAR_CAR}, 1, 0, 0, 3, 1);
  HDC dc = GetDC(window);
  EXPECT_EQ(ShowDraggedTrain(dc, 1, 65, 30, 4, FALSE), 0) << "no fifth direction";
  // x = 65 is column 3, sub-step 5, and y = 30 is row 1. The others follow at 20 pixels each, in
  // columns 2 and 1 with the same sub-step.
  ASSERT_EQ(ShowDraggedTrain(dc, 1, 65, 30, 2, FALSE), 1);  // moving right: the others to the left
  for (int k = 0; k < 3; ++k) {
    const CarRecord& c = CarList[k];
    EXPECT_EQ(c.x, 3 - k);
    EXPECT_EQ(c.y, 1);
    EXPECT_EQ(c.entrySide, 3);
    EXPECT_EQ(c.exitSide, 1);
    EXPECT_EQ(c.subStep, 5);
    EXPECT_EQ(c.spriteOrient, 16);
    EXPECT_EQ(SHORT(c.spriteX), 20 * (3 - k) + CarPathRaw[3][1][5][1].x);
  }
  const Pixels image = plat::test::crop(ImagePixels(), RECT{0, 0, 320, 60});
  Pixels expected = image;
  for (int k = 0; k < 3; ++k) expected = WithSprite(expected, CarList[k]);
  EXPECT_EQ(plat::test::count_diff(Client(window, 320, 60), expected), 0);
  // dragged on, keeping the pictures: the old ones are put back, moving up now
  ASSERT_EQ(ShowDraggedTrain(dc, 1, 125, 25, 1, TRUE), 1);
  // Built again from the bare layer, so any remains of the first position would count as
  // differences.
  expected = image;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(CarList[k].x, 6);
    EXPECT_EQ(CarList[k].y, 1 + k) << "the others below";
    // y = 25 is 5 pixels below the top of row 1. Moving up, sub-steps count from the bottom, which
    // gives 19 - 5 = 14.
    EXPECT_EQ(CarList[k].subStep, 19 - 5);
    // The last car is in row 3, below the 60 pixels compared; WithSprite drops the pixels that
    // fall outside.
    expected = WithSprite(expected, CarList[k]);
  }
  EXPECT_EQ(plat::test::count_diff(Client(window, 320, 60), plat::test::crop(expected, RECT{0, 0, 320, 60})), 0);
  ReleaseDC(window, dc);
}

// Counted on the timer's thread and read by the test's own, hence atomic.
std::atomic<int> TimerDraws{0};
const PackedDib* DeviceDib = nullptr;

// Runs on the multimedia timer's thread, so its drawing can fall in the middle of a Repaint on the
// test's thread.
void CALLBACK DrawFromTimer(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  RedrawDevice(MainWindow, DeviceDib, 2, 1);
  DrawTrain(1);
  ++TimerDraws;
}

TEST_F(Trains, DevicesAndTrainsDrawnFromTheTimerDuringFullRebuildsDoNoHarm) {
  DrawLayout({"- - S0- - - - - ", "- - - - - - - - "});
  Repaint();
  DeviceDib = ElementBitmapTable[ET_SIGNAL][0][0];
  Car(4, 1, 3, 1, 3);
  TimerDraws = 0;
  const UINT timer = timeSetEvent(1, 1, DrawFromTimer, 0, TIME_PERIODIC);
  ASSERT_NE(timer, 0u);
  // Goes on until there were at least 40 rebuilds and at least 20 timer draws, so that a slow
  // timer still gets to overlap with the painting.
  for (int i = 0; i < 40 || TimerDraws < 20; ++i) {
    Repaint();
    // The remainder keeps the sub-step within the 20 of a straight cell.
    CarList[0].subStep = static_cast<signed char>(i % 20);
  }
  // Has to come before TearDown, which frees the sprites and the window the callback draws with.
  timeKillEvent(timer);
  EXPECT_GE(TimerDraws, 20);
  EXPECT_FALSE(RedrawBusy);
}

}  // namespace
