// Menu calls: menus from resources and at run time, edited by position and
// by command through submenus; NULL and stale menus; the system menu;
// accelerator tables.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "dlg_fixture.h"
#include "user_fixture.h"

using namespace dlgtest;

namespace {

std::string text_of(HMENU m, UINT where, UINT flags) {
  char buf[64] = "x";
  GetMenuStringA(m, where, buf, sizeof buf, flags);
  return buf;
}

TEST(MenuCalls, LoadedMenuWithSubmenus) {
  HMENU m = LoadMenuA(resources(), "mainmenu");  // without regard to case
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetMenuItemCount(m), 3);
  EXPECT_EQ(GetMenuItemID(m, 0), static_cast<UINT>(-1));  // a popup
  HMENU file = GetSubMenu(m, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(GetMenuItemCount(file), 4);
  EXPECT_EQ(GetMenuItemID(file, 1), static_cast<UINT>(M_SAVE));
  EXPECT_EQ(GetMenuItemID(file, 2), 0u);  // separator
  EXPECT_EQ(text_of(m, 0, MF_BYPOSITION), "&File");
  EXPECT_EQ(text_of(m, M_TRAIN, MF_BYCOMMAND), "&Train 1");  // two levels down
  EXPECT_EQ(GetMenuState(m, M_SAVE, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(m, M_GRID, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  // A popup's state carries its item count in the high byte.
  EXPECT_EQ(GetMenuState(m, 1, MF_BYPOSITION) >> 8, 2u);
  EXPECT_EQ(GetMenuState(m, 999, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuStringA(m, M_OPEN, nullptr, 0, MF_BYCOMMAND), 8);
  char small[4];
  EXPECT_EQ(GetMenuStringA(m, M_OPEN, small, sizeof small, MF_BYCOMMAND), 3);
  EXPECT_STREQ(small, "&Op");
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(file));  // submenus go with it
  EXPECT_EQ(LoadMenuA(resources(), "NoSuchMenu"), nullptr);
}

TEST(MenuCalls, EditByPositionAndByCommandThroughSubmenus) {
  HMENU m = LoadMenuA(resources(), "MainMenu");
  HMENU view = GetSubMenu(m, 1);
  // Enable and check by command, found in a submenu; the old state comes back.
  EXPECT_EQ(EnableMenuItem(m, M_SAVE, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(GetMenuState(m, M_SAVE, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(CheckMenuItem(m, M_GRID, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(m, 999, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));
  // By position on the bar: a whole popup greyed.
  EXPECT_EQ(EnableMenuItem(m, 2, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(GetMenuState(m, 2, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(m, 9, MF_BYPOSITION | MF_GRAYED), -1);
  // Insert before a command-identified item, in its own submenu, with a column break.
  ASSERT_TRUE(InsertMenuA(m, M_TRAIN, MF_BYCOMMAND | MF_STRING | MF_CHECKED | MF_MENUBARBREAK, 600, "Train 0"));
  HMENU trains = GetSubMenu(view, 1);
  EXPECT_EQ(GetMenuItemCount(trains), 2);
  EXPECT_EQ(GetMenuItemID(trains, 0), 600u);
  EXPECT_EQ(GetMenuState(trains, 0, MF_BYPOSITION) & (MF_CHECKED | MF_MENUBARBREAK),
            static_cast<UINT>(MF_CHECKED | MF_MENUBARBREAK));
  // By position past the end appends.
  ASSERT_TRUE(InsertMenuA(view, static_cast<UINT>(-1), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
  EXPECT_EQ(GetMenuItemCount(view), 3);
  // Modify by command: new text and id.
  ASSERT_TRUE(ModifyMenuA(m, 600, MF_BYCOMMAND | MF_STRING, 601, "Train zero"));
  EXPECT_EQ(text_of(m, 601, MF_BYCOMMAND), "Train zero");
  EXPECT_FALSE(ModifyMenuA(m, 600, MF_BYCOMMAND | MF_STRING, 602, "gone"));
  // Remove keeps a submenu alive; delete destroys it.
  HMENU help = GetSubMenu(m, 2);
  ASSERT_TRUE(RemoveMenu(m, 2, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(help));
  EXPECT_EQ(GetMenuItemCount(m), 2);
  ASSERT_TRUE(AppendMenuA(m, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(help), "&Help"));
  ASSERT_TRUE(DeleteMenu(m, M_TRAIN, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(trains), 1);
  ASSERT_TRUE(DeleteMenu(m, 2, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(help));
  EXPECT_FALSE(DeleteMenu(m, M_TRAIN, MF_BYCOMMAND));
  DestroyMenu(m);
}

TEST(MenuCalls, RunTimeMenusAndNullOrStaleHandles) {
  HMENU p = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(p, MF_STRING, 1, "One"));
  ASSERT_TRUE(AppendMenuA(p, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuA(p, MF_STRING | MF_GRAYED, 2, "Two"));
  EXPECT_EQ(GetMenuItemCount(p), 3);
  EXPECT_TRUE(CheckMenuRadioItem(p, 0, 2, 2, MF_BYPOSITION));
  EXPECT_EQ(GetMenuState(p, 2, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  DestroyMenu(p);
  // Everything on a destroyed or NULL menu fails quietly.
  for (HMENU bad : {p, static_cast<HMENU>(nullptr)}) {
    EXPECT_FALSE(AppendMenuA(bad, MF_STRING, 3, "x"));
    EXPECT_FALSE(InsertMenuA(bad, 0, MF_BYPOSITION, 3, "x"));
    EXPECT_EQ(EnableMenuItem(bad, 1, MF_GRAYED), -1);
    EXPECT_EQ(CheckMenuItem(bad, 1, MF_CHECKED), static_cast<DWORD>(-1));
    EXPECT_EQ(GetMenuItemCount(bad), -1);
    EXPECT_EQ(GetSubMenu(bad, 0), nullptr);
    EXPECT_EQ(GetMenuItemID(bad, 0), static_cast<UINT>(-1));
    EXPECT_EQ(GetMenuStringA(bad, 0, nullptr, 0, MF_BYPOSITION), 0);
    EXPECT_FALSE(DeleteMenu(bad, 0, MF_BYPOSITION));
    EXPECT_FALSE(DestroyMenu(bad));
    EXPECT_FALSE(IsMenu(bad));
  }
  // A popup item must name a real menu.
  HMENU m = CreateMenu();
  EXPECT_FALSE(AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(p), "stale"));
  DestroyMenu(m);
}

TEST(MenuCalls, SystemMenuOfAWindow) {
  HWND w = usertest::make_top("sys");
  HMENU s = GetSystemMenu(w, FALSE);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(GetSystemMenu(w, FALSE), s);
  EXPECT_NE(GetMenuState(s, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
  // The symbol panel's way: entries deleted by command.
  EXPECT_TRUE(DeleteMenu(s, SC_SIZE, MF_BYCOMMAND));
  EXPECT_TRUE(DeleteMenu(s, SC_MAXIMIZE, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuState(s, SC_SIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
  // Revert: back to the standard menu next time.
  EXPECT_EQ(GetSystemMenu(w, TRUE), nullptr);
  EXPECT_NE(GetMenuState(GetSystemMenu(w, FALSE), SC_SIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(GetSystemMenu(nullptr, FALSE), nullptr);
  usertest::cleanup();
}

TEST(MenuCalls, HotKeyCommandActivatesTheNamedWindow) {
  HWND a = usertest::make_top("a");
  HWND b = usertest::make_top("b");
  ShowWindow(a, SW_MINIMIZE);
  SetForegroundWindow(b);
  // Not an entry of the standard system menu: deleting it finds nothing.
  EXPECT_FALSE(DeleteMenu(GetSystemMenu(b, FALSE), SC_HOTKEY, MF_BYCOMMAND));
  SendMessageA(b, WM_SYSCOMMAND, SC_HOTKEY, reinterpret_cast<LPARAM>(a));
  EXPECT_EQ(GetForegroundWindow(), a);
  EXPECT_FALSE(IsIconic(a));
  // A stale handle does nothing.
  SendMessageA(a, WM_SYSCOMMAND, SC_HOTKEY, reinterpret_cast<LPARAM>(HWND(nullptr)));
  EXPECT_EQ(GetForegroundWindow(), a);
  usertest::cleanup();
}

TEST(MenuCalls, SetMenuAndTheBarHeight) {
  HWND w = usertest::make_top("bar", 10, 10, 400, 300);
  RECT before;
  GetClientRect(w, &before);
  HMENU m = LoadMenuA(resources(), "MainMenu");
  ASSERT_TRUE(SetMenu(w, m));
  EXPECT_EQ(GetMenu(w), m);
  RECT after;
  GetClientRect(w, &after);
  EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU) + 1);
  EXPECT_TRUE(DrawMenuBar(w));
  SetMenu(w, nullptr);
  DestroyMenu(m);
  usertest::cleanup();
}

TEST(MenuCalls, AcceleratorTables) {
  HACCEL a = LoadAcceleratorsA(resources(), "keys");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(LoadAcceleratorsA(resources(), "NoKeys"), nullptr);
  ACCEL one{FVIRTKEY | FCONTROL, 'Q', 77};
  HACCEL b = CreateAcceleratorTableA(&one, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(DestroyAcceleratorTable(b));
  EXPECT_FALSE(DestroyAcceleratorTable(b));
  MSG m{nullptr, WM_KEYDOWN, VK_F5, 0, 0, {}};
  EXPECT_EQ(TranslateAcceleratorA(nullptr, a, &m), 0);
  EXPECT_EQ(TranslateAcceleratorA(nullptr, b, &m), 0);
  EXPECT_TRUE(DestroyAcceleratorTable(a));
}

}  // namespace
