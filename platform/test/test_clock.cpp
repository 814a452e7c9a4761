#include "test/test_clock.h"

#include "kernel/clock.h"
#include "mm/timer_ride.h"

namespace plat::test {

void clock_manual(DWORD start) { plat::clock_set_manual(start); }
void clock_advance(DWORD ms) { plat::clock_advance(ms); }
void clock_real() { plat::clock_set_real(); }

bool timer_takes_riders() {
  uint64_t at = 0;
  const uint64_t now = plat::clock_now_us();
  const uint64_t ticket = plat::mm::timer_ride(now + 20000, now + 50000, [](uint64_t) {}, &at);
  plat::mm::timer_unride(ticket);
  return ticket != 0;
}

}  // namespace plat::test
