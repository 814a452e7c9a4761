// The port, the registry value OutPermute, error boxes and notices, and the
// numbered trace lines.
#include "drivers/loconet/port.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "drivers/common/trace_time.h"
#include "drivers/loconet/state.h"

std::atomic<HANDLE> LnPortHandle{nullptr};
std::atomic<int> LnComNumber{-1};
std::atomic<int> TraceOn{0};
DWORD TraceTimeBase = 0;

namespace {

// Ends pending reads and writes and empties both queues of the serial driver.
constexpr DWORD PURGE_ALL = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
constexpr int TRACE_LINE = 2048;

// Guards TraceFile and keeps lines whole, because the receiver thread and the caller's threads
// both trace.
std::mutex TraceLock;
HANDLE TraceFile = nullptr;
// Opening another trace file does not reset it; the numbers run on.
std::atomic<int> TraceLine{1};

}  // namespace

// The device prefix is needed for COM10 and above. Sharing is 0, so a port held by another program
// cannot be opened. Failure gives null, which lets callers test the handle as a plain condition.
HANDLE LnOpenPort(int com) {
  char name[32];
  std::snprintf(name, sizeof name, "\\\\.\\com%d", com);
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// Returns 0 or the Windows error. On an error the handle stays open, and closing it is up to the
// caller.
DWORD LnConfigurePort(HANDLE port) {
  PurgeComm(port, PURGE_ALL);
  COMMPROP props{};
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommProperties(port, &props) || !GetCommState(port, &dcb)) return GetLastError();
  std::lock_guard<std::recursive_mutex> lk(CommPortLock);
  // Asks for the queue sizes the port already reports, which leaves them as they are.
  if (!SetupComm(port, props.dwCurrentRxQueue, props.dwCurrentTxQueue)) return GetLastError();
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
  // After a line error Windows fails further reads and writes until ClearCommError is called,
  // which is why that call also ends this setup.
  dcb.fAbortOnError = 1;
  dcb.XonLim = 1024;
  dcb.XoffLim = 512;
  dcb.XonChar = dcb.XoffChar = dcb.ErrorChar = dcb.EofChar = dcb.EvtChar = 0;
  if (!SetCommState(port, &dcb)) return GetLastError();
  // Reads return at once with what has arrived; writes have no time-out.
  COMMTIMEOUTS t{MAXDWORD, 0, 0, 0, 0};
  if (!SetCommTimeouts(port, &t)) return GetLastError();
  CancelIo(port);
  if (!PurgeComm(port, PURGE_ALL)) return GetLastError();
  DWORD errors = 0;
  COMSTAT stat{};
  if (!ClearCommError(port, &errors, &stat)) return GetLastError();
  return 0;
}

void LnClosePort() {
  // The exchange lets one caller alone get the handle, so two threads closing together cannot
  // close it twice. It also shows null to the other threads before the handle becomes invalid.
  if (HANDLE port = LnPortHandle.exchange(nullptr)) {
    DWORD errors = 0;
    COMSTAT stat{};
    ClearCommError(port, &errors, &stat);
    PurgeComm(port, PURGE_ALL);
    CloseHandle(port);
  }
  LnComNumber = -1;
}

int LnPortRead(BYTE* buffer, int most, HANDLE event) {
  HANDLE port = LnPortHandle;
  if (!port) return -1;
  OVERLAPPED ov{};
  ov.hEvent = event;
  DWORD got = 0;
  if (!ReadFile(port, buffer, static_cast<DWORD>(most), &got, &ov)) {
    // Waits for a pending read to finish, because the OVERLAPPED structure and the byte count live
    // in this frame.
    if (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(port, &ov, &got, TRUE)) return -1;
  }
  return static_cast<int>(got);
}

