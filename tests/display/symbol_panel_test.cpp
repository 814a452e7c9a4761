// The symbol panel: its buttons and their hit boxes, its size by symbol set,
// the set kept in the configuration, its system menu and its painting.
#include "display/symbol_panel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "display/layers.h"
#include "display/view_fixture.h"
#include "model/cell_edit.h"
#include "model/config.h"
#include "resources/ids.h"
#include "test/test_gdi.h"
#include "test/test_input.h"
#include "ui/startup.h"

namespace {

using plat::test::Pixels;

struct SymbolPanel : ViewFixture {
  void SetUp() override {
    ViewFixture::SetUp();
    ProgramInstance = ResourceInstance = GetModuleHandleA(nullptr);
    // The process id in the name keeps test processes that run side by side from sharing the two
    // configuration files.
    const std::string base = "/tmp/kolv_panel_" + std::to_string(getpid());
    snprintf(WorkIniPath, sizeof WorkIniPath, "%s_work.ini", base.c_str());
    snprintf(MainIniPath, sizeof MainIniPath, "%s_main.ini", base.c_str());
    // The symbol set decides the height of the panel, so it is fixed before the panel is created.
    Parameters.FrenchSymbols = FALSE;
    panel = CreateSymbolPanel(ProgramInstance, window);
    ASSERT_NE(panel, nullptr);
    plat::test::pump();
  }
  void TearDown() override {
    if (IsWindow(panel)) DestroyWindow(panel);
    // A test that wrote no file makes remove fail, and that result is ignored.
    remove(WorkIniPath);
    remove(MainIniPath);
    Parameters.FrenchSymbols = FALSE;
    ViewFixture::TearDown();
  }
  // A missing file or key gives the empty default, so a setting that was not written fails the
  // comparison instead of stopping the test.
  static std::string Signals(const char* path) {
    char text[32] = "";
    GetPrivateProfileStringA("PARAMETERS", "SIGNALS", "", text, sizeof text, path);
    return text;
  }
  HWND panel = nullptr;
};

// Buttons repeat every 33 pixels, four to a row, and the number is row * 4 + column. Across, 33
// still hits button 0, 34 and 35 fall in the gap and 36 hits button 1. The point (120, 290) is row
// 8, column 3: 8 * 4 + 3 = 35. Row 9 exists in the French set alone, so (120, 320) gives 39 there
// and -1 otherwise.
TEST_F(SymbolPanel, ButtonsAreFoundByTheirHitBoxesOnly) {
  struct Case {
    int x, y;
    BOOL french;
    int button;  // -1: between buttons
  } cases[] = {
      {3, 4, FALSE, 0},       {33, 35, FALSE, 0},   {34, 20, FALSE, -1}, {35, 20, FALSE, -1},
      {36, 20, FALSE, 1},     {20, 36, FALSE, -1},  {20, 37, FALSE, 4},  {2, 20, FALSE, -1},
      {120, 290, FALSE, 35},  {120, 320, FALSE, -1}, {120, 320, TRUE, 39}, {134, 20, FALSE, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(SymbolButtonAt(c.x, c.y, c.french), c.button) << c.x << "," << c.y;
  int generic = 0, french = 0;
  const BYTE* g = SymbolButtons(FALSE, &generic);
  const BYTE* f = SymbolButtons(TRUE, &french);
  // Nine rows of four, against ten rows in the French set. The sets also differ within the shared
  // rows, as button 16 shows.
  EXPECT_EQ(generic, 36);
  EXPECT_EQ(french, 40);
  EXPECT_EQ(g[16], ET_SIGNAL);
  EXPECT_EQ(f[16], ET_SECOND_SIGNAL_FIRST);
  EXPECT_EQ(g[31], ET_EMPTY);
}

TEST_F(SymbolPanel, AClickBetweenButtonsKeepsTheTool) {
  // A known tool is put in first, so that a click in the gap at x = 34 would show if it changed
  // anything.
  CellEditBuffer.elementType = ET_CURVE;
  plat::test::click_client(panel, 34, 20);
  plat::test::pump();
  EXPECT_EQ(CellEditBuffer.elementType, ET_CURVE);
  EXPECT_FALSE(SymbolBeingPlaced);
  // The point is (85, 52), 15 pixels into button 1 * 4 + 2 = 6.
  plat::test::click_client(panel, 4 + 33 * 2 + 15, 4 + 33 * 1 + 15);  // row 1, column 2: a curved end
  plat::test::pump();
  EXPECT_EQ(CellEditBuffer.elementType, ET_END_CURVE_OTHER);
  EXPECT_EQ(CellEditBuffer.orientation, 0);
  EXPECT_TRUE(SymbolBeingPlaced);
  // The placing state is global, so it is ended here and does not reach the next test.
  EndSymbolPlacing(FALSE);
}

TEST_F(SymbolPanel, TheFrenchSetGrowsThePanelByARowAndIsKept) {
  RECT before, after;
  GetWindowRect(panel, &before);
  const int chrome = GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYBORDER) +
                     GetSystemMetrics(SM_CYCAPTION);
  // Nine rows of 33 and 8 pixels of margin make 305, to which the menu, caption and frame are
  // added.
  EXPECT_EQ(before.bottom - before.top, 33 * 9 + 8 + chrome);
  EXPECT_EQ(before.right - before.left, 138 + GetSystemMetrics(SM_CXDLGFRAME) + GetSystemMetrics(SM_CXBORDER));
  SendMessageA(panel, WM_COMMAND, CMD_SYMBOLS_FRANCE, 0);
  GetWindowRect(panel, &after);
  // The tenth row adds one pitch of 33. The panel grows downwards, as its top left corner must
  // stay where it was.
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 33);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_TRUE(Parameters.FrenchSymbols);
  EXPECT_EQ(Signals(WorkIniPath), "FRANCE");
  // The master file too: the working file is made anew from it at the next start.
  EXPECT_EQ(Signals(MainIniPath), "FRANCE");
  SendMessageA(panel, WM_COMMAND, CMD_SYMBOLS_GENERIC, 0);
  EXPECT_EQ(Signals(WorkIniPath), "GENERIC");
  EXPECT_FALSE(Parameters.FrenchSymbols);
}

TEST_F(SymbolPanel, TheSystemMenuOnlyMoves) {
  // FALSE asks for the menu the panel has now; TRUE would bring back the default one and hide what
  // the panel took out.
  HMENU system = GetSystemMenu(panel, FALSE);
  ASSERT_NE(system, nullptr);
  ASSERT_EQ(GetMenuItemCount(system), 1);
  EXPECT_EQ(GetMenuItemID(system, 0), UINT(SC_MOVE));
  // Taking the entry out of the menu does not stop this message, so the window procedure has to
  // ignore it.
  SendMessageA(panel, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindow(panel)) << "the caption's close box does not close it";
  char title[32] = "";
  GetWindowTextA(panel, title, sizeof title);
  EXPECT_STREQ(title, "Symbols");
}

TEST_F(SymbolPanel, ButtonsShowTheirElementsTheLevelCrossingClosed) {
  DrawLayout({
      ". . . . . . . . . . . . ",
      ". . . . . . . . r - - 7 ",
      ". . . . . . . . | . . | ",
      ". . . . . . . . L - - J ",
  });
  Repaint();
  plat::test::pump();
  const Pixels shown = plat::test::read_window(panel);
  plat::test::save_screenshot(plat::test::read_screen(), "symbol_panel.bmp");
  // Button 15 (row 3, column 3): the level crossing, its image at (x0 + 1, y0 + 2).
  const int x0 = 4 + 33 * 3, y0 = 4 + 33 * 3;
  // The second index, 2, selects the closed picture. SymbolPixel checks no bounds, so the 28 by 28
  // loop needs a bitmap at least that large.
  const PackedDib* closed = ElementBitmapTable[ET_LEVEL_CROSSING][2][0];
  int compared = 0, same = 0;
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 28; ++x) {
      COLORREF c;
      // Background pixels of the symbol let the button face show through and can't be compared.
      if (!SymbolPixel(closed, x, y, c)) continue;
      ++compared;
      same += shown.at(x0 + 1 + x, y0 + 2 + y) == c;
    }
  // Without this the test would pass with nothing compared, 0 being equal to 0.
  EXPECT_GT(compared, 20);
  EXPECT_EQ(same, compared);
  // The button frame: black outline, white face.
  EXPECT_EQ(shown.at(x0 - 1, y0 + 10), RGB(0, 0, 0));
  // This point is pixel (2, 1) of the image area, where the white face is expected to show through
  // the background.
  EXPECT_EQ(shown.at(x0 + 3, y0 + 3), RGB(255, 255, 255));
}

}  // namespace
