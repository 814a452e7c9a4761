// Popup menus and the menu bar driven by script, keys and the mouse;
// accelerators reaching the message's own window.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "dlg_fixture.h"
#include "test/testapi.h"
#include "user_fixture.h"

using namespace dlgtest;
using usertest::Recorder;
namespace pt = plat::test;

namespace {

class MenuTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    pt::clear_popup_menus();
    main = usertest::make_top("main", 40, 40, 500, 300);
    usertest::pump_for(10);
    Recorder::get().clear();
  }
  void TearDown() override {
    pt::clear_popup_menus();
    usertest::cleanup();
  }
  std::vector<WPARAM> commands() {
    std::vector<WPARAM> out;
    for (auto& s : Recorder::get().all())
      if (s.hwnd == main && s.msg == WM_COMMAND) out.push_back(s.wp);
    return out;
  }
  HWND main = nullptr;
};

// The itinerary menu: 25 entries, a new column at the 21st.
HMENU itinerary_menu() {
  HMENU p = CreatePopupMenu();
  for (int i = 1; i <= 25; ++i)
    AppendMenuA(p, MF_STRING | (i == 21 ? MF_MENUBARBREAK : 0), static_cast<UINT_PTR>(i), ("Itinerary " + std::to_string(i)).c_str());
  return p;
}

TEST_F(MenuTrack, PopupWithAColumnBreakAnsweredByScript) {
  HMENU p = itinerary_menu();
  RECT col1{}, col2{};
  pt::set_popup_menu_script([&](const pt::PopupMenuShown& s) {
    EXPECT_EQ(s.items.size(), 25u);
    EXPECT_TRUE(s.items[20].flags & MF_MENUBARBREAK);
    EXPECT_EQ(s.owner, main);
    GetWindowRect(s.window, &col1);
    EXPECT_TRUE(pt::save_screenshot(pt::read_screen(), "popup.bmp"));
    return 21;
  });
  EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 100, 100, 0, main, nullptr), 21);
  // Two columns: wider than tall enough for 20 rows, not 25.
  EXPECT_LT(col1.bottom - col1.top, 25 * 17);
  (void)col2;
  // With TPM_RETURNCMD nothing is posted; dismissing gives 0.
  pt::set_popup_menu_script([](const pt::PopupMenuShown&) { return 0; });
  EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 100, 100, 0, main, nullptr), 0);
  usertest::pump_for(10);
  EXPECT_TRUE(commands().empty());
  // Without it the choice comes as WM_COMMAND to the owner (high word 0).
  pt::set_popup_menu_script([](const pt::PopupMenuShown&) { return 3; });
  EXPECT_TRUE(TrackPopupMenu(p, 0, 100, 100, 0, main, nullptr));
  usertest::pump_for(10);
  ASSERT_EQ(commands().size(), 1u);
  EXPECT_EQ(commands()[0], MAKEWPARAM(3, 0));
  // The owner heard of it: WM_INITMENUPOPUP first, the closing WM_MENUSELECT last.
  auto msgs = Recorder::get().msgs(main, {WM_INITMENUPOPUP, WM_MENUSELECT, WM_ENTERMENULOOP, WM_EXITMENULOOP});
  ASSERT_GE(msgs.size(), 3u);
  EXPECT_EQ(msgs[0], static_cast<UINT>(WM_ENTERMENULOOP));
  EXPECT_EQ(msgs[1], static_cast<UINT>(WM_INITMENUPOPUP));
  DestroyMenu(p);
}

