// The train and car definition dialogs, driven by script.
#include "ui/train_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/graphics.h"
#include "engine/engine_hooks.h"
#include "engine/train_commands.h"
#include "engine/train_laying.h"
#include "engine/trains.h"
#include "model/catalogue.h"
#include "model/config.h"
#include "model/roster.h"
#include "model/sections.h"
#include "model/topology.h"
#include "model/layout_fixture.h"
#include "resources/ids.h"
#include "test/testapi.h"
#include "train_dialogs_fixture.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/engine_calls.h"
#include "ui/startup.h"

namespace {

namespace pt = plat::test;
using namespace traintest;

// Reads the working file and not the tables, so it shows what was really saved. A missing key
// gives an empty string, which the tests use to prove that a key was not written.
std::string Key(int n, const char* key) {
  char section[16], text[64];
  snprintf(section, sizeof section, "TRAIN%d", n);
  GetPrivateProfileStringA(section, key, "", text, sizeof text, WorkIniPath);
  return text;
}

std::vector<std::string> ListEntries(HWND dlg, int id) {
  std::vector<std::string> entries;
  LRESULT n = SendDlgItemMessageA(dlg, id, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; i++) {
    char text[64] = {};
    SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    entries.push_back(text);
  }
  return entries;
}

// The vehicle types along a train's chain, the locomotive first.
std::vector<int> ChainTypes(int n) {
  std::vector<int> types;
  // A negative index ends the chain. The limit of 40 entries keeps a chain that loops back on
  // itself from hanging the test.
  for (int car = TrainTable[n].headCar; car >= 0 && types.size() < 40; car = CarList[car].next)
    types.push_back(CarList[car].carType);
  return types;
}

// A type button pressed with the mouse, as the user does: the buttons are
// invisible, so the dialog takes the click itself.
void ClickType(HWND dlg, int id) {
  POINT c = ItemCentre(dlg, id);
  pt::click_client(dlg, c.x, c.y);
  // The click is only queued input; pumping lets the dialog handle it before the caller goes on.
  pt::pump_dialog(dlg);
}

// The car editing step on an entry of the cars list (the last is "New").
void EditCar(HWND dlg, int entry) {
  HWND list = GetDlgItem(dlg, TD_CAR_LIST);
  // A negative entry picks the last one. CB_SETCURSEL sends no notification to the dialog, so the
  // step message is sent by hand, and a car dialog opened by it has been run by the time
  // SendMessageA returns.
  if (entry < 0) entry = int(SendMessageA(list, CB_GETCOUNT, 0, 0)) - 1;
  SendMessageA(list, CB_SETCURSEL, WPARAM(entry), 0);
  SendMessageA(dlg, UM_CAR_STEP, 0, 0);
}

class TrainSetupTest : public TrainDialogsTest {
 protected:
  // Runs TrainSetup; the train dialog's script, the car dialogs' in turn.
  void Run(int n, std::function<void(HWND)> train, std::vector<std::function<void(HWND)>> cars = {}) {
    // Index of the next car script; it also counts how many car dialogs were opened.
    size_t next = 0;
    // The script is called for each dialog shown, nested ones included, and tells them apart by
    // template name. It captures locals by reference, so it has to be cleared before Run returns.
    pt::set_dialog_script([&](const pt::DialogShown& d) {
      if (d.name == "TRAINSETUP") {
        train(d.dlg);
      } else if (d.name == "WAGONSETUP") {
        // An unexpected car dialog is reported and cancelled. Without the cancel its modal loop
        // would wait for input that never comes.
        if (next >= cars.size()) {
          ADD_FAILURE() << "a car dialog more than expected";
          pt::press_button(d.dlg, IDCANCEL);
          return;
        }
        cars[next++](d.dlg);
      } else {
        pt::press_button(d.dlg, IDOK);
      }
    });
    TrainSetup(MainWindow, n);
    pt::set_dialog_script(nullptr);
    // Fewer car dialogs than scripts is a failure too, so a test also proves that each expected
    // dialog did open.
    EXPECT_EQ(next, cars.size());
  }
};

TEST_F(TrainSetupTest, ANewTrainWithItsCarsIsSavedToTheRosterAndReadBack) {
  // Makes the script for one car dialog: choose the given type, then accept.
  const auto car = [](int type) {
    return [type](HWND dlg) {
      ClickType(dlg, type);
      pt::press_button(dlg, IDOK);
    };
  };
  // Answers the question that removing car 2 raises. It has to be queued beforehand, because the
  // box appears while the script is still running.
  pt::queue_message_box_answers({IDYES});
  Run(
      3,
      [&](HWND dlg) {
        EXPECT_EQ(WindowText(dlg), "Define Train");
        EXPECT_EQ(ItemText(dlg, TD_GROUP_TRAIN), "Train  3");
        EXPECT_EQ(ListEntries(dlg, TD_CAR_LIST), std::vector<std::string>{"New"});
        // A train that was never defined opens with these values already filled in.
        EXPECT_EQ(ItemText(dlg, TD_MAX_SPEED), "320");
        EXPECT_EQ(ItemText(dlg, TD_MOMENTUM), "4");
        ClickType(dlg, TD_TYPE_DIESEL);
        SetDlgItemTextA(dlg, TD_NAME, "Morning goods");
        SetDlgItemTextA(dlg, TD_ADDRESS, "12");
        SetDlgItemTextA(dlg, TD_MAX_SPEED, "47");
        SetDlgItemTextA(dlg, TD_MOMENTUM, "15");
        CheckDlgButton(dlg, TD_SPECIAL, BST_CHECKED);
        // Each round picks "New" and uses up one of the first three car scripts: truck, tank, car.
        for (int k = 0; k < 3; k++) EditCar(dlg, -1);
        EXPECT_EQ(ListEntries(dlg, TD_CAR_LIST), (std::vector<std::string>{"   1", "   2", "   3", "New"}));
        // List entries count from 0, so entry 1 is the car numbered 2, the tank. The fourth car
        // script presses Remove.
        EditCar(dlg, 1);  // car 2 removed
        // The remaining cars keep their numbers while the dialog is open: the list reads 1 and 3,
        // with no renumbering.
        EXPECT_EQ(ListEntries(dlg, TD_CAR_LIST), (std::vector<std::string>{"   1", "   3", "New"}));
        Screenshot(dlg, "dialog_TRAINSETUP_en.bmp");
        pt::press_button(dlg, IDOK);
      },
      {car(TD_TYPE_TRUCK), car(TD_TYPE_TANK), car(TD_TYPE_CAR),
       [](HWND dlg) {
         EXPECT_EQ(WindowText(dlg), "Define Car");
         EXPECT_EQ(ItemText(dlg, TD_CAR_NUMBER), "2");
         EXPECT_EQ(ItemText(dlg, TD_GROUP_TRAIN), "3");
         Screenshot(dlg, "dialog_WAGONSETUP_en.bmp");
         pt::press_button(dlg, TD_REMOVE);
       }});
  auto boxes = pt::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Do you really want to destroy Wagon 2");
  EXPECT_EQ(boxes[0].type, UINT(MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL));

  const TrainRecord& t = TrainTable[3];
  EXPECT_TRUE(TrainDataChanged);
  // The tank is gone and the chain closes over the gap, with the locomotive as its first element.
  EXPECT_EQ(ChainTypes(3), (std::vector<int>{CAR_DIESEL, CAR_TRUCK, CAR_CAR}));
  EXPECT_EQ(t.carsBehind, 2);
  // The locomotive and two cars take one cell each.
  EXPECT_EQ(t.lengthCells, 3);
  // The typed values are not stored as they are: speed 47 becomes 45 and momentum 15 becomes 10.
  EXPECT_EQ(t.maxSpeed, 45);
  EXPECT_EQ(t.wFactor, 10);
  EXPECT_EQ(TrainCount, 1);
  EXPECT_EQ(Key(3, "TYPE"), "DIESEL");
  EXPECT_EQ(Key(3, "NAME"), "Morning goods");
  EXPECT_EQ(Key(3, "ID"), "12");
  EXPECT_EQ(Key(3, "LOCOCOLOR"), "MAGENTA");
  EXPECT_EQ(Key(3, "WAG1"), "TRUCK");
  EXPECT_EQ(Key(3, "WAG1COLOR"), "BROWN");
  // In the file the cars are numbered without a gap. The car shown as 3 in the dialog is saved as
  // WAG2, and WAG3 must not exist.
  EXPECT_EQ(Key(3, "WAG2"), "CAR");
  EXPECT_EQ(Key(3, "WAG3"), "");
  EXPECT_EQ(Key(3, "LENGTH"), "3");
  // 16 is the bit set by the checked special box, the one tested as SPECIAL_HAS_FUNCTIONS after
  // the reload.
  EXPECT_EQ(Key(3, "SPECIAL"), "16");

  // Loading the roster again from the file replaces what the dialog left in memory, so the checks
  // below cover the saved form.
  ReadAllTrains();
  EXPECT_EQ(TrainCount, 1);
  EXPECT_EQ(ChainTypes(3), (std::vector<int>{CAR_DIESEL, CAR_TRUCK, CAR_CAR}));
  EXPECT_EQ(TrainTable[3].locoAddress, 12);
  EXPECT_STREQ(TrainTable[3].name, "Morning goods");
  EXPECT_EQ(TrainTable[3].maxSpeed, 45);
  EXPECT_EQ(TrainTable[3].special & SPECIAL_HAS_FUNCTIONS, SPECIAL_HAS_FUNCTIONS);
}

TEST_F(TrainSetupTest, OkConvertsTheFieldsItStores) {
  struct Case {
    const char *speed, *momentum, *address, *name;
    int maxSpeed, wFactor, locoAddress;
    const char* stored;
  };
  // Row one: speed 333 is cut to 320, momentum 0 is raised to 1, address 0 is stored as 255 and
  // the name is cut to 15 characters. Row two: speed 0 also gives 320 and momentum 15 is cut to
  // 10. Row three: address 259 keeps its low byte, 259 - 256 = 3, and an empty name is accepted.
  const Case cases[] = {
      {"333", "0", "0", "A name of twenty chars", 320, 1, 255, "A name of twent"},
      {"0", "15", "3", "Short", 320, 10, 3, "Short"},
      {"47", "7", "259", "", 45, 7, 3, ""},
  };
  // All rows edit train 5. The first one defines it and the later ones overwrite it, which is why
  // the count below stays at 1.
  for (const Case& c : cases) {
    Run(5, [&](HWND dlg) {
      ClickType(dlg, TD_TYPE_STEAM);
      SetDlgItemTextA(dlg, TD_MAX_SPEED, c.speed);
      SetDlgItemTextA(dlg, TD_MOMENTUM, c.momentum);
      SetDlgItemTextA(dlg, TD_ADDRESS, c.address);
      SetDlgItemTextA(dlg, TD_NAME, c.name);
      pt::press_button(dlg, IDOK);
    });
    // The minimum speed checked at the end is one 32nd of the maximum, rounded: 320 gives 10.5,
    // cut to 10, and 45 gives about 1.9, cut to 1.
    const TrainRecord& t = TrainTable[5];
    EXPECT_EQ(t.maxSpeed, c.maxSpeed) << c.speed;
    EXPECT_EQ(t.wFactor, c.wFactor) << c.momentum;
    EXPECT_EQ(t.locoAddress, c.locoAddress) << c.address;
    EXPECT_STREQ(t.name, c.stored);
    // The minimum speed from the first table step (1 on the new train's diagonal).
    EXPECT_EQ(t.minSpeed, int(c.maxSpeed / 32.0 + 0.5));
  }
  EXPECT_EQ(TrainCount, 1);  // defined once, edited twice
  // No address shows as 0.
  TrainTable[5].locoAddress = 255;
  // The text is copied out while the dialog is open, since its controls are gone once Run returns.
  std::string shown;
  Run(5, [&](HWND dlg) {
    shown = ItemText(dlg, TD_ADDRESS);
    pt::press_button(dlg, IDCANCEL);
  });
  EXPECT_EQ(shown, "0");
}

TEST_F(TrainSetupTest, OkWithoutALocomotiveTypeIsRefusedAndTheDialogStays) {
  bool open = false;
  pt::queue_message_box_answers({IDOK});
  Run(4, [&](HWND dlg) {
    pt::press_button(dlg, IDOK);
    // Taken right after OK: the window still exists, so the refusal did not close the dialog. The
    // cancel that follows is what ends it.
    open = IsWindow(dlg);
    pt::press_button(dlg, IDCANCEL);
  });
  EXPECT_TRUE(open);
  auto boxes = pt::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Sorry");
  EXPECT_EQ(boxes[0].text, "No Locomotive Type defined!");
  EXPECT_FALSE(TrainDefined(TrainTable[4]));
  // The refused train left no trace in the working file either.
  EXPECT_EQ(Key(4, "ID"), "");
}

TEST_F(TrainSetupTest, ThirtyOneCarsRefuseAnotherOne) {
  std::string text = "TYPE=STEAM\r\nID=7\r\n";
  // Fills the train up to the limit through the file, which is quicker than opening 31 car
  // dialogs.
  for (int k = 1; k <= 31; k++) text += "WAG" + std::to_string(k) + "=CAR\r\n";
  DefineTrain(2, text.c_str());
  // If the reader had dropped a car, the dialog would have room for one more and the refusal would
  // not be tested.
  ASSERT_EQ(TrainTable[2].carsBehind, 31);
  pt::queue_message_box_answers({IDOK});
  // No car scripts are passed, so a car dialog opening in spite of the limit would be reported as
  // a failure by Run.
  Run(2, [&](HWND dlg) {
    // 31 cars and the "New" entry.
    EXPECT_EQ(ListEntries(dlg, TD_CAR_LIST).size(), 32u);
    EditCar(dlg, -1);
    pt::press_button(dlg, IDCANCEL);
  });
  auto boxes = pt::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Too many Wagons or Cars");
}

TEST_F(TrainSetupTest, RemovedCarsAndCarsAddedAgainKeepEveryOtherCar) {
  struct Case {
    const char* name;
    std::vector<int> edits;  // list entries edited: -1 New, else the entry (removed)
    std::vector<int> chain;
  };
  // Both rows start from car, truck, tank. Row one removes entry 2, the tank, and adds a rail car
  // at the end. Row two removes entry 0 twice: first the car, then the truck that moved up into
  // its place, which leaves the tank before the new rail car.
  const Case cases[] = {
      {"the last removed and one added", {2, -1}, {CAR_STEAM, CAR_CAR, CAR_TRUCK, CAR_RAILCAR}},
      {"two removed and one added", {0, 0, -1}, {CAR_STEAM, CAR_TANK, CAR_RAILCAR}},
  };
  for (const Case& c : cases) {
    // The train is defined afresh for each row, because the row before saved its own changes to
    // the file.
    DefineTrain(6, "TYPE=STEAM\r\nID=6\r\nWAG1=CAR\r\nWAG2=TRUCK\r\nWAG3=TANK\r\n");
    std::vector<std::function<void(HWND)>> cars;
    std::vector<int> answers;
    // Builds the car scripts in the order of the edits, since Run hands them out one after
    // another. Each removal also needs its own Yes, while an added car asks nothing.
    for (int e : c.edits) {
      if (e < 0) {
        cars.push_back([](HWND dlg) { pt::press_button(dlg, IDOK); });  // a rail car, preselected
      } else {
        cars.push_back([](HWND dlg) { pt::press_button(dlg, TD_REMOVE); });
        answers.push_back(IDYES);
      }
    }
    pt::queue_message_box_answers(answers);
    Run(
        6,
        [&](HWND dlg) {
          for (int e : c.edits) EditCar(dlg, e);
          pt::press_button(dlg, IDOK);
        },
        cars);
    EXPECT_EQ(ChainTypes(6), c.chain) << c.name;
    // The expected chain includes the locomotive, so its size is the length in cells.
    EXPECT_EQ(TrainTable[6].lengthCells, c.chain.size()) << c.name;
    // The same chain must come back from the file, which shows that the saved car keys match the
    // edited order.
    ReadAllTrains();
    EXPECT_EQ(ChainTypes(6), c.chain) << c.name;
    // Clears the boxes recorded for this row before the next one queues its answers.
    pt::clear_message_boxes();
  }
}

TEST_F(TrainSetupTest, CancelAfterACalibrationRestoresSpeedAndCurves) {
  DefineTrain(1, "TYPE=ELECTRIC\r\nID=1\r\nMAXSPEED=200\r\n");
  TrainRecord& t = TrainTable[1];
  // Copies of both arrays from before the dialog opens; the record itself is changed in place
  // while editing.
  BYTE curves[16], accel[32];
  memcpy(curves, t.accelDecel, 16);
  memcpy(accel, t.accelTable, 32);
  Run(1, [&](HWND dlg) {
    SetDlgItemTextA(dlg, TD_MAX_SPEED, "120");
    // Replaces the script while the train dialog's own script is still running, so the calibration
    // dialog opened by the button below gets this one.
    pt::set_dialog_script([&](const pt::DialogShown& d) {
      EXPECT_EQ(d.name, "SPEEDCAL");
      EXPECT_EQ(t.maxSpeed, 120);  // stored before the calibration
      // Changes the record directly in place of dragging a point; accepting the calibration then
      // has to work out a different acceleration table.
      t.accelDecel[3] = 200;       // a point moved
      pt::press_button(d.dlg, IDOK);
    });
    pt::press_button(dlg, TD_SPEED_CAL);
    // Accepting the calibration has already changed the live record. The cancel of the outer
    // dialog therefore has to undo a change that was confirmed one level deeper.
    EXPECT_NE(memcmp(t.accelTable, accel, 32), 0);
    pt::press_button(dlg, IDCANCEL);
  });
  EXPECT_EQ(t.maxSpeed, 200);
  EXPECT_EQ(memcmp(t.accelDecel, curves, 16), 0);
  EXPECT_EQ(memcmp(t.accelTable, accel, 32), 0);
  // After a full restore there is nothing to save, so the changed flag stays clear.
  EXPECT_FALSE(TrainDataChanged);
}

TEST_F(TrainSetupTest, TheColourListOffersOnlyColoursWithPictures) {
  struct Case {
    int button;
    std::vector<std::string> colours;
  };
  std::vector<Case> cases;
  for (int id : {TD_TYPE_STEAM, TD_TYPE_DIESEL, TD_TYPE_ELECTRIC, TD_TYPE_RAILCAR, TD_TYPE_TGV}) {
    Case c{id, {}};
    // The type number that TrainSprite takes is the button id less 99. A colour is expected in the
    // list when a picture exists for it, in the order of the colour numbers.
    for (int colour = 0; colour < SPRITE_COLOURS; colour++)
      if (TrainSprite(id - 99, colour, 0)) c.colours.push_back(ColourNames[colour]);
    // Guards the expectation itself: with no colours, or with all of them, the comparison below
    // could not tell a filtered list from an unfiltered one.
    ASSERT_FALSE(c.colours.empty());
    ASSERT_LT(c.colours.size(), 9u);  // some colours have no pictures
    cases.push_back(c);
  }
  std::string shownColour;
  Run(8, [&](HWND dlg) {
    // All types are clicked in the same dialog, so each click has to empty and refill the list
    // left by the type before.
    for (const Case& c : cases) {
      ClickType(dlg, c.button);
      EXPECT_EQ(ListEntries(dlg, TD_COLOUR_LIST), c.colours) << c.button;
    }
    ClickType(dlg, TD_TYPE_DIESEL);
    // Selecting by message raises no notification, so the one a user's choice would cause is sent
    // by hand.
    SendDlgItemMessageA(dlg, TD_COLOUR_LIST, CB_SETCURSEL, 1, 0);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(TD_COLOUR_LIST, CBN_SELCHANGE), 0);
    shownColour = ListEntries(dlg, TD_COLOUR_LIST)[1];
    // A notice with no selection keeps the colour.
    SendDlgItemMessageA(dlg, TD_COLOUR_LIST, CB_SETCURSEL, WPARAM(-1), 0);
    // The list now has no selection, and a notice other than a change arrives. Taking the colour
    // from the list at this point would lose the one chosen before.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(TD_COLOUR_LIST, CBN_SETFOCUS), 0);
    pt::press_button(dlg, IDOK);
  });
  // The head index is used on CarList below, so the test stops here if no locomotive was created.
  ASSERT_GE(TrainTable[8].headCar, 0);
  EXPECT_EQ(ColourNames[CarList[TrainTable[8].headCar].colour], shownColour);
}

