// The interface's virtual COM port (the transport: open, configure, read,
// write, wait for events, close), the registry value, error display and the
// trace file.
#pragma once
#include <windows.h>

#include <atomic>

extern std::atomic<HANDLE> LnPortHandle;  // null none
extern std::atomic<int> LnComNumber;      // -1 none; 0 also counts as none
extern std::atomic<int> TraceOn;
extern DWORD TraceTimeBase;

HANDLE LnOpenPort(int com);
DWORD LnConfigurePort(HANDLE port);
void LnClosePort();
// Reads what has arrived (at once); bytes read, -1 on an error.
int LnPortRead(BYTE* buffer, int most, HANDLE event);
// Writes count bytes, waiting up to ms; 0 written, else the error.
DWORD LnPortWrite(const BYTE* bytes, int count, HANDLE event, DWORD ms);

int LnRegReadString(const char* name, char* text, int size);
void ShowCommError(DWORD error, const char* operation);
void PopCommError(DWORD error, const char* operation);
// The system's text for an error, without its line end.
const char* SystemErrorText(DWORD error, char* buffer, int size);

void LnTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Creates (empties) the trace file; false when it cannot be made.
bool LnOpenTraceFile(const char* name);
void LnCloseTraceFile();
