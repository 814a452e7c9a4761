// The notice balloon, as the program builds it in.
#include "drivers/common/popwin.h"

#include <gtest/gtest.h>
#include <mmsystem.h>

#include <cstring>
#include <string>
#include <thread>

#include "test/testapi.h"
#include "window_fixture.h"

namespace {

using plat::test::clock_advance;
using plat::test::clock_manual;
using plat::test::clock_real;

constexpr DWORD kStart = 5000000;

// The notice's rectangle in the main window's client coordinates.
RECT InClient(HWND main, HWND pop) {
  RECT r{};
  GetWindowRect(pop, &r);
  MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class NoticeTest : public testing::Test {
 protected:
  void SetUp() override {
    clock_manual(kStart);
    main_ = uitest::MakeMainWindow(50, 40, 640, 480);
    ASSERT_TRUE(main_);
    PopWinSetOwner(main_);
    GetClientRect(main_, &client_);
  }
  void TearDown() override {
    HidePopMsg();
    uitest::DestroyThreadWindows();
    clock_real();
  }
  HWND Shown() { return PopWindow.load(); }
  HWND main_ = nullptr;
  RECT client_{};
};

TEST_F(NoticeTest, TimeOnScreenFollowsTheTextLength) {
  const struct {
    const char* text;
    DWORD ms;
  } cases[] = {{"", 500}, {"x", 500}, {"0123456789", 1000}, {"0123456789012345678901234567890123456789", 2500}};
  for (const auto& c : cases) {
    ShowPopMsg(c.text, RGB(255, 0, 0));
    ASSERT_TRUE(Shown()) << c.text;
    EXPECT_EQ(PopMsgExpiry.load() - kStart, c.ms) << c.text;
  }
  ShowPopMsgLong("long");
  EXPECT_EQ(PopMsgExpiry.load() - kStart, 30000u);
  HidePopMsg();
  ShowPopHint("hint");
  EXPECT_EQ(PopMsgExpiry.load() - kStart, 1500u);
}

TEST_F(NoticeTest, EmptyTextGivesTheSmallestBalloonCentredInTheUpperHalf) {
  ShowPopMsg("", RGB(0, 0, 255));
  HWND pop = Shown();
  ASSERT_TRUE(pop);
  EXPECT_EQ(GetParent(pop), main_);
  EXPECT_TRUE(IsWindowVisible(pop));
  RECT r = InClient(main_, pop);
  EXPECT_EQ(r.right - r.left, 39);
  EXPECT_EQ(r.bottom - r.top, 18);
  const int cw = client_.right, ch = client_.bottom;
  EXPECT_EQ(r.left, cw / 2 - 39 / 2);
  EXPECT_EQ(r.top, ch / 2 - ch / 4 - 18 / 2);

  // A text of 40 characters: 40 x 7 + 23 wide, a quarter of that high.
  ShowPopMsg(std::string(40, 'a').c_str(), RGB(0, 0, 255));
  r = InClient(main_, Shown());
  EXPECT_EQ(r.right - r.left, 303);
  EXPECT_EQ(r.bottom - r.top, 75);
}

TEST_F(NoticeTest, ReplacingClosesTheOldNoticeAndHintsGiveWay) {
  ShowPopMsg("first", RGB(255, 0, 0));
  HWND first = Shown();
  DWORD expiry = PopMsgExpiry;
  clock_advance(100);
  ShowPopHint("hint");
  ShowPopAtCursor("cursor", RGB(0, 255, 0));
  EXPECT_EQ(Shown(), first);
  EXPECT_EQ(PopMsgExpiry.load(), expiry);
  EXPECT_EQ(uitest::CountChildren(main_, "PopWin"), 1);

  ShowPopMsg("second", RGB(255, 0, 0));
  EXPECT_FALSE(IsWindow(first));
  EXPECT_NE(Shown(), nullptr);
  EXPECT_EQ(uitest::CountChildren(main_, "PopWin"), 1);

  HidePopMsg();
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_EQ(PopMsgExpiry.load(), 0u);
  EXPECT_EQ(uitest::CountChildren(main_, "PopWin"), 0);
}

TEST_F(NoticeTest, AtCursorSitsTwoThirdsOfItsHeightAboveThePointer) {
  struct Case {
    POINT client;  // the pointer
    POINT expect;  // the balloon's top-left
  };
  // "ab": w = 14 + 23 = 37, h = 18, -2h/3 = -12.
  const Case cases[] = {{{200, 150}, {200, 138}}, {{3, 20}, {10, 30}}};
  for (const Case& c : cases) {
    HidePopMsg();
    POINT p = c.client;
    ClientToScreen(main_, &p);
    SetCursorPos(p.x, p.y);
    ShowPopAtCursor("ab", RGB(255, 0, 255));
    ASSERT_TRUE(Shown());
    RECT r = InClient(main_, Shown());
    EXPECT_EQ(r.left, c.expect.x) << c.client.x;
    EXPECT_EQ(r.top, c.expect.y) << c.client.y;
  }
}

TEST_F(NoticeTest, OverAnActiveDialogTheBalloonSitsAboveItOrBelowItAtTheTop) {
  // "abcd": w = 28 + 23 = 51, h = 18.
  struct Case {
    int dialogTop;  // client coordinates
    int expectTop;
  };
  const Case cases[] = {{200, 200 - 18 - 20}, {10, 10 + 100 + 20}};
  for (const Case& c : cases) {
    POINT p{100, c.dialogTop};
    ClientToScreen(main_, &p);
    HWND dialog = CreateWindowExA(0, "UiTestMain", "dialog", WS_POPUP | WS_VISIBLE | WS_CAPTION, p.x, p.y, 200, 100,
                                  main_, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(dialog);
    SetActiveWindow(dialog);
    ShowPopMsg("abcd", RGB(0, 128, 0));
    RECT r = InClient(main_, Shown());
    EXPECT_EQ(r.left, client_.right / 2 - 51 / 2);
    EXPECT_EQ(r.top, c.expectTop) << c.dialogTop;
    DestroyWindow(dialog);
  }
}

TEST_F(NoticeTest, PictureHasAWhiteRimABlackShadowAndTheColourInside) {
  const COLORREF colour = RGB(200, 30, 40);
  ShowPopMsg("i", colour);
  HWND pop = Shown();
  ASSERT_TRUE(pop);
  RECT r = InClient(main_, pop);
  const int w = r.right - r.left, h = r.bottom - r.top;
  plat::test::Pixels px = plat::test::read_window(pop);
  ASSERT_EQ(px.width, w);
  EXPECT_EQ(px.at(w / 2 - 4, 0), RGB(255, 255, 255));
  // A shape drawn with the null pen leaves out its last row and column.
  EXPECT_EQ(px.at(w / 2 + 4, h - 2), RGB(0, 0, 0));
  EXPECT_EQ(px.at(6, h / 2), colour);
  EXPECT_GT(plat::test::count_color(px, colour), w * h / 3);
  // The letter: white with a black shadow, near the middle.
  RECT middle{w / 2 - 6, 0, w / 2 + 6, h};
  EXPECT_GT(plat::test::count_color(px, RGB(255, 255, 255), &middle), 0);
}

// What a driver does before it is unloaded: nothing of the notice stays.
TEST_F(NoticeTest, ReleaseLeavesNoWindowClassOrNoticeBehind) {
  ShowPopMsg("going", RGB(255, 0, 0));
  HWND pop = Shown();
  PopWinRelease();
  EXPECT_FALSE(IsWindow(pop));
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_EQ(PopMsgExpiry.load(), 0u);
  EXPECT_EQ(uitest::CountThreadWindows("PopWin", nullptr), 0);
  WNDCLASSA wc;
  EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "PopWin", &wc));
  ShowPopMsg("no owner", RGB(255, 0, 0));
  EXPECT_EQ(Shown(), nullptr);

  PopWinSetOwner(main_);
  ShowPopMsg("back", RGB(255, 0, 0));
  EXPECT_NE(Shown(), nullptr);
}

// The user-interface thread pumps the main window; a worker shows a notice
// and the periodic timer closes it at its time, as the program's tick does.
TEST(NoticeThreads, WorkerNoticeAppearsOverTheMainWindowAndClosesAtItsExpiry) {
  clock_manual(kStart);
  {
    uitest::UiThread ui;
    ui.Run([&] { PopWinSetOwner(ui.Main()); });

    std::thread worker([] { ShowPopMsg("from a worker", RGB(0, 0, 255)); });
    worker.join();
    HWND pop = PopWindow.load();
    ASSERT_TRUE(pop);
    EXPECT_EQ(GetParent(pop), ui.Main());
    EXPECT_EQ(GetWindowThreadProcessId(pop, nullptr), ui.Id());
    EXPECT_TRUE(IsWindowVisible(pop));
    EXPECT_EQ(PopMsgExpiry.load(), kStart + 1300);

    UINT tick = timeSetEvent(
        15, 1,
        [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
          DWORD e = PopMsgExpiry;
          if (e && static_cast<int>(timeGetTime() - e) >= 0) HidePopMsg();
        },
        0, TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    ASSERT_NE(tick, 0u);
    clock_advance(1200);
    EXPECT_TRUE(IsWindow(pop));
    clock_advance(200);
    EXPECT_FALSE(IsWindow(pop));
    EXPECT_EQ(PopWindow.load(), nullptr);
    EXPECT_EQ(PopMsgExpiry.load(), 0u);
    timeKillEvent(tick);
  }
  clock_real();
}

}  // namespace