TEST_F(MenuTrack, PopupByKeysAndByMouse) {
  HMENU p = CreatePopupMenu();
  AppendMenuA(p, MF_STRING, 10, "&Copy");
  AppendMenuA(p, MF_STRING | MF_GRAYED, 11, "&Undo");
  AppendMenuA(p, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(p, MF_STRING, 12, "&Paste");
  // Down twice skips the separator... and a greyed item is never chosen.
  pt::set_popup_menu_script([](const pt::PopupMenuShown&) {
    pt::key_press(VK_DOWN);
    pt::key_press(VK_DOWN);
    pt::key_press(VK_RETURN);
    pt::key_press(VK_DOWN);
    pt::key_press(VK_RETURN);
    return -1;
  });
  EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 50, 50, 0, main, nullptr), 12);
  pt::set_popup_menu_script([](const pt::PopupMenuShown&) {
    pt::key_press('U');  // greyed: nothing
    pt::key_press('C');
    return -1;
  });
  EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 50, 50, 0, main, nullptr), 10);
  pt::set_popup_menu_script([](const pt::PopupMenuShown&) {
    pt::key_press(VK_ESCAPE);
    return -1;
  });
  EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 50, 50, 0, main, nullptr), 0);
  // A click on the last item; a click outside dismisses.
  pt::set_popup_menu_script([](const pt::PopupMenuShown& s) {
    RECT r;
    GetWindowRect(s.window, &r);
    pt::click(r.left + 20, r.bottom - 10);
    return -1;
  });
  EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 50, 50, 0, main, nullptr), 12);
  pt::set_popup_menu_script([](const pt::PopupMenuShown& s) {
    RECT r;
    GetWindowRect(s.window, &r);
    pt::click(r.right + 50, r.bottom + 50);
    return -1;
  });
  EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 50, 50, 0, main, nullptr), 0);
  DestroyMenu(p);
}

// The system menu of a normal window: Restore greyed, Close the default
// (bold) item; maximised, Restore is offered and Maximize, Move and Size not.
TEST_F(MenuTrack, SystemMenuFollowsTheWindowsState) {
  SetForegroundWindow(main);
  SetFocus(main);
  usertest::pump_for(10);
  std::vector<pt::MenuItemShown> seen;
  pt::set_popup_menu_script([&](const pt::PopupMenuShown& s) {
    seen = s.items;
    EXPECT_TRUE(pt::save_screenshot(pt::read_screen(), "sysmenu.bmp"));
    return 0;
  });
  auto open = [&] {
    seen.clear();
    pt::key_down(VK_MENU);
    pt::key_press(VK_SPACE);
    pt::key_up(VK_MENU);
    usertest::pump_for(30);
  };
  auto flags = [&](UINT id) {
    for (auto& it : seen)
      if (it.id == id) return it.flags;
    ADD_FAILURE() << "no item " << id;
    return 0u;
  };
  open();
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(flags(SC_RESTORE) & MF_GRAYED);
  for (UINT id : {SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE}) EXPECT_FALSE(flags(id) & MF_GRAYED) << id;
  EXPECT_TRUE(flags(SC_CLOSE) & MF_DEFAULT);
  ShowWindow(main, SW_MAXIMIZE);
  usertest::pump_for(10);
  open();
  ASSERT_FALSE(seen.empty());
  EXPECT_FALSE(flags(SC_RESTORE) & MF_GRAYED);
  for (UINT id : {SC_MOVE, SC_SIZE, SC_MAXIMIZE}) EXPECT_TRUE(flags(id) & MF_GRAYED) << id;
  EXPECT_FALSE(flags(SC_CLOSE) & MF_GRAYED);
  ShowWindow(main, SW_RESTORE);
}

