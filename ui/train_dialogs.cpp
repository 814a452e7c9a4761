/*
 * Lets the user set up one train and the cars behind it, then fits the train on the layout to the
 * result. TrainSetup stops a moving train and turns a reversed one round, runs the modal train
 * dialog, and afterwards lays the train again and undoes the turning and stopping where it can.
 * The dialog collects its cars in Setup, and the car dialog edits one entry per visit through a
 * pointer to Setup.cars. OK carries the entries into CarList and the train's section of the file;
 * Cancel drops them and restores the speed values, which are edited in TrainTable directly. Setup
 * and Wagon exist once each, so neither dialog may be opened a second time while it runs.
 */
#include "ui/train_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/dib.h"
#include "display/graphics.h"
#include "engine/train_commands.h"
#include "engine/train_laying.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/roster.h"
#include "model/tables.h"
#include "model/topology.h"
#include "resources/ids.h"
#include "ui/commands.h"
#include "ui/messages.h"
#include "ui/panels.h"
#include "ui/speed_curves.h"
#include "ui/startup.h"
#include "ui/throttles.h"
#include "ui/train_sounds_dialog.h"

BOOL TrainDataChanged = FALSE;

namespace {

constexpr int HelpTrainSetup = 506;
constexpr UINT CannotRefreshIni = 148;
constexpr int HelpWagonSetup = 507;
constexpr int VehicleTypes = 10;
// Marks a car entry that was never filled. A removed entry holds 0 instead; RebuildCarChain passes
// over both, since neither lies in 1 to VehicleTypes.
constexpr BYTE NoType = 255;

// The picture colour each type starts with, per dialog (index = type).
const BYTE TrainStartColours[VehicleTypes + 1] = {0, 0, 4, 3, 1, 0, 0, 0, 1, 0, 0};
const BYTE WagonStartColours[VehicleTypes + 1] = {0, 0, 4, 3, 1, 3, 5, 6, 0, 1, 1};
// The type buttons of each dialog.
const int TrainTypeButtons[] = {TD_TYPE_STEAM, TD_TYPE_DIESEL, TD_TYPE_ELECTRIC, TD_TYPE_RAILCAR, TD_TYPE_TGV};
// A button's control id less 99 is its vehicle type, so the ids must stay within 100 to 99 +
// VehicleTypes to index the colour and pressed arrays. The counts 5 and 9 are written out where
// Start is called and must follow a change of these lists.
const int WagonTypeButtons[] = {TD_TYPE_RAILCAR, TD_TYPE_CAR,   TD_TYPE_TRUCK,    TD_TYPE_TANK,
                                TD_TYPE_TGVCAR,  TD_TYPE_STEAM, TD_TYPE_DIESEL,   TD_TYPE_ELECTRIC,
                                TD_TYPE_TGVLOC};

// The array is wrapped in a struct so that SectionOf can return it by value; used as a temporary,
// the text lives until the end of the full expression, long enough for a call's argument.
struct SectionName {
  char text[16];
};
SectionName SectionOf(int n) {
  SectionName s;
  snprintf(s.text, sizeof s.text, "TRAIN%d", n);
  return s;
}

// A string that cannot be loaded becomes an empty text, so callers can format it without a check.
void LoadText(UINT id, char* text, int size) {
  if (LoadStringA(ResourceInstance, id, text, size) <= 0) *text = 0;
}

// What the two dialogs share: the type chosen, its colours and buttons.
struct TypeChoice {
  const int* buttons;
  int buttonCount;
  // Indexed by type, so a colour picked for one type is still there when the user tries another
  // type and comes back. Element 0 goes with "no type".
  BYTE colours[VehicleTypes + 1];
  BOOL pressed[VehicleTypes + 1];
  int type;  // 0 = none

