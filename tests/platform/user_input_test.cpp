// Input routing: capture, disabled and transparent windows, mouse
// activation, double clicks, keys through the keyboard hook, key state,
// the cursor.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "test/testapi.h"
#include "user_fixture.h"

using namespace usertest;
using plat::test::pump;

namespace {

class Input : public ::testing::Test {
 protected:
  void SetUp() override { standard_screen(); }
  void TearDown() override {
    ClipCursor(nullptr);
    cleanup();
  }
};

std::vector<Seen> mouse_of(HWND h) {
  std::vector<Seen> out;
  for (auto& s : Recorder::get().all())
    if (s.hwnd == h && ((s.msg >= WM_MOUSEFIRST && s.msg <= WM_MOUSELAST) || (s.msg >= WM_NCMOUSEMOVE && s.msg <= WM_NCMBUTTONDBLCLK)))
      out.push_back(s);
  return out;
}

TEST_F(Input, CaptureGetsTheClickOnAChildOfADisabledWindow) {
  HWND main = make_top("main", 50, 50, 400, 300);
  HWND kid = make_child(main, 1, 20, 20, 100, 100);
  pump();
  EnableWindow(main, FALSE);
  SetCapture(main);
  Recorder::get().clear();
  plat::test::click_client(kid, 5, 5);
  pump();
  auto got = mouse_of(main);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[got.size() - 2].msg, WM_LBUTTONDOWN);
  EXPECT_EQ(got.back().msg, WM_LBUTTONUP);
  EXPECT_EQ(GET_X_LPARAM(got.back().lp), 25);  // main's client coordinates
  EXPECT_TRUE(mouse_of(kid).empty());
  // Outside the window the coordinates go negative.
  POINT o = plat::test::client_point(main, 0, 0);
  Recorder::get().clear();
  plat::test::mouse_move(o.x - 10, o.y - 3);
  pump();
  got = mouse_of(main);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(GET_X_LPARAM(got.back().lp), -10);
  EXPECT_EQ(GET_Y_LPARAM(got.back().lp), -3);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Recorder::get().count(main, WM_CAPTURECHANGED), 1);
  // Without capture a disabled window gets no button messages, only the cursor question.
  Recorder::get().clear();
  plat::test::click_client(kid, 5, 5);
  pump();
  for (auto& s : Recorder::get().all()) EXPECT_NE(s.msg, static_cast<UINT>(WM_LBUTTONDOWN));
  bool error_cursor = false;
  for (auto& s : Recorder::get().all())
    if (s.msg == WM_SETCURSOR && static_cast<SHORT>(LOWORD(s.lp)) == HTERROR) error_cursor = true;
  EXPECT_TRUE(error_cursor);
}

TEST_F(Input, HiddenDisabledAndTransparentChildrenPassTheMouseOn) {
  HWND main = make_top("main", 50, 50, 400, 300);
  HWND hidden = make_child(main, 1, 0, 0, 50, 50, WS_CHILD);
  HWND disabled = make_child(main, 2, 60, 0, 50, 50, WS_CHILD | WS_VISIBLE | WS_DISABLED);
  HWND under = make_child(main, 4, 130, 10, 30, 30);
  HWND glass = make_child(main, 3, 120, 0, 50, 50);  // above `under`: children made later come first
  Recorder::get().set_handler([&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (h == glass && msg == WM_NCHITTEST) {
      *r = HTTRANSPARENT;
      return true;
    }
    return false;
  });
  pump();
  struct Case {
    int x, y;
    HWND want;
  } cases[] = {{10, 10, main}, {70, 10, main}, {140, 20, under}, {125, 45, main}};
  for (auto& c : cases) {
    Recorder::get().clear();
    plat::test::click_client(main, c.x, c.y);
    pump();
    HWND got = nullptr;
    for (auto& s : Recorder::get().all())
      if (s.msg == WM_LBUTTONDOWN) got = s.hwnd;
    EXPECT_EQ(got, c.want) << c.x << "," << c.y;
  }
  (void)hidden;
  (void)disabled;
}

