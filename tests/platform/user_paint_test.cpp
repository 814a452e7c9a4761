// Painting on the shared screen: erasing, synchronous UpdateWindow from
// another thread, clipping of window DCs, exposure, ScrollWindow moving the
// pixels and the child windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "test/testapi.h"
#include "user_fixture.h"

using namespace usertest;
using plat::test::pump;

namespace {

const COLORREF kWhite = RGB(255, 255, 255), kTeal = RGB(0, 128, 128), kRed = RGB(255, 0, 0),
               kBlue = RGB(0, 0, 255), kNavy = RGB(0, 0, 128), kGrey = RGB(192, 192, 192);

class Paint : public ::testing::Test {
 protected:
  void SetUp() override { standard_screen(); }
  void TearDown() override { cleanup(); }
};

COLORREF at_screen(int x, int y) { return plat::test::read_screen().at(x, y); }
COLORREF at_client(HWND w, int x, int y) {
  POINT p = plat::test::client_point(w, x, y);
  return at_screen(p.x, p.y);
}

void fill_client(HWND w, COLORREF c, const RECT* r = nullptr) {
  HDC dc = GetDC(w);
  RECT all;
  GetClientRect(w, &all);
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, r ? r : &all, b);
  DeleteObject(b);
  ReleaseDC(w, dc);
}

TEST_F(Paint, ErasesWithTheClassBrushAndDrawsTheFrame) {
  HWND w = make_top("paint", 100, 100, 300, 200);
  UpdateWindow(w);
  auto px = plat::test::read_window(w);
  EXPECT_EQ(plat::test::count_color(px, kWhite), px.width * px.height);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(at_screen(r.left + 100, r.top + 10), kNavy);  // active caption
  EXPECT_EQ(at_screen(r.left + 2, r.top + 100), kGrey);   // sizing frame
  EXPECT_EQ(at_screen(r.left - 5, r.top - 5), kTeal);     // desktop around it
  // A paint that validated nothing erased nothing.
  PAINTSTRUCT ps;
  fill_client(w, kRed);
  Recorder::get().clear();
  SendMessageA(w, WM_PAINT, 0, 0);
  EXPECT_EQ(Recorder::get().count(w, WM_ERASEBKGND), 0);
  EXPECT_EQ(at_client(w, 5, 5), kRed);
  HDC dc = BeginPaint(w, &ps);
  HBRUSH b = CreateSolidBrush(kBlue);
  RECT all{0, 0, 50, 50};
  FillRect(dc, &all, b);
  DeleteObject(b);
  EndPaint(w, &ps);
  EXPECT_EQ(at_client(w, 5, 5), kRed);  // the empty update region clips it all
  // An invalid part is erased and painted, the rest kept.
  RECT part{0, 0, 10, 10};
  InvalidateRect(w, &part, TRUE);
  Recorder::get().clear();
  UpdateWindow(w);
  EXPECT_EQ(Recorder::get().count(w, WM_ERASEBKGND), 1);
  EXPECT_EQ(at_client(w, 5, 5), kWhite);
  EXPECT_EQ(at_client(w, 20, 20), kRed);
}

TEST_F(Paint, UpdateWindowFromAnotherThreadPaintsSynchronously) {
  HWND w = nullptr;
  std::atomic<bool> stop{false};
  DWORD owner = 0;
  std::thread ui([&] {
    w = make_top("ui", 100, 100, 200, 150);
    owner = GetCurrentThreadId();
    MSG m;
    while (!stop) {
      if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT) == WAIT_TIMEOUT) continue;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    DestroyWindow(w);
  });
  while (!w) std::this_thread::yield();
  ASSERT_TRUE(plat::test::wait_idle());
  fill_client(w, kRed);
  Recorder::get().clear();
  InvalidateRect(w, nullptr, TRUE);
  ASSERT_TRUE(UpdateWindow(w));
  // Done by the owner before UpdateWindow returned.
  bool painted_by_owner = false;
  for (auto& s : Recorder::get().all())
    if (s.msg == WM_PAINT && s.thread == owner) painted_by_owner = true;
  EXPECT_TRUE(painted_by_owner);
  EXPECT_EQ(at_client(w, 10, 10), kWhite);
  stop = true;
  ui.join();
}

