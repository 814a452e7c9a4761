// Car movement and speed planning state.
#pragma once
#include <windows.h>

// 1 until speed planning has made its first step after a reset.
extern BOOL PlanFirstStep;
void ResetMovementState();

// A signal passed by a train's tail goes back to red (or its bypass relay off).
void ResetSignal(int x, int y);
