// Built only into the driver's test library: the notices shown are kept for
// the tests to read, and the driver's holds (notices left up for seconds,
// the relay's settling) pass at a hundredth of their length so that a test
// does not wait for what only a user watches. Bus timings are untouched.
#include <windows.h>

#include "drivers/blockbus/serial_link.h"
#include "drivers/common/testing/notice_log.h"

namespace {

bool ShortHold(DWORD ms) {
  PumpWait(ms / 100);
  return true;
}

[[maybe_unused]] const bool Installed = [] {
  TestHooks.notice = KeepNotice;
  TestHooks.hold = ShortHold;
  return true;
}();

}  // namespace

// The notices shown since the library was loaded, one a line; the length.
DLLEXPORT DWORD WINAPI BlkShownNotices(char* buffer, DWORD size) { return CopyShownNotices(buffer, size); }
