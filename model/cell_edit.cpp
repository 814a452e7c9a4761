#include "model/cell_edit.h"

#include "model/layout_file.h"
#include "model/topology.h"

CellEditRecord CellEditBuffer = {};
LayoutCell ReplacedCell = {};
CellEditCalls CellEditHooks = {};

namespace {

constexpr WORD NO_ADDRESS = 65535;
constexpr BYTE MODE_DEFAULT = 3;
constexpr UINT IDS_NO_FREE_NUMBER = 192;  // "Too Much !"

bool InsideGrid(int x, int y) { return x >= 0 && y >= 0 && x < GRID_COLUMNS && y < GRID_ROWS; }

bool LabelPlaced(const LayoutCell& c) { return c.label != 0 && (c.labelX != 0 || c.labelY != 0); }

void WriteCellState(int x, int y, int state) {
  if (CellEditHooks.setCellState)
    CellEditHooks.setCellState(x, y, state);
  else
    GridCell(x, y).state = BYTE(state);
}

HWND MainWindow() { return CellEditHooks.mainWindow ? CellEditHooks.mainWindow() : nullptr; }

// The smallest number 1..128 no crossing-map entry holds, written into the first
// free entry and the cell; false (after the box) when every number is in use.
bool GiveCrossingNumber(LayoutCell& c) {
  if (!CellEditHooks.crossingNumber)
    return true;
  bool used[LEVEL_CROSSING_NUMBERS + 1] = {};
  SHORT* freeEntry = nullptr;
  for (int i = 0; i < LEVEL_CROSSING_NUMBERS; ++i) {
    SHORT* number = CellEditHooks.crossingNumber(i);
    if (!number)
      return true;
    if (*number >= 1 && *number <= LEVEL_CROSSING_NUMBERS)
      used[*number] = true;
    if (*number == 0 && !freeEntry)
      freeEntry = number;
  }
  int n = 1;
  while (n <= LEVEL_CROSSING_NUMBERS && used[n])
    ++n;
  if (n > LEVEL_CROSSING_NUMBERS) {
    if (CellEditHooks.msgBoxResource)
      CellEditHooks.msgBoxResource(IDS_NO_FREE_NUMBER);
    return false;
  }
  if (freeEntry) {
    *freeEntry = SHORT(n);
    c.secondAddress = WORD(n);
  }
  return true;
}

// A replacement by the same kind keeps the device's settings; true when it applied.
bool KeepSameKind(LayoutCell& c, int x, int y, BYTE kind) {
  const LayoutCell& r = ReplacedCell;
  if (r.elementKind != kind || (kind != EK_TURNOUT && kind != EK_SIGNAL && kind != EK_DETECTOR))
    return false;
  CellEditRecord& tool = CellEditBuffer;
  c.label = r.label;
  c.labelX = r.labelX;
  c.labelY = r.labelY;
  c.labelRotation = r.labelRotation;
  tool.label = r.label;
  if (kind == EK_DETECTOR) {
    c.address = c.secondAddress = NO_ADDRESS;
    c.commandLetter = c.controlFlags = 0;
    tool.state = r.state;
    return true;
  }
  c.address = tool.address = r.address;
  c.secondAddress = tool.secondAddress = r.secondAddress;
  c.commandLetter = tool.commandLetter = r.commandLetter;
  if (kind == EK_TURNOUT) {
    c.controlFlags = tool.controlMode = r.controlFlags;
    WriteCellState(x, y, r.state);
  } else {
    // A signal keeps its settings but goes back to the default control mode.
    c.controlFlags = tool.controlMode = MODE_DEFAULT;
    c.state = r.state;
  }
  tool.state = r.state;
  return true;
}

void DefaultsByKind(LayoutCell& c, BYTE kind) {
  CellEditRecord& tool = CellEditBuffer;
  switch (kind) {
    case EK_TURNOUT:
    case EK_SIGNAL:
      c.controlFlags = tool.controlMode = MODE_DEFAULT;
      c.state = tool.state = kind == EK_TURNOUT ? 1 : 2;
      break;
    case EK_LEVEL_CROSSING:
      c.state = 1;
      c.controlFlags = MODE_DEFAULT;
      if (ReplacedCell.elementKind == EK_LEVEL_CROSSING) {
        c.secondAddress = ReplacedCell.secondAddress;
        c.state = ReplacedCell.state;
      } else if (!GiveCrossingNumber(c)) {
        return;
      }
      // Double and middle level-crossing pieces are laid as the single one.
      tool.elementType = c.elementType = ET_LEVEL_CROSSING;
      break;
    case EK_HORN:
      if (c.label >= 1 && c.label < HORN_NUMBERS)
        HornNumberTable[c.label - 1] = c.label;
      break;
    default:
      break;
  }
}

}  // namespace

void ClearCell(int x, int y) {
  if (!InsideGrid(x, y))
    return;
  LayoutModified = TRUE;
  LayoutCell& c = GridCell(x, y);
  c.address = c.secondAddress = NO_ADDRESS;
  c.elementType = c.orientation = c.elementKind = c.commandLetter = 0;
  c.secondaryCell = c.label = c.labelRotation = 0;
  c.labelX = c.labelY = 0;
  c.controlFlags = c.relayState = 0;
  c.routeMark = 255;
  WriteCellState(x, y, 0);
}

