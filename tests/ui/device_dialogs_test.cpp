// The edit dialogs of sections, detectors, signals, independent devices and
// turnouts, answered by script: their placement, their checks, Cancel and
// the fields without a value.
#include "ui/device_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "display/layers.h"
#include "engine/cell_clicks.h"
#include "engine/devices.h"
#include "model/cell_edit.h"
#include "model/sections.h"
#include "resources/ids.h"
#include "test/testapi.h"
#include "ui/crossing_dialogs.h"
#include "ui/startup.h"
#include "edit_dialog_fixture.h"

namespace {

namespace pt = plat::test;

// ---- Placement ---------------------------------------------------------------------

TEST(PlaceDlgNearCell, RightOrLeftBelowOrAboveElseCentredNeverNegative) {
  // The grid size is global and later tests read it. The loop uses EXPECT and not ASSERT, so a
  // failing case cannot skip the restore at the end.
  const BYTE keptW = GridWidth, keptH = GridHeight;
  struct Case {
    int gridW, gridH, column, row;
    POINT at;
  };
  // A 200 x 100 dialog.
  const Case cases[] = {
      {40, 30, 5, 5, {120, 120}},   // right of and below the cell
      {40, 30, 35, 5, {500, 120}},  // too wide for the right: left of it
      {40, 30, 5, 28, {120, 480}},  // too high for below: above it
      {12, 30, 6, 1, {20, 40}},     // fits neither side: centred on the cell's corner
      {12, 30, 2, 1, {0, 40}},      // ... but never at a negative position
      {40, 6, 1, 5, {40, 50}},      // centred vertically
      {40, 6, 1, 2, {40, 0}},
  };
  for (const Case& c : cases) {
    GridWidth = BYTE(c.gridW);
    GridHeight = BYTE(c.gridH);
    // Cells are 20 pixels wide. Column 5 gives (5+1)*20 = 120. At column 35 the dialog would end
    // at 720+200 = 920, past 40*20 = 800, so it goes to 700-200 = 500. In a grid of 12, column 6
    // fits neither side and is centred at 120-100 = 20; column 2 would give -60, which becomes 0.
    POINT p = DlgPosNearCell(200, 100, c.column, c.row);
    EXPECT_EQ(p.x, c.at.x) << c.gridW << "x" << c.gridH << " cell " << c.column << "," << c.row;
    EXPECT_EQ(p.y, c.at.y) << c.gridW << "x" << c.gridH << " cell " << c.column << "," << c.row;
  }
  GridWidth = keptW;
  GridHeight = keptH;
}

// ---- The dialogs on the buffer -------------------------------------------------------

class DeviceDialogs : public EditDialogTest {
 protected:
  // A section labelled 7, 12 cells long as set, `counted` cells as traced,
  // 90 km/h, electric block 5.
  static void SectionBuffer(DWORD counted) {
    // Starts from an empty record, so no field carries over from the row or test before.
    CellEditBuffer = CellEditRecord{};
    CellEditBuffer.label = 7;
    CellEditBuffer.length = 12;
    // Equal to the set length but not to `counted` when the caller passes another number, which
    // lets a test see which of the values OK has stored.
    CellEditBuffer.cellCount = 12;
    CellEditBuffer.countedCells = counted;
    // Speeds are kept in tens of km/h.
    CellEditBuffer.maxSpeed10 = 9;
    CellEditBuffer.electricBlock = 5;
  }
};

// The section dialog's refusals and stored values, one case a row.
TEST_F(DeviceDialogs, SectionEditChecksAndStoresItsFields) {
  SectionCount = 3;
  // Makes 8 the label of another section, for the row that must be refused.
  SectionTable[1].label = 8;
  struct Typed {
    int id;
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<Typed> typed;
    int button;
    std::vector<std::string> boxes;
    bool staysOpen;
    DWORD label;
    BYTE speed;
    signed char block;
    DWORD length;
  };
  // Speeds drop their last digit, 95 becoming 9, and stop at 32, as 999 shows. Blocks 127 and -3
  // both become -1, the value for no block, while 126 is kept. An empty or zero length falls back
  // on the 14 counted cells; without an entry the 12 set before remains.
  const Case cases[] = {
      {"unchanged", {}, IDOK, {}, false, 7, 9, 5, 12},
      {"label above 255", {{DEV_SECTION_LABEL, "300"}}, IDOK, {"Sorry: Label Value out of range"}, true, 7, 9, 5, 12},
      {"null label placed", {{DEV_SECTION_LABEL, "#"}}, DEV_PLACE_LABEL, {"Sorry: Cannot Place a Null Label"}, true, 7,
       9, 5, 12},
      {"label of another section", {{DEV_SECTION_LABEL, "8"}}, IDOK, {"Sorry: Label already in use"}, true, 0, 9, 5,
       12},
      {"speed not a number", {{DEV_MAX_SPEED, "abc"}}, IDOK, {"Sorry: Error in Maximum Speed Field"}, true, 7, 9, 5,
       12},
      {"speed 95", {{DEV_MAX_SPEED, "95"}}, IDOK, {}, false, 7, 9, 5, 12},
      {"speed 320 and more", {{DEV_MAX_SPEED, "999"}}, IDOK, {}, false, 7, 32, 5, 12},
      {"speed 40", {{DEV_MAX_SPEED, "40"}}, IDOK, {}, false, 7, 4, 5, 12},
      {"block 127", {{DEV_ELECTRIC_BLOCK, "127"}}, IDOK, {}, false, 7, 9, -1, 12},
      {"block -3", {{DEV_ELECTRIC_BLOCK, "-3"}}, IDOK, {}, false, 7, 9, -1, 12},
      {"block 126", {{DEV_ELECTRIC_BLOCK, "126"}}, IDOK, {}, false, 7, 9, 126, 12},
      {"length empty", {{DEV_LENGTH, ""}}, IDOK, {}, false, 7, 9, 5, 14},
      {"length 0", {{DEV_LENGTH, "0"}}, IDOK, {}, false, 7, 9, 5, 14},
      {"length 20", {{DEV_LENGTH, "20"}}, IDOK, {}, false, 7, 9, 5, 20},
      {"no label", {{DEV_SECTION_LABEL, "#"}}, IDOK, {}, false, 0, 9, 5, 12},
      {"new label", {{DEV_SECTION_LABEL, "9"}}, DEV_HIDE_LABEL, {}, false, 9, 9, 5, 12},
  };
  for (const Case& c : cases) {
    // 14 counted cells against a set length of 12 keep the two apart in the results. The buffer is
    // refilled for each row because OK writes into it.
    SectionBuffer(14);
    // Forgets the boxes of the previous row, so that the comparison below covers this row alone.
    ResetBoxes();
    const Outcome o = Run(SectionEdit, 3, 3, [&](HWND dlg) {
      for (const Typed& t : c.typed) SetDlgItemTextA(dlg, t.id, t.text);
      pt::press_button(dlg, c.button);
    });
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(o.leftOpen, c.staysOpen);
    const CellEditRecord& b = o.after;
    // Compared for refused rows too. A label already in use leaves 0 in the buffer at this point,
    // whereas the other refusals leave 7; the Cancel test shows that the opening value comes back
    // in the end.
    EXPECT_EQ(b.label, c.label);
    if (c.staysOpen) continue;  // Cancel followed; see the Cancel test
    EXPECT_EQ(b.maxSpeed10, c.speed);
    EXPECT_EQ(b.electricBlock, c.block);
    EXPECT_EQ(b.length, c.length);
    EXPECT_EQ(b.cellCount, 14u);  // the counted cells
  }
}

// Covers how stored values are shown: -1 for the block and 0 for the label appear as "#", but a
// length of 0 stays "0". The top speed step 32 is displayed as 310, not 320.
TEST_F(DeviceDialogs, FieldsWithoutAValueShowHash) {
  CellEditBuffer = CellEditRecord{};
  CellEditBuffer.electricBlock = -1;
  CellEditBuffer.maxSpeed10 = 32;
  CellEditBuffer.countedCells = 6;
  std::vector<std::string> shown;
  Run(SectionEdit, 3, 3, [&](HWND dlg) {
    for (int id : {DEV_SECTION_LABEL, DEV_COUNTED_CELLS, DEV_LENGTH, DEV_MAX_SPEED, DEV_ELECTRIC_BLOCK})
      shown.push_back(DialogField(dlg, id));
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"#", "6", "0", "310", "#"}));