  void Start(const int* b, int count, const BYTE* startColours) {
    buttons = b;
    buttonCount = count;
    memcpy(colours, startColours, sizeof colours);
    memset(pressed, 0, sizeof pressed);
    type = 0;
  }
  bool Has(int id) const {
    for (int i = 0; i < buttonCount; i++)
      if (buttons[i] == id) return true;
    return false;
  }
};

// Client coordinates of the dialog. A missing control gives an empty rectangle, which PtInRect
// finds no point in.
RECT ButtonRect(HWND dlg, int id) {
  RECT r = {};
  HWND button = GetDlgItem(dlg, id);
  if (!button) return r;
  GetWindowRect(button, &r);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void DrawTypeButtons(HWND dlg, const TypeChoice& c) {
  for (int i = 0; i < c.buttonCount; i++) {
    int type = c.buttons[i] - 99;
    RECT r = ButtonRect(dlg, c.buttons[i]);
    DrawTrainTypeButton(dlg, r.left, r.top, r.right, r.bottom, type - 1, c.pressed[type], c.colours[type]);
  }
}

// After a paint: the controls that still have to paint (the group boxes
// fill their insides) go first, then the buttons.
void RedrawTypeButtons(HWND dlg, const TypeChoice& c) {
  for (HWND child = GetWindow(dlg, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) UpdateWindow(child);
  DrawTypeButtons(dlg, c);
}

// The colour list of the chosen type: the colours it has pictures for.
void FillColourList(HWND dlg, const TypeChoice& c) {
  HWND list = GetDlgItem(dlg, TD_COLOUR_LIST);
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  if (c.type < 1) return;
  // Colours without a picture are left out, so a list position is not a colour number.
  // TakeListColour therefore finds the colour by its name.
  for (int colour = 0; colour < SPRITE_COLOURS; colour++)
    if (TrainSprite(c.type, colour, 0))
      SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ColourNames[colour]));
  SendMessageA(list, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(ColourNames[c.colours[c.type]]));
}

// The id must be one that Has accepts, as it indexes the arrays unchecked: id 102 gives type 3.
// Clearing all flags before setting one keeps a single button pressed.
void ChooseType(HWND dlg, TypeChoice& c, int id) {
  c.type = id - 99;
  FillColourList(dlg, c);
  memset(c.pressed, 0, sizeof c.pressed);
  c.pressed[c.type] = TRUE;
  DrawTypeButtons(dlg, c);
}

// The colour named by the list's selection becomes the type's colour; a
// selection naming none keeps the colour it had. True when it changed.
bool TakeListColour(HWND dlg, TypeChoice& c) {
  if (c.type < 1) return false;
  char text[32] = {};
  HWND list = GetDlgItem(dlg, TD_COLOUR_LIST);
  LRESULT sel = SendMessageA(list, CB_GETCURSEL, 0, 0);
  // Without a selection CB_GETCURSEL answers -1; the text then stays empty and the loop below
  // leaves the colour alone.
  if (sel >= 0) SendMessageA(list, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(text));
  bool changed = false;
  for (int colour = 0; colour < SPRITE_COLOURS; colour++)
    if (sel >= 0 && strcmp(text, ColourNames[colour]) == 0) {
      // The list sends its command for other events too, such as dropping down or gaining the
      // focus, so a change is reported when the colour really differs.
      changed = c.colours[c.type] != colour;
      c.colours[c.type] = BYTE(colour);
    }
  DrawTypeButtons(dlg, c);
  return changed;
}

// The type button under a left click of the dialog, or 0.
int TypeButtonAt(HWND dlg, const TypeChoice& c, LPARAM lParam) {
  // The casts to short keep the sign of coordinates left of or above the client area; LOWORD alone
  // would turn -1 into 65535.
  POINT at = {short(LOWORD(lParam)), short(HIWORD(lParam))};
  for (int i = 0; i < c.buttonCount; i++) {
    RECT r = ButtonRect(dlg, c.buttons[i]);
    if (PtInRect(&r, at)) return c.buttons[i];
  }
  return 0;
}

int AskDestroy(UINT whatId, int number) {
  char really[128], what[64], text[256];
  LoadText(IDS_REALLY_DESTROY, really, sizeof really);
  LoadText(whatId, what, sizeof what);
  snprintf(text, sizeof text, "%s %s %d", really, what, number);
  return MessageBoxA(MainWindow, text, "", MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL);
}

// ---- TRAINSETUP ---------------------------------------------------------------

struct TrainSetupState {
  int train;
  TypeChoice choice;
  CarEditData cars;
  // One flag per entry, car k at k - 1. Removing a car sets its flag and does not move the later
  // entries, so the numbers in the list keep matching their slots.
  BOOL removed[MaxTrainCars];
  int carCount;
  int definedCars;  // counted at the opening
  int lengthChange;
  bool wasDefined;
  // The speed calibration and its maximum speed work on the train's record itself, so CancelTrain
  // needs these copies to undo them.
  BYTE keptAccelDecel[16];
  SHORT keptMaxSpeed;
};
TrainSetupState Setup;

const BYTE NewTrainCurve[16] = {8, 8, 48, 48, 128, 128, 248, 248, 8, 0, 56, 56, 120, 120, 248, 248};

// CB_INSERTSTRING puts the entry at the given place even in a sorted list. The padding blanks do
// no harm to EntryNumber, as atoi skips them.
void AddCarEntry(HWND list, int number, int at) {
  char text[16];
  snprintf(text, sizeof text, " %3d", number);
  SendMessageA(list, CB_INSERTSTRING, WPARAM(at), reinterpret_cast<LPARAM>(text));
}

void OpenTrainSetup(HWND dlg, int n) {
  Setup = TrainSetupState{};
  Setup.train = n;
  Setup.choice.Start(TrainTypeButtons, 5, TrainStartColours);
  memset(Setup.cars.types, NoType, sizeof Setup.cars.types);
  Setup.cars.train = n;
  LoadTypeAndColourNames();
  TrainRecord& t = TrainTable[n];
  HWND list = GetDlgItem(dlg, TD_CAR_LIST);
  char text[64];
  int locoType = 0;
  Setup.wasDefined = TrainDefined(t);
  if (Setup.wasDefined) {
    Setup.carCount = t.carsBehind;
    // The walk starts behind the head vehicle and stops at the end of the chain, at an index
    // outside CarList, after carsBehind vehicles or when the entries are full, whichever comes
    // first.
    int car = t.headCar >= 0 ? CarList[t.headCar].next : -1;
    for (int k = 0; car >= 0 && car < CAR_LIST_SIZE && k < t.carsBehind && Setup.definedCars < MaxTrainCars;
         car = CarList[car].next, k++) {
      // A vehicle without a type uses up a step of carsBehind but no entry, so entries stay
      // packed: three vehicles with the second untyped give cars 1 and 2.
      if (CarList[car].carType == NoType) continue;
      Setup.cars.types[Setup.definedCars] = CarList[car].carType;
      Setup.cars.colours[Setup.definedCars] = CarList[car].colour;
      Setup.definedCars++;
    }
    if (t.wFactor < 1) t.wFactor = 1;
    if (t.wFactor > 10) t.wFactor = 10;
    if (t.lengthCells < 1) t.lengthCells = 1;
    if (t.lengthCells > 32) t.lengthCells = 32;
    if (t.headCar >= 0) {
      locoType = CarList[t.headCar].carType;
      if (locoType >= 1 && locoType <= VehicleTypes && CarList[t.headCar].colour < SPRITE_COLOURS)
        Setup.choice.colours[locoType] = CarList[t.headCar].colour;
    }
    for (int k = 0; k < Setup.definedCars; k++) AddCarEntry(list, k + 1, k);
    Setup.choice.type = locoType >= 1 && locoType <= VehicleTypes ? locoType : 0;
    FillColourList(dlg, Setup.choice);
    // Posted, so that the choice is made and drawn after the initialisation. A head vehicle of a
    // type without a button here keeps its type in the choice, with no button pressed.
    if (Setup.choice.Has(locoType + 99)) PostMessageA(dlg, WM_COMMAND, WPARAM(locoType + 99), 0);
    CheckDlgButton(dlg, TD_SPECIAL, (t.special & SPECIAL_HAS_FUNCTIONS) ? BST_CHECKED : BST_UNCHECKED);
  } else {
    // An undefined train gets its starting values in the table at once, because the calibration
    // can be opened from the dialog before OK.
    t.locoAddress = 0;
    memset(t.name, 0, sizeof t.name);
    t.maxSpeed = 320;
    t.ramp = t.speed = 0;
    t.special = 0;
    t.reversed = 0;
    t.carsBehind = 0;
    t.wFactor = 4;
    t.lengthCells = 1;
    memcpy(t.accelDecel, NewTrainCurve, sizeof NewTrainCurve);
    BuildSpeedTables(n);
  }
  // This entry must stay the last one: CarEditingStep recognises it by its position, not by its
  // text, which changes with the language.
  LoadText(IDS_NEW_CAR, text, sizeof text);
  SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  // Copied after the defaults are filled in, so that cancelling a new train brings back those and
  // not what the slot held before.
  memcpy(Setup.keptAccelDecel, t.accelDecel, sizeof t.accelDecel);
  Setup.keptMaxSpeed = t.maxSpeed;

  char trainWord[32];
  LoadText(IDS_TRAIN, trainWord, sizeof trainWord);
  snprintf(text, sizeof text, "%s %2d", trainWord, n);
  SetDlgItemTextA(dlg, TD_GROUP_TRAIN, text);
  SendMessageA(list, CB_SETCURSEL, WPARAM(SendMessageA(list, CB_GETCOUNT, 0, 0) - 1), 0);
  // 255 in the record means that no address was given; it is shown as 0, and AcceptTrain turns 0
  // back into 255.
  SetDlgItemInt(dlg, TD_ADDRESS, t.locoAddress == 255 ? 0 : t.locoAddress, FALSE);
  SetDlgItemInt(dlg, TD_MAX_SPEED, UINT(t.maxSpeed), FALSE);
  SetDlgItemInt(dlg, TD_LENGTH, t.lengthCells, FALSE);
  SetDlgItemInt(dlg, TD_MOMENTUM, t.wFactor, FALSE);
  SendDlgItemMessageA(dlg, TD_NAME, EM_LIMITTEXT, 15, 0);
  // One byte longer than the record's field, so the text is terminated even when the field is
  // full.
  char name[sizeof t.name + 1] = {};
  memcpy(name, t.name, sizeof t.name);
  SetDlgItemTextA(dlg, TD_NAME, name);
}

void SelectNew(HWND list) { SendMessageA(list, CB_SETCURSEL, WPARAM(SendMessageA(list, CB_GETCOUNT, 0, 0) - 1), 0); }

// The number written in the entry, which differs from its position after a removal: with 2 taken
// out of 1, 2, 3, the entry at position 1 reads 3. A text without a leading number gives 0, which
// the caller rejects.
int EntryNumber(HWND list, LRESULT entry) {
  char text[32] = {};
  SendMessageA(list, CB_GETLBTEXT, WPARAM(entry), reinterpret_cast<LPARAM>(text));
  return atoi(text);
}

void CarEditingStep(HWND dlg) {
  HWND list = GetDlgItem(dlg, TD_CAR_LIST);
  LRESULT sel = SendMessageA(list, CB_GETCURSEL, 0, 0);
  LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
  if (sel < 0 || count < 1) return;
  if (sel == count - 1) {  // "New"
    // The new number follows the last car's, not the count: cars 1 and 3 with "New" make a count
    // of 3, position 1 reads 3, and the new car is 4 in slot 3. Gaps are not refilled, but when
    // the last car was removed its number comes up again.
    int k = count == 1 ? 1 : EntryNumber(list, count - 2) + 1;
    if (k >= MaxTrainCars) {
      MsgBoxSorry(IDS_TOO_MANY_CARS);
      SelectNew(list);
      return;
    }
    Setup.cars.k = WORD(k - 1);
    WagonSetup(dlg, &Setup.cars);
    SelectNew(list);
    // AcceptWagon leaves isNew set and CancelWagon clears it, so a cancelled new car adds no entry
    // to the list.
    if (Setup.cars.isNew) {
      Setup.removed[k - 1] = FALSE;  // an entry refilled after a removal is a car again
      Setup.carCount++;
      Setup.lengthChange++;
      // Position count - 1 is where "New" stood, so the car goes in front of it and "New" remains
      // last.
      AddCarEntry(list, k, int(count - 1));
      SelectNew(list);
    }
    return;
  }
  int k = EntryNumber(list, sel);
  if (k < 1 || k > MaxTrainCars) return;
  Setup.cars.k = WORD(k - 1);
  WagonSetup(dlg, &Setup.cars);
  if (Setup.cars.removeAsked) {
    Setup.lengthChange--;
    Setup.carCount--;
    SendMessageA(list, CB_DELETESTRING, WPARAM(sel), 0);
    // Type 0 makes OpenWagonSetup treat the slot as a new car should its number be used again.
    Setup.cars.types[k - 1] = 0;
    Setup.cars.colours[k - 1] = 0;
    Setup.removed[k - 1] = TRUE;
  } else {
    Setup.removed[k - 1] = FALSE;
  }
  SelectNew(list);
}

// A fresh vehicle record with no cell, no sides, section 0 and no next.
int FreshVehicle(BYTE type, BYTE colour) {
  // Answers -1 when no record is to be had; callers must test that before they link the index into
  // a chain.
  int index = NextCarIndex();
  if (index < 0) return -1;
  CarRecord& car = CarList[index];
  memset(&car, 0, sizeof car);
  car.next = -1;
  car.x = car.y = -1;
  car.entrySide = car.exitSide = -1;
  car.spriteX = car.spriteY = SPRITE_NONE;
  car.carType = type;
  car.colour = colour;
  return index;
}

// The train's vehicles from the dialog's entries, in order: every entry with
// a vehicle type that was not removed, on the chain's records in turn, new
// records appended where the chain is too short.
int RebuildCarChain(TrainRecord& t) {
  int kept = 0;
  // The head vehicle is not an entry of the dialog, so filling starts at the record behind it.
  // With records A, B, C behind the head and car 2 of three removed, car 1 goes on A, car 3 on B,
  // and C is cut off below. Existing records get a new type and colour but keep their cell and
  // sides.
  int last = t.headCar;
  for (int k = 0; k < MaxTrainCars && last >= 0; k++) {
    BYTE type = Setup.cars.types[k];
    if (type < 1 || type > VehicleTypes || Setup.removed[k]) continue;
    int index = CarList[last].next;
    if (index < 0 || index >= CAR_LIST_SIZE) {
      index = FreshVehicle(type, Setup.cars.colours[k]);
      // When the records run out the train ends here, and the result counts the cars really
      // linked.
      if (index < 0) break;
      CarList[last].next = SHORT(index);
    }
    CarList[index].carType = type;
    CarList[index].colour = Setup.cars.colours[k];
    last = index;
    kept++;
  }
  // Ends the chain at the last car used; without this the records of removed cars would still hang
  // on the train.
  if (last >= 0) CarList[last].next = -1;
  return kept;
}

void AcceptTrain(HWND dlg) {
  const int n = Setup.train;
  TrainRecord& t = TrainTable[n];
  BOOL ok = FALSE;
  int address = int(GetDlgItemInt(dlg, TD_ADDRESS, &ok, FALSE)) & 0xFF;
  // Tested before the record is touched, so a refusal leaves the train as it was and the dialog
  // open.
  if (Setup.choice.type < 1) {
    MsgBoxSorry(IDS_NO_LOCO_TYPE);
    return;
  }
  char name[64] = {};
  GetDlgItemTextA(dlg, TD_NAME, name, sizeof name);
  memset(t.name, 0, sizeof t.name);
  memcpy(t.name, name, strnlen(name, sizeof t.name - 1));
  int maxSpeed = int(GetDlgItemInt(dlg, TD_MAX_SPEED, &ok, FALSE));
  // Rounded down to a multiple of 5, and anything outside 5 to 320 becomes 320: 123 gives 120,
  // while 4 is rounded to 0 and gives 320.
  maxSpeed = maxSpeed / 5 * 5;
  if (maxSpeed <= 0 || maxSpeed > 320) maxSpeed = 320;
  int momentum = int(GetDlgItemInt(dlg, TD_MOMENTUM, &ok, FALSE)) & 0xFF;
  if (momentum < 1) momentum = 1;
  if (momentum > 10) momentum = 10;
  if (IsDlgButtonChecked(dlg, TD_SPECIAL) == BST_CHECKED)
    t.special |= SPECIAL_HAS_FUNCTIONS;
  else
    t.special &= BYTE(~SPECIAL_HAS_FUNCTIONS);
  t.maxSpeed = SHORT(maxSpeed);
  t.wFactor = BYTE(momentum);
  t.locoAddress = BYTE(address == 0 ? 255 : address);
  // The lowest speed is the first accelerating step, at least 1, in 32nds of the maximum, held to
  // a third of it. At a maximum of 200, step 2 gives 12.5, rounded to 13; step 16 gives 100, cut
  // to 66.
  int step = t.accelTable[1] > 1 ? t.accelTable[1] : 1;
  int minSpeed = int(step * maxSpeed * 0.03125 + 0.5);
  t.minSpeed = SHORT(minSpeed > maxSpeed / 3 ? maxSpeed / 3 : minSpeed);
  if (!Setup.wasDefined || t.headCar < 0 || t.headCar >= CAR_LIST_SIZE) {
    t.headCar = SHORT(FreshVehicle(BYTE(Setup.choice.type), Setup.choice.colours[Setup.choice.type]));
    if (t.headCar < 0) return;
  }
  CarList[t.headCar].carType = BYTE(Setup.choice.type);
  CarList[t.headCar].colour = Setup.choice.colours[Setup.choice.type];
  int cars = RebuildCarChain(t);
  t.carsBehind = BYTE(cars);
  // The locomotive counts as one cell, so three cars make a length of 4. TrainSetup compares this
  // value with the earlier one to decide whether to lay the train again.
  t.lengthCells = BYTE(cars + 1);
  if (!Setup.wasDefined) TrainCount++;
  TrainDataChanged = TRUE;
  // The steps go with the section, so the calibration is kept.
  DeriveSpeedSteps(n);
  DeleteTrainCars(n);
  // A name cleared in the dialog is cleared in the file too.
  if (!t.name[0]) WritePrivateProfileStringA(SectionOf(n).text, "NAME", nullptr, WorkIniPath);
  // A failed write is reported but does not keep the dialog open; the new values hold in memory.
  if (!WriteTrainSection(n)) MsgBoxFileAccess(CannotRefreshIni, nullptr);
  ReloadTrainCars(n);
  EndDialog(dlg, 1);
}

void RemoveTheTrain(HWND dlg) {
  const int n = Setup.train;
  TrainDataChanged = TRUE;
  if (AskDestroy(IDS_TRAIN, n) != IDYES) return;
  TrainRecord& t = TrainTable[n];
  // A train on the layout is taken off, and its throttle closed, before its section is deleted.
  if (t.placed) {
    RemoveTrain(MainWindow, n);
    if (TrainDialogHooks.closeThrottle) TrainDialogHooks.closeThrottle(n);
  }
  DeleteTrainSection(n);
  t.locoAddress = 0;
  if (Setup.wasDefined) TrainCount--;  // a train never saved was never counted
  ReloadTrainCars(n);
  EndDialog(dlg, 1);
}

// The car entries live in Setup and need no undoing. The curve must be back in the record before
// the speed tables are built from it.
void CancelTrain(HWND dlg) {
  TrainRecord& t = TrainTable[Setup.train];
  t.maxSpeed = Setup.keptMaxSpeed;
  memcpy(t.accelDecel, Setup.keptAccelDecel, sizeof t.accelDecel);
  BuildSpeedTables(Setup.train);
  TrainDataChanged = FALSE;
  EndDialog(dlg, 1);
}

// True when the pointer is inside the dropped-down cars list.
bool PointerInDroppedList(HWND dlg) {
  // The selection also changes through the keyboard or the wheel; testing the pointer lets a pick
  // inside the open list start the car dialog and ignores merely stepping through it.
  RECT r = {};
  SendDlgItemMessageA(dlg, TD_CAR_LIST, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
  POINT at;
  GetCursorPos(&at);
  return PtInRect(&r, at) != 0;
}

// ---- WAGONSETUP ---------------------------------------------------------------

struct WagonSetupState {
  // Borrowed from the caller for as long as the modal dialog runs.
  CarEditData* data;
  TypeChoice choice;
};
WagonSetupState Wagon;

void OpenWagonSetup(HWND dlg, CarEditData* data) {
  Wagon.data = data;
  Wagon.choice.Start(WagonTypeButtons, 9, WagonStartColours);
  data->isNew = FALSE;
  data->removeAsked = FALSE;
  data->changed = FALSE;
  SetDlgItemInt(dlg, TD_GROUP_TRAIN, UINT(data->train), FALSE);
  SetDlgItemInt(dlg, TD_CAR_NUMBER, UINT(data->k + 1), FALSE);
  int type = data->k < MaxTrainCars ? data->types[data->k] : 0;
  // An empty slot starts as a railcar, chosen through the same command as a click on that button.
  // The early return leaves the rest of the set-up to that command.
  if (type == 0 || type == NoType) {
    data->isNew = TRUE;
    PostMessageA(dlg, WM_COMMAND, TD_TYPE_RAILCAR, 0);
    return;
  }
  if (type > VehicleTypes) return;
  if (data->colours[data->k] < SPRITE_COLOURS) Wagon.choice.colours[type] = data->colours[data->k];
  Wagon.choice.type = type;
  FillColourList(dlg, Wagon.choice);
  if (Wagon.choice.Has(type + 99)) {
    // Set directly and not through ChooseType, as type, colour and list are already in place and
    // just the drawing is left to do.
    Wagon.choice.pressed[type] = TRUE;
    PostMessageA(dlg, UM_DRAW_TYPES, 0, 0);
  }
}

void AcceptWagon(HWND dlg) {
  CarEditData* d = Wagon.data;
  if (Wagon.choice.type < 1) {
    MsgBoxSorry(IDS_NO_CAR_TYPE);
    return;
  }
  d->types[d->k] = BYTE(Wagon.choice.type);
  d->colours[d->k] = Wagon.choice.colours[Wagon.choice.type];
  d->changed = TRUE;
  EndDialog(dlg, 1);
}

// The entry itself is written by AcceptWagon, so there is nothing to put back here.
void CancelWagon(HWND dlg) {
  Wagon.data->changed = FALSE;
  Wagon.data->isNew = FALSE;
  EndDialog(dlg, 1);
}

}  // namespace

// Called through a pointer so that another function, or none, can be put in its place; callers
// test it for null.
TrainDialogCalls TrainDialogHooks = {CloseTrainThrottle};

INT_PTR RunLanguageDialog(const char* name, HWND owner, DLGPROC proc, LPARAM param) {
  // Looked up first so that a missing template gives a message; the -1 matches what
  // DialogBoxParamA answers on failure.
  HRSRC found = FindResourceA(ResourceInstance, name, RT_DIALOG);
  if (!found) {
    MsgBoxResource(IDS_CANNOT_LOAD_DIALOG);
    return -1;
  }
  return DialogBoxParamA(ResourceInstance, name, owner, proc, param);
}

void DrawTrainTypeButton(HWND window, int left, int top, int right, int bottom, int typeIndex, BOOL pressed,
                         int colour) {
  HDC dc = GetDC(window);
  if (!dc) return;
  HPALETTE oldPalette = nullptr;
  if (ProgramPalette) {
    oldPalette = SelectPalette(dc, ProgramPalette, FALSE);
    RealizePalette(dc);
  }
  RECT r = {left, top, right, bottom};
  // Sunk while pressed, raised otherwise.
  Draw3DFrame(dc, r, 2, pressed ? 1 : 4);
  const int shift = pressed ? 1 : 0;
  const int type = typeIndex + 1;
  // Without a picture for this type and colour the button shows its name alone. The shift moves
  // picture and name by one pixel, so that they sink with the frame.
  if (const CompactImage* image = TrainSprite(type, colour, 0)) DrawCompactImage(dc, left + 3 + shift, top + 7 + shift, image);
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, pressed ? RGB(0, 128, 0) : RGB(128, 0, 0));
  const char* name = type >= 1 && type <= VehicleTypes ? VehicleTypeNames[type] : "";
  // Centres the name for differing font heights: a height of 16 puts it 4 pixels below the top, 20
  // puts it at 2 and 12 at 6.
  TextOutA(dc, left + 28 + shift, top + 4 - (int(tm.tmHeight) - 16) / 2 + shift, name, int(strlen(name)));
  if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
  ReleaseDC(window, dc);
}

