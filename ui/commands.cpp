// The main window's command dispatch and the mode switches.
#include "ui/command_ids.h"
#include "ui/commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "audio/audio_play.h"
#include "audio/audio_wav.h"
#include "audio/sound_events.h"
#include "display/itineraries.h"
#include "display/itinerary_view.h"
#include "display/printing.h"
#include "display/report.h"
#include "display/cell_draw.h"
#include "display/graphics.h"
#include "display/layers.h"
#include "engine/crossings.h"
#include "engine/devices.h"
#include "engine/driver_binding.h"
#include "engine/feedback.h"
#include "engine/polarity.h"
#include "engine/reservation.h"
#include "engine/train_commands.h"
#include "engine/train_laying.h"
#include "engine/train_sprites.h"
#include "engine/tick.h"
#include "model/layout_file.h"
#include "model/layout_reader.h"
#include "model/roster.h"
#include "model/sections.h"
#include "model/tables.h"
#include "model/trains.h"
#include "resources/ids.h"
#include "ui/main_window.h"
#include "ui/menus.h"
#include "ui/messages.h"
#include "display/grades.h"
#include "display/region_clipboard.h"
#include "display/symbol_panel.h"
#include "ui/train_info.h"
#include "display/itinerary_record.h"
#include "ui/panels.h"
#include "ui/parameters_dialog.h"
#include "ui/power_switch.h"
#include "ui/startup.h"
#include "ui/throttles.h"

// These four flags hold the current mode. Completed mode switches leave one of them set, while a
// request such as RequestDeviceEdit sets its own flag before the old one is cleared. All four
// clear means that the layout has not entered a mode yet, which SavedModes::Restore resolves by
// going to layout design.
BOOL DesignMode = FALSE;
BOOL DeviceEditMode = FALSE;
BOOL ManualMode = FALSE;
BOOL AutoMode = FALSE;
// The two pending flags remember which running mode was asked for while the live flags say
// something else. Save copies them into ManualMode and AutoMode for the time of the write, and
// FileOpen sets them from the modes it finds after loading.
BOOL PendingManual = FALSE;
BOOL PendingAuto = FALSE;
BOOL ItineraryCreateMode = FALSE;
BOOL GradeCreateMode = FALSE;
BOOL PolarityMode = FALSE;

BOOL SymbolPanelShown = FALSE;
BOOL GridShown = FALSE;
BOOL ControlPanelsShown = FALSE;
BOOL GradesShown = FALSE;
// TRUE from the start, so mode entries before the first successful FileOpen also refresh the grade
// display. FileOpen raises it around its own synchronous paint and lowers it before the posted
// mode command runs.
BOOL LayoutLoading = TRUE;
BOOL TracingOn = FALSE;
WORD StartBackgroundId = CMD_BG_CREAM;
HWND SymbolPanelWindow = nullptr;

std::atomic<BOOL> TrainsRunning{FALSE};
std::atomic<BOOL> TrackPowerOn{FALSE};
std::atomic<BOOL> ConnectionActive{FALSE};

namespace {
// A count and not a flag, because file commands nest: when an opened file is incoherent,
// OpenFailed sends CMD_FILE_NEW from inside FileOpen, the depth goes 1, 2, 1, and a waiting close
// is held until it is back to 0.
int FileCommandDepth = 0;
HWND CloseAskedOf = nullptr;  // the window whose closing waits for the file command
}  // namespace

// Puts the flags back without touching windows: the panel handle is dropped, not destroyed.
// ConnectionActive, TracingOn and LayoutLoading keep their values.
void ResetCommandState() {
  DesignMode = DeviceEditMode = ManualMode = AutoMode = FALSE;
  PendingManual = PendingAuto = ItineraryCreateMode = GradeCreateMode = PolarityMode = FALSE;
  SymbolPanelWindow = nullptr;
  SymbolPanelShown = GridShown = ControlPanelsShown = GradesShown = FALSE;
  TrainsRunning = FALSE;
  TrackPowerOn = FALSE;
}

