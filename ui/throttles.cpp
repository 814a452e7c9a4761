#include "ui/throttles.h"

WindowPosition* ThrottlePosTable = nullptr;
ThrottleCacheEntry ThrottleCache[TRAIN_TABLE_SIZE] = {};
HWND ThrottleWindows[MAX_TRAINS] = {};
DWORD ThrottleKnobTime[MAX_TRAINS] = {};
int OpenThrottleCount = 0;