TEST_F(MenuTrack, MenuBarByAltAndMnemonics) {
  HMENU m = LoadMenuA(resources(), "MainMenu");
  SetMenu(main, m);
  SetForegroundWindow(main);
  SetFocus(main);
  usertest::pump_for(10);
  Recorder::get().clear();
  // Alt+F opens File; Down, Enter: Open (Save is greyed, so Down goes from Open to Save... Enter on Open first).
  pt::set_popup_menu_script([](const pt::PopupMenuShown& s) {
    EXPECT_TRUE(s.from_bar);
    EXPECT_TRUE(pt::save_screenshot(pt::read_screen(), "menubar.bmp"));
    pt::key_press(VK_RETURN);
    return -1;
  });
  pt::key_down(VK_MENU);
  pt::key_press('F');
  pt::key_up(VK_MENU);
  usertest::pump_for(30);
  ASSERT_EQ(commands().size(), 1u);
  EXPECT_EQ(LOWORD(commands()[0]), M_OPEN);
  EXPECT_GE(Recorder::get().count(main, WM_INITMENU), 1);
  EXPECT_GE(Recorder::get().count(main, WM_INITMENUPOPUP), 1);
  // Alt alone, Right to View, Down opens it, the mnemonic picks Grid.
  Recorder::get().clear();
  pt::set_popup_menu_script([](const pt::PopupMenuShown&) {
    pt::key_press('G');
    return -1;
  });
  pt::key_press(VK_MENU);
  pt::key_press(VK_RIGHT);
  pt::key_press(VK_DOWN);
  usertest::pump_for(30);
  ASSERT_EQ(commands().size(), 1u);
  EXPECT_EQ(LOWORD(commands()[0]), M_GRID);
  // A click on the bar's Help item, then on About.
  Recorder::get().clear();
  pt::set_popup_menu_script([](const pt::PopupMenuShown& s) { return static_cast<int>(s.items[0].id); });
  RECT wr;
  GetWindowRect(main, &wr);
  POINT c = pt::client_point(main, 0, 0);
  int bar_y = c.y - GetSystemMetrics(SM_CYMENU) / 2;
  // Help is the third cell: well right of File and View.
  pt::click(c.x + 95, bar_y);
  usertest::pump_for(30);
  ASSERT_EQ(commands().size(), 1u);
  EXPECT_EQ(LOWORD(commands()[0]), M_ABOUT);
  SetMenu(main, nullptr);
  DestroyMenu(m);
}

// F5 reaches the modeless dialog that has the focus, as WM_COMMAND with
// high word 1 to the message's own window; a key the keyboard hook takes
// never gets to the accelerators, so it acts once.
TEST_F(MenuTrack, AcceleratorReachesAModelessDialogAndActsOnce) {
  HACCEL keys = LoadAcceleratorsA(resources(), "Keys");
  ASSERT_NE(keys, nullptr);
  clear_dlg();
  HWND dlg = CreateDialogParamA(resources(), "Modeless", main, record_dlg, 0);
  ASSERT_NE(dlg, nullptr);
  SetActiveWindow(dlg);
  SetFocus(dlg);
  usertest::pump_for(10);
  static int hook_hits;
  hook_hits = 0;
  static bool swallow;
  swallow = false;
  HHOOK hook = SetWindowsHookExA(
      WH_KEYBOARD,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        if (code == HC_ACTION && wp == VK_F5 && !(lp & 0x80000000)) {
          ++hook_hits;
          if (swallow) return 1;
        }
        return CallNextHookEx(nullptr, code, wp, lp);
      },
      nullptr, GetCurrentThreadId());
  auto loop = [&] {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (TranslateAcceleratorA(m.hwnd, keys, &m)) continue;
      if (IsDialogMessageA(dlg, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  };
  pt::key_press(VK_F5);
  loop();
  auto refresh = [&] {
    int n = 0;
    for (auto& c : dlgtest::commands()) n += c.first == M_REFRESH && c.second == 1;
    return n;
  };
  EXPECT_EQ(refresh(), 1);
  EXPECT_EQ(hook_hits, 1);
  swallow = true;
  pt::key_press(VK_F5);
  loop();
  EXPECT_EQ(refresh(), 1);
  EXPECT_EQ(hook_hits, 2);
  UnhookWindowsHookEx(hook);
  // Ctrl+S is Save in the table, and greyed in the main window's menu: no command.
  HMENU m = LoadMenuA(resources(), "MainMenu");
  SetMenu(main, m);
  SetActiveWindow(main);
  SetFocus(main);
  usertest::pump_for(10);
  Recorder::get().clear();
  pt::key_down(VK_CONTROL);
  pt::key_press('S');
  pt::key_press('O');  // "^O": the character Ctrl+O gives
  pt::key_up(VK_CONTROL);
  loop();
  auto cmds = commands();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0], MAKEWPARAM(M_OPEN, 1));
  EXPECT_GE(Recorder::get().count(main, WM_INITMENU), 1);
  DestroyWindow(dlg);
  SetMenu(main, nullptr);
  DestroyMenu(m);
  DestroyAcceleratorTable(keys);
}

}  // namespace