namespace {

HMENU Menu(HWND w) { return GetMenu(w); }
void Check(HWND w, UINT id, BOOL on) { CheckMenuItem(Menu(w), id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); }
void Enable(HWND w, UINT id, BOOL on) { EnableMenuItem(Menu(w), id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); }
void EnableText(HWND w, UINT stringId, BOOL on) { EnableMenuByText(Menu(w), stringId, on ? MF_ENABLED : MF_GRAYED); }

void CloseAllThrottles() {
  for (int t = 1; t <= MAX_TRAINS; t++) CloseTrainThrottle(t);
}

// Panel n uses entry n - 1 of PanelPosTable. With clearOpenFlags FALSE the panels close but their
// open marks stay, as on a mode change; DeviceControl passes TRUE because there the user has put
// the panels away.
void CloseAllPanels(BOOL clearOpenFlags) {
  for (int n = 1; ControlWindowTable && n <= MAX_PANELS; n++) {
    ClosePanelWindow(n);
    if (clearOpenFlags && PanelPosTable) PanelPosTable[n - 1].open = 0;
  }
}

// InvalidateRect just queues a paint, so the flag is set first and is in place whenever WM_PAINT
// arrives.
void RequestRedraw(HWND w) {
  FullRedrawPending = TRUE;
  InvalidateRect(w, nullptr, FALSE);
}

// An existing panel is reused. SymbolPanelShown follows the handle, so a failed creation leaves it
// FALSE and ToggleSymbolPanel then leaves the menu item unmarked.
void ShowSymbolPanel(HWND w) {
  if (!SymbolPanelWindow) SymbolPanelWindow = CreateSymbolPanel(ProgramInstance, w);
  SymbolPanelShown = SymbolPanelWindow != nullptr;
  if (!SymbolPanelWindow) {
    MsgBoxWindow(IDS_CANNOT_CREATE_WINDOW);
    return;
  }
  ShowWindow(SymbolPanelWindow, SW_SHOW);
}

void HideSymbolPanel() {
  if (SymbolPanelWindow) {
    ShowWindow(SymbolPanelWindow, SW_HIDE);
    DestroyWindow(SymbolPanelWindow);
  }
  SymbolPanelWindow = nullptr;
  SymbolPanelShown = FALSE;
}

void HideGrades(HWND w) {
  GradesShown = FALSE;
  RedrawGradeCells(w);
  Check(w, CMD_SHOW_GRADES, FALSE);
}

void Wait(DWORD ms) { WaitPumping(ms); }

// ---- Mode switches -------------------------------------------------------------

void EnterLayoutDesign(HWND w, WORD, LPARAM) {
  // A repeated request does nothing. FileNew and FileOpen therefore clear the mode flags before
  // they post CMD_LAYOUT_DESIGN; with DesignMode still set, the title and panel would keep showing
  // the old layout.
  if (DesignMode) return;
  PowerOff();
  TrackPowerOn = FALSE;
  HideShownItinerary(w);
  PolarityModeOff(w);
  // The section attributes are copied before design work can change them, and RestoreSavedSections
  // puts them back when design is left. An older copy is freed first, and free accepts null. If no
  // copy can be made the process ends here, before the mode flags change.
  if (DeviceEditMode || ManualMode) {
    free(SavedSectionTable);
    SavedSectionTable = SaveSectTable();
    if (!SavedSectionTable) {
      timeEndPeriod(1);
      ExitProcess(UINT(-1));
    }
  }
  DeviceEditMode = PendingManual = PendingAuto = ManualMode = AutoMode = FALSE;
  DesignMode = TRUE;
  Check(w, CMD_LAYOUT_DESIGN, TRUE);
  for (UINT id : {CMD_DEVICE_EDIT, CMD_RUN_MANUAL, CMD_RUN_AUTO, CMD_RUN_SEMIAUTO}) Check(w, id, FALSE);
  Enable(w, CMD_SYMBOL_PANEL, TRUE);
  Check(w, CMD_SYMBOL_PANEL, TRUE);
  for (UINT s : {78u, 76u, 77u, 79u}) EnableText(w, s, FALSE);
  for (UINT id : {CMD_DEVICE_CONTROL, CMD_HIDE_ALL_ITI, CMD_POLARITY_SHOW, CMD_POLARITY_RESET, CMD_AUTO_LABELS})
    Enable(w, id, FALSE);
  SetModeTitle(w, IDS_MODE_DESIGN);
  DestroyPowerSwitch();
  CloseAllThrottles();
  CloseAllPanels(FALSE);
  if (LayoutLoading) UpdateWindow(w);
  ShowSymbolPanel(w);
  if (GridShown) Check(w, CMD_GRID, TRUE);
  BuildDevLists();
  if (LayoutLoading) RefreshGradeDisplay(w);
  InvalidateRect(w, nullptr, FALSE);
}

// Place (76) and Set-on-itinerary (77) by whether an itinerary is shown.
void EnableTrainPlacing(HWND w) {
  const BOOL shown = ItineraryCount > 0 && ItineraryShown;
  EnableText(w, 76, !shown);
  EnableText(w, 77, shown);
}

void MenusForRunOrEdit(HWND w) {
  Enable(w, CMD_SYMBOL_PANEL, FALSE);
  EnableText(w, 78, TRUE);
  EnableTrainPlacing(w);
  EnableText(w, 79, TRUE);
  Enable(w, CMD_DEVICE_CONTROL, TRUE);
}

// Uses up the saved copy: it is applied, freed and set to null, so a second call does nothing.
// Callers test DesignMode for this, so the call has to come before they clear that flag.
void RestoreSavedSections(HWND w) {
  if (!SavedSectionTable) return;
  RestoreSectAttr(SavedSectionTable);
  free(SavedSectionTable);
  SavedSectionTable = nullptr;
  RequestRedraw(w);
}

// A refused entry check (818, 854-856) leaves every mode flag as it was.
struct SavedModes {
  // The snapshot has to be built before the new mode's flags are written. For example, a refused
  // request for device editing from design comes back with design TRUE and edit FALSE.
  BOOL design, edit, manual, autoMode, pendingManual, pendingAuto;
  SavedModes() : design(DesignMode), edit(DeviceEditMode), manual(ManualMode), autoMode(AutoMode),
                 pendingManual(PendingManual), pendingAuto(PendingAuto) {}
  void Restore(HWND w) const {
    DesignMode = design;
    DeviceEditMode = edit;
    ManualMode = manual;
    AutoMode = autoMode;
    PendingManual = pendingManual;
    PendingAuto = pendingAuto;
    // A layout just opened has no mode yet: it is taken in layout design.
    if (!DesignMode && !DeviceEditMode && !ManualMode && !AutoMode) SendMessageA(w, WM_COMMAND, CMD_LAYOUT_DESIGN, 0);
  }
};

// First half of entering device editing: the checks and the power switch. CompleteDeviceEdit is
// the second half and does the actual change of menus, panels and flags.
void RequestDeviceEdit(HWND w, WORD, LPARAM) {
  if (DeviceEditMode) return;
  SavedModes before;
  DeviceEditMode = TRUE;
  ClipCursor(nullptr);
  // An existing power switch means that the entry checks were passed earlier, so they are not
  // repeated.
  if (!PowerSwitchWindow && !EnterRunningMode(w, 0)) {
    before.Restore(w);
    return;
  }
  PowerOff();
  // EnterRunningMode also returns 1 when the power switch could not be created. PowerOff has
  // nothing to send to in that case, so the second half is started directly.
  if (!PowerSwitchWindow) SendMessageA(w, WM_COMMAND, CMD_ENTER_DEVICE_EDIT, 0);
  // The polarity is computed once and then kept; PolaritySet stops a later entry from computing it
  // over again.
  if (!PolaritySet) {
    SetPolarity();
    PolaritySet = TRUE;
  }
}

void ShowGradesAndTrains() {
  ShowAllGrades();
  DrawAllTrains();
}

void CompleteDeviceEdit(HWND w, WORD, LPARAM) {
  // This must come before DesignMode is cleared below, since that flag tells whether a saved copy
  // of the sections is to be put back.
  if (DesignMode) RestoreSavedSections(w);
  DeviceEditMode = TRUE;
  ManualMode = AutoMode = DesignMode = FALSE;
  StopAllTrains();
  Check(w, CMD_LAYOUT_DESIGN, FALSE);
  Check(w, CMD_DEVICE_EDIT, TRUE);
  for (UINT id : {CMD_RUN_MANUAL, CMD_RUN_AUTO, CMD_RUN_SEMIAUTO}) Check(w, id, FALSE);
  MenusForRunOrEdit(w);
  Enable(w, CMD_HIDE_ALL_ITI, FALSE);
  for (UINT id : {CMD_POLARITY_SHOW, CMD_POLARITY_RESET, CMD_AUTO_LABELS}) Enable(w, id, TRUE);
  SetModeTitle(w, IDS_MODE_DEVICE_EDIT);
  HideSymbolPanel();
  if (LayoutLoading) {
    RefreshGradeDisplay(w);
    InvalidateRect(w, nullptr, FALSE);
  }
  ShowGradesAndTrains();
  BuildDevLists();
  LayoutDeviceControlWindows(w, 1);
}

// The setting goes into both ini files as a decimal number, 1 for semi-automatic and 0 for
// automatic, so the two stay in step.
void WriteSemiAuto() {
  char text[8];
  snprintf(text, sizeof text, "%d", int(Parameters.SemiAuto));
  WritePrivateProfileStringA("PARAMETERS", "SEMIAUTO", text, MainIniPath);
  WritePrivateProfileStringA("PARAMETERS", "SEMIAUTO", text, WorkIniPath);
}

// SemiAuto and the check marks of 855 and 856 to match.
void ChooseSemiAuto(HWND w, BOOL semi) {
  Parameters.SemiAuto = semi;
  Check(w, CMD_RUN_SEMIAUTO, semi);
  Check(w, CMD_RUN_AUTO, !semi);
}

// First half of entering a running mode. Automatic and semi-automatic share AutoMode and differ
// just in Parameters.SemiAuto, so that choice is stored before the test for a mode already active.
// Going from automatic to semi-automatic thus updates the marks, title and ini files and returns,
// without touching the power.
void RequestRunning(HWND w, WORD id, LPARAM) {
  const BOOL manual = id == CMD_RUN_MANUAL;
  if (!manual) {
    ChooseSemiAuto(w, id == CMD_RUN_SEMIAUTO);
    SetModeTitle(w, Parameters.SemiAuto ? IDS_MODE_SEMIAUTO : IDS_MODE_AUTO);
    WriteSemiAuto();
  }
  if (manual ? ManualMode : AutoMode) return;
  ClipCursor(nullptr);
  // Changing between manual and automatic switches the power off first. PowerOff waits for the
  // switch to handle the message, so this is finished before the snapshot is taken and the new
  // flags are written.
  if (PowerSwitchWindow && (manual ? AutoMode : ManualMode)) PowerOff();
  SavedModes before;
  ManualMode = manual;
  AutoMode = !manual;
  PendingManual = manual;
  PendingAuto = !manual;
  if (!PowerSwitchWindow && !EnterRunningMode(w, 0)) {
    before.Restore(w);
    return;
  }
  // Posted, not sent, so this handler returns before the switch acts on the command.
  if (PowerSwitchWindow) PostMessageA(PowerSwitchWindow, WM_COMMAND, CMD_POWER_ON, 0);
}

// Second half of entering a running mode. The flags must be settled before the closing call to
// StartRunning, because that function reads ManualMode to decide whether trains lose their
// itinerary.
void StartRunningMode(HWND w, WORD id, LPARAM) {
  const BOOL manual = id == CMD_START_MANUAL;
  if (!manual) {
    ChooseSemiAuto(w, id == CMD_START_SEMIAUTO);
    ShowAllGrades();
    BuildDevLists();
    LayoutDeviceControlWindows(w, 1);
  }
  ClipCursor(nullptr);
  // As in CompleteDeviceEdit, the sections are restored while DesignMode still says that design is
  // being left.
  if (DesignMode) RestoreSavedSections(w);
  PendingManual = ManualMode = manual;
  PendingAuto = AutoMode = !manual;
  DesignMode = DeviceEditMode = FALSE;
  HideSymbolPanel();
  Check(w, CMD_LAYOUT_DESIGN, FALSE);
  Check(w, CMD_DEVICE_EDIT, FALSE);
  if (manual) {
    Check(w, CMD_RUN_MANUAL, TRUE);
    Check(w, CMD_RUN_SEMIAUTO, FALSE);
    Check(w, CMD_RUN_AUTO, FALSE);
  }
  MenusForRunOrEdit(w);
  Enable(w, CMD_POLARITY_SHOW, FALSE);
  Enable(w, CMD_POLARITY_RESET, FALSE);
  Enable(w, CMD_AUTO_LABELS, TRUE);
  SetModeTitle(w, manual ? IDS_MODE_MANUAL : Parameters.SemiAuto ? IDS_MODE_SEMIAUTO : IDS_MODE_AUTO);
  if (!manual) WriteSemiAuto();
  if (LayoutLoading) {
    RefreshGradeDisplay(w);
    InvalidateRect(w, nullptr, FALSE);
  }
  if (manual) {
    ShowAllGrades();
    BuildDevLists();
    LayoutDeviceControlWindows(w, 1);
  }
  StartRunning();
}

// ---- Files ---------------------------------------------------------------------

// New and Open wait on messages; a close that comes meanwhile is carried out once they end.
struct FileCommandScope {
  // Built first in FileNew and FileOpen, so the destructor also runs on their early returns. The
  // close is posted, which lets the file command unwind completely before the window handles it.
  FileCommandScope() { FileCommandDepth++; }
  ~FileCommandScope() {
    if (--FileCommandDepth == 0 && CloseAskedOf) {
      PostMessageA(CloseAskedOf, WM_CLOSE, 0, 0);
    }
  }
};

// Running trains and the connection stopped before a new layout.
void StopTrainsAndConnection(HWND w) {
  // The flags are cleared here as well as through PowerOff, because PowerOff does nothing when
  // there is no power switch.
  if (TrainsRunning) {
    PowerOff();
    TrainsRunning = FALSE;
    TrackPowerOn = FALSE;
    Sleep(10);
  }
  if (ConnectionActive) {
    CallStopCtx();
    Check(w, CMD_CONNECT, FALSE);
    Enable(w, CMD_TRACING, FALSE);
    Sleep(10);
  }
}

void FileNew(HWND w, WORD, LPARAM) {
  FileCommandScope scope;
  // A changed layout whose save failed is kept.
  if (!StopRunningForFile(w)) return;
  StopTrainsAndConnection(w);
  ResetToEmptyLayout(w);
  RequestRedraw(w);
  LayoutModified = FALSE;
  GridShown = TRUE;
  ClearRunMarks();
  ResetScroll(w);
  FitLayoutWindow(w, 640, 440);
  // Layout design entered anew, so that the title and the panel follow the new layout.
  DesignMode = DeviceEditMode = ManualMode = AutoMode = FALSE;
  PostMessageA(w, WM_COMMAND, CMD_LAYOUT_DESIGN, 0);
}

void OpenFailed(HWND w, int result) {
  // An incoherent file may have filled part of the tables, so the empty layout is made at once
  // with SendMessage and the message follows.
  if (result == LOAD_INCOHERENT) {
    SendMessageA(w, WM_COMMAND, CMD_FILE_NEW, 0);
    MsgBoxFileAccess(IDS_INCOHERENT_FILE, nullptr);
    return;
  }
  if (result == LOAD_NO_MEMORY) {
    MsgBoxFileAccess(IDS_INSUFFICIENT_MEMORY, nullptr);
  } else {
    // The message needs LayoutPath, so it is shown before New is posted; New can replace the path
    // with NONAME.DAV through ResetToEmptyLayout.
    MsgBoxFileAccess(IDS_CANNOT_OPEN_FILE, LayoutPath);
  }
  PostMessageA(w, WM_COMMAND, CMD_FILE_NEW, 0);
}

void FileOpen(HWND w, WORD, LPARAM) {
  FileCommandScope scope;
  if (!StopRunningForFile(w)) return;
  RECT before{};
  GetWindowRect(w, &before);
  StopTrainsAndConnection(w);
  // Skipped when the file is already given. A negative result leaves here, before
  // ResetToEmptyLayout, so the present layout's tables are still in place, although its trains and
  // connection have been stopped.
  if (!LayoutFileGiven && SaveLayoutFile(w, 1, FALSE) < 0) return;
  ResetToEmptyLayout(w);
  ResetScroll(w);
  const int result = LoadLayoutFile(w);
  LayoutModified = FALSE;
  if (result < 0) {
    OpenFailed(w, result);
    return;
  }
  // Puts the window back at the corner it had before the load. SWP_NOSIZE makes the two zeros for
  // width and height count for nothing, so the size now in force stays.
  SetWindowPos(w, nullptr, before.left, before.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  HCURSOR busy = LoadCursorA(ProgramInstance, "WORKCUR");
  HCURSOR previous = SetCursor(busy);
  Check(w, CMD_GRID, GridShown);
  Check(w, CMD_TRAIN_MARKER, TrainMarkerShown);
  for (UINT id : {CMD_LAYOUT_DESIGN, CMD_DEVICE_EDIT, CMD_RUN_SEMIAUTO, CMD_RUN_AUTO, CMD_SYMBOL_PANEL, CMD_RUN_MANUAL,
                  CMD_SHOW_GRADES, CMD_DEVICE_CONTROL})
    Check(w, id, FALSE);
  Enable(w, CMD_SYMBOL_PANEL, FALSE);
  for (UINT s : {78u, 76u, 77u, 79u}) EnableText(w, s, FALSE);
  Enable(w, CMD_DEVICE_CONTROL, FALSE);
  Enable(w, CMD_AUTO_LABELS, FALSE);
  // UpdateWindow paints at once, so the first picture of the new layout is drawn with
  // LayoutLoading set; it is lowered again right after.
  LayoutLoading = TRUE;
  FullRedrawPending = TRUE;
  ItineraryCreateMode = GradeCreateMode = GradesShown = FALSE;
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
  LayoutLoading = FALSE;

  // The mode flags now hold what the load left in them. A layout with ManualMode set gives
  // PendingManual TRUE and next = CMD_DEVICE_EDIT: it opens in device editing and the running mode
  // is just remembered. The flags are then cleared so that the posted command is not dismissed as
  // already done.
  WORD next = CMD_LAYOUT_DESIGN;
  if (DeviceEditMode) next = CMD_DEVICE_EDIT;
  if (ManualMode) PendingManual = TRUE, next = CMD_DEVICE_EDIT;
  if (AutoMode) PendingAuto = TRUE, next = CMD_DEVICE_EDIT;
  DesignMode = DeviceEditMode = ManualMode = AutoMode = FALSE;
  PostMessageA(w, WM_COMMAND, next, 0);

  if (!PolaritySet) {
    SetPolarity();
    PolaritySet = TRUE;
  }
  // The clips of the previous layout are freed before the new ones are loaded.
  AudioPlayer.FreeAllClips();
  AudioLoader.LoadAllSounds();
  if (CtrlDllName[0] && ConnectionAtSave && !ConnectionActive) {
    if (MsgBoxYesNo(IDS_ASK_CONNECT) == IDYES) {
      Check(w, CMD_CONNECT, TRUE);
      Enable(w, CMD_TRACING, TRUE);
      // Connect is a toggle, so sending this with a connection already active would stop it; the
      // test on ConnectionActive above prevents that. Connect also sets the two menu items again
      // from the real result, which undoes the marks if opening fails.
      SendMessageA(w, WM_COMMAND, CMD_CONNECT, 0);
    } else {
      Check(w, CMD_CONNECT, FALSE);
      Enable(w, CMD_TRACING, FALSE);
    }
  }
  LayoutLoading = FALSE;
  LayoutModified = FALSE;
  SetCursor(previous);
  DestroyCursor(busy);
}

void Save(HWND w, WORD id, LPARAM) {
  PolarityModeOff(w);
  HideShownItinerary(w);
  PowerOff();
  TrackPowerOn = FALSE;
  // The live flags take the pending values while the file is written. With PendingAuto TRUE,
  // SaveLayoutFile runs with AutoMode TRUE and DeviceEditMode FALSE; afterwards AutoMode is FALSE
  // and DeviceEditMode TRUE, because the power is off and the program is back in editing. In
  // design, DesignMode stays as it is.
  AutoMode = PendingAuto;
  ManualMode = PendingManual;
  if (AutoMode || ManualMode) DeviceEditMode = FALSE;
  // A layout never saved goes through the Save As dialog.
  const BOOL noDialog = id == CMD_FILE_SAVE && LayoutHasFile();
  const int result = SaveLayoutFile(w, noDialog ? 2 : 0, noDialog);
  AutoMode = ManualMode = FALSE;
  if (!DesignMode) DeviceEditMode = TRUE;
  if (result < 0) {
    // On failure LayoutModified is left alone, so the layout still counts as unsaved.
    LastSaveResult = -4;
    MsgBoxFileAccess(IDS_FILE_NOT_SAVED, nullptr);
    DrawAllTrains();
    return;
  }
  LastSaveResult = 1;
  LayoutModified = FALSE;
  SetModeTitle(w, DesignMode ? IDS_MODE_DESIGN : IDS_MODE_DEVICE_EDIT);
  DrawAllTrains();
}

// ---- Other commands ------------------------------------------------------------

void Exit(HWND w, WORD, LPARAM) { SendMessageA(w, WM_DESTROY, 0, 0); }

// Cancel depends on the mode: in design it frees the mouse and drops the symbol being carried, if
// a hook for that is set; otherwise it asks the power switch, if there is one, to turn off.
void Cancel(HWND w, WORD, LPARAM) {
  if (DesignMode) {
    ClipCursor(nullptr);
    SetCursor(MainDefaultCursor);
    MainCurrentCursor = MainDefaultCursor;
    if (MainHooks.dropSymbol) MainHooks.dropSymbol();
  } else if (PowerSwitchWindow) {
    PostMessageA(PowerSwitchWindow, WM_COMMAND, CMD_POWER_OFF, 0);
  }
}

void ConfigurePrinter(HWND w, WORD, LPARAM) {
  PowerOff();
  TrackPowerOn = FALSE;
  ChoosePrinter(w);
}

void Print(HWND w, WORD, LPARAM) {
  PowerOff();
  TrackPowerOn = FALSE;
  PrintLayout(w);
}

void GlobalInfo(HWND w, WORD, LPARAM) { ShowGlobalInfo(ResourceInstance, w); }
void AutoLabels(HWND, WORD, LPARAM) { AutoLabelDevices(); }

void ToggleGrid(HWND w, WORD, LPARAM) {
  GridShown = !GridShown;
  Check(w, CMD_GRID, GridShown);
  RequestRedraw(w);
}

void ToggleTrainMarker(HWND w, WORD, LPARAM) {
  TrainMarkerShown = !TrainMarkerShown;
  Check(w, CMD_TRAIN_MARKER, TrainMarkerShown);
  PreviousSelectedTrain = SelectedTrain;
  DrawTrain(SelectedTrain);
  DrawTrain(SelectedTrain);
}

void ViewSize(HWND w, WORD id, LPARAM) {
  // The row is the distance from CMD_SIZE_640, so the rows must follow the order of the ids and
  // cover the whole range in Commands. CMD_SIZE_640 + 2 gives 1024 by 680.
  static const int sizes[][2] = {{640, 440}, {800, 560}, {1024, 680}, {1280, 940}, {1600, 1120}};
  SetLayoutViewSize(w, sizes[id - CMD_SIZE_640][0], sizes[id - CMD_SIZE_640][1]);
}

void RefreshDisplay(HWND w, WORD, LPARAM) {
  SendMessageA(w, WM_HSCROLL, SB_PAGELEFT, 0);
  SendMessageA(w, WM_VSCROLL, SB_PAGEUP, 0);
  ResetScroll(w);
  RequestRedraw(w);
}

void About(HWND w, WORD, LPARAM) { DialogBoxParamA(ResourceInstance, "AboutBox", w, AboutDlgProc, 0); }
void ParametersBox(HWND w, WORD, LPARAM) { DialogBoxParamA(ResourceInstance, "Parameters", w, ParametersDlgProc, 0); }
void TrainInformation(HWND w, WORD, LPARAM) {
  TrainInfo(w, SelectedTrain);
}
void CopyLayout(HWND w, WORD, LPARAM) {
  CopyLayoutToClip(w);
}

void CreateItinerary(HWND w, WORD, LPARAM) {
  if (PowerSwitchWindow) {
    PowerOff();
    Wait(100);
  }
  PolarityModeOff(w);
  HideShownItinerary(w);
  // The first empty slot is recorded into: with slots 0 and 1 in use, recording starts in slot 2.
  // A full table, or no table at all, falls through to the message.
  for (int s = 0; ItineraryTable && s < MAX_ITINERARIES; s++) {
    if (ItineraryTable[s]) continue;
    BeginItiRecording(s);
    InvalidateRect(w, nullptr, FALSE);
    // The pause gives the queued paint time to run, so that the trains are drawn on top of it and
    // not wiped out by it. The same pair of calls ends several handlers below.
    Wait(50);
    DrawAllTrains();
    return;
  }
  MsgBoxTooMuch(IDS_TOO_MANY_ITI);
}

void HideAllItineraries(HWND w, WORD, LPARAM) {
  HideShownItinerary(w);
  Wait(50);
  DrawAllTrains();
}

void CreateGradeCommand(HWND w, WORD, LPARAM) {
  PolarityModeOff(w);
  Check(w, CMD_SHOW_GRADES, TRUE);
  PowerOff();
  HideShownItinerary(w);
  GradeCreateMode = TRUE;
  // The window is repainted at once, with its background erased, before the grades are drawn; a
  // paint left in the queue would come later and cover them.
  InvalidateRect(w, nullptr, TRUE);
  UpdateWindow(w);
  GradesShown = TRUE;
  ShowAllGrades();
  CreateGrade(w);
  Wait(50);
  DrawAllTrains();
}

void ShowGrades(HWND w, WORD, LPARAM) {
  PolarityModeOff(w);
  if (!GradesShown) {
    // A shown itinerary is taken away before the grades appear, so the two displays do not
    // overlap.
    HideShownItinerary(w);
    GradesShown = TRUE;
    ShowAllGrades();
    Check(w, CMD_SHOW_GRADES, TRUE);
  } else {
    HideGrades(w);
  }
  Wait(50);
  DrawAllTrains();
}

void EraseGrades(HWND w, WORD, LPARAM) {
  if (MsgBoxYesNo(IDS_ASK_ERASE_GRADES) != IDYES) return;
  RedrawGradeCells(w);
  EraseAllGrades();
  Check(w, CMD_SHOW_GRADES, FALSE);
  GradesShown = FALSE;
  InvalidateRect(w, nullptr, FALSE);
  Wait(50);
  DrawAllTrains();
}

void ToggleSymbolPanel(HWND w, WORD, LPARAM) {
  if (SymbolPanelWindow)
    HideSymbolPanel();
  else
    ShowSymbolPanel(w);
  // The mark is taken from SymbolPanelShown, not from the request, so it stays off when the panel
  // could not be created.
  Check(w, CMD_SYMBOL_PANEL, SymbolPanelShown);
}

void Background(HWND w, WORD id, LPARAM) {
  PreviousBackgroundId = BackgroundId;
  BackgroundId = id;
  BOOL checked = TRUE;
  if (id == CMD_BG_CLIPBOARD) {
    ResetScroll(w);
    HBITMAP picture = BackgroundFromClip(w);
    if (picture) {
      BITMAP b{};
      GetObjectA(picture, sizeof b, &b);
      // Never wider than the grid, whatever the picture's size.
      GridWidth = std::min(GRID_COLUMNS, std::max<int>(GridWidth, b.bmWidth / 20));
      GridHeight = std::min(GRID_ROWS, std::max<int>(GridHeight, b.bmHeight / 20));
      FitLayoutWindow(w, GridWidth * 20, GridHeight * 20);
      // BackgroundPicture owns its bitmap. The old one is deleted once the new one is in hand, so
      // a clipboard without a picture does not cost the user the old bitmap.
      if (BackgroundPicture) DeleteObject(BackgroundPicture);
      BackgroundPicture = picture;
    } else {
      checked = FALSE;
    }
  }
  for (WORD b = CMD_BG_GRASS; b <= CMD_BG_CLIPBOARD; b++) Check(w, b, b == id && checked);
  RequestRedraw(w);
}

void Connect(HWND w, WORD, LPARAM) {
  if (!ConnectionActive) {
    if (!CtrlDllName[0]) return;
    // The driver gets the address of a local copy, so whatever it writes there does not reach
    // RememberedComPort. A return other than 1 counts as not connected, and the menu follows that
    // result.
    SHORT com = RememberedComPort;
    ConnectionActive = CallOpenCtx(&com) == 1;
    Check(w, CMD_CONNECT, ConnectionActive);
    Enable(w, CMD_TRACING, ConnectionActive);
  } else {
    CallStopCtx();
    Check(w, CMD_CONNECT, FALSE);
    Enable(w, CMD_TRACING, FALSE);
  }
}

void DeviceControl(HWND w, WORD, LPARAM) {
  if (ControlPanelsShown) {
    ControlPanelsShown = FALSE;
    Check(w, CMD_DEVICE_CONTROL, FALSE);
    CloseAllPanels(TRUE);
    return;
  }
  // Counts the entries with a nonzero label, gaps included: labels 5, 0, 7 followed by zeros give
  // 2. A list that is null counts as 0.
  auto count = [](const DeviceLabelEntry* list) {
    int n = 0;
    for (int i = 0; list && i < LABEL_LIST_SIZE; i++) n += list[i].label != 0;
    return n;
  };
  SignalLabelCount = count(SignalLabelList);
  SwitchLabelCount = count(SwitchLabelList);
  IndepDevLabelCount = count(IndepDevLabelList);
  // Without a single labelled device there is nothing to show, so the command ends with the menu
  // item unmarked and ControlPanelsShown still FALSE.
  if (!SignalLabelCount && !SwitchLabelCount && !IndepDevLabelCount) return;
  Check(w, CMD_DEVICE_CONTROL, TRUE);
  ControlPanelsShown = TRUE;
  LayoutDeviceControlWindows(w, 1);
}

void Tracing(HWND w, WORD, LPARAM) {
  if (!ConnectionActive || !DriverEntryPoints.CtrlTrace) return;
  if (TracingOn) {
    DriverEntryPoints.CtrlTrace("", 0);
    TracingOn = FALSE;
    Check(w, CMD_TRACING, FALSE);
  } else if (!DriverEntryPoints.CtrlTrace("", 1)) {
    MsgBoxWindow(IDS_NO_TRACE_FILE);
  } else {
    Check(w, CMD_TRACING, TRUE);
    TracingOn = TRUE;
  }
}

void PolarityShow(HWND w, WORD, LPARAM) {
  if (PolarityMode)
    PolarityModeOff(w);
  else
    PolarityModeOn(w);
}
void PolarityResetCommand(HWND w, WORD, LPARAM) { PolarityModeReset(w); }

void Region(HWND w, WORD id, LPARAM) {
  // Relies on the numeric order of the ids: those up to CMD_REGION_CANCEL belong to copying and
  // cutting, the later ones in the range to pasting.
  if (id <= CMD_REGION_CANCEL) {
    CopyCutRegion(w, id);
  } else {
    PasteRegion(w, id);
  }
  InvalidateRect(w, nullptr, FALSE);
}

void ItineraryPopup(HWND, WORD id, LPARAM) {
  ItiPopupCommand(id);
}

void Language(HWND w, WORD id, LPARAM) {
  static const char* const libraries[] = {"kolv_enu.dll", "kolv_deu.dll", "kolv_fra.dll"};
  static const char* const names[] = {"English", "German", "French"};
  // The menu ids and both arrays share one order. CMD_LANG_ENGLISH + 1 gives k = 1, so
  // kolv_deu.dll goes to the ini file and German to the registry. The resources already loaded are
  // not exchanged here; the message announces the choice for the next start.
  const int k = id - CMD_LANG_ENGLISH;
  for (int i = 0; i < 3; i++) Check(w, CMD_LANG_ENGLISH + i, i == k);
  WritePrivateProfileStringA("DLL", "CTRLLANG", libraries[k], MainIniPath);
  WriteRegString("Language", names[k]);
  char text[256] = "", caption[256] = "";
  LoadStringA(ResourceInstance, IDS_NEXT_LANGUAGE, text, 255);
  LoadStringA(ResourceInstance, IDS_CAP_RESTART, caption, 255);
  MessageBoxA(w, text, caption, MB_ICONINFORMATION);
}

void ContextHelp(HWND, WORD, LPARAM) {
  HelpCursorMode = 1;
  if (HelpCursor) SetCursor(HelpCursor);
}

void HelpF1(HWND, WORD, LPARAM) { ShowHelpContext(LastMenuItemId ? HelpContextMap(LastMenuItemId) : HelpContextId); }
void HelpIndex(HWND w, WORD, LPARAM) { CallHtmlHelp(w, HelpFilePath, HH_DISPLAY_TOC, 0); }
void UsingHelp(HWND w, WORD, LPARAM) { CallHtmlHelp(w, "WINDOWS.CHM", HH_DISPLAY_TOC, 0); }
void HardwareHelp(HWND, WORD, LPARAM) { ShowHelpContext(550); }
void DebugBox(HWND, WORD, LPARAM) {
  if (DebugBoxWindow)
    CloseDebugBox();
  else
    OpenDebugBox();
}
void TestMessage(HWND, WORD, LPARAM) { ShowPopHint("Test: This is a quite long Test Message..."); }
void Nothing(HWND, WORD, LPARAM) {}

BOOL DeleteItinerary(HWND w, WORD id) {
  // FALSE tells OnMainCommand that the id was not for this handler, and the search goes on.
  if (!OnDeleteItineraryCommand(w, id)) return FALSE;
  if (ItineraryShown) {
    HideShownItinerary(w);
    DrawAllTrains();
  }
  return TRUE;
}

BOOL ThrottleCommand(HWND w, WORD id) { return OnThrottleCommand(w, id); }

// Tried in this order before the Commands table. The first handler that returns TRUE ends the
// dispatch, so an id claimed here does not reach a row below.
const RangeHandler RangeHandlers[] = {
    {ThrottleCommand},
    {OnShowItineraryCommand},
    {OnEditItineraryCommand},
    {DeleteItinerary},
    {OnTrainCommand},
};

// Both ends of a row's range are included, and the first row that fits wins. A handler with a
// range must cope with every id in it, and several compute an index or a mode from the id, so
// renumbering ids can break a row without a compile error. CMD_NONE has its own empty handler,
// which keeps it from DefWindowProcA.
const CommandEntry Commands[] = {
    {CMD_CONFIGURE_PRINTER, CMD_CONFIGURE_PRINTER, ConfigurePrinter},
    {CMD_PRINT, CMD_PRINT, Print},
    {CMD_CANCEL, CMD_CANCEL, Cancel},
    {CMD_GLOBAL_INFO, CMD_GLOBAL_INFO, GlobalInfo},
    {CMD_AUTO_LABELS, CMD_AUTO_LABELS, AutoLabels},
    {CMD_SIZE_640, CMD_SIZE_1600, ViewSize},
    {CMD_ABOUT, CMD_ABOUT, About},
    {CMD_PARAMETERS, CMD_PARAMETERS, ParametersBox},
    {CMD_HELP_F1, CMD_HELP_F1, HelpF1},
    {CMD_TRAIN_INFO, CMD_TRAIN_INFO, TrainInformation},
    {CMD_COPY_LAYOUT, CMD_COPY_LAYOUT, CopyLayout},
    {CMD_REFRESH_DISPLAY, CMD_REFRESH_DISPLAY, RefreshDisplay},
    {CMD_FILE_NEW, CMD_FILE_NEW, FileNew},
    {CMD_FILE_OPEN, CMD_FILE_OPEN, FileOpen},
    {CMD_FILE_SAVE_AS, CMD_FILE_SAVE_AS, Save},
    {CMD_FILE_SAVE, CMD_FILE_SAVE, Save},
    {CMD_DEVICE_EDIT, CMD_DEVICE_EDIT, RequestDeviceEdit},
    {CMD_ENTER_DEVICE_EDIT, CMD_ENTER_DEVICE_EDIT, CompleteDeviceEdit},
    {CMD_EXIT, CMD_EXIT, Exit},
    {CMD_CONNECT, CMD_CONNECT, Connect},
    {CMD_DEVICE_CONTROL, CMD_DEVICE_CONTROL, DeviceControl},
    {CMD_GRID, CMD_GRID, ToggleGrid},
    {CMD_TRAIN_MARKER, CMD_TRAIN_MARKER, ToggleTrainMarker},
    {CMD_LAYOUT_DESIGN, CMD_LAYOUT_DESIGN, EnterLayoutDesign},
    {CMD_CREATE_ITI, CMD_CREATE_ITI, CreateItinerary},
    {CMD_HIDE_ALL_ITI, CMD_HIDE_ALL_ITI, HideAllItineraries},
    {CMD_CREATE_GRADE, CMD_CREATE_GRADE, CreateGradeCommand},
    {CMD_SHOW_GRADES, CMD_SHOW_GRADES, ShowGrades},
    {CMD_ERASE_GRADES, CMD_ERASE_GRADES, EraseGrades},
    {CMD_SYMBOL_PANEL, CMD_SYMBOL_PANEL, ToggleSymbolPanel},
    {CMD_START_AUTO, CMD_START_SEMIAUTO, StartRunningMode},
    {CMD_BG_GRASS, CMD_BG_CLIPBOARD, Background},
    {CMD_RUN_MANUAL, CMD_RUN_AUTO, RequestRunning},
    {CMD_DEBUG_BOX, CMD_DEBUG_BOX, DebugBox},
    {CMD_TEST_MESSAGE, CMD_TEST_MESSAGE, TestMessage},
    {CMD_REGION_COPY, CMD_REGION_ABORT, Region},
    {CMD_ITI_CONTINUE, CMD_ITI_ABANDON, ItineraryPopup},
    {CMD_TRACING, CMD_TRACING, Tracing},
    {CMD_POLARITY_SHOW, CMD_POLARITY_SHOW, PolarityShow},
    {CMD_POLARITY_RESET, CMD_POLARITY_RESET, PolarityResetCommand},
    {CMD_HELP_INDEX, CMD_HELP_INDEX, HelpIndex},
    {CMD_CONTEXT_HELP, CMD_CONTEXT_HELP, ContextHelp},
    {CMD_USING_HELP, CMD_USING_HELP, UsingHelp},
    {CMD_HW_REQUIREMENTS, CMD_HW_REQUIREMENTS, HardwareHelp},
    {CMD_LANG_ENGLISH, CMD_LANG_FRENCH, Language},
    {CMD_NONE, CMD_NONE, Nothing},
};

}  // namespace

// Trains count from 1 and the window table from 0. A number out of range or a train without a
// throttle is ignored, and the cleared slot makes a second call harmless.
void CloseTrainThrottle(int train) {
  if (train < 1 || train > MAX_TRAINS || !ThrottleWindows[train - 1]) return;
  CloseThrottle(train);
  ThrottleWindows[train - 1] = nullptr;
}

void ClosePanelWindow(int panel) {
  if (!ControlWindowTable || panel < 1 || panel > MAX_PANELS || !ControlWindowTable[panel - 1]) return;
  CloseCtrlPanel(panel);
  ControlWindowTable[panel - 1] = nullptr;
}

BOOL DeferCloseDuringFileCommand(HWND window) {
  // TRUE tells the caller to leave the window open for now; FileCommandScope posts WM_CLOSE to it
  // when the outermost file command ends. A later request replaces the remembered window.
  if (FileCommandDepth == 0) return FALSE;
  CloseAskedOf = window;
  return TRUE;
}

const CommandEntry* FindCommand(WORD id) {
  for (const CommandEntry& e : Commands)
    if (id >= e.first && id <= e.last) return &e;
  return nullptr;
}

const CommandEntry* CommandTable(size_t* count) {
  *count = std::size(Commands);
  return Commands;
}

void OnMainCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The low word carries the id; the high word, a notification code, is not looked at.
  const WORD id = LOWORD(wParam);
  for (const RangeHandler& r : RangeHandlers)
    if (r.handler && r.handler(window, id)) return;
  // Any command ends an option the itinerary recorder keeps pending (its popup's own set it again).
  Recording.optionsPending = FALSE;
  // The pending option is cleared before the handler runs, because ItineraryPopup may set it
  // again; clearing it afterwards would lose that. Commands taken by a range handler have returned
  // by then and leave it unchanged.
  if (const CommandEntry* e = FindCommand(id)) {
    e->handler(window, id, lParam);
    return;
  }
  DefWindowProcA(window, message, wParam, lParam);
}

