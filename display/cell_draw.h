// Layout drawing state.
#pragma once
#include <windows.h>

#include <atomic>

extern std::atomic<BOOL> RedrawBusy;         // a full rebuild of the layers runs
extern std::atomic<BOOL> FullRedrawPending;  // a full redraw is requested

void ResetCellDrawState();
