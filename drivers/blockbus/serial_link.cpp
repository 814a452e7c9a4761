/*
 * Owns the COM port, the flag that lets one request at a time use it, the search for the
 * interface, the waits and the trace file. Frames reach the port through Transport(), whose reads
 * and writes end in BlkReadPort and BlkWritePort. ScanPorts opens one port after another and keeps
 * the first on which ProbeInterface gets the identity reply. The port number, handle and link
 * flags are shared with the requests and the tick, and BlkClosePort resets them together.
 */
#include "drivers/blockbus/serial_link.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "drivers/blockbus/frames.h"
#include "drivers/blockbus/transport.h"
#include "drivers/blockbus/window_calls.h"
#include "drivers/common/popwin.h"
#include "drivers/common/trace_time.h"
#include "resources/ids.h"

std::atomic<int> ComPort{-1};
std::atomic<HANDLE> PortHandle{nullptr};
// Next port to try. It keeps its place between calls, so a search cut short by its time limit goes
// on from there.
int ScanStartPort = 3;
std::atomic<bool> ScanBusy{false};
std::atomic<bool> InterfaceFound{false};
std::atomic<bool> BoardsDetected{false};
std::atomic<bool> BusPowered{false};
std::atomic<bool> LinkLost{false};
std::atomic<bool> CommBusy{false};

std::atomic<bool> TraceOn{false};
char TraceFileName[16] = "Ctrl.trc";
DWORD TraceTimeBase = 0;

HMODULE DriverModule = nullptr;
HMODULE LanguageModule = nullptr;
HWND MainWindow = nullptr;

namespace {

std::mutex TraceLock;
HANDLE TraceFile = nullptr;

constexpr DWORD PURGE_ALL = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

bool ValidCom(int com) { return com >= 0 && com <= 24; }

void WriteTraceLocked(const char* line, size_t n) {
  if (!TraceFile) return;
  DWORD written = 0;
  WriteFile(TraceFile, line, static_cast<DWORD>(n), &written, nullptr);
}

}  // namespace

DriverTestHooks TestHooks{nullptr, nullptr};

void BlkNotice(const char* text, COLORREF colour) {
  if (TestHooks.notice) TestHooks.notice(text);
  ShowPopMsg(text, colour);
}

const char* DriverString(UINT id, char* buffer, int size) {
  // Callers get an empty string when there is no language module or no such text.
  buffer[0] = 0;
  if (LanguageModule) LoadStringA(LanguageModule, id, buffer, size);
  return buffer;
}

// Replaces %d and %% by hand instead of passing the resource text to printf, so other percent
// signs stay as they are and a missing argument prints as 0. The text %d%% with 7 gives 7%.
const char* DriverText(char* buffer, int size, UINT id, std::initializer_list<int> args) {
  char format[256];
  DriverString(id, format, sizeof format);
  const int* next = args.begin();
  int out = 0;
  for (const char* p = format; *p && out < size - 1; ++p) {
    if (p[0] == '%' && p[1] == 'd') {
      int value = next != args.end() ? *next++ : 0;
      out += std::snprintf(buffer + out, size - out, "%d", value);
      // snprintf returns the length it wanted, which can exceed the room left.
      if (out > size - 1) out = size - 1;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      buffer[out++] = '%';
      ++p;
    } else {
      buffer[out++] = *p;
    }
  }
  buffer[out] = 0;
  return buffer;
}

void BlkTraceId(UINT id, std::initializer_list<int> args) {
  if (!TraceOn) return;
  char text[512];
  BlkTrace("%s\n", DriverText(text, sizeof text, id, args));
}

HANDLE BlkOpenPort(int com) {
  char name[32];
  // Ports above COM9 open only with the device prefix. The share mode of 0 below makes the handle
  // exclusive, so a port already open here cannot be opened again.
  std::snprintf(name, sizeof name, "\\\\.\\com%d", com);
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_WRITE_THROUGH | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE || !h) return nullptr;
  if (!BlkConfigurePort(h)) {
    CloseHandle(h);
    return nullptr;
  }
  return h;
}

