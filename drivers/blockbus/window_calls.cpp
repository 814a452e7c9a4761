#include "drivers/blockbus/window_calls.h"

#include <atomic>

#include "drivers/blockbus/frames.h"
#include "drivers/blockbus/serial_link.h"

// The window manager's calls exist once winuser.h declares them.
#if defined(PeekMessage)
#define KBLK_HAVE_WINDOWS 1
#else
#define KBLK_HAVE_WINDOWS 0
#endif

namespace {

std::atomic<UINT> MmTimers[9];

void RunWindowTimer(UINT id) {
  switch (id) {
    case RECONNECT_TIMER: ReconnectTimerProc(); break;
    case REPLY_TIMER: ReplyTimerProc(); break;
    case PRESENCE_TIMER: PresenceTimerProc(); break;
    default: break;
  }
}

void CALLBACK MmTimerCallback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  RunWindowTimer(static_cast<UINT>(user));
}

#if KBLK_HAVE_WINDOWS
void CALLBACK WindowTimerCallback(HWND, UINT, UINT_PTR id, DWORD) { RunWindowTimer(static_cast<UINT>(id)); }
#endif

bool ValidId(UINT id) { return id == RECONNECT_TIMER || id == REPLY_TIMER || id == PRESENCE_TIMER; }

void StopMmTimer(UINT id) {
  if (UINT mm = MmTimers[id].exchange(0)) timeKillEvent(mm);
}

}  // namespace

void StartWindowTimer(UINT id, UINT ms) {
  if (!ValidId(id)) return;
#if KBLK_HAVE_WINDOWS
  if (HWND w = MainWindow) {
    SetTimer(w, id, ms, WindowTimerCallback);
    return;
  }
#endif
  StopMmTimer(id);
  UINT mm = timeSetEvent(ms, 1, MmTimerCallback, id, TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
  if (UINT old = MmTimers[id].exchange(mm)) timeKillEvent(old);
}

void StopWindowTimer(UINT id) {
  if (!ValidId(id)) return;
#if KBLK_HAVE_WINDOWS
  if (HWND w = MainWindow) KillTimer(w, id);
#endif
  StopMmTimer(id);
}

void StopWindowTimers() {
  StopWindowTimer(RECONNECT_TIMER);
  StopWindowTimer(REPLY_TIMER);
  StopWindowTimer(PRESENCE_TIMER);
}

bool DispatchOneMessage() {
#if KBLK_HAVE_WINDOWS
  MSG msg;
  if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return true;
  }
#endif
  return false;
}

WaitCursor::WaitCursor() {
#if KBLK_HAVE_WINDOWS
  previous_ = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
#endif
}

WaitCursor::~WaitCursor() {
#if KBLK_HAVE_WINDOWS
  SetCursor(previous_);
#endif
}

void MoveCursorFromMain(int dx, int dy) {
#if KBLK_HAVE_WINDOWS
  RECT r;
  if (HWND w = MainWindow; w && GetWindowRect(w, &r)) SetCursorPos(r.left + dx, r.top + dy);
#endif
}

void ErrorBeep() {
#if KBLK_HAVE_WINDOWS
  MessageBeep(MB_ICONHAND);
#endif
}