  PutCell(4, 4, ET_SIGNAL, 0, 0);
  FillFrom(4, 4);
  // 65535 is the stored form of no address. It shows as "#" here because the signal has no label;
  // further down, setting the label is the one change that turns it into "255".
  CellEditBuffer.address = 65535;
  CellEditBuffer.secondAddress = 65535;
  // The same vector collects each opening in turn, so it is emptied before every Run after the
  // first.
  shown.clear();
  Run(SignEdit, 4, 4, [&](HWND dlg) {
    for (int id : {DEV_LABEL, DEV_ADDRESS, DEV_BYPASS_ADDRESS}) shown.push_back(DialogField(dlg, id));
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"#", "#", "#"}));
  // A labelled device without an address shows 255.
  CellEditBuffer.label = 4;
  shown.clear();
  Run(SignEdit, 4, 4, [&](HWND dlg) { shown.push_back(DialogField(dlg, DEV_ADDRESS)); });
  EXPECT_EQ(shown, (std::vector<std::string>{"255"}));
}

TEST_F(DeviceDialogs, DetectorLabelsAreFreeAcrossFamiliesButNotAmongDetectors) {
  PutCell(2, 2, ET_DETECTOR, 0);
  GridCell(2, 2).label = 7;
  // A curved detector is another element type but shares the numbers of the straight one, so its 9
  // is refused below, while the signal's 11 is accepted.
  PutCell(6, 2, ET_DETECTOR_CURVE, 0);
  GridCell(6, 2).label = 9;
  Device(8, 2, ET_SIGNAL, 11);
  // Runs after the cells are in place, so that the device lists include them when the dialog looks
  // labels up.
  BuildDevLists();
  struct Case {
    const char* typed;
    int button;
    std::vector<std::string> boxes;
    bool staysOpen;
    DWORD label;
    BOOL hide;
  };
  const Case cases[] = {
      {"9", IDOK, {"Sorry: Label already in use"}, true, 7, FALSE},
      {"11", IDOK, {}, false, 11, FALSE},  // a signal's number
      {"7", IDOK, {}, false, 7, FALSE},    // its own
      {"#", IDOK, {}, false, 0, TRUE},
      {"#", DEV_PLACE_LABEL, {"Sorry: Cannot Place a Null Label"}, true, 7, FALSE},
      {"257", IDOK, {"Sorry: Label Value out of range"}, true, 7, FALSE},
  };
  for (const Case& c : cases) {
    // The dialog works on the buffer and leaves the grid alone, so refilling from the cell brings
    // label 7 back for each row without rebuilding the fixture.
    FillFrom(2, 2);
    ResetBoxes();
    BOOL hide = FALSE;
    const Outcome o = Run(DetectEdit, 2, 2, [&](HWND dlg) {
      SetDlgItemTextA(dlg, DEV_LABEL, c.typed);
      pt::press_button(dlg, c.button);
      // Taken inside the script, directly after the press. It is TRUE just for "#" with OK: a
      // detector that loses its label also asks for the drawn label to be hidden, while a refused
      // or valid number asks for nothing.
      hide = HideLabelRequest;
    });
    SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(c.button));
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(o.leftOpen, c.staysOpen);
    EXPECT_EQ(o.after.label, c.label);
    EXPECT_EQ(hide, c.hide);
  }
}

