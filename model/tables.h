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
  ET_SIGNAL_VARIANT_1 = 18,      // 18..20: signal variants, straight
  ET_SIGNAL_VARIANT_2 = 19,
  ET_SIGNAL_VARIANT_3 = 20,
  ET_SIGNAL_CURVE_BOTTOM = 21,   // on a curve, track from the bottom side at orientation 0
  ET_SIGNAL_CURVE_TOP = 22,      // on a curve, track from the top side at orientation 0
  ET_SIGNAL_CURVE_BOTTOM_2 = 23,
  ET_SIGNAL_CURVE_TOP_2 = 24,
  ET_BRIDGE = 25,
  ET_BRIDGE_CURVE = 26,
  ET_SEPARATOR = 27,
  ET_TUNNEL = 28,
  ET_CURVE_SECOND = 29,
  ET_SECOND_SIGNAL_FIRST = 30,        // 30..35: signals of the second set, straight
  ET_SECOND_SIGNAL_LAST = 35,
  ET_SECOND_SIGNAL_CURVE_FIRST = 36,  // 36..41: signals of the second set, on a curve
  ET_SECOND_SIGNAL_CURVE_LAST = 41,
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

// A module above the model that owns part of the shared state.
struct TableOwner {
  const char* name;
  BOOL (*alloc)();    // run by AllocGlobalTables; null: nothing to allocate
  void (*reset)();    // run by ResetLayoutTables; null: nothing to reset
  void (*release)();  // run by FreeGlobalTables; null: nothing to free
};
// The owners, in the order of their tables, kept by reference (the list is static).
// Start-up gives them once, before AllocGlobalTables.
void SetTableOwners(const TableOwner* owners, size_t count);

// The model's tables (catalogue, trains and cars), then each owner's; stops at the
// first failure and keeps what it has.
BOOL AllocGlobalTables();
// Each owner's reset in list order, then the model's: sections, sound-generator
// numbers, its own flags, and last the template copied into every cell.
void ResetLayoutTables();
void FreeGlobalTables();

// The zero-filled block behind every allocated shared table: a movable global memory
// block, locked for its whole life; null when memory runs out.
void* AllocTableBlock(SIZE_T bytes);
void FreeTableBlock(void* block);
// Tests make a chosen allocation fail with a gate that refuses it; null removes the gate.
typedef bool (*TableAllocGate)(SIZE_T bytes);
void SetTableAllocGate(TableAllocGate gate);

// A table of count records in one such block; false when it could not be had.
template <typename T>
bool AllocTable(T*& table, int count) {
  table = static_cast<T*>(AllocTableBlock(sizeof(T) * SIZE_T(count)));
  return table != nullptr;
}
template <typename T>
void FreeTable(T*& table) {
  FreeTableBlock(table);
  table = nullptr;
}

// The developer trace for the modules below the message module, which sets it;
// until then a trace line goes nowhere.
extern void (*TraceHook)(const char* line);
// One trace line, printf-style, at most 1023 characters.
void TracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

BOOL CopyCellChecked(LayoutCell* destination, const LayoutCell* source);
BYTE GetElemKind(BYTE type);
