// The run-time items of the main menu and the popups found by their caption.
#include "ui/menus.h"

#include <cstdio>
#include <cstring>

#include "display/itineraries.h"
#include "display/itinerary_view.h"
#include "engine/devices.h"
#include "engine/train_sprites.h"
#include "model/layout_file.h"
#include "model/sections.h"
#include "resources/ids.h"
#include "model/trains.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/messages.h"
#include "display/grades.h"
#include "display/itinerary_text.h"
#include "ui/startup.h"
#include "ui/throttles.h"

// Popups of the main menu are found by comparing their captions with string resources, and their
// handles are kept in RunTimeMenus, which the two build functions then fill with one item per
// defined train or itinerary. FindRunTimeMenus must therefore run before either build. When such
// an item is chosen, the itinerary handlers read the number back from the start of the item's text
// and turn it into a table slot. Showing, editing and deleting share CurrentIti, ItineraryShown
// and ItineraryCount, and each success or failure also updates which menu entries are greyed.
HMENU RunTimeMenus[RUNTIME_MENUS] = {};
int MenuTrainCount = 0;

namespace {

constexpr int COLUMN_ITEMS = 20;

// The whole caption: "&Set a Train on Itinerary shown" alone is 31 characters.
constexpr int CAPTION_SIZE = 128;

// FALSE for a missing or empty string, so a lookup never runs with an empty caption. The buffer
// must hold CAPTION_SIZE characters, because that size is passed on regardless of the caller.
BOOL CaptionOf(UINT stringId, char* caption) {
  caption[0] = 0;
  return LoadStringA(ResourceInstance, stringId, caption, CAPTION_SIZE) > 0;
}

// Leaves text unset for a plain item or separator, so callers may read it only after TRUE. The
// text keeps its ampersand, which is why the string resource has to contain the same one.
BOOL IsPopupItem(HMENU menu, int pos, HMENU* sub, char* text) {
  *sub = GetSubMenu(menu, pos);
  if (!*sub) return FALSE;
  GetMenuStringA(menu, UINT(pos), text, CAPTION_SIZE, MF_BYPOSITION);
  return TRUE;
}

// Depth-first over three levels of popups; `enabling` ends the walk of a
// third-level list at its first plain item, as the enabling walk always did.
HMENU WalkForCaption(HMENU menu, const char* caption, int depth, BOOL enabling, UINT enable) {
  // An invalid handle gives -1 here, so the loop is skipped and the result is nullptr.
  int count = GetMenuItemCount(menu);
  for (int pos = 0; pos < count; pos++) {
    HMENU sub;
    char text[CAPTION_SIZE];
    if (!IsPopupItem(menu, pos, &sub, text)) {
      if (enabling && depth == 2) return nullptr;
      continue;
    }
    if (strcmp(text, caption) == 0) {
      // A popup has no command id, so it is switched by position in its parent. Any nonzero enable
      // greys it; MF_ENABLED is 0.
      if (enabling) EnableMenuItem(menu, UINT(pos), MF_BYPOSITION | (enable ? MF_GRAYED : MF_ENABLED));
      return sub;
    }
    // Depths 0, 1 and 2 are searched. A nullptr from a nested list ends only that list, and the
    // walk goes on with the next item here.
    if (depth < 2) {
      HMENU found = WalkForCaption(sub, caption, depth + 1, enabling, enable);
      if (found) return found;
    }
  }
  return nullptr;
}

// The five train submenus: caption, first id, anchor.
struct TrainMenuKind {
  int menu;  // index into RunTimeMenus
  WORD base;
};
// The index is the caption's string id less 70, matching how FindRunTimeMenus stores them. Each
// base is one below the first id because trains count from 1: train 1 gets base + 1. The row order
// matters, since BuildTrainMenus treats rows 3 and 4 specially.
const TrainMenuKind TrainMenus[] = {{75 - 70, CMD_EDIT_TRAIN - 1}, {76 - 70, CMD_PLACE_TRAIN - 1},
                                    {77 - 70, CMD_SET_TRAIN_ON_ITI - 1}, {78 - 70, CMD_THROTTLE_TRAIN - 1},
                                    {79 - 70, CMD_REMOVE_TRAIN - 1}};
// Parallel to TrainMenus. New items go in before the anchor item, so it stays last of them and
// must not be among the ids removed on a rebuild.
const WORD TrainAnchors[] = {CMD_NEW_TRAIN, 590, 680, CMD_THROTTLE_SHOW_ALL, CMD_REMOVE_ALL_TRAINS};

struct ItiMenuKind {
  int menu;
  WORD base, anchor;
};
// Slots count from 0, so here base is itself the first id: slot 4 in the first row gets 1104.
const ItiMenuKind ItiMenus[] = {{71 - 70, 1100, 1180}, {72 - 70, 1200, 1280}, {73 - 70, 1000, 1080}, {74 - 70, 1300, 1380}};

// k is the 1-based position among the items inserted. With 20 per column, items 21, 41 and 61 open
// a new one; the k > 1 test keeps the first item from doing so.
UINT ColumnBreak(int k) { return (k > 1 && (k - 1) % COLUMN_ITEMS == 0) ? MF_MENUBARBREAK : 0; }

}  // namespace