// The scheme of the signal, independent device and turnout dialogs: the
// refusals, the questions and what OK stores.
TEST_F(DeviceDialogs, DeviceDialogsCheckLabelsAndStoreTheirSelections) {
  // Two signals, so that one can claim the other's label, and a turnout that may take a signal's
  // number, since labels are checked within a family.
  Device(2, 2, ET_SIGNAL, 12);
  Device(4, 2, ET_SIGNAL, 5);
  Device(6, 2, ET_TURNOUT, 20);
  Device(8, 2, ET_INDEP_DEVICE, 30);
  BuildDevLists();
  using Opener = void (*)(HWND, int, int);
  struct Case {
    const char* name;
    Opener opener;
    int x;
    std::function<void(HWND)> input;
    std::vector<int> answers;  // to the questions, in turn
    std::vector<std::string> boxes;
    // Rows that stay open end here or soon after: the members left out become zero, and `button`
    // keeps its default IDOK. Their stored fields are not compared.
    bool staysOpen;
    // After OK: label, address, second address, control mode, letter, state
    // (an unlabelled device keeps its letter).
    DWORD label;
    WORD address, second;
    BYTE mode, letter, state;
    int button = IDOK;
  };
  // These helpers build a row's input from small steps. They capture by value because the returned
  // function runs long after the helper's parameters are gone; references would dangle.
  auto type = [](int id, const char* text) { return [=](HWND d) { SetDlgItemTextA(d, id, text); }; };
  auto then = [](std::function<void(HWND)> a, std::function<void(HWND)> b) {
    // The comma runs `a` before `b`. The order counts where a later click overrides an earlier
    // one, as in the row that goes passive and then straight. Longer inputs nest `then`.
    return [=](HWND d) { a(d), b(d); };
  };
  auto click = [](int id) { return [=](HWND d) { pt::press_button(d, id); }; };
  // "Yes" to a "Modify?" question returns to the dialog, and "No" goes ahead and strips the label
  // and address. Untouched devices have mode 3 and state 1; manual gives mode 1, itinerary 2,
  // turned state 2 and passive state 0. Typing "#" as a labelled signal's address ends with 11,
  // just as when the field is left alone.
  const std::vector<Case> cases = {
      {"signal, address left #", SignEdit, 2, type(DEV_ADDRESS, "#"), {}, {}, false, 12, 11, 65535, 3, 'B', 1},
      {"signal label 255", SignEdit, 2, type(DEV_LABEL, "255"), {}, {"Sorry: Device Label outside limits"}, true},
      {"signal label of another signal", SignEdit, 2, type(DEV_LABEL, "5"), {}, {"Sorry: Label already in use"},
       true},
      {"turnout takes a signal's label", SwitchEdit, 6, type(DEV_LABEL, "5"), {}, {}, false, 5, 19, 0, 3, 'B', 1},
      {"no label, a state: Modify? Yes", SignEdit, 2, type(DEV_LABEL, ""), {IDYES},
       {"No possible control without a Label: Modify?"}, true},
      {"no label, a state: Modify? No", SignEdit, 2, type(DEV_LABEL, ""), {IDNO},
       {"No possible control without a Label: Modify?"}, false, 0, 65535, 65535, 0, 0, 1},
      {"passive with a label: Modify? No", SwitchEdit, 6, click(DEV_STATE_PASSIVE), {IDNO},
       {"The Label will be removed for a passive device: Modify ?"}, false, 0, 65535, 0, 0, 0, 0},
      {"passive with a label: Modify? Yes", SwitchEdit, 6, click(DEV_STATE_PASSIVE), {IDYES},
       {"The Label will be removed for a passive device: Modify ?"}, true},
      {"turnout passive then straight", SwitchEdit, 6, then(click(DEV_STATE_PASSIVE), click(DEV_STATE_ON)), {}, {},
       false, 20, 19, 0, 3, 'B', 1},
      {"turnout itinerary mode, turned, 800 ms", SwitchEdit, 6,
       then(click(DEV_MODE_ITINERARY), then(click(DEV_STATE_OFF), click(DEV_PULSE_800))), {}, {}, false, 20, 19, 0,
       2, 'H', 2},
      {"signal manual only, bypass relay", SignEdit, 2,
       then(click(DEV_MODE_MANUAL), type(DEV_BYPASS_ADDRESS, "40")), {}, {}, false, 12, 11, 40, 1, 'B', 1},
      {"independent device, steady", IndepDevEdit, 8, then(click(DEV_PULSE_STEADY), type(DEV_ADDRESS, "77")), {},
       {}, false, 30, 77, 0, 3, '@', 1},
      {"place label without one", SignEdit, 2, type(DEV_LABEL, ""), {}, {"Sorry: Cannot Place a Null Label"}, true,
       0, 0, 0, 0, 0, 0, DEV_PLACE_LABEL},
      {"hide label without one, a state", SignEdit, 2, type(DEV_LABEL, ""), {IDYES},
       {"No possible control without a Label: Modify?"}, true, 0, 0, 0, 0, 0, 0, DEV_HIDE_LABEL},
  };
  for (const Case& c : cases) {
    FillFrom(c.x, 2);
    ResetBoxes();
    // The questions come up inside the button press, so their answers must be waiting before Run
    // starts.
    pt::queue_message_box_answers(c.answers);
    BOOL hide = FALSE;
    const Outcome o = Run(c.opener, c.x, 2, [&](HWND dlg) {
      c.input(dlg);
      pt::press_button(dlg, c.button);
      hide = HideLabelRequest;
    });
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(o.leftOpen, c.staysOpen);
    if (c.staysOpen) continue;
    const CellEditRecord& b = o.after;
    EXPECT_EQ(b.label, c.label);
    EXPECT_EQ(b.address, c.address);
    // The second address is the bypass relay, a field of the signal dialog, so the value in the
    // other rows is a filler that is not compared.
    if (c.opener == SignEdit) {
      EXPECT_EQ(b.secondAddress, c.second);
    }
    EXPECT_EQ(b.controlMode, c.mode);
    EXPECT_EQ(b.commandLetter, c.letter);
    EXPECT_EQ(b.state, c.state);
    // A device stored without a label also requests hiding the drawn one; a device that keeps its
    // label does not.
    EXPECT_EQ(hide, c.label == 0);
  }
}

