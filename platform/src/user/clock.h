// The window manager's view of the clock: a manual mode for tests, in which
// waits for timers last until the clock is advanced.
#pragma once

#include <windows.h>

namespace plat::wm {
bool clock_is_manual();
void clock_set_manual(bool on);
void clock_advance(DWORD ms);
}  // namespace plat::wm
