// Tunnel shading: the mask each cell takes, and the runs between tunnel
// elements darkened on the screen and marked in the grid.
#include "display/tunnels.h"

#include <gtest/gtest.h>

#include "display/cell_draw.h"
#include "display/layers.h"
#include "display/view_fixture.h"
#include "model/config.h"
#include "ui/commands.h"

namespace {

using plat::test::Pixels;

struct Tunnels : ViewFixture {
  void TearDown() override {
    // Both switches are globals that decide whether a repaint shades, so they are put back for the
    // tests that follow.
    Parameters.ShadeTunnels = 0;
    DesignMode = FALSE;
    ViewFixture::TearDown();
  }
};

TEST_F(Tunnels, EachCellTakesTheMaskOfItsPathAndKind) {
  struct Case {
    const char* what;
    BYTE type, orientation;
    int entry, exit, slot;
  };
  // Straight paths take slot 0 across and 1 down, and an ET_CURVE takes slots 4 to 7. The other
  // elements with a curved path listed here take slot 0, the mask for a straight across. Crossings
  // use 8 to 11, chosen by orientation and direction. A path without two different sides gives -1.
  const Case cases[] = {
      {"straight across", ET_STRAIGHT, 0, 3, 1, 0},
      {"straight down", ET_STRAIGHT, 1, 0, 2, 1},
      {"curve top-right", ET_CURVE, 0, 0, 1, 4},
      {"curve right-bottom", ET_CURVE, 1, 1, 2, 5},
      {"curve bottom-left", ET_CURVE, 2, 3, 2, 6},
      {"curve left-top", ET_CURVE, 3, 0, 3, 7},
      {"turnout on its curve", ET_TURNOUT, 0, 1, 0, 0},
      {"second curve cell", ET_CURVE_SECOND, 0, 0, 1, 0},
      {"double curve", ET_DOUBLE_CURVE, 0, 0, 1, 0},
      {"crossing, even, across", ET_CROSSING_SHARED, 0, 1, 3, 10},
      {"crossing, even, down", ET_CROSSING_SHARED, 0, 0, 2, 8},
      {"crossing, odd, across", ET_CROSSING_SHARED, 1, 1, 3, 9},
      {"crossing, odd, down", ET_CROSSING_SHARED, 1, 2, 0, 11},
      {"same side twice", ET_STRAIGHT, 0, 1, 1, -1},
      {"no side", ET_STRAIGHT, 0, -1, 1, -1},
  };
  for (const Case& c : cases) {
    PutCell(2, 2, c.type, c.orientation);
    EXPECT_EQ(FuzzMaskSlot(2, 2, c.entry, c.exit), c.slot) << c.what;
  }
  PutCell(2, 2, ET_CROSSING, 0);
  // The type stays ET_CROSSING while the kind is that of a shared crossing, so the kind alone must
  // not be enough for a mask.
  GridCell(2, 2).elementKind = EK_CROSSING_SHARED;
  EXPECT_EQ(FuzzMaskSlot(2, 2, 1, 3), -1) << "another type of that kind draws nothing";
  // Different slots may share one mask, so the pointers are compared and not the slot numbers.
  EXPECT_EQ(FuzzMaskTable[8], FuzzMaskTable[10]);
  EXPECT_EQ(FuzzMaskTable[0], FuzzMaskTable[3]);
  EXPECT_NE(FuzzMaskTable[9], nullptr);
}

// Tests one bit, so other bits in shadeMark do not count as a mark.
bool Marked(int x, int y) { return GridCell(x, y).shadeMark & SHADE_MARK; }

TEST_F(Tunnels, RunsBetweenTunnelElementsAreDarkenedOnTheScreenOnly) {
  DrawLayout({
      "N1- - - N1      ",
      "                ",
      "N1- 7           ",
      "    |           ",
      "    v           ",
      "                ",
      "N1- T0- N1      ",
  });
  // A value other than 0, so that shading which wrote over the turnout's state would be noticed.
  GridCell(2, 6).state = 2;
  BackgroundId = CMD_BG_WHITE;
  Repaint();
  // Both pictures are taken before shading is switched on and serve as the reference for the
  // checks below.
  const Pixels plain = ScreenPixels(window), image = ImagePixels();
  Parameters.ShadeTunnels = 1;
  Repaint();
  const Pixels shaded = ScreenPixels(window);
  EXPECT_EQ(plat::test::count_diff(ImagePixels(), image), 0) << "the layers stay as they were";
  // The second run has no tunnel element at its far end: it follows the curve down and stops with
  // the last element, at (2, 4), which is marked too.
  const std::pair<int, int> inside[] = {{1, 0}, {2, 0}, {3, 0}, {1, 2}, {2, 2}, {2, 3}, {2, 4}, {1, 6}, {2, 6}};
  for (auto [x, y] : inside) EXPECT_TRUE(Marked(x, y)) << x << "," << y;
  for (auto [x, y] : {std::pair{0, 0}, {4, 0}, {0, 2}, {0, 6}, {5, 0}, {3, 2}}) EXPECT_FALSE(Marked(x, y)) << x << "," << y;
  EXPECT_EQ(GridCell(2, 6).state, 2) << "the turnout keeps its position";
  // a straight cell: a checkerboard over all of it
  int dark = 0, same = 0;
  // The cell is (2, 0), from x = 40. Half of its 400 pixels, those with an even x + y, must be
  // black and the other 200 unchanged.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const COLORREF s = shaded.at(40 + x, y), p = plain.at(40 + x, y);
      if ((x + y) % 2 == 0) dark += s == RGB(0, 0, 0);
      else same += s == p;
    }
  EXPECT_EQ(dark, 200);
  EXPECT_EQ(same, 200);
  // the curve from the left to the bottom: only its lower-left half
  int upperRight = 0, lowerLeft = 0;
  // The curve is cell (2, 2), from (40, 40). The diagonal counts as lower left. The bound is loose
  // because a pixel that was black already does not count as changed.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool changed = shaded.at(40 + x, 40 + y) != plain.at(40 + x, 40 + y);
      if (x > y) upperRight += changed;
      else lowerLeft += changed;
    }
  EXPECT_EQ(upperRight, 0);
  EXPECT_GT(lowerLeft, 50);
  EXPECT_EQ(plat::test::count_diff(plat::test::crop(shaded, RECT{0, 0, 20, 20}), plat::test::crop(plain, RECT{0, 0, 20, 20})), 0)
      << "the tunnel element itself is not darkened";

  // off, or in layout design: nothing shaded, no mark left
  for (int off = 0; off < 2; ++off) {
    // Tries one switch at a time: first shading on in design mode, then shading off outside it.
    Parameters.ShadeTunnels = off ? 0 : 1;
    DesignMode = off ? FALSE : TRUE;
    Repaint();
    EXPECT_EQ(plat::test::count_diff(ScreenPixels(window), plain), 0) << off;
    for (auto [x, y] : inside) EXPECT_FALSE(Marked(x, y)) << x << "," << y;
  }
}

TEST_F(Tunnels, ARedrawnCellInATunnelIsShadedAgain) {
  DrawLayout({"N1- - - N1      "});
  BackgroundId = CMD_BG_WHITE;
  Parameters.ShadeTunnels = 1;
  Repaint();
  const Pixels shaded = ScreenPixels(window);
  // Cell (2, 0) lies in the middle of the run. The whole window is compared, so the neighbouring
  // cells must keep their shading as well.
  DrawCellElement(window, nullptr, 2, 0);  // copies the cell's area from the layers: unshaded, then shaded again
  EXPECT_EQ(plat::test::count_diff(ScreenPixels(window), shaded), 0);
}

}  // namespace
