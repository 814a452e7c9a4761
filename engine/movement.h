// Car movement and speed planning state.
#pragma once
#include <windows.h>

// 1 until speed planning has made its first step after a reset.
extern BOOL PlanFirstStep;
void ResetMovementState();
