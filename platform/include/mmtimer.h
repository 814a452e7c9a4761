// Multimedia timers and the clock.
#pragma once
#include "windef.h"

typedef UINT MMRESULT;
#define TIMERR_NOERROR 0
#define TIMERR_NOCANDO 97
#define TIMERR_STRUCT 129

// The layer's one clock in milliseconds (the same as GetTickCount).
WINMMAPI DWORD WINAPI timeGetTime(void);
