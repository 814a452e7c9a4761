#include "model/tables.h"

#include "audio/audio_play.h"
#include "audio/sound_events.h"
#include "display/cell_draw.h"
#include "display/itineraries.h"
#include "display/itinerary_record.h"
#include "display/itinerary_view.h"
#include "display/symbol_panel.h"
#include "engine/cell_clicks.h"
#include "engine/crossings.h"
#include "engine/devices.h"
#include "engine/feedback.h"
#include "engine/movement.h"
#include "engine/tick.h"
#include "engine/train_commands.h"
#include "engine/trains.h"
#include "model/layout_file.h"
#include "model/sections.h"
#include "ui/commands.h"
#include "ui/crossing_dialogs.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/panels.h"
#include "ui/power_switch.h"
#include "ui/throttles.h"

#include <cstring>

LayoutCell LayoutGrid[GRID_CELLS];
BYTE GridWidth = 32;
BYTE GridHeight = 22;
LayoutCell ElementTemplateCell;
ElementBitmapRow* ElementBitmapTable = nullptr;
TrackConnectionRow* TrackConnectionTable = nullptr;
BYTE HornNumberTable[HORN_NUMBERS];

static TableAllocGate AllocGate = nullptr;

void SetTableAllocGate(TableAllocGate gate) { AllocGate = gate; }

void* AllocTableBlock(SIZE_T bytes) {
  if (bytes == 0 || (AllocGate && !AllocGate(bytes)))
    return nullptr;
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  void* block = handle ? GlobalLock(handle) : nullptr;
  if (handle && !block)
    GlobalFree(handle);
  return block;
}

void FreeTableBlock(void* block) {
  if (!block)
    return;
  HGLOBAL handle = GlobalHandle(block);
  GlobalUnlock(handle);
  GlobalFree(handle);
}

template <typename T>
static bool AllocTable(T*& table, int count) {
  table = static_cast<T*>(AllocTableBlock(sizeof(T) * SIZE_T(count)));
  return table != nullptr;
}

BOOL AllocGlobalTables() {
  return AllocTable(ElementBitmapTable, ELEMENT_TYPES) &&
         AllocTable(TrackConnectionTable, ELEMENT_TYPES) &&
         AllocTable(TrainTable, TRAIN_TABLE_SIZE) &&
         AllocTable(CarList, CAR_LIST_SIZE) &&
         AllocTable(ThrottlePosTable, TRAIN_TABLE_SIZE) &&
         AllocTable(SignalLabelList, LABEL_LIST_SIZE) &&
         AllocTable(SwitchLabelList, LABEL_LIST_SIZE) &&
         AllocTable(IndepDevLabelList, LABEL_LIST_SIZE) &&
         AllocTable(CrossingMap, CROSSING_MAP_SIZE) &&
         AllocTable(PanelPosTable, MAX_PANELS) &&
         AllocTable(ControlWindowTable, MAX_PANELS) &&
         AllocTable(ItineraryTable, ITINERARY_TABLE_SIZE) &&
         AllocTable(DetectorTable, DETECTOR_TABLE_SIZE) &&
         AllocTable(BlockFeedbackTable, BLOCK_TABLE_SIZE);
}

template <typename T>
static void FreeTable(T*& table) {
  FreeTableBlock(table);
  table = nullptr;
}

void FreeGlobalTables() {
  FreeTable(TrainTable);
  FreeTable(CarList);
  FreeTable(ThrottlePosTable);
  FreeTable(SignalLabelList);
  FreeTable(SwitchLabelList);
  FreeTable(IndepDevLabelList);
  FreeTable(CrossingMap);
  FreeTable(PanelPosTable);
  FreeTable(ControlWindowTable);
  FreeTable(ItineraryTable);
  FreeTable(DetectorTable);
  FreeTable(BlockFeedbackTable);
  FreeTable(ElementBitmapTable);
  FreeTable(TrackConnectionTable);
}

static void ResetThrottleCache(ThrottleCacheEntry& c) {
  c.setSpeed = 0;
  c.lastPostedSpeed = -1;
  c.keptSpeed = 0;
  c.mouseCaptured = 0;
  c.knobDrag = 0;
}

static void ResetFeedbackEntry(DetectorEntry& e) {
  e.eventTime = 0;
  e.waitedMs = 0;
  e.number = 0;
  e.sectionId = 0;
  e.label = 0;
  e.labelWord = 0;
  e.x = 0;
  e.y = 0;
  e.active = 0;
  e.kind = 0;
}

