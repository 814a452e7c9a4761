// The train information dialog: its texts, its itinerary buttons, the
// placements it hides itself for and the decoder functions.
#include "ui/train_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/itineraries.h"
#include "display/itinerary_view.h"
#include "engine/driver_binding.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/sections.h"
#include "resources/ids.h"
#include "test/testapi.h"
#include "train_dialogs_fixture.h"
#include "engine/train_commands.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/speed_curves.h"
#include "ui/startup.h"

namespace {

namespace pt = plat::test;
using namespace traintest;

// The arguments of one call to the driver's function output, kept for comparison.
struct SpefctCall {
  int32_t loco, functions, a, b;
};
// Global because the driver entry is a plain function pointer, which can't carry a pointer to the
// test.
std::vector<SpefctCall> SpefctCalls;
void WINAPI RecordSpefct(int32_t loco, int32_t functions, int32_t a, int32_t b) {
  SpefctCalls.push_back({loco, functions, a, b});
}

// Provides train 4, a diesel with address 44, and lets each test replace the driver and the engine
// hooks. These are globals, so their values are saved before the test and put back after it.
class TrainInfoTest : public TrainDialogsTest {
 protected:
  void SetUp() override {
    TrainDialogsTest::SetUp();
    DefineTrain(4, "TYPE=DIESEL\r\nID=44\r\nNAME=Shuttle\r\n");
    TrainTable[4].itinerary = -1;
    savedEntries_ = DriverEntryPoints;
    savedModule_ = CtrlDllModule;
    savedInfo_ = DriverInfo;
    savedHooks_ = TrainInfoHooks;
    // Starts with no hooks at all; a test installs the ones its buttons are going to call.
    TrainInfoHooks = {};
    ManualMode = PendingManual = FALSE;
    Parameters.SemiAuto = 0;
    ItineraryShown = FALSE;
    CurrentIti = -1;
    SpefctCalls.clear();
  }
  void TearDown() override {
    // The table holds plain pointers to records owned by the fixture, which are destroyed with it,
    // so no entry may remain.
    for (int i = 0; i < ITINERARY_TABLE_SIZE; i++) ItineraryTable[i] = nullptr;
    ItineraryShown = FALSE;
    CurrentIti = -1;
    TrainInfoHooks = savedHooks_;
    DriverEntryPoints = savedEntries_;
    CtrlDllModule = savedModule_;
    DriverInfo = savedInfo_;
    ConnectionActive = FALSE;
    ManualMode = FALSE;
    // Clears sections 0 to 7, which covers those the tests below fill in.
    memset(SectionTable, 0, sizeof(SectionRecord) * 8);
    // Runs last, because it frees the global tables that the lines above still write to.
    TrainDialogsTest::TearDown();
  }
  void AddItinerary(int slot, const char* name) {
    // The fixture owns the record and the table merely points to it. Each record has its own
    // allocation, so its address stays valid when the vector grows.
    records_.push_back(std::make_unique<ItineraryRecord>());
    ItineraryRecord* r = records_.back().get();
    memset(r, 0, sizeof *r);
    // Copies at most one character less than the field holds. The record was zeroed before, so
    // even a name that is cut short stays terminated.
    strncpy(r->name, name, ITI_NAME_SIZE - 1);
    r->slot = static_cast<signed char>(slot);
    r->valid = 1;
    ItineraryTable[slot] = r;
  }
  void LocoNetConnected() {
    // Meets together the conditions for the function buttons: a loaded driver module, its
    // information word, a live connection, an entry point and a train with the function bit. The
    // test program's own module stands in for the driver, and the entry point records its calls.
    CtrlDllModule = GetModuleHandleA(nullptr);
    DriverInfo = 0x01001103;
    ConnectionActive = TRUE;
    DriverEntryPoints.WriteLocoSpefct = RecordSpefct;
    TrainTable[4].special |= SPECIAL_HAS_FUNCTIONS;
  }
  void Run(std::function<void(HWND)> script) {
    // The script gets whatever dialog is shown while train 4's information is open, and is cleared
    // because it refers to the caller's locals.
    pt::set_dialog_script([&](const pt::DialogShown& d) { script(d.dlg); });
    TrainInfo(MainWindow, 4);
    pt::set_dialog_script(nullptr);
  }
  // Builds the texts from the tables alone, with no window, so many states can be checked quickly.
  static TrainInfoTexts Texts() {
    TrainInfoTexts t;
    MakeTrainInfoTexts(4, &t);
    return t;
  }
  DriverEntryPointTable savedEntries_{};
  HMODULE savedModule_ = nullptr;
  DriverInfoWord savedInfo_ = 0;
  TrainInfoCalls savedHooks_{};
  std::vector<std::unique_ptr<ItineraryRecord>> records_;
};

TEST_F(TrainInfoTest, TheFirstStatusLineFollowsItsPrecedence) {
  // Section 2 has a label and is occupied by train 6; section 3 has no label and is reserved by
  // train 2. They are told apart below by label and by end coordinates.
  SectionTable[2].label = 9;
  SectionTable[2].endAX = 12;
  SectionTable[2].endAY = 7;
  SectionTable[2].occupiedBy = 6;
  SectionTable[3].endAX = 3;
  SectionTable[3].endAY = 4;
  SectionTable[3].reservedBy = 2;
  struct Case {
    const char* what;
    std::function<void(TrainRecord&)> set;
    const char* line;
  };
  // Several rows set more than one reason, to show which one wins. A moving train hides the event
  // it waits for, and so does a stopped one with target speed 0. An event comes before a section
  // to wait for, and a pause before a conflict. The conflict number is one more than the table
  // index: 3 means SectionTable[2] and 4 means SectionTable[3]. A number past the table, 5000,
  // gives a general text in place of a lookup.
  const Case cases[] = {
      {"moving", [](TrainRecord& t) { t.speed = 40; t.waitEvent = 3; }, "in Automatic Mode"},
      {"moving backwards in manual", [](TrainRecord& t) { t.speed = 40; t.reversed = 1; ManualMode = TRUE; },
       "going backwards in Manual Mode"},
      {"moving, semi-automatic", [](TrainRecord& t) { t.speed = 1; Parameters.SemiAuto = 1; }, "in Semi-automatic Mode"},
      {"stopped", [](TrainRecord& t) { t.waitEvent = 3; }, " Presently stopped "},
      {"stopped reversed", [](TrainRecord& t) { t.reversed = 1; }, " Presently stopped going backwards"},
      {"held in manual pending", [](TrainRecord& t) { t.targetSpeed = 20; PendingManual = TRUE; t.waitEvent = 3; },
       "in Manual Mode"},
      {"an event", [](TrainRecord& t) { t.targetSpeed = 20; t.waitEvent = 3; t.waitSectionLabel = 5; },
       "Waiting for external event 3"},
      {"a train", [](TrainRecord& t) { t.targetSpeed = 20; t.waitSectionLabel = 5; t.waitFlags = 12; },
       "Waiting for train 12 to be on section 5"},
      {"any train", [](TrainRecord& t) { t.targetSpeed = 20; t.waitSectionLabel = 7; t.waitFlags = 0; },
       "Waiting for train to be on section 7"},
      {"a pause", [](TrainRecord& t) { t.targetSpeed = 20; t.waitUntil = 100; t.conflictSection = 3; },
       "Waiting because of Itinerary schedule"},
      {"an occupied section", [](TrainRecord& t) { t.targetSpeed = 20; t.conflictSection = 3; t.routeSet = 1; },
       "Waiting for Sect. (12, 7) label 9 occupied by train 6"},
      {"a reserved section without label", [](TrainRecord& t) { t.targetSpeed = 20; t.conflictSection = 4; },
       "Waiting for Sect. (3, 4) (no label) reserved by train 2"},
      {"a section out of the table", [](TrainRecord& t) { t.targetSpeed = 20; t.conflictSection = 5000; t.routeSet = 1; },
       "waiting for synchronization"},
      {"nothing", [](TrainRecord& t) { t.targetSpeed = 20; }, "in Automatic Mode"},
  };
  for (const Case& c : cases) {
    TrainRecord& t = TrainTable[4];
    // Resets the fields and modes that the rows set, so that no row inherits a reason from the one
    // before.
    t.speed = t.targetSpeed = 0;
    t.reversed = 0;
    t.waitEvent = t.waitSectionLabel = 0;
    t.waitFlags = 0;
    t.waitUntil = t.routeSet = 0;
    t.conflictSection = 0;
    ManualMode = PendingManual = FALSE;
    Parameters.SemiAuto = 0;
    c.set(t);
    EXPECT_STREQ(Texts().status, c.line) << c.what;
  }
}

TEST_F(TrainInfoTest, TheSecondLineTellsTheItineraryOrTheSection) {
  AddItinerary(2, "Harbour loop");
  SectionTable[5].label = 14;
  SectionTable[6].endAX = 20;
  SectionTable[6].endAY = 11;
  TrainRecord& t = TrainTable[4];
  t.itinerary = 2;
  // Slots count from 0 but are shown from 1, so slot 2 reads as itinerary 3.
  EXPECT_STREQ(Texts().place, "On itinerary 3 : Harbour loop");
  t.itinerary = 5;  // a slot left empty counts as none
  // Section ids are one more than the table index as well: id 6 finds SectionTable[5] with label
  // 14. Id 7 finds SectionTable[6], which has no label and is named by its end point (20, 11).
  t.sectionId = 6;
  EXPECT_STREQ(Texts().place, "without itinerary, on section #6 label 14 ");
  t.itinerary = -1;
  t.sectionId = 7;
  EXPECT_STREQ(Texts().place, "without itinerary, on section (20, 11) (no label) ");
  // Id 0 stands for no known section and must not be turned into index -1.
  t.sectionId = 0;
  EXPECT_STREQ(Texts().place, "without itinerary, on section ? ");
}

TEST_F(TrainInfoTest, TheItineraryButtonsFollowTheItineraryShown) {
  AddItinerary(1, "A");
  AddItinerary(3, "B");
  // Static because the hook is a lambda without captures and can reach nothing local.
  static int onShown;
  TrainInfoHooks.trainOnShownIti = [](int) { return onShown; };
  struct Case {
    int shown, own, standsOn;
    const char *action, *showHide;
    BOOL attachable, ownShown;
  };
  // Slot -1 means none. With itinerary 1 shown, a train that owns it may be moved along it. A
  // train of itinerary 3 may be set on it only if it stands there, otherwise the action is empty.
  // A train without an itinerary may be set on it either way. With nothing shown, the action is to
  // leave its own itinerary or, lacking one, to go on the railway.
  const Case cases[] = {
      {1, 1, 0, "Move the train on its itinerary", "Hide the itinerary", TRUE, TRUE},
      {1, 3, 1, "Set the train on this itinerary", "Hide the itinerary", TRUE, FALSE},
      {1, -1, 0, "Set the train on this itinerary", "Hide the itinerary", TRUE, FALSE},
      {1, 3, 0, "", "Show the itinerary", FALSE, FALSE},
      {-1, 3, 0, "Leave the itinerary", "Show the itinerary", FALSE, FALSE},
      {-1, -1, 0, "Set the train on the railway", "Select an itinerary", FALSE, FALSE},
  };
  for (const Case& c : cases) {
    ItineraryShown = c.shown >= 0;
    CurrentIti = c.shown;
    TrainTable[4].itinerary = static_cast<signed char>(c.own);
    onShown = c.standsOn;
    TrainInfoTexts t = Texts();
    EXPECT_STREQ(t.action, c.action) << c.shown << " " << c.own;
    EXPECT_STREQ(t.showHide, c.showHide) << c.shown << " " << c.own;
    EXPECT_EQ(t.attachable, c.attachable) << c.shown << " " << c.own;
    EXPECT_EQ(t.ownShown, c.ownShown) << c.shown << " " << c.own;
  }
}

TEST_F(TrainInfoTest, TheDialogHidesItselfWhileTheTrainIsPlaced) {
  // The hook below has no captures, so the window and the result pass through statics.
  static HWND dialog;
  static bool hiddenDuring;
  TrainInfoHooks.placeTrainByMouse = [](int train) {
    // Looks at the window at the moment of placement, the only time when it should be hidden.
    hiddenDuring = !IsWindowVisible(dialog) && train == 4;
    return 1;
  };
  // With an itinerary of its own and none shown, the first press just leaves it. The same button
  // then changes its meaning, so the second press reaches the placing hook.
  TrainTable[4].itinerary = 3;
  AddItinerary(3, "X");
  bool visibleAfter = false;
  std::string title, caption;
  Run([&](HWND dlg) {
    // Must be stored before the button is pressed, since the hook reads it.
    dialog = dlg;
    title = WindowText(dlg);
    // Leave the itinerary first, then put the train on the railway.
    pt::press_button(dlg, TI_ITI_ACTION);
    caption = ItemText(dlg, TI_ITI_ACTION);
    pt::press_button(dlg, TI_ITI_ACTION);
    visibleAfter = IsWindowVisible(dlg);
    pt::press_button(dlg, IDOK);
  });
  EXPECT_EQ(title, "Train 4 : Shuttle");
  EXPECT_EQ(caption, "Set the train on the railway");
  EXPECT_TRUE(hiddenDuring);
  EXPECT_TRUE(visibleAfter);
  EXPECT_EQ(TrainTable[4].itinerary, -1);
}

TEST_F(TrainInfoTest, AttachingTheTrainKeepsItsSpeedsAndTellsTheItineraryFromOne) {
  AddItinerary(0, "First");
  ItineraryShown = TRUE;
  // Slot 0 is the edge case: it is a valid itinerary and must not be taken for none, which is -1.
  CurrentIti = 0;
  TrainTable[4].itinerary = -1;
  TrainTable[4].effectiveLimit = 60;
  TrainTable[4].targetSpeed = 50;
  static int setSlot;
  // A static keeps its value when the test is repeated, so it is set again, to a number that is no
  // slot.
  setSlot = -5;
  TrainInfoHooks.setTrainOnItinerary = [](int train, int slot, int) {
    setSlot = slot;
    TrainTable[train].itinerary = static_cast<signed char>(slot);
    // The hook wipes both speeds. Finding 60 and 50 afterwards therefore proves that the dialog
    // kept them and put them back.
    TrainTable[train].effectiveLimit = TrainTable[train].targetSpeed = 0;
    return 1;
  };
  Run([&](HWND dlg) {
    pt::press_button(dlg, TI_ITI_ACTION);
    pt::press_button(dlg, IDOK);
  });
  EXPECT_EQ(setSlot, 0);
  EXPECT_EQ(TrainTable[4].effectiveLimit, 60);
  EXPECT_EQ(TrainTable[4].targetSpeed, 50);
}

TEST_F(TrainInfoTest, TheItineraryMenuHasAColumnPerTwentyAndMayBeDismissed) {
  // Uses the odd slots 1 to 41, so a menu position can't be mistaken for a slot: item 20 belongs
  // to slot 41.
  for (int slot = 0; slot < 21; slot++) AddItinerary(slot * 2 + 1, ("Route " + std::to_string(slot)).c_str());
  std::vector<pt::PopupMenuShown> menus;
  pt::set_popup_menu_script([&](const pt::PopupMenuShown& m) {
    menus.push_back(m);
    // The first menu is dismissed with 0. The second returns the id of the last item.
    return menus.size() == 1 ? 0 : int(m.items[20].id);
  });
  static int shownSlot;
  shownSlot = -1;
  TrainInfoHooks.showItinerary = [](int slot) { shownSlot = slot; };
  TrainTable[4].itinerary = -1;
  Run([&](HWND dlg) {
    pt::press_button(dlg, TI_SHOW_HIDE);  // dismissed
    // Checked between the two presses: a dismissed menu selects nothing.
    EXPECT_EQ(CurrentIti, -1);
    pt::press_button(dlg, TI_SHOW_HIDE);
    pt::press_button(dlg, IDOK);
  });
  ASSERT_EQ(menus.size(), 2u);
  ASSERT_EQ(menus[0].items.size(), 21u);
  // Slot 1 is shown as 2, counted from one.
  EXPECT_EQ(menus[0].items[0].text, " 2 (&Route 0)");
  // Only the item at index 20, the 21st, begins a new column.
  for (size_t i = 0; i < 21; i++)
    EXPECT_EQ((menus[0].items[i].flags & MF_MENUBARBREAK) != 0, i == 20) << i;
  EXPECT_EQ(CurrentIti, 41);
  EXPECT_EQ(shownSlot, 41);
}

TEST_F(TrainInfoTest, FunctionButtonsOnlyWithALiveLocoNetConnection) {
  struct Case {
    const char* what;
    std::function<void()> set;
    bool shown;
  };
  const Case cases[] = {
      {"LocoNet, connected, function output", [] {}, true},
      {"no function output", [] { TrainTable[4].special &= BYTE(~SPECIAL_HAS_FUNCTIONS); }, false},
      {"the block driver", [] { DriverInfo = DRIVER_INFO_BLOCKBUS; }, false},
      {"no connection", [] { ConnectionActive = FALSE; }, false},
  };
  // The height expected without the buttons. It is worked out in the first row, the one that shows
  // them, so that row has to stay first.
  int shortHeight = 0;
  for (const Case& c : cases) {
    // Each row starts from a complete connection and then takes away a single condition, so a
    // missing button can be put down to that one.
    LocoNetConnected();
    c.set();
    int height = 0, groupHeight = 0;
    bool buttons = false;
    Run([&](HWND dlg) {
      RECT r;
      GetWindowRect(dlg, &r);
      height = r.bottom - r.top;
      buttons = GetDlgItem(dlg, TI_F0) && GetDlgItem(dlg, TI_F12) && GetDlgItem(dlg, TI_FUNCTIONS);
      // The group's height can be read only when the control exists. The dialog without functions
      // has to be shorter by this height and 5 more.
      if (buttons) {
        GetWindowRect(GetDlgItem(dlg, TI_FUNCTIONS), &r);
        groupHeight = r.bottom - r.top;
      }
      Screenshot(dlg, buttons ? "dialog_TRAININFO_functions_en.bmp" : "dialog_TRAININFO_en.bmp");
      pt::press_button(dlg, IDOK);
    });
    EXPECT_EQ(buttons, c.shown) << c.what;
    if (c.shown)
      shortHeight = height - groupHeight - 5;
    else
      EXPECT_EQ(height, shortHeight) << c.what;
  }
}

TEST_F(TrainInfoTest, EachFunctionButtonWritesItsByteAndSendsTheFunctions) {
  LocoNetConnected();
  // Only F12 is on at the start, as the top bit of the second byte; the first byte holds just the
  // function bit 0x10.
  TrainTable[4].special2 = 0x80;
  struct Case {
    int button;
    bool check;
    const char* key;
    int value;
  };
  // The rows build on each other, so their order matters. F3, F0 and F1 add 0x40, 0x01 and 0x04 to
  // 0x10, which gives 0x55. In the second byte F12 is cleared and F5 then sets bit 0.
  const Case cases[] = {
      {TI_F0 + 3, true, "SPECIAL", 0x10 | 0x40},   // F3: bit 6
      {TI_F0, true, "SPECIAL", 0x10 | 0x40 | 0x01},
      {TI_F0 + 1, true, "SPECIAL", 0x10 | 0x40 | 0x01 | 0x04},
      {TI_F12, false, "SPECIAL2", 0x00},  // F12: bit 7 of special2
      {TI_F0 + 5, true, "SPECIAL2", 0x01},
  };
  bool f12Checked = false;
  Run([&](HWND dlg) {
    f12Checked = IsDlgButtonChecked(dlg, TI_F12) == BST_CHECKED;
    for (const Case& c : cases) {
      // A press toggles the button, so it is pressed only when its state differs from the wanted
      // one. Here that holds for each row, which makes five calls.
      if ((IsDlgButtonChecked(dlg, c.button) == BST_CHECKED) != c.check) pt::press_button(dlg, c.button);
    }
    pt::press_button(dlg, IDOK);
  });
  EXPECT_TRUE(f12Checked);
  ASSERT_EQ(SpefctCalls.size(), 5u);
  int special = 0x10, special2 = 0x80;
  // Replays the rows on two running bytes, as each call sends both. The first call carries 0x80 *
  // 256 + 0x50 = 32848, the last 1 * 256 + 85 = 341.
  for (size_t i = 0; i < 5; i++) {
    (std::string(cases[i].key) == "SPECIAL" ? special : special2) = cases[i].value;
    EXPECT_EQ(SpefctCalls[i].loco, 44);
    EXPECT_EQ(SpefctCalls[i].functions, special2 * 256 + special) << i;
    EXPECT_EQ(SpefctCalls[i].a, 0);
    EXPECT_EQ(SpefctCalls[i].b, 0);
  }
  char text[16];
  GetPrivateProfileStringA("TRAIN4", "SPECIAL", "", text, sizeof text, WorkIniPath);
  // The file holds decimal numbers: 0x55 is written as 85.
  EXPECT_STREQ(text, "85");
  GetPrivateProfileStringA("TRAIN4", "SPECIAL2", "", text, sizeof text, WorkIniPath);
  EXPECT_STREQ(text, "1");
}

}  // namespace