int BlkConfigurePort(HANDLE port) {
  PurgeComm(port, PURGE_ALL);
  COMMPROP props{};
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommProperties(port, &props) || !GetCommState(port, &dcb)) return 0;
  SetupComm(port, props.dwCurrentRxQueue, props.dwCurrentTxQueue);
  dcb.BaudRate = CBR_115200;
  dcb.fBinary = 1;
  dcb.fParity = 0;
  dcb.Parity = NOPARITY;
  dcb.ByteSize = 8;
  dcb.StopBits = ONESTOPBIT;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fDsrSensitivity = 0;
  dcb.fTXContinueOnXoff = 1;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.fErrorChar = 0;
  dcb.fNull = 0;
  // After a line error, reads and writes fail until ClearCommError is called, so BytesWaiting and
  // BlkWritePort call it first.
  dcb.fAbortOnError = 1;
  dcb.XonLim = 2048;
  dcb.XoffLim = 512;
  dcb.XonChar = dcb.XoffChar = dcb.ErrorChar = dcb.EofChar = dcb.EvtChar = 0;
  SetCommState(port, &dcb);
  // In milliseconds: a read ends once more than 1 ms passes between two bytes, and a 12-byte frame
  // has 12 x 1 + 1 = 13 ms to be written.
  COMMTIMEOUTS t{1, 1, 1, 1, 1};
  SetCommTimeouts(port, &t);
  CancelIo(port);
  PurgeComm(port, PURGE_ALL);
  DWORD errors = 0;
  COMSTAT stat{};
  ClearCommError(port, &errors, &stat);
  // The first call clears leftover errors, the second shows whether the port answers.
  if (!ClearCommError(port, &errors, &stat)) {
    BlkTrace("Com port setting error %d\n", static_cast<int>(GetLastError()));
    return 0;
  }
  return 1;
}

int BlkClosePort(HANDLE port) {
  if (!port) {
    BlkTrace("Error closing NULL handle!\n");
  } else if (!CloseHandle(port)) {
    BlkTrace("Error closing handle %d\n", static_cast<int>(reinterpret_cast<uintptr_t>(port)));
  }
  ComPort = -1;
  PortHandle = nullptr;
  InterfaceFound = false;
  BoardsDetected = false;
  BusPowered = false;
  return 0;
}

int BytesWaiting(int wanted, DWORD* errors) {
  HANDLE port = PortHandle;
  if (!port) return 0;
  COMSTAT stat{};
  DWORD e = 0;
  if (!ClearCommError(port, &e, &stat)) {
    if (errors) *errors = e;
    return -1;
  }
  if (errors) *errors = e;
  // With 11 bytes wanted, 7 waiting count as none and 15 give 15, so a reply is not taken in
  // pieces.
  return static_cast<int>(stat.cbInQue) >= wanted ? static_cast<int>(stat.cbInQue) : 0;
}

// Gives the bytes read, 0 while too few are waiting, -1 for a status error or -2 for a read error.
// Both errors purge the port if it is still open.
int BlkReadPort(BYTE* buffer, int wanted, int most) {
  DWORD errors = 0;
  int waiting = BytesWaiting(wanted, &errors);
  if (waiting == 0) return 0;
  HANDLE port = PortHandle;
  if (waiting < 0) {
    BlkTrace("* Comm %d Status Error %x\n", ComPort.load(), static_cast<unsigned>(errors));
    if (port) PurgeComm(port, PURGE_ALL);
    return -1;
  }
  DWORD got = 0;
  if (!port || !ReadFile(port, buffer, static_cast<DWORD>(most), &got, nullptr)) {
    BlkTrace("** Comm %d READ Error %x\n", ComPort.load(), static_cast<unsigned>(GetLastError()));
    if (port) PurgeComm(port, PURGE_ALL);
    return -2;
  }
  return static_cast<int>(got);
}

