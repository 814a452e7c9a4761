// Serial ports in tests: mapping a pseudo-terminal, injecting errors.
#pragma once

#include <windows.h>

// Opens a pseudo-terminal, maps its device end to COMn in win.ini [ports]
// (in the settings folder), and returns the other end's descriptor for the
// simulated peer, -1 on failure. Closing that descriptor is an unplugged
// device. The slave's path goes to `path` when given.
WINBASEAPI int TestCommOpenPeer(int com, char* path, DWORD size);
// Removes the [ports] mapping of COMn.
WINBASEAPI void TestCommUnmap(int com);

// Line errors on the port open as COMn, as the device would report them:
// CE_FRAME, CE_OVERRUN, CE_RXPARITY and CE_RXOVER raise EV_ERR, CE_BREAK
// EV_BREAK. FALSE when no port is open there.
WINBASEAPI BOOL TestCommInjectError(int com, DWORD errors);
// The DTR, RTS and break lines as the port last set them.
WINBASEAPI BOOL TestCommLines(int com, BOOL* dtr, BOOL* rts, BOOL* brk);
