// Number labels: their bitmaps and turns, pasting and erasing in the layers,
// and placing one with the mouse.
#include "display/labels.h"

#include <gtest/gtest.h>

#include <thread>

#include "display/cell_draw.h"
#include "display/layers.h"
#include "display/view_fixture.h"
#include "engine/cell_clicks.h"
#include "model/catalogue.h"
#include "test/test_dialogs.h"
#include "test/test_input.h"

namespace {

using plat::test::Pixels;

// Checks number labels from the single bitmap up to the finished layers. A label is made as a
// bitmap of digits on a coloured ground, turned by quarters and pasted into the label layer and
// the image layer, while the base layer stays without labels and serves to restore what an erased
// label covered. MoveLabel decides from the cell's stored label and the two request flags whether
// to leave, renumber, hide, refuse or place a label, and placing runs a mouse drag that gives the
// position and the rotation. The request flags, the scroll position and DragRotation are globals,
// so the tests set them before a call.
struct Labels : ViewFixture {
  void SetUp() override {
    ViewFixture::SetUp();
    BackgroundId = CMD_BG_BLACK;
    ASSERT_EQ(RedrawLayout(window), 1);
  }
  void TearDown() override {
    // The requests are globals and would otherwise change what MoveLabel does in the next test.
    PlaceLabelRequest = HideLabelRequest = FALSE;
    plat::test::clear_message_boxes();
    ViewFixture::TearDown();
  }
};

TEST_F(Labels, NumberBitmapsAreSevenPixelsADigitByNineAndTurnByQuarters) {
  const COLORREF yellow = RGB(255, 255, 0);
  struct Case { int number; LONG w, h; };
  for (const Case& c : {Case{7, 7, 9}, Case{42, 14, 9}, Case{254, 21, 9}}) {
    HBITMAP b = MakeNumberBitmap(window, c.number, yellow, RGB(0, 0, 0));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(BitmapSize(b).cx, c.w) << c.number;
    EXPECT_EQ(BitmapSize(b).cy, c.h) << c.number;
    // With one quarter turn the width is the former height: 42 is 14 by 9 and becomes 9 by 14.
    EXPECT_EQ(NumberLabelSize(c.number, 1).cx, c.h);
    // Turning gives a new bitmap and leaves the source as it is, so both have to be deleted.
    HBITMAP turned = RotateBitmap(window, b, 1);
    EXPECT_EQ(BitmapSize(turned).cx, c.h);
    EXPECT_EQ(BitmapSize(turned).cy, c.w);
    DeleteObject(turned);
    DeleteObject(b);
  }
  // The first colour is the ground and the second the digits, which the two counts below tell
  // apart.
  HBITMAP b = MakeNumberBitmap(window, 42, yellow, RGB(0, 0, 160));
  const Pixels p = plat::test::read_bitmap(b);
  EXPECT_GT(plat::test::count_color(p, RGB(0, 0, 160)), 5) << "the digits";
  EXPECT_GT(plat::test::count_color(p, yellow), 60) << "on the background colour";
  EXPECT_EQ(RotateBitmap(window, b, -1), nullptr);
  HBITMAP copy = RotateBitmap(window, b, 4);
  EXPECT_EQ(plat::test::count_diff(plat::test::read_bitmap(copy), p), 0) << "four or more is no turn";
  DeleteObject(copy);
  HBITMAP quarter = RotateBitmap(window, b, 1), half = RotateBitmap(window, b, 2), back = RotateBitmap(window, b, 3);
  const Pixels q = plat::test::read_bitmap(quarter), hp = plat::test::read_bitmap(half), bp = plat::test::read_bitmap(back);
  // For the 14 by 9 bitmap the pixel (0, 0) goes to (8, 0) by one turn, to (13, 8) by two and to
  // (0, 13) by three.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 14; ++x) {
      ASSERT_EQ(q.at(8 - y, x), p.at(x, y)) << "clockwise";
      ASSERT_EQ(hp.at(13 - x, 8 - y), p.at(x, y));
      ASSERT_EQ(bp.at(y, 13 - x), p.at(x, y)) << "counter-clockwise";
    }
  // A turn of 0 gives a copy of its own, so the loop can delete its source each time without
  // losing b, which is needed for the comparison.
  HBITMAP turns = RotateBitmap(window, b, 0);
  for (int i = 0; i < 4; ++i) {
    HBITMAP next = RotateBitmap(window, turns, 1);
    DeleteObject(turns);
    turns = next;
  }
  EXPECT_EQ(plat::test::count_diff(plat::test::read_bitmap(turns), p), 0);
  for (HBITMAP h : {b, quarter, half, back, turns}) DeleteObject(h);
}