TEST_F(Input, HitTestSetCursorThenTheMessage) {
  HWND w = make_top("w", 50, 50, 300, 200);
  pump();
  Recorder::get().clear();
  plat::test::click_client(w, 10, 10);
  pump();
  auto order = Recorder::get().msgs(w, {WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN, WM_LBUTTONUP});
  ASSERT_GE(order.size(), 4u);
  auto down = std::find(order.begin(), order.end(), static_cast<UINT>(WM_LBUTTONDOWN));
  ASSERT_NE(down, order.end());
  EXPECT_EQ(*(down - 1), static_cast<UINT>(WM_SETCURSOR));
  EXPECT_EQ(*(down - 2), static_cast<UINT>(WM_NCHITTEST));
  // The cursor came from the class.
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
  // On the caption: non-client messages with the hit code and screen coordinates.
  RECT r;
  GetWindowRect(w, &r);
  Recorder::get().clear();
  plat::test::mouse_move(r.left + 40, r.top + 10);
  pump();
  auto got = mouse_of(w);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().msg, static_cast<UINT>(WM_NCMOUSEMOVE));
  EXPECT_EQ(got.back().wp, static_cast<WPARAM>(HTCAPTION));
  EXPECT_EQ(GET_X_LPARAM(got.back().lp), r.left + 40);
}

TEST_F(Input, HitTestCodesOfTheFrame) {
  HWND w = make_top("w", 100, 100, 300, 200, WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE);
  RECT r;
  GetWindowRect(w, &r);
  struct Case {
    int x, y;
    LRESULT hit;
  } cases[] = {
      {1, 100, HTLEFT},      {298, 100, HTRIGHT},       {150, 1, HTTOP},         {150, 198, HTBOTTOM},
      {1, 1, HTTOPLEFT},     {298, 198, HTBOTTOMRIGHT}, {150, 12, HTCAPTION},    {288, 12, HTCLOSE},
      {8, 12, HTSYSMENU},    {150, 100, HTCLIENT},      {290, 100, HTVSCROLL},   {-1, 100, HTNOWHERE},
  };
  for (auto& c : cases)
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(r.left + c.x, r.top + c.y)), c.hit) << c.x << "," << c.y;
}

