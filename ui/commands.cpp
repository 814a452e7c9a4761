// The main window's command dispatch and the mode switches.
#include "ui/command_ids.h"
#include "ui/commands.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "audio/audio_wav.h"
#include "display/cell_draw.h"
#include "display/graphics.h"
#include "display/layers.h"
#include "engine/crossings.h"
#include "engine/devices.h"
#include "engine/driver_binding.h"
#include "engine/feedback.h"
#include "engine/tick.h"
#include "model/layout_file.h"
#include "model/sections.h"
#include "model/tables.h"
#include "model/trains.h"
#include "resources/ids.h"
#include "ui/main_window.h"
#include "ui/menus.h"
#include "ui/messages.h"
#include "ui/power_switch.h"
#include "ui/startup.h"
#include "ui/throttles.h"

BOOL DesignMode = FALSE;
BOOL DeviceEditMode = FALSE;
BOOL ManualMode = FALSE;
BOOL AutoMode = FALSE;
BOOL PendingManual = FALSE;
BOOL PendingAuto = FALSE;
BOOL ItineraryCreateMode = FALSE;

BOOL SymbolPanelShown = FALSE;
BOOL GridShown = FALSE;
BOOL ControlPanelsShown = FALSE;
BOOL GradesShown = FALSE;
BOOL LayoutLoading = TRUE;
BOOL TracingOn = FALSE;
WORD StartBackgroundId = CMD_BG_CREAM;

std::atomic<BOOL> TrainsRunning{FALSE};
std::atomic<BOOL> TrackPowerOn{FALSE};
std::atomic<BOOL> ConnectionActive{FALSE};

void ResetCommandState() {
  DesignMode = DeviceEditMode = ManualMode = AutoMode = FALSE;
  PendingManual = PendingAuto = ItineraryCreateMode = FALSE;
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
  for (int t = 0; t < MAX_TRAINS; t++)
    if (ThrottleWindows[t]) {
      DestroyWindow(ThrottleWindows[t]);
      ThrottleWindows[t] = nullptr;
    }
}

void RequestRedraw(HWND w) {
  FullRedrawPending = TRUE;
  InvalidateRect(w, nullptr, FALSE);
}

// ---- Mode switches -------------------------------------------------------------