// Whatever was typed, pressed and refused, Cancel leaves the buffer as the
// dialog found it, and no label request.
TEST_F(DeviceDialogs, CancelRestoresWhatTheDialogFound) {
  SectionCount = 3;
  SectionTable[1].label = 8;
  Device(2, 2, ET_SIGNAL, 12);
  Device(6, 2, ET_TURNOUT, 20);
  Device(8, 2, ET_INDEP_DEVICE, 30);
  PutCell(10, 2, ET_DETECTOR, 0);
  GridCell(10, 2).label = 3;
  BuildDevLists();
  using Opener = void (*)(HWND, int, int);
  const struct {
    const char* name;
    Opener opener;
    int x;
    std::vector<std::pair<int, const char*>> typed;
    std::vector<int> pressed;
    std::vector<int> answers;
  } cases[] = {
      {"section", SectionEdit, 0, {{DEV_SECTION_LABEL, "8"}, {DEV_MAX_SPEED, "50"}, {DEV_ELECTRIC_BLOCK, "9"}},
       {IDOK}},
      {"detector", DetectEdit, 10, {{DEV_LABEL, "300"}}, {IDOK}},
      {"signal", SignEdit, 2, {{DEV_LABEL, "255"}, {DEV_ADDRESS, "3"}, {DEV_BYPASS_ADDRESS, "4"}},
       {DEV_STATE_PASSIVE, DEV_PULSE_400, IDOK}, {IDYES}},
      {"turnout", SwitchEdit, 6, {{DEV_LABEL, "255"}, {DEV_ELECTRIC_BLOCK, "9"}}, {DEV_MODE_MANUAL, IDOK}},
      {"independent device", IndepDevEdit, 8, {{DEV_LABEL, "255"}}, {DEV_STATE_OFF, DEV_PLACE_LABEL}},
  };
  for (const auto& c : cases) {
    // A section is not read from a cell, so its buffer is made by hand; the devices are filled
    // from the grid.
    if (c.opener == SectionEdit) SectionBuffer(12);
    else FillFrom(c.x, 2);
    ResetBoxes();
    pt::queue_message_box_answers(c.answers);
    // Starts as TRUE, so the check fails if the script never reaches its last line.
    BOOL requestsAfter = TRUE;
    const Outcome o = Run(c.opener, c.x, 2, [&](HWND dlg) {
      for (const auto& [id, text] : c.typed) SetDlgItemTextA(dlg, id, text);
      for (int id : c.pressed) pt::press_button(dlg, id);
      pt::press_button(dlg, IDCANCEL);
      requestsAfter = PlaceLabelRequest || HideLabelRequest;
    });
    EXPECT_FALSE(o.leftOpen) << c.name;
    // One box shows that the press before Cancel really was refused. Without it the dialog could
    // have closed by OK, and the buffer comparison would test something else.
    EXPECT_EQ(pt::message_boxes().size(), 1u) << c.name;
    EXPECT_TRUE(SameBuffer(CellEditBuffer, o.opened)) << c.name;
    EXPECT_FALSE(requestsAfter) << c.name;
  }
}

