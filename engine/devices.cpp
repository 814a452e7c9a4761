#include "engine/devices.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "engine/crossings.h"
#include "engine/driver_binding.h"
#include "engine/engine_hooks.h"
#include "engine/feedback.h"
#include "engine/speed_commands.h"
#include "engine/tick.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "model/sections.h"
#include "model/tables.h"
#include "model/topology.h"
#include "resources/ids.h"
#include "ui/commands.h"

DeviceLabelEntry* SignalLabelList = nullptr;
DeviceLabelEntry* SwitchLabelList = nullptr;
DeviceLabelEntry* IndepDevLabelList = nullptr;
int SignalLabelCount = 0;
int SwitchLabelCount = 0;
int IndepDevLabelCount = 0;

namespace {

std::atomic<bool> DevStateBusy{false};

// The device redraw repeated once by a one-shot multimedia timer.
struct PendingRedraw {
  PackedDib* image;
  int x;
  int y;
};
std::mutex RedrawLock;
PendingRedraw LastRedraw{};
UINT RedrawTimer = 0;

void CALLBACK RedrawDeviceTimer(UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  PendingRedraw r;
  {
    std::lock_guard<std::mutex> hold(RedrawLock);
    if (RedrawTimer != id) return;
    RedrawTimer = 0;
    r = LastRedraw;
  }
  Hooks.RedrawDevice(Hooks.mainWindow, r.image, r.x, r.y);
}

void RedrawDeviceCell(int x, int y) {
  PackedDib* image = ElementImageOf(GridCell(x, y));
  Hooks.RedrawDevice(Hooks.mainWindow, image, x, y);
  std::lock_guard<std::mutex> hold(RedrawLock);
  LastRedraw = PendingRedraw{image, x, y};
  if (RedrawTimer) return;  // the pending repeat draws the newest cell
  RedrawTimer = timeSetEvent(20, 10, RedrawDeviceTimer, 0, TIME_ONESHOT | TIME_KILL_SYNCHRONOUS);
}

bool IsSignalCell(const LayoutCell& c) { return c.elementKind == EK_SIGNAL; }
bool IsSwitchCell(const LayoutCell& c) { return c.elementKind == EK_TURNOUT && c.secondaryCell != 1; }
bool IsIndepCell(const LayoutCell& c) { return c.elementType == ET_INDEP_DEVICE; }

// The device's place among the panels' devices; -1 when its list lacks it.
int PanelPlace(const LayoutCell& c, int x, int y) {
  const DeviceLabelEntry* list = nullptr;
  int count = 0, before = 0;
  if (IsSignalCell(c)) {
    list = SignalLabelList, count = SignalLabelCount;
  } else if (IsSwitchCell(c)) {
    list = SwitchLabelList, count = SwitchLabelCount, before = SignalLabelCount;
  } else {
    list = IndepDevLabelList, count = IndepDevLabelCount, before = SignalLabelCount + SwitchLabelCount;
  }
  if (!list) return -1;
  for (int i = 0; i < count; ++i)
    if (list[i].x == x && list[i].y == y && list[i].label != 0) return before + i;
  return -1;
}

void PostPanelState(int place, int state) {
  if (place < 0) return;
  HWND panel = Hooks.PanelWindow(place / 4);
  if (!panel) return;
  PostMessageA(panel, WM_COMMAND, CMD_PANEL_SET_STATE,
               MAKELPARAM(WORD(place % 4 + 1), WORD(state == 1 ? 1 : 0)));
}

void ShowText(void (*show)(const char*), UINT id) {
  char text[256];
  Hooks.LoadText(id, text, sizeof text);
  show(text);
}

// A train's stop as the refresh sends it: straight to the driver, never
// through the speed commands' rate limit; a block driver's train with the
// blocks under it.
int SendStopToPlacedTrains() {
  if (!TrainTable || !DriverEntryPoints.WriteLocoStop) return 0;
  int count = 0;
  for (int t = 1; t <= MAX_TRAINS; ++t) {
    const TrainRecord& r = TrainTable[t];
    if (!TrainDefined(r) || !TrainPlaced(r)) continue;
    if (DriverKind != 0) {
      if (r.locoAddress > MAX_TRAINS) continue;
      DriverEntryPoints.WriteLocoStop(r.locoAddress, r.special2 * 256 + r.special, 0, nullptr);
    } else {
      BlockListEntry list[BLOCK_LIST_SIZE];
      int n = BlocksUnderTrain(t, list);
      for (int i = 0; i < n; ++i) list[i] &= 0xFF;
      if (n) DriverEntryPoints.WriteLocoStop(t, r.special, n, list);
    }
    ++count;
    Hooks.WaitPumping(10);
  }
  return count;
}

// One order per crossing of the map, with the address and letter of its
// last cell; answers the orders sent.
int SendCrossingStates(DWORD addEach, DWORD& total) {
  int sent = 0;
  if (!CrossingMap) return 0;
  for (int i = 0; i < MAX_LEVEL_CROSSINGS; ++i) {
    const CrossingMapEntry& e = CrossingMap[i];
    if (e.number <= 0) continue;
    bool last = true;
    for (int j = i + 1; j < MAX_LEVEL_CROSSINGS; ++j)
      if (CrossingMap[j].number == e.number) last = false;
    const LayoutCell& c = GridCell(e.x, e.y);
    if (!last || !DeviceAddressValid(c.address)) continue;
    SendDeviceOrder(c.address, c.state, EK_LEVEL_CROSSING, c.commandLetter);
    total += addEach;
    ++sent;
    Hooks.WaitPumping(10);
  }
  return sent;
}

DWORD PaceOf(BYTE letter) {
  switch (letter) {
    case 'B': return 340;
    case 'D': return 760;
    case 'H': return 1580;
    default: return 120;
  }
}

void FillList(DeviceLabelEntry* list, int& count, const LONG* noted) {
  count = 0;
  if (!list) return;
  for (int label = 1; label <= MAX_DEVICE_LABEL; ++label) {
    LONG at = noted[label];
    if (at < 0) continue;
    int x = at & 0xFFFF, y = at >> 16;
    const LayoutCell& c = GridCell(x, y);
    list[count++] = DeviceLabelEntry{BYTE(x), BYTE(y), BYTE(label), BYTE(c.labelX || c.labelY ? 1 : 0)};
  }
}

enum class Family { Signal, Switch, Indep };

bool InFamily(const LayoutCell& c, Family f) {
  switch (f) {
    case Family::Signal: return IsSignalCell(c);
    case Family::Switch: return IsSwitchCell(c);
    default: return IsIndepCell(c);
  }
}

void BuildOneList(Family f, DeviceLabelEntry* list, int& count) {
  // -1 = no device: a device at column 0, row 0 is listed like any other.
  LONG noted[MAX_DEVICE_LABEL + 1];
  for (LONG& n : noted) n = -1;
  for (int x = 0; x < GRID_COLUMNS; ++x)
    for (int y = 0; y < GRID_ROWS; ++y) {
      LayoutCell& c = GridCell(x, y);
      if (!InFamily(c, f) || c.label == 0) continue;
      if (c.label > MAX_DEVICE_LABEL) {
        c.label = 0;
        continue;
      }
      noted[c.label] = (y << 16) | x;
      if (f != Family::Indep && c.controlFlags == 0) {
        c.state = 1;
        c.controlFlags = 3;
      }
    }
  FillList(list, count, noted);
}

void BuildDetectorEntries() {
  if (!DetectorTable) return;
  for (int i = 0; i < DETECTOR_TABLE_SIZE; ++i) {
    DetectorEntry& e = DetectorTable[i];
    e.x = e.y = 0;
    e.sectionId = 0;
    e.label = 0;
  }
  DetectorCount = 0;
  for (int x = 0; x < GRID_COLUMNS; ++x)
    for (int y = 0; y < GRID_ROWS; ++y) {
      LayoutCell& c = GridCell(x, y);
      if (c.elementKind != EK_DETECTOR || c.label == 0) continue;
      if (c.label > MAX_DETECTORS) {
        c.label = 0;
        continue;
      }
      DetectorEntry& e = DetectorTable[c.label - 1];
      e.x = WORD(x);
      e.y = WORD(y);
      e.sectionId = WORD(c.sectionId);
      e.label = c.label;
    }
  for (int i = 0; i < MAX_DETECTORS; ++i)
    if (DetectorTable[i].label) ++DetectorCount;
}

int LowestFreeLabel(const DeviceLabelEntry* list, int count) {
  bool used[MAX_DEVICE_LABEL + 1] = {};
  for (int i = 0; i < count; ++i) used[list[i].label] = true;
  for (int label = 1; label <= MAX_DEVICE_LABEL; ++label)
    if (!used[label]) return label;
  return 0;
}

void FileEvent(DetectorEntry& e, int label) {
  e.eventTime = timeGetTime();
  e.label = WORD(label);
  e.number = WORD(label);
  e.active = 1;
  e.waitedMs = 0;
}

}  // namespace

