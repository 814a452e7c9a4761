// The notice log of the drivers' test builds.
#include "drivers/common/testing/notice_log.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {
std::mutex NoticeLock;
std::string ShownNotices;
}  // namespace

void KeepNotice(const char* text) {
  std::lock_guard<std::mutex> lk(NoticeLock);
  if (ShownNotices.size() < 65536) ShownNotices += std::string(text) + "\n";
}

DWORD CopyShownNotices(char* buffer, DWORD size) {
  std::lock_guard<std::mutex> lk(NoticeLock);
  if (buffer && size) {
    size_t n = std::min<size_t>(ShownNotices.size(), size - 1);
    std::memcpy(buffer, ShownNotices.data(), n);
    buffer[n] = 0;
  }
  return static_cast<DWORD>(ShownNotices.size());
}
