// Throttle windows state and saved window positions.
#pragma once
#include <windows.h>

#include "engine/trains.h"

struct WindowPosition {
  WORD open;  // only the low byte is saved
  SHORT x;    // top-left corner in layout pixels; used when x or y is not 0
  SHORT y;
};
static_assert(sizeof(WindowPosition) == 6);

struct ThrottleCacheEntry {
  LONG setSpeed;
  LONG lastPostedSpeed;  // -1 = none
  LONG keptSpeed;
  WORD mouseCaptured;
  WORD knobDrag;
};

extern WindowPosition* ThrottlePosTable;  // TRAIN_TABLE_SIZE entries, train n at n - 1
extern ThrottleCacheEntry ThrottleCache[TRAIN_TABLE_SIZE];  // train n at n
extern HWND ThrottleWindows[MAX_TRAINS];                    // train n at n - 1
extern DWORD ThrottleKnobTime[MAX_TRAINS];                  // train n at n - 1
extern int OpenThrottleCount;

BOOL AllocThrottleTables();  // ThrottlePosTable
// Positions, caches, windows and knob times of every train slot; no throttle open.
void ResetThrottleState();
void FreeThrottleTables();
