/*
 * Runs the modal dialogs that edit one cell of the layout, and supplies the frame that other cell
 * dialogs use too. The caller fills CellEditBuffer, the dialog's template is loaded and shown
 * beside the cell, and RunEditDialogSteps passes its messages to a table of open, validate,
 * cancel, command and scroll steps. OK and the two label buttons set the label request flags first
 * and then send the validate command, so validation can depend on them. Edited values go back
 * through CellEditBuffer, and what opening saved is restored on Cancel.
 */
#include "ui/device_dialogs.h"

#include <algorithm>
#include <cstdlib>

#include "display/layers.h"
#include "engine/cell_clicks.h"
#include "engine/devices.h"
#include "model/cell_edit.h"
#include "model/sections.h"
#include "model/tables.h"
#include "resources/ids.h"
#include "ui/messages.h"
#include "ui/startup.h"

namespace {

constexpr WORD NO_ADDRESS = 65535;
// The largest value of 8 bits, which is what a cell keeps of a label.
constexpr int MAX_LABEL = 255;
// Fits a signed char and leaves the negative values free to mean no block.
constexpr int MAX_ELECTRIC_BLOCK = 126;
// Speeds are stored in tens, so the field shows at most 310.
constexpr BYTE NO_SPEED_LIMIT = 31;
// One above the largest value shown: a typed speed of 320 or more is stored as 32 and appears as
// 310 at the next opening.
constexpr BYTE MAX_STORED_SPEED = 32;

// A cell is 20 pixels wide and high.
int CellPixels(int cells) { return 20 * cells; }

}  // namespace

// ---- The frame ---------------------------------------------------------------------

POINT DlgPosNearCell(int w, int h, int column, int row) {
  // Works in pixels of the main window's client area, with the grid's size as the limit. Each
  // direction is decided alone: after the cell if the dialog fits there, else before it, else
  // centred on it but not beyond the left or top edge.
  const int cx = CellPixels(column), cy = CellPixels(row);
  const int right = CellPixels(GridWidth) - 2, bottom = CellPixels(GridHeight) - 2;
  POINT p;
  // With a grid 60 wide and a dialog 300 wide, column 10 is at 200 and the dialog goes to 220,
  // just right of the cell. Column 55 is at 1100, where 1420 passes the limit of 1198, so the
  // dialog goes to 800 and ends where the cell begins.
  if (w + 20 + cx < right)
    p.x = cx + 20;
  else if (cx - 20 > w)
    p.x = cx - w;
  else
    p.x = std::max(cx - w / 2, 0);
  // With a grid 40 high and a dialog 200 high, row 10 puts the top at 220, under the cell. Row 35
  // is at 700, too low for that, so the top goes to 520 and the dialog ends level with the cell's
  // lower edge.
  if (h + 40 + cy < bottom)
    p.y = cy + 20;
  else if (cy - 20 > h)
    p.y = cy - h + 20;
  else
    p.y = std::max(cy - h / 2, 0);
  return p;
}

void PlaceDlgNearCell(HWND dialog, int column, int row) {
  RECT r{};
  GetWindowRect(dialog, &r);
  POINT p = DlgPosNearCell(r.right - r.left, r.bottom - r.top, column, row);
  // The position was found in client coordinates, but a dialog's window is placed in screen
  // coordinates.
  ClientToScreen(MainWindow, &p);
  SetWindowPos(dialog, HWND_TOP, p.x, p.y, 0, 0, SWP_NOSIZE);
}

void PlaceEditDialog(HWND dialog, LPARAM initParam) {
  // The cells come in layout cells; the dialog goes beside the cell as the view shows it.
  const int column = int(LOWORD(initParam)) - int(ViewScrollX / 20);
  // The scroll offset is in pixels, 20 to a row: with ViewScrollY at 400, row 25 is shown as row
  // 5.
  const int row = int(HIWORD(initParam)) - int(ViewScrollY / 20);
  PlaceDlgNearCell(dialog, column, row);
}

