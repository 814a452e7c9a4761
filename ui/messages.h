// Hints state.
#pragma once
#include <windows.h>

extern HWND PersistentHintWindow;
extern UINT PersistentHintId;  // 0 = none
extern HWND TimedHintWindow;
extern HWND HintOwner;
