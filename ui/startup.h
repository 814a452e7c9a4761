// Program start-up and shut-down.
#pragma once
#include <windows.h>

#include "model/config.h"  // ResourceInstance

extern HWND MainWindow;  // the main window
extern WORD LanguageCode;  // the resources' language: 9 English, 7 German, 12 French
