#include "engine/cell_clicks.h"

#include "engine/devices.h"
#include "engine/engine_hooks.h"
#include "engine/reservation.h"
#include "engine/tick.h"
#include "model/layout_file.h"
#include "model/sections.h"
#include "model/tables.h"
#include "model/topology.h"
#include "model/trains.h"
#include "resources/ids.h"
#include "ui/commands.h"

BOOL PlaceLabelRequest = FALSE;
BOOL HideLabelRequest = FALSE;

void ResetCellClickState() {
  PlaceLabelRequest = HideLabelRequest = FALSE;
  CellEditBuffer.elementType = 0;
  CellEditBuffer.elementKind = 0;
  CellEditBuffer.orientation = 0;
  CellEditBuffer.state = 0;
}

namespace {

constexpr COLORREF NOTICE_BLUE = 0xFF0000;
// The label classes of MoveLabel.
constexpr int LABEL_CLASS_TURNOUT = 0;  // also level crossings and sound generators
constexpr int LABEL_CLASS_SECTION = 1;
constexpr int LABEL_CLASS_DETECTOR = 2;
constexpr int LABEL_CLASS_INDEP_DEVICE = 3;
constexpr int LABEL_CLASS_SIGNAL = 4;
constexpr int LABEL_CLASS_HORN_EXTERNAL = 5;

bool CellAt(LPARAM position, int& x, int& y) {
  x = int(LOWORD(position)) / 20;
  y = int(HIWORD(position)) / 20;
  return x < GRID_COLUMNS && y < GRID_ROWS;
}

bool IsDeviceCell(const LayoutCell& c) {
  return c.elementKind == EK_SIGNAL || c.elementKind == EK_TURNOUT || c.elementKind == EK_LEVEL_CROSSING ||
         c.elementKind == EK_HORN || c.elementType == ET_INDEP_DEVICE || c.elementType == ET_HORN_EXTERNAL;
}

bool IsSectionType(BYTE t) {
  switch (t) {
    case ET_END: case ET_STRAIGHT: case ET_CURVE: case ET_END_CURVE: case ET_END_CURVE_OTHER:
    case ET_BRIDGE: case ET_BRIDGE_CURVE: case ET_SEPARATOR: case ET_TUNNEL: case ET_CURVE_SECOND:
    case ET_SEPARATOR_CURVE: case ET_SEPARATOR_CURVE_OTHER:
      return true;
    default:
      return false;
  }
}

// The sections are rebuilt from the grid. While trains run the tick is kept
// out for the time of the build and the trains' cells and sections are marked
// again after it, as the build clears every holder.
int RebuildSections(BOOL show) {
  if (!TrainsRunning) return BuildSectList(show);
  while (TickBusy.exchange(TRUE)) Sleep(1);
  int result = BuildSectList(show);
  for (int t = 1; t <= MAX_TRAINS; ++t)
    if (TrainDefined(TrainTable[t]) && TrainPlaced(TrainTable[t])) RemarkTrainSections(t);
  TickBusy = FALSE;
  return result;
}

// Answers true when the click was taken by the shown itinerary.
bool ItineraryQuestions(const LayoutCell& c) {
  int slot = Hooks.ShownItinerary();
  if (slot < 0) return false;
  int train = c.trainA;
  if (train > 0 && train <= MAX_TRAINS && Hooks.TrainOnShownIti(train)) {
    TrainRecord& t = TrainTable[train];
    if (t.itinerary != slot && Hooks.MsgBoxYesNo(IDS_SET_TRAIN_ON_ITI) == IDYES) {
      t.itinerary = static_cast<signed char>(slot);
      t.itiStep = SHORT(Hooks.FindStepBySection(slot, t.sectionId));
    }
    return true;
  }
  if (c.routeMark != 255) {
    if (Hooks.MsgBoxYesNo(IDS_SET_ITI_SWITCHES) == IDYES) Hooks.SetItiTurnouts();
    return true;
  }
  return false;
}

void FillBuffer(const LayoutCell& c) {
  CellEditRecord& b = CellEditBuffer;
  b.state = c.state;
  b.sectionId = c.sectionId;
  b.orientation = c.orientation;
  b.address = c.address;
  b.secondAddress = c.secondAddress;
  b.controlMode = c.controlFlags & CONTROL_MODE_MASK;
  b.commandLetter = c.commandLetter;
  b.label = c.label;
  if (b.sectionId > 0 && b.sectionId <= MAX_SECTIONS) b.electricBlock = GetSectRec(b.sectionId)->electricBlock;
}

void DrawInBufferState(HWND window, int x, int y) {
  LayoutCell& c = GridCell(x, y);
  Hooks.EraseCellSymbol(x, y);
  c.state = CellEditBuffer.state;
  Hooks.DrawCellElement(window, ElementImageOf(c), x, y);
}

int EditDevice(HWND window, int x, int y) {
  LayoutCell& c = GridCell(x, y);
  CellEditRecord& b = CellEditBuffer;
  Hooks.InvertCell(x, y, TRUE);
  int labelClass = LABEL_CLASS_TURNOUT;
  if (c.elementKind == EK_LEVEL_CROSSING) {
    Hooks.LcsEdit(window, x, y);
    HideLabelRequest = TRUE;
    b.state = 0;
  } else if (c.elementKind == EK_TURNOUT) {
    Hooks.SwitchEdit(window, x, y);
  } else if (c.elementKind == EK_SIGNAL) {
    Hooks.SignEdit(window, x, y);
    labelClass = LABEL_CLASS_SIGNAL;
  } else if (c.elementType == ET_HORN || c.elementType == ET_HORN_CURVE) {
    Hooks.HornEdit(window, x, y);
  } else if (c.elementType == ET_HORN_EXTERNAL) {
    Hooks.HornEditExt(window, x, y);
    labelClass = LABEL_CLASS_HORN_EXTERNAL;
  } else if (c.elementType == ET_INDEP_DEVICE) {
    Hooks.IndepDevEdit(window, x, y);
    labelClass = LABEL_CLASS_INDEP_DEVICE;
  }
  Hooks.InvertCellInMemory(x, y);
  if (b.sectionId > 0 && b.sectionId <= MAX_SECTIONS) {
    SectionRecord* s = GetSectRec(b.sectionId);
    if (s->electricBlock != b.electricBlock) s->electricBlock = b.electricBlock;
  }
  if (b.label == 0) HideLabelRequest = TRUE;
  Hooks.MoveLabel(window, x, y, int(b.label), labelClass);
  DrawInBufferState(window, x, y);
  c.address = b.address;
  c.secondAddress = b.secondAddress;
  c.controlFlags = b.controlMode;
  c.commandLetter = b.commandLetter;
  BuildDevLists();
  Hooks.SetRedrawPending(TRUE);
  InvalidateRect(window, nullptr, FALSE);
  return 1;
}

int EditDetector(HWND window, int x, int y) {
  Hooks.InvertCell(x, y, TRUE);
  Hooks.DetectEdit(window, x, y);
  Hooks.InvertCellInMemory(x, y);
  if (CellEditBuffer.label == 0) HideLabelRequest = TRUE;
  Hooks.MoveLabel(window, x, y, int(CellEditBuffer.label), LABEL_CLASS_DETECTOR);
  DrawInBufferState(window, x, y);
  BuildDevLists();
  return 1;
}

void InvertTraced(const PathList& list, bool onScreen) {
  for (int i = 0; i < list.count && i < PATH_LIST_SIZE && list.cells[i].x != -1; ++i) {
    if (onScreen)
      Hooks.InvertCell(list.cells[i].x, list.cells[i].y, TRUE);
    else
      Hooks.InvertCellInMemory(list.cells[i].x, list.cells[i].y);
  }
}

// false when the section cannot be traced: nothing is written then.
bool EditSection(HWND window, int x, int y, bool deviceEditing) {
  CellEditRecord& b = CellEditBuffer;
  if (!deviceEditing) {
    if (RebuildSections(TRUE) != BUILD_OK) Hooks.MsgBoxFatal(IDS_DESIGN_INCOHERENCE);
    b.sectionId = GridCell(x, y).sectionId;
    if (b.sectionId <= 0 || b.sectionId > MAX_SECTIONS) return false;
  }
  SectionRecord* s = GetSectRec(b.sectionId);
  b.electricBlock = s->electricBlock;
  b.cellCount = s->cellCount;
  b.length = s->length;
  b.label = s->label;
  b.maxSpeed10 = s->maxSpeed10;
  PathList* list = AllocPathList();
  if (!list) return false;
  ClearPathList(list);
  SectionRecord scratch = {};
  if (TraceRailPath(&scratch, list, x, y, -1, FALSE) == -1) {
    FreePathList(list);
    return false;
  }
  b.countedCells = scratch.cellCount;
  InvertTraced(*list, true);
  if (b.countedCells != b.cellCount) {
    b.cellCount = b.length = b.countedCells;
    s->cellCount = s->length = WORD(b.countedCells);
  }
  Hooks.SectionEdit(window, x, y);
  InvertTraced(*list, false);
  s->length = WORD(b.length);
  s->electricBlock = b.electricBlock;
  s->maxSpeed10 = b.maxSpeed10;
  s->cellCount = WORD(b.cellCount);
  s->sectionId = WORD(b.sectionId);
  if (b.label == 0) HideLabelRequest = TRUE;
  Hooks.MoveLabel(window, x, y, int(b.label), LABEL_CLASS_SECTION);
  FreePathList(list);
  return true;
}

}  // namespace

