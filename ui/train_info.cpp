/*
 * Runs the dialog that reports one train's speeds, status and place, and carries out its
 * itinerary, function and edit buttons. TrainInfo checks the number, and WM_INITDIALOG stores it
 * in Train, from which the button handlers reach the record in TrainTable. MakeTrainInfoTexts
 * derives the captions and flags from the train's own itinerary and the displayed one.
 * ItineraryAction asks it again at each press, so a new case has to be added in both places. The
 * itinerary and edit handlers end with SetTrainInfoText, which rebuilds the texts from the tables.
 * Itinerary display and train placement are reached through TrainInfoHooks.
 */
#include "ui/train_info.h"

#include <cstdio>
#include <cstring>

#include "display/cell_draw.h"
#include "display/itineraries.h"
#include "display/itinerary_view.h"
#include "display/layers.h"
#include "engine/driver_binding.h"
#include "engine/engine_hooks.h"
#include "engine/train_commands.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/roster.h"
#include "model/sections.h"
#include "resources/ids.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/device_dialogs.h"
#include "ui/menus.h"
#include "ui/messages.h"
#include "ui/startup.h"
#include "ui/train_dialogs.h"
#include "ui/train_sounds_dialog.h"

namespace {

constexpr int HelpTrainInfo = 225;
constexpr BYTE LocoNetKind = 3;
constexpr int Functions = 13;
constexpr COLORREF SetOnItiColour = RGB(0x4e, 0x0d, 0xa0);

// Button F0 + i: the byte (0 special, 1 special2) and the bit.
struct FunctionBit {
  int byte;
  int bit;
};
// Bits 1, 4 and 5 of byte 0 belong to no button, so that byte may be changed only through a mask.
// F1 is {0, 2}, mask 4 in special; F5 is {1, 0}, mask 1 in special2.
const FunctionBit FunctionBits[Functions] = {{0, 0}, {0, 2}, {0, 3}, {0, 6}, {0, 7}, {1, 0}, {1, 1},
                                             {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}};

// A resource string for use inside one expression: a temporary's s is gone at the end of the
// statement, so the pointer must not be kept. A string that fails to load becomes empty.
struct Text {
  char s[128];
  explicit Text(UINT id) {
    if (LoadStringA(ResourceInstance, id, s, sizeof s) <= 0) *s = 0;
  }
};

// Set by OpenTrainInfo before any button can be handled. It is one variable for the whole program,
// so two of these dialogs cannot be open on different trains.
int Train = 0;  // the train the dialog shows

// Numbers count from 1, so 0 ("no section") gives null like any other number out of range.
const SectionRecord* SectionOf(int number) {
  return number >= 1 && number <= MAX_SECTIONS ? &SectionTable[number - 1] : nullptr;
}

// Slots count from 0. Null covers -1, a missing table and an empty slot, so callers may pass -1
// unchecked.
const ItineraryRecord* ItineraryOf(int slot) {
  return ItineraryTable && slot >= 0 && slot < ITINERARY_TABLE_SIZE ? ItineraryTable[slot] : nullptr;
}

// The train's itinerary, -1 for none or for a slot left empty.
int OwnSlot(const TrainRecord& t) { return t.itinerary >= 0 && ItineraryOf(t.itinerary) ? t.itinerary : -1; }

UINT ModeText() { return ManualMode ? IDS_MANUAL_MODE : Parameters.SemiAuto ? IDS_SEMIAUTO_MODE : IDS_AUTOMATIC_MODE; }

// The order of the tests is the priority: the first state that applies is the one shown. Past the
// first two branches the train stands still although its target speed is not 0, and the rest looks
// for what holds it.
void StatusLine(const TrainRecord& t, char* out, size_t size) {
  if (t.speed != 0) {
    if (t.reversed)
      snprintf(out, size, "%s %s", Text(IDS_GOING_BACKWARDS).s, Text(ModeText()).s);
    else
      snprintf(out, size, "%s", Text(ModeText()).s);
  } else if (t.targetSpeed == 0) {
    if (t.reversed)
      snprintf(out, size, " %s %s", Text(IDS_PRESENTLY_STOPPED).s, Text(IDS_GOING_BACKWARDS).s);
    else
      snprintf(out, size, " %s ", Text(IDS_PRESENTLY_STOPPED).s);
  } else if (ManualMode || PendingManual) {
    // A pending change to manual already counts as manual here, whereas ModeText looks at
    // ManualMode alone.
    snprintf(out, size, "%s", Text(IDS_MANUAL_MODE).s);
  } else if (t.waitEvent > 0) {
    snprintf(out, size, "%s %d", Text(IDS_WAITING_EVENT).s, t.waitEvent);
  } else if (t.waitSectionLabel > 0) {
    // waitFlags is read as a train number only within 1..MAX_TRAINS; otherwise the line names the
    // section without a train.
    if (t.waitFlags >= 1 && t.waitFlags <= MAX_TRAINS)
      snprintf(out, size, "%s %d %s %d", Text(IDS_WAITING_TRAIN).s, t.waitFlags, Text(IDS_TO_BE_ON_SECTION).s,
               t.waitSectionLabel);
    else
      snprintf(out, size, "%s %s %d", Text(IDS_WAITING_TRAIN).s, Text(IDS_TO_BE_ON_SECTION).s, t.waitSectionLabel);
  } else if (t.waitUntil > 0) {
    snprintf(out, size, "%s", Text(IDS_WAITING_SCHEDULE).s);
  } else if (const SectionRecord* s = t.conflictSection ? SectionOf(t.conflictSection) : nullptr) {
    // n is the length the text needs, which may exceed what was written.
    int n = s->label ? snprintf(out, size, "%s (%d, %d) %s %d ", Text(IDS_WAITING_SECTION).s, s->endAX, s->endAY,
                                Text(IDS_LABEL_WORD).s, s->label)
                     : snprintf(out, size, "%s (%d, %d) %s ", Text(IDS_WAITING_SECTION).s, s->endAX, s->endAY,
                                Text(IDS_NO_LABEL_WORD).s);
    // Appending is allowed only when the first part fitted: with size 256 and n 40 the rest goes
    // to out + 40 with 216 bytes left. With n at or above size, out + n would lie outside the
    // buffer.
    if (n > 0 && size_t(n) < size) {
      if (s->occupiedBy)
        snprintf(out + n, size - size_t(n), "%s %d", Text(IDS_OCCUPIED_BY).s, s->occupiedBy);
      else if (s->reservedBy)
        snprintf(out + n, size - size_t(n), "%s %d", Text(IDS_RESERVED_BY).s, s->reservedBy);
    }
  } else if (t.routeSet > 0) {
    snprintf(out, size, "%s", Text(IDS_WAITING_SYNCHRO).s);
  } else {
    snprintf(out, size, "%s", Text(Parameters.SemiAuto ? IDS_SEMIAUTO_MODE : IDS_AUTOMATIC_MODE).s);
  }
}

void PlaceLine(const TrainRecord& t, char* out, size_t size) {
  if (const ItineraryRecord* iti = ItineraryOf(OwnSlot(t))) {
    // The stored name may fill all its ITI_NAME_SIZE bytes without a terminator; the extra zeroed
    // byte supplies one.
    char name[ITI_NAME_SIZE + 1] = {};
    memcpy(name, iti->name, ITI_NAME_SIZE);
    snprintf(out, size, "%s %d : %s", Text(IDS_ON_ITINERARY).s, t.itinerary + 1, name);
  } else if (t.sectionId >= 1 && t.sectionId <= 1023) {
    const SectionRecord& s = SectionTable[t.sectionId - 1];
    if (s.label)
      snprintf(out, size, "%s #%d %s %d ", Text(IDS_WITHOUT_ITINERARY).s, t.sectionId, Text(IDS_LABEL_WORD).s, s.label);
    else
      snprintf(out, size, "%s (%d, %d) %s ", Text(IDS_WITHOUT_ITINERARY).s, s.endAX, s.endAY, Text(IDS_NO_LABEL_WORD).s);
  } else {
    snprintf(out, size, "%s %s ", Text(IDS_WITHOUT_ITINERARY).s, "?");
  }
}

// CurrentIti alone does not mean that an itinerary is displayed; ItineraryShown must be set and
// the slot filled as well.
int ShownSlot() { return ItineraryShown && ItineraryOf(CurrentIti) ? CurrentIti : -1; }

// The display of the itinerary ended, with the menu items that go with it.
void EndItineraryDisplay() {
  // The hook runs while ItineraryShown and CurrentIti still hold the old display; they are cleared
  // after it.
  if (TrainInfoHooks.hideItineraries) TrainInfoHooks.hideItineraries();
  ItineraryShown = FALSE;
  CurrentIti = -1;
  HMENU menu = MainWindow ? GetMenu(MainWindow) : nullptr;
  if (!menu) return;
  EnableMenuByText(menu, IDS_MENU_SET_ON_ITI, MF_GRAYED);
  if (ManualMode || AutoMode || DeviceEditMode) EnableMenuByText(menu, IDS_MENU_PLACE_TRAIN, MF_ENABLED);
  EnableMenuItem(menu, CMD_HIDE_ALL_ITI, MF_BYCOMMAND | MF_GRAYED);
}

// The dialog out of the way while the user places the train with the mouse.
template <typename Place>
int PlaceHidden(HWND dlg, Place place) {
  // Hidden rather than closed: Place runs to its end before the dialog returns, whether or not the
  // train was placed.
  ShowWindow(dlg, SW_HIDE);
  FullRedrawPending = TRUE;
  if (MainWindow) InvalidateRect(MainWindow, nullptr, FALSE);
  int placed = place(Train);
  ShowWindow(dlg, SW_SHOW);
  return placed;
}

void MoveOnItinerary(HWND dlg) {
  int placed = PlaceHidden(dlg, [](int t) {
    return TrainInfoHooks.placeTrainOnItineraryByMouse ? TrainInfoHooks.placeTrainOnItineraryByMouse(t) : 0;
  });
  // CurrentIti is read after the placement, so a change made during it counts. A placement that
  // answers 0 leaves the train without an itinerary.
  TrainTable[Train].itinerary = static_cast<signed char>(placed ? CurrentIti : -1);
}

void ItineraryAction(HWND dlg) {
  TrainRecord& t = TrainTable[Train];
  TrainInfoTexts texts;
  MakeTrainInfoTexts(Train, &texts);
  if (OwnSlot(t) >= 0 && !texts.attachable) {
    const bool wasShown = t.itinerary == ShownSlot();
    t.itinerary = -1;
    if (wasShown) EndItineraryDisplay();
  } else if (texts.attachable) {
    if (texts.ownShown) {
      MoveOnItinerary(dlg);
    } else {
      // Setting the train on the itinerary must not alter its speeds: a limit of 60 and a target
      // of 40 are put back whatever the hook wrote. The refresh at the end of the function then
      // shows the restored values.
      const SHORT limit = t.effectiveLimit, target = t.targetSpeed;
      if (TrainInfoHooks.setTrainOnItinerary) TrainInfoHooks.setTrainOnItinerary(Train, CurrentIti, 0);
      SetTrainInfoText(dlg, Train);
      t.effectiveLimit = limit;
      t.targetSpeed = target;
      if (const ItineraryRecord* iti = ItineraryOf(CurrentIti)) {
        // wsprintfA writes at most 1024 bytes, terminator included, so text holds any result.
        char name[ITI_NAME_SIZE + 1] = {}, text[1100];
        memcpy(name, iti->name, ITI_NAME_SIZE);
        // Numbered from 1, as everywhere else the user sees it.
        wsprintfA(text, Text(IDS_TRAIN_SET_ON_ITI).s, Train, CurrentIti + 1, name);
        ShowPopMsg(text, SetOnItiColour);
      }
    }
  } else if (CurrentIti >= 0) {
    // The train has no itinerary and ShownSlot gave -1, yet CurrentIti still names a slot, so the
    // train is placed on that one.
    MoveOnItinerary(dlg);
  } else {
    int placed = PlaceHidden(dlg, [](int train) {
      return TrainInfoHooks.placeTrainByMouse ? TrainInfoHooks.placeTrainByMouse(train) : 0;
    });
    if (placed) t.itinerary = -1;
  }
  SetTrainInfoText(dlg, Train);
}

// The train's own itinerary comes first. With own slot 4 and 4 displayed, the display ends; with 7
// displayed, 4 is selected and shown. Without an own one, a displayed itinerary is hidden, and the
// menu opens only when there is none.
void ShowOrHide(HWND dlg) {
  TrainRecord& t = TrainTable[Train];
  const int shown = ShownSlot(), own = OwnSlot(t);
  if (own >= 0) {
    if (own == shown)
      EndItineraryDisplay();
    else if (TrainInfoHooks.selectAndShowItinerary)
      TrainInfoHooks.selectAndShowItinerary(own);
  } else if (shown >= 0) {
    EndItineraryDisplay();
  } else {
    int slot = ChooseItineraryMenu();
    if (slot >= 0) {
      CurrentIti = slot;
      if (TrainInfoHooks.showItinerary) TrainInfoHooks.showItinerary(slot);
    }
  }
  SetTrainInfoText(dlg, Train);
}

bool FunctionsOffered(const TrainRecord& t) {
  return (t.special & SPECIAL_HAS_FUNCTIONS) && CtrlDllModule && DriverKindCode(DriverInfo) == LocoNetKind &&
         ConnectionActive;
}

// Points into the train's record, so a write through it changes the table at once.
BYTE* FunctionByte(TrainRecord& t, int i) { return FunctionBits[i].byte ? &t.special2 : &t.special; }

// The group's height is measured before the box is destroyed, since the dialog shrinks by it plus
// 5: a 400 pixel dialog with a 60 pixel group becomes 335 high.
void RemoveFunctions(HWND dlg) {
  RECT group = {};
  HWND box = GetDlgItem(dlg, TI_FUNCTIONS);
  if (box) GetWindowRect(box, &group);
  for (int i = 0; i < Functions; i++) DestroyWindow(GetDlgItem(dlg, TI_F0 + i));
  if (box) DestroyWindow(box);
  RECT r;
  GetWindowRect(dlg, &r);
  SetWindowPos(dlg, nullptr, 0, 0, r.right - r.left, r.bottom - r.top - (group.bottom - group.top) - 5,
               SWP_NOMOVE | SWP_NOZORDER);
}

// The record is changed first, then the whole byte is saved in decimal, including bits that are no
// function.
void SwitchFunction(HWND dlg, int i) {
  TrainRecord& t = TrainTable[Train];
  BYTE* b = FunctionByte(t, i);
  const BYTE mask = BYTE(1 << FunctionBits[i].bit);
  if (IsDlgButtonChecked(dlg, TI_F0 + i) == BST_CHECKED)
    *b |= mask;
  else
    *b &= BYTE(~mask);
  char section[16], value[16];
  snprintf(section, sizeof section, "TRAIN%d", Train);
  snprintf(value, sizeof value, "%d", *b);
  WritePrivateProfileStringA(section, FunctionBits[i].byte ? "SPECIAL2" : "SPECIAL", value, WorkIniPath);
  // Both bytes travel in one number, special2 high: special2 = 3 and special = 5 give 773.
  if (DriverEntryPoints.WriteLocoSpefct)
    DriverEntryPoints.WriteLocoSpefct(t.locoAddress, t.special2 * 256 + t.special, 0, 0);
}

void OpenTrainInfo(HWND dlg, int train) {
  Train = train;
  SetTrainInfoText(dlg, train);
  TrainRecord& t = TrainTable[train];
  if (!FunctionsOffered(t)) {
    RemoveFunctions(dlg);
  } else {
    for (int i = 0; i < Functions; i++)
      CheckDlgButton(dlg, TI_F0 + i, (*FunctionByte(t, i) >> FunctionBits[i].bit) & 1 ? BST_CHECKED : BST_UNCHECKED);
  }
  // The position is handed over in cells of 20 pixels: client point (130, 45) is cell (6, 2). This
  // comes after RemoveFunctions, so the dialog already has its final size.
  POINT mouse;
  GetCursorPos(&mouse);
  if (MainWindow) ScreenToClient(MainWindow, &mouse);
  if (TrainInfoHooks.placeDlgNearCell) TrainInfoHooks.placeDlgNearCell(dlg, mouse.x / 20, mouse.y / 20);
}

}  // namespace

