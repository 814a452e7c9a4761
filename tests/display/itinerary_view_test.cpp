// Itinerary display and checking: path symbols, the display and its colours,
// the removal, the check of a record against the layout, the turnouts set along
// it and the trains on the shown itinerary.
#include "display/itinerary_view.h"

#include <gtest/gtest.h>

#include <cstring>

#include "display/cell_draw.h"
#include "display/dib.h"
#include "display/itineraries.h"
#include "display/itinerary_record.h"
#include "display/layers.h"
#include "display/view_fixture.h"
#include "model/catalogue.h"
#include "model/sections.h"
#include "model/topology.h"
#include "test/testapi.h"

namespace {

using plat::test::Pixels;

struct PathMarks : ViewFixture {};

TEST_F(PathMarks, TheSymbolFollowsTheSidesOfThePath) {
  DrawLayout({"- - r ", "  | L "});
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
  PackedDib* mark = RecolourSymbolDib(straight, 249);
  ASSERT_NE(mark, nullptr);
  // ink (index 0) takes the colour, everything else the transparent 255
  const BYTE* from = GetDibPixels(straight);
  const BYTE* to = GetDibPixels(mark);
  int ink = 0;
  for (LONG i = 0; i < straight->header.biHeight * LONG(DibStride(straight->header.biWidth, 8)); ++i) {
    if (i % LONG(DibStride(straight->header.biWidth, 8)) >= straight->header.biWidth) continue;
    EXPECT_EQ(to[i], from[i] == 0 ? 249 : 255);
    ink += from[i] == 0;
  }
  ASSERT_GT(ink, 0) << "the straight rail is drawn in index 0";
  DrawPathMark(window, nullptr, 1, 0, 3, 1, 249);
  const Pixels image = ImagePixels();
  // the 28 x 28 symbol lies 4 pixels up and left of the cell (20, 0)
  int coloured = 0, other = 0;
  for (int y = 4; y < 28; ++y)
    for (int x = 0; x < 28; ++x) {
      COLORREF c;
      if (SymbolPixel(mark, x, y, c)) (image.at(16 + x, y - 4) == c ? coloured : other)++;
    }
  EXPECT_EQ(other, 0);
  EXPECT_GT(coloured, 0);
  FreeDib(mark);
  EXPECT_EQ(RecolourSymbolDib(nullptr, 1), nullptr);
}

}  // namespace