TEST_F(TrainSetupTest, RemoveDeletesTheTrainAndANewOneIsNotUncounted) {
  DefineTrain(9, "TYPE=RAILCAR\r\nID=9\r\nWAG1=CAR\r\n");
  ASSERT_EQ(TrainCount, 1);
  pt::queue_message_box_answers({IDYES});
  Run(9, [](HWND dlg) { pt::press_button(dlg, TD_REMOVE); });
  EXPECT_EQ(pt::message_boxes().at(0).text, "Do you really want to destroy Train 9");
  EXPECT_FALSE(TrainDefined(TrainTable[9]));
  EXPECT_EQ(TrainCount, 0);
  // The type key is gone from the file as well, so the train would not come back when the roster
  // is read again.
  EXPECT_EQ(Key(9, "TYPE"), "");
  // A train never saved: removing it changes no count.
  pt::queue_message_box_answers({IDYES});
  Run(10, [](HWND dlg) { pt::press_button(dlg, TD_REMOVE); });
  EXPECT_EQ(TrainCount, 0);
}

TEST_F(TrainSetupTest, TheFrenchLibraryHasBothDialogs) {
  HMODULE french = LoadLibraryA("kolv_fra.dll");
  ASSERT_TRUE(french);
  // The dialogs are loaded from the module in this global, so pointing it at the library switches
  // their language.
  ResourceInstance = french;
  std::string caption, carCaption;
  Run(
      3,
      [&](HWND dlg) {
        caption = WindowText(dlg);
        ClickType(dlg, TD_TYPE_STEAM);
        // Opens the car dialog from within the train dialog, so both French templates are shown in
        // one run.
        EditCar(dlg, -1);
        Screenshot(dlg, "dialog_TRAINSETUP_fr.bmp");
        pt::press_button(dlg, IDCANCEL);
      },
      {[&](HWND dlg) {
        carCaption = WindowText(dlg);
        ClickType(dlg, TD_TYPE_TANK);
        Screenshot(dlg, "dialog_WAGONSETUP_fr.bmp");
        pt::press_button(dlg, IDOK);
      }});
  // The global is put back before the library is freed, or it would refer to an unloaded module.
  // The names are then loaded again from the program itself.
  ResourceInstance = GetModuleHandleA(nullptr);
  LoadTypeAndColourNames();
  FreeLibrary(french);
  // The literal is split because the letter f after \xe9 would be read as another hexadecimal
  // digit.
  EXPECT_EQ(caption, "D\xe9" "finir le train");
  EXPECT_EQ(carCaption, "D\xe9" "finir le wagon");
}

}  // namespace

