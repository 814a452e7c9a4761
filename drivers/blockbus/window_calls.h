// The driver's uses of the main window: window timers 6, 7 and 8, message
// pumping, the wait cursor, cursor moves and the beep. The timers run on the
// main window's thread; without a main window (or before the layer has a
// window manager) they run as multimedia timers on the timer thread.
#pragma once
#include <windows.h>

constexpr UINT RECONNECT_TIMER = 6;
constexpr UINT REPLY_TIMER = 7;
constexpr UINT PRESENCE_TIMER = 8;

void StartWindowTimer(UINT id, UINT ms);
void StopWindowTimer(UINT id);
void StopWindowTimers();
// Dispatches one pending message of the calling thread; false when none.
bool DispatchOneMessage();

class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_ = nullptr;
};

// Moves the mouse cursor to (dx, dy) from the main window's top-left corner.
void MoveCursorFromMain(int dx, int dy);
void ErrorBeep();