TEST_F(DeviceDialogs, TheDialogOpensBesideItsCellAsTheViewShowsIt) {
  FillFrom(0, 0);
  // At 20 pixels a column, 200 pixels hide ten columns, so cell column 12 appears as column 2.
  // That is why the expected position below is computed for column 2.
  ViewScrollX = 200;  // ten columns scrolled off
  POINT origin{0, 0};
  // DlgPosNearCell counts from the view's corner, whereas GetWindowRect reports screen
  // coordinates; the client origin of the main window links the two.
  ClientToScreen(MainWindow, &origin);
  RECT r{};
  Run(DetectEdit, 12, 3, [&](HWND dlg) { GetWindowRect(dlg, &r); });
  // Uses the size the window really has, because dialog units turn into pixels according to the
  // font and cannot be written down as constants.
  const POINT expected = DlgPosNearCell(r.right - r.left, r.bottom - r.top, 2, 3);
  EXPECT_EQ(r.left, origin.x + expected.x);
  EXPECT_EQ(r.top, origin.y + expected.y);
}

TEST_F(DeviceDialogs, AMissingTemplateSkipsTheEdit) {
  HMODULE driver = LoadLibraryA("kblk_32n.dll");  // a library without dialogs
  ASSERT_TRUE(driver);
  // Points the resource lookup at a module that holds no dialog templates, so creating the dialog
  // fails.
  ResourceInstance = driver;
  FillFrom(0, 0);
  CellEditBuffer.label = 5;
  const CellEditRecord before = CellEditBuffer;
  // Called directly and not through Run, as no dialog will appear for a script to answer.
  SignEdit(MainWindow, 0, 0);
  // Put back before FreeLibrary, so that the global does not refer to an unloaded module.
  ResourceInstance = GetModuleHandleA(nullptr);
  FreeLibrary(driver);
  EXPECT_TRUE(pt::dialogs().empty());
  EXPECT_TRUE(pt::message_boxes().empty());
  EXPECT_TRUE(SameBuffer(CellEditBuffer, before));
}

}  // namespace

