// Waiting in tests for a condition that another thread makes true, bounded,
// on the real clock (a manual clock does not hold it back).
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace plat::test {

// True as soon as cond() holds; false when it still does not after timeout_ms.
inline bool wait_until(const std::function<bool()>& cond, int timeout_ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= end) return cond();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace plat::test
