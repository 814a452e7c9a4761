// Clicks on layout cells: the edit of a cell or section through its dialog,
// and the operation of devices and detectors while trains run. The label
// requests of the dialogs; their edit buffer is the cell tool's.
#pragma once
#include <windows.h>

#include "model/cell_edit.h"  // CellEditRecord, CellEditBuffer

extern BOOL PlaceLabelRequest;
extern BOOL HideLabelRequest;

// No label request; the tool's element type, kind, orientation and state 0.
void ResetCellClickState();

// `position`: layout pixel column in the low 16 bits, row in the high 16 bits.
// 1 when a device or detector was edited or the sections were rebuilt; 0 when
// nothing was edited.
int EditLayoutCell(HWND window, LPARAM position);
// While trains run: simulates the detector or the feedback a train waits for,
// or toggles the device.
void ClickDeviceCell(HWND window, LPARAM position);