void MakeTrainInfoTexts(int train, TrainInfoTexts* out) {
  // Clearing matters: a case below that sets no action text or flag leaves it empty or FALSE, and
  // callers test for that.
  memset(out, 0, sizeof *out);
  const TrainRecord& t = TrainTable[train];
  StatusLine(t, out->status, sizeof out->status);
  PlaceLine(t, out->place, sizeof out->place);
  // Own 2 and shown 2 offers a move. Shown 5 with no own one, or with the train standing on 5,
  // offers setting it there. Own 2 and shown 5 otherwise changes only the show/hide caption.
  const int shown = ShownSlot(), own = OwnSlot(t);
  const auto set = [](char* to, UINT id) {
    Text text(id);
    memcpy(to, text.s, 63);
    to[63] = 0;
  };
  if (shown >= 0 && own == shown) {
    set(out->action, IDS_MOVE_ON_ITS_ITI);
    set(out->showHide, IDS_HIDE_ITINERARY);
    out->attachable = out->ownShown = TRUE;
  } else if (shown >= 0 && ((TrainInfoHooks.trainOnShownIti && TrainInfoHooks.trainOnShownIti(train)) ||
                            own < 0)) {
    set(out->action, IDS_SET_ON_THIS_ITI);
    set(out->showHide, IDS_HIDE_ITINERARY);
    out->attachable = TRUE;
  } else if (shown >= 0) {
    set(out->showHide, IDS_SHOW_ITINERARY);
  } else if (own >= 0) {
    set(out->action, IDS_LEAVE_ITI);
    set(out->showHide, IDS_SHOW_ITINERARY);
  } else {
    set(out->action, IDS_SET_ON_RAILWAY);
    set(out->showHide, IDS_SELECT_ITI);
  }
}