void SetModeTitle(HWND window, UINT modeStringId) {
  char mode[64] = "", title[1200];
  // If the string cannot be loaded, mode stays empty and the title is still built. snprintf cuts a
  // title that is too long and keeps it terminated.
  LoadStringA(ResourceInstance, modeStringId, mode, 63);
  snprintf(title, sizeof title, "%s: %s: %s", TitleText, mode, LayoutFileName);
  SetWindowTextA(window, title);
}

// SendMessage returns after the switch has handled the command, so callers can go on as with the
// power off. Without a switch nothing happens, which is why many callers also clear TrackPowerOn
// themselves.
void PowerOff() {
  if (PowerSwitchWindow) SendMessageA(PowerSwitchWindow, WM_COMMAND, CMD_POWER_OFF, 0);
}

void HideShownItinerary(HWND window) {
  if (!ItineraryShown) return;
  HideItineraries(window);
  ItineraryShown = FALSE;
  HMENU menu = GetMenu(window);
  // The menu goes back to the state without an itinerary: 77 is grayed and 76 enabled, except in
  // layout design, where trains cannot be placed and 76 stays as EnterLayoutDesign left it.
  EnableMenuByText(menu, 77, MF_GRAYED);
  if (ManualMode || AutoMode || DeviceEditMode) EnableMenuByText(menu, 76, MF_ENABLED);
  EnableMenuItem(menu, CMD_HIDE_ALL_ITI, MF_BYCOMMAND | MF_GRAYED);
}