void EnterLayoutDesign(HWND w, WORD, LPARAM) {
  if (DesignMode) return;
  PowerOff();
  TrackPowerOn = FALSE;
  if (DeviceEditMode || ManualMode) {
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
  if (LayoutLoading) UpdateWindow(w);
  SymbolPanelShown = TRUE;
  if (GridShown) Check(w, CMD_GRID, TRUE);
  BuildDevLists();
  InvalidateRect(w, nullptr, FALSE);
}

void MenusForRunOrEdit(HWND w) {
  Enable(w, CMD_SYMBOL_PANEL, FALSE);
  EnableText(w, 78, TRUE);
  EnableText(w, 76, TRUE);
  EnableText(w, 77, FALSE);
  Enable(w, CMD_HIDE_ALL_ITI, FALSE);
  EnableText(w, 79, TRUE);
  Enable(w, CMD_DEVICE_CONTROL, TRUE);
}

void RestoreSavedSections(HWND w) {
  if (!SavedSectionTable) return;
  RestoreSectAttr(SavedSectionTable);
  free(SavedSectionTable);
  SavedSectionTable = nullptr;
  RequestRedraw(w);
}

// A refused entry check (818, 854-856) leaves every mode flag as it was.
struct SavedModes {
  BOOL design, edit, manual, autoMode, pendingManual, pendingAuto;
  SavedModes() : design(DesignMode), edit(DeviceEditMode), manual(ManualMode), autoMode(AutoMode),
                 pendingManual(PendingManual), pendingAuto(PendingAuto) {}
  void Restore() const {
    DesignMode = design;
    DeviceEditMode = edit;
    ManualMode = manual;
    AutoMode = autoMode;
    PendingManual = pendingManual;
    PendingAuto = pendingAuto;
  }
};

void RequestDeviceEdit(HWND w, WORD, LPARAM) {
  if (DeviceEditMode) return;
  SavedModes before;
  DeviceEditMode = TRUE;
  ClipCursor(nullptr);
  if (!PowerSwitchWindow && !EnterRunningMode(w, 0)) {
    before.Restore();
    return;
  }
  PowerOff();
  if (!PowerSwitchWindow) SendMessageA(w, WM_COMMAND, CMD_ENTER_DEVICE_EDIT, 0);
}

void CompleteDeviceEdit(HWND w, WORD, LPARAM) {
  if (DesignMode) RestoreSavedSections(w);
  DeviceEditMode = TRUE;
  ManualMode = AutoMode = DesignMode = FALSE;
  StopAllTrains();
  Check(w, CMD_LAYOUT_DESIGN, FALSE);
  Check(w, CMD_DEVICE_EDIT, TRUE);
  for (UINT id : {CMD_RUN_MANUAL, CMD_RUN_AUTO, CMD_RUN_SEMIAUTO}) Check(w, id, FALSE);
  MenusForRunOrEdit(w);
  for (UINT id : {CMD_POLARITY_SHOW, CMD_POLARITY_RESET, CMD_AUTO_LABELS}) Enable(w, id, TRUE);
  SetModeTitle(w, IDS_MODE_DEVICE_EDIT);
  SymbolPanelShown = FALSE;
  if (LayoutLoading) InvalidateRect(w, nullptr, FALSE);
  BuildDevLists();
}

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

void RequestRunning(HWND w, WORD id, LPARAM) {
  const BOOL manual = id == CMD_RUN_MANUAL;
  if (!manual) {
    ChooseSemiAuto(w, id == CMD_RUN_SEMIAUTO);
    SetModeTitle(w, Parameters.SemiAuto ? IDS_MODE_SEMIAUTO : IDS_MODE_AUTO);
    WriteSemiAuto();
  }
  if (manual ? ManualMode : AutoMode) return;
  ClipCursor(nullptr);
  if (PowerSwitchWindow && (manual ? AutoMode : ManualMode)) PowerOff();
  SavedModes before;
  ManualMode = manual;
  AutoMode = !manual;
  PendingManual = manual;
  PendingAuto = !manual;
  if (!PowerSwitchWindow && !EnterRunningMode(w, 0)) {
    before.Restore();
    return;
  }
  if (PowerSwitchWindow) PostMessageA(PowerSwitchWindow, WM_COMMAND, CMD_POWER_ON, 0);
}

void StartRunningMode(HWND w, WORD id, LPARAM) {
  const BOOL manual = id == CMD_START_MANUAL;
  if (!manual) {
    ChooseSemiAuto(w, id == CMD_START_SEMIAUTO);
    BuildDevLists();
  }
  ClipCursor(nullptr);
  if (DesignMode) RestoreSavedSections(w);
  PendingManual = ManualMode = manual;
  PendingAuto = AutoMode = !manual;
  DesignMode = DeviceEditMode = FALSE;
  SymbolPanelShown = FALSE;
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
  if (manual) BuildDevLists();
  StartRunning();
}

// ---- Other commands ------------------------------------------------------------

void Exit(HWND w, WORD, LPARAM) { SendMessageA(w, WM_DESTROY, 0, 0); }

void Cancel(HWND w, WORD, LPARAM) {
  if (DesignMode) {
    ClipCursor(nullptr);
    SetCursor(MainDefaultCursor);
  } else if (PowerSwitchWindow) {
    PostMessageA(PowerSwitchWindow, WM_COMMAND, CMD_POWER_OFF, 0);
  }
}

void ToggleGrid(HWND w, WORD, LPARAM) {
  GridShown = !GridShown;
  Check(w, CMD_GRID, GridShown);
  RequestRedraw(w);
}

void ViewSize(HWND w, WORD id, LPARAM) {
  static const int sizes[][2] = {{640, 440}, {800, 560}, {1024, 680}, {1280, 940}, {1600, 1120}};
  SetLayoutViewSize(w, sizes[id - CMD_SIZE_640][0], sizes[id - CMD_SIZE_640][1]);
}

void RefreshDisplay(HWND w, WORD, LPARAM) {
  SendMessageA(w, WM_HSCROLL, SB_PAGELEFT, 0);
  SendMessageA(w, WM_VSCROLL, SB_PAGEUP, 0);
  ResetScroll(w);
  RequestRedraw(w);
}

void Background(HWND w, WORD id, LPARAM) {
  PreviousBackgroundId = BackgroundId;
  BackgroundId = id;
  for (WORD b = CMD_BG_GRASS; b <= CMD_BG_CLIPBOARD; b++) Check(w, b, b == id && id != CMD_BG_CLIPBOARD);
  RequestRedraw(w);
}

void Connect(HWND w, WORD, LPARAM) {
  if (!ConnectionActive) {
    if (!CtrlDllName[0]) return;
    SHORT com = RememberedComPort;
    ConnectionActive = CallOpenCtx(&com) == 1;
    Check(w, CMD_CONNECT, ConnectionActive);
    Enable(w, CMD_TRACING, ConnectionActive);
  } else {
    ConnectionActive = FALSE;
    CallStopCtx();
    Check(w, CMD_CONNECT, FALSE);
    Enable(w, CMD_TRACING, FALSE);
  }
}

void Language(HWND w, WORD id, LPARAM) {
  static const char* const libraries[] = {"kolv_enu.dll", "kolv_deu.dll", "kolv_fra.dll"};
  static const char* const names[] = {"English", "German", "French"};
  const int k = id - CMD_LANG_ENGLISH;
  for (int i = 0; i < 3; i++) Check(w, CMD_LANG_ENGLISH + i, i == k);
  WritePrivateProfileStringA("DLL", "CTRLLANG", libraries[k], MainIniPath);
  WriteRegString("Language", names[k]);
  char text[256] = "", caption[256] = "";
  LoadStringA(ResourceInstance, IDS_NEXT_LANGUAGE, text, 255);
  LoadStringA(ResourceInstance, IDS_CAP_RESTART, caption, 255);
  MessageBoxA(w, text, caption, MB_ICONINFORMATION);
}

void Save(HWND w, WORD id, LPARAM) {
  PowerOff();
  TrackPowerOn = FALSE;
  AutoMode = PendingAuto;
  ManualMode = PendingManual;
  if (AutoMode || ManualMode) DeviceEditMode = FALSE;
  // A layout never saved goes through the Save As dialog.
  const BOOL noDialog = id == CMD_FILE_SAVE && LayoutHasFile();
  const int result = SaveLayoutFile(w, noDialog ? 2 : 0, noDialog);
  AutoMode = ManualMode = FALSE;
  if (!DesignMode) DeviceEditMode = TRUE;
  if (result < 0) {
    LastSaveResult = -4;
    MsgBoxFileAccess(IDS_FILE_NOT_SAVED, nullptr);
    return;
  }
  LastSaveResult = 1;
  LayoutModified = FALSE;
  SetModeTitle(w, DesignMode ? IDS_MODE_DESIGN : IDS_MODE_DEVICE_EDIT);
}

void ContextHelp(HWND, WORD, LPARAM) {
  HelpCursorMode = 1;
  if (HelpCursor) SetCursor(HelpCursor);
}

void HelpF1(HWND, WORD, LPARAM) { ShowHelpContext(LastMenuItemId ? HelpContextMap(LastMenuItemId) : HelpContextId); }
void DebugBox(HWND, WORD, LPARAM) {
  if (DebugBoxWindow)
    CloseDebugBox();
  else
    OpenDebugBox();
}
void TestMessage(HWND, WORD, LPARAM) { ShowPopHint("Test: This is a quite long Test Message..."); }
void Nothing(HWND, WORD, LPARAM) {}

const RangeHandler RangeHandlers[] = {
    {nullptr},
};

const CommandEntry Commands[] = {
    {CMD_CANCEL, CMD_CANCEL, Cancel},
    {CMD_SIZE_640, CMD_SIZE_1600, ViewSize},
    {CMD_HELP_F1, CMD_HELP_F1, HelpF1},
    {CMD_REFRESH_DISPLAY, CMD_REFRESH_DISPLAY, RefreshDisplay},
    {CMD_FILE_SAVE_AS, CMD_FILE_SAVE_AS, Save},
    {CMD_FILE_SAVE, CMD_FILE_SAVE, Save},
    {CMD_DEVICE_EDIT, CMD_DEVICE_EDIT, RequestDeviceEdit},
    {CMD_ENTER_DEVICE_EDIT, CMD_ENTER_DEVICE_EDIT, CompleteDeviceEdit},
    {CMD_EXIT, CMD_EXIT, Exit},
    {CMD_CONNECT, CMD_CONNECT, Connect},
    {CMD_GRID, CMD_GRID, ToggleGrid},
    {CMD_LAYOUT_DESIGN, CMD_LAYOUT_DESIGN, EnterLayoutDesign},
    {CMD_START_AUTO, CMD_START_SEMIAUTO, StartRunningMode},
    {CMD_BG_GRASS, CMD_BG_CLIPBOARD, Background},
    {CMD_RUN_MANUAL, CMD_RUN_AUTO, RequestRunning},
    {CMD_DEBUG_BOX, CMD_DEBUG_BOX, DebugBox},
    {CMD_TEST_MESSAGE, CMD_TEST_MESSAGE, TestMessage},
    {CMD_CONTEXT_HELP, CMD_CONTEXT_HELP, ContextHelp},
    {CMD_LANG_ENGLISH, CMD_LANG_FRENCH, Language},
    {CMD_NONE, CMD_NONE, Nothing},
};

}  // namespace