TEST_F(Input, DoubleClicksOnlyForClassesThatAskForThem) {
  HWND w = make_top("w", 50, 50, 300, 200);
  pump();
  Recorder::get().clear();
  plat::test::click_client(w, 10, 10);
  plat::test::click_client(w, 10, 10);
  pump();
  EXPECT_EQ(Recorder::get().count(w, WM_LBUTTONDBLCLK), 1);
  EXPECT_EQ(Recorder::get().count(w, WM_LBUTTONDOWN), 1);
  WNDCLASSA wc{};
  wc.lpfnWndProc = record_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "NoDbl";
  RegisterClassA(&wc);
  HWND p = CreateWindowExA(0, "NoDbl", "p", WS_POPUP | WS_VISIBLE, 500, 300, 100, 100, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  pump();
  Recorder::get().clear();
  plat::test::click_client(p, 10, 10);
  plat::test::click_client(p, 10, 10);
  pump();
  EXPECT_EQ(Recorder::get().count(p, WM_LBUTTONDBLCLK), 0);
  EXPECT_EQ(Recorder::get().count(p, WM_LBUTTONDOWN), 2);
  DestroyWindow(p);
  UnregisterClassA("NoDbl", GetModuleHandleA(nullptr));
}

TEST_F(Input, ClickActivatesThroughMouseActivate) {
  HWND a = make_top("a", 50, 50, 200, 200);
  HWND b = make_top("b", 400, 50, 200, 200);
  pump();
  EXPECT_EQ(GetActiveWindow(), b);
  Recorder::get().clear();
  plat::test::click_client(a, 10, 10);
  pump();
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(Recorder::get().count(a, WM_MOUSEACTIVATE), 1);
  bool click_active = false;
  for (auto& s : Recorder::get().all())
    if (s.hwnd == a && s.msg == WM_ACTIVATE && LOWORD(s.wp) == WA_CLICKACTIVE) click_active = true;
  EXPECT_TRUE(click_active);
}

struct HookLog {
  std::vector<std::pair<WPARAM, LPARAM>> calls;
  std::vector<int> codes;
  UINT swallow = 0;
};
HookLog hook_log;
HHOOK hook;

LRESULT CALLBACK key_hook(int code, WPARAM wp, LPARAM lp) {
  hook_log.calls.emplace_back(wp, lp);
  hook_log.codes.push_back(code);
  if (wp == hook_log.swallow) return 1;
  return CallNextHookEx(hook, code, wp, lp);
}

TEST_F(Input, KeyboardHookSeesTheRealBitsAndCanSwallow) {
  HWND w = make_top("w", 50, 50, 300, 200);
  pump();
  ASSERT_EQ(GetFocus(), w);
  hook_log = HookLog{};
  hook = SetWindowsHookExA(WH_KEYBOARD, key_hook, nullptr, GetWindowThreadProcessId(w, nullptr));
  ASSERT_NE(hook, nullptr);
  Recorder::get().clear();
  plat::test::key_down(VK_F5);
  plat::test::key_down(VK_F5);  // auto-repeat
  plat::test::key_up(VK_F5);
  MSG m;
  // A look that leaves the key tells the hook so.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
  pump();
  ASSERT_EQ(hook_log.calls.size(), 4u);
  EXPECT_EQ(hook_log.codes[0], HC_NOREMOVE);
  EXPECT_EQ(hook_log.codes[1], HC_ACTION);
  auto bits = [](LPARAM lp) { return static_cast<DWORD>(lp); };
  DWORD first = bits(hook_log.calls[1].second), repeat = bits(hook_log.calls[2].second),
        up = bits(hook_log.calls[3].second);
  EXPECT_EQ(first & 0xFFFF, 1u);                       // repeat count
  EXPECT_EQ((first >> 16) & 0xFF, 0x3Fu);              // F5's scan code
  EXPECT_EQ(first >> 30, 0u);                          // was up, going down
  EXPECT_EQ((repeat >> 30) & 1, 1u);                   // previous state: down
  EXPECT_EQ(up >> 30, 3u);                             // was down, going up
  EXPECT_EQ(Recorder::get().count(w, WM_KEYDOWN), 2);
  EXPECT_EQ(Recorder::get().count(w, WM_KEYUP), 1);
  // Swallowed keys never reach the window.
  hook_log = HookLog{};
  hook_log.swallow = VK_F2;
  Recorder::get().clear();
  plat::test::key_press(VK_F2);
  plat::test::key_press(VK_F3);
  pump();
  EXPECT_EQ(Recorder::get().count(w, WM_KEYDOWN), 1);
  EXPECT_EQ(hook_log.calls.size(), 4u);
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  EXPECT_FALSE(UnhookWindowsHookEx(hook));
  hook_log = HookLog{};
  plat::test::key_press(VK_F2);
  pump();
  EXPECT_TRUE(hook_log.calls.empty());
}

TEST_F(Input, AltKeysAreSystemKeysAndCharactersFollowTheShiftState) {
  HWND w = make_top("w", 50, 50, 300, 200);
  pump();
  Recorder::get().clear();
  plat::test::key_down(VK_MENU);
  plat::test::key_press('X');
  plat::test::key_up(VK_MENU);
  pump();
  bool sys_x = false;
  for (auto& s : Recorder::get().all())
    if (s.msg == WM_SYSKEYDOWN && s.wp == 'X') sys_x = (static_cast<DWORD>(s.lp) >> 29) & 1;
  EXPECT_TRUE(sys_x);
  EXPECT_EQ(Recorder::get().count(w, WM_SYSCHAR), 1);
  struct Case {
    std::vector<UINT> held;
    UINT vk;
    WPARAM ch;
  } cases[] = {{{}, 'A', 'a'}, {{VK_SHIFT}, 'A', 'A'}, {{VK_CONTROL}, 'N', 14}, {{VK_SHIFT}, '1', '!'},
               {{}, VK_RETURN, '\r'}, {{}, VK_OEM_MINUS, '-'}};
  for (auto& c : cases) {
    Recorder::get().clear();
    for (UINT k : c.held) plat::test::key_down(k);
    plat::test::key_press(c.vk);
    for (UINT k : c.held) plat::test::key_up(k);
    MSG m;
    std::vector<WPARAM> chars;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_CHAR) chars.push_back(m.wParam);
      if (m.message == WM_KEYDOWN && m.wParam == c.vk && !c.held.empty()) {
        EXPECT_LT(GetKeyState(static_cast<int>(c.held[0])), 0);
      }
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    ASSERT_EQ(chars.size(), 1u) << c.vk;
    EXPECT_EQ(chars[0], c.ch) << c.vk;
  }
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

TEST_F(Input, CursorPositionClipAndCounter) {
  SetCursorPos(100, 100);
  RECT clip{50, 60, 200, 160};
  ClipCursor(&clip);
  SetCursorPos(10, 500);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 50);
  EXPECT_EQ(p.y, 159);
  RECT got;
  GetClipCursor(&got);
  EXPECT_EQ(got.left, 50);
  EXPECT_EQ(got.bottom, 160);
  plat::test::mouse_move(1000, 1000);  // the user's pointer is held too
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 199);
  ClipCursor(nullptr);
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(FALSE), -2);
  EXPECT_EQ(ShowCursor(TRUE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  BYTE and_mask[128], xor_mask[128];
  memset(and_mask, 0xFF, sizeof and_mask);
  memset(xor_mask, 0, sizeof xor_mask);
  HCURSOR c = CreateCursor(GetModuleHandleA(nullptr), 3, 4, 32, 32, and_mask, xor_mask);
  ASSERT_NE(c, nullptr);
  HCURSOR old = SetCursor(c);
  EXPECT_EQ(GetCursor(), c);
  SetCursor(old);
  EXPECT_TRUE(DestroyCursor(c));
  EXPECT_FALSE(DestroyCursor(c));
  for (LPCSTR id : {IDC_ARROW, IDC_WAIT, IDC_CROSS, IDC_SIZEALL, IDC_IBEAM, IDC_NO, IDC_SIZENS, IDC_SIZEWE,
                    IDC_SIZENWSE, IDC_SIZENESW})
    EXPECT_NE(LoadCursorA(nullptr, id), nullptr);
}

TEST_F(Input, MouseMessagesCarryTheButtonAndKeyFlags) {
  HWND w = make_top("w", 50, 50, 300, 200);
  pump();
  Recorder::get().clear();
  POINT p = plat::test::client_point(w, 30, 40);
  plat::test::mouse_move(p.x, p.y);
  plat::test::key_down(VK_SHIFT);
  plat::test::mouse_down(plat::test::Mouse::Right);
  plat::test::mouse_move(p.x + 1, p.y);
  plat::test::mouse_up(plat::test::Mouse::Right);
  plat::test::key_up(VK_SHIFT);
  pump();
  auto got = mouse_of(w);
  ASSERT_GE(got.size(), 4u);
  auto find = [&](UINT m) {
    for (auto& s : got)
      if (s.msg == m) return s;
    return Seen{};
  };
  EXPECT_EQ(find(WM_RBUTTONDOWN).wp, static_cast<WPARAM>(MK_RBUTTON | MK_SHIFT));
  EXPECT_EQ(GET_X_LPARAM(find(WM_RBUTTONDOWN).lp), 30);
  EXPECT_EQ(GET_Y_LPARAM(find(WM_RBUTTONDOWN).lp), 40);
  EXPECT_EQ(find(WM_RBUTTONUP).wp, static_cast<WPARAM>(MK_SHIFT));
}

}  // namespace