static void ResetProgramStates() {
  DesignMode = DeviceEditMode = ManualMode = AutoMode = FALSE;
  PendingManual = PendingAuto = ItineraryCreateMode = FALSE;
  SymbolPanelShown = GridShown = ControlPanelsShown = ItineraryShown = GradesShown = FALSE;
  TrainsRunning = FALSE;
  TrackPowerOn = FALSE;
  RedrawBusy = FALSE;
  TickBusy = FALSE;
  TrafficBusy = FALSE;
  ItiDisplayBusy = FALSE;
  FullRedrawPending = FALSE;
  AudioEnabled = TrainSoundsActive = SoundPreviewActive = FALSE;
  ItiBlocked = ClearExpectedDetectors = ItiRetry = FALSE;
  ClickPending = MouseButtonDown = FALSE;
  PendingClickPoint = POINT{0, 0};
  SymbolPanelCapture = SymbolPanelMoving = FALSE;
  PlaceLabelRequest = HideLabelRequest = FALSE;
  ReservedFlagA = ReservedFlagB = 0;
  CellEditBuffer.elementType = 0;
  CellEditBuffer.elementKind = 0;
  CellEditBuffer.orientation = 0;
  CellEditBuffer.state = 0;
  SelectedTrain = 0;
  OpenThrottleCount = 0;
  ControlPanelCount = 0;
  SignalLabelCount = SwitchLabelCount = IndepDevLabelCount = 0;
  ItineraryCount = 0;
  PowerSwitchX = PowerSwitchY = 0;
  PersistentHintWindow = TimedHintWindow = HintOwner = nullptr;
  PersistentHintId = 0;
  SectionCount = 0;
  CurrentIti = -1;
  RecordNoWaitPending = TRUE;
  TrainNameTableFlag = TRUE;
  PlanFirstStep = TRUE;
}

void ResetLayoutTables() {
  for (int i = 0; i < MAX_TRAINS; ++i) {
    if (ThrottlePosTable)
      ThrottlePosTable[i] = WindowPosition{};
    ResetThrottleCache(ThrottleCache[i]);
    ThrottleWindows[i] = nullptr;
    ThrottleKnobTime[i] = 0;
  }
  ResetThrottleCache(ThrottleCache[MAX_TRAINS]);

  for (int i = 0; i < MAX_PANELS; ++i) {
    if (PanelPosTable)
      PanelPosTable[i] = WindowPosition{};
    if (ControlWindowTable)
      ControlWindowTable[i] = nullptr;
  }

  if (DetectorTable)
    for (int i = 0; i < MAX_DETECTORS; ++i) {
      DetectorEntry& e = DetectorTable[i];
      ResetFeedbackEntry(e);
      e.train = 0;
    }
  if (BlockFeedbackTable)
    for (int i = 0; i < MAX_BLOCKS; ++i) {
      BlockFeedbackEntry& e = BlockFeedbackTable[i];
      ResetFeedbackEntry(e);
      e.label = 65535;
    }

  if (CrossingMap)
    std::memset(CrossingMap, 0, sizeof(CrossingMapEntry) * MAX_LEVEL_CROSSINGS);

  std::memset(SectionTable, 0, sizeof SectionTable);
  std::memset(SectionBuildTable, 0, sizeof SectionBuildTable);
  std::memset(SectionTableBackup, 0, sizeof SectionTableBackup);
  if (ItineraryTable)
    for (int i = 0; i < MAX_ITINERARIES; ++i)
      ItineraryTable[i] = nullptr;
  std::memset(HornNumberTable, 0, sizeof HornNumberTable);

  ResetProgramStates();

  ElementTemplateCell = LayoutCell{};
  ElementTemplateCell.address = 65535;
  ElementTemplateCell.secondAddress = 65535;
  ElementTemplateCell.routeMark = 255;
  ElementTemplateCell.gradeMark = 255;
  for (LayoutCell& cell : LayoutGrid)
    CopyCellChecked(&cell, &ElementTemplateCell);
}

BOOL CopyCellChecked(LayoutCell* destination, const LayoutCell* source) {
  if (source->elementType >= ELEMENT_TYPES || source->state >= ELEMENT_STATES ||
      source->orientation >= ORIENTATIONS)
    return FALSE;
  *destination = *source;
  return TRUE;
}

BYTE GetElemKind(BYTE type) {
  switch (type) {
    case 1: case 15: case 16:
      return EK_END;
    case 2: case 6: case 25: case 26: case 28: case 29:
      return EK_TRACK;
    case 3: case 18: case 19: case 20: case 21: case 22: case 23: case 24:
      return EK_SIGNAL;
    case 4:
      return EK_CROSSING;
    case 5:
      return EK_CROSSING_SHARED;
    case 7: case 8: case 9:
      return EK_TURNOUT;
    case 14:
      return EK_DOUBLE_CURVE;
    case 27: case 42: case 43:
      return EK_SEPARATOR;
    case 11: case 12: case 13:
      return EK_LEVEL_CROSSING;
    case 10: case 44: case 45:
      return EK_DETECTOR;
    case 46: case 47:
      return EK_HORN;
    default:
      return (type >= 30 && type <= 41) ? EK_SIGNAL : EK_NONE;
  }
}
