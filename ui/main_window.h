// Main window state.
#pragma once
#include <windows.h>

extern BOOL ClickPending;       // a first click waits for the click timer
extern POINT PendingClickPoint;
extern BOOL MouseButtonDown;    // the left button is down over the client area
extern BOOL TrainNameTableFlag;

void ResetMainWindowState();  // no pending click or press; the name table flag set
