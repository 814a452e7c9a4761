// Level-crossing map.
#pragma once
#include <windows.h>

constexpr int CROSSING_MAP_SIZE = 129;  // 128 used
constexpr int MAX_LEVEL_CROSSINGS = 128;

struct CrossingMapEntry {
  SHORT number;  // 0 or less = no entry
  BYTE x;
  BYTE y;
  BYTE request;  // 2 closed, 1 opened
};

extern CrossingMapEntry* CrossingMap;

BOOL AllocCrossingMap();
void ResetCrossingMap();  // the MAX_LEVEL_CROSSINGS entries in use cleared
void FreeCrossingMap();