namespace {

// Every dialog in each language, as a picture (when screenshots are asked
// for), and the same controls in both.
TEST_F(DeviceDialogs, EveryDialogInBothLanguages) {
  HMODULE french = LoadLibraryA("kolv_fra.dll");
  ASSERT_TRUE(french);
  Device(2, 2, ET_SIGNAL, 12);
  Device(4, 2, ET_TURNOUT, 20);
  Device(6, 2, ET_INDEP_DEVICE, 30);
  PutCell(8, 2, ET_DETECTOR, 0);
  PutCell(10, 2, ET_LEVEL_CROSSING, 0);
  PutCell(12, 2, ET_HORN, 0);
  PutCell(14, 2, ET_HORN_EXTERNAL, 0);
  using Opener = void (*)(HWND, int, int);
  const struct {
    const char* name;
    Opener opener;
    int x;
    std::vector<int> controls;
  } dialogs[] = {
      {"SECTIONEDIT", SectionEdit, 0,
       {DEV_SECTION_LABEL, DEV_COUNTED_CELLS, DEV_LENGTH, DEV_MAX_SPEED, DEV_ELECTRIC_BLOCK, DEV_PLACE_LABEL,
        DEV_HIDE_LABEL, DEV_HELP, IDOK, IDCANCEL}},
      {"DETECTEDIT", DetectEdit, 8, {DEV_LABEL, DEV_PLACE_LABEL, DEV_HIDE_LABEL, DEV_HELP, IDOK, IDCANCEL}},
      {"SIGNEDIT", SignEdit, 2,
       {DEV_LABEL, DEV_ADDRESS, DEV_BYPASS_ADDRESS, DEV_STATE_ON, DEV_STATE_OFF, DEV_STATE_PASSIVE, DEV_MODE_MANUAL,
        DEV_PULSE_200, DEV_PULSE_400, DEV_PULSE_800, DEV_PULSE_STEADY, DEV_PLACE_LABEL, DEV_HIDE_LABEL}},
      {"SPEEDIT", IndepDevEdit, 6,
       {DEV_LABEL, DEV_ADDRESS, DEV_STATE_ON, DEV_STATE_OFF, DEV_STATE_PASSIVE, DEV_PULSE_200, DEV_PULSE_STEADY}},
      {"SWITCHEDIT", SwitchEdit, 4,
       {DEV_LABEL, DEV_ADDRESS, DEV_ELECTRIC_BLOCK, DEV_STATE_ON, DEV_STATE_OFF, DEV_STATE_PASSIVE, DEV_MODE_FREE,
        DEV_MODE_ITINERARY, DEV_MODE_MANUAL, DEV_PULSE_200, DEV_PULSE_STEADY}},
      {"LCSEDIT", LcsEdit, 10,
       {DEV_ADDRESS, DEV_PULSE_200, DEV_PULSE_STEADY, SND_FILE, SND_SELECT, SND_TEST, SND_VOLUME, DEV_HELP}},
      {"HORNEDIT", HornEdit, 12, {SND_SPECIFIC, SND_TRAIN_HORN, DEV_LABEL, SND_FILE, SND_SELECT, SND_TEST, SND_VOLUME}},
      {"HORNEDITEXT", HornEditExt, 14,
       {DEV_LABEL, SND_FILE, SND_SELECT, SND_TEST, SND_VOLUME, DEV_PLACE_LABEL, DEV_HIDE_LABEL}},
  };
  const struct {
    const char* tag;
    HINSTANCE module;
  } languages[] = {{"en", GetModuleHandleA(nullptr)}, {"fr", french}};
  // Filled in the order of the loops: the eight English captions first, then the eight French ones
  // in the same dialog order.
  std::vector<std::string> captions;
  std::map<std::string, std::set<int>> ids[2];  // every control id of each dialog, per language
  for (const auto& l : languages) {
    ResourceInstance = l.module;
    for (const auto& d : dialogs) {
      if (d.opener == SectionEdit) SectionBuffer(14);
      else FillFrom(d.x, 2);
      // Collected in the script and checked after the dialog has closed, so one failure message
      // names the dialog and language along with the first missing control.
      std::vector<int> missing;
      Run(d.opener, d.x, 2, [&](HWND dlg) {
        char caption[128] = {};
        GetWindowTextA(dlg, caption, sizeof caption);
        captions.push_back(caption);
        for (int id : d.controls)
          if (!GetDlgItem(dlg, id)) missing.push_back(id);
        // Walks the dialog's direct children. `l` is a reference into the array, so its address
        // minus the start gives the language index 0 or 1. A set stores an id shared by several
        // controls once, so the comparison is about which ids occur, not how many controls have
        // them.
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
          ids[&l - languages][d.name].insert(GetDlgCtrlID(c));
        RECT r;
        GetWindowRect(dlg, &r);
        EXPECT_TRUE(pt::save_screenshot(pt::crop(pt::read_screen(), r),
                                        std::string("dialog_") + d.name + "_" + l.tag + ".bmp"));
      });
      EXPECT_TRUE(missing.empty()) << d.name << " " << l.tag << " lacks " << (missing.empty() ? 0 : missing[0]);
    }
  }
  ResourceInstance = GetModuleHandleA(nullptr);
  FreeLibrary(french);
  const std::vector<std::string> expected = {
      "Section Edit", "Detector Edit", "Sign Edit", "Independant Device Edit", "Switch Edit", "Level Crossing Edit",
      "Audio Generator (Horn, whistle,...) ", "External Event Audio Generator"};
  // Without this, two maps lacking the same dialog would still compare equal.
  EXPECT_EQ(ids[0].size(), std::size(dialogs));
  EXPECT_EQ(ids[0], ids[1]);
  // Fatal on purpose: the loop below reads up to index 15 and would run past the end if a dialog
  // had not opened.
  ASSERT_EQ(captions.size(), 2 * expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(captions[i], expected[i]);
    EXPECT_NE(captions[i + expected.size()], expected[i]);  // translated
  }
}

}  // namespace

