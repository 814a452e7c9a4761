// Kernel: errors, threads, synchronisation, files, paths, profiles, modules, locale.
#pragma once
#include "windef.h"
#include "winerror.h"

WINBASEAPI DWORD WINAPI GetLastError(void);
WINBASEAPI void WINAPI SetLastError(DWORD dwErrCode);

WINBASEAPI HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