// Tries up to three times: at once, after 10 ms, and after closing and reopening the port. A
// partial write counts as a failure and the whole frame is sent again. Gives 1 when written,
// otherwise 0.
int BlkWritePort(const BYTE* bytes, int count) {
  int com = ComPort;
  HANDLE port = PortHandle;
  if (!ValidCom(com) || !port) {
    ComPort = -1;
    PortHandle = nullptr;
    return 0;
  }
  DWORD errors = 0;
  COMSTAT stat{};
  if (!ClearCommError(port, &errors, &stat)) {
    BlkTraceId(IDS_BLK_PORT_ERROR, {static_cast<int>(GetLastError()), com});
    return 0;
  }
  DWORD written = 0;
  if (WriteFile(port, bytes, count, &written, nullptr) && written == DWORD(count)) return 1;
  PumpWait(10);
  if (WriteFile(port, bytes, count, &written, nullptr) && written == DWORD(count)) return 1;
  if (!ClearCommError(port, &errors, &stat)) BlkTraceId(IDS_BLK_PORT_ERROR, {static_cast<int>(GetLastError()), com});
  PurgeComm(port, PURGE_ALL);
  // Closed directly, because BlkClosePort would also clear ComPort and the link flags although the
  // reopened port may carry on.
  CloseHandle(port);
  PortHandle = nullptr;
  PumpWait(10);
  port = BlkOpenPort(com);
  if (!port) {
    PortHandle = nullptr;
    ComPort = -1;
    return 0;
  }
  PortHandle = port;
  PumpWait(10);
  if (WriteFile(port, bytes, count, &written, nullptr) && written == DWORD(count)) return 1;
  BlkClosePort(port);
  return 0;
}

namespace {

// The virtual COM port as the requests' line.
class SerialTransport final : public BusTransport {
 public:
  bool IsOpen() override { return PortHandle.load() != nullptr; }

  bool PrepareTry() override {
    HANDLE port = PortHandle;
    if (!port) return true;  // the send reports the missing port
    // Drops a late reply to an earlier try, which could be taken for the answer to this one.
    PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR);
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(port, &errors, &stat)) {
      BlkTraceId(IDS_BLK_PORT_ERROR, {static_cast<int>(GetLastError()), ComPort.load()});
      return false;
    }
    return true;
  }

  void PurgeReceive() override {
    if (HANDLE port = PortHandle) PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR);
  }

  int Send(const uint8_t* bytes, int count) override { return BlkWritePort(bytes, count); }
  int Receive(uint8_t* buffer, int wanted, int most) override { return BlkReadPort(buffer, wanted, most); }
};

}  // namespace

BusTransport& Transport() {
  static SerialTransport serial;
  return serial;
}

int ScanPorts(DWORD timeout) {
  // One search at a time; a second caller gets 0 at once.
  if (ScanBusy.exchange(true)) return 0;
  // A port still open would keep the exclusive device from the search.
  if (HANDLE open = PortHandle.exchange(nullptr)) CloseHandle(open);
  ComPort = -1;
  InterfaceFound = false;
  BoardsDetected = false;
  DWORD start = timeGetTime();
  int first = ScanStartPort;
  for (;;) {
    if (HANDLE h = BlkOpenPort(ScanStartPort)) {
      // The handle and number are set before the probe because its requests are refused without
      // them.
      PortHandle = h;
      ComPort = ScanStartPort;
      if (ProbeInterface()) {
        InterfaceFound = true;
        ScanBusy = false;
        return 1;
      }
      if (HANDLE h = PortHandle.exchange(nullptr)) BlkClosePort(h);
    }
    InterfaceFound = false;
    ComPort = -1;
    ScanStartPort = ScanStartPort >= 24 ? 1 : ScanStartPort + 1;
    // From port 3 the search runs 3 to 24, then 1 and 2, and ends back at 3 after 24 ports. A
    // timeout of 0 means the full round.
    if (ScanStartPort == first) break;
    if (timeout && timeGetTime() - start > timeout) break;
    Sleep(40);
  }
  ScanBusy = false;
  return 0;
}

int ProbeInterface() {
  if (!PortHandle || !ValidCom(ComPort)) return 0;
  bool answered = false;
  // With RetryCount 1 a request sends up to twice, so a silent port gets up to 8 frames. Replies
  // other than the identity do not count.
  for (int i = 0; i < 4 && !answered; ++i) {
    if (RequestInterface(INTERFACE_ADDRESS, IF_IDENTIFY, REPLY_INTERFACE, 0) == REPLY_IDENTITY) answered = true;
    else Sleep(50);
  }
  if (!answered) return 0;
  if (LinkLost) {
    char text[128];
    BlkNotice(DriverString(IDS_BLK_RESTORED, text, sizeof text), 0x80FF80);
    LinkLost = false;
  }
  return 1;
}

