// Built only into the driver's test library: the notices shown are kept
// for the tests to read, and the search's answer is told.
#include <windows.h>

#include "drivers/common/testing/notice_log.h"
#include "drivers/loconet/state.h"

namespace {

[[maybe_unused]] const bool Installed = [] {
  TestHooks.notice = KeepNotice;
  return true;
}();

}  // namespace

// The notices shown since the library was loaded, one a line; the length.
DLLEXPORT DWORD WINAPI LnShownNotices(char* buffer, DWORD size) { return CopyShownNotices(buffer, size); }

// 1 once the interface has answered the status request of the search's port.
DLLEXPORT DWORD WINAPI LnStatusAnswered() { return StatusAnswered ? 1 : 0; }
