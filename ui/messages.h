// Message boxes, notices, hints, help and the developer trace.
#pragma once
#include <windows.h>

#include <atomic>

#include "drivers/common/popwin.h"

// ---- Message boxes ----------------------------------------------------------------
// Each takes its text by string id from ResourceInstance (at most 127
// characters, a missing id showing an empty text) and shows a modal box
// owned by MainWindow under its own caption.

// Formatted with the wvsprintfA rules (at most 1024 characters), under the
// program's name; exclamation, task-modal.
void MsgBoxPrintf(const char* format, ...);
void MsgBoxFatal(UINT textId);      // "Fatal Error", hand icon
void MsgBoxMemory(UINT textId);     // "Memory Allocation Error", hand icon
void MsgBoxDrawing(UINT textId);    // "Drawing Error"
void MsgBoxWindow(UINT textId);     // "Window Creation Error"
void MsgBoxClipboard(UINT textId);  // "Clipboard Error"
int MsgBoxObject(UINT textId);      // "Object Creation Error"; the button pressed
// "File Access Error": with text given, the loaded text is a format with one
// "%s" that receives it.
void MsgBoxFileAccess(UINT textId, const char* text);
void MsgBoxPrint(UINT textId);     // "Print Error"
void MsgBoxResource(UINT textId);  // "Ressource Error"
void MsgBoxTooMuch(UINT textId);   // "Too Much !"
int MsgBoxSorry(UINT textId);      // "Sorry"; the button pressed
// "Sorry": the loaded text, a blank and text; with id 0 the text alone.
void MsgBoxSorryText(UINT textId, const char* text);
void MsgBoxWarning(UINT textId);  // "Warning"
int MsgBoxYesNo(UINT textId);     // question under the program's name; IDYES or IDNO
// The itinerary text check's error: element 32000 is "too short" (OK only),
// 0 or more names the element (and the item when not 0 and different), a
// negative element shows "??"; OK and Cancel. The button pressed.
int MsgBoxElementError(HWND owner, UINT captionId, int element, int item);
// "The train %d '%s' is no more on its itinerary", with the itinerary's
// number and name after it for an itinerary index of 1 or more.
void MsgBoxTrainOffIti(int train, int itinerary);

// ---- Hints --------------------------------------------------------------------------
// A one-line hint at the right end of the main window's menu bar, shown only
// while the HINT parameter is on.
extern std::atomic<HWND> PersistentHintWindow;
extern UINT PersistentHintId;  // 0 = none
extern std::atomic<HWND> TimedHintWindow;
extern HWND HintOwner;                // the main window the hints were placed on
extern std::atomic<DWORD> HintExpiry;  // clock time to close the timed hint, 0 = none
// Forgets the hint windows and their owner (a new layout has none).
void ResetHintState();

void ShowHint(UINT textId);       // yellow, black letters, until replaced
void ShowTimedHint(UINT textId);  // purple, white letters, for 3 s
// Closes the persistent hint when there is one, else the timed hint.
void CloseHints();
HWND ShowHintText(UINT textId, COLORREF background, COLORREF textColour);
HWND CreateHintWindow(HINSTANCE instance, HWND owner, int x, int y, int width, int height);
LRESULT CALLBACK HintWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Help ---------------------------------------------------------------------------
extern char HelpFilePath[512];  // empty when no help file was found
extern int HelpContextId;       // help context of the current mode
extern int HelpCursorMode;      // 1 while the context-help cursor is active
extern int LastMenuItemId;      // last highlighted plain menu item, 0 = none

// Looks for the language's help file beside the resource module and in the
// "Hlp" folders above it; fills path (512 bytes), empty when none was found.
// Returns where the last name tried begins (for the "not found" message).
char* FindHelpFile(char* path);
// The help context of a command or control id, -1 when it has none.
int HelpContextMap(int id);
// Opens the context of id (returns 1, clears HelpCursorMode); with flag 0
// or an id without a context, the search page (returns 0).
int ShowContextHelp(HWND window, int id, int flag);
// One call of the help viewer (HH_ command and its data) on file, owned by
// owner; nothing when the viewer cannot be loaded (it is tried once).
HWND CallHtmlHelp(HWND owner, const char* file, UINT command, DWORD_PTR data);
// The language's help file at a context number.
void ShowHelpContext(int context);

// ---- Developer trace ----------------------------------------------------------------
extern std::atomic<HWND> DebugBoxWindow;  // the trace window, or null
HWND OpenDebugBox();
void CloseDebugBox();
INT_PTR CALLBACK DebugBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// One trace line (at most 1023 characters), printf-style: into the trace
// window's list and "Debug.txt" while the window is open, else nowhere.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Helpers ------------------------------------------------------------------------
// Serves the calling thread's messages (no accelerators) for ms milliseconds,
// sleeping 1 ms whenever none waits. A quit message ends the wait and stays queued.
void WaitPumping(DWORD ms);
// The Windows-1252 small letters with grave, acute, circumflex and diaeresis
// accents as plain letters; every other byte unchanged.
BYTE FoldAccent(BYTE c);
