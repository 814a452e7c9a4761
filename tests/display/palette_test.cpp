// The same picture on a palette display as on the true-colour screen: symbols
// and sprites drawn through the program palette's indices.
#include <gtest/gtest.h>

#include "display/cell_draw.h"
#include "display/dib.h"
#include "display/graphics.h"
#include "display/layers.h"
#include "display/view_fixture.h"
#include "engine/train_sprites.h"
#include "model/catalogue.h"
#include "ui/commands.h"

namespace {

// Draws one layout with a train twice, first in true colour and then on a simulated palette
// display, and compares the two pictures pixel by pixel. Picture() repaints and places the train
// afresh on each call, so both pictures show the same scene. The display mode and the palette are
// global, so TearDown puts them back for later tests.
struct PaletteScreen : ViewFixture {
  PaletteScreen() { withSprites = true; }
  void TearDown() override {
    plat::test::set_palette_display(false);
    LoadSymbolPalette();
    ManualMode = FALSE;
    ViewFixture::TearDown();
  }
  plat::test::Pixels Picture() {
    Repaint();
    PlaceTrain(1, 0, {CAR_RAILCAR}, 2, 3, 1, 3, 1);
    CarList[0].subStep = 6;
    DrawTrain(1);
    return plat::test::crop(ScreenPixels(window), RECT{0, 0, 200, 80});
  }
};

TEST_F(PaletteScreen, DrawsWhatTheTrueColourScreenDraws) {
  DrawLayout({"- - S0T0- - r ", "- - - - - - J ", "  L - #0- 7   "});
  BackgroundId = CMD_BG_CREAM;
  ManualMode = TRUE;
  const plat::test::Pixels trueColour = Picture();
  plat::test::set_palette_display(true);
  LoadSymbolPalette();
  ASSERT_TRUE(PaletteDisplay);
  // Loaded after the switch and before the second picture, so that symbols and sprites are made
  // for the palette mode.
  LoadElementCatalogue();
  LoadTrainSprites();
  const plat::test::Pixels paletted = Picture();
  EXPECT_EQ(plat::test::count_diff(paletted, trueColour), 0);
  // Names at most eight differing pixels, row by row, to help find the cause.
  for (int y = 0, shown = 0; y < paletted.height && shown < 8; ++y)
    for (int x = 0; x < paletted.width && shown < 8; ++x)
      if (paletted.at(x, y) != trueColour.at(x, y)) {
        ADD_FAILURE() << "at " << x << "," << y << std::hex << " paletted " << paletted.at(x, y) << " true " << trueColour.at(x, y);
        ++shown;
      }
  // Two blank pictures would also be equal, so rails must really be there.
  EXPECT_GT(plat::test::count_color(paletted, RGB(0, 0, 0)), 100) << "rails drawn";
}

}  // namespace
