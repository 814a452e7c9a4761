// Message boxes, notices, hints, help and the developer trace.
#pragma once
#include <windows.h>

#include "drivers/common/popwin.h"

extern HWND PersistentHintWindow;
extern UINT PersistentHintId;  // 0 = none
extern HWND TimedHintWindow;
extern HWND HintOwner;

// Developer trace line (at most 1023 characters), printf-style.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
