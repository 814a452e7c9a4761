// Classes and windows: creation and destruction, relations, long values,
// geometry, z-order, activation, focus, showing, scroll bars.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "test/testapi.h"
#include "user/classes.h"
#include "user/wm.h"
#include "user_fixture.h"

using namespace usertest;
using plat::test::pump;

namespace {

class Windows : public ::testing::Test {
 protected:
  void SetUp() override { standard_screen(); }
  void TearDown() override { cleanup(); }
};

// With no WS_VISIBLE the list ends at WM_MOVE: no show, activation or paint messages mix in, so
// the whole recording can be compared exactly.
TEST_F(Windows, CreationSendsTheDocumentedSequence) {
  int param = 5;
  LPVOID seen_param = nullptr;
  // WM_CREATE carries a CREATESTRUCTA in lParam; its lpCreateParams must be the very pointer given
  // to CreateWindowExA. The handler returns false, so it only looks on.
  Recorder::get().set_handler([&](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT*) {
    if (msg == WM_CREATE) seen_param = reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams;
    return false;
  });
  HWND w = CreateWindowExA(0, rec_class(), "title", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr, nullptr,
                           GetModuleHandleA(nullptr), &param);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Recorder::get().msgs(w), (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE,
                                                         WM_SIZE, WM_MOVE}));
  EXPECT_EQ(seen_param, &param);
  char text[16];
  // The length excludes the terminating null: five letters of "title".
  EXPECT_EQ(GetWindowTextA(w, text, sizeof text), 5);
  EXPECT_STREQ(text, "title");
  EXPECT_FALSE(IsWindowVisible(w));
  // Classic metrics: a 4-pixel sizing frame and a 19-pixel caption.
  RECT c;
  GetClientRect(w, &c);
  EXPECT_EQ(c.right, 300 - 8);
  EXPECT_EQ(c.bottom, 200 - 8 - 19);
  // The reverse calculation: a client area of 292 by 173 must grow back to the 300 by 200 the
  // window was created with.
  RECT adj{0, 0, c.right, c.bottom};
  AdjustWindowRectEx(&adj, WS_OVERLAPPEDWINDOW, FALSE, 0);
  EXPECT_EQ(adj.right - adj.left, 300);
  EXPECT_EQ(adj.bottom - adj.top, 200);
}

TEST_F(Windows, CreateFailsWhenCreateSaysMinusOne) {
  // The handler answers WM_CREATE itself by returning true with -1 in *r, which makes the creation
  // fail after the window already exists.
  Recorder::get().set_handler([](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg != WM_CREATE) return false;
    *r = -1;
    return true;
  });
  HWND w = make_top();
  EXPECT_EQ(w, nullptr);
  auto all = Recorder::get().all();
  ASSERT_FALSE(all.empty());
  // Creation returned null, so the handle of the short-lived window is taken from the first
  // message recorded for it.
  HWND made = all.front().hwnd;
  EXPECT_FALSE(IsWindow(made));
  EXPECT_EQ(Recorder::get().count(made, WM_DESTROY), 1);
  EXPECT_EQ(Recorder::get().count(made, WM_NCDESTROY), 1);
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  // The class lookup fails before a window is made, and the error names the missing class.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

LRESULT CALLBACK proc_a(HWND h, UINT m, WPARAM w, LPARAM l) { return m == WM_USER ? 'A' : DefWindowProcA(h, m, w, l); }
LRESULT CALLBACK proc_b(HWND h, UINT m, WPARAM w, LPARAM l) { return m == WM_USER ? 'B' : DefWindowProcA(h, m, w, l); }