BOOL AllocDeviceLabelLists() {
  return AllocTable(SignalLabelList, LABEL_LIST_SIZE) && AllocTable(SwitchLabelList, LABEL_LIST_SIZE) &&
         AllocTable(IndepDevLabelList, LABEL_LIST_SIZE);
}

void ResetDeviceLabelState() { ClearDevLists(); }

void FreeDeviceLabelLists() {
  KillDeviceRedrawTimer();
  FreeTable(SignalLabelList);
  FreeTable(SwitchLabelList);
  FreeTable(IndepDevLabelList);
  SignalLabelCount = SwitchLabelCount = IndepDevLabelCount = 0;
}

PackedDib* ElementImageOf(const LayoutCell& c) {
  if (!ElementBitmapTable || c.elementType >= ELEMENT_TYPES || c.state >= ELEMENT_STATES ||
      c.orientation >= ORIENTATIONS)
    return nullptr;
  return ElementBitmapTable[c.elementType][c.state][c.orientation];
}

void KillDeviceRedrawTimer() {
  UINT id;
  {
    std::lock_guard<std::mutex> hold(RedrawLock);
    id = RedrawTimer;
    RedrawTimer = 0;
  }
  if (id) timeKillEvent(id);
}

void MainCellOf(int& x, int& y) {
  if (x < 0 || y < 0 || x >= GRID_COLUMNS || y >= GRID_ROWS || GridCell(x, y).secondaryCell != 1) return;
  LONG main = NeighbourByOrient(x, y);
  if (main < 0) return;
  x = main & 0xFFFF;
  y = main >> 16;
}

