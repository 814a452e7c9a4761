// Accessory control panels state.
#pragma once
#include <windows.h>

#include "ui/throttles.h"

constexpr int MAX_PANELS = 64;

extern WindowPosition* PanelPosTable;  // MAX_PANELS entries
extern HWND* ControlWindowTable;       // MAX_PANELS window handles
extern int ControlPanelCount;

BOOL AllocPanelTables();  // PanelPosTable, ControlWindowTable
void ResetPanelState();   // every position and window cleared, no panel
void FreePanelTables();
