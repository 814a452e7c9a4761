// The notice balloon ("PopWin") drawn over the main window's client area.
// The same source is built into the program and into each driver library;
// every module keeps its own notice, expiry, font and class (the names are
// hidden, so that one module's copy never binds to another's).
#pragma once
#include <windows.h>

#include <atomic>

#define POPWIN_LOCAL __attribute__((visibility("hidden")))

// The window the notices are shown over and the module that registers the
// notice class (null: the program). Called on the thread that owns the main
// window (the program at start-up, a driver in GetDLLInfo): notices asked
// for on any other thread are then made on that thread, so that the thread
// that pumps the main window owns them and any thread can close them.
POPWIN_LOCAL void PopWinSetOwner(HWND mainWindow, HINSTANCE module = nullptr);
// Closes the notice and the carrier window, unregisters the class and
// deletes the font; a driver calls it before its library is unloaded, since
// no window may outlive the code of its class. Notices need PopWinSetOwner
// again afterwards.
POPWIN_LOCAL void PopWinRelease();

// The notice on screen (null when none) and the clock time at which it is to
// be closed (0: no timed notice). The periodic code of the module closes it
// with HidePopMsg once timeGetTime() has reached PopMsgExpiry.
POPWIN_LOCAL extern std::atomic<HWND> PopWindow;
POPWIN_LOCAL extern std::atomic<DWORD> PopMsgExpiry;

// Replaces any notice: text in colour (0x00BBGGRR), centred, 100 ms per
// character, at least 500 and at most 2500 ms.
POPWIN_LOCAL void ShowPopMsg(const char* text, COLORREF colour);
// Navy, centred, 1500 ms; nothing while a notice is shown.
POPWIN_LOCAL void ShowPopHint(const char* text);
// Replaces any notice: navy, centred, 30 s.
POPWIN_LOCAL void ShowPopMsgLong(const char* text);
// Above the mouse cursor, 1500 ms; nothing while a notice is shown.
POPWIN_LOCAL void ShowPopAtCursor(const char* text, COLORREF colour);
// Closes the notice; clears the handle and the expiry.
POPWIN_LOCAL void HidePopMsg();

// Sizes, places and draws a notice; the new window or null.
POPWIN_LOCAL HWND MakePopWin(const char* text, COLORREF colour, BOOL atCursor);
// Registers the class once and creates a visible child of parent at the top.
POPWIN_LOCAL HWND CreatePopWin(HINSTANCE instance, HWND parent, int x, int y, int width, int height);
POPWIN_LOCAL LRESULT CALLBACK PopWinProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The notice font: Courier New 7 x 14, weight 100, fixed pitch.
POPWIN_LOCAL void InitPopFont(LOGFONTA* font);

// Closes a window with WM_CLOSE: at once when the calling thread owns it,
// else through its owner, waiting a bounded time and then leaving it posted.
POPWIN_LOCAL void CloseWindowFromAnyThread(HWND hwnd);
// The metrics of font on a DC of window.
POPWIN_LOCAL TEXTMETRICA WindowFontMetrics(HWND window, HFONT font);
