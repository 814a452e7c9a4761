// The main window's commands: every menu item has a handler, each command
// reaches its own, and the table names each identifier once.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "display/itineraries.h"
#include "display/layers.h"
#include "display/report.h"
#include "model/layout_file.h"
#include "program_fixture.h"
#include "test/testapi.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/messages.h"
#include "ui/startup.h"
#include "window_fixture.h"

namespace {

namespace pt = plat::test;
using uitest::MenuState;
using uitest::ProgramRun;
using uitest::Settle;

// The whole text must match, so a box with different wording counts as not shown.
bool BoxShown(const std::string& text) {
  for (const auto& b : pt::message_boxes())
    if (b.text == text) return true;
  return false;
}

// Looks for the dialog's name, such as "AboutBox", and not for the caption in its title bar.
bool DialogShown(const std::string& name) {
  for (const auto& d : pt::dialogs())
    if (d.name == name) return true;
  return false;
}

// The plain items of a menu and its popups, anchors without text left out.
void MenuItems(HMENU menu, std::vector<UINT>* ids) {
  for (int i = 0; i < GetMenuItemCount(menu); i++) {
    // An item with a popup has no command of its own, so its entries are gathered by recursion and
    // the item itself is skipped.
    if (HMENU sub = GetSubMenu(menu, i)) {
      MenuItems(sub, ids);
      continue;
    }
    const UINT id = GetMenuItemID(menu, i);
    char text[64] = "";
    GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
    // Separators give 0 and popups -1, neither of them a command.
    if (id != 0 && id != UINT(-1) && text[0]) ids->push_back(id);
  }
}

// Both ends of each range count. Identifiers 412 to 419 lie between the two and still need a row
// in the command table.
bool InOthersRanges(UINT id) {
  // The throttles' (330-411) and the trains' (420-780) own range handlers.
  return (id >= 330 && id <= 411) || (id >= 420 && id <= 780);
}

// A row covers every identifier from `first` to `last`, so the ranges are spelled out into one
// set. Rows 10-12 and 12-14 would be reported for 12, as its second insertion fails.
TEST(CommandsTest, EachIdentifierHasOneRow) {
  size_t count = 0;
  const CommandEntry* table = CommandTable(&count);
  std::set<WORD> seen;
  for (size_t i = 0; i < count; i++)
    for (WORD id = table[i].first; id <= table[i].last; id++) EXPECT_TRUE(seen.insert(id).second) << "twice: " << id;
}

// Each language gets a program run of its own, since the menu is collected from the window of that
// run. The identifiers are looked up after the run has ended.
TEST(CommandsTest, EveryMenuItemHasAHandlerInBothLanguages) {
  for (const char* lang : {"en_US.UTF-8", "fr_FR.UTF-8"}) {
    ProgramRun run(lang);
    std::vector<UINT> ids;
    run.Run("", [&] {
      MenuItems(GetMenu(MainWindow), &ids);
      PostMessageA(MainWindow, WM_CLOSE, 0, 0);
    });
    // Guards the loop below: with an empty or barely filled list it would pass without having
    // checked anything.
    EXPECT_GT(ids.size(), 50u) << lang;
    for (UINT id : ids) {
      if (InOthersRanges(id)) continue;
      EXPECT_NE(FindCommand(WORD(id)), nullptr) << lang << ": " << id;
    }
  }
}

// One command with its preparation and its proof. `before` may be null; `reached` is asked once,
// on the program's thread, after a fixed wait; `what` names the case in the failure message.
struct CommandCase {
  WORD id;
  std::function<void()> before;  // on the program's thread
  std::function<bool()> reached;
  const char* what;
};

// All cases share one program run, so their order matters. The trace window is opened by one case
// and closed by the next, and the itinerary slots filled for one are released before the following
// one. The help cursor comes last because it changes how later commands are taken.
TEST(CommandsTest, EachCommandReachesItsHandler) {
  ProgramRun run;
  // Dialogs are cancelled at once, printer and file dialogs included; one left open would still be
  // there when the following cases run.
  pt::set_dialog_script([](const pt::DialogShown& d) { pt::press_button(d.dlg, IDCANCEL); });
  pt::set_print_dialog_script([](const pt::PrintDialogShown&) { return pt::PrintDialogAnswer{}; });
  pt::set_file_dialog_script([](const pt::FileDialogShown&) { return pt::cancel_file(); });
  const std::vector<CommandCase> cases = {
      {CMD_GRID, nullptr, [] { return !GridShown && !(MenuState(MainWindow, CMD_GRID) & MF_CHECKED); }, "grid off"},
      {CMD_TRAIN_MARKER, [] { TrainMarkerShown = FALSE; }, [] { return TrainMarkerShown == TRUE; }, "marker on"},
      {262, nullptr, [] { return ViewWidth >= 1020 && ViewHeight >= 680; }, "1024 x 680"},
      {CMD_BG_BLACK, nullptr,
       [] { return BackgroundId == CMD_BG_BLACK && (MenuState(MainWindow, CMD_BG_BLACK) & MF_CHECKED); }, "black"},
      // No bitmap in the clipboard: chosen all the same (the redraw then checks its item).
      {CMD_BG_CLIPBOARD, [] { OpenClipboard(MainWindow), EmptyClipboard(), CloseClipboard(); },
       [] { return BackgroundId == CMD_BG_CLIPBOARD; }, "clipboard background"},
      {CMD_ABOUT, nullptr, [] { return DialogShown("AboutBox"); }, "About"},
      {CMD_PARAMETERS, nullptr, [] { return DialogShown("Parameters"); }, "Parameters"},
      {CMD_CONFIGURE_PRINTER, nullptr, [] { return !pt::print_dialogs().empty(); }, "printer set-up"},
      {CMD_GLOBAL_INFO, nullptr, [] { return DevInfoWindow != nullptr; }, "report"},
      {CMD_DEBUG_BOX, nullptr, [] { return DebugBoxWindow.load() != nullptr; }, "trace window"},
      {CMD_DEBUG_BOX, nullptr, [] { return DebugBoxWindow.load() == nullptr; }, "trace window closed"},
      {CMD_TEST_MESSAGE, nullptr, [] { return uitest::CountChildren(MainWindow, "PopWin") == 1; }, "test notice"},
      {CMD_SHOW_GRADES, nullptr,
       [] { return GradesShown && (MenuState(MainWindow, CMD_SHOW_GRADES) & MF_CHECKED); }, "grades shown"},
      {CMD_ERASE_GRADES, nullptr, [] { return BoxShown("Do You Really want to destroy ALL Grades?"); }, "erase grades"},
      // Every slot in use.
      {CMD_CREATE_ITI,
       [] {
         // With every slot taken the command can only report that there is no room, and that
         // message proves its handler ran.
         for (int s = 0; s < MAX_ITINERARIES; s++) ItineraryTable[s] = AllocItiRecord(0);
       },
       [] { return BoxShown("Too many Itineraries for me!"); }, "no slot left"},
      {CMD_FILE_SAVE_AS, [] { ReleaseAllItineraries(); },
       [] { return pt::file_dialogs().size() == 1 && BoxShown("File Not Saved !"); }, "Save As cancelled"},
      {CMD_LANG_GERMAN, nullptr,
       [] {
         // The choice must reach the registry and the check marks, while LanguageCode reads 9 in
         // the running program and the box announces the change for the next start.
         return uitest::RegistryValue("Language") == "German" && LanguageCode == 9 &&
                (MenuState(MainWindow, CMD_LANG_GERMAN) & MF_CHECKED) &&
                !(MenuState(MainWindow, CMD_LANG_ENGLISH) & MF_CHECKED) &&
                BoxShown("The new language will be used at next Kolvane restart");
       },
       "language for the next start"},
      {CMD_CONTEXT_HELP, nullptr, [] { return HelpCursorMode == 1; }, "help cursor"},
  };
  // Failed cases are collected by name, so one miss does not hide those after it.
  std::vector<std::string> missed;
  run.Run("", [&] {
    for (const CommandCase& c : cases) {
      // A case given nullptr holds an empty function, which tests false here and must not be
      // called.
      if (c.before) ProgramRun::OnUi(c.before);
      PostMessageA(MainWindow, WM_COMMAND, c.id, 0);
      // The command is only posted, so its handler needs time to run before the outcome is looked
      // at.
      Settle(300);
      bool ok = false;
      ProgramRun::OnUi([&] { ok = c.reached(); });
      if (!ok) missed.push_back(c.what);
    }
    // The last case leaves the help cursor on; it is put back before the window is closed.
    ProgramRun::OnUi([] { HelpCursorMode = 0; });
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  // The scripts were set outside the program run, so they are taken out here and do not answer
  // dialogs in later tests.
  pt::set_dialog_script({});
  pt::set_print_dialog_script({});
  pt::clear_file_dialogs();
  EXPECT_TRUE(missed.empty()) << ::testing::PrintToString(missed);
}

TEST(CommandsTest, HelpCursorModeTakesTheUsersCommandsButNotTheModeSteps) {
  ProgramRun run;
  // Both start at the value that fails, so a step that never ran cannot pass.
  BOOL gridAfterMenu = FALSE, editing = FALSE;
  run.Run("", [&] {
    ProgramRun::OnUi([] { HelpCursorMode = 1; });
    PostMessageA(MainWindow, WM_COMMAND, CMD_GRID, 0);  // from the menu: its help, not the command
    Settle(100);
    // The grid is on at the start, so TRUE here means that the command did not switch it off.
    gridAfterMenu = GridShown;
    // Set again, so the second check does not depend on whether the first command ended the mode.
    ProgramRun::OnUi([] { HelpCursorMode = 1; });
    PostMessageA(MainWindow, WM_COMMAND, CMD_ENTER_DEVICE_EDIT, 0);  // as the power switch sends it
    Settle(300);
    // Device editing must be on and design off; one flag alone would not prove a complete change
    // of mode.
    editing = DeviceEditMode && !DesignMode;
    ProgramRun::OnUi([] { HelpCursorMode = 0; });
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  EXPECT_TRUE(gridAfterMenu);
  EXPECT_TRUE(editing);
}

TEST(CommandsTest, PolarityDisplayOnlyInDeviceEditing) {
  ProgramRun run;
  // Each starts opposite to its expected value, so it has to be set by the run below.
  BOOL inDesign = TRUE, inEditing = FALSE, offAgain = TRUE;
  run.Run("", [&] {
    // Sent while the program is still in design, where the command must leave the mode off.
    PostMessageA(MainWindow, WM_COMMAND, CMD_POLARITY_SHOW, 0);
    Settle(200);
    inDesign = PolarityMode;
    PostMessageA(MainWindow, WM_COMMAND, CMD_DEVICE_EDIT, 0);
    Settle(1500);
    PostMessageA(MainWindow, WM_COMMAND, CMD_POLARITY_SHOW, 0);
    Settle(200);
    // The menu item's check mark has to follow the mode, so both are tested together.
    inEditing = PolarityMode && (MenuState(MainWindow, CMD_POLARITY_SHOW) & MF_CHECKED);
    // The same command again, still in device editing, has to switch the display off.
    PostMessageA(MainWindow, WM_COMMAND, CMD_POLARITY_SHOW, 0);
    Settle(200);
    offAgain = PolarityMode;
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  EXPECT_FALSE(inDesign);
  EXPECT_TRUE(inEditing);
  EXPECT_FALSE(offAgain);
}

}  // namespace