int EditLayoutCell(HWND window, LPARAM position) {
  int x, y;
  if (!CellAt(position, x, y)) return 0;
  MainCellOf(x, y);
  LayoutCell& c = GridCell(x, y);
  CellEditRecord& b = CellEditBuffer;
  b.elementType = c.elementType;
  b.elementKind = c.elementKind;
  if (c.elementType == ET_EMPTY || c.elementType == ET_CROSSING || c.elementType == ET_CROSSING_SHARED ||
      c.elementType == ET_DOUBLE_CURVE)
    return 0;
  if (ItineraryQuestions(c)) return 0;
  FillBuffer(c);
  LayoutModified = TRUE;
  if (IsDeviceCell(c)) return EditDevice(window, x, y);
  if (c.elementKind == EK_DETECTOR) return EditDetector(window, x, y);
  if (IsSectionType(c.elementType) && b.sectionId > 0) {
    if (!EditSection(window, x, y, DeviceEditMode)) return 0;
  }
  if (RebuildSections(FALSE) != BUILD_OK) {
    Hooks.MsgBoxFatal(IDS_DESIGN_INCOHERENCE);
    Hooks.SetRedrawPending(FALSE);
    InvalidateRect(window, nullptr, FALSE);
    return 0;
  }
  Hooks.SetRedrawPending(TRUE);
  InvalidateRect(window, nullptr, FALSE);
  return 1;
}