namespace {

// The running traffic sets devices while a dialog opened by a right click is
// open; the buffer the dialog works on is the dialog's alone.
TEST_F(DeviceDialogs, ADeviceSetWhileADialogIsOpenLeavesItsBufferAlone) {
  Device(2, 2, ET_SIGNAL, 12);
  Device(4, 2, ET_SIGNAL, 5);
  BuildDevLists();
  FillFrom(2, 2);
  CellEditRecord duringSet{};
  Run(SignEdit, 2, 2, [&](HWND dlg) {
    // Snapshot taken once the dialog is open, so changes the dialog itself makes while opening do
    // not count as a difference.
    const CellEditRecord before = CellEditBuffer;
    // Sets the signal labelled 5 at (4, 2) to state 2 while signal 12 is being edited. The grid
    // check after Run shows that the set took effect, so an unchanged buffer does not just mean
    // that nothing happened.
    EXPECT_EQ(SetDevState(5, 2, 4, 2), DEV_DONE);
    duringSet = CellEditBuffer;
    EXPECT_TRUE(SameBuffer(duringSet, before));
    // OK follows the outside change, and label 12 afterwards shows that the dialog still finished
    // on its own device.
    pt::press_button(dlg, IDOK);
  });
  EXPECT_EQ(GridCell(4, 2).state, 2);
  EXPECT_EQ(CellEditBuffer.label, 12u);
}

}  // namespace