HMENU FindMenuPosByText(HMENU menu, UINT stringId) {
  char caption[CAPTION_SIZE];
  if (!menu || !CaptionOf(stringId, caption)) return nullptr;
  return WalkForCaption(menu, caption, 0, FALSE, 0);
}

HMENU EnableMenuByText(HMENU menu, UINT stringId, UINT enable) {
  char caption[CAPTION_SIZE];
  if (!menu || !CaptionOf(stringId, caption)) return nullptr;
  return WalkForCaption(menu, caption, 0, TRUE, enable);
}

// Every entry is overwritten, with null where a caption was not found, and a single miss makes the
// result FALSE.
BOOL FindRunTimeMenus(HMENU menu) {
  BOOL all = TRUE;
  for (int i = 0; i < RUNTIME_MENUS; i++) {
    RunTimeMenus[i] = FindMenuPosByText(menu, UINT(70 + i));
    if (!RunTimeMenus[i]) all = FALSE;
  }
  return all;
}

// All possible ids are removed first, not just those in use, so a rebuild leaves no stale or
// double entries. Removing an absent id merely fails.
void BuildTrainMenus() {
  for (const TrainMenuKind& m : TrainMenus)
    for (int t = 1; t <= MAX_TRAINS; t++) RemoveMenu(RunTimeMenus[m.menu], UINT(m.base + t), MF_BYCOMMAND);
  if (MainWindow) DrawMenuBar(MainWindow);
  int k = 0;
  for (int t = 1; TrainTable && t <= MAX_TRAINS; t++) {
    const TrainRecord& train = TrainTable[t];
    if (!TrainDefined(train)) continue;
    // Counts defined trains rather than using t, so gaps in the table do not upset the column
    // breaks.
    k++;
    char text[40];
    snprintf(text, sizeof text, "%2d (&%.16s)", t, train.name);
    UINT brk = ColumnBreak(k);
    for (int i = 0; i < 5; i++) {
      UINT flags = MF_BYCOMMAND | MF_STRING | brk;
      // The throttle entry is greyed until the train is placed, then ticked if its throttle window
      // exists. ThrottleWindows counts from 0, TrainTable from 1.
      if (i == 3) flags |= TrainPlaced(train) ? (ThrottleWindows[t - 1] ? MF_CHECKED : 0) : MF_GRAYED;
      if (i == 4 && !TrainPlaced(train)) flags |= MF_GRAYED;
      InsertMenuA(RunTimeMenus[TrainMenus[i].menu], TrainAnchors[i], flags, TrainMenus[i].base + t, text);
    }
  }
  if (MainWindow) DrawMenuBar(MainWindow);
  MenuTrainCount = k;
}

void BuildItineraryMenus() {
  for (const ItiMenuKind& m : ItiMenus)
    for (int s = 0; s < MAX_ITINERARIES; s++) RemoveMenu(RunTimeMenus[m.menu], UINT(m.base + s), MF_BYCOMMAND);
  ItineraryCount = 0;
  for (int s = 0; ItineraryTable && s < MAX_ITINERARIES; s++) {
    const ItineraryRecord* r = ItineraryTable[s];
    if (!r) continue;
    // Doubles as the position for ColumnBreak, so it has to be raised before the items are
    // inserted.
    ItineraryCount++;
    char text[48];
    // ItemNumber and the delete question depend on this layout. Slot 4 named Coast becomes " 5
    // (&Coast)": the number comes first and the name starts at offset 5.
    snprintf(text, sizeof text, "%2d (&%.31s)", s + 1, r->name);
    for (const ItiMenuKind& m : ItiMenus)
      InsertMenuA(RunTimeMenus[m.menu], m.anchor, MF_BYCOMMAND | MF_STRING | ColumnBreak(ItineraryCount),
                  UINT(m.base + s), text);
  }
  if (MainWindow) DrawMenuBar(MainWindow);
}

