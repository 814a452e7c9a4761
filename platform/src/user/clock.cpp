// The window manager on the kernel's clock and thread ids.
#include <windows.h>

#include "kernel/clock.h"
#include "user/clock.h"
#include "user/wm.h"

namespace plat::wm {

DWORD now() { return clock_now32(); }

DWORD current_thread() { return GetCurrentThreadId(); }

bool clock_manual() { return plat::clock_is_manual(); }

void watch_clock() {
  // A manual clock tells the queues when it moved, so that waits for window
  // timers (which then have no real deadline) look again.
  static int id = add_clock_observer(
      [] {
        Lock lock(mu());
        long ms = next_timer_wait_any(now());
        return ms < 0 ? kNoDeadline : clock_now() + static_cast<uint64_t>(ms);
      },
      [](uint64_t) { wake_all(); });
  (void)id;
}

}  // namespace plat::wm