void RunEditDialog(HWND window, const char* name, DLGPROC proc, int column, int row) {
  HRSRC found = FindResourceA(ResourceInstance, name, RT_DIALOG);
  // A missing template ends the call without a message; one that is found but cannot be loaded is
  // reported below.
  if (!found) return;
  HGLOBAL loaded = LoadResource(ResourceInstance, found);
  const void* tpl = loaded ? LockResource(loaded) : nullptr;
  if (!tpl) {
    MsgBoxResource(IDS_CANNOT_LOAD_DIALOG);
    return;
  }
  // Returns once the dialog has closed. The cell travels in one value, row in the high half and
  // column in the low half: row 3, column 5 is 0x00030005. The mask keeps a negative column from
  // spilling into the row.
  DialogBoxIndirectParamA(ResourceInstance, static_cast<LPCDLGTEMPLATEA>(tpl), window, proc,
                          LPARAM((DWORD(row) << 16) | DWORD(column & 0xFFFF)));
  FreeResource(loaded);
  // Sent and not posted, so the window has handled it before the caller goes on.
  SendMessageA(window, WM_PAINT, 0, 0);
}

namespace {
// Read in both directions: ShowPulseLetter goes from letter to button and PulseLetterOf from
// button to letter.
const struct {
  BYTE letter;
  int radio;
} PulseRadios[] = {{'B', DEV_PULSE_200}, {'D', DEV_PULSE_400}, {'H', DEV_PULSE_800}, {'@', DEV_PULSE_STEADY}};
}  // namespace

// Looks the letter up first and checks a button second, so that a letter outside the table, say
// 'X', selects 'B'. The letter returned is the one the user sees, and callers keep that one.
BYTE ShowPulseLetter(HWND dialog, BYTE letter) {
  BYTE shown = 'B';
  for (const auto& p : PulseRadios)
    if (p.letter == letter) shown = letter;
  for (const auto& p : PulseRadios)
    if (p.letter == shown) CheckRadioButton(dialog, DEV_PULSE_200, DEV_PULSE_STEADY, p.radio);
  return shown;
}

// Gives 0 for a control that is no pulse button, which callers use as the test.
BYTE PulseLetterOf(int id) {
  for (const auto& p : PulseRadios)
    if (p.radio == id) return p.letter;
  return 0;
}

// Turns the three closing buttons into one validate command and leaves at most one of the two
// requests set. Gives false for other ids, which the caller then handles itself.
bool LabelRequestButton(HWND dialog, int id) {
  switch (id) {
    case IDOK:
      PlaceLabelRequest = HideLabelRequest = FALSE;
      break;
    case DEV_PLACE_LABEL:
      PlaceLabelRequest = TRUE;
      HideLabelRequest = FALSE;
      break;
    case DEV_HIDE_LABEL:
      HideLabelRequest = TRUE;
      PlaceLabelRequest = FALSE;
      break;
    default:
      return false;
  }
  // The flags must be set by now, as the send runs the validate step before it returns. The
  // command sent is none of the ids above, so it does not come back here a second time.
  SendMessageA(dialog, WM_COMMAND, CMD_DLG_VALIDATE, 0);
  return true;
}

// The "#" cannot be read as a number, so a field left that way makes ReadFieldNumber fail and the
// caller falls back on its default.
void SetFieldNumber(HWND dialog, int id, long value, bool none) {
  if (none)
    SetDlgItemTextA(dialog, id, "#");
  else
    SetDlgItemInt(dialog, id, UINT(value), value < 0);
}

bool ReadFieldNumber(HWND dialog, int id, long* value, bool sign) {
  BOOL ok = FALSE;
  UINT v = GetDlgItemInt(dialog, id, &ok, sign);
  // The value is left untouched on failure, so a default set beforehand survives. The flag is
  // needed because GetDlgItemInt returns 0 both for a typed 0 and for text it cannot read.
  if (!ok) return false;
  *value = sign ? long(int(v)) : long(v);
  return true;
}

// An empty or unreadable field counts as 0, meaning no label. That is accepted unless the user
// asked to place the label, since there would be nothing to place. The label is written only when
// the checks pass.
bool CheckLabelField(HWND dialog, int id, long* label) {
  long v = 0;
  if (!ReadFieldNumber(dialog, id, &v)) v = 0;
  if (v > MAX_LABEL) {
    MsgBoxSorry(IDS_LABEL_OUT_OF_RANGE);
    return false;
  }
  if (PlaceLabelRequest && v == 0) {
    MsgBoxSorry(IDS_NULL_LABEL);
    return false;
  }
  *label = v;
  return true;
}