void DrawWagonTypeButton(HWND window, int left, int top, int right, int bottom, int typeIndex, BOOL pressed,
                         int colour) {
  DrawTrainTypeButton(window, left, top, right, bottom, typeIndex, pressed, colour);
}

INT_PTR CALLBACK TrainSetupDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      OpenTrainSetup(dlg, int(lParam));
      return TRUE;
    case WM_PAINT:
      // Returning FALSE leaves the painting to the dialog manager. The buttons are drawn by a
      // posted message because they would be painted over if drawn now.
      PostMessageA(dlg, UM_DRAW_TYPES, 0, 0);
      return FALSE;
    case UM_DRAW_TYPES:
      RedrawTypeButtons(dlg, Setup.choice);
      return TRUE;
    case UM_CAR_STEP:
      CarEditingStep(dlg);
      return TRUE;
    case WM_LBUTTONDOWN:
      // The click becomes the button's own command, so clicks and the choice posted at the opening
      // take the same path.
      if (int id = TypeButtonAt(dlg, Setup.choice, lParam)) PostMessageA(dlg, WM_COMMAND, WPARAM(id), 0);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (Setup.choice.Has(id)) {
        ChooseType(dlg, Setup.choice, id);
        return TRUE;
      }
      switch (id) {
        case TD_COLOUR_LIST:
          TakeListColour(dlg, Setup.choice);
          return TRUE;
        case TD_CAR_LIST:
          // Posted, so that the list can finish its own handling of the pick before the modal car
          // dialog opens.
          if (HIWORD(wParam) == CBN_SELCHANGE && PointerInDroppedList(dlg)) PostMessageA(dlg, UM_CAR_STEP, 0, 0);
          return TRUE;
        case TD_SPEED_CAL: {
          BOOL ok = FALSE;
          // The calibration is given just the train number, so the value typed must be in the
          // record first. It is stored unrounded here; AcceptTrain rounds it and CancelTrain
          // restores the old one.
          TrainTable[Setup.train].maxSpeed = SHORT(GetDlgItemInt(dlg, TD_MAX_SPEED, &ok, FALSE));
          SpeedCal(dlg, Setup.train);
          return TRUE;
        }
        case TD_AUDIO:
          TrainSounds(dlg, Setup.train);
          return TRUE;
        case TD_HELP:
          ShowHelpContext(HelpTrainSetup);
          return TRUE;
        case TD_REMOVE:
          RemoveTheTrain(dlg);
          return TRUE;
        case IDCANCEL:
          CancelTrain(dlg);
          return TRUE;
        case IDOK:
          AcceptTrain(dlg);
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

INT_PTR CALLBACK WagonSetupDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      OpenWagonSetup(dlg, reinterpret_cast<CarEditData*>(lParam));
      return TRUE;
    case WM_PAINT:
      PostMessageA(dlg, UM_DRAW_TYPES, 0, 0);
      return FALSE;
    case UM_DRAW_TYPES:
      RedrawTypeButtons(dlg, Wagon.choice);
      return TRUE;
    case WM_LBUTTONDOWN:
      if (int id = TypeButtonAt(dlg, Wagon.choice, lParam)) {
        Wagon.data->changed = TRUE;
        PostMessageA(dlg, WM_COMMAND, WPARAM(id), 0);
      }
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (Wagon.choice.Has(id)) {
        ChooseType(dlg, Wagon.choice, id);
        return TRUE;
      }
      switch (id) {
        case TD_COLOUR_LIST:
          if (TakeListColour(dlg, Wagon.choice)) Wagon.data->changed = TRUE;
          return TRUE;
        case IDOK:
          AcceptWagon(dlg);
          return TRUE;
        case IDCANCEL:
          CancelWagon(dlg);
          return TRUE;
        case TD_REMOVE:
          // A car not yet in the list has nothing to destroy, so removing it is the same as
          // cancelling and asks nothing.
          if (Wagon.data->isNew) {
            CancelWagon(dlg);
          } else if (AskDestroy(IDS_WAGON, Wagon.data->k + 1) == IDYES) {
            Wagon.data->removeAsked = TRUE;
            EndDialog(dlg, 1);
          }
          return TRUE;
        case TD_HELP:
          ShowHelpContext(HelpWagonSetup);
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

void WagonSetup(HWND window, CarEditData* data) {
  RunLanguageDialog("WAGONSETUP", window, WagonSetupDlgProc, reinterpret_cast<LPARAM>(data));
}

namespace {

void TakeOffLayout(HWND window, int n) {
  RemoveTrain(window, n);
  if (TrainDialogHooks.closeThrottle) TrainDialogHooks.closeThrottle(n);
  // Closing a throttle keeps its saved open flag, so the whole entry is cleared; otherwise
  // RefreshThrottles would bring it back for a train no longer on the layout. Train n is at n - 1.
  if (ThrottlePosTable) ThrottlePosTable[n - 1] = WindowPosition{};
}

// The turnout a failed reversal was laid against, set the other way (in
// the grid only) so that the reversal can be tried again.
struct TurnedTurnout {
  int x = -1, y = -1;
  BYTE state = 0;
  // Resetting x makes a second call do nothing.
  void Restore() {
    if (x >= 0) GridCell(x, y).state = state;
    x = -1;
  }
};

bool ReverseTrying(int n, TurnedTurnout* turned) {
  if (ReverseTrain(n, FALSE, FALSE, TRUE)) return true;
  // Laying tells where the failed attempt ended; without a cell, or with state 255, there is no
  // turnout to turn and the failure stands.
  if (Laying.x < 0 || Laying.state == 255) return false;
  turned->x = Laying.x;
  turned->y = Laying.y;
  turned->state = GridCell(Laying.x, Laying.y).state;
  GridCell(Laying.x, Laying.y).state = BYTE(Laying.state == 2 ? 1 : 2);
  // On success the turnout is left turned, and the caller restores it once the train has been
  // reversed back.
  if (ReverseTrain(n, FALSE, FALSE, TRUE)) return true;
  turned->Restore();
  return false;
}

}  // namespace

void TrainSetup(HWND window, int n) {
  if (n < 1 || n > MAX_TRAINS || !TrainTable) return;
  TrainRecord& t = TrainTable[n];
  TrainDataChanged = FALSE;
  // Taken before the dialog, which writes the new length into the same record.
  const BYTE keptLength = t.lengthCells;
  const BYTE keptReversed = t.reversed;
  // -1 means the train was not stopped here and there is no speed to give back.
  SHORT keptTarget = -1;
  if (TrainsRunning && t.placed && t.targetSpeed > 0) {
    keptTarget = t.targetSpeed;
    t.targetSpeed = t.speed = t.ramp = t.effectiveLimit = 0;
    ThrottleCache[n].keptSpeed = 0;
    if (TrainCommandHooks.throttleOpen && TrainCommandHooks.throttleOpen(n) && TrainCommandHooks.tellThrottle)
      TrainCommandHooks.tellThrottle(n, 0, t.maxSpeed);
  }
  // Gives back the target speed alone; speed and ramp stay at 0, so the train starts again from
  // rest.
  const auto restoreTarget = [&] {
    if (keptTarget >= 0) t.targetSpeed = keptTarget;
  };
  TurnedTurnout turned;
  bool turnedRound = false;
  if (t.placed && t.reversed) {
    turnedRound = ReverseTrying(n, &turned);
    if (!turnedRound) {
      ShowPlaceError(ReverseLayError);
      // The attempts may have altered the flag, so the direction is put back before the train is
      // taken off.
      t.reversed = keptReversed;
      TakeOffLayout(window, n);
    }
  }
  RunLanguageDialog("TRAINSETUP", window, TrainSetupDlgProc, n);
  if (!keptReversed || !turnedRound) {
    // For a train that was not turned round, laying again is needed just when the length changed,
    // for instance from 4 to 5 after adding a car.
    if (t.placed && TrainDefined(t) && t.lengthCells != keptLength) {
      TrainDataChanged = TRUE;
      int r = ReplaceTrainAtHead(n, FALSE, FALSE);
      if (r < 0) {
        // A cancelled laying gives no message, but the train still comes off, as its old place no
        // longer fits its length.
        if (r != LAY_CANCEL) ShowPlaceError(r);
        TakeOffLayout(window, n);
      }
    }
    restoreTarget();
  } else if (t.placed) {
    // A train that was turned round is laid again from its head even at an unchanged length, and
    // then reversed back.
    int r = ReplaceTrainAtHead(n, FALSE, FALSE);
    if (r >= 0) {
      bool back = ReverseTrain(n, FALSE, FALSE, TRUE) != 0;
      // Must come after the reversal, which may need the turnout in its turned state, and is done
      // whether or not it succeeded.
      turned.Restore();
      if (back) {
        // If the train could not be reversed back, neither its direction flag nor its target speed
        // is restored, so it stays at rest.
        t.reversed = keptReversed;
        restoreTarget();
      }
    } else {
      if (r != LAY_CANCEL) ShowPlaceError(r);
      turned.Restore();
      TakeOffLayout(window, n);
    }
  }
  if (window) {
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
  }
}
