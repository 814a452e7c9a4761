// The main window: its class, procedure, keyboard hook and sizing loop.
#pragma once
#include <windows.h>

constexpr const char* MainWindowClass = "TrainWClass";
constexpr UINT UM_CHILD_CLOSED = WM_USER + 12;
constexpr UINT UM_DELAYED_CLICK = WM_USER + 15;
constexpr UINT_PTR TIMER_CLICK = 1;
constexpr UINT CLICK_TIME = 320;

extern BOOL ClickPending;       // a first click waits for the click timer
extern POINT PendingClickPoint;
extern BOOL MouseButtonDown;    // the left button is down over the client area
extern BOOL TrainNameTableFlag;
extern BOOL MenuIdle;           // WM_ENTERIDLE seen since the last left button release
extern RECT MainClientRect;
extern RECT LastWindowRect;
extern HCURSOR MainCurrentCursor;
extern HCURSOR MainDefaultCursor;
extern HACCEL MainAccelerators;
extern HHOOK MainKeyHook;
extern BOOL MenuCreationFailed;  // a run-time submenu was missing at creation
extern int LastKey;              // previous key-down seen by the hook, -1 after a key-up
extern BOOL DigitsChooseTrains;  // digit keys choose trains (else itineraries)
extern UINT HelpMessageId;       // "commdlg_help"
extern BOOL RecordStartPending;  // the next recording click starts the itinerary

// What the window asks of the editing modules; each does nothing until filled.
struct MainWindowCalls {
  BOOL (*editLayoutCell)(HWND window, POINT layoutPoint);  // TRUE when it edited something
  void (*clickDeviceCell)(HWND window, POINT layoutPoint);
  void (*editSelectMenu)(HWND window, POINT layoutPoint);
  void (*selectTrainAt)(HWND window, POINT layoutPoint);  // right click outside design
  // The symbol panel's tool: whether a symbol is being placed, and dropping it.
  BOOL (*symbolPlacing)();
  void (*dropSymbol)();
};
extern MainWindowCalls MainHooks;

// Fills the members of MainHooks that are not set with the cell clicks and
// the train selection.
void InstallMainWindowCalls();
void ResetMainWindowState();  // no pending click or press; the name table flag set
BOOL RegisterTrainWndClass(HINSTANCE instance);
LRESULT CALLBACK TrainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MainKeyboardHook(int code, WPARAM key, LPARAM data);
void DragWindowFrame(HWND window, int edge);
void DrawXorFrame(HDC dc, const RECT* r);
void NormalizeRect(RECT* r);
// Rows and columns of the layout for a window frame of that size.
void FrameToGrid(int frameWidth, int frameHeight, int* columns, int* rows);
// The closing steps (WM_CLOSE and WM_DESTROY); once.
void CloseMainWindow(HWND window);
