// The layers, background and view: the layout's extent, the window fitted to
// it, scrolling, the background choices with their fall-backs, the grid and
// the paint.
#include "display/layers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "display/cell_draw.h"
#include "display/view_fixture.h"
#include "engine/crossings.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "ui/commands.h"
#include "ui/throttles.h"

namespace {

using plat::test::Pixels;

// Checks the way from the layout tables to the window. GetLayoutExtent measures what is in use,
// FitLayoutWindow derives the view, the grid and the scroll ranges from it and asks for a full
// redraw, and the next paint rebuilds the layers and copies the image layer at the scroll
// position. CreateBackground fills the base layer with the chosen texture or picture and the grid,
// and the layers above start as copies of it. The choices travel through globals such as
// BackgroundId, LayoutPath and ProgramDir, so they have to be set before the call that reads them.
struct View : ViewFixture {};

const COLORREF Grey = RGB(192, 192, 192);

TEST_F(View, TheExtentCoversUsedCellsSignalsOneFurtherAndFloatingWindows) {
  struct Case {
    const char* what;
    int x, y;
    BYTE type;
    int width, height;
  };
  // Cells are 20 pixels wide and high, and an extent is at least 320 by 220. The straight at (30,
  // 5) needs 31 * 20 = 620 across; a signal there counts one cell more, 640. The signal in row 20
  // needs (20 + 2) * 20 = 440 down.
  const Case cases[] = {
      {"empty layout", -1, -1, 0, 320, 220},
      {"a cell in the far corner", 79, 57, ET_STRAIGHT, 1600, 1160},
      {"a straight at (30, 5)", 30, 5, ET_STRAIGHT, 620, 220},
      {"a signal at (30, 5)", 30, 5, ET_SIGNAL, 640, 220},
      {"a signal in row 20", 3, 20, ET_SIGNAL, 320, 440},
  };
  for (const Case& c : cases) {
    ResetLayoutTables();
    // A negative column stands for a layout without any cell.
    if (c.x >= 0) PutCell(c.x, c.y, c.type, 0);
    int w = 0, h = 0;
    GetLayoutExtent(window, &w, &h);
    EXPECT_EQ(w, c.width) << c.what;
    EXPECT_EQ(h, c.height) << c.what;
  }
  // a throttle of a defined and placed train, right edge 779, bottom edge 389
  ResetLayoutTables();
  // The first throttle window goes with train 1, which needs an address and a place on the track
  // for its window to count.
  TrainTable[1].locoAddress = 3;
  TrainTable[1].placed = 1;
  ThrottleWindows[0] = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 700, 300, 79, 89, window, nullptr,
                                       nullptr, nullptr);
  int w = 0, h = 0;
  GetLayoutExtent(window, &w, &h);
  // The edges are rounded up to whole cells: 779 to 780 and 389 to 400.
  EXPECT_EQ(w, 780);
  EXPECT_EQ(h, 400);
  TrainTable[1].placed = 0;
  GetLayoutExtent(window, &w, &h);
  EXPECT_EQ(w, 320) << "the throttle of a train not placed does not count";
  // The table of throttle windows is global, so the handle is cleared together with the window.
  DestroyWindow(ThrottleWindows[0]);
  ThrottleWindows[0] = nullptr;
}

TEST_F(View, TheWindowIsFittedToTheLayoutWithinItsLimits) {
  struct Case {
    const char* what;
    int lowestRow;
    int requestW, requestH;
    LONG viewW, viewH;
    int gridH;
  };
  // The view is kept between 320 and 1600 across and between 320 and 1200 down. The grid follows
  // the height in rows of 20 pixels, 320 giving 16 rows, but stops at 58 although 1200 pixels
  // would hold 60.
  const Case cases[] = {
      {"empty layout", -1, 0, 0, 320, 320, 16},
      {"lowest cell in row 57", 57, 0, 0, 320, 1160, 58},
      {"greatest height asked", -1, 400, 1250, 400, 1200, 58},
      {"width beyond the limit", -1, 2000, 100, 1600, 320, 16},
  };
  for (const Case& c : cases) {
    ResetLayoutTables();
    // The fitting changes the grid size, so each case starts again from the same one.
    GridWidth = 16;
    GridHeight = 11;
    if (c.lowestRow >= 0) PutCell(2, c.lowestRow, ET_STRAIGHT, 0);
    FitLayoutWindow(window, c.requestW, c.requestH);
    EXPECT_EQ(ViewWidth, c.viewW) << c.what;
    EXPECT_EQ(ViewHeight, c.viewH) << c.what;
    EXPECT_EQ(GridHeight, c.gridH) << c.what;
    EXPECT_TRUE(FullRedrawPending) << c.what;
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(ClientWidth, client.right);
    EXPECT_EQ(ClientHeight, client.bottom);
    int lo = 0, hi = 0;
    GetScrollRange(window, SB_VERT, &lo, &hi);
    const int room = int(ViewHeight) - client.bottom;
    // Less than 5 pixels out of sight are not worth a scroll bar, so the range is then 0.
    EXPECT_EQ(hi, room < 5 ? 0 : room) << c.what;
    EXPECT_EQ(ViewScrollX, 0);
    EXPECT_EQ(ViewScrollY, 0);
  }
}

