// The window manager's view of the clock: with a manual clock, waits for
// window timers last until the clock is advanced.
#pragma once

#include <windows.h>

namespace plat::wm {
bool clock_manual();
// Registers the window timers with the manual clock (once).
void watch_clock();
// ms until any thread's next window timer, -1 none; callers hold mu().
long next_timer_wait_any(DWORD now);
}  // namespace plat::wm