bool DeviceAddressValid(WORD address) { return address <= MAX_DEVICE_ADDRESS; }

void SendDeviceOrder(WORD address, int state, int kind, BYTE letter) {
  if (!TrainsRunning || !ConnectionActive || !DriverEntryPoints.WriteCtrlDev || !DeviceAddressValid(address))
    return;
  DriverEntryPoints.WriteCtrlDev(address, state, kind, letter);
}

int SetDevState(int label, int state, int x, int y) {
  if (label < 0 || state == 0 || x < 0 || y < 0 || x >= GRID_COLUMNS || y >= GRID_ROWS) return DEV_REFUSED;
  if (DevStateBusy.exchange(true)) return DEV_REFUSED;
  struct Release {
    ~Release() { DevStateBusy = false; }
  } release;
  MainCellOf(x, y);
  LayoutCell& c = GridCell(x, y);
  if (!IsSignalCell(c) && c.elementKind != EK_TURNOUT && !IsIndepCell(c)) return DEV_NOT_A_DEVICE;
  if (c.controlFlags == 0) return DEV_REFUSED;
  if (c.state == state) return DEV_DONE;
  if (c.elementKind == EK_TURNOUT && c.trainA != 0) return DEV_TRAIN_ON_SWITCH;
  Hooks.EraseCellSymbol(x, y);
  LayoutModified = TRUE;
  if (label != 0) {
    SendDeviceOrder(c.address, state, c.elementKind, c.commandLetter);
    if (IsSignalCell(c) && c.secondAddress >= 1 && c.secondAddress <= MAX_DEVICE_ADDRESS && TrainsRunning &&
        ConnectionActive) {
      c.relayState = BYTE(state);
      SendDeviceOrder(c.secondAddress, state, EK_BYPASS_RELAY, BYPASS_RELAY_MODE);
    }
  }
  c.state = BYTE(state);
  PostPanelState(PanelPlace(c, x, y), state);
  RedrawDeviceCell(x, y);
  return DEV_DONE;
}

void SetCellState(int x, int y, int state) {
  if (x < 0 || y < 0 || x >= GRID_COLUMNS || y >= GRID_ROWS) return;
  GridCell(x, y).state = BYTE(state);
}

