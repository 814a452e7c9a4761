// Rides on the multimedia timer thread's wake-ups: a thread that has to wake
// near some time asks to be woken by the timer thread at one of the wake-ups
// it makes anyway for its timers, instead of arming a timer of its own. A
// thread woken by another one that is awake costs far less than one woken by
// a timer expiry.
#pragma once

#include <cstdint>
#include <functional>

namespace plat::mm {

// The timer thread's last planned wake-up within [from_us, by_us] (the
// layer's clock, microseconds); at it, after the due timers are served,
// `wake` runs on the timer thread with its ticket (no lock of the layer
// held; it may ride again). The thread also wakes for a ticket whose timer
// is gone. Returns the ticket, with *at_us the chosen time, or 0 when no
// timer wakes the thread within the window, when the real clock is not
// running, or while callbacks have lately run long (a slow callback would
// hold the rider up): nothing is noted then.
uint64_t timer_ride(uint64_t from_us, uint64_t by_us, std::function<void(uint64_t)> wake, uint64_t* at_us);
// Forgets a ticket that has not run yet (0 and tickets that ran: nothing).
void timer_unride(uint64_t ticket);

}  // namespace plat::mm
