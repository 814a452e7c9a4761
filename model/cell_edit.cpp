/*
 * Lays, turns, reads and clears single cells of the layout grid, and draws the cursor for a
 * dragged symbol. PlaceSymbolAtPoint is the central path: it saves the old cell in ReplacedCell,
 * clears the cell, and lets SetCell write the element described by CellEditBuffer, with settings
 * taken from ReplacedCell when the kind is unchanged. PlaceSymbolAtCell and RotateSymbolAtPoint
 * prepare the buffer and go through the same path. Drawing, engine and message calls go through
 * CellEditHooks and are skipped where a hook is null.
 */
#include "model/cell_edit.h"

#include "model/layout_file.h"
#include "model/topology.h"
#include "resources/ids.h"

CellEditRecord CellEditBuffer = {};
LayoutCell ReplacedCell = {};
CellEditCalls CellEditHooks = {};

namespace {

constexpr WORD NO_ADDRESS = 65535;
constexpr BYTE MODE_DEFAULT = 3;

// Tests against the full table size, not against the used extent in GridWidth and GridHeight.
bool InsideGrid(int x, int y) { return x >= 0 && y >= 0 && x < GRID_COLUMNS && y < GRID_ROWS; }

// A label at 0, 0 counts as not placed; one coordinate other than zero is enough.
bool LabelPlaced(const LayoutCell& c) { return c.label != 0 && (c.labelX != 0 || c.labelY != 0); }

// With the hook set, the cell is not written here: storing the state is then up to the hook.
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
  // One slot more than there are numbers, so that number 128 is its own index; slot 0 is unused.
  bool used[LEVEL_CROSSING_NUMBERS + 1] = {};
  SHORT* freeEntry = nullptr;
  for (int i = 0; i < LEVEL_CROSSING_NUMBERS; ++i) {
    SHORT* number = CellEditHooks.crossingNumber(i);
    // Without a map the cell is laid with no number, which is not a failure.
    if (!number)
      return true;
    if (*number >= 1 && *number <= LEVEL_CROSSING_NUMBERS)
      used[*number] = true;
    if (*number == 0 && !freeEntry)
      freeEntry = number;
  }
  int n = 1;
  // The bound is tested before the array is read. With 1, 2 and 4 in use, n stops at 3.
  while (n <= LEVEL_CROSSING_NUMBERS && used[n])
    ++n;
  if (n > LEVEL_CROSSING_NUMBERS) {
    if (CellEditHooks.msgBoxResource)
      CellEditHooks.msgBoxResource(IDS_CAP_TOO_MUCH);
    return false;
  }
  // The map entry and the cell get the same number; secondAddress holds it for a level crossing.
  if (freeEntry) {
    *freeEntry = SHORT(n);
    c.secondAddress = WORD(n);
  }
  return true;
}

// A replacement by the same kind keeps the device's settings; true when it applied.
bool KeepSameKind(LayoutCell& c, int x, int y, BYTE kind) {
  // Relies on ReadCell having filled ReplacedCell before the cell was cleared.
  const LayoutCell& r = ReplacedCell;
  if (r.elementKind != kind || (kind != EK_TURNOUT && kind != EK_SIGNAL && kind != EK_DETECTOR))
    return false;
  CellEditRecord& tool = CellEditBuffer;
  c.label = r.label;
  c.labelX = r.labelX;
  c.labelY = r.labelY;
  c.labelRotation = r.labelRotation;
  tool.label = r.label;
  // A detector carries over its label; its address and control fields are reset.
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
    // A turnout's state goes through WriteCellState, so a set hook learns of it; a signal's is
    // stored in the cell directly.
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
      // A crossing laid over a crossing keeps its number; asking for a new one would take up
      // another map entry.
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
      // Label n goes into slot n - 1, so label 5 sets entry 4. Labels of 0, or of HORN_NUMBERS and
      // above, are passed over.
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
  // Cleared addresses hold 65535, not 0. sectionId2 is not reset here; SetCell does that by kind.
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
  // A copy, not a reference: ClearCell zeroes the label fields that are still needed to erase the
  // drawn number.
  const LayoutCell old = GridCell(x, y);
  ClearCell(x, y);
  if (LabelPlaced(old) && CellEditHooks.eraseNumberLabel)
    CellEditHooks.eraseNumberLabel(window, old.label, old.labelX, old.labelY, old.labelRotation);
}