int SetTrainInfoText(HWND dlg, int train) {
  const TrainRecord& t = TrainTable[train];
  char title[200], name[sizeof t.name + 1] = {};
  memcpy(name, t.name, sizeof t.name);
  snprintf(title, sizeof title, "%s %d : %s", Text(IDS_TRAIN).s, train, name);
  SetWindowTextA(dlg, title);
  SetDlgItemInt(dlg, TI_ORDERED_SPEED, UINT(t.effectiveLimit), TRUE);
  SetDlgItemInt(dlg, TI_THROTTLE_SPEED, UINT(t.targetSpeed), TRUE);
  TrainInfoTexts texts;
  MakeTrainInfoTexts(train, &texts);
  SetDlgItemTextA(dlg, TI_STATUS, texts.status);
  SetDlgItemTextA(dlg, TI_PLACE, texts.place);
  // An empty text means that the button keeps the caption it has.
  if (*texts.action) SetDlgItemTextA(dlg, TI_ITI_ACTION, texts.action);
  SetDlgItemTextA(dlg, TI_SHOW_HIDE, texts.showHide);
  return texts.attachable;
}

// Answers -1 both when the menu cannot be created and when the user dismisses it.
int ChooseItineraryMenu() {
  HMENU menu = CreatePopupMenu();
  if (!menu) return -1;
  int listed = 0;
  for (int slot = 0; slot < ITINERARY_TABLE_SIZE; slot++) {
    const ItineraryRecord* iti = ItineraryOf(slot);
    if (!iti) continue;
    char name[ITI_NAME_SIZE + 1] = {}, text[64];
    memcpy(name, iti->name, ITI_NAME_SIZE);
    // The ampersand makes the name's first letter the menu key: slot 4 named "North" reads " 5
    // (&North)".
    snprintf(text, sizeof text, "%2d (&%s)", slot + 1, name);
    UINT flags = MF_STRING;
    // A new column starts after 20, 40 and 60 listed itineraries; empty slots do not count.
    if (listed == 20 || listed == 40 || listed == 60) flags |= MF_MENUBARBREAK;
    // Item ids are slot + 1: 0 is the answer of a dismissed menu.
    AppendMenuA(menu, flags, UINT_PTR(slot + 1), text);
    listed++;
  }
  POINT at;
  GetCursorPos(&at);
  // TPM_RETURNCMD makes the call return the chosen id instead of sending a command to MainWindow.
  int chosen = int(TrackPopupMenu(menu, TPM_RETURNCMD, at.x, at.y, 0, MainWindow, nullptr));
  DestroyMenu(menu);
  return chosen - 1;
}

