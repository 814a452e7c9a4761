// A driver library that records its calls, for the binding's tests; built
// twice: with all twelve entry points, and without CtrlTrace.
#include <windows.h>

#include "drivers/common/driver_api.h"

namespace {
DWORD Info = DRIVER_INFO_BLOCKBUS;
DWORD OpenResult = OPENCTX_FAILED;
int Calls = 0, InfoCalls = 0, LastPort = 0, LastRetries = 0;
}  // namespace

DLLEXPORT DriverInfoWord WINAPI GetDLLInfo(HMODULE, HMODULE, HWND, DWORD) {
  ++Calls;
  ++InfoCalls;
  return Info;
}
DLLEXPORT DWORD WINAPI OpenCtx(int32_t port, int32_t retries, int32_t, HANDLE* handle) {
  ++Calls;
  LastPort = port;
  LastRetries = retries;
  if (handle) *handle = nullptr;
  return OpenResult;
}
DLLEXPORT void WINAPI StopCtx(void) { ++Calls; }
DLLEXPORT DWORD WINAPI GoStop(int32_t, int32_t, int32_t) { return ++Calls, 1; }
DLLEXPORT void WINAPI WriteCtrlDev(int32_t, int32_t, int32_t, int32_t) { ++Calls; }
DLLEXPORT void WINAPI WriteLocoSpeed(int32_t, int32_t, int32_t, int32_t, const BlockListEntry*) { ++Calls; }
DLLEXPORT void WINAPI WriteLocoRear(int32_t, int32_t, int32_t, const BlockListEntry*) { ++Calls; }
DLLEXPORT void WINAPI WriteLocoSpefct(int32_t, int32_t, int32_t, int32_t) { ++Calls; }
DLLEXPORT void WINAPI WriteLocoStop(int32_t, int32_t, int32_t, const BlockListEntry*) { ++Calls; }
DLLEXPORT DWORD WINAPI GetFeedBack(FeedbackRecord*) { return ++Calls, 0; }
DLLEXPORT DWORD WINAPI ChkFeedBack(void) { return ++Calls, 0; }
#ifndef FAKE_DRIVER_ELEVEN
DLLEXPORT DWORD WINAPI CtrlTrace(const char*, int32_t) { return ++Calls, 1; }
#endif

DLLEXPORT void WINAPI FakeDriverSetup(DWORD info, DWORD openResult) {
  Info = info;
  OpenResult = openResult;
}
DLLEXPORT int WINAPI FakeDriverCalls(int* infoCalls, int* lastPort, int* lastRetries) {
  if (infoCalls) *infoCalls = InfoCalls;
  if (lastPort) *lastPort = LastPort;
  if (lastRetries) *lastRetries = LastRetries;
  return Calls;
}