namespace {

TEST(DeviceDialogStrings, EveryStringStandsInBothLanguages) {
  HMODULE french = LoadLibraryA("kolv_fra.dll");
  ASSERT_TRUE(french);
  for (UINT id : {IDS_ACTIVATE_AUDIO, IDS_LABEL_IN_USE, IDS_DEVICE_LABEL_LIMITS, IDS_LABEL_OUT_OF_RANGE,
                  IDS_MAX_SPEED_ERROR, IDS_FILE_NOT_FOUND, IDS_AUDIO_HARDWARE, IDS_CONTROL_NEEDS_LABEL,
                  IDS_PASSIVE_LOSES_LABEL, IDS_PREVIEW_TEST, IDS_PREVIEW_STOP}) {
    char en[256] = {}, fr[256] = {};
    // LoadStringA returns 0 when the module has no such string, so each language is checked for
    // itself before the two are compared.
    EXPECT_GT(LoadStringA(GetModuleHandleA(nullptr), id, en, sizeof en), 0) << id;
    EXPECT_GT(LoadStringA(french, id, fr, sizeof fr), 0) << id;
    // Equal texts would mean that a string had been carried into the French library without being
    // translated.
    EXPECT_STRNE(en, fr) << id;
  }
  FreeLibrary(french);
}

}  // namespace