void PolarityModeOff(HWND window) {
  if (!PolarityMode) return;
  PolarityMode = FALSE;
  Check(window, CMD_POLARITY_SHOW, FALSE);
  DrawAllTrains();
  RequestRedraw(window);
}

namespace {

void PolarityModeStart(HWND window, BOOL reset) {
  // The mark is removed first, so a request refused by the next line leaves the item unmarked. The
  // display is allowed in device editing alone, with no running mode set beside it.
  Check(window, CMD_POLARITY_SHOW, FALSE);
  if (DesignMode || ManualMode || AutoMode || !DeviceEditMode) return;
  HideGrades(window);
  HideShownItinerary(window);
  if (reset) {
    SetPolarity();
    PolaritySet = TRUE;
  }
  ShowPolarity();
  PolarityMode = TRUE;
  Check(window, CMD_POLARITY_SHOW, TRUE);
}

}  // namespace

void PolarityModeOn(HWND window) { PolarityModeStart(window, FALSE); }
void PolarityModeReset(HWND window) { PolarityModeStart(window, TRUE); }

// Returns 0 when the label check or its save is refused, before anything else is changed. A power
// switch that cannot be created gives a message but still returns 1, so callers test
// PowerSwitchWindow when they need it.
int EnterRunningMode(HWND window, int value) {
  if (!CheckLabelsAndSave(window, 0)) return 0;
  LayoutDeviceControlWindows(window, value);
  RefreshThrottles(window);
  CheckAllItineraries(1);
  if (!PowerSwitchWindow) {
    if (!CreateOnOffWin(ProgramInstance, window, 1)) {
      MsgBoxWindow(IDS_CANNOT_CREATE_WINDOW);
    } else {
      ShowWindow(PowerSwitchWindow, SW_SHOW);
      UpdateWindow(PowerSwitchWindow);
    }
  }
  const DWORD now = timeGetTime();
  for (int t = 1; TrainTable && t <= MAX_TRAINS; t++) {
    ClearTrainSections(t);
    TrainRecord& train = TrainTable[t];
    if (!TrainPlaced(train)) continue;
    // A train that can no longer stand where it was is reported and taken off, and the loop goes
    // on with the next one. Its throttle is closed and marked closed as well, since it would steer
    // a train that is not on the layout. The %.16s limits how much of the name is read.
    if (!CheckPlacedTrain(t)) {
      char trainWord[64] = "", cannot[128] = "";
      LoadStringA(ResourceInstance, IDS_TRAIN, trainWord, sizeof trainWord);
      LoadStringA(ResourceInstance, IDS_CANNOT_SET_TRAIN, cannot, sizeof cannot);
      MsgBoxPrintf("%s %d (%.16s) %s", trainWord, t, train.name, cannot);
      train.placed = 0;
      ClearTrainSections(t);
      CloseTrainThrottle(t);
      if (ThrottlePosTable) ThrottlePosTable[t - 1].open = 0;
      continue;
    }
    // A nonzero waitUntil means that the train was pausing at an itinerary step. The stored time
    // is from an earlier clock reading, so it is replaced by the present one, or by 0 if the step
    // has no pause. Without a usable itinerary the wait is dropped.
    if (!train.waitUntil) continue;
    const ItineraryRecord* iti = train.itinerary >= 0 && train.itinerary < MAX_ITINERARIES && ItineraryTable
                                     ? ItineraryTable[int(train.itinerary)]
                                     : nullptr;
    if (!iti || iti->stepCount == 0) {
      train.waitUntil = 0;
      continue;
    }
    // A step outside the itinerary falls back to the first: itiStep 7 with a stepCount of 5 gives
    // step 0.
    const int step = train.itiStep >= 0 && train.itiStep < iti->stepCount ? train.itiStep : 0;
    train.waitUntil = iti->steps[step].pauseMs ? now : 0;
  }
  RequestRedraw(window);
  return 1;
}

