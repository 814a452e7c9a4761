// The block-module interface's virtual COM port, the search for it, the
// request flag and the trace file.
#pragma once
#include <windows.h>

#include <atomic>
#include <initializer_list>

extern std::atomic<int> ComPort;         // -1 none
extern std::atomic<HANDLE> PortHandle;   // nullptr none
extern int ScanStartPort;
extern std::atomic<bool> ScanBusy;
extern std::atomic<bool> InterfaceFound;
extern std::atomic<bool> BoardsDetected;
extern std::atomic<bool> BusPowered;
extern std::atomic<bool> LinkLost;
extern std::atomic<bool> CommBusy;

extern std::atomic<bool> TraceOn;
extern char TraceFileName[16];
extern DWORD TraceTimeBase;

// Handed over by GetDLLInfo.
extern HMODULE DriverModule;
extern HMODULE LanguageModule;
extern HWND MainWindow;

HANDLE BlkOpenPort(int com);
int BlkConfigurePort(HANDLE port);
int BlkClosePort(HANDLE port);
int BlkReadPort(BYTE* buffer, int wanted, int most);
int BlkWritePort(const BYTE* bytes, int count);
int BytesWaiting(int wanted, DWORD* errors);
int ScanPorts(DWORD timeout);
int ProbeInterface();
// Waits up to 200 ms for the request flag. With take, the flag is taken in
// the same step (the caller then owns it); a flag still set after 200 ms is
// cleared as stale and the wait fails.
int WaitNotBusy(bool take = false);
// Takes the flag only when it is free at once.
bool TryTakeComm();
void ReleaseComm();
// A request that ended early leaves the flag set; marked here, the flag is
// cleared by ClearStaleComm once it has stood 200 ms (true then).
void AbandonComm();
bool ClearStaleComm();

void BlkTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void BlkTraceText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A string of the language resources (empty when missing).
const char* DriverString(UINT id, char* buffer, int size);
// A string of the language resources with its %d filled from args in order
// (other conversions are copied as they stand), into buffer.
const char* DriverText(char* buffer, int size, UINT id, std::initializer_list<int> args = {});
// Traces a string of the language resources, filled as DriverText fills it.
void BlkTraceId(UINT id, std::initializer_list<int> args = {});
// Opens (emptying) or closes the trace file; 1 when a file is open.
int OpenTraceFile(const char* name);
void CloseTraceFile();

// A notice over the main window.
void BlkNotice(const char* text, COLORREF colour);

// Waits ms while dispatching the calling thread's messages.
void PumpWait(DWORD ms);
// A pause the user sees (a notice held, the power relay settling), not a
// bus timing: PumpWait unless a test build serves it.
void HoldWait(DWORD ms);

// Filled only by the driver's test build (drivers/blockbus/testing/): a
// watcher of the notices shown and a server of the holds (true: served).
struct DriverTestHooks {
  void (*notice)(const char* text);
  bool (*hold)(DWORD ms);
};
extern DriverTestHooks TestHooks;