INT_PTR CALLBACK TrainInfoDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      OpenTrainInfo(dlg, int(LOWORD(lParam)));
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // The thirteen function buttons need consecutive ids, F0 to F12, because the index is the
      // difference from TI_F0.
      if (id >= TI_F0 && id <= TI_F12) {
        SwitchFunction(dlg, id - TI_F0);
        return TRUE;
      }
      switch (id) {
        case TI_SHOW_HIDE:
          ShowOrHide(dlg);
          return TRUE;
        case TI_ITI_ACTION:
          ItineraryAction(dlg);
          return TRUE;
        case TI_EDIT:
          // Cleared first, so that a set flag afterwards comes from this run of the setup dialog.
          TrainDataChanged = FALSE;
          TrainSetup(MainWindow, Train);
          if (!ItineraryShown && TrainInfoHooks.hideItineraries) TrainInfoHooks.hideItineraries();
          ReloadTrainCars(Train);
          SetTrainInfoText(dlg, Train);
          return TRUE;
        case TD_AUDIO:
          TrainSounds(dlg, Train);
          return TRUE;
        case TD_HELP:
          ShowHelpContext(HelpTrainInfo);
          return TRUE;
        case IDOK:
        case IDCANCEL:  // Escape and the close box end it as Ok does
          RedrawThrottles();
          EndDialog(dlg, 1);
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

namespace {

// The itinerary display and the placements as the program's modules offer them.
void HideShown() {
  HideItineraries(MainWindow);
}
void ShowChosen(int slot) {
  ShowItinerary(MainWindow, slot, TRUE, FALSE);
}
int TrainOnShown(int train) { return Hooks.TrainOnShownIti ? Hooks.TrainOnShownIti(train) : 0; }
int SetOnItinerary(int train, int slot, int notify) { return SetTrainOnItinerary(train, slot, notify); }
int PlaceOnRailway(int train) {
  // The call's own result is not used; the answer is read from the train's record.
  PlaceTrainByMouse(MainWindow, train);
  return TrainTable[train].placed != 0;
}
int PlaceOnItinerary(int train) { return PlaceTrainOnItineraryByMouse(MainWindow, train); }
void SelectAndShow(int slot) { SelectAndShowItinerary(slot); }

}  // namespace

// The order must follow TrainInfoCalls. Several members share a signature, so a swapped pair such
// as SelectAndShow and ShowChosen would still compile.
TrainInfoCalls TrainInfoHooks = {HideShown,      SelectAndShow,    ShowChosen,       TrainOnShown,
                                 SetOnItinerary, PlaceOnRailway,   PlaceOnItinerary, PlaceDlgNearCell};

void TrainInfo(HWND window, int train) {
  // The handlers index TrainTable with this number without checking it again, so a number out of
  // range or a missing table has to end here.
  if (train < 1 || train > MAX_TRAINS || !TrainTable) return;
  RunLanguageDialog("TRAININFO", window, TrainInfoDlgProc, train);
}
