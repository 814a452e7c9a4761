// The communication calls, on the port object behind a handle.
#include <windows.h>

#include "comm/port.h"

using plat::comm::Port;

namespace {

template <class F>
BOOL on_port(HANDLE h, F f) {
  auto port = plat::lookup<Port>(h);
  if (!port) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return f(*port);
}

}  // namespace

BOOL WINAPI GetCommState(HANDLE h, LPDCB dcb) {
  return on_port(h, [&](Port& p) { return p.get_state(dcb); });
}
BOOL WINAPI SetCommState(HANDLE h, LPDCB dcb) {
  return on_port(h, [&](Port& p) { return p.set_state(dcb); });
}
BOOL WINAPI GetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS t) {
  return on_port(h, [&](Port& p) { return p.get_timeouts(t); });
}
BOOL WINAPI SetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS t) {
  return on_port(h, [&](Port& p) { return p.set_timeouts(t); });
}
BOOL WINAPI GetCommProperties(HANDLE h, LPCOMMPROP prop) {
  return on_port(h, [&](Port& p) { return p.properties(prop); });
}
BOOL WINAPI SetupComm(HANDLE h, DWORD in, DWORD out) {
  return on_port(h, [&](Port& p) { return p.setup(in, out); });
}
BOOL WINAPI ClearCommError(HANDLE h, LPDWORD errors, LPCOMSTAT stat) {
  return on_port(h, [&](Port& p) { return p.clear_error(errors, stat); });
}
BOOL WINAPI PurgeComm(HANDLE h, DWORD flags) {
  return on_port(h, [&](Port& p) { return p.purge(flags); });
}
BOOL WINAPI EscapeCommFunction(HANDLE h, DWORD func) {
  return on_port(h, [&](Port& p) { return p.escape(func); });
}
BOOL WINAPI GetCommModemStatus(HANDLE h, LPDWORD status) {
  return on_port(h, [&](Port& p) { return p.modem_status(status); });
}
BOOL WINAPI SetCommMask(HANDLE h, DWORD mask) {
  return on_port(h, [&](Port& p) { return p.set_mask(mask); });
}
BOOL WINAPI GetCommMask(HANDLE h, LPDWORD mask) {
  return on_port(h, [&](Port& p) { return p.get_mask(mask); });
}
BOOL WINAPI WaitCommEvent(HANDLE h, LPDWORD mask, LPOVERLAPPED ov) {
  return on_port(h, [&](Port& p) { return p.wait_event(mask, ov); });
}

BOOL WINAPI GetOverlappedResult(HANDLE h, LPOVERLAPPED ov, LPDWORD bytes, BOOL wait) {
  if (!ov) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto pending = [ov] { return __atomic_load_n(&ov->Internal, __ATOMIC_SEQ_CST) == ERROR_IO_PENDING; };
  if (pending() && wait) {
    // Only serial ports leave operations pending; the result of one that
    // has completed stays readable after its handle is closed.
    if (auto port = plat::lookup<Port>(h)) port->wait_overlapped(ov);
  }
  if (pending()) {
    SetLastError(ERROR_IO_INCOMPLETE);
    return FALSE;
  }
  if (bytes) *bytes = static_cast<DWORD>(ov->InternalHigh);
  DWORD status = static_cast<DWORD>(ov->Internal);
  if (status) {
    SetLastError(status);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI CancelIo(HANDLE h) {
  if (auto port = plat::lookup<Port>(h)) return port->cancel(GetCurrentThreadId());
  if (plat::handles(plat::Kind::Kernel).type_of(plat::handle_value(h)) != 0) return TRUE;  // nothing pending
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