void ReadCell(int x, int y, LayoutCell* record) {
  if (!InsideGrid(x, y))
    return;
  // A second cell is read through its main cell, found by going back along its orientation. When
  // that gives -1, the cell's own values are read.
  if (GridCell(x, y).secondaryCell == 1) {
    LONG main = NeighbourCellBack(x, y, GridCell(x, y).orientation);
    if (main != -1) {
      x = LOWORD(main);
      y = HIWORD(main);
    }
  }
  const LayoutCell& c = GridCell(x, y);
  // Copied field by field: orientation, sectionId2, relayState and routeMark keep what the record
  // held before.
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
  // The buffer keeps its element type and orientation as input; the settings of the element laid
  // before are wiped so that they don't reach this one.
  tool.address = tool.secondAddress = NO_ADDRESS;
  tool.commandLetter = tool.controlMode = tool.state = 0;
  tool.label = 0;

  LayoutCell& c = GridCell(x, y);
  const BYTE kind = GetElemKind(tool.elementType);
  c.elementType = tool.elementType;
  c.elementKind = tool.elementKind = kind;
  c.secondaryCell = 0;
  // Only these two kinds keep a second section id; any other would carry a stale one.
  if (kind != EK_CROSSING_SHARED && kind != EK_DOUBLE_CURVE)
    c.sectionId2 = 0;
  if (tool.elementType == ET_EMPTY) {
    c.orientation = tool.orientation = 0;
    return;
  }
  // Returns before the orientation is written, so the cell keeps the one it has, which is 0 after
  // ClearCell.
  if (tool.elementType == ET_INDEP_DEVICE) {
    c.controlFlags = tool.controlMode = MODE_DEFAULT;
    c.state = tool.state = 2;
    return;
  }
  c.orientation = tool.orientation;
  // The defaults path draws no number; only a kept element brings back a label that
  // ClearCellAndLabel had erased.
  if (!KeepSameKind(c, x, y, kind)) {
    DefaultsByKind(c, kind);
    return;
  }
  if (LabelPlaced(c) && CellEditHooks.drawElementNumber)
    CellEditHooks.drawElementNumber(window, c.label, c.elementType, c.labelX, c.labelY, c.labelRotation);
}

void PlaceSymbolAtPoint(HWND window, LPARAM point) {
  // The point lies 4 pixels before the cell, so adding 14 lands 10 pixels inside it, and the
  // division gives the right cell as long as CELL_PIXELS exceeds 14.
  const int x = (LOWORD(point) + 14) / CELL_PIXELS;
  const int y = (HIWORD(point) + 14) / CELL_PIXELS;
  if (!InsideGrid(x, y))
    return;
  // Must come before the clearing below, or SetCell would find no settings to keep.
  ReadCell(x, y, &ReplacedCell);
  if (CellEditHooks.eraseCellSymbol)
    CellEditHooks.eraseCellSymbol(x, y);
  ClearCellAndLabel(window, x, y);
  SetCell(window, x, y);
  const CellEditRecord& tool = CellEditBuffer;
  // SetCell has updated the buffer's type and state by now, so they are read after it; each index
  // is checked before the table is used.
  if (CellEditHooks.drawCellElement && ElementBitmapTable && tool.elementType < ELEMENT_TYPES &&
      tool.state < ELEMENT_STATES && tool.orientation < ORIENTATIONS)
    CellEditHooks.drawCellElement(window, ElementBitmapTable[tool.elementType][tool.state][tool.orientation], x, y);
  if (CellEditHooks.symbolPlaced)
    CellEditHooks.symbolPlaced();
}

void PlaceSymbolAtCell(int x, int y, BYTE type) {
  // Put back at the end, so the designer's chosen element survives, even where SetCell changed the
  // type.
  const BYTE kept = CellEditBuffer.elementType;
  CellEditBuffer.elementType = type;
  // Column 0 would give -4, which reads back from an unsigned word as 65532; 0 still falls into
  // the first cell.
  const int px = x * CELL_PIXELS - 4 < 0 ? 0 : x * CELL_PIXELS - 4;
  const int py = y * CELL_PIXELS - 4 < 0 ? 0 : y * CELL_PIXELS - 4;
  PlaceSymbolAtPoint(MainWindow(), MAKELPARAM(px, py));
  CellEditBuffer.elementType = kept;
}

void RotateSymbolAtPoint(HWND window, LPARAM point) {
  // No 14 is added here: the point is a pixel of the cell itself, not the corner of a dragged
  // symbol.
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
  // Orientation 3 wraps to 0. Laying the cell anew over itself keeps the settings of turnouts,
  // signals and detectors.
  tool.orientation = BYTE((tool.orientation + 1) % ORIENTATIONS);
  PlaceSymbolAtCell(x, y, tool.elementType);
  if (CellEditHooks.arrangeLevelCrossings)
    CellEditHooks.arrangeLevelCrossings(window);
  if (CellEditHooks.buildDevLists)
    CellEditHooks.buildDevLists();
}