void UpdateModeMenus(HMENU menu) {
  EnableMenuByText(menu, 80, MF_ENABLED);
  const UINT state = DesignMode ? MF_GRAYED : MF_ENABLED;
  for (UINT id = 70; id <= 72; id++) EnableMenuByText(menu, id, state);
  // Only greyed here; leaving design mode does not enable it again, Shown does that once an
  // itinerary is displayed.
  if (DesignMode) EnableMenuItem(menu, CMD_HIDE_ALL_ITI, MF_BYCOMMAND | MF_GRAYED);
  CheckMenuItem(menu, CMD_SHOW_GRADES, MF_BYCOMMAND | (GradesShown ? MF_CHECKED : MF_UNCHECKED));
  if (!ManualMode && !AutoMode) {
    EnableMenuByText(menu, 74, MF_ENABLED);
  } else {
    // Takes back the enabling done at the top, so this entry is available only when neither manual
    // nor automatic mode is on.
    EnableMenuByText(menu, 80, MF_GRAYED);
    EnableMenuByText(menu, 74, MF_GRAYED);
  }
}

void RefreshGradeDisplay(HWND window) {
  if (GradesShown) return;
  RedrawGradeCells(window);
  CheckMenuItem(GetMenu(window), CMD_SHOW_GRADES, MF_BYCOMMAND | MF_UNCHECKED);
}

namespace {

void RecountItineraries() {
  ItineraryCount = 0;
  for (int s = 0; ItineraryTable && s < MAX_ITINERARIES; s++) ItineraryCount += ItineraryTable[s] != nullptr;
}

// The itineraries recounted, then the number (1..80) at the start of an
// item's text, 0 for none; the text in `text`.
int ItemNumber(HWND window, WORD id, char* text, int size) {
  RecountItineraries();
  text[0] = 0;
  if (GetMenuStringA(GetMenu(window), id, text, size, MF_BYCOMMAND) <= 0) return 0;
  int n = 0;
  // The leading blank of a one-digit number is skipped by the scan. Text that does not start with
  // a number in range counts as no itinerary.
  if (sscanf(text, "%d", &n) != 1 || n < 1 || n > MAX_ITINERARIES) return 0;
  return n;
}

// The slot whose record says it is slot n - 1, or -1.
int SlotOfNumber(int n) {
  for (int s = 0; ItineraryTable && s < MAX_ITINERARIES; s++)
    if (ItineraryTable[s] && ItineraryTable[s]->slot == n - 1) return s;
  return -1;
}

// To be called only after ShowItinerary has succeeded, since it marks an itinerary as shown and
// makes hiding available.
void Shown(HWND window) {
  HMENU menu = GetMenu(window);
  if (ManualMode || AutoMode || DeviceEditMode) EnableMenuByText(menu, 77, MF_ENABLED);
  EnableMenuByText(menu, 76, MF_GRAYED);
  EnableMenuItem(menu, CMD_HIDE_ALL_ITI, MF_BYCOMMAND | MF_ENABLED);
  ItineraryShown = TRUE;
}

void GreyHideAll(HWND window) { EnableMenuItem(GetMenu(window), CMD_HIDE_ALL_ITI, MF_BYCOMMAND | MF_GRAYED); }

}  // namespace

// TRUE only when the itinerary ends up displayed. FALSE covers foreign ids as well as failures
// already reported to the user.
BOOL OnShowItineraryCommand(HWND window, WORD id) {
  if (!((id >= CMD_SHOW_ITI && id <= CMD_SHOW_ITI + 80) || (id >= CMD_SHOW_ITI_DISPLAY && id <= CMD_SHOW_ITI_DISPLAY + 80)))
    return FALSE;
  char text[33];
  const int n = ItemNumber(window, id, text, sizeof text);
  if (!n) {
    CurrentIti = -1;
    return FALSE;
  }
  const int slot = n - 1;
  // The record must agree about its own slot, so a number read from the menu is not applied to a
  // different record.
  if (!ItineraryTable || !ItineraryTable[slot] || ItineraryTable[slot]->slot != slot) return FALSE;
  PolarityModeOff(window);
  HideShownItinerary(window);
  BuildDevLists();
  CurrentIti = slot;
  if (CheckItiByIndex(slot, 1)) {
    if (ShowItinerary(window, slot, 1, 1)) {
      Shown(window);
      return TRUE;
    }
    MsgBoxSorry(IDS_ITI_NOT_VALID);
    ItineraryTable[slot]->valid = 0;
    GreyHideAll(window);
    return FALSE;
  }
  // The check failed, so placed trains assigned to this itinerary are reported one by one and
  // detached; -1 means no itinerary.
  for (int t = 1; TrainTable && t <= MAX_TRAINS; t++) {
    if (!TrainPlaced(TrainTable[t]) || TrainTable[t].itinerary != slot) continue;
    MsgBoxTrainOffIti(t, slot);
    TrainTable[t].itinerary = -1;
  }
  DrawAllTrains();
  GreyHideAll(window);
  return FALSE;
}

