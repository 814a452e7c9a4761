#include "test/test_clock.h"

#include "kernel/clock.h"

namespace plat::test {

void clock_manual(DWORD start) { plat::clock_set_manual(start); }
void clock_advance(DWORD ms) { plat::clock_advance(ms); }
void clock_real() { plat::clock_set_real(); }

}  // namespace plat::test