// Clears requests left over from an earlier dialog, so that the flags found after this one are its
// own.
void OpenEditDialog(HWND dialog, LPARAM initParam) {
  PlaceLabelRequest = HideLabelRequest = FALSE;
  PlaceEditDialog(dialog, initParam);
}

// The way out for Cancel: no label request survives. A successful validation calls EndDialog
// itself, so that its request is still set for whoever opened the dialog.
void CloseEditDialog(HWND dialog) {
  PlaceLabelRequest = HideLabelRequest = FALSE;
  EndDialog(dialog, 1);
}

// Every table must have open, validate and cancel, which are called unchecked; command and scroll
// may be null. The result tells Windows whether the message was handled.
INT_PTR RunEditDialogSteps(const EditDialogSteps& s, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      s.open(dialog, lParam);
      return TRUE;
    case WM_CLOSE:
      s.cancel(dialog);
      return TRUE;
    case WM_HSCROLL:
      // For a trackbar, lParam is the control's window, which lets the step tell its own slider
      // from another.
      if (s.scroll) s.scroll(dialog, reinterpret_cast<HWND>(lParam));
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Comes first, so OK and the label buttons never reach the command step; they return as a
      // validate command in a nested call.
      if (LabelRequestButton(dialog, id)) return TRUE;
      if (id == CMD_DLG_VALIDATE)
        s.validate(dialog);
      else if (id == IDCANCEL)
        s.cancel(dialog);
      else if (id == DEV_HELP)
        ShowHelpContext(s.helpTopic);
      else if (s.command)
        s.command(dialog, id, HIWORD(wParam));
      return TRUE;
    }
    default:
      return FALSE;
  }
}