TEST_F(Paint, WindowDcsHonourClipChildrenAndSiblings) {
  HWND top = make_top("clip", 100, 100, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN);
  HWND a = make_child(top, 1, 10, 10, 100, 100, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
  HWND b = make_child(top, 2, 60, 60, 100, 100, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
  UpdateWindow(top);
  fill_client(b, kBlue);
  fill_client(a, kRed);   // a is under b: b's part is not drawn
  fill_client(top, kGrey);  // the parent leaves its children alone
  EXPECT_EQ(at_client(top, 20, 20), kRed);
  EXPECT_EQ(at_client(top, 80, 80), kBlue);
  EXPECT_EQ(at_client(top, 200, 20), kGrey);
}

TEST_F(Paint, UncoveredWindowsRepaintAndTheDesktopShows) {
  HWND low = make_top("low", 100, 100, 300, 200);
  HWND high = make_top("high", 150, 150, 100, 100);
  UpdateWindow(low);
  UpdateWindow(high);
  fill_client(high, kRed);
  Recorder::get().clear();
  MoveWindow(high, 600, 400, 100, 100, TRUE);
  // Its pixels moved with it; what it uncovered belongs to `low` again.
  EXPECT_EQ(at_client(high, 10, 10), kRed);
  EXPECT_TRUE(GetUpdateRect(low, nullptr, FALSE));
  UpdateWindow(low);
  EXPECT_EQ(at_screen(200, 200), kWhite);
  MoveWindow(low, 100, 500, 300, 200, TRUE);
  EXPECT_EQ(at_screen(200, 200), kTeal);
}

TEST_F(Paint, ScrollWindowMovesPixelsAndChildren) {
  HWND top = make_top("scroll", 100, 100, 300, 250, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN);
  HWND kid = make_child(top, 1, 20, 30, 40, 40);
  UpdateWindow(top);
  fill_client(top, kBlue);
  fill_client(kid, kRed);
  RECT stripe{0, 100, 280, 110};
  fill_client(top, kRed, &stripe);
  Recorder::get().clear();
  ASSERT_TRUE(ScrollWindow(top, 0, -20, nullptr, nullptr));
  RECT kr;
  GetWindowRect(kid, &kr);
  POINT o = plat::test::client_point(top, 0, 0);
  EXPECT_EQ(kr.top - o.y, 10);
  EXPECT_EQ(Recorder::get().count(kid, WM_MOVE), 1);
  EXPECT_EQ(at_client(top, 200, 85), kRed);  // the stripe moved up
  EXPECT_EQ(at_client(kid, 5, 5), kRed);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(top, &u, FALSE));  // the strip that came in at the bottom
  RECT c;
  GetClientRect(top, &c);
  EXPECT_EQ(u.top, c.bottom - 20);
  EXPECT_EQ(u.bottom, c.bottom);
}

TEST_F(Paint, AWorkerThatNeverPumpsDoesNotHoldUpTheUiThread) {
  HWND top = make_top("main", 100, 100, 400, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN);
  UpdateWindow(top);
  std::atomic<HWND> notice{nullptr};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    HWND n = make_child(top, 9, 50, 50, 80, 30);
    fill_client(n, kRed);  // drawn once, never repainted
    notice = n;
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    DestroyWindow(n);
  });
  while (!notice) std::this_thread::yield();
  // Each of these would wait for the worker if the layer sent it anything.
  ScrollWindow(top, 0, 10, nullptr, nullptr);
  InvalidateRect(top, nullptr, TRUE);
  UpdateWindow(top);
  MoveWindow(top, 120, 100, 400, 300, TRUE);
  SetWindowPos(notice, HWND_TOP, 60, 70, 0, 0, SWP_NOSIZE);
  pump();
  // The notice kept its pixels through the scroll and the moves.
  EXPECT_EQ(at_client(notice, 5, 5), kRed);
  stop = true;
  worker.join();
}

// Shown, a window gets its frame and background before the call returns:
// what it then draws outside painting lies on its own background, never on
// what was on the screen before it.
TEST_F(Paint, AWindowShownIsErasedAtOnce) {
  HDC screen = GetDC(nullptr);
  RECT area{200, 200, 400, 300};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(screen, &area, red);
  DeleteObject(red);
  ReleaseDC(nullptr, screen);
  HWND w = CreateWindowExA(WS_EX_TOPMOST, rec_class(), "", WS_POPUP, 220, 220, 100, 40, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(w, nullptr);
  Recorder::get().clear();
  SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  EXPECT_EQ(Recorder::get().count(w, WM_ERASEBKGND), 1);
  EXPECT_EQ(Recorder::get().count(w, WM_PAINT), 0);
  auto px = plat::test::read_window(w);
  EXPECT_EQ(plat::test::count_color(px, kWhite), px.width * px.height);
  EXPECT_TRUE(GetUpdateRect(w, nullptr, FALSE)) << "the paint is still due";
  pump();
  EXPECT_EQ(Recorder::get().count(w, WM_PAINT), 1);
  EXPECT_EQ(Recorder::get().count(w, WM_ERASEBKGND), 1);
}

TEST_F(Paint, ScreenWritesAsBmp) {
  make_top("bmp", 100, 100, 200, 100);
  pump();
  std::string path = ::testing::TempDir() + "/user_screen.bmp";
  ASSERT_TRUE(plat::test::write_screen_bmp(path));
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char magic[2];
  EXPECT_EQ(fread(magic, 1, 2, f), 2u);
  fclose(f);
  EXPECT_EQ(magic[0], 'B');
}

}  // namespace

namespace {

TEST_F(Paint, OwnDcKeepsItsAttributes) {
  WNDCLASSA wc{};
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = record_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "OwnDcTest";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND w = CreateWindowExA(0, "OwnDcTest", "own", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 200, 150, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
  HDC a = GetDC(w);
  SetTextColor(a, kRed);
  EXPECT_EQ(ReleaseDC(w, a), 1);
  HDC b = GetDC(w);
  EXPECT_EQ(b, a);
  EXPECT_EQ(GetTextColor(b), kRed);
  ReleaseDC(w, b);
  InvalidateRect(w, nullptr, TRUE);
  PAINTSTRUCT ps;
  EXPECT_EQ(BeginPaint(w, &ps), a);
  EndPaint(w, &ps);
  // After the paint the DC draws everywhere again.
  fill_client(w, kBlue);
  EXPECT_EQ(at_client(w, 20, 20), kBlue);
  DestroyWindow(w);
  UnregisterClassA("OwnDcTest", GetModuleHandleA(nullptr));
}

}  // namespace