namespace {

TEST_F(TrainInfoTest, TheMenuCommandsOpenTheirDialogs) {
  struct Case {
    WORD command;
    const char* dialog;
  };
  const Case cases[] = {{CMD_TRAIN_INFO, "TRAININFO"}, {CMD_ABOUT, "ABOUTBOX"}, {CMD_PARAMETERS, "PARAMETERS"}};
  const auto upper = [](std::string s) {
    // The cast keeps a negative char from reaching toupper, whose argument must be an unsigned
    // char value or EOF.
    for (char& ch : s) ch = char(toupper((unsigned char)ch));
    return s;
  };
  // The information command takes its train from this global, not from the command itself.
  SelectedTrain = 4;
  for (const Case& c : cases) {
    std::string shown, title;
    pt::set_dialog_script([&](const pt::DialogShown& d) {
      shown = d.name;
      title = WindowText(d.dlg);
      SendMessageA(d.dlg, WM_COMMAND, IDCANCEL, 0);  // Escape closes each of them
    });
    OnMainCommand(MainWindow, WM_COMMAND, c.command, 0);
    pt::set_dialog_script(nullptr);
    EXPECT_EQ(upper(shown), c.dialog);  // names are found whatever their case
    if (c.command == CMD_TRAIN_INFO) {
      EXPECT_EQ(title, "Train 4 : Shuttle");
    }
  }
  // Without a selected train there is nothing to show.
  SelectedTrain = 0;
  // Empties the record of dialogs shown above, so that an empty list afterwards means that none
  // was opened.
  pt::clear_dialogs();
  OnMainCommand(MainWindow, WM_COMMAND, CMD_TRAIN_INFO, 0);
  EXPECT_TRUE(pt::dialogs().empty());
}

}  // namespace

