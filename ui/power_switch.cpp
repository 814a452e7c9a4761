#include "ui/power_switch.h"

SHORT PowerSwitchX = 0;
SHORT PowerSwitchY = 0;

void ResetPowerSwitchState() { PowerSwitchX = PowerSwitchY = 0; }
