// A manual clock for tests. In manual mode GetTickCount, timeGetTime,
// message times and every timer follow the value the test sets; advancing
// runs each multimedia timer that falls due, in time order, on the timer
// thread, and returns when they have run. Timed waits (Sleep, waits with a
// time-out, window timers) end when manual time passes their deadline.
#pragma once

#include <windows.h>

namespace plat::test {

void clock_manual(DWORD start);
void clock_advance(DWORD ms);
void clock_real();

// Whether the multimedia timer thread takes riders of its wake-ups now (a
// timer running on the real clock, and no callback lately slow: the first,
// cold ones may be).
bool timer_takes_riders();

}  // namespace plat::test
