// The layout grid, element codes and the program-wide shared tables.
#pragma once
#include <windows.h>

#include <cstddef>

constexpr int GRID_COLUMNS = 80;
constexpr int GRID_ROWS = 58;
constexpr int GRID_CELLS = GRID_COLUMNS * GRID_ROWS;
constexpr int CELL_PIXELS = 20;

constexpr int ELEMENT_TYPES = 64;
constexpr int ELEMENT_STATES = 4;
constexpr int ORIENTATIONS = 4;
constexpr int SIDES = 4;
constexpr BYTE NO_EXIT = 255;

// One grid cell; the same 32-byte form travels in the region clipboard block.
struct LayoutCell {
  WORD address;        // bus address; 255 or 65535 = none
  WORD secondAddress;  // bypass relay of a signal, or crossing number of a level crossing
  WORD labelX;         // pixel position of the number label; 0 = not placed
  WORD labelY;
  BYTE secondaryCell;  // 1 = second cell of a two-cell element
  BYTE shadeMark;      // bit 7: covered by tunnel shading
  BYTE polarity;       // supply polarity nibbles; 0x77 = not computed
  BYTE reserved;
  SHORT sectionId;     // section of slot A
  SHORT sectionId2;    // section of slot B (type 5 and 14 only)
  BYTE routeMark;      // 255 = none
  BYTE gradeMark;      // 255 = none
  BYTE visitMark;
  BYTE elementType;
  BYTE orientation;
  BYTE state;
  BYTE elementKind;
  BYTE commandLetter;
  BYTE controlFlags;   // bits 0-1 control mode, bit 2 run mark
  BYTE label;
  BYTE labelRotation;
  BYTE gradeA;
  BYTE gradeB;
  BYTE trainA;
  BYTE trainB;
  BYTE relayState;
};
static_assert(sizeof(LayoutCell) == 32);
static_assert(offsetof(LayoutCell, secondAddress) == 2);
static_assert(offsetof(LayoutCell, labelX) == 4);
static_assert(offsetof(LayoutCell, labelY) == 6);
static_assert(offsetof(LayoutCell, secondaryCell) == 8);
static_assert(offsetof(LayoutCell, shadeMark) == 9);
static_assert(offsetof(LayoutCell, polarity) == 10);
static_assert(offsetof(LayoutCell, reserved) == 11);
static_assert(offsetof(LayoutCell, sectionId) == 12);
static_assert(offsetof(LayoutCell, sectionId2) == 14);
static_assert(offsetof(LayoutCell, routeMark) == 16);
static_assert(offsetof(LayoutCell, gradeMark) == 17);
static_assert(offsetof(LayoutCell, visitMark) == 18);
static_assert(offsetof(LayoutCell, elementType) == 19);
static_assert(offsetof(LayoutCell, orientation) == 20);
static_assert(offsetof(LayoutCell, state) == 21);
static_assert(offsetof(LayoutCell, elementKind) == 22);
static_assert(offsetof(LayoutCell, commandLetter) == 23);
static_assert(offsetof(LayoutCell, controlFlags) == 24);
static_assert(offsetof(LayoutCell, label) == 25);
static_assert(offsetof(LayoutCell, labelRotation) == 26);
static_assert(offsetof(LayoutCell, gradeA) == 27);
static_assert(offsetof(LayoutCell, gradeB) == 28);
static_assert(offsetof(LayoutCell, trainA) == 29);
static_assert(offsetof(LayoutCell, trainB) == 30);
static_assert(offsetof(LayoutCell, relayState) == 31);

// Element types (codes of LayoutCell::elementType).
enum ElementType : BYTE {
  ET_EMPTY = 0,
  ET_END = 1,
  ET_STRAIGHT = 2,
  ET_SIGNAL = 3,
  ET_CROSSING = 4,
  ET_CROSSING_SHARED = 5,
  ET_CURVE = 6,
  ET_TURNOUT = 7,
  ET_TURNOUT_MIRRORED = 8,
  ET_DOUBLE_SLIP = 9,
  ET_DETECTOR = 10,
  ET_LEVEL_CROSSING = 11,
  ET_LEVEL_CROSSING_DOUBLE = 12,
  ET_LEVEL_CROSSING_MIDDLE = 13,
  ET_DOUBLE_CURVE = 14,
  ET_END_CURVE = 15,
  ET_END_CURVE_OTHER = 16,
  ET_INDEP_DEVICE = 17,
  ET_BRIDGE = 25,
  ET_BRIDGE_CURVE = 26,
  ET_SEPARATOR = 27,
  ET_TUNNEL = 28,
  ET_CURVE_SECOND = 29,
  ET_SEPARATOR_CURVE = 42,
  ET_SEPARATOR_CURVE_OTHER = 43,
  ET_DETECTOR_CURVE = 44,
  ET_DETECTOR_CURVE_OTHER = 45,
  ET_HORN = 46,
  ET_HORN_CURVE = 47,
  ET_HORN_EXTERNAL = 48,
};

// Element kinds (codes of LayoutCell::elementKind).
enum ElementKind : BYTE {
  EK_NONE = 0,
  EK_END = 1,
  EK_TRACK = 2,
  EK_SIGNAL = 3,
  EK_CROSSING = 4,
  EK_CROSSING_SHARED = 5,
  EK_TURNOUT = 7,
  EK_DOUBLE_CURVE = 8,
  EK_SEPARATOR = 9,
  EK_LEVEL_CROSSING = 11,
  EK_BYPASS_RELAY = 12,  // device family of the device layer only, never in a cell
  EK_DETECTOR = 13,
  EK_HORN = 14,
};

extern LayoutCell LayoutGrid[GRID_CELLS];  // column by column: (x, y) is x * 58 + y
extern BYTE GridWidth;                     // used extent in cells
extern BYTE GridHeight;
extern LayoutCell ElementTemplateCell;

inline LayoutCell& GridCell(int x, int y) { return LayoutGrid[x * GRID_ROWS + y]; }
inline bool InsideUsedGrid(int x, int y) { return x >= 0 && y >= 0 && x < GridWidth && y < GridHeight; }

// The element catalogue tables (filled by the catalogue).
struct PackedDib;
typedef PackedDib* ElementBitmapRow[ELEMENT_STATES][ORIENTATIONS];
typedef BYTE TrackConnectionRow[ELEMENT_STATES][ORIENTATIONS][SIDES];
extern ElementBitmapRow* ElementBitmapTable;      // [type][state][orientation]
extern TrackConnectionRow* TrackConnectionTable;  // [type][state][orientation][entry side]

// Sound-generator labels 1..127 in use: entry L - 1 holds L.
constexpr int HORN_NUMBERS = 128;
extern BYTE HornNumberTable[HORN_NUMBERS];

BOOL AllocGlobalTables();
void ResetLayoutTables();
void FreeGlobalTables();

// The zero-filled block behind every allocated shared table: a movable global memory
// block, locked for its whole life; null when memory runs out.
void* AllocTableBlock(SIZE_T bytes);
void FreeTableBlock(void* block);
// Tests make a chosen allocation fail with a gate that refuses it; null removes the gate.
typedef bool (*TableAllocGate)(SIZE_T bytes);
void SetTableAllocGate(TableAllocGate gate);

BOOL CopyCellChecked(LayoutCell* destination, const LayoutCell* source);
BYTE GetElemKind(BYTE type);