namespace {

// A train standing on the layout while it is edited.
class TrainSetupOnLayoutTest : public TrainSetupTest {
 protected:
  void SetUp() override {
    TrainSetupTest::SetUp();
    // The order matters: the section list is built from the drawn track, and the cars can be laid
    // only once both the track and the train exist.
    LoadTrackConnections();
    ResetLayoutTables();
    DrawLayout({"[ - - - - - - - - - - - - ] "});
    ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
    DefineTrain(1, "TYPE=STEAM\r\nID=1\r\nWAG1=CAR\r\nWAG2=TRUCK\r\n");
    ASSERT_EQ(LayTrainCars(8, 0, 1, 0, 3, FALSE), LAY_DONE);
    // Laying the cars alone does not finish the set-up; the test marks the train as placed and as
    // having no itinerary itself.
    TrainTable[1].placed = 1;
    TrainTable[1].itinerary = -1;
    TrainsRunning = TRUE;
  }
  void TearDown() override {
    // Stopped first, because the base teardown frees the tables that running trains use.
    TrainsRunning = FALSE;
    TrainSetupTest::TearDown();
  }
  // The columns of row 0 that train 1 holds.
  static std::vector<int> Held() {
    std::vector<int> xs;
    // Scans from left to right, so the first element is the leftmost column held.
    for (int x = 0; x < GridWidth; x++)
      if (GridCell(x, 0).trainA == 1) xs.push_back(x);
    return xs;
  }
};

TEST_F(TrainSetupOnLayoutTest, AReversedTrainEndsAsItBeganAndKeepsItsSpeed) {
  ASSERT_EQ(ReverseTrain(1, FALSE, TRUE, TRUE), 1);
  TrainRecord& t = TrainTable[1];
  t.targetSpeed = t.speed = 50;
  const std::vector<int> held = Held();
  const int headX = CarList[t.headCar].x;
  // Start values that the checks below can't accept, so a script that never ran would be noticed.
  SHORT speedWhileEditing = -1;
  BYTE reversedWhileEditing = 9;
  Run(1, [&](HWND dlg) {
    speedWhileEditing = t.targetSpeed;
    reversedWhileEditing = t.reversed;
    pt::press_button(dlg, IDCANCEL);
  });
  // The train is halted while its dialog is open, and its target speed of 50 comes back
  // afterwards.
  EXPECT_EQ(speedWhileEditing, 0);
  EXPECT_EQ(reversedWhileEditing, 0);  // turned round for the editing
  // Cancelling turns the train back: the direction, the head's column and the cells held are all
  // as before.
  EXPECT_EQ(t.reversed, 1);
  EXPECT_EQ(t.targetSpeed, 50);
  EXPECT_EQ(t.placed, 1);
  EXPECT_EQ(CarList[t.headCar].x, headX);
  EXPECT_EQ(Held(), held);
}

TEST_F(TrainSetupOnLayoutTest, ALongerTrainIsLaidAgainFromItsHead) {
  const std::vector<int> held = Held();
  ASSERT_EQ(held.size(), 3u);
  // The new car is accepted with the type the dialog preselects; here just the extra length
  // matters.
  Run(
      1,
      [&](HWND dlg) {
        EditCar(dlg, -1);
        pt::press_button(dlg, IDOK);
      },
      {[](HWND dlg) { pt::press_button(dlg, IDOK); }});
  EXPECT_TRUE(TrainDataChanged);
  EXPECT_EQ(TrainTable[1].lengthCells, 4);
  EXPECT_EQ(TrainTable[1].placed, 1);
  std::vector<int> longer = held;
  // The head stays where it is and the train grows by one cell at its left end. A train holding
  // columns 6 to 8 would then hold 5 to 8.
  longer.insert(longer.begin(), held.front() - 1);
  EXPECT_EQ(Held(), longer);
}

}  // namespace

