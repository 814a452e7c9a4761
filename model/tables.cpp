#include "model/tables.h"

#include "model/config.h"
#include "model/layout_file.h"
#include "model/sections.h"
#include "model/trains.h"

#include <cstdarg>
#include <cstdio>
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

static const TableOwner* Owners = nullptr;
static size_t OwnerCount = 0;

void SetTableOwners(const TableOwner* owners, size_t count) {
  Owners = owners;
  OwnerCount = owners ? count : 0;
}

BOOL AllocGlobalTables() {
  if (!AllocTable(ElementBitmapTable, ELEMENT_TYPES) || !AllocTable(TrackConnectionTable, ELEMENT_TYPES) ||
      !AllocTable(TrainTable, TRAIN_TABLE_SIZE) || !AllocTable(CarList, CAR_LIST_SIZE))
    return FALSE;
  for (size_t i = 0; i < OwnerCount; ++i)
    if (Owners[i].alloc && !Owners[i].alloc())
      return FALSE;
  return TRUE;
}

void FreeGlobalTables() {
  for (size_t i = 0; i < OwnerCount; ++i)
    if (Owners[i].release)
      Owners[i].release();
  FreeTable(TrainTable);
  FreeTable(CarList);
  FreeTable(ElementBitmapTable);
  FreeTable(TrackConnectionTable);
}

void ResetLayoutTables() {
  for (size_t i = 0; i < OwnerCount; ++i)
    if (Owners[i].reset)
      Owners[i].reset();

  ResetSectionTables();
  std::memset(HornNumberTable, 0, sizeof HornNumberTable);
  ReservedFlagA = ReservedFlagB = 0;
  AudioEnabled = FALSE;

  ElementTemplateCell = LayoutCell{};
  ElementTemplateCell.address = 65535;
  ElementTemplateCell.secondAddress = 65535;
  ElementTemplateCell.routeMark = 255;
  ElementTemplateCell.gradeMark = 255;
  for (LayoutCell& cell : LayoutGrid)
    CopyCellChecked(&cell, &ElementTemplateCell);
}

void (*TraceHook)(const char* line) = nullptr;

void TracePrintf(const char* format, ...) {
  if (!TraceHook)
    return;
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  TraceHook(line);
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
    case ET_END: case ET_END_CURVE: case ET_END_CURVE_OTHER:
      return EK_END;
    case ET_STRAIGHT: case ET_CURVE: case ET_BRIDGE: case ET_BRIDGE_CURVE: case ET_TUNNEL:
    case ET_CURVE_SECOND:
      return EK_TRACK;
    case ET_SIGNAL: case ET_SIGNAL_VARIANT_1: case ET_SIGNAL_VARIANT_2: case ET_SIGNAL_VARIANT_3:
    case ET_SIGNAL_CURVE_BOTTOM: case ET_SIGNAL_CURVE_TOP: case ET_SIGNAL_CURVE_BOTTOM_2:
    case ET_SIGNAL_CURVE_TOP_2:
      return EK_SIGNAL;
    case ET_CROSSING:
      return EK_CROSSING;
    case ET_CROSSING_SHARED:
      return EK_CROSSING_SHARED;
    case ET_TURNOUT: case ET_TURNOUT_MIRRORED: case ET_DOUBLE_SLIP:
      return EK_TURNOUT;
    case ET_DOUBLE_CURVE:
      return EK_DOUBLE_CURVE;
    case ET_SEPARATOR: case ET_SEPARATOR_CURVE: case ET_SEPARATOR_CURVE_OTHER:
      return EK_SEPARATOR;
    case ET_LEVEL_CROSSING: case ET_LEVEL_CROSSING_DOUBLE: case ET_LEVEL_CROSSING_MIDDLE:
      return EK_LEVEL_CROSSING;
    case ET_DETECTOR: case ET_DETECTOR_CURVE: case ET_DETECTOR_CURVE_OTHER:
      return EK_DETECTOR;
    case ET_HORN: case ET_HORN_CURVE:
      return EK_HORN;
    default:
      return (type >= ET_SECOND_SIGNAL_FIRST && type <= ET_SECOND_SIGNAL_CURVE_LAST) ? EK_SIGNAL : EK_NONE;
  }
}