namespace {

// The electric block field: 0..126, anything else no block.
signed char ReadElectricBlock(HWND dialog) {
  long v = -1;
  // Read as signed, so that a typed minus sign gives a negative number and falls under no block.
  if (!ReadFieldNumber(dialog, DEV_ELECTRIC_BLOCK, &v, true) || v < 0 || v > MAX_ELECTRIC_BLOCK) v = -1;
  return static_cast<signed char>(v);
}

// ---- "SECTIONEDIT" ------------------------------------------------------------------

struct SectionOpening {
  // Serves Cancel, and tells ValidateSection which label is the section's own and so no duplicate.
  DWORD label;
  BYTE maxSpeed10;
  signed char electricBlock;
  DWORD length;
} SectionKept;

void OpenSection(HWND dialog, LPARAM initParam) {
  CellEditRecord& b = CellEditBuffer;
  SetFieldNumber(dialog, DEV_SECTION_LABEL, long(b.label), b.label == 0);
  // Must come before SectionKept is filled below, which falls back on the cell count when the
  // section has no length.
  b.cellCount = b.countedCells;
  SetDlgItemInt(dialog, DEV_COUNTED_CELLS, b.countedCells, FALSE);
  SetDlgItemInt(dialog, DEV_LENGTH, b.length, FALSE);
  // A stored 12 is shown as 120; anything above 31 is shown as 310.
  SetDlgItemInt(dialog, DEV_MAX_SPEED, std::min<UINT>(b.maxSpeed10, NO_SPEED_LIMIT) * 10, FALSE);
  SetFieldNumber(dialog, DEV_ELECTRIC_BLOCK, b.electricBlock, b.electricBlock < 0);
  SectionKept = {b.label, b.maxSpeed10, b.electricBlock, b.length ? b.length : b.cellCount};
  OpenEditDialog(dialog, initParam);
}

// The count is also held to the table's size, so a larger count cannot lead past its end.
bool SectionLabelTaken(long label) {
  for (int i = 0; i < SectionCount && i < MAX_SECTIONS; ++i)
    if (SectionTable[i].label == label) return true;
  return false;
}

// Values go into the buffer one by one as they pass. A refused field leaves the earlier ones
// written and the dialog open, which is why CancelSection puts back all four.
void ValidateSection(HWND dialog) {
  CellEditRecord& b = CellEditBuffer;
  b.electricBlock = ReadElectricBlock(dialog);
  long label = 0;
  if (!CheckLabelField(dialog, DEV_SECTION_LABEL, &label)) return;
  b.label = DWORD(label);
  if (label != 0 && DWORD(label) != SectionKept.label && SectionLabelTaken(label)) {
    MsgBoxSorry(IDS_LABEL_IN_USE);
    // The refused label does not stay in the buffer; the next OK writes a new one, and Cancel
    // restores the old.
    b.label = 0;
    return;
  }
  long speed = 0;
  // The speed has no default: an empty field is refused, unlike an empty label or length.
  if (!ReadFieldNumber(dialog, DEV_MAX_SPEED, &speed)) {
    MsgBoxSorry(IDS_MAX_SPEED_ERROR);
    return;
  }
  // Rounded down to tens, so 85 is stored as 8. The limit is applied before the cast, which would
  // turn 3000 into 44.
  b.maxSpeed10 = BYTE(std::min<long>(speed / 10, MAX_STORED_SPEED));
  long length = 0;
  // An empty or zero length means the number of cells counted at opening.
  if (!ReadFieldNumber(dialog, DEV_LENGTH, &length) || length == 0) length = long(b.cellCount);
  b.length = DWORD(length);
  EndDialog(dialog, 1);
}

void CancelSection(HWND dialog) {
  CellEditRecord& b = CellEditBuffer;
  b.label = SectionKept.label;
  b.maxSpeed10 = SectionKept.maxSpeed10;
  b.electricBlock = SectionKept.electricBlock;
  b.length = SectionKept.length;
  CloseEditDialog(dialog);
}

// ---- "DETECTEDIT" -------------------------------------------------------------------

DWORD DetectorKeptLabel = 0;

// The straight detector and both curves draw on one set of labels, so a number may appear only
// once among all three.
bool IsDetectorType(BYTE t) { return t == ET_DETECTOR || t == ET_DETECTOR_CURVE || t == ET_DETECTOR_CURVE_OTHER; }

// Searches the whole grid instead of a list, and so finds the edited cell too; the caller must
// leave out the cell's own label.
bool DetectorLabelTaken(long label) {
  for (int i = 0; i < GRID_CELLS; ++i)
    if (IsDetectorType(LayoutGrid[i].elementType) && LayoutGrid[i].label == label) return true;
  return false;
}

void ValidateDetector(HWND dialog) {
  CellEditRecord& b = CellEditBuffer;
  // The shared label checks hold here too: the cell keeps 8 bits of the label.
  long label = 0;
  if (!CheckLabelField(dialog, DEV_LABEL, &label)) return;
  if (label == 0) {
    b.label = 0;
    // With the label gone its text has to go as well, even if plain OK was pressed. Set after
    // CheckLabelField, which needs the user's own request.
    HideLabelRequest = TRUE;
    EndDialog(dialog, 1);
    return;
  }
  // The buffer still has the label from the opening, because it is changed only just before the
  // dialog ends.
  if (DWORD(label) != b.label && DetectorLabelTaken(label)) {
    MsgBoxSorry(IDS_LABEL_IN_USE);
    return;
  }
  b.label = DWORD(label);
  EndDialog(dialog, 1);
}

// ---- "SIGNEDIT", "SPEEDIT", "SWITCHEDIT" ----------------------------------------------

enum class Family { Signal, Indep, Switch };

// One record serves all three dialogs, as they are modal and run one at a time. The family set at
// opening decides which fields and lists the shared steps use.
struct DeviceDialog {
  Family family;
  // Kept at the opening, for Cancel.
  DWORD label;
  WORD address;
  WORD secondAddress;
  BYTE controlMode;
  signed char electricBlock;
  // The current selections.
  BYTE state;
  BYTE letter;
  // 1 is manual, 2 itinerary, 3 free and 0 passive. It is used at OK for a switch alone; a
  // signal's mode is read from its controls.
  BYTE mode;
} Device;

// 1 is on and 2 is off; any other value is shown as passive.
int StateRadio(BYTE state) { return state == 1 ? DEV_STATE_ON : state == 2 ? DEV_STATE_OFF : DEV_STATE_PASSIVE; }

// Changes the selection along with the button, so that OK acts on what is shown even if the cell's
// stored state was different.
void ShowPassive(HWND dialog) {
  CheckRadioButton(dialog, DEV_STATE_ON, DEV_STATE_PASSIVE, DEV_STATE_PASSIVE);
  Device.state = 0;
}

void OpenDevice(HWND dialog, LPARAM initParam, Family family) {
  CellEditRecord& b = CellEditBuffer;
  // Filled in the order of the fields, and before anything below changes the buffer, so Cancel
  // gets the original values. The pulse letter and the mode start at defaults and are set further
  // down where they apply.
  Device = {family, b.label, b.address, b.secondAddress, b.controlMode, b.electricBlock, b.state, 'B', 3};
  SetFieldNumber(dialog, DEV_LABEL, long(b.label), b.label == 0);
  if (b.address == NO_ADDRESS)
    SetFieldNumber(dialog, DEV_ADDRESS, 255, b.label == 0);
  else
    SetDlgItemInt(dialog, DEV_ADDRESS, b.address, FALSE);
  if (family == Family::Signal)
    SetFieldNumber(dialog, DEV_BYPASS_ADDRESS, b.secondAddress, b.secondAddress == NO_ADDRESS);
  if (family == Family::Switch) SetFieldNumber(dialog, DEV_ELECTRIC_BLOCK, b.electricBlock, b.electricBlock < 0);
  // A state of 3 or more has no button for these devices and is taken as passive.
  if (family == Family::Indep && Device.state > 2) Device.state = 0;
  CheckRadioButton(dialog, DEV_STATE_ON, DEV_STATE_PASSIVE, StateRadio(Device.state));
  Device.letter = ShowPulseLetter(dialog, b.commandLetter);
  if (family == Family::Signal) {
    // The radios show a passive signal as passive, and that is the selection.
    if (b.controlMode == 0)
      ShowPassive(dialog);
    else if (b.controlMode == 1)
      CheckDlgButton(dialog, DEV_MODE_MANUAL, BST_CHECKED);
    else
      b.controlMode = 3;
  } else if (family == Family::Switch) {
    // Modes above 2 are all treated as free, which has the value 3.
    Device.mode = b.controlMode <= 2 ? b.controlMode : 3;
    if (Device.mode == 0)
      ShowPassive(dialog);
    else
      CheckRadioButton(dialog, DEV_MODE_FREE, DEV_MODE_MANUAL,
                       Device.mode == 1   ? DEV_MODE_MANUAL
                       : Device.mode == 2 ? DEV_MODE_ITINERARY
                                          : DEV_MODE_FREE);
  }
  OpenEditDialog(dialog, initParam);
}

// Labels need to be unique within a family only: a signal and a switch may both have label 12.
bool DeviceLabelTaken(long label) {
  const DeviceLabelEntry* list = Device.family == Family::Signal   ? SignalLabelList
                                 : Device.family == Family::Switch ? SwitchLabelList
                                                                   : IndepDevLabelList;
  const int count = Device.family == Family::Signal   ? SignalLabelCount
                    : Device.family == Family::Switch ? SwitchLabelCount
                                                      : IndepDevLabelCount;
  if (!list) return false;
  for (int i = 0; i < count && i < LABEL_LIST_SIZE; ++i)
    if (list[i].label == label) return true;
  return false;
}

// Closes the dialog with a device that has no label and so no address. Each family clears just the
// fields it uses: a switch keeps its second address, and an independent device its control mode.
void Unlabel(HWND dialog, BYTE state) {
  CellEditRecord& b = CellEditBuffer;
  b.label = 0;
  b.state = state;
  b.address = NO_ADDRESS;
  if (Device.family != Family::Switch) b.secondAddress = NO_ADDRESS;
  if (Device.family != Family::Indep) b.controlMode = 0;
  HideLabelRequest = TRUE;
  EndDialog(dialog, 1);
}

void ValidateDevice(HWND dialog) {
  CellEditRecord& b = CellEditBuffer;
  // Read ahead of the label checks, so it reaches the buffer even when OK is then refused;
  // CancelDevice restores it.
  if (Device.family == Family::Switch) b.electricBlock = ReadElectricBlock(dialog);
  long label = 0;
  if (!CheckLabelField(dialog, DEV_LABEL, &label)) return;
  if (label == 0) {
    // Yes goes back to the dialog to enter a label. Otherwise the device is saved without one, but
    // with the chosen state.
    if (Device.state != 0 && MsgBoxYesNo(IDS_CONTROL_NEEDS_LABEL) == IDYES) return;
    Unlabel(dialog, Device.state);
    return;
  }
  // The opposite case, a label on a passive device: Yes returns to the dialog, another answer
  // drops the label.
  if (Device.state == 0) {
    if (MsgBoxYesNo(IDS_PASSIVE_LOSES_LABEL) == IDYES) return;
    Unlabel(dialog, 0);
    return;
  }
  // The shared check allows 255, but a device's label ends at 254.
  if (label == MAX_LABEL) {
    MsgBoxSorry(IDS_DEVICE_LABEL_LIMITS);
    return;
  }
  if (DWORD(label) != b.label && DeviceLabelTaken(label)) {
    MsgBoxSorry(IDS_LABEL_IN_USE);
    return;
  }
  b.label = DWORD(label);
  long address = 0;
  // An unreadable address follows the label, which starts at 1 where addresses start at 0: label
  // 12 gives address 11.
  if (!ReadFieldNumber(dialog, DEV_ADDRESS, &address)) address = label - 1;
  b.address = WORD(address);
  if (Device.family == Family::Signal) {
    long relay = NO_ADDRESS;
    if (!ReadFieldNumber(dialog, DEV_BYPASS_ADDRESS, &relay)) relay = NO_ADDRESS;
    b.secondAddress = WORD(relay);
  }
  b.commandLetter = Device.letter;
  b.state = Device.state;
  if (Device.family == Family::Signal) {
    // Read from the controls because DeviceRadio does not record the manual mode for a signal.
    // Neither passive nor manual checked gives 3.
    BYTE mode = IsDlgButtonChecked(dialog, DEV_STATE_PASSIVE) == BST_CHECKED ? 0
                : IsDlgButtonChecked(dialog, DEV_MODE_MANUAL) == BST_CHECKED ? 1
                                                                             : 3;
    if (mode == 0 && b.address != NO_ADDRESS) mode = 3;
    b.controlMode = mode;
  } else if (Device.family == Family::Switch) {
    // Choosing On for a switch that opened as passive leaves its mode at 0; with an address set it
    // is saved as free.
    b.controlMode = Device.mode == 0 && b.address != NO_ADDRESS ? 3 : Device.mode;
  }
  EndDialog(dialog, 1);
}

// Restores what opening, the radio buttons or a refused OK may have changed in the buffer. The
// state and the pulse letter are held in Device until OK, so they need no restoring.
void CancelDevice(HWND dialog) {
  CellEditRecord& b = CellEditBuffer;
  b.label = Device.label;
  b.address = Device.address;
  if (Device.family != Family::Indep) b.controlMode = Device.controlMode;
  if (Device.family != Family::Switch) b.secondAddress = Device.secondAddress;
  if (Device.family == Family::Switch) b.electricBlock = Device.electricBlock;
  CloseEditDialog(dialog);
}

void DeviceRadio(HWND, int id, int notification) {
  if (notification != BN_CLICKED) return;
  switch (id) {
    case DEV_STATE_ON:
      Device.state = 1;
      break;
    case DEV_STATE_OFF:
      Device.state = 2;
      break;
    case DEV_STATE_PASSIVE:
      Device.state = 0;
      // A passive signal has no control mode; a passive turnout selects none.
      if (Device.family == Family::Signal) CellEditBuffer.controlMode = 0;
      if (Device.family == Family::Switch) Device.mode = 0;
      break;
    case DEV_MODE_FREE:
      Device.mode = 3;
      break;
    case DEV_MODE_ITINERARY:
      Device.mode = 2;
      break;
    case DEV_MODE_MANUAL:
      // A signal's manual control is left out because ValidateDevice looks at the control itself.
      if (Device.family == Family::Switch) Device.mode = 1;
      break;
    default:
      if (BYTE letter = PulseLetterOf(id)) Device.letter = letter;
  }
}

// This dialog has neither radio buttons nor a slider, so the command and scroll steps are null.
const EditDialogSteps SectionSteps = {OpenSection, ValidateSection, CancelSection, nullptr, nullptr, HELP_SECTION_EDIT};
const EditDialogSteps DetectorSteps = {[](HWND dialog, LPARAM initParam) {
                                         // Kept before the dialog can change it, for the cancel
                                         // step below.
                                         DetectorKeptLabel = CellEditBuffer.label;
                                         SetFieldNumber(dialog, DEV_LABEL, long(CellEditBuffer.label),
                                                        CellEditBuffer.label == 0);
                                         OpenEditDialog(dialog, initParam);
                                       },
                                       ValidateDetector,
                                       [](HWND dialog) {
                                         CellEditBuffer.label = DetectorKeptLabel;
                                         CloseEditDialog(dialog);
                                       },
                                       nullptr,
                                       nullptr,
                                       HELP_DETECTOR_EDIT};
// The opening step is the one place where a family is named; the shared steps then find it in
// Device.
const EditDialogSteps SignalSteps = {[](HWND d, LPARAM p) { OpenDevice(d, p, Family::Signal); },
                                     ValidateDevice,
                                     CancelDevice,
                                     DeviceRadio,
                                     nullptr,
                                     HELP_SIGNAL_EDIT};
const EditDialogSteps IndepSteps = {[](HWND d, LPARAM p) { OpenDevice(d, p, Family::Indep); },
                                    ValidateDevice,
                                    CancelDevice,
                                    DeviceRadio,
                                    nullptr,
                                    HELP_INDEP_DEVICE_EDIT};
const EditDialogSteps SwitchSteps = {[](HWND d, LPARAM p) { OpenDevice(d, p, Family::Switch); },
                                     ValidateDevice,
                                     CancelDevice,
                                     DeviceRadio,
                                     nullptr,
                                     HELP_SWITCH_EDIT};

}  // namespace