void StopAllTrains() {
  // Cleared before the speeds, so that no later tick sets a train moving again.
  TickEnabled = FALSE;
  // A tick already under way finishes before the speeds are zeroed (a tick lasts well under 100 ms).
  for (int i = 0; TickBusy && i < 100; i++) Sleep(1);
  const int crossings = OpenAllCrossings();
  for (int t = 1; TrainTable && t <= MAX_TRAINS; t++) {
    TrainTable[t].speed = 0;
    // The low word is 0, the new speed, and the high word is the maximum: with maxSpeed 80 the
    // parameter is 80 * 65536.
    if (ThrottleWindows[t - 1])
      PostMessageA(ThrottleWindows[t - 1], WM_COMMAND, CMD_THROTTLE_SPEED, LPARAM(TrainTable[t].maxSpeed) << 16);
  }
  if (ConnectionActive && DriverEntryPoints.GoStop) DriverEntryPoints.GoStop(0, 0, 0);
  if (ConnectionActive) {
    // Leaves the driver two control periods for each crossing opened: a period of 50 and 3
    // crossings give 300 ms, and no crossings give no wait. The difference is compared as a signed
    // number so that the wait still ends correctly when the millisecond clock wraps to 0.
    const DWORD until = timeGetTime() + DWORD(2 * Parameters.CtrlPeriod * crossings);
    while (int(timeGetTime() - until) < 0) Sleep(1);
  }
}