TEST_F(Labels, ErasingALabelRestoresTheBaseAndTheSymbolsAroundButNoOtherLabel) {
  DrawLayout({"- - - - - ", "- - - - - ", "- - - - - "});
  ASSERT_EQ(RedrawLayout(window), 1);
  const Pixels clean = ImagePixels();
  // The label 12 covers x 24 to 37 and y 26 to 34, the label 3 covers x 34 to 40 and y 30 to 38.
  // They share x 34 to 37 and y 30 to 34, and the points tested below lie in the first alone, the
  // second alone and the shared part.
  DrawElementNumber(window, 12, ET_SIGNAL, 24, 26, 0);
  DrawElementNumber(window, 3, ET_TURNOUT, 34, 30, 0);  // overlaps the first
  EXPECT_EQ(ImagePixels().at(25, 27), RGB(0, 0, 160));
  EXPECT_EQ(ImagePixels().at(40, 38), RGB(0, 160, 0));
  EraseNumberLabel(window, 12, 24, 26, 0);
  const Pixels after = ImagePixels();
  EXPECT_EQ(after.at(25, 27), clean.at(25, 27));
  // The point is in the last row of the erased label, on the rail of cell (1, 1). Bringing back
  // the base layer alone would leave a hole in the rail, so the symbols around have to be drawn
  // again.
  EXPECT_EQ(after.at(30, 34), clean.at(30, 34)) << "the rail of the symbol below is back";
  EXPECT_EQ(after.at(40, 38), RGB(0, 160, 0)) << "the other label's uncovered part stays";
  EXPECT_NE(after.at(35, 31), RGB(0, 160, 0)) << "its covered part is not restored";
  // near the corner the cells around reach outside the grid
  DrawElementNumber(window, 5, ET_DETECTOR, 5, 5, 0);
  EraseNumberLabel(window, 5, 5, 5, 0);
  EXPECT_EQ(ImagePixels().at(6, 6), clean.at(6, 6));
  DrawElementNumber(window, 5, ET_DETECTOR, 1600, 5, 0);  // beyond the layout's greatest width: not drawn
}

// A label drawn on the layers has exactly the pixels of its own bitmap, turned
// as asked, whatever label was drawn before it (a long one before a short one,
// colours changing, turns between), and on both layers.
TEST_F(Labels, DrawnLabelsHaveThePixelsOfTheirBitmaps) {
  struct Case { int number, rotation; COLORREF bg, fg; };
  const Case cases[] = {{1234567, 0, RGB(0, 0, 160), RGB(255, 255, 255)}, {8, 0, RGB(255, 255, 0), RGB(0, 0, 0)},
                        {250, 1, RGB(0, 160, 0), RGB(255, 255, 255)},   {47, 0, RGB(128, 0, 128), RGB(255, 255, 255)},
                        {3, 2, RGB(255, 32, 32), RGB(255, 255, 255)},   {99, 3, RGB(255, 255, 255), RGB(0, 0, 0)},
                        {1, 0, RGB(255, 255, 255), RGB(0, 0, 0)},       {-12, 0, RGB(0, 0, 160), RGB(255, 255, 0)}};
  // The labels are set side by side, each at its own height. The first is 49 pixels wide, so the
  // second starts at 3 + 49 + 9 = 61 and at y = 7 + 61 % 13 = 16.
  int x = 3;
  for (const Case& c : cases) {
    const int y = 7 + x % 13;
    DrawNumberLabel(window, c.number, c.bg, c.fg, x, y, c.rotation);
    HBITMAP made = MakeNumberBitmap(window, c.number, c.bg, c.fg), turned = RotateBitmap(window, made, c.rotation);
    const Pixels want = plat::test::read_bitmap(turned), image = ImagePixels();
    const Pixels label = plat::test::read_dc(LabelLayer.dc);
    ASSERT_EQ(want.width, NumberLabelSize(c.number, c.rotation).cx) << c.number;
    int wrong = 0;
    // Each pixel is compared on both layers, so one that is wrong on both counts twice.
    for (int j = 0; j < want.height; ++j)
      for (int i = 0; i < want.width; ++i)
        wrong += (image.at(x + i, y + j) != want.at(i, j)) + (label.at(x + i, y + j) != want.at(i, j));
    EXPECT_EQ(wrong, 0) << c.number << " turned " << c.rotation;
    // Looks at the first column past the label, where a rest of a longer label drawn before would
    // show. The gap of 9 left below keeps this column free of the neighbours.
    EXPECT_NE(image.at(x + want.width, y), c.bg) << "nothing beside it";
    DeleteObject(made);
    DeleteObject(turned);
    x += want.width + 9;
  }
}