namespace {

TEST_F(TrainInfoTest, TheFrenchLibraryHasTheInfoAndCalibrationDialogs) {
  HMODULE french = LoadLibraryA("kolv_fra.dll");
  ASSERT_TRUE(french);
  ResourceInstance = french;
  LocoNetConnected();
  // A target speed above 0 with nothing to wait for gives the automatic mode text; at 0 the train
  // would be reported as stopped.
  TrainTable[4].targetSpeed = 30;
  TrainTable[4].effectiveLimit = 30;
  std::vector<std::string> titles, statuses;
  // One script serves both dialogs in turn. The status is read from each, but it is checked only
  // for the first, the information dialog.
  pt::set_dialog_script([&](const pt::DialogShown& d) {
    titles.push_back(WindowText(d.dlg));
    statuses.push_back(ItemText(d.dlg, TI_STATUS));
    Screenshot(d.dlg, "dialog_" + d.name + "_fr.bmp");
    SendMessageA(d.dlg, WM_COMMAND, IDOK, 0);
  });
  TrainInfo(MainWindow, 4);
  SpeedCal(MainWindow, 4);
  pt::set_dialog_script(nullptr);
  // Put back before the library is freed, so the global never refers to an unloaded module.
  ResourceInstance = GetModuleHandleA(nullptr);
  FreeLibrary(french);
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0], "Train 4 : Shuttle");
  EXPECT_EQ(statuses[0], "en mode automatique");
  // No split is needed in this literal, since the t after \xc9 is not a hexadecimal digit.
  EXPECT_EQ(titles[1], "\xc9talonnage de la vitesse");
}

}  // namespace