void StartRunning() {
  PolarityModeOff(MainWindow);
  for (int t = 1; TrainTable && t <= MAX_TRAINS; t++) {
    TrainRecord& train = TrainTable[t];
    // Trains that have a speed or a recorded move keep their detectors and itinerary; the release
    // is for those at a standstill. In manual mode these also lose their itinerary, with -1
    // meaning none.
    if (!TrainPlaced(train) || train.speed != 0 || train.lastMoveTime) continue;
    ReleaseTrainDetector(t);
    ReleaseTrainBlockFb(t);
    if (ManualMode) train.itinerary = -1;
  }
  AudioLoader.LoadAllSounds();
  DrawAllTrains();
  TrainsRunning = TRUE;
  UpdateAllCrossings();
  HCURSOR busy = LoadCursorA(ProgramInstance, "WORKCUR");
  HCURSOR previous = SetCursor(busy);
  // The detectors and block feedback of placed trains are freed, and the feedback stamped, just
  // when the refresh reports 1.
  if (RefreshLayout(Parameters.RfrshLoc, 1, 1) == 1) {
    for (int t = 1; TrainTable && t <= MAX_TRAINS; t++) {
      if (!TrainPlaced(TrainTable[t])) continue;
      FreeTrainDetector(t);
      FreeTrainBlockFb(t);
    }
    StampFeedBack();
  }
  UpdateAllCrossings();
  // Ticks are allowed last, after the refresh and the second crossing update, so that no tick
  // works on a layout that is still being brought up to date.
  TickEnabled = TRUE;
  SetCursor(previous);
  DestroyCursor(busy);
  if (AudioEnabled) TrainSoundsActive = TRUE;
}

