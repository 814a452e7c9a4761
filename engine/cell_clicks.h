// The label requests of device and section dialogs; their edit buffer is the cell tool's.
#pragma once
#include <windows.h>

#include "model/cell_edit.h"  // CellEditRecord, CellEditBuffer

extern BOOL PlaceLabelRequest;
extern BOOL HideLabelRequest;

// No label request; the tool's element type, kind, orientation and state 0.
void ResetCellClickState();
