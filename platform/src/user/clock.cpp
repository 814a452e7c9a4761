// The clock behind message times and window timers, and thread ids.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "user/clock.h"
#include "user/wm.h"

namespace plat::wm {
namespace {
std::atomic<bool> manual{false};
std::atomic<DWORD> manual_now{0};

DWORD monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}
}  // namespace

DWORD now() { return manual ? manual_now.load() : monotonic_ms(); }

DWORD current_thread() {
  thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

bool clock_is_manual() { return manual; }

void clock_set_manual(bool on) {
  if (on && !manual) manual_now = monotonic_ms();
  manual = on;
  wake_all();
}

void clock_advance(DWORD ms) {
  manual_now += ms;
  wake_all();
}

}  // namespace plat::wm
