/*
 * Connects the lower layers to the user interface by filling tables of function pointers, so the
 * engine, cell editing and train commands can draw, open dialogs and drive throttles without
 * including the interface. InstallEngineCalls builds one EngineHooks on the stack, lets two
 * helpers add their groups, hands it over with SetEngineHooks and then installs the smaller
 * tables. Where a target has the right signature its address is stored; elsewhere a small lambda
 * checks train or panel numbers and tables first. Trains count from 1 while the throttle windows
 * sit at train - 1, so those checks guard the subscripts.
 */
#include "ui/engine_calls.h"

#include "audio/sound_events.h"
#include "display/cell_draw.h"
#include "display/itineraries.h"
#include "display/itinerary_view.h"
#include "display/labels.h"
#include "display/layers.h"
#include "drivers/common/popwin.h"
#include "engine/cell_clicks.h"
#include "engine/crossings.h"
#include "engine/devices.h"
#include "engine/engine_hooks.h"
#include "engine/polarity.h"
#include "engine/train_commands.h"
#include "engine/train_sprites.h"
#include "model/sections.h"
#include "resources/ids.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "model/cell_edit.h"
#include "ui/crossing_dialogs.h"
#include "ui/device_dialogs.h"
#include "ui/messages.h"
#include "ui/panels.h"
#include "ui/startup.h"
#include "ui/throttles.h"
#include "ui/train_info.h"
#include "ui/train_dialogs.h"

// The table is built empty and assigned whole at the end, so a member not set here falls back to
// its initial value; an entry supplied by another module has to be set after this call.
void InstallCellEditCalls() {
  CellEditCalls h{};
  h.mainWindow = [] { return MainWindow; };
  h.setCellState = SetCellState;
  h.crossingNumber = [](int entry) -> SHORT* {
    // The result points into CrossingMap itself, so a write through it changes the map. It is null
    // while there is no map or when the entry is out of range.
    return CrossingMap && entry >= 0 && entry < MAX_LEVEL_CROSSINGS ? &CrossingMap[entry].number : nullptr;
  };
  h.arrangeLevelCrossings = ArrangeLevelCrossings;
  h.buildDevLists = BuildDevLists;
  h.eraseCellSymbol = EraseCellSymbol;
  h.drawCellElement = [](HWND window, PackedDib* image, int x, int y) { DrawCellElement(window, image, x, y); };
  h.eraseNumberLabel = EraseNumberLabel;
  h.drawElementNumber = DrawElementNumber;
  h.msgBoxResource = MsgBoxResource;
  h.msgBoxDrawing = MsgBoxDrawing;
  CellEditHooks = h;
}

// Unlike the cell editing table, this one is changed in place, so members not named here keep what
// they held.
void InstallTrainCommandCalls() {
  TrainCommandCalls& t = TrainCommandHooks;
  t.throttleOpen = [](int train) -> BOOL { return train >= 1 && train <= MAX_TRAINS && ThrottleWindows[train - 1]; };
  // Posted, so the caller does not wait for the throttle. MAKELPARAM keeps 16 bits of each value,
  // the target in the low word and the maximum in the high one.
  t.tellThrottle = [](int train, int target, int maxSpeed) {
    if (train >= 1 && train <= MAX_TRAINS && ThrottleWindows[train - 1])
      PostMessageA(ThrottleWindows[train - 1], WM_COMMAND, CMD_THROTTLE_SPEED, MAKELPARAM(target, maxSpeed));
  };
  // Both trains are redrawn because the change affects the look of each. A 0 for "no train" is
  // skipped: from 0 to 3, only train 3 and ThrottleWindows[2] are refreshed.
  t.selectionChanged = [](int previous, int selected) {
    for (int train : {previous, selected}) {
      if (train < 1 || train > MAX_TRAINS) continue;
      DrawTrain(train);
      if (ThrottleWindows[train - 1]) InvalidateRect(ThrottleWindows[train - 1], nullptr, FALSE);
    }
  };
}

// The cell clicks' marks, labels and edit dialogs.
void FillCellClickCalls(EngineHooks& h) {
  h.InvertCell = InvertCell;
  h.InvertCellInMemory = InvertCellInMemory;
  h.MoveLabel = MoveLabel;
  h.SetRedrawPending = [](BOOL pending) { FullRedrawPending = pending; };
  h.MsgBoxFatal = MsgBoxFatal;
  h.FindStepBySection = FindStepBySection;
  h.SectionEdit = SectionEdit;
  h.DetectEdit = DetectEdit;
  h.SignEdit = SignEdit;
  h.IndepDevEdit = IndepDevEdit;
  h.SwitchEdit = SwitchEdit;
  h.LcsEdit = LcsEdit;
  h.HornEdit = HornEdit;
  h.HornEditExt = HornEditExt;
}