TEST_F(View, ScrollingMovesByQuarterPagesAndStaysInsideTheRange) {
  PutCell(79, 57, ET_STRAIGHT, 0);
  FitLayoutWindow(window, 1600, 1160);
  RECT client;
  GetClientRect(window, &client);
  int lo = 0, hi = 0;
  GetScrollRange(window, SB_VERT, &lo, &hi);
  // Makes sure that two steps of a line fit into the range, so that the first expected positions
  // are not cut off by its end.
  ASSERT_GT(hi, 2 * client.bottom / 4) << "the layout is taller than the window";
  const int line = client.bottom / 4;
  struct Step {
    int code, thumb;
    LONG expected;
  };
  // The steps build on each other, each starting where the one before ended. With 400 visible
  // pixels a line is 100, so the positions begin 100, 200, 100 and then 500, or the end of the
  // range if that is nearer.
  const Step steps[] = {
      {SB_LINEDOWN, 0, line},
      {SB_LINEDOWN, 0, 2 * line},
      {SB_LINEUP, 0, line},
      {SB_PAGEDOWN, 0, std::min<LONG>(line + client.bottom, hi)},
      {SB_THUMBTRACK, 5, std::min<LONG>(line + client.bottom, hi)},  // moves nothing
      {SB_THUMBPOSITION, 30000, hi},            // clamps at the end
      {SB_THUMBPOSITION, 7, 7},
      {SB_PAGEUP, 0, 0},
      {SB_LINEUP, 0, 0},  // never below 0
  };
  for (const Step& s : steps) {
    SendMessageA(window, WM_VSCROLL, MAKEWPARAM(s.code, s.thumb), 0);
    EXPECT_EQ(ViewScrollY, s.expected) << "code " << s.code;
    // The bar has to be moved along with the view, or the next drag of the thumb would start from
    // a wrong place.
    EXPECT_EQ(GetScrollPos(window, SB_VERT), s.expected) << "code " << s.code;
  }
  // SB_LINEDOWN has the same value as SB_LINERIGHT, so it can be sent to the horizontal bar.
  SendMessageA(window, WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  EXPECT_EQ(ViewScrollX, client.right / 4);
}

TEST_F(View, TheGridIsLightGreyLinesWithNumbersAlongBothEdges) {
  GridShown = TRUE;
  BackgroundId = CMD_BG_WHITE;
  CreateBackground(window);
  Pixels base = BasePixels();
  ASSERT_EQ(base.width, GridWidth * 20);
  const COLORREF ground = base.at(30, 30);
  // The counts of grey below mean something only if the texture itself has another colour here.
  EXPECT_NE(ground, Grey);
  // A line takes the last pixel of its cell: 19, 39, 59 and so on, in both directions.
  for (int k = 0; k < GridWidth; ++k) EXPECT_EQ(base.at(19 + 20 * k, 100), Grey) << k;
  for (int k = 0; k < GridHeight; ++k) EXPECT_EQ(base.at(100, 19 + 20 * k), Grey) << k;
  // the numbers: "0" once in the corner, then 1, 2, ... past each line
  RECT corner{2, 0, 16, 8}, second{44, 0, 58, 8}, row1{2, 20, 16, 29}, cell{22, 22, 38, 38};
  // The second rectangle starts 4 pixels into column 2 and the third at the top of row 1. The last
  // lies between the lines at 19 and 39 and must stay free.
  EXPECT_GT(plat::test::count_color(base, Grey, &corner), 0);
  EXPECT_GT(plat::test::count_color(base, Grey, &second), 0);
  EXPECT_GT(plat::test::count_color(base, Grey, &row1), 0);
  EXPECT_EQ(plat::test::count_color(base, Grey, &cell), 0) << "nothing inside a cell away from the edges";
  EXPECT_EQ(plat::test::count_diff(base, ImagePixels()), 0) << "the layers above start as copies";
  GridShown = FALSE;
  CreateBackground(window);
  // Without lines and numbers not one pixel of the grid colour is left, which also shows that the
  // old grid was painted over.
  EXPECT_EQ(plat::test::count_color(BasePixels(), Grey), 0);
}

// A rebuild paints over the bitmaps of the layers before it: the picture is
// the one new layers give, whatever was drawn before, also with a picture
// smaller than the layout and with no background bitmap at all.
TEST_F(View, ARebuildOnTheLayersBeforeItGivesTheSamePictureAsNewLayers) {
  // The bitmap gets no defined contents. That does not matter, because both pictures compared are
  // made from the same one.
  HBITMAP small = CreateBitmap(30, 20, 1, 32, nullptr);
  HBITMAP gone = CreateBitmap(8, 8, 1, 32, nullptr);
  DeleteObject(gone);  // a background that cannot be drawn
  struct Case {
    const char* name;
    int background;
    HBITMAP picture;
  } cases[] = {{"black", CMD_BG_BLACK, nullptr}, {"small picture", CMD_BG_CLIPBOARD, small},
               {"no bitmap", CMD_BG_CLIPBOARD, gone}};
  for (const Case& c : cases) {
    DrawLayout({"            ", "  - S0-     ", "  T -   L   "});
    GridShown = TRUE;
    BackgroundId = CMD_BG_GRASS;
    RedrawLayout(window);  // something on every layer first
    // Fewer and other symbols than before, so anything left over from the first layout would show
    // up as a difference.
    DrawLayout({"            ", "    -       ", "            "});
    GridShown = FALSE;
    BackgroundId = c.background;
    BackgroundPicture = c.picture;
    RedrawLayout(window);
    Pixels over = ImagePixels(), overBase = BasePixels();
    // Forces the next redraw to make new bitmaps; the picture kept from before was painted over
    // the old ones.
    ReleaseLayoutBitmaps();
    RedrawLayout(window);
    EXPECT_EQ(plat::test::count_diff(over, ImagePixels()), 0) << c.name;
    EXPECT_EQ(plat::test::count_diff(overBase, BasePixels()), 0) << c.name;
  }
  // The global would otherwise keep the handle of a bitmap that is about to be deleted.
  BackgroundPicture = nullptr;
  DeleteObject(small);
}

// Loads a bitmap by name from the resources of the running program and gives its pixels as a copy,
// so the bitmap can be deleted at once.
Pixels BitmapPixels(const char* name) {
  HBITMAP b = LoadBitmapA(GetModuleHandleA(nullptr), name);
  Pixels p = plat::test::read_bitmap(b);
  DeleteObject(b);
  return p;
}

TEST_F(View, TheLayoutsOwnPictureFallsBackToTheWhiteTextureAndGreysItsCommand) {
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, CMD_BG_SPECIFIC, "Own picture");
  AppendMenuA(menu, MF_STRING, CMD_BG_GREY, "Grey");
  SetMenu(window, menu);
  BackgroundId = CMD_BG_SPECIFIC;
  std::snprintf(LayoutPath, sizeof LayoutPath, "%s/gone.dav", KOLV_BINARY_DIR);
  CreateBackground(window);
  const Pixels white = BitmapPixels("TABRBMPW");
  Pixels base = BasePixels();
  EXPECT_EQ(base.at(3, 5), white.at(3, 5));
  // The texture repeats every 16 pixels: seven tiles to the right and four down show the same
  // pixel.
  EXPECT_EQ(base.at(16 * 7 + 3, 16 * 4 + 5), white.at(3, 5)) << "tiled";
  // The command is greyed but stays checked: the choice itself is kept, and the white texture only
  // stands in for the picture.
  EXPECT_TRUE(GetMenuState(menu, CMD_BG_SPECIFIC, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(menu, CMD_BG_SPECIFIC, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(GetMenuState(menu, CMD_BG_GREY, MF_BYCOMMAND) & MF_CHECKED);

  // a picture that reads is drawn once, the rest in its top-left colour
  std::snprintf(LayoutPath, sizeof LayoutPath, "%s/resources/art/bmp/tabrbmpga.dav", KOLV_SOURCE_DIR);
  CreateBackground(window);
  const Pixels grass = BitmapPixels("TABRBMPGA");
  base = BasePixels();
  EXPECT_EQ(base.at(10, 20), grass.at(10, 20));
  // The last pixel of the 64 by 64 picture; x = 74 below is already outside it.
  EXPECT_EQ(base.at(63, 63), grass.at(63, 63));
  EXPECT_EQ(base.at(200, 150), grass.at(0, 0));
  EXPECT_EQ(base.at(64 + 10, 20), grass.at(0, 0)) << "not tiled";
  // A menu attached to a window is destroyed along with it, so it is taken off before being
  // destroyed here.
  SetMenu(window, nullptr);
  DestroyMenu(menu);
}

TEST_F(View, AMissingPatternFileIsWrittenFromTheResourceAndThenRead) {
  const std::string folder = std::string(KOLV_BINARY_DIR) + "/bgtest";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string file = folder + "/bpattern.bmp";
  // Removes a file left by an earlier run, without which the writing would not be tested.
  DeleteFileA(file.c_str());
  std::snprintf(ProgramDir, sizeof ProgramDir, "%s", folder.c_str());
  BackgroundId = CMD_BG_BMP_PATTERN;
  CreateBackground(window);
  const Pixels pattern = BitmapPixels("BPATTERN");
  EXPECT_EQ(BasePixels().at(130, 5), pattern.at(4, 5)) << "tiled from the resource";
  ASSERT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << "the file is made";
  // The file is read back and compared, so that a damaged or empty file does not pass for a
  // written one.
  HBITMAP read = ReadBitmapFile(window, file.c_str());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(plat::test::count_diff(plat::test::read_bitmap(read), pattern), 0);
  DeleteObject(read);
  ProgramDir[0] = 0;
}

TEST_F(View, APaintRebuildsWhenAskedThenShowsTheImageLayerAtTheScroll) {
  // The hooks capture nothing and so can reach only a static counter. It is set to 0 separately
  // because the initialiser runs once per program, not once per run of the test.
  static int polarity = 0;
  polarity = 0;
  PutCell(4, 3, ET_LEVEL_CROSSING, 0);
  ViewHooks.polarityShown = [] { return TRUE; };
  ViewHooks.showPolarity = [] { ++polarity; };
  BackgroundId = CMD_BG_BLACK;
  Repaint();
  EXPECT_EQ(CrossingMap[0].x, 4) << "the level crossings arranged anew";
  EXPECT_EQ(polarity, 1);
  EXPECT_FALSE(FullRedrawPending);
  // UpdateWindow paints at once if a part of the window is invalid, so the result can be checked
  // directly afterwards.
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  EXPECT_EQ(polarity, 1) << "a paint without a rebuild due only copies";
  // a mark in the image layer shows at the scrolled place
  RECT mark{100, 60, 104, 64};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // Drawn straight into the layer: a rebuild during the next paint would wipe it out, so its
  // showing up proves a plain copy.
  FillRect(ImageLayer.dc, &mark, red);
  DeleteObject(red);
  ViewScrollX = 40;
  ViewScrollY = 20;
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  Pixels screen = ScreenPixels(window);
  // The mark starts at (100, 60) in the layout; less the scroll of (40, 20) it starts at (60, 40)
  // in the window. The next point would be red if the scroll were ignored.
  EXPECT_EQ(screen.at(61, 41), RGB(255, 0, 0));
  EXPECT_NE(screen.at(101, 61), RGB(255, 0, 0));
  ViewHooks = LayoutViewHooks{};
}

TEST_F(View, TheStartPictureIsCentredOnTheBlueGroundWithinItsLimits) {
  ProgramDir[0] = 0;
  const Pixels picture = BitmapPixels("STARTPICT");
  ASSERT_FALSE(picture.empty());
  InvalidateRect(window, nullptr, FALSE);
  PaintStartPicture(window);
  RECT client;
  GetClientRect(window, &client);
  // Half of the free space, held between 0 and 160. With 200 pixels free the picture starts at
  // 100, with 600 at 160 instead of 300, and a picture wider than the window starts at 0.
  const int x = std::clamp(int(client.right - picture.width) / 2, 0, 160);
  const int y = std::clamp(int(client.bottom - picture.height) / 2, 0, 60);
  const Pixels screen = ScreenPixels(window);
  EXPECT_EQ(screen.at(x + 3, y + 4), picture.at(3, 4));
  EXPECT_EQ(screen.at(x + picture.width / 2, y + picture.height / 2), picture.at(picture.width / 2, picture.height / 2));
  // With no margin on the left there is no ground beside the picture to look at.
  if (x > 0) {
    EXPECT_EQ(screen.at(x - 1, y + 1), RGB(32, 64, 128));
  }
  EXPECT_EQ(screen.at(client.right - 1, client.bottom - 1), RGB(32, 64, 128));
}

}  // namespace