BOOL OnDeleteItineraryCommand(HWND window, WORD id) {
  if (id < CMD_DELETE_ITI || id > CMD_DELETE_ITI + 80) return FALSE;
  char text[33];
  const int n = ItemNumber(window, id, text, sizeof text);
  if (!n) return FALSE;
  char sentence[128] = "", caption[64] = "", question[256];
  LoadStringA(ResourceInstance, IDS_ASK_DELETE_ITI, sentence, sizeof sentence);
  LoadStringA(ResourceInstance, IDS_PROGRAM_NAME, caption, sizeof caption);
  // Skips the number, bracket and ampersand: " 5 (&Coast)" yields "5: (Coast) ?" after the
  // sentence.
  snprintf(question, sizeof question, "%s %d: (%s ?", sentence, n, strlen(text) > 5 ? text + 5 : "");
  // Declining still returns TRUE, as the command has been dealt with.
  if (MessageBoxA(window, question, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return TRUE;
  LayoutModified = TRUE;
  const int slot = SlotOfNumber(n);
  if (slot < 0) return FALSE;
  // A record that a running train follows goes only once the traffic has stopped.
  for (int t = 1; TrainsRunning && TrainTable && t <= MAX_TRAINS; t++)
    if (TrainPlaced(TrainTable[t]) && TrainTable[t].itinerary == slot) PowerOff();
  // Hiding comes before the release, while the record still exists.
  if (CurrentIti == n - 1 && ItineraryShown) {
    HideShownItinerary(window);
    DrawAllTrains();
  }
  // Unplaced trains are cleared too, so none keeps the number of a released slot.
  for (int t = 1; TrainTable && t <= MAX_TRAINS; t++)
    if (TrainTable[t].itinerary == slot) TrainTable[t].itinerary = -1;
  ReleaseItinerary(slot);
  if (ItineraryCount > 0) ItineraryCount--;
  BuildSectList(0);
  return TRUE;
}

BOOL OnEditItineraryCommand(HWND window, WORD id) {
  if (id < CMD_EDIT_ITI || id > CMD_EDIT_ITI + 80) return FALSE;
  char text[33];
  const int n = ItemNumber(window, id, text, sizeof text);
  if (!n) {
    CurrentIti = -1;
    return FALSE;
  }
  CurrentIti = n - 1;
  LayoutModified = TRUE;
  const int slot = SlotOfNumber(n);
  if (slot < 0) return FALSE;
  // An editor already open is emptied and shows this itinerary.
  if (!OpenItiEditBox(ResourceInstance, window)) {
    MsgBoxWindow(IDS_CANNOT_CREATE_WINDOW);
    return TRUE;
  }
  PowerOff();
  WaitPumping(100);
  // Assigned again after the editor has opened and the wait is over, so that CurrentIti matches
  // the slot whose text is loaded next.
  CurrentIti = slot;
  SetItiTxt(slot);
  return TRUE;
}

// Unlike the menu command, this neither rebuilds the device lists nor checks the itinerary first,
// and a failure leaves the trains' assignments alone.
int SelectAndShowItinerary(int slot) {
  HWND window = MainWindow;
  PolarityModeOff(window);
  HideShownItinerary(window);
  CurrentIti = slot;
  if (ShowItinerary(window, slot, 1, 0)) {
    Shown(window);
    return 1;
  }
  MsgBoxSorry(IDS_ITI_NOT_VALID);
  if (ItineraryTable && slot >= 0 && slot < MAX_ITINERARIES && ItineraryTable[slot]) ItineraryTable[slot]->valid = 0;
  GreyHideAll(window);
  return 0;
}

// Returns 1 when the sections could be built, 0 after reporting that they could not. With quiet
// set, missing labels are supplied without asking.
int CheckLabelsAndSave(HWND window, BOOL quiet) {
  BuildDevLists();
  ClearSwitchFlags();
  if (HasUnlabelledDevices()) {
    BOOL label = quiet;
    if (!quiet) {
      char text[128] = "", caption[64] = "";
      LoadStringA(ResourceInstance, IDS_ASK_AUTO_LABELS, text, sizeof text);
      LoadStringA(ResourceInstance, IDS_CAP_NO_LABEL, caption, sizeof caption);
      label = MessageBoxA(window, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    // Refusing the labels does not stop the run; only a failed section build does. Labelling comes
    // first so that the build sees the new labels.
    if (label) AutoLabelDevices();
  }
  if (BuildSectList(0) != BUILD_OK) {
    MsgBoxFatal(IDS_DESIGN_INCOHERENCE);
    return 0;
  }
  return 1;
}