// Everything that fills h, the two helpers included, has to come before SetEngineHooks. MainWindow
// is read at this moment, so the window must exist by then.
void InstallEngineCalls() {
  EngineHooks h{};
  h.mainWindow = MainWindow;
  h.LoadText = [](UINT id, char* buffer, int size) { return LoadStringA(ResourceInstance, id, buffer, size); };
  h.SetCrossingBell = SetCrossingBell;
  h.ShowPopMsg = ShowPopMsg;
  h.ShowPopMsgLong = ShowPopMsgLong;
  h.ShowPopHint = ShowPopHint;
  h.ShowPopAtCursor = ShowPopAtCursor;
  h.HidePopMsg = HidePopMsg;
  h.MsgBoxYesNo = MsgBoxYesNo;
  h.MsgBoxResource = MsgBoxResource;
  h.WaitPumping = WaitPumping;
  // Panels count from 0 here. IsWindow filters out a handle left in the table after its window was
  // destroyed.
  h.PanelWindow = [](int panel) -> HWND {
    if (!ControlWindowTable || panel < 0 || panel >= MAX_PANELS) return nullptr;
    HWND w = ControlWindowTable[panel];
    return w && IsWindow(w) ? w : nullptr;
  };
  // ThrottleCache is indexed by the train number itself, not by train - 1 as ThrottleWindows is.
  h.KeepThrottleSpeed = [](int train, LONG speed) {
    if (train >= 1 && train <= MAX_TRAINS) ThrottleCache[train].keptSpeed = speed;
  };
  FillEngineDrawing(h);
  // Clears setSpeed but returns keptSpeed, the value KeepThrottleSpeed stored; -1 means the train
  // number was out of range.
  h.TakeThrottleSpeed = [](int train) -> LONG {
    if (train < 1 || train > MAX_TRAINS) return -1;
    ThrottleCache[train].setSpeed = 0;
    return ThrottleCache[train].keptSpeed;
  };
  h.PostThrottleSpeed = [](int train, int speed) {
    if (TrainTable && train >= 1 && train <= MAX_TRAINS) PostThrottleSpeed(train, TrainTable[train].maxSpeed, speed);
  };
  // A train whose throttle is already open is left alone, so its entry in ThrottleWindows is not
  // replaced.
  h.OpenThrottle = [](int train) {
    if (train < 1 || train > MAX_TRAINS || ThrottleWindows[train - 1]) return;
    const POINT p = GetThrottlePos(train);
    OpenThrottle(MainWindow, p.x, p.y, train);
  };
  h.SoundHorn = SoundHorn;
  h.SoundBrake = SoundBrake;
  h.TrainTrackSound = TrainTrackSound;
  h.EnterTunnelSound = EnterTunnelSound;
  h.LeaveTunnelSound = LeaveTunnelSound;
  h.StartTrackSwell = StartTrackSwell;
  h.TriggerDetectorSound = TriggerDetectorSound;
  h.UpdateTrainSounds = UpdateTrainSounds;
  h.UpdateDetectorSounds = UpdateDetectorSounds;
  // The text goes in as an argument of "%s", so a percent sign in it is shown and not taken as a
  // format.
  h.MsgBoxText = [](const char* text, BOOL sorry) {
    if (sorry) MsgBoxSorryText(0, text);
    else MsgBoxPrintf("%s", text);
  };
  h.DisplayBusy = []() -> BOOL { return RedrawBusy || ItiDisplayBusy; };
  h.LayersExist = []() -> BOOL { return MainWindow && ImageLayer.dc; };
  // An expiry of 0 means nothing is showing. The signed difference survives the wrap of the tick
  // counter: expiry 0xFFFFFFF0 and now 0x10 give 32, so the notice has expired. Each expiry is
  // copied once so that both tests see the same value.
  h.ExpireNotices = [](DWORD now) {
    const DWORD notice = PopMsgExpiry;
    if (notice && LONG(now - notice) >= 0) {
      HidePopMsg();
      PopMsgExpiry = 0;
      FullRedrawPending = FALSE;
      // Invalidated only: painting from the timer thread would wait on the
      // interface thread, which may itself be waiting for this tick to end.
      InvalidateRect(MainWindow, nullptr, FALSE);
    }
    const DWORD hint = HintExpiry;
    if (hint && LONG(now - hint) >= 0) {
      CloseHints();
      HintExpiry = 0;
    }
  };
  h.ShowHint = ShowHint;
  h.CloseHints = CloseHints;
  FillCellClickCalls(h);
  // The train information dialog goes beside its cell as the edit dialogs do.
  if (!TrainInfoHooks.placeDlgNearCell) TrainInfoHooks.placeDlgNearCell = PlaceDlgNearCell;
  // Without clearSavedOpen the saved flag stays set, and the layout file then still records the
  // throttle as open.
  h.CloseThrottle = [](int train, BOOL clearSavedOpen) {
    CloseTrainThrottle(train);
    if (clearSavedOpen && ThrottlePosTable && train >= 1 && train <= MAX_TRAINS) ThrottlePosTable[train - 1].open = 0;
  };
  h.ShownItinerary = []() -> int { return ItineraryShown ? CurrentIti : -1; };
  h.TrainOnShownIti = TrainOnShownIti;
  h.SetItiTurnouts = [] { SetItiTurnouts(CurrentIti); };
  h.TrainSetup = TrainSetup;
  SetEngineHooks(h);
  ConnectItineraryView();
  InstallPolarityHook();
  SectionHooks.tooManySections = [] { MsgBoxTooMuch(IDS_TOO_MANY_SECTIONS); };
  InstallTrainCommandCalls();
  InstallCellEditCalls();
}