// One name is registered under two instances with different procedures, and the letter each window
// answers to WM_USER shows which class it was made from.
TEST_F(Windows, ClassesAreKeyedByModuleAndName) {
  HINSTANCE mod_a = GetModuleHandleA(nullptr);
  // This instance is only a key for the class table; no module is loaded for it.
  auto mod_b = reinterpret_cast<HINSTANCE>(0x1234);
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc_a;
  wc.hInstance = mod_a;
  wc.lpszClassName = "PopWinTest";
  ASSERT_NE(RegisterClassA(&wc), 0);
  wc.lpfnWndProc = proc_b;
  wc.hInstance = mod_b;
  // The spelling differs only in case. It registers because the instance differs, while the repeat
  // under the same instance is refused.
  wc.lpszClassName = "POPWINTEST";
  ASSERT_NE(RegisterClassA(&wc), 0);
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  HWND a = CreateWindowExA(0, "popwintest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, mod_a, nullptr);
  HWND b = CreateWindowExA(0, "PopWinTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, mod_b, nullptr);
  EXPECT_EQ(SendMessageA(a, WM_USER, 0, 0), 'A');
  EXPECT_EQ(SendMessageA(b, WM_USER, 0, 0), 'B');
  // A class with windows stays; an unloaded module's classes go.
  EXPECT_FALSE(UnregisterClassA("PopWinTest", mod_b));
  // Unloading the module takes its classes and the windows still made of them.
  SetTimer(b, 1, 10, nullptr);
  plat::wm::drop_module_classes(mod_b);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_FALSE(KillTimer(b, 1));
  EXPECT_TRUE(IsWindow(a));
  WNDCLASSA info;
  // Only the classes of mod_b are gone; the entry of the same name under mod_a still has its own
  // procedure.
  EXPECT_FALSE(GetClassInfoA(mod_b, "PopWinTest", &info));
  EXPECT_TRUE(GetClassInfoA(mod_a, "PopWinTest", &info));
  EXPECT_EQ(info.lpfnWndProc, proc_a);
  // The window has to go first, because a class that still has windows cannot be unregistered.
  DestroyWindow(a);
  EXPECT_TRUE(UnregisterClassA("PopWinTest", mod_a));
}

// WM_DESTROY reaches a parent before its children, while WM_NCDESTROY comes once the children are
// gone. For top, kid and grandkid this reads down and then up again.
TEST_F(Windows, DestroyGoesDownWithDestroyAndBackUpWithNcDestroy) {
  HWND top = make_top();
  HWND kid = make_child(top, 1, 0, 0, 50, 50);
  HWND grandkid = make_child(kid, 2, 0, 0, 10, 10);
  Recorder::get().clear();
  EXPECT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> order;
  for (auto& s : Recorder::get().all())
    if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY) order.emplace_back(s.hwnd, s.msg);
  std::vector<std::pair<HWND, UINT>> want{{top, WM_DESTROY},        {kid, WM_DESTROY},        {grandkid, WM_DESTROY},
                                          {grandkid, WM_NCDESTROY}, {kid, WM_NCDESTROY},      {top, WM_NCDESTROY}};
  EXPECT_EQ(order, want);
  EXPECT_FALSE(IsWindow(kid));
  EXPECT_FALSE(IsWindow(grandkid));
}

// WM_RBUTTONUP reaches the kid, whose handler sends to the parent, whose handler destroys the kid.
// Control then returns into the procedure of a window that no longer exists, which has to work.
TEST_F(Windows, DestroyInsideTheWindowsOwnProcedure) {
  HWND parent = make_top();
  HWND kid = make_child(parent, 3, 0, 0, 20, 20);
  bool alive_after = true;
  Recorder::get().set_handler([&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (h != kid || msg != WM_RBUTTONUP) return false;
    // As a throttle closing itself: the parent destroys it during a send.
    SendMessageA(parent, WM_USER + 1, 0, reinterpret_cast<LPARAM>(h));
    alive_after = IsWindow(h);
    *r = 0;
    return true;
  });
  // The first handler is copied before it is replaced, so the wrapper can hand on whatever is not
  // the parent's message.
  Handler inner = Recorder::get().handler();
  Recorder::get().set_handler([&, inner](HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* r) {
    if (h == parent && msg == WM_USER + 1) {
      DestroyWindow(reinterpret_cast<HWND>(lp));
      return true;
    }
    return inner(h, msg, wp, lp, r);
  });
  SendMessageA(kid, WM_RBUTTONUP, 0, 0);
  EXPECT_FALSE(alive_after);
  EXPECT_FALSE(IsWindow(kid));
  // The parent's child list must not keep the dead window.
  EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
  EXPECT_EQ(Recorder::get().count(parent, WM_PARENTNOTIFY), 2);  // created, destroyed
}

TEST_F(Windows, LongValuesExtraBytesAndSubclassing) {
  HWND w = make_top();
  // The call returns the former value, and extra bytes start at zero.
  EXPECT_EQ(SetWindowLongA(w, 0, 0x11223344), 0);
  EXPECT_EQ(GetWindowLongA(w, 0), 0x11223344);
  // The class has 8 extra bytes, so a 4-byte value fits at offsets 0 to 4, and offset 8 lies
  // wholly outside.
  EXPECT_EQ(GetWindowLongA(w, 8), 0);  // past the 8 extra bytes
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  SetWindowLongPtrA(w, GWLP_USERDATA, 0x12345678);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 0x12345678);
  // WS_CAPTION is made of two style bits, so the whole mask is compared; a nonzero test would pass
  // with only one of them.
  EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & WS_CAPTION, static_cast<LONG>(WS_CAPTION));
  EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(w, GWLP_HINSTANCE)), GetModuleHandleA(nullptr));
  HWND kid = make_child(w, 42, 0, 0, 5, 5);
  // For a child window the menu argument of the creation call is its control id.
  EXPECT_EQ(GetDlgCtrlID(kid), 42);
  EXPECT_EQ(GetDlgItem(w, 42), kid);
  EXPECT_EQ(GetParent(kid), w);
  // Subclassing through both forms of the old procedure.
  static WNDPROC old;
  old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(
      +[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER + 3) return 99;
        return CallWindowProcA(old, h, m, wp, lp);
      })));
  EXPECT_EQ(old, record_proc);
  EXPECT_EQ(SendMessageA(w, WM_USER + 3, 0, 0), 99);
  // Where a pointer is wider than a LONG this value cannot hold it whole, so CallWindowProcA must
  // be able to find the procedure from the short form as well.
  LONG as_long = GetWindowLongA(w, GWL_WNDPROC);
  EXPECT_EQ(CallWindowProcA(reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(as_long)), w, WM_USER + 3, 0, 0), 99);
  // Property names ignore case: the three spellings all reach one entry, and removing it returns
  // the stored value.
  EXPECT_TRUE(SetPropA(w, "Thing", reinterpret_cast<HANDLE>(7)));
  EXPECT_EQ(GetPropA(w, "THING"), reinterpret_cast<HANDLE>(7));
  EXPECT_EQ(RemovePropA(w, "thing"), reinterpret_cast<HANDLE>(7));
  EXPECT_EQ(GetPropA(w, "Thing"), nullptr);
}

