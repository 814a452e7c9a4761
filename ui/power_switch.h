// Track power switch state.
#pragma once
#include <windows.h>

// Saved position of the switch window, in layout pixels.
extern SHORT PowerSwitchX;
extern SHORT PowerSwitchY;
void ResetPowerSwitchState();