int SetBypassRelay(int state, int x, int y) {
  if (state == 0) return 0;
  MainCellOf(x, y);
  if (x < 0 || y < 0 || x >= GRID_COLUMNS || y >= GRID_ROWS) return 2;
  LayoutCell& c = GridCell(x, y);
  if (!IsSignalCell(c)) return 2;
  if (c.label == 0) return 0;
  if (c.secondAddress >= 1 && c.secondAddress <= MAX_DEVICE_ADDRESS) {
    c.relayState = BYTE(state);
    SendDeviceOrder(c.secondAddress, state, EK_BYPASS_RELAY, BYPASS_RELAY_MODE);
  }
  return 1;
}

void ToggleDevice(int x, int y) {
  if (!TrainsRunning || x < 0 || y < 0 || x >= GRID_COLUMNS || y >= GRID_ROWS) return;
  MainCellOf(x, y);
  LayoutCell& c = GridCell(x, y);
  int state = c.state == 2 ? 1 : 2;
  if (c.elementKind == EK_LEVEL_CROSSING) {
    SetCrossingState(x, y, state);
    return;
  }
  if (c.label == 0) return;
  if (IsSignalCell(c)) {
    if (state == 2)
      c.controlFlags |= CONTROL_MANUAL_MARK;
    else
      c.controlFlags &= BYTE(~CONTROL_MANUAL_MARK);
  } else if (c.elementKind == EK_TURNOUT) {
    c.controlFlags |= CONTROL_MANUAL_MARK;
  }
  if (c.state == state) return;
  if (SetDevState(c.label, state, x, y) == DEV_TRAIN_ON_SWITCH) {
    char text[256];
    Hooks.LoadText(IDS_TRAIN_ON_SWITCH, text, sizeof text);
    Hooks.ShowPopMsg(text, NOTICE_RED);
  }
}

void ClearDevLists() {
  for (DeviceLabelEntry* list : {SignalLabelList, SwitchLabelList, IndepDevLabelList})
    if (list) std::memset(list, 0, sizeof(DeviceLabelEntry) * LABEL_LIST_SIZE);
  SignalLabelCount = SwitchLabelCount = IndepDevLabelCount = 0;
}

void BuildDevLists() {
  ClearDevLists();
  BuildDetectorEntries();
  BuildOneList(Family::Signal, SignalLabelList, SignalLabelCount);
  BuildOneList(Family::Switch, SwitchLabelList, SwitchLabelCount);
  BuildOneList(Family::Indep, IndepDevLabelList, IndepDevLabelCount);
  ArrangeLevelCrossings(Hooks.mainWindow);
}

void AutoLabelDevices() {
  BuildDevLists();
  for (int y = 0; y < GRID_ROWS; ++y)
    for (int x = 0; x < GRID_COLUMNS; ++x) {
      LayoutCell& c = GridCell(x, y);
      if (c.label != 0 || c.state == 0) continue;
      DeviceLabelEntry* list;
      int* count;
      if (IsSwitchCell(c))
        list = SwitchLabelList, count = &SwitchLabelCount;
      else if (IsSignalCell(c))
        list = SignalLabelList, count = &SignalLabelCount;
      else if (IsIndepCell(c))
        list = IndepDevLabelList, count = &IndepDevLabelCount;
      else
        continue;
      if (!list) continue;
      int label = LowestFreeLabel(list, *count);
      if (label == 0 || *count >= MAX_DEVICE_LABEL) continue;
      c.label = BYTE(label);
      c.address = 255;
      c.controlFlags = BYTE((c.controlFlags & ~CONTROL_MODE_MASK) | 3);
      if (IsSwitchCell(c)) {
        c.commandLetter = c.elementType == ET_DOUBLE_SLIP ? 'H' : 'D';
      } else if (IsSignalCell(c)) {
        c.state = 2;
        int t = c.elementType;
        c.commandLetter = t == 3 || t == 18 || t == 21 || t == 22 ? 'B' : '@';
      } else {
        c.state = 2;
        c.commandLetter = '@';
      }
      list[(*count)++] = DeviceLabelEntry{BYTE(x), BYTE(y), BYTE(label), BYTE(c.labelX || c.labelY ? 1 : 0)};
    }
  BuildDevLists();
  Hooks.RedrawLayout(Hooks.mainWindow);
}