TEST_F(Windows, CoordinatesOfChildrenAndFrames) {
  HWND top = make_top("t", 100, 50, 300, 200);
  // A child with a frame of its own (border plus dialog modal frame: 3 px).
  HWND kid = make_child(top, 1, 10, 20, 60, 40, WS_CHILD | WS_VISIBLE | WS_BORDER);
  SetWindowLongA(kid, GWL_EXSTYLE, WS_EX_DLGMODALFRAME);
  // Changing the extended style alone does not recompute the frame; SWP_FRAMECHANGED does, while
  // the other flags keep place, size and order.
  SetWindowPos(kid, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  RECT r;
  GetWindowRect(kid, &r);
  // The child's position counts from the parent's client corner, which is 4 right of and 4 + 19
  // below the window corner: x is 114 and y is 93.
  EXPECT_EQ(r.left, 100 + 4 + 10);
  EXPECT_EQ(r.top, 50 + 4 + 19 + 20);
  RECT c;
  GetClientRect(kid, &c);
  EXPECT_EQ(c.right, 60 - 6);
  POINT p{0, 0};
  ClientToScreen(kid, &p);
  EXPECT_EQ(p.x, r.left + 3);
  POINT q = p;
  ScreenToClient(top, &q);
  // The child sits at 10 and its frame adds 3, so its client origin is 13 in the parent's client
  // area. The point (1, 1) below therefore maps to 1 + 13 = 14 and 1 + 23 = 24.
  EXPECT_EQ(q.x, 13);
  POINT m{1, 1};
  MapWindowPoints(kid, top, &m, 1);
  EXPECT_EQ(m.x, 14);
  EXPECT_EQ(m.y, 24);
  EXPECT_EQ(WindowFromPoint(POINT{r.left + 5, r.top + 5}), kid);
  // The child covers 10 to 70 by 20 to 60 in client coordinates. A point inside the parent but off
  // the child gives the parent, and one outside the parent gives null.
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{15, 25}), kid);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{200, 100}), top);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{-5, 100}), nullptr);
}

TEST_F(Windows, ZOrderAndTopmost) {
  HWND a = make_top("a");
  HWND b = make_top("b");
  HWND t = make_top("t", 0, 0, 50, 50, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST);
  HWND d = GetDesktopWindow();
  EXPECT_EQ(GetTopWindow(d), t);
  // Newer windows go on top of their own group, so b, made after a, comes right after the topmost
  // t.
  EXPECT_EQ(GetWindow(t, GW_HWNDNEXT), b);
  BringWindowToTop(a);
  EXPECT_EQ(GetTopWindow(d), t);  // a topmost window stays above
  EXPECT_EQ(GetWindow(t, GW_HWNDNEXT), a);
  // SWP_NOACTIVATE matters: activation would bring a up again.
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  EXPECT_EQ(FindWindowA("recwindow", "b"), b);
  EXPECT_EQ(FindWindowA(nullptr, "nothing"), nullptr);
}

