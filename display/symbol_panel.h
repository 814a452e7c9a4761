// Symbol panel state.
#pragma once
#include <windows.h>

extern BOOL SymbolPanelCapture;  // the panel holds the mouse capture
extern BOOL SymbolPanelMoving;   // a left press in the caption moves the panel

void ResetSymbolPanelState();