namespace {

void MarkOpaque(BYTE* andMask, BYTE* xorMask, int x, int y, bool light) {
  // Rows are 4 bytes and the leftmost pixel is the highest bit: x = 10, y = 2 gives byte 9 and bit
  // 0x20.
  const int byte = y * (DRAG_CURSOR_SIZE / 8) + x / 8;
  const BYTE bit = BYTE(0x80 >> (x % 8));
  // A cleared AND bit makes the pixel opaque; the XOR bit then selects white or black.
  andMask[byte] = BYTE(andMask[byte] & ~bit);
  if (light)
    xorMask[byte] = BYTE(xorMask[byte] | bit);
  else
    xorMask[byte] = BYTE(xorMask[byte] & ~bit);
}

}  // namespace

BOOL BuildDragMasks(const PackedDib* bitmap, int orientation, BYTE* andMask, BYTE* xorMask, POINT* pointerMove) {
  // AND set and XOR clear is fully transparent, so the masks are defined even when the bitmap is
  // refused.
  for (int i = 0; i < DRAG_MASK_BYTES; ++i) {
    andMask[i] = 0xFF;
    xorMask[i] = 0;
  }
  *pointerMove = POINT{0, 0};
  // A packed DIB starts with its header.
  const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(bitmap);
  if (!h || h->biSize < sizeof(BITMAPINFOHEADER) || h->biBitCount != 8 || h->biCompression != BI_RGB ||
      h->biWidth <= 0 || h->biHeight == 0 || h->biClrUsed > 256)
    return FALSE;
  // The palette starts after biSize bytes, which also fits headers longer than BITMAPINFOHEADER.
  const RGBQUAD* colours = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(h) + h->biSize);
  const DWORD colourCount = h->biClrUsed ? h->biClrUsed : 256;
  const BYTE* pixels = reinterpret_cast<const BYTE*>(colours + colourCount);
  const int width = int(h->biWidth);
  const int height = h->biHeight < 0 ? int(-h->biHeight) : int(h->biHeight);
  // DIB rows are padded to 4 bytes: a width of 33 takes 36.
  const int stride = (width + 3) & ~3;
  const BYTE background = pixels[0];
  int left = 0, top = 0;
  const bool larger = width > DRAG_CURSOR_SIZE || height > DRAG_CURSOR_SIZE;
  const bool farSide = larger && (orientation == 2 || orientation == 3);
  if (farSide) {
    // Shows the far end of a large symbol: a width of 48 starts at column 16.
    left = width > DRAG_CURSOR_SIZE ? width - DRAG_CURSOR_SIZE : 0;
    top = height > DRAG_CURSOR_SIZE ? height - DRAG_CURSOR_SIZE : 0;
    *pointerMove = orientation == 2 ? POINT{-8, 0} : POINT{8, -8};
  }
  for (int y = 0; y < DRAG_CURSOR_SIZE && top + y < height; ++y) {
    // With height 40 and top 8, the first visible line of a bottom-up bitmap is stored row 31.
    const int row = h->biHeight < 0 ? top + y : height - 1 - (top + y);  // bottom-up unless negative
    for (int x = 0; x < DRAG_CURSOR_SIZE && left + x < width; ++x) {
      const BYTE index = pixels[row * stride + left + x];
      if (index == background || index >= colourCount)
        continue;
      const RGBQUAD& c = colours[index];
      // The weights add up to 100, so the limit equals grey 128. Full green gives 15045 and is
      // light; full red gives 7650 and is dark.
      MarkOpaque(andMask, xorMask, x, y, c.rgbRed * 30 + c.rgbGreen * 59 + c.rgbBlue * 11 >= 12800);
    }
  }
  if (farSide)
    for (int i = 0; i < 3; ++i) {  // a small cross at the hot spot
      MarkOpaque(andMask, xorMask, i, 1, false);
      MarkOpaque(andMask, xorMask, 1, i, false);
    }
  return TRUE;
}

HCURSOR MakeDragCursor(const PackedDib* bitmap) {
  // CreateCursor needs the system's cursor size, and the masks are fixed at 32 x 32.
  if (GetSystemMetrics(SM_CXCURSOR) != DRAG_CURSOR_SIZE || GetSystemMetrics(SM_CYCURSOR) != DRAG_CURSOR_SIZE) {
    if (CellEditHooks.msgBoxDrawing)
      CellEditHooks.msgBoxDrawing(IDS_CURSOR_NOT_32);
    return nullptr;
  }
  BYTE andMask[DRAG_MASK_BYTES], xorMask[DRAG_MASK_BYTES];
  POINT move;
  if (!BuildDragMasks(bitmap, CellEditBuffer.orientation, andMask, xorMask, &move))
    return nullptr;
  if (move.x || move.y) {
    POINT at;
    if (GetCursorPos(&at))
      SetCursorPos(at.x + move.x, at.y + move.y);
  }
  // The hot spot is the top-left corner. The caller owns the cursor and must destroy it.
  return CreateCursor(GetModuleHandleA(nullptr), 0, 0, DRAG_CURSOR_SIZE, DRAG_CURSOR_SIZE, andMask, xorMask);
}
