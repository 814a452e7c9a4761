// The running program: a double click on a device cell in device editing
// (injected input) opens the cell's dialog, answered by script; what it
// decided is written into the cell and its section.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "display/cell_draw.h"
#include "display/layers.h"
#include "engine/devices.h"
#include "model/config.h"
#include "model/layout_fixture.h"
#include "model/sections.h"
#include "model/topology.h"
#include "program_fixture.h"
#include "resources/ids.h"
#include "test/testapi.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/startup.h"

namespace {

namespace pt = plat::test;
using uitest::ProgramRun;
using uitest::Settle;

std::string Key(const char* section, const char* key) {
  char value[300] = {};
  GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, WorkIniPath);
  return value;
}

// Two clicks on the cell's centre within the click time, the dialog answered
// by `answer`; back once the dialog has been answered.
void DoubleClick(int x, int y, std::function<void(HWND)> answer, std::string* caption) {
  // Set by the dialog script and polled by the wait below, which may be on different threads,
  // hence atomic.
  std::atomic<bool> answered{false};
  // The script holds references to this call's locals and to the caller's `caption`, so it must be
  // taken out again before the function returns.
  pt::set_dialog_script([&](const pt::DialogShown& d) {
    char text[128] = {};
    GetWindowTextA(d.dlg, text, sizeof text);
    *caption = text;
    answer(d.dlg);
    // Raised last, so the caption is stored and the answer given before the waiting side goes on.
    answered = true;
  });
  // Cells are 20 pixels square and +10 hits the middle: cell (2, 0) is clicked at (50, 10).
  pt::click_client(MainWindow, 20 * x + 10, 20 * y + 10);
  // Keeps the clicks apart as two presses. A pause longer than the double-click time would turn
  // them into two single clicks, and no dialog would open.
  Settle(50);
  pt::click_client(MainWindow, 20 * x + 10, 20 * y + 10);
  // An EXPECT, not an ASSERT: after a missing dialog the script is still removed below, and the
  // empty caption shows up in the caller's list.
  EXPECT_TRUE(pt::wait_until([&] { return answered.load(); })) << "no dialog for " << x << "," << y;
  Settle(100);
  pt::set_dialog_script(nullptr);
}

// The buttons clicked, then the fields typed, then the closing button.
std::function<void(HWND)> Type(std::initializer_list<std::pair<int, const char*>> fields, int button = IDOK,
                               std::initializer_list<int> clicks = {}) {
  // The returned function is called after this one has returned, when the arrays behind the
  // initializer lists may be gone. It therefore keeps its own copies.
  std::vector<std::pair<int, const char*>> f(fields);
  std::vector<int> c(clicks);
  return [f, c, button](HWND dlg) {
    for (int id : c) pt::press_button(dlg, id);
    // Typing after the clicks means that whatever a click does to a field, the typed text is what
    // the closing button finds.
    for (const auto& [id, text] : f) SetDlgItemTextA(dlg, id, text);
    pt::press_button(dlg, button);
  };
}

