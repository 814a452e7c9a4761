// The non-client behaviour of DefWindowProcA driven by the mouse: scroll-bar
// tracking with every SB_ code, the system size loop, the caption buttons.
#include <windows.h>

#include <gtest/gtest.h>

#include "test/testapi.h"
#include "user_fixture.h"

using namespace usertest;
using plat::test::pump;

namespace {

class NonClient : public ::testing::Test {
 protected:
  void SetUp() override { standard_screen(); }
  void TearDown() override { cleanup(); }
};

std::vector<WPARAM> scroll_codes(HWND w, UINT msg) {
  std::vector<WPARAM> out;
  for (auto& s : Recorder::get().all())
    if (s.hwnd == w && s.msg == msg) out.push_back(s.wp);
  return out;
}

TEST_F(NonClient, ScrollBarTrackingSendsEverySbCode) {
  HWND w = make_top("bars", 100, 100, 300, 240);
  SetScrollRange(w, SB_VERT, 0, 100, TRUE);
  SetScrollRange(w, SB_HORZ, 0, 50, TRUE);
  pump();
  RECT r;
  GetWindowRect(w, &r);
  RECT c;
  GetClientRect(w, &c);
  POINT o = plat::test::client_point(w, 0, 0);
  int bar_x = o.x + c.right + 8;  // middle of the vertical bar
  int top = o.y, bottom = o.y + c.bottom;
  struct Case {
    int y;
    std::vector<WPARAM> want;
  } cases[] = {
      {top + 8, {SB_LINEUP, SB_ENDSCROLL}},
      {bottom - 8, {SB_LINEDOWN, SB_ENDSCROLL}},
      {bottom - 40, {SB_PAGEDOWN, SB_ENDSCROLL}},
  };
  for (auto& k : cases) {
    Recorder::get().clear();
    plat::test::click(bar_x, k.y);
    pump();
    EXPECT_EQ(scroll_codes(w, WM_VSCROLL), k.want) << k.y;
  }
  SetScrollPos(w, SB_VERT, 50, TRUE);
  Recorder::get().clear();
  plat::test::click(bar_x, top + 20);  // above the thumb
  pump();
  EXPECT_EQ(scroll_codes(w, WM_VSCROLL), (std::vector<WPARAM>{SB_PAGEUP, SB_ENDSCROLL}));
  // The thumb follows the mouse: track positions, then the final one.
  SetScrollPos(w, SB_VERT, 0, TRUE);
  Recorder::get().clear();
  plat::test::mouse_move(bar_x, top + 16 + 8);
  plat::test::mouse_down();
  plat::test::mouse_move(bar_x, top + 16 + 8 + 60);
  plat::test::mouse_up();
  pump();
  auto got = scroll_codes(w, WM_VSCROLL);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(LOWORD(got[0]), SB_THUMBTRACK);
  EXPECT_EQ(LOWORD(got[got.size() - 2]), SB_THUMBPOSITION);
  EXPECT_EQ(got.back(), static_cast<WPARAM>(SB_ENDSCROLL));
  int track = HIWORD(got[0]);
  EXPECT_EQ(HIWORD(got[got.size() - 2]), track);
  EXPECT_GT(track, 20);
  EXPECT_LT(track, 60);
  // The horizontal bar sends WM_HSCROLL.
  Recorder::get().clear();
  plat::test::click(o.x + c.right - 8, o.y + c.bottom + 8);
  pump();
  EXPECT_EQ(scroll_codes(w, WM_HSCROLL), (std::vector<WPARAM>{SB_LINEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(NonClient, DraggingTheFrameSizesWithinTheTrackLimits) {
  HWND w = make_top("size", 100, 100, 300, 200);
  Recorder::get().set_handler([](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT*) {
    if (msg == WM_GETMINMAXINFO) reinterpret_cast<MINMAXINFO*>(lp)->ptMaxTrackSize = POINT{350, 260};
    return false;
  });
  pump();
  Recorder::get().clear();
  // The bottom-right corner, pulled 200 px each way.
  plat::test::mouse_move(100 + 298, 100 + 198);
  plat::test::mouse_down();
  plat::test::mouse_move(100 + 498, 100 + 398);
  plat::test::mouse_up();
  pump();
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right - r.left, 350);
  EXPECT_EQ(r.bottom - r.top, 260);
  EXPECT_EQ(r.left, 100);
  bool size_cmd = false;
  for (auto& s : Recorder::get().all())
    if (s.msg == WM_SYSCOMMAND && s.wp == SC_SIZE + WMSZ_BOTTOMRIGHT) size_cmd = true;
  EXPECT_TRUE(size_cmd);
  EXPECT_EQ(Recorder::get().count(w, WM_ENTERSIZEMOVE), 1);
  EXPECT_EQ(Recorder::get().count(w, WM_EXITSIZEMOVE), 1);
  EXPECT_GE(Recorder::get().count(w, WM_SIZING), 1);
  // Escape puts it back.
  plat::test::mouse_move(r.left + 150, r.top + 10);
  plat::test::mouse_down();
  plat::test::mouse_move(r.left + 250, r.top + 60);
  plat::test::key_press(VK_ESCAPE);
  plat::test::mouse_up();
  pump();
  RECT back;
  GetWindowRect(w, &back);
  EXPECT_EQ(back.left, r.left);
  EXPECT_EQ(back.top, r.top);
}

TEST_F(NonClient, CaptionButtonsActOnRelease) {
  HWND w = make_top("buttons", 100, 100, 300, 200);
  pump();
  RECT r;
  GetWindowRect(w, &r);
  int y = r.top + 4 + 9;
  // Pressed on the close box but released elsewhere: nothing.
  plat::test::mouse_move(r.right - 12, y);
  plat::test::mouse_down();
  plat::test::mouse_move(r.right - 100, y + 50);
  plat::test::mouse_up();
  pump();
  EXPECT_TRUE(IsWindow(w));
  // Minimise box, then the close box.
  plat::test::click(r.right - 4 - 2 - 16 - 2 - 16 - 8, y);
  pump();
  EXPECT_TRUE(IsIconic(w));
  ShowWindow(w, SW_RESTORE);
  pump();
  plat::test::click(r.right - 12, y);
  pump();
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(NonClient, UpdateRegionsAsGdiRegions) {
  HWND w = make_top("rgn", 100, 100, 300, 200);
  UpdateWindow(w);
  HRGN a = CreateRectRgn(10, 10, 20, 20);
  HRGN b = CreateRectRgn(50, 10, 60, 30);
  CombineRgn(a, a, b, RGN_OR);
  EXPECT_TRUE(InvalidateRgn(w, a, FALSE));
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(w, got, FALSE), COMPLEXREGION);
  EXPECT_TRUE(EqualRgn(a, got));
  EXPECT_TRUE(ValidateRgn(w, b));
  EXPECT_EQ(GetUpdateRgn(w, got, FALSE), SIMPLEREGION);
  RECT box;
  GetRgnBox(got, &box);
  EXPECT_EQ(box.right, 20);
  DeleteObject(a);
  DeleteObject(b);
  DeleteObject(got);
}

TEST_F(NonClient, KeysWithoutAFocusGoToTheActiveWindowAsSystemKeys) {
  HWND w = make_top("keys", 100, 100, 300, 200);
  pump();
  SetFocus(nullptr);
  Recorder::get().clear();
  plat::test::key_press('Q');
  pump();
  EXPECT_EQ(Recorder::get().count(w, WM_SYSKEYDOWN), 1);
  EXPECT_EQ(Recorder::get().count(w, WM_SYSKEYUP), 1);
  EXPECT_EQ(Recorder::get().count(w, WM_KEYDOWN), 0);
  // Alt+F4 closes through the system command.
  SetFocus(w);
  plat::test::key_down(VK_MENU);
  plat::test::key_press(VK_F4);
  plat::test::key_up(VK_MENU);
  pump();
  EXPECT_FALSE(IsWindow(w));
}

}  // namespace