namespace {

TEST_F(TrainSetupTest, PickingACarInTheDroppedListOpensItAndTheKeysDoNot) {
  DefineTrain(2, "TYPE=STEAM\r\nID=2\r\nWAG1=CAR\r\nWAG2=TANK\r\n");
  std::vector<std::string> opened;
  Run(
      2,
      [&](HWND dlg) {
        HWND list = GetDlgItem(dlg, TD_CAR_LIST);
        RECT r;
        GetWindowRect(list, &r);
        pt::click((r.left + r.right) / 2, (r.top + r.bottom) / 2);  // drops the list down
        pt::pump_dialog(dlg);
        ASSERT_TRUE(SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0));
        // Item -1 gives the height of the closed selection field, while item 0 gives that of a
        // line in the dropped list.
        const int field = int(SendMessageA(list, CB_GETITEMHEIGHT, WPARAM(-1), 0));
        const int item = int(SendMessageA(list, CB_GETITEMHEIGHT, 0, 0));
        // Aims at the middle of the second line: below the field and a border of one pixel, past
        // one whole line and half of the next. With both heights at 16 that is 16 + 1 + 16 + 8 =
        // 41 pixels below the top.
        pt::click(r.left + 10, r.top + field + 1 + item + item / 2);  // "   2"
        pt::pump_dialog(dlg);
        pt::pump_dialog(dlg);
        // The list holds two cars, so index 2 is the last entry.
        EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 2);  // "New" again
        // A selection moved with the keys, the pointer elsewhere, opens nothing.
        pt::mouse_move(r.left - 40, r.top - 40);
        SetFocus(list);
        // Moves the selection up from "New" to a car. If this opened a car dialog, Run would have
        // no script for it and report a failure.
        pt::key_press(VK_UP);
        pt::pump_dialog(dlg);
        pt::press_button(dlg, IDCANCEL);
      },
      {[&](HWND dlg) {
        opened.push_back(ItemText(dlg, TD_CAR_NUMBER));
        pt::press_button(dlg, IDCANCEL);
      }});
  EXPECT_EQ(opened, std::vector<std::string>{"2"});
  // The pointer position outlives the test, so it is moved to the corner for the tests that
  // follow.
  pt::mouse_move(0, 0);
}

}  // namespace

namespace {

TEST_F(TrainSetupTest, TheTrainMenusOpenTheDialogForTheirTrain) {
  DefineTrain(1, "TYPE=STEAM\r\nID=1\r\n");
  InstallEngineCalls();
  std::vector<std::string> groups;
  // Run is not used here, because the menu commands have to open the dialog themselves. Cancelling
  // leaves both slots undefined.
  pt::set_dialog_script([&](const pt::DialogShown& d) {
    groups.push_back(ItemText(d.dlg, TD_GROUP_TRAIN));
    pt::press_button(d.dlg, IDCANCEL);
  });
  // The offset from the command counts from 0, so adding 2 means train 3.
  OnTrainCommand(MainWindow, CMD_EDIT_TRAIN + 2);
  // Train 1 is defined and the edit of train 3 was cancelled, so slot 2 is the first one free.
  OnTrainCommand(MainWindow, CMD_NEW_TRAIN);  // the first free slot
  pt::set_dialog_script(nullptr);
  // The hooks are global, so they are emptied again for the tests that follow.
  SetEngineHooks(EngineHooks{});
  EXPECT_EQ(groups, (std::vector<std::string>{"Train  3", "Train  2"}));
}

}  // namespace