TEST(CellDialogs, ADoubleClickOnEachDeviceEditsItThroughItsDialog) {
  ProgramRun run;
  struct Edit {
    const char* caption;
    int x, y;
    std::function<void(HWND)> answer;
  };
  std::vector<std::string> captions;
  // Copies of the cells and sections, taken while the program is still up; the checks at the end
  // read these and not the live layout.
  LayoutCell signal{}, turnout{}, detector{}, indep{}, crossing{}, horn{}, external{};
  SectionRecord section{}, turnoutSection{};
  std::string hornKey, externalKey;
  run.Run("", [&] {
    ProgramRun::OnUi([] {
      DrawLayout({"[ - S0T0- K C H - ] ", ". ", ". I . . . . E "}, 30, 20);
      GridCell(2, 0).controlFlags = 0x07;  // with the run mark
      BuildSectList(FALSE);
      BuildDevLists();
      // The layout was changed directly in the model, so the window has to be told to draw all of
      // it again.
      FullRedrawPending = TRUE;
      InvalidateRect(MainWindow, nullptr, FALSE);
    });
    Settle(100);
    // The double clicks count as edits only in this mode, so it must be on before the first of
    // them. The command is posted, and the wait gives it time to finish.
    PostMessageA(MainWindow, WM_COMMAND, CMD_DEVICE_EDIT, 0);
    Settle(1500);
    const Edit edits[] = {
        {"Sign Edit", 2, 0,
         [](HWND dlg) {
           // The dialog beside its cell, over the layout.
           EXPECT_TRUE(pt::save_screenshot(pt::read_screen(), "dialog_over_layout.bmp"));
           Type({{DEV_LABEL, "9"}, {DEV_ADDRESS, "#"}}, IDOK, {DEV_STATE_ON})(dlg);
         }},
        {"Switch Edit", 3, 0, Type({{DEV_LABEL, "4"}, {DEV_ELECTRIC_BLOCK, "6"}}, IDOK, {DEV_STATE_OFF})},
        {"Detector Edit", 5, 0, Type({{DEV_LABEL, "12"}})},
        {"Section Edit", 1, 0, Type({{DEV_SECTION_LABEL, "3"}, {DEV_MAX_SPEED, "60"}}, DEV_HIDE_LABEL)},
        {"Independant Device Edit", 1, 2, Type({{DEV_LABEL, "2"}, {DEV_ADDRESS, "40"}}, IDOK, {DEV_STATE_OFF})},
        {"Level Crossing Edit", 6, 0, Type({{DEV_ADDRESS, "10"}, {SND_FILE, "Bell.wav"}}, IDOK, {DEV_PULSE_400})},
        {"Audio Generator (Horn, whistle,...) ", 7, 0,
         Type({{DEV_LABEL, ""}, {SND_FILE, "GuardWhistle.wav"}}, IDOK, {SND_SPECIFIC})},
        {"External Event Audio Generator", 6, 2, Type({{DEV_LABEL, "5"}, {SND_FILE, "Bell.wav"}})},
    };
    // One dialog at a time: DoubleClick returns after the dialog was answered, so the next click
    // does not fall on a window with a dialog still open.
    for (const Edit& e : edits) {
      std::string caption;
      DoubleClick(e.x, e.y, e.answer, &caption);
      captions.push_back(caption);
    }
    // Read on the program's own thread and before WM_CLOSE is posted, while the cells, section
    // records and ini path are still in use.
    ProgramRun::OnUi([&] {
      signal = GridCell(2, 0);
      turnout = GridCell(3, 0);
      detector = GridCell(5, 0);
      indep = GridCell(1, 2);
      crossing = GridCell(6, 0);
      horn = GridCell(7, 0);
      external = GridCell(6, 2);
      // The record is copied by value, as the pointer belongs to the running program. The cell
      // must have a section, since the result is dereferenced unchecked.
      section = *GetSectRec(GridCell(1, 0).sectionId);
      turnoutSection = *GetSectRec(GridCell(3, 0).sectionId);
      // The key names carry the device labels: 1 for the horn, whose label field was emptied, and
      // 5 for the external event.
      hornKey = Key("AUDIO", "HORN1CLIP");
      externalKey = Key("AUDIO", "HORN_EXT5CLIP");
    });
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(captions, (std::vector<std::string>{"Sign Edit", "Switch Edit", "Detector Edit", "Section Edit",
                                                "Independant Device Edit", "Level Crossing Edit",
                                                "Audio Generator (Horn, whistle,...) ",
                                                "External Event Audio Generator"}));
  EXPECT_EQ(signal.label, 9);
  // The address was typed as "#", not as a number; with label 9 the cell is expected to hold 8.
  EXPECT_EQ(signal.address, 8);
  // The cell started with 0x07, and only the bit of value 4 goes: 7 - 4 = 3.
  EXPECT_EQ(signal.controlFlags, 3);  // the run mark cleared
  EXPECT_EQ(turnout.label, 4);
  EXPECT_EQ(turnoutSection.electricBlock, 6);
  EXPECT_EQ(detector.label, 12);
  EXPECT_EQ(section.label, 3);
  // The speed is kept in tens, so the typed 60 is stored as 6.
  EXPECT_EQ(section.maxSpeed10, 6);
  EXPECT_EQ(indep.label, 2);
  EXPECT_EQ(indep.address, 40);
  EXPECT_EQ(indep.state, 2);
  EXPECT_EQ(crossing.address, 10);
  EXPECT_EQ(crossing.commandLetter, 'D');
  EXPECT_EQ(crossing.state, 0);
  // An emptied label field gives 1, not 0.
  EXPECT_EQ(horn.label, 1);
  EXPECT_EQ(hornKey, "GuardWhistle.wav");
  EXPECT_EQ(external.label, 5);
  EXPECT_EQ(externalKey, "Bell.wav");
}

}  // namespace

namespace {

// Outside layout design a right click on a cell without a train edits it at
// once; on a train it shows the train's information.
TEST(CellDialogs, ARightClickEditsACellWithoutATrainOutsideDesign) {
  ProgramRun run;
  std::vector<std::string> inDesign, inEditing, onATrain;
  run.Run("", [&] {
    ProgramRun::OnUi([] {
      // K is column 2 and the straight after it column 3, the two cells clicked below.
      DrawLayout({"[ - K - ] "}, 30, 20);
      BuildDevLists();
    });
    // Back once a dialog was answered, or after a while without one.
    auto rightClick = [](int x, std::vector<std::string>* seen) {
      std::atomic<bool> answered{false};
      pt::set_dialog_script([&](const pt::DialogShown& d) {
        char text[128] = {};
        GetWindowTextA(d.dlg, text, sizeof text);
        // Appended rather than assigned: an empty list means no dialog, and a second unexpected
        // one would show as well.
        seen->push_back(text);
        // Cancelled, so the cell stays as it was for the next click.
        pt::press_button(d.dlg, IDCANCEL);
        answered = true;
      });
      pt::click_client(MainWindow, 20 * x + 10, 10, pt::Mouse::Right);
      Settle(200);
      // The result is not checked, because no dialog is the right outcome in design. The limit of
      // 300 keeps that case from waiting long.
      pt::wait_until([&] { return answered.load(); }, 300);
      Settle(50);
      pt::set_dialog_script(nullptr);
    };
    // The program starts in layout design, so this click comes before the switch to device
    // editing.
    rightClick(2, &inDesign);
    PostMessageA(MainWindow, WM_COMMAND, CMD_DEVICE_EDIT, 0);
    Settle(1500);
    rightClick(2, &inEditing);
    ProgramRun::OnUi([] { GridCell(3, 0).trainA = 1; });  // a train's car on the last straight
    rightClick(3, &onATrain);
    ProgramRun::OnUi([] { GridCell(3, 0).trainA = 0; });
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  EXPECT_TRUE(inDesign.empty());
  EXPECT_EQ(inEditing, (std::vector<std::string>{"Detector Edit"}));
  // A train on the cell: its information, not the cell's edit.
  EXPECT_EQ(onATrain, (std::vector<std::string>{"Train 1 : "}));
}

}  // namespace

namespace {

// While trains run a click switches a labelled device, and a right click
// opens its dialog.
TEST(CellDialogs, InManualRunningAClickSwitchesADeviceAndARightClickEditsIt) {
  ProgramRun run;
  // Index 0 holds the state before the clicks, 1 and 2 the state after each round.
  BYTE turnout[3] = {}, signal[3] = {};
  std::vector<std::string> edited;
  run.Run("", [&] {
    ProgramRun::OnUi([] {
      DrawLayout({"[ - T0S0- ] "}, 30, 20);
      // The turnout is column 2 and the signal column 3; each takes its column as label and
      // address, so the two differ.
      for (int x : {2, 3}) {
        LayoutCell& c = GridCell(x, 0);
        c.label = BYTE(x);
        c.address = WORD(x);
        c.controlFlags = 3;
        c.state = 1;
      }
      BuildDevLists();
    });
    PostMessageA(MainWindow, WM_COMMAND, CMD_RUN_MANUAL, 0);
    Settle(1500);
    auto state = [](int x) {
      BYTE s = 0;
      // OnUi has to finish the read before it returns, as `s` is a local filled by reference.
      ProgramRun::OnUi([&] { s = GridCell(x, 0).state; });
      return s;
    };
    turnout[0] = state(2), signal[0] = state(3);
    // Two rounds show the switch in both directions: 1 to 2, then 2 back to 1.
    for (int i = 1; i <= 2; ++i) {
      pt::click_client(MainWindow, 2 * 20 + 10, 10);
      // Going from one cell to the other keeps successive clicks 20 pixels apart, so they are not
      // taken for a double click on one device.
      pt::click_client(MainWindow, 3 * 20 + 10, 10);
      Settle(100);
      turnout[i] = state(2), signal[i] = state(3);
    }
    std::atomic<bool> answered{false};
    pt::set_dialog_script([&](const pt::DialogShown& d) {
      char text[128] = {};
      GetWindowTextA(d.dlg, text, sizeof text);
      edited.push_back(text);
      pt::press_button(d.dlg, IDCANCEL);
      answered = true;
    });
    pt::click_client(MainWindow, 3 * 20 + 10, 10, pt::Mouse::Right);
    EXPECT_TRUE(pt::wait_until([&] { return answered.load(); }));
    Settle(100);
    pt::set_dialog_script(nullptr);
    // Manual running is left again before the window is closed.
    PostMessageA(MainWindow, WM_COMMAND, CMD_DEVICE_EDIT, 0);
    Settle(1500);
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  // Compared as whole sequences, so a failure shows at which click the state went wrong.
  EXPECT_EQ(std::vector<int>(turnout, turnout + 3), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(std::vector<int>(signal, signal + 3), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(edited, (std::vector<std::string>{"Sign Edit"}));
}

}  // namespace