// Displays, windows and trains are cleared away first, while the tables still describe the old
// layout, and the tables are emptied after that. Parameters and trains are then read in again, so
// the result is a usable empty layout.
void ResetToEmptyLayout(HWND window) {
  PolarityModeOff(window);
  HideGrades(window);
  HideSymbolPanel();
  DestroyPowerSwitch();
  TrackPowerOn = FALSE;
  PendingAuto = PendingManual = FALSE;
  CloseAllPanels(FALSE);
  for (int t = 1; TrainTable && t <= MAX_TRAINS; t++) {
    ClearForeignReservations(t);
    RemoveTrain(window, t);
    TrainTable[t].placed = 0;
    CloseTrainThrottle(t);
    if (ThrottlePosTable) ThrottlePosTable[t - 1].open = 0;
  }
  // The design's saved sections belong to the layout that goes.
  free(SavedSectionTable);
  // Set to null so that the next change out of design does not apply or free the old copy again.
  SavedSectionTable = nullptr;
  ResetFeedbackTables();
  ResetLayoutTables();
  ClearDevLists();
  ReadParameters();
  ReadAllTrains();
  // A file name that was given is kept, because FileOpen calls this before it loads that file.
  if (!LayoutFileGiven) {
    CopyLayoutText(LayoutFileName, "NONAME.DAV", PathSize);
    CopyLayoutText(LayoutPath, "NONAME.DAV", PathSize);
  }
}

void ClearRunMarks() {
  // Clears one bit and keeps the rest: 0x07 becomes 0x03. This loop covers the whole table from
  // entry 0, unlike the loops over trains, which start at 1.
  for (int t = 0; TrainTable && t < TRAIN_TABLE_SIZE; t++) TrainTable[t].runFlags &= ~0x04;
  for (LayoutCell& c : LayoutGrid) c.controlFlags &= BYTE(~0x04);
}
