// Built only into the driver's test library: the notices shown are kept
// for the tests to read.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "drivers/loconet/state.h"

namespace {

std::mutex NoticeLock;
std::string ShownNotices;

void KeepNotice(const char* text) {
  std::lock_guard<std::mutex> lk(NoticeLock);
  if (ShownNotices.size() < 65536) ShownNotices += std::string(text) + "\n";
}

[[maybe_unused]] const bool Installed = [] {
  TestHooks.notice = KeepNotice;
  return true;
}();

}  // namespace

// The notices shown since the library was loaded, one a line; the length.
DLLEXPORT DWORD WINAPI LnShownNotices(char* buffer, DWORD size) {
  std::lock_guard<std::mutex> lk(NoticeLock);
  if (buffer && size) {
    size_t n = std::min<size_t>(ShownNotices.size(), size - 1);
    std::memcpy(buffer, ShownNotices.data(), n);
    buffer[n] = 0;
  }
  return static_cast<DWORD>(ShownNotices.size());
}