const CommandEntry* FindCommand(WORD id) {
  for (const CommandEntry& e : Commands)
    if (id >= e.first && id <= e.last) return &e;
  return nullptr;
}

void OnMainCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const WORD id = LOWORD(wParam);
  for (const RangeHandler& r : RangeHandlers)
    if (r.handler && r.handler(window, id)) return;
  if (const CommandEntry* e = FindCommand(id)) {
    e->handler(window, id, lParam);
    return;
  }
  DefWindowProcA(window, message, wParam, lParam);
}

void SetModeTitle(HWND window, UINT modeStringId) {
  char mode[64] = "", title[1200];
  LoadStringA(ResourceInstance, modeStringId, mode, 63);
  snprintf(title, sizeof title, "%s: %s: %s", TitleText, mode, LayoutFileName);
  SetWindowTextA(window, title);
}

void PowerOff() {
  if (PowerSwitchWindow) SendMessageA(PowerSwitchWindow, WM_COMMAND, CMD_POWER_OFF, 0);
}

int EnterRunningMode(HWND window, int) {
  BuildDevLists();
  ClearSwitchFlags();
  if (HasUnlabelledDevices()) {
    char text[128] = "", caption[64] = "";
    LoadStringA(ResourceInstance, IDS_ASK_AUTO_LABELS, text, sizeof text);
    LoadStringA(ResourceInstance, IDS_CAP_NO_LABEL, caption, sizeof caption);
    if (MessageBoxA(window, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES) AutoLabelDevices();
  }
  if (BuildSectList(0) != 1) {
    MsgBoxFatal(IDS_DESIGN_INCOHERENCE);
    return 0;
  }
  if (!PowerSwitchWindow) {
    if (!CreateOnOffWin(ProgramInstance, window, 1)) {
      MsgBoxWindow(IDS_CANNOT_CREATE_WINDOW);
    } else {
      ShowWindow(PowerSwitchWindow, SW_SHOW);
      UpdateWindow(PowerSwitchWindow);
    }
  }
  RequestRedraw(window);
  return 1;
}

void StopAllTrains() {
  TickEnabled = FALSE;
  const int crossings = OpenAllCrossings();
  for (int t = 1; TrainTable && t <= MAX_TRAINS; t++) {
    TrainTable[t].speed = 0;
    if (ThrottleWindows[t - 1])
      PostMessageA(ThrottleWindows[t - 1], WM_COMMAND, 911, LPARAM(TrainTable[t].maxSpeed) << 16);
  }
  if (ConnectionActive && DriverEntryPoints.GoStop) DriverEntryPoints.GoStop(0, 0, 0);
  if (ConnectionActive) {
    const DWORD until = timeGetTime() + DWORD(2 * Parameters.CtrlPeriod * crossings);
    while (int(timeGetTime() - until) < 0) Sleep(1);
  }
}

void StartRunning() {
  AudioLoader.LoadAllSounds();
  TrainsRunning = TRUE;
  UpdateAllCrossings();
  UpdateAllCrossings();
  TickEnabled = TRUE;
}

void ResetToEmptyLayout(HWND window) {
  DestroyPowerSwitch();
  TrackPowerOn = FALSE;
  PendingAuto = PendingManual = FALSE;
  CloseAllThrottles();
  ResetFeedbackTables();
  ResetLayoutTables();
  ClearDevLists();
  ReadParameters();
  if (!FileGiven) {
    CopyLayoutText(LayoutFileName, "NONAME.DAV", PathSize);
    CopyLayoutText(LayoutPath, "NONAME.DAV", PathSize);
  }
  (void)window;
}

void ClearRunMarks() {
  for (int t = 0; TrainTable && t < TRAIN_TABLE_SIZE; t++) TrainTable[t].runFlags &= ~0x04;
  for (LayoutCell& c : LayoutGrid) c.controlFlags &= BYTE(~0x04);
}