namespace {

constexpr DWORD STALE_BUSY_MS = 200;
std::atomic<DWORD> CommAbandonedAt{0};  // 0: not abandoned

}  // namespace

// With take false it just watches the flag. After more than 200 ms it frees the flag by force and
// still returns 0, so a request that never ended cannot block the port for good.
int WaitNotBusy(bool take) {
  DWORD start = timeGetTime();
  for (;;) {
    if (take ? TryTakeComm() : !CommBusy.load()) return 1;
    if (timeGetTime() - start > STALE_BUSY_MS) {
      ReleaseComm();
      return 0;
    }
    PumpWait(2);
  }
}

bool TryTakeComm() {
  if (CommBusy.exchange(true)) return false;
  // A mark left by an earlier owner would let ClearStaleComm free the flag under the new one.
  CommAbandonedAt = 0;
  return true;
}

void ReleaseComm() {
  CommAbandonedAt = 0;
  CommBusy = false;
}

// The low bit keeps the mark nonzero, as 0 means not abandoned.
void AbandonComm() { CommAbandonedAt = timeGetTime() | 1; }

bool ClearStaleComm() {
  DWORD since = CommAbandonedAt;
  if (!since || !CommBusy || timeGetTime() - since < STALE_BUSY_MS) return false;
  // Succeeds only if the mark is still the one read, so a flag released and taken again meanwhile
  // is left alone.
  if (!CommAbandonedAt.compare_exchange_strong(since, 0)) return false;
  CommBusy = false;
  return true;
}

// Message handlers run inside this wait, so callers cannot count on the port or link state being
// unchanged after it.
void PumpWait(DWORD ms) {
  DWORD start = timeGetTime();
  while (timeGetTime() - start < ms) {
    if (!DispatchOneMessage()) Sleep(1);
  }
}

void HoldWait(DWORD ms) {
  if (TestHooks.hold && TestHooks.hold(ms)) return;
  PumpWait(ms);
}

void BlkTrace(const char* format, ...) {
  if (!TraceOn) return;
  char message[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lk(TraceLock);
  // Tested again under the lock, since the file may have been closed after TraceOn was read.
  if (!TraceFile) return;
  const ElapsedSplit* t = SplitElapsed(timeGetTime() - TraceTimeBase);
  char raw[1200];
  int n = std::snprintf(raw, sizeof raw, "(%dH.%dM.%2.3lfSec) %s", t->hours, t->minutes, t->seconds, message);
  if (n < 0) return;
  char line[1024];
  size_t out = 0;
  for (const char* p = raw; *p && out < sizeof line - 1; ++p) {
    if (*p == '\n') {
      // A line end grows to two bytes; a pair that no longer fits is left out whole.
      if (out + 2 > sizeof line - 1) break;
      line[out++] = '\r';
    }
    line[out++] = *p;
  }
  WriteTraceLocked(line, out);
}

void BlkTraceText(const char* format, ...) {
  if (!TraceOn) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  // The reduced size keeps room for the two end bytes: at most 1021 characters plus 2 in 1024.
  int n = vsnprintf(line, sizeof line - 2, format, args);
  va_end(args);
  if (n < 0) return;
  size_t len = std::strlen(line);
  line[len++] = '\n';
  line[len++] = '\r';
  std::lock_guard<std::mutex> lk(TraceLock);
  WriteTraceLocked(line, len);
}

int OpenTraceFile(const char* name) {
  std::lock_guard<std::mutex> lk(TraceLock);
  if (TraceFile) CloseHandle(TraceFile);
  HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  // A failed open is stored as null, because the other trace functions test for null.
  TraceFile = h == INVALID_HANDLE_VALUE ? nullptr : h;
  return TraceFile ? 1 : 0;
}

void CloseTraceFile() {
  std::lock_guard<std::mutex> lk(TraceLock);
  if (TraceFile) CloseHandle(TraceFile);
  TraceFile = nullptr;
}
