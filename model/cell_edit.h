// Grid cell editing: laying, turning and removing the element of one cell,
// with defaults by kind and the settings of a same-kind element kept.
#pragma once
#include <windows.h>

#include "model/tables.h"

struct PackedDib;

// The edit buffer of the cell tool and of the device and section dialogs; the
// first four fields are the element the designer lays.
struct CellEditRecord {
  BYTE elementType;
  BYTE elementKind;
  BYTE orientation;
  BYTE state;
  DWORD label;
  LONG sectionId;
  WORD address;
  BYTE controlMode;
  BYTE commandLetter;
  WORD secondAddress;
  signed char electricBlock;
  BYTE maxSpeed10;
  DWORD length;
  DWORD cellCount;
  DWORD countedCells;
};
extern CellEditRecord CellEditBuffer;

// What the cell held before it is laid anew (only the attributes ReadCell copies).
extern LayoutCell ReplacedCell;

// Cell editing's calls into the engine, the display and the message boxes,
// set by those modules; each is a no-op until filled (the cell state is then
// written directly, and there are no level-crossing numbers to hand out).
struct CellEditCalls {
  HWND (*mainWindow)();
  void (*setCellState)(int x, int y, int state);
  // The number field of crossing-map entry i (0..127), or null when there is no map.
  SHORT* (*crossingNumber)(int entry);
  void (*arrangeLevelCrossings)(HWND window);
  void (*buildDevLists)();
  void (*eraseCellSymbol)(int x, int y);
  void (*drawCellElement)(HWND window, PackedDib* image, int x, int y);
  void (*eraseNumberLabel)(HWND window, int number, int x, int y, int rotation);
  void (*drawElementNumber)(HWND window, int number, int elementType, int x, int y, int rotation);
  void (*msgBoxResource)(UINT textId);
  void (*msgBoxDrawing)(UINT textId);
  void (*symbolPlaced)();  // the symbol panel's placed flag
};
extern CellEditCalls CellEditHooks;

constexpr int LEVEL_CROSSING_NUMBERS = 128;

// point: pixel column in the low word, row in the high word, of the dragged
// symbol's top-left corner (4 pixels above and left of its cell).
void PlaceSymbolAtPoint(HWND window, LPARAM point);
void PlaceSymbolAtCell(int x, int y, BYTE type);
// point: a pixel of the cell, as above.
void RotateSymbolAtPoint(HWND window, LPARAM point);
void ClearCellAndLabel(HWND window, int x, int y);
void ClearCell(int x, int y);
void ReadCell(int x, int y, LayoutCell* record);
void SetCell(HWND window, int x, int y);

// The 32 x 32 cursor masks (rows of 4 bytes) of a dragged 8-bit symbol for the
// tool's orientation: opaque pixels cleared in the AND mask, the light ones set in
// the XOR mask, the colour of the first stored pixel transparent. Answers the
// pointer's move that keeps the symbol under it (0, 0 for a symbol that fits);
// false for a bitmap that is not 8-bit.
constexpr int DRAG_CURSOR_SIZE = 32;
constexpr int DRAG_MASK_BYTES = DRAG_CURSOR_SIZE * DRAG_CURSOR_SIZE / 8;
BOOL BuildDragMasks(const PackedDib* bitmap, int orientation, BYTE* andMask, BYTE* xorMask, POINT* pointerMove);
// The cursor that follows the mouse while the symbol is dragged, or null.
HCURSOR MakeDragCursor(const PackedDib* bitmap);
