#include "ui/throttles.h"

#include "model/tables.h"

WindowPosition* ThrottlePosTable = nullptr;
ThrottleCacheEntry ThrottleCache[TRAIN_TABLE_SIZE] = {};
HWND ThrottleWindows[MAX_TRAINS] = {};
DWORD ThrottleKnobTime[MAX_TRAINS] = {};
int OpenThrottleCount = 0;

BOOL AllocThrottleTables() { return AllocTable(ThrottlePosTable, TRAIN_TABLE_SIZE); }

static void ResetThrottleCache(ThrottleCacheEntry& c) {
  c.setSpeed = 0;
  c.lastPostedSpeed = -1;
  c.keptSpeed = 0;
  c.mouseCaptured = 0;
  c.knobDrag = 0;
}

void ResetThrottleState() {
  for (int i = 0; i < MAX_TRAINS; ++i) {
    if (ThrottlePosTable)
      ThrottlePosTable[i] = WindowPosition{};
    ResetThrottleCache(ThrottleCache[i]);
    ThrottleWindows[i] = nullptr;
    ThrottleKnobTime[i] = 0;
  }
  ResetThrottleCache(ThrottleCache[MAX_TRAINS]);
  OpenThrottleCount = 0;
}

void FreeThrottleTables() { FreeTable(ThrottlePosTable); }
