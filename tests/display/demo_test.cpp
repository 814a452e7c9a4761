// A whole picture: a text layout with labels, a tunnel and three trains
// running, shown as the main window shows it and written to the build folder
// ("layout_demo.bmp") for a look.
#include <gtest/gtest.h>

#include <cstdlib>

#include "display/cell_draw.h"
#include "display/layers.h"
#include "display/tunnels.h"
#include "display/view_fixture.h"
#include "engine/train_commands.h"
#include "engine/train_sprites.h"
#include "model/config.h"
#include "model/layout_reader.h"
#include "model/sections.h"
#include "test/test_gdi.h"
#include "test/test_input.h"
#include "ui/commands.h"
#include "ui/layout_file_calls.h"

namespace {

struct Demo : ViewFixture {
  Demo() { withSprites = true; }
  void TearDown() override {
    // These are globals that outlive the test, so they are put back here, or later tests in the
    // same process would start with them set.
    ManualMode = GridShown = TrainMarkerShown = FALSE;
    Parameters.ShadeTunnels = 0;
    SelectedTrain = 0;
    ViewFixture::TearDown();
  }
};

TEST_F(Demo, ALayoutWithLabelsATunnelAndTrainsRunning) {
  DrawLayout({
      "r - - - - S0- - N1- - - - N3- - - - - - 7 ",
      "|                                       | ",
      "|                                       | ",
      "|         ^                             | ",
      "|         |                             | ",
      "|         |                             | ",
      "L - - - - T0- - - - - - - - - - - - - - J ",
  });
  // Cells take two characters each and are addressed column first, so (5, 0) is the S0 cell of the
  // top row and (5, 6) the T0 cell of the bottom row.
  GridCell(5, 0).label = 3, GridCell(5, 0).labelX = 102, GridCell(5, 0).labelY = 23;
  GridCell(5, 6).label = 7, GridCell(5, 6).labelX = 112, GridCell(5, 6).labelY = 106;
  SectionCount = 1;
  SectionTable[0].label = 1, SectionTable[0].labelX = 260, SectionTable[0].labelY = 62;
  BackgroundId = CMD_BG_GRASS;
  GridShown = TRUE;
  ManualMode = TRUE;
  TrainMarkerShown = TRUE;
  SelectedTrain = 1;
  Parameters.ShadeTunnels = 1;
  // The trains start at CarList slots 0, 10 and 20, the ones checked below; the loop over 24 slots
  // covers their four, four and three cars.
  PlaceTrain(1, 0, {CAR_STEAM, CAR_CAR, CAR_CAR, CAR_TRUCK}, 1, 12, 6, 3, 1);
  PlaceTrain(2, 10, {CAR_TGVLOC, CAR_TGVCAR, CAR_TGVCAR, CAR_TGV}, 1, 11, 0, 1, 3);
  PlaceTrain(3, 20, {CAR_DIESEL, CAR_TANK, CAR_TANK}, 4, 20, 2, 2, 0);
  Repaint();
  // All cars get the same sub-step before each draw, so the trains advance together; the saved
  // picture shows the last one, 11.
  for (int s = 0; s < 12; ++s) {
    for (int i = 0; i < 24; ++i) CarList[i].subStep = static_cast<signed char>(s);
    DrawAllTrains();
  }
  for (int i : {0, 10, 20}) EXPECT_NE(CarList[i].spriteX, SPRITE_NONE);
  // The N1 and N3 cells are columns 8 and 13. Column 10 lies between them and is shaded, while the
  // mouth at 8 and the open track at 15 stay clear.
  EXPECT_TRUE(GridCell(10, 0).shadeMark & SHADE_MARK);
  EXPECT_FALSE(GridCell(8, 0).shadeMark & SHADE_MARK);
  EXPECT_FALSE(GridCell(15, 0).shadeMark & SHADE_MARK) << "the mouths face each other";
  EXPECT_TRUE(plat::test::save_screenshot(plat::test::read_screen(), "layout_demo.bmp"));
  // KOLV_DEMO_HOLD_MS keeps the picture up, for a screenshot of a real display
  if (const char* hold = getenv("KOLV_DEMO_HOLD_MS")) {
    // Sleep handles no messages, so the pending paint has to be done first.
    UpdateWindow(window);
    Sleep(DWORD(atoi(hold)));
  }
}

TEST_F(Demo, TheDemoLayoutOpensAndShowsItsTrains) {
  const std::string dir = std::string(KOLV_BINARY_DIR) + "/demo_view";
  CreateDirectoryA(dir.c_str(), nullptr);
  snprintf(MainIniPath, PathSize, "%s/kolvane.ini", dir.c_str());
  snprintf(WorkIniPath, PathSize, "%s/kolvaloc.ini", dir.c_str());
  snprintf(LayoutDir, PathSize, "%s", dir.c_str());
  for (const char* ini : {MainIniPath, WorkIniPath}) {
    // CREATE_ALWAYS empties a file left by an earlier run.
    HANDLE f = CreateFileA(ini, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const char text[] = "[PARAMETERS]\r\nSPEEDSCALEFACTOR=100\r\n";
    DWORD put = 0;
    WriteFile(f, text, sizeof text - 1, &put, nullptr);
    CloseHandle(f);
    // With three null arguments this call drops the cached copy of the file, so the next read sees
    // the bytes just written.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini);
  }
  InstallLayoutFileCalls();
  ConnectLayoutFileView();
  // Cleared after the two calls above, so no function set there can open a dialog or wait during
  // an unattended run.
  LayoutFileHooks.MsgBoxYesNo = nullptr;
  LayoutFileHooks.MsgBoxWarning = nullptr;
  LayoutFileHooks.ShowMessage = nullptr;
  LayoutFileHooks.Wait = nullptr;
  LayoutFileHooks.SwitchDriverForLayout = nullptr;
  Parameters.ContextLoad = 1;
  const std::string path = std::string(KOLV_SOURCE_DIR) + "/examples/demo.dav";
  ASSERT_EQ(ReadLayoutFileAt(path.c_str(), window), LOAD_OK);
  ManualMode = TRUE;
  GridShown = TRUE;
  Parameters.ShadeTunnels = 1;
  Repaint();
  int drawn = 0;
  // Train numbers start at 1. The headCar test comes before the lookup because a negative value
  // would index in front of CarList.
  for (int t = 1; t <= MAX_TRAINS; ++t)
    if (TrainPlaced(TrainTable[t]) && TrainTable[t].headCar >= 0) drawn += CarList[TrainTable[t].headCar].spriteX != SPRITE_NONE;
  EXPECT_EQ(drawn, 3) << "its three trains";
  EXPECT_TRUE(plat::test::save_screenshot(plat::test::read_screen(), "demo_layout.bmp"));
  if (const char* hold = getenv("KOLV_DEMO_HOLD_MS")) {
    UpdateWindow(window);
    Sleep(DWORD(atoi(hold)));
  }
}

}  // namespace