void ClickDeviceCell(HWND, LPARAM position) {
  if (!TrainsRunning) return;
  int x, y;
  if (!CellAt(position, x, y)) return;
  BYTE clickedOrientation = GridCell(x, y).orientation;
  MainCellOf(x, y);
  const LayoutCell& c = GridCell(x, y);
  CellEditRecord& b = CellEditBuffer;
  b.elementType = c.elementType;
  b.elementKind = c.elementKind;
  b.orientation = clickedOrientation;
  b.state = c.state;
  b.controlMode = c.controlFlags & CONTROL_MODE_MASK;
  b.commandLetter = c.commandLetter;
  b.label = c.label;
  if (c.elementKind == EK_DETECTOR && c.label) {
    TriggerDetector(c.label);
    return;
  }
  bool simulated = false;
  for (int train : {int(c.trainA), int(c.trainB)}) {
    if (train <= 0 || train > MAX_TRAINS) continue;
    const TrainRecord& t = TrainTable[train];
    if (t.targetSpeed == 0 || (t.runFlags & (RUN_HELD_FORBIDDEN_SIGNAL | RUN_HELD_MANUAL_SIGNAL))) continue;
    if (t.expectedBlock >= 0) {
      TriggerFeedback(t.expectedBlock);
      simulated = true;
    }
    if (t.expectedDetector) {
      TriggerDetector(t.expectedDetector);
      simulated = true;
    }
  }
  if (simulated) return;
  if (c.elementKind == EK_SIGNAL || c.elementKind == EK_TURNOUT || c.elementType == ET_INDEP_DEVICE) {
    if (!c.label) {
      char text[256] = "";
      Hooks.LoadText(IDS_NOT_CONTROLLABLE, text, sizeof text);
      Hooks.ShowPopMsg(text, NOTICE_BLUE);
      return;
    }
    ToggleDevice(x, y);
  }
}
