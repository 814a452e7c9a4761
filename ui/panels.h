// The accessory control panels: floating windows of four labelled devices
// each (signals, then turnouts, then independent devices, in label order),
// with a red and a green button and lamp per device. Also the bevelled
// frame drawing of the buttons of the dialogs.
#pragma once
#include <windows.h>

#include "ui/throttles.h"

constexpr int MAX_PANELS = 64;
constexpr int PANEL_WIDTH = 105;
constexpr int PANEL_HEIGHT = 57;
constexpr int PANEL_ID_BASE = 100;  // control id 100 + panel
constexpr int PANEL_HELP_TOPIC = 222;

extern WindowPosition* PanelPosTable;  // MAX_PANELS entries
extern HWND* ControlWindowTable;       // MAX_PANELS window handles
// The panels the device lists need (at most MAX_PANELS), less the ones closed since.
extern int OpenPanelCount;

BOOL AllocPanelTables();  // PanelPosTable, ControlWindowTable
void ResetPanelState();   // every position and window cleared, no panel
void FreePanelTables();

// One device of a panel: its button centres and the state it shows
// (0 the device in state 2, 1 in state 1, 255 any other).
struct PanelDeviceSlot {
  POINT top;     // red button
  POINT bottom;  // green button
  BYTE shown;
};
constexpr BYTE SLOT_PASSIVE = 255;

HWND CreateControlWin(HINSTANCE instance, HWND parent, int n, int x, int y);
// 0, or -1 for n = 0 or a window that cannot be made ("Cannot create Window").
int OpenCtrlPanel(HWND parent, int x, int y, int n);
// Closes an open panel; its saved open flag stays.
void CloseCtrlPanel(int n);
void LayoutDeviceControlWindows(HWND window, int force);
// The press of slot i of panel n, the slot's shown state being the one asked for.
void CtrlPanelPress(int n, PanelDeviceSlot* block, int i);
LRESULT CALLBACK ControlWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The device at place p of the panels' running list (signals, turnouts,
// independent devices); null past the lists. `kind` answers 0, 1 or 2.
const struct DeviceLabelEntry* PanelDevice(int p, int* kind = nullptr);

// A bevelled rectangle: styles 1 and 3 sunk, 2 and 4 raised (see the code).
void Draw3DFrame(HDC dc, const RECT& r, int depth, int style);
