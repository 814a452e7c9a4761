// The running program's modes, keys, clicks and menus, driven by commands and injected input.
#include <gtest/gtest.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "display/dib.h"
#include "display/layers.h"
#include "engine/tick.h"
#include "model/config.h"
#include "model/trains.h"
#include "program_fixture.h"
#include "test/testapi.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/main_window.h"
#include "ui/menus.h"
#include "ui/power_switch.h"
#include "ui/throttles.h"
#include "engine/train_commands.h"
#include "engine/speed_commands.h"
#include "ui/startup.h"

namespace {

using uitest::MenuState;
using uitest::ProgramRun;
using uitest::Settle;
using uitest::WindowText;

// Posted, since a command may wait on the manual clock that this thread moves.
void Command(WORD id) {
  // The settle comes after the post so that the command has had its time before the caller reads
  // the modes; a caller that reads sooner could still see the old state.
  PostMessageA(MainWindow, WM_COMMAND, id, 0);
  Settle(1500);
}

// A snapshot of the mode globals and the title. The order of the fields matters: both the table of
// steps and Now() fill it by position.
struct ModeState {
  BOOL design, edit, manual, autoMode, pendingManual, pendingAuto, running, switchShown;
  std::string mode;  // the title's mode part
  // The flags are compared as integers, so a flag holding a non-zero value other than 1 does not
  // equal the 1 of the table.
  bool operator==(const ModeState& o) const {
    return design == o.design && edit == o.edit && manual == o.manual && autoMode == o.autoMode &&
           pendingManual == o.pendingManual && pendingAuto == o.pendingAuto && running == o.running &&
           switchShown == o.switchShown && mode == o.mode;
  }
};

// The test framework prints both states through this when they differ. The two pending flags come
// out side by side, manual first, so "pending 01" means automatic running is pending.
std::ostream& operator<<(std::ostream& os, const ModeState& s) {
  return os << "design " << s.design << " edit " << s.edit << " manual " << s.manual << " auto " << s.autoMode
            << " pending " << s.pendingManual << s.pendingAuto << " running " << s.running << " switch "
            << s.switchShown << " '" << s.mode << "'";
}

// Reads the state from the script's thread, so the program must have settled first. The mode is
// what stands between the first and the last ": " of the title: in "X: Free Running Mode: Y" they
// are at 1 and 20, which cuts 17 characters from position 3. With one separator or none the whole
// title is taken, so a mismatch shows it in full.
ModeState Now() {
  std::string title = WindowText(MainWindow);
  size_t a = title.find(": "), b = title.rfind(": ");
  return {DesignMode,    DeviceEditMode,   ManualMode,          AutoMode, PendingManual, PendingAuto,
          TrainsRunning, PowerSwitchWindow != nullptr, a == b ? title : title.substr(a + 2, b - a - 2)};
}

TEST(MainWindowTest, ModeTransitionsThroughThePowerSwitch) {
  ProgramRun run;
  // The steps share one running program, so each expected state also depends on the steps before
  // it. A step put in or moved changes what the following ones start from.
  const struct {
    WORD command;
    ModeState after;
  } steps[] = {
      {CMD_DEVICE_EDIT, {0, 1, 0, 0, 0, 0, 0, 1, "Device Editing Mode"}},
      // Requested, then started by the switch (840).
      {CMD_RUN_MANUAL, {0, 0, 1, 0, 1, 0, 1, 1, "Free Running Mode"}},
      {CMD_RUN_AUTO, {0, 0, 0, 1, 0, 1, 1, 1, "Automatic Running Mode"}},
      // Already automatic: only the kind and its setting change.
      {CMD_RUN_SEMIAUTO, {0, 0, 0, 1, 0, 1, 1, 1, "Semi-Automatic Running Mode"}},
      // Esc powers off: back to device editing, the running mode still pending.
      {CMD_CANCEL, {0, 1, 0, 0, 0, 1, 0, 1, "Device Editing Mode"}},
      {CMD_RUN_MANUAL, {0, 0, 1, 0, 1, 0, 1, 1, "Free Running Mode"}},
      {CMD_LAYOUT_DESIGN, {1, 0, 0, 0, 0, 0, 0, 0, "Layout Design Mode"}},
      // From layout design straight to automatic running: the switch is made on the way.
      {CMD_RUN_AUTO, {0, 0, 0, 1, 0, 1, 1, 1, "Automatic Running Mode"}},
  };
  std::vector<ModeState> seen;
  std::string semiAuto;
  run.Run("", [&] {
    for (const auto& s : steps) {
      Command(s.command);
      seen.push_back(Now());
      if (s.command == CMD_RUN_SEMIAUTO) {
        // Read right after the semi-automatic step, since the later running commands may write the
        // setting again.
        char text[8] = "";
        GetPrivateProfileStringA("PARAMETERS", "SEMIAUTO", "", text, sizeof text, WorkIniPath);
        semiAuto = text;
      }
    }
    // Closing the main window is the last thing the script does, so the checks below run on a
    // program that has ended.
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  ASSERT_EQ(seen.size(), std::size(steps));
  for (size_t i = 0; i < seen.size(); i++) EXPECT_EQ(seen[i], steps[i].after) << "step " << i << ": " << steps[i].command;
  EXPECT_EQ(semiAuto, "1");
}

// Each answer gets a new program, so that no pending mode left by the first run can keep the
// second from asking.
TEST(MainWindowTest, PowerOnWithoutPendingModeAsksForSemiAutomatic) {
  const struct {
    int answer;
    BOOL semi;
  } cases[] = {{IDYES, TRUE}, {IDNO, FALSE}};
  for (const auto& c : cases) {
    ProgramRun run;
    std::string asked;
    // Set on the thread that shows the box and polled by the script's thread. The text is stored
    // before the flag, so once the flag is seen the text is complete.
    std::atomic<bool> shown{false};
    ModeState after{};
    run.Run("", [&] {
      // Device editing brings up the power switch without leaving a running mode pending, which is
      // the state the question needs.
      Command(CMD_DEVICE_EDIT);
      // The answer must be in place before the power command is posted, or the box could come up
      // without it.
      plat::test::set_message_box_script([&](const plat::test::MessageBoxShown& b) {
        asked = b.text;
        shown = true;
        return c.answer;
      });
      // Posted, not sent: the box is modal, and a send would hold this thread, which has to move
      // the clock.
      PostMessageA(PowerSwitchWindow, WM_COMMAND, CMD_POWER_ON, 0);
      // How much clock switching on takes before it asks depends on the load.
      uitest::SettleUntil([&] { return shown.load(); });
      // The box is answered by now; this leaves time for the chosen running mode to start before
      // it is read.
      Settle(300);
      after = Now();
      // The first script refers to locals of this run. One without references takes its place
      // before the close, and answers No to a box shown on the way out.
      plat::test::set_message_box_script([](const plat::test::MessageBoxShown&) { return IDNO; });
      PostMessageA(MainWindow, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(asked, "Do You want Semi-Automatic Circulation ?");
    EXPECT_TRUE(after.running);
    // Semi-automatic counts as automatic running, so Yes leaves the manual flag at 0 and No sets
    // it to 1.
    EXPECT_EQ(after.manual, !c.semi);
    EXPECT_EQ(after.mode, c.semi ? "Semi-Automatic Running Mode" : "Free Running Mode");
  }
}

// Counts the main window's commands and keeps them from acting.
WNDPROC Original = nullptr;
// Filled on the window's thread, cleared and copied on the script's thread; the settle after each
// key keeps the two apart.
std::map<WORD, int> Counted;
// The low word is the command's number. The high word, which tells an accelerator from a menu, is
// left out, so both count under the same number. Commands stop here because Exit or Open would
// otherwise end the program or bring up a dialog in the middle of the loop.
LRESULT CALLBACK Counting(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND) {
    Counted[LOWORD(w)]++;
    return 0;
  }
  return CallWindowProcA(Original, h, m, w, l);
}

TEST(MainWindowTest, KeysThatAreAlsoAcceleratorsActOnce) {
  ProgramRun run;
  // One map for each row of keys, filled by the same index; a further row needs a further map.
  std::map<WORD, int> counts[8];
  const struct {
    std::vector<UINT> held;
    UINT key;
    WORD command;
  } keys[] = {{{}, VK_ESCAPE, CMD_CANCEL},          {{}, VK_F5, CMD_REFRESH_DISPLAY},
              {{VK_CONTROL}, 'N', CMD_FILE_NEW},    {{VK_CONTROL}, 'O', CMD_FILE_OPEN},
              {{VK_CONTROL}, 'P', CMD_PRINT},       {{VK_CONTROL}, 'S', 815},
              {{VK_MENU}, VK_F4, CMD_EXIT},         {{}, VK_F1, CMD_HELP_F1}};
  run.Run("", [&] {
    // Focus and window procedure are changed on the thread that owns the window: SetFocus works
    // only for windows of the calling thread.
    ProgramRun::OnUi([] {
      SetFocus(MainWindow);
      Original = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(MainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Counting)));
    });
    for (size_t i = 0; i < std::size(keys); i++) {
      Counted.clear();
      // The modifiers go down before the key and come up after it, as the accelerator table looks
      // at their state when the key arrives.
      for (UINT h : keys[i].held) plat::test::key_down(h);
      plat::test::key_press(keys[i].key);
      for (UINT h : keys[i].held) plat::test::key_up(h);
      Settle(20);
      counts[i] = Counted;
    }
    // The program's own procedure is put back before the close, so that commands act again while
    // the program ends.
    ProgramRun::OnUi([] { SetWindowLongPtrA(MainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Original)); });
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  for (size_t i = 0; i < std::size(keys); i++) {
    // The whole map is compared. A key handled both as an accelerator and as a plain key gives a
    // count of 2, and one that also sends another command gives a second entry; both fail.
    std::map<WORD, int> once{{keys[i].command, 1}};
    EXPECT_EQ(counts[i], once) << "key " << keys[i].key;
  }
}

TEST(MainWindowTest, ClickTimerTellsSingleFromDoubleClicks) {
  ProgramRun run;
  // Static, so that the hook, a lambda without captures, can reach it.
  static int edits;
  MainHooks.editLayoutCell = [](HWND, POINT) -> BOOL { return ++edits, TRUE; };
  int doubleClick = 0, twoClicks = 0;
  run.Run("", [&] {
    Command(CMD_DEVICE_EDIT);
    edits = 0;
    // Two clicks 200 ms apart count as one double click and edit once; the pair below, 400 ms
    // apart, edits twice. The 600 ms after each pair let the click timer run out before the count
    // is read.
    plat::test::click_client(MainWindow, 30, 30);
    Settle(200);
    plat::test::click_client(MainWindow, 30, 30);
    Settle(600);
    doubleClick = edits;
    edits = 0;
    plat::test::click_client(MainWindow, 30, 30);
    Settle(400);
    plat::test::click_client(MainWindow, 30, 30);
    Settle(600);
    twoClicks = edits;
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  // The hooks are global and outlive the program's run, so a later test in the same process would
  // still call this one.
  MainHooks.editLayoutCell = nullptr;
  EXPECT_EQ(doubleClick, 1);
  EXPECT_EQ(twoClicks, 2);
}

TEST(MainWindowTest, TrainMenusHoldTwentyTrainsAColumn) {
  ProgramRun run;
  int items = 0, breaks = 0, breakAt = -1;
  UINT throttleOfUnplaced = 0, removeOfUnplaced = 0, editOfThird = 0;
  std::string first;
  run.Run("", [&] {
    ProgramRun::OnUi([&] {
      // Trains 1 to 26 without 3 make 25 entries, enough for one full column of twenty and part of
      // a second. Train 2 is defined but not placed, to see which commands are greyed for it.
      for (int t = 1; t <= 26; t++) {
        if (t == 3) continue;  // not defined
        TrainTable[t].locoAddress = BYTE(t);
        snprintf(TrainTable[t].name, sizeof TrainTable[t].name, "T%d", t);
        TrainTable[t].placed = t != 2;
      }
      // Sent, so that the menus are brought up to date before they are read below. Windows sends
      // the same message when the user opens the menu bar.
      SendMessageA(MainWindow, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(MainWindow)), 0);
      HMENU edit = RunTimeMenus[75 - 70];
      items = GetMenuItemCount(edit) - 1;  // the anchor "New" stays
      // An item with this flag starts a new column. Positions 0 to 19 fill the first, so the one
      // break is expected at 20.
      for (int i = 0; i < items; i++)
        if (GetMenuState(edit, UINT(i), MF_BYPOSITION) & MF_MENUBARBREAK) breaks++, breakAt = i;
      char text[32] = "";
      GetMenuStringA(edit, 0, text, sizeof text, MF_BYPOSITION);
      first = text;
      // The command numbers are a base plus the train's number: 331 and 701 for train 2, 422 for
      // train 3. Looking up by command also searches the submenus, and gives -1 when there is no
      // such item.
      throttleOfUnplaced = GetMenuState(GetMenu(MainWindow), 329 + 2, MF_BYCOMMAND);
      removeOfUnplaced = GetMenuState(GetMenu(MainWindow), 699 + 2, MF_BYCOMMAND);
      editOfThird = GetMenuState(GetMenu(MainWindow), 419 + 3, MF_BYCOMMAND);
    });
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(items, 25);
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(breakAt, 20);
  EXPECT_EQ(first, " 1 (&T1)");
  EXPECT_TRUE(throttleOfUnplaced & MF_GRAYED);
  EXPECT_TRUE(removeOfUnplaced & MF_GRAYED);
  EXPECT_EQ(editOfThird, UINT(-1));  // train 3 is not defined
}

// Counts the palette messages on their way to the main window.
WNDPROC PaletteOriginal = nullptr;
int QueryNewPalette = 0, PaletteChanged = 0;
// WM_PALETTECHANGED names the window that caused it in w. The main window's own changes are left
// out, so the count shows that another window took the palette. The messages still go on to the
// program, whose answer is what the test looks at.
LRESULT CALLBACK CountingPalette(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_QUERYNEWPALETTE) QueryNewPalette++;
  if (m == WM_PALETTECHANGED && reinterpret_cast<HWND>(w) != h) PaletteChanged++;
  return CallWindowProcA(PaletteOriginal, h, m, w, l);
}

TEST(MainWindowTest, OnAPaletteDisplayTheMainWindowTakesTheSystemPaletteBack) {
  // Set before the program starts and cleared after it has ended, so that the whole run sees one
  // kind of display.
  plat::test::set_palette_display(true);
  ProgramRun run;
  int queried = 0, changed = 0;
  bool mainTookBack = false;
  run.Run("", [&] {
    ProgramRun::OnUi([&] {
      PaletteOriginal = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(MainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingPalette)));
      HWND other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 0, 200, 200, nullptr,
                                   nullptr, nullptr, nullptr);
      // Another program realises a palette of its own: a red ramp.
      char room[sizeof(LOGPALETTE) + 236 * sizeof(PALETTEENTRY)];
      // LOGPALETTE already holds one entry, so the buffer is large enough for the 236 used here.
      LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(room);
      lp->palVersion = 0x300;
      lp->palNumEntries = 236;
      // Entry 100 is red 100 with no green or blue, so the ramp can be told from the program's
      // colours at that index.
      for (int i = 0; i < 236; i++) lp->palPalEntry[i] = PALETTEENTRY{BYTE(i), 0, 0, 0};
      HPALETTE red = CreatePalette(lp);
      HDC dc = GetDC(other);
      // FALSE selects it as a foreground palette, which may replace the colours in the system
      // palette.
      SelectPalette(dc, red, FALSE);
      PALETTEENTRY after[236], program[236];
      RealizePalette(dc);
      ReleaseDC(other, dc);
      // The main window has answered the change (told at once on its own thread).
      HDC screen = GetDC(MainWindow);
      // Windows keeps ten fixed colours at each end of the 256, which leaves 236 from index 10 on.
      // Entry 100 here is therefore system entry 110.
      GetSystemPaletteEntries(screen, 10, 236, after);
      ReleaseDC(MainWindow, screen);
      UINT n = GetPaletteEntries(ProgramPalette, 0, 236, program);
      // The count is checked first, so that entry 100 of the program's palette is known to be
      // filled before it is compared.
      mainTookBack = n > 100 && after[100].peRed == program[100].peRed && after[100].peGreen == program[100].peGreen &&
                     after[100].peBlue == program[100].peBlue;
      // Activated again, it is asked for its palette.
      SetActiveWindow(other);
      // The other window is activated first because activating a window that is already active
      // changes nothing and sends no query.
      SetActiveWindow(MainWindow);
      DestroyWindow(other);
      DeleteObject(red);
      SetWindowLongPtrA(MainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PaletteOriginal));
    });
    queried = QueryNewPalette;
    changed = PaletteChanged;
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  plat::test::set_palette_display(false);
  EXPECT_TRUE(mainTookBack);
  EXPECT_GE(changed, 1);
  EXPECT_EQ(queried, 1);
}

TEST(MainWindowTest, TheFrameDraggedByItsCornerSizesTheLayoutInCells) {
  ProgramRun run;
  RECT before{};
  LONG width = 0, height = 0, widthBefore = 0;
  run.Run("", [&] {
    // Starting from the larger size makes the drag a real change; the check on the width before it
    // proves that the command worked.
    Command(262);  // 1024 x 680 first
    widthBefore = ViewWidth;
    GetWindowRect(MainWindow, &before);
    const int cx = GetSystemMetrics(SM_CXFRAME), cy = GetSystemMetrics(SM_CYFRAME);
    // The frame dragged until it is 631 x 445 without frame, menu and caption.
    const int targetW = 631 + cx, targetH = 445 + cy + GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYCAPTION);
    // Two pixels inside the bottom right corner lies on the sizing frame, so the press starts a
    // resize in both directions.
    const POINT grab{before.right - 2, before.bottom - 2};
    plat::test::mouse_move(grab.x, grab.y);
    plat::test::mouse_down();
    Settle(30);
    plat::test::mouse_move(grab.x - 40, grab.y + 30);  // on the way
    Settle(30);
    // The mouse moves by the difference between the wanted and the present size, which keeps the
    // grab offset of 2 pixels. With a frame 1030 wide and a target of 635 it ends 395 to the left.
    plat::test::mouse_move(grab.x + targetW - (before.right - before.left), grab.y + targetH - (before.bottom - before.top));
    Settle(30);
    plat::test::mouse_up();
    Settle(200);
    width = ViewWidth;
    height = ViewHeight;
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  EXPECT_GT(widthBefore, 1000);
  // 631 pixels are 31.55 cells of 20 and give 32; 445 are 22.25 and give 22. The view ends on
  // whole cells, not on the dragged size.
  EXPECT_EQ(width, 32 * 20);
  EXPECT_EQ(height, 22 * 20);
}

TEST(MainWindowTest, APressHeldInLayoutDesignOpensTheRegionMenuAndDropsTheNextMouseMessages) {
  ProgramRun run;
  // No mode command is sent in this test: it counts on the program starting in layout design.
  static int menus, edits;
  menus = edits = 0;
  MainHooks.editSelectMenu = [](HWND, POINT) { menus++; };
  MainHooks.editLayoutCell = [](HWND, POINT) -> BOOL { return ++edits, TRUE; };
  // None of these starting values is an expected result, so a value that the script never sets
  // makes its check fail.
  int afterQuick = -1, afterHeld = -1, editsAfterDropped = -1;
  BOOL pendingAfterDropped = TRUE;
  run.Run("", [&] {
    // Right of the symbol panel, which covers the layout's top-left corner in layout design.
    const POINT at = plat::test::client_point(MainWindow, 300, 200);
    plat::test::click(at.x, at.y);  // released at once: the timer finds the button up
    Settle(500);
    afterQuick = menus;
    plat::test::mouse_move(at.x, at.y);
    plat::test::mouse_down();
    // The button is still down when the timer fires, and that opens the menu. It is read before
    // the release, so the release cannot be what opened it.
    Settle(400);
    afterHeld = menus;
    plat::test::mouse_up();
    // A click within the 200 ms that follow is dropped: no first click waits.
    plat::test::click(at.x, at.y);
    Settle(20);
    pendingAfterDropped = ClickPending;
    // Long enough for a waiting first click to reach the cell editor. The count is not reset after
    // the quick click, so the zero expected covers that one too.
    Settle(500);
    editsAfterDropped = edits;
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  MainHooks.editSelectMenu = nullptr;
  MainHooks.editLayoutCell = nullptr;
  EXPECT_EQ(afterQuick, 0);
  EXPECT_EQ(afterHeld, 1);
  EXPECT_FALSE(pendingAfterDropped);
  EXPECT_EQ(editsAfterDropped, 0);
}

// Counts the scroll messages the main window gets.
int VScrolls = 0;
WNDPROC ScrollOriginal = nullptr;
// SB_ENDSCROLL closes a scroll and moves nothing; without this test one key could count twice.
LRESULT CALLBACK CountingScrolls(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_VSCROLL && LOWORD(w) != SB_ENDSCROLL) VScrolls++;
  return CallWindowProcA(ScrollOriginal, h, m, w, l);
}

TEST(MainWindowTest, PageKeysDriveTheSelectedTrainWhileRunningAndScrollOtherwise) {
  // Each case starts from speed 10 with a step of 20: Page Up gives 30, and Page Down stops at 0
  // instead of going to -10. While the trains stand, the speed stays 10 and the view scrolls once.
  const struct {
    BOOL running;
    UINT key;
    int speed;    // the selected train's target speed after the key
    int scrolls;  // WM_VSCROLL posted
  } cases[] = {{TRUE, VK_PRIOR, 30, 0}, {TRUE, VK_NEXT, 0, 0}, {FALSE, VK_PRIOR, 10, 1}, {FALSE, VK_NEXT, 10, 1}};
  ProgramRun run;
  std::vector<std::pair<int, int>> seen;
  run.Run("", [&] {
    ProgramRun::OnUi([] {
      SetFocus(MainWindow);
      TrainRecord& t = TrainTable[1];
      t.locoAddress = 3;
      t.placed = 1;
      t.maxSpeed = 200;  // steps of a tenth: 20
      SelectedTrain = 1;
      // Fills the first throttle slot with a plain child window for the length of the test; the
      // slot is emptied again before the program closes.
      ThrottleWindows[0] = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, MainWindow, nullptr, nullptr, nullptr);
      ScrollOriginal = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(MainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingScrolls)));
    });
    for (const auto& c : cases) {
      ProgramRun::OnUi([&] {
        // The flag is set directly, without a mode command or the power switch, so that nothing
        // but this flag decides what the keys do.
        TrainsRunning = c.running;
        TrainTable[1].targetSpeed = TrainTable[1].speed = TrainTable[1].entrySpeed = 10;
        VScrolls = 0;
      });
      plat::test::key_press(c.key);
      Settle(20);
      seen.push_back({TrainTable[1].targetSpeed, VScrolls});
    }
    ProgramRun::OnUi([] {
      TrainsRunning = FALSE;
      SetWindowLongPtrA(MainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ScrollOriginal));
      DestroyWindow(ThrottleWindows[0]);
      ThrottleWindows[0] = nullptr;
    });
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < seen.size(); i++) {
    EXPECT_EQ(seen[i].first, cases[i].speed) << i;
    EXPECT_EQ(seen[i].second, cases[i].scrolls) << i;
  }
}

TEST(MainWindowTest, ThePowerSwitchIsDraggedByItsStripAndKeepsItsPlaceWithTheScroll) {
  ProgramRun run;
  POINT moved{}, saved{};
  RECT start{};
  // Both start as TRUE, so that the checks at the end fail unless the script has read the real
  // values.
  BOOL coldStart = TRUE, powered = TRUE;
  run.Run("", [&] {
    Command(CMD_DEVICE_EDIT);
    ProgramRun::OnUi([&] {
      ViewScrollX = 40;  // the layout scrolled by two cells
      GetWindowRect(PowerSwitchWindow, &start);
    });
    RECT client{};
    GetClientRect(PowerSwitchWindow, &client);
    const POINT strip = plat::test::client_point(PowerSwitchWindow, 20, 8);
    plat::test::mouse_move(strip.x, strip.y);
    Settle(20);
    plat::test::mouse_down();
    Settle(20);
    plat::test::mouse_move(strip.x + 30, strip.y + 25);
    Settle(20);
    plat::test::mouse_up();
    Settle(50);
    RECT now{};
    GetWindowRect(PowerSwitchWindow, &now);
    moved = POINT{now.left - start.left, now.top - start.top};
    POINT corner{now.left, now.top};
    ScreenToClient(MainWindow, &corner);
    // The saved place is in layout coordinates: client position plus scroll. With 40 scrolled
    // across and nothing down, the difference is 40 and 0. It must be read before the scroll is
    // set back.
    saved = POINT{PowerSwitchX - corner.x, PowerSwitchY - corner.y};
    // The cold-start spot without a connection: nothing; the power stays off.
    const POINT spot = plat::test::client_point(PowerSwitchWindow, 20, 65);
    plat::test::click(spot.x, spot.y);
    Settle(100);
    coldStart = ColdStartActive;
    powered = TrackPowerOn;
    ProgramRun::OnUi([] { ViewScrollX = 0; });
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(moved.x, 30);
  EXPECT_EQ(moved.y, 25);
  EXPECT_EQ(saved.x, 40);  // the scroll included
  EXPECT_EQ(saved.y, 0);
  EXPECT_FALSE(coldStart);
  EXPECT_FALSE(powered);
}

TEST(MainWindowTest, FrameSizeGivesTheGrid) {
  int columns = 0, rows = 0;
  // Takes the outer size of the frame and needs no running program. The numbers are those of the
  // drag test, so the two together show whether a fault lies in the sum or in the sizing.
  FrameToGrid(631 + GetSystemMetrics(SM_CXFRAME),
              445 + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYCAPTION),
              &columns, &rows);
  EXPECT_EQ(columns, 32);
  EXPECT_EQ(rows, 22);
}

}  // namespace
