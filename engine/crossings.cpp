#include "engine/crossings.h"

#include "model/tables.h"

#include <cstring>

CrossingMapEntry* CrossingMap = nullptr;

BOOL AllocCrossingMap() { return AllocTable(CrossingMap, CROSSING_MAP_SIZE); }

void ResetCrossingMap() {
  if (CrossingMap)
    std::memset(CrossingMap, 0, sizeof(CrossingMapEntry) * MAX_LEVEL_CROSSINGS);
}

void FreeCrossingMap() { FreeTable(CrossingMap); }