DWORD LnPortWrite(const BYTE* bytes, int count, HANDLE event, DWORD ms) {
  HANDLE port = LnPortHandle;
  if (!port) return LN_ERR_NO_PORT;
  OVERLAPPED ov{};
  ov.hEvent = event;
  ResetEvent(event);
  DWORD done = 0;
  if (WriteFile(port, bytes, static_cast<DWORD>(count), &done, &ov)) return 0;
  DWORD e = GetLastError();
  if (e != ERROR_IO_PENDING) return e;
  if (WaitForSingleObject(event, ms) != WAIT_OBJECT_0) {
    CancelIo(port);
    // Cancelling only asks for the end of the write. Windows may use the structure until the write
    // has really ended, so this wait must come before the return.
    GetOverlappedResult(port, &ov, &done, TRUE);
    return LN_ERR_TIMEOUT;
  }
  if (!GetOverlappedResult(port, &ov, &done, FALSE)) return GetLastError();
  return 0;
}

// Returns 1 with the text, or 0 with an empty one when the key or value is missing or the value is
// longer than 254 bytes. The size must be at least 1.
int LnRegReadString(const char* name, char* text, int size) {
  text[0] = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\ZQ\\Kolvane", 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  char data[255] = {};
  DWORD type = 0, n = sizeof data - 1;
  LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &n);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return 0;
  // Registry strings may be stored without a terminator. The query was offered one byte less than
  // the buffer holds, so there is room to add it.
  data[std::min<DWORD>(n, sizeof data - 1)] = 0;
  std::snprintf(text, static_cast<size_t>(size), "%s", data);
  return 1;
}

const char* SystemErrorText(DWORD error, char* buffer, int size) {
  // If Windows knows no text for the error, the caller still gets a valid, empty string.
  buffer[0] = 0;
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, static_cast<DWORD>(size), nullptr);
  size_t n = std::strlen(buffer);
  while (n && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) buffer[--n] = 0;
  return buffer;
}

void ShowCommError(DWORD error, const char* operation) {
  // Error 0 is ignored, so a result can be passed on without testing it first. For other values
  // the box blocks the calling thread until it is closed.
  if (!error) return;
  char reason[256], caption[64], text[512];
  SystemErrorText(error, reason, sizeof reason);
  std::snprintf(caption, sizeof caption, "Error on Com%d", LnComNumber.load());
  std::snprintf(text, sizeof text, "%s failed with the error: \n%s", operation, reason);
  MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONHAND);
}

// Same rule for 0 as ShowCommError, but the text goes to a notice in place of a message box.
void PopCommError(DWORD error, const char* operation) {
  if (!error) return;
  char reason[256], text[512];
  SystemErrorText(error, reason, sizeof reason);
  std::snprintf(text, sizeof text, "%s failed with the error: %s", operation, reason);
  LnNotice(text, COLOUR_COMM_ERROR);
}

void LnTrace(const char* format, ...) {
  if (!TraceOn) return;
  std::lock_guard<std::mutex> lk(TraceLock);
  if (!TraceFile) return;
  // A line longer than the buffer is cut; its end marker is kept.
  char line[TRACE_LINE];
  const ElapsedSplit* t = SplitElapsed(timeGetTime() - TraceTimeBase);
  // The number is drawn while TraceLock is held, so the lines stand in the file in the order of
  // their numbers.
  int n = std::snprintf(line, sizeof line, "% 5d (%dH.%dM.%2.3lfSec)", TraceLine.fetch_add(1), t->hours, t->minutes,
                        t->seconds);
  va_list ap;
  va_start(ap, format);
  int m = std::vsnprintf(line + n, sizeof line - n, format, ap);
  va_end(ap);
  // vsnprintf returns the length the full text would have had, so a long line gives more than was
  // stored. The cap of 2044 leaves room for the three end bytes in the 2048.
  n = std::min<int>(n + std::max(m, 0), static_cast<int>(sizeof line) - 4);
  std::memcpy(line + n, "\n\r\n", 3);
  DWORD written = 0;
  WriteFile(TraceFile, line, static_cast<DWORD>(n + 3), &written, nullptr);
}

bool LnOpenTraceFile(const char* name) {
  std::lock_guard<std::mutex> lk(TraceLock);
  if (TraceFile) CloseHandle(TraceFile);
  // Other programs may read the file while it is being written.
  HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  TraceFile = h == INVALID_HANDLE_VALUE ? nullptr : h;
  return TraceFile != nullptr;
}

void LnCloseTraceFile() {
  std::lock_guard<std::mutex> lk(TraceLock);
  if (TraceFile) CloseHandle(TraceFile);
  TraceFile = nullptr;
}