// A full rebuild of a layout with labels of every colour, some turned, gives
// the label and image layers these exact pixels (hashes of pictures looked at).
TEST_F(Labels, AFullRebuildDrawsTheSamePixels) {
  // Taken in turn along the diagonals, so that neighbouring labels differ in type and the colour
  // changes from one label to the next.
  const BYTE types[] = {ET_SIGNAL, ET_TURNOUT, ET_DETECTOR, ET_INDEP_DEVICE, ET_HORN_EXTERNAL, ET_STRAIGHT};
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 14; ++x) {
      PutCell(x, y, types[(x + y) % 6], 0);
      // The remainder keeps the number between 1 and 250: it fits the byte and does not become 0,
      // the null label. Cell (7, 0) gives 1 + 259 % 250 = 10.
      GridCell(x, y).label = BYTE(1 + (x * 37 + y * 11) % 250);
      GridCell(x, y).labelX = WORD(20 * x + 2);
      GridCell(x, y).labelY = WORD(20 * y + 3 + x % 5);
      // Every third row is turned, by 0 to 3 quarters along the row; the others stay level.
      GridCell(x, y).labelRotation = BYTE(y % 3 == 2 ? x % 4 : 0);
    }
  ASSERT_EQ(RedrawLayout(window), 1);
  // Each colour is mixed in before the multiplication, so the value depends on the order of the
  // pixels as well as on their colours. Unsigned overflow wraps by the rules of the language and
  // is part of the result.
  auto hash = [](const Pixels& p) {
    uint64_t h = 1469598103934665603ull;
    for (COLORREF c : p.px) h = (h ^ c) * 1099511628211ull;
    return h;
  };
  // Saves the picture so that it can be looked at when a hash differs, since the number alone does
  // not tell what changed.
  SavePicture(ImagePixels(), "labels_rebuild");
  EXPECT_EQ(hash(plat::test::read_dc(LabelLayer.dc)), 2795412355178912087ull);
  EXPECT_EQ(hash(ImagePixels()), 15816363785577963157ull);
}

struct MoveCase {
  const char* what;
  int had;       // the label the cell had
  bool placed;   // with a position
  // Copied into PlaceLabelRequest and HideLabelRequest before the call.
  BYTE place, hide;
  int label;     // the new label
  int labelAfter, xAfter;
  bool boxShown;  // a "Sorry" box
  COLORREF at300;  // the picture at the old place afterwards, 0 = background
};

TEST_F(Labels, MoveLabelHidesRenumbersRefusesOrLeavesTheLabelAsAsked) {
  // MoveLabel draws a signal's label on this blue, while a rebuild uses (0, 0, 160). The colour
  // left at the old place therefore shows whether the label was drawn anew or not touched.
  const COLORREF navy = RGB(0, 0, 128);
  const MoveCase cases[] = {
      {"unchanged, no request", 7, true, 0, 0, 7, 7, 300, false, RGB(0, 0, 160)},
      {"renumbered in place", 7, true, 0, 0, 8, 8, 300, false, navy},
      {"hidden", 7, true, 0, 1, 9, 9, 0, false, 0},
      {"null label placed", 7, true, 1, 0, 0, 0, 0, true, 0},
      {"renumbered without a place", 7, false, 0, 0, 8, 8, 0, false, 0},
  };
  for (const MoveCase& c : cases) {
    ResetLayoutTables();
    PutCell(5, 5, ET_SIGNAL, 0);
    LayoutCell& cell = GridCell(5, 5);
    cell.label = BYTE(c.had);
    // A position of 0 means that the label has no place on the layout, so a number can be stored
    // without being drawn.
    cell.labelX = c.placed ? 300 : 0;
    cell.labelY = c.placed ? 200 : 0;
    ASSERT_EQ(RedrawLayout(window), 1);
    // Taken from the base layer, which carries no labels, as the colour to expect once the label
    // is gone.
    const COLORREF ground = BasePixels().at(300, 200);
    PlaceLabelRequest = c.place;
    HideLabelRequest = c.hide;
    plat::test::clear_message_boxes();
    // An answer has to be ready before the call, because the refusal of a null label opens a box.
    plat::test::queue_message_box_answers({IDOK});
    MoveLabel(window, 5, 5, c.label, LABEL_SIGNAL);
    EXPECT_EQ(cell.label, c.labelAfter) << c.what;
    // Hiding keeps the new number in the cell and clears just the position; the refused null label
    // ends with both at 0.
    EXPECT_EQ(cell.labelX, c.xAfter) << c.what;
    EXPECT_FALSE(HideLabelRequest) << c.what;
    EXPECT_EQ(plat::test::message_boxes().size(), c.boxShown ? 1u : 0u) << c.what;
    if (c.boxShown) {
      EXPECT_EQ(plat::test::message_boxes()[0].text, "Cannot Place a Null Label");
    }
    EXPECT_EQ(ImagePixels().at(300, 200), c.at300 ? c.at300 : ground) << c.what;
  }
  // a section label of a cell without a section is left alone
  ResetLayoutTables();
  PutCell(6, 6, ET_STRAIGHT, 0);
  MoveLabel(window, 6, 6, 4, LABEL_SECTION);
  EXPECT_EQ(GridCell(6, 6).label, 0);
}