void RunDeviceDialog(HWND window, const char* name, DLGPROC proc, int column, int row) {
  // The range is tested before the grid is indexed. For a cell outside it the dialog still runs,
  // with the element type the buffer already had.
  if (column >= 0 && row >= 0 && column < GRID_COLUMNS && row < GRID_ROWS)
    CellEditBuffer.elementType = GridCell(column, row).elementType;
  RunEditDialog(window, name, proc, column, row);
}

INT_PTR CALLBACK SectionEditDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  return RunEditDialogSteps(SectionSteps, d, m, w, l);
}
INT_PTR CALLBACK DetectEditDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  return RunEditDialogSteps(DetectorSteps, d, m, w, l);
}
INT_PTR CALLBACK SignEditDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  return RunEditDialogSteps(SignalSteps, d, m, w, l);
}
INT_PTR CALLBACK IndepDevEditDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  return RunEditDialogSteps(IndepSteps, d, m, w, l);
}
INT_PTR CALLBACK SwitchEditDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  return RunEditDialogSteps(SwitchSteps, d, m, w, l);
}

// Sections and detectors skip RunDeviceDialog, so the buffer's element type stays as the caller
// left it.
void SectionEdit(HWND window, int column, int row) {
  RunEditDialog(window, "SECTIONEDIT", SectionEditDlgProc, column, row);
}
void DetectEdit(HWND window, int column, int row) {
  RunEditDialog(window, "DETECTEDIT", DetectEditDlgProc, column, row);
}
void SignEdit(HWND window, int column, int row) { RunDeviceDialog(window, "SIGNEDIT", SignEditDlgProc, column, row); }
void IndepDevEdit(HWND window, int column, int row) {
  RunDeviceDialog(window, "SPEEDIT", IndepDevEditDlgProc, column, row);
}
void SwitchEdit(HWND window, int column, int row) {
  RunDeviceDialog(window, "SWITCHEDIT", SwitchEditDlgProc, column, row);
}