void ClearCellAndLabel(HWND window, int x, int y) {
  if (!InsideGrid(x, y))
    return;
  LayoutModified = TRUE;
  const LayoutCell old = GridCell(x, y);
  ClearCell(x, y);
  if (LabelPlaced(old) && CellEditHooks.eraseNumberLabel)
    CellEditHooks.eraseNumberLabel(window, old.label, old.labelX, old.labelY, old.labelRotation);
}

void ReadCell(int x, int y, LayoutCell* record) {
  if (!InsideGrid(x, y))
    return;
  if (GridCell(x, y).secondaryCell == 1) {
    LONG main = NeighbourCellBack(x, y, GridCell(x, y).orientation);
    if (main != -1) {
      x = LOWORD(main);
      y = HIWORD(main);
    }
  }
  const LayoutCell& c = GridCell(x, y);
  record->address = c.address;
  record->secondAddress = c.secondAddress;
  record->labelX = c.labelX;
  record->labelY = c.labelY;
  record->secondaryCell = c.secondaryCell;
  record->elementType = c.elementType;
  record->state = c.state;
  record->elementKind = c.elementKind;
  record->commandLetter = c.commandLetter;
  record->controlFlags = c.controlFlags;
  record->label = c.label;
  record->labelRotation = c.labelRotation;
}

void SetCell(HWND window, int x, int y) {
  if (!InsideGrid(x, y))
    return;
  LayoutModified = TRUE;
  CellEditRecord& tool = CellEditBuffer;
  tool.address = tool.secondAddress = NO_ADDRESS;
  tool.commandLetter = tool.controlMode = tool.state = 0;
  tool.label = 0;

  LayoutCell& c = GridCell(x, y);
  const BYTE kind = GetElemKind(tool.elementType);
  c.elementType = tool.elementType;
  c.elementKind = tool.elementKind = kind;
  c.secondaryCell = 0;
  if (kind != EK_CROSSING_SHARED && kind != EK_DOUBLE_CURVE)
    c.sectionId2 = 0;
  if (tool.elementType == ET_EMPTY) {
    c.orientation = tool.orientation = 0;
    return;
  }
  if (tool.elementType == ET_INDEP_DEVICE) {
    c.controlFlags = tool.controlMode = MODE_DEFAULT;
    c.state = tool.state = 2;
    return;
  }
  c.orientation = tool.orientation;
  if (!KeepSameKind(c, x, y, kind)) {
    DefaultsByKind(c, kind);
    return;
  }
  if (LabelPlaced(c) && CellEditHooks.drawElementNumber)
    CellEditHooks.drawElementNumber(window, c.label, c.elementType, c.labelX, c.labelY, c.labelRotation);
}

void PlaceSymbolAtPoint(HWND window, LPARAM point) {
  const int x = (LOWORD(point) + 14) / CELL_PIXELS;
  const int y = (HIWORD(point) + 14) / CELL_PIXELS;
  if (!InsideGrid(x, y))
    return;
  ReadCell(x, y, &ReplacedCell);
  if (CellEditHooks.eraseCellSymbol)
    CellEditHooks.eraseCellSymbol(x, y);
  ClearCellAndLabel(window, x, y);
  SetCell(window, x, y);
  const CellEditRecord& tool = CellEditBuffer;
  if (CellEditHooks.drawCellElement && ElementBitmapTable && tool.elementType < ELEMENT_TYPES &&
      tool.state < ELEMENT_STATES && tool.orientation < ORIENTATIONS)
    CellEditHooks.drawCellElement(window, ElementBitmapTable[tool.elementType][tool.state][tool.orientation], x, y);
  if (CellEditHooks.symbolPlaced)
    CellEditHooks.symbolPlaced();
}

void PlaceSymbolAtCell(int x, int y, BYTE type) {
  const BYTE kept = CellEditBuffer.elementType;
  CellEditBuffer.elementType = type;
  const int px = x * CELL_PIXELS - 4 < 0 ? 0 : x * CELL_PIXELS - 4;
  const int py = y * CELL_PIXELS - 4 < 0 ? 0 : y * CELL_PIXELS - 4;
  PlaceSymbolAtPoint(MainWindow(), MAKELPARAM(px, py));
  CellEditBuffer.elementType = kept;
}

void RotateSymbolAtPoint(HWND window, LPARAM point) {
  const int x = LOWORD(point) / CELL_PIXELS;
  const int y = HIWORD(point) / CELL_PIXELS;
  if (!InsideGrid(x, y))
    return;
  CellEditRecord& tool = CellEditBuffer;
  const LayoutCell& c = GridCell(x, y);
  if (c.elementType == ET_EMPTY || c.elementType == ET_INDEP_DEVICE || c.elementType == ET_HORN_EXTERNAL)
    return;
  tool.elementType = c.elementType;
  tool.state = c.state;
  tool.orientation = c.orientation;
  // A second cell becomes an ordinary cell of its own type first.
  if (c.secondaryCell == 1)
    PlaceSymbolAtCell(x, y, c.elementType);
  tool.orientation = BYTE((tool.orientation + 1) % ORIENTATIONS);
  PlaceSymbolAtCell(x, y, tool.elementType);
  if (CellEditHooks.arrangeLevelCrossings)
    CellEditHooks.arrangeLevelCrossings(window);
  if (CellEditHooks.buildDevLists)
    CellEditHooks.buildDevLists();
}
