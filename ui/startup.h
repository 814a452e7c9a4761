// Program start-up and shut-down.
#pragma once
#include <windows.h>

// The module whose resources the program shows (the program itself or the
// language library).
extern HINSTANCE ResourceInstance;
extern HWND MainWindow;  // the main window
extern WORD LanguageCode;  // the resources' language: 9 English, 7 German, 12 French