TEST_F(Windows, OwnedWindowsStayAboveTheirOwner) {
  HWND main = make_top("main", 30, 30, 300, 200);
  HWND panel = CreateWindowExA(0, rec_class(), "panel", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 100, 100, main,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
  HWND other = make_top("other", 300, 300, 100, 100);
  for (int round = 0; round < 2; ++round) {
    // The owner raised, activated or clicked: its panel comes up with it, still above it.
    if (round == 0) BringWindowToTop(main);
    if (round == 1) SetActiveWindow(main);
    EXPECT_EQ(GetTopWindow(GetDesktopWindow()), panel) << round;
    EXPECT_EQ(GetWindow(panel, GW_HWNDNEXT), main) << round;
    // The point lies inside both the panel (40 to 140) and its owner, and clear of the window at
    // 300, so the hit depends on z-order alone.
    EXPECT_EQ(WindowFromPoint(POINT{70, 90}), panel) << round;
  }
  // Sending the owner down takes the panel along, still directly above it, which leaves other on
  // top.
  SetWindowPos(main, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetWindow(other, GW_HWNDNEXT), panel);
  EXPECT_EQ(GetWindow(panel, GW_HWNDNEXT), main);
}

TEST_F(Windows, ActivationAndFocusMessages) {
  HWND a = make_top("a");
  HWND b = make_top("b");
  pump();
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);  // DefWindowProc gives the focus on activation
  HWND kid = make_child(a, 1, 0, 0, 10, 10);
  Recorder::get().clear();
  // SetFocus returns the window that had the focus before, here b in the other top-level window.
  EXPECT_EQ(SetFocus(kid), b);
  // Focus into another top-level window activates it first.
  auto got = Recorder::get().msgs(nullptr, {WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS, WM_SETFOCUS});
  // There are two KILLFOCUS and SETFOCUS pairs because activation first gives the focus to a
  // itself, and the kid then takes it from a.
  std::vector<UINT> want{WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS,
                         WM_KILLFOCUS, WM_SETFOCUS};
  EXPECT_EQ(got, want);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), kid);
  // A thread without windows has neither.
  std::thread t([] {
    // Focus and active window are kept per thread, so the window active on the test's thread is
    // not seen here.
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);
  });
  t.join();
  // Disabling the focus window takes the focus away.
  Recorder::get().clear();
  // EnableWindow returns whether the window was disabled before the call: FALSE now, and TRUE when
  // it is enabled again.
  EXPECT_FALSE(EnableWindow(kid, FALSE));
  EXPECT_FALSE(IsWindowEnabled(kid));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(Recorder::get().count(kid, WM_ENABLE), 1);
  EXPECT_TRUE(EnableWindow(kid, TRUE));
}

TEST_F(Windows, MinimiseRestoreMaximise) {
  HWND w = make_top("m", 30, 30, 300, 200);
  HWND other = make_top("o", 400, 30, 100, 100);
  // w must be active first; only then does minimising it have to deactivate it and hand activation
  // to other.
  SetActiveWindow(w);
  Recorder::get().clear();
  Recorder::get().set_handler([](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT*) {
    if (msg == WM_GETMINMAXINFO) {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
      // These values serve the maximise step only; the plain restore must still give the old left
      // edge of 30 and width of 300.
      mm->ptMaxSize = POINT{500, 400};
      mm->ptMaxPosition = POINT{10, 10};
    }
    return false;
  });
  ShowWindow(w, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(w));
  bool saw_min_size = false, saw_inactive_min = false;
  for (auto& s : Recorder::get().all()) {
    if (s.hwnd == w && s.msg == WM_SIZE && s.wp == SIZE_MINIMIZED) saw_min_size = true;
    // The high word of wParam in WM_ACTIVATE is nonzero when the window is minimised, so the
    // deactivation must come with that state already set.
    if (s.hwnd == w && s.msg == WM_ACTIVATE && LOWORD(s.wp) == WA_INACTIVE && HIWORD(s.wp)) saw_inactive_min = true;
  }
  EXPECT_TRUE(saw_min_size);
  EXPECT_TRUE(saw_inactive_min);
  EXPECT_EQ(GetActiveWindow(), other);
  ShowWindow(w, SW_RESTORE);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.right - r.left, 300);
  ShowWindow(w, SW_MAXIMIZE);
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right - r.left, 500);
  EXPECT_TRUE(IsZoomed(w));
  ShowWindow(w, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(w));
}