int HasUnlabelledDevices() {
  for (const LayoutCell& c : LayoutGrid)
    if ((IsSignalCell(c) || IsSwitchCell(c) || IsIndepCell(c)) && c.state != 0 && c.label == 0) return 1;
  return 0;
}

void ClearSwitchFlags() {
  for (LayoutCell& c : LayoutGrid)
    if (c.elementKind == EK_TURNOUT) c.controlFlags &= BYTE(~CONTROL_MANUAL_MARK);
}

int RefreshLayout(BOOL locoFlag, BOOL deviceFlag, BOOL crossingFlag) {
  TickEnabled = FALSE;
  if (!ConnectionActive) return 0;
  const bool digital = DriverKind != 0;
  if (digital) SendStopToPlacedTrains();
  if (!DriverEntryPoints.GoStop || DriverEntryPoints.GoStop(1, 0, 0) == 0) {
    Hooks.PowerOff();
    return 0;
  }
  CalcMaxDetectorNo();
  bool yes = Hooks.MsgBoxYesNo(IDS_REFRESH_LAYOUT) == IDYES;
  DriverEntryPoints.GoStop(1, yes ? 1 : 0, 0);
  if (digital) SendStopToPlacedTrains();
  DWORD unused = 0;
  if (crossingFlag) SendCrossingStates(0, unused);
  if (locoFlag) {
    ShowText(Hooks.ShowPopMsgLong, IDS_REFRESHING_LOCOS);
    int count = SendStopToPlacedTrains();
    if (count) {
      DWORD wait = DWORD(Parameters.CtrlPeriod) * DWORD(count) * 2;
      Hooks.WaitPumping(wait < 1000 ? 1000 : wait);
    }
    Hooks.HidePopMsg();
  }
  if (!yes) return 0;
  if (deviceFlag || crossingFlag) ShowText(Hooks.ShowPopMsgLong, IDS_REFRESHING_DEVICES);
  DWORD total = 0;
  if (crossingFlag) SendCrossingStates(100, total);
  if (deviceFlag) {
    auto send = [&total](const DeviceLabelEntry* list, int count, int position, int kind) {
      if (!list || position > count) return;
      const LayoutCell& c = GridCell(list[position - 1].x, list[position - 1].y);
      if (!DeviceAddressValid(c.address) || c.state == 0 || c.state > 2) return;
      SendDeviceOrder(c.address, c.state, kind, c.commandLetter);
      total += PaceOf(c.commandLetter);
      Hooks.WaitPumping(10);
      if (kind == EK_SIGNAL && c.secondAddress >= 1 && c.secondAddress <= MAX_DEVICE_ADDRESS &&
          c.secondAddress != c.address && c.relayState != 0) {
        SendDeviceOrder(c.secondAddress, c.relayState, EK_BYPASS_RELAY, BYPASS_RELAY_MODE);
        total += 250;
        Hooks.WaitPumping(10);
      }
    };
    for (int position = 1; position <= MAX_DEVICE_LABEL; ++position) {
      send(SignalLabelList, SignalLabelCount, position, EK_SIGNAL);
      send(SwitchLabelList, SwitchLabelCount, position, EK_TURNOUT);
      send(IndepDevLabelList, IndepDevLabelCount, position, EK_NONE);
    }
  }
  if (total) Hooks.WaitPumping(total < 400 ? 400 : total);
  if (deviceFlag) Hooks.HidePopMsg();
  return 1;
}

void TriggerDetector(int label) {
  if (!TrainsRunning || !ConnectionActive || label <= 0 || label > MAX_DETECTORS || !DetectorTable) return;
  char text[64];
  Hooks.LoadText(IDS_OK, text, sizeof text);
  Hooks.ShowPopAtCursor(text, NOTICE_MAGENTA);
  FileEvent(DetectorTable[label - 1], label);
}

void TriggerFeedback(int block) {
  if (!TrainsRunning || !ConnectionActive || block < 0 || block >= BLOCK_TABLE_SIZE || !BlockFeedbackTable) return;
  char text[64];
  Hooks.LoadText(IDS_OK, text, sizeof text);
  Hooks.ShowPopAtCursor(text, NOTICE_MAGENTA);
  FileEvent(BlockFeedbackTable[block], block);
}