namespace {

TEST_F(TrainInfoTest, ShowAndHideFollowTheTrainsOwnItinerary) {
  AddItinerary(6, "Own");
  TrainTable[4].itinerary = 6;
  static int shown, hidden;
  // Set at run time because statics would keep their values if the test were repeated.
  shown = -1;
  hidden = 0;
  // Besides noting the slot, the hook sets the two globals from which the captions are worked out.
  // Without that the dialog would go on offering to show the itinerary.
  TrainInfoHooks.selectAndShowItinerary = [](int slot) {
    shown = slot;
    CurrentIti = slot;
    ItineraryShown = TRUE;
  };
  // This hook only counts. The cleared globals checked at the end are therefore the work of the
  // dialog itself.
  TrainInfoHooks.hideItineraries = [] { hidden++; };
  std::vector<std::string> captions;
  // The captions are read before, between and after the two presses, so they show the button going
  // from show to hide and back to show.
  Run([&](HWND dlg) {
    captions.push_back(ItemText(dlg, TI_SHOW_HIDE));
    pt::press_button(dlg, TI_SHOW_HIDE);
    captions.push_back(ItemText(dlg, TI_SHOW_HIDE));
    captions.push_back(ItemText(dlg, TI_ITI_ACTION));
    pt::press_button(dlg, TI_SHOW_HIDE);
    captions.push_back(ItemText(dlg, TI_SHOW_HIDE));
    pt::press_button(dlg, IDOK);
  });
  EXPECT_EQ(shown, 6);
  EXPECT_EQ(hidden, 1);
  EXPECT_FALSE(ItineraryShown);
  EXPECT_EQ(CurrentIti, -1);
  EXPECT_EQ(captions, (std::vector<std::string>{"Show the itinerary", "Hide the itinerary",
                                                "Move the train on its itinerary", "Show the itinerary"}));
}

}  // namespace