TEST_F(Windows, OwnedWindowsHideWhileTheirOwnerIsMinimised) {
  HWND main = make_top("main", 30, 30, 300, 200);
  HWND hint = CreateWindowExA(WS_EX_TOPMOST, rec_class(), "hint", WS_POPUP | WS_VISIBLE, 50, 50, 80, 20, main,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  // Created without WS_VISIBLE, this one checks that restoring shows only those windows that the
  // minimising hid.
  HWND hidden = CreateWindowExA(0, rec_class(), "later", WS_POPUP, 50, 80, 80, 20, main, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  EXPECT_EQ(GetWindow(hint, GW_OWNER), main);
  // For a popup GetParent returns the owner, although it is not a child.
  EXPECT_EQ(GetParent(hint), main);
  ShowWindow(main, SW_MINIMIZE);
  EXPECT_FALSE(IsWindowVisible(hint));
  ShowWindow(main, SW_RESTORE);
  EXPECT_TRUE(IsWindowVisible(hint));
  EXPECT_FALSE(IsWindowVisible(hidden));  // it was not shown before
  DestroyWindow(main);
  EXPECT_FALSE(IsWindow(hint));  // owned windows go with their owner
}

TEST_F(Windows, SizeIsHeldToTheTrackLimits) {
  HWND w = make_top("s", 0, 0, 300, 200);
  // The limit is put in after creation, so it is the move that has to ask for it: the 50 by 50
  // request is raised to 200 by 150.
  Recorder::get().set_handler([](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT*) {
    if (msg == WM_GETMINMAXINFO) reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{200, 150};
    return false;
  });
  MoveWindow(w, 0, 0, 50, 50, TRUE);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 150);
}

TEST_F(Windows, ScrollBarsComeAndGoWithTheirRange) {
  HWND w = make_top("s", 0, 0, 300, 200);
  RECT c0;
  GetClientRect(w, &c0);
  Recorder::get().clear();
  // Setting a real range is enough to add the bar: the style bit appears, the client area narrows
  // by the bar's width and WM_SIZE reports it.
  SetScrollRange(w, SB_VERT, 0, 50, TRUE);
  EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
  RECT c1;
  GetClientRect(w, &c1);
  EXPECT_EQ(c1.right, c0.right - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_GE(Recorder::get().count(w, WM_SIZE), 1);
  // The return value is the old position, 0; the requested 80 is cut to the upper end, 50.
  EXPECT_EQ(SetScrollPos(w, SB_VERT, 80, TRUE), 0);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 50);  // held to the range
  SetScrollRange(w, SB_HORZ, 0, 10, TRUE);
  GetClientRect(w, &c1);
  EXPECT_EQ(c1.bottom, c0.bottom - GetSystemMetrics(SM_CYHSCROLL));
  // With SIF_PAGE alone the range of 0 to 10 stays as it was. It has 11 units and the page holds
  // 20, so there is nothing to scroll.
  SCROLLINFO si{sizeof si, SIF_PAGE, 0, 0, 20, 0, 0};
  SetScrollInfo(w, SB_HORZ, &si, TRUE);  // the page holds everything: the bar goes
  EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & WS_HSCROLL);
  // An empty range takes the bar away, and the client area must return to exactly its first size.
  SetScrollRange(w, SB_VERT, 0, 0, TRUE);
  EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
  GetClientRect(w, &c1);
  EXPECT_EQ(c1.right, c0.right);
  EXPECT_EQ(c1.bottom, c0.bottom);
  // Both start at 1 so that the zeros read back are known to have been written.
  int lo = 1, hi = 1;
  GetScrollRange(w, SB_VERT, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
}

TEST_F(Windows, ClosingThroughTheSystemCommand) {
  HWND w = make_top();
  // The command turns into WM_CLOSE, whose default handling destroys the window. The recording
  // outlives the window, so the old handle can still be used for counting.
  SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(Recorder::get().count(w, WM_CLOSE), 1);
}

// The frame and caption values are the ones that the expected client sizes and positions in the
// other tests are worked out from, so a change here would shift those too.
TEST_F(Windows, SystemMetricsAreFixed) {
  EXPECT_EQ(GetSystemMetrics(SM_CXCURSOR), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CYCURSOR), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
  EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 19);
  EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), 4);
  EXPECT_EQ(GetSystemMetrics(SM_CXDLGFRAME), 3);
  EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1);
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 16);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
  EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), RGB(0, 0, 128));
}

}  // namespace