// Runs f on the test's thread while another thread feeds it mouse input once it waits.
template <typename Input>
void WithMouse(Input input, std::function<void()> f) {
  plat::test::pump();  // nothing else waits for the thread: it is idle as soon as the drag waits for the mouse
  std::thread user([&] {
    // The input must not come before the drag is waiting for it, or it would be taken by something
    // else or lost.
    plat::test::wait_idle();
    input();
  });
  f();
  // The thread uses input by reference, so it has to end before this function returns.
  user.join();
}

TEST_F(Labels, DraggingTurnsOnRightClicksAndEndsAtTheScrolledPosition) {
  ViewScrollX = 40;
  ViewScrollY = 20;
  HBITMAP b = MakeNumberBitmap(window, 42, RGB(0, 160, 0), RGB(255, 255, 255));
  // Gives the drag its starting position and receives the place of the drop.
  POINT at{100, 100};
  DragRotation = 0;
  const HWND w = window;
  WithMouse(
      [w] {
        POINT p = plat::test::client_point(w, 150, 90);
        plat::test::mouse_move(p.x, p.y);
        for (int i = 0; i < 5; ++i) {
          // Waiting between the clicks lets each turn be carried out before the next click
          // arrives.
          plat::test::wait_idle();
          plat::test::mouse_up(plat::test::Mouse::Right);
        }
        plat::test::wait_idle();
        plat::test::mouse_up(plat::test::Mouse::Left);
      },
      [&] { b = DragBitmap(window, b, &at); });
  EXPECT_EQ(DragRotation, 1) << "five turns: 1, 2, 3, 0, 1";
  EXPECT_EQ(BitmapSize(b).cx, 9) << "the bitmap is turned a quarter";
  // The drop is a window position and the result a layout position, so the scroll is added: 150 +
  // 40 across and 90 + 20 down.
  EXPECT_EQ(at.x, 150 + 40);
  EXPECT_EQ(at.y, 90 + 20);
  EXPECT_EQ(ScreenPixels(window).at(151, 91), RGB(0, 160, 0)) << "the bitmap stays where it was dropped";
  DeleteObject(b);
  // Starts from a value outside the four turns and sends one right click, to see that counting on
  // from it does not give 255.
  DragRotation = 254;
  b = MakeNumberBitmap(window, 1, RGB(0, 160, 0), RGB(255, 255, 255));
  WithMouse(
      [] {
        plat::test::mouse_up(plat::test::Mouse::Right);
        plat::test::wait_idle();
        plat::test::mouse_up(plat::test::Mouse::Left);
      },
      [&] { b = DragBitmap(window, b, &at); });
  EXPECT_EQ(DragRotation, 0) << "values from 3 to 254 go back to 0";
  DeleteObject(b);
}

// The drop at (200, 120) with a scroll of 20 across is stored as (220, 120), and the one right
// click as rotation 1.
TEST_F(Labels, PlacingALabelDragsItAndStoresWhereItWasDropped) {
  PutCell(5, 5, ET_TURNOUT, 0);
  ViewScrollX = 20;
  ViewScrollY = 0;
  PlaceLabelRequest = TRUE;
  const HWND w = window;
  WithMouse(
      [w] {
        POINT p = plat::test::client_point(w, 200, 120);
        plat::test::mouse_move(p.x, p.y);
        plat::test::wait_idle();
        plat::test::mouse_up(plat::test::Mouse::Right);
        plat::test::wait_idle();
        plat::test::mouse_up(plat::test::Mouse::Left);
      },
      [&] { MoveLabel(window, 5, 5, 17, LABEL_TURNOUT); });
  const LayoutCell& cell = GridCell(5, 5);
  EXPECT_EQ(cell.label, 17);
  EXPECT_EQ(cell.labelX, 220);
  EXPECT_EQ(cell.labelY, 120);
  EXPECT_EQ(cell.labelRotation, 1);
  const Pixels image = ImagePixels(), labels = plat::test::read_dc(LabelLayer.dc);
  EXPECT_EQ(labels.at(220, 120), RGB(0, 128, 0));
  // The last pixel of the turned label, which covers x 220 to 228 and y 120 to 133.
  EXPECT_EQ(image.at(228, 133), RGB(0, 128, 0)) << "turned: 9 wide, 14 high";
  // A level label would be 14 wide and reach x 233, so this point would then have its colour.
  EXPECT_NE(image.at(231, 121), RGB(0, 128, 0));
}

}  // namespace
