// The symbol panel: a floating window of element buttons in layout design.
// A button makes its element the design tool; the main window then lays it
// at every left click until the pointer comes back to the panel.
#pragma once
#include <windows.h>

extern BOOL SymbolPanelCapture;  // the panel holds the mouse capture
extern BOOL SymbolPanelMoving;   // a left press in the caption moves the panel
extern BOOL SymbolBeingPlaced;       // a symbol of the panel is the design tool
extern BOOL SymbolPlaced;        // a symbol of that tool was laid
extern BOOL SymbolOverMain;      // the pointer was over the main window since the pick

void ResetSymbolPanelState();

constexpr int SYMBOL_COLUMNS = 4;
constexpr int SYMBOL_PITCH = 33;  // button spacing in pixels
// The buttons of a set in order (element types) and their count.
const BYTE* SymbolButtons(BOOL french, int* count);
int SymbolRows(BOOL french);
// The button under a client point of the panel, -1 between buttons.
int SymbolButtonAt(int x, int y, BOOL french);

HWND CreateSymbolPanel(HINSTANCE instance, HWND mainWindow);
LRESULT CALLBACK SymbolsWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Placing ends: the cursor clip released, the normal cursor back, the symbol
// cursor destroyed; `hintDevice` shows the editing hint when a device was laid.
void EndSymbolPlacing(BOOL hintDevice);
// The tool's cursor made from its image: the main window's current cursor.
void RemakeSymbolCursor();
// The main window's calls for the placing state.
void ConnectSymbolPanel();
// Whether the tool is a device for the editing hint, by the panel's rule and by
// the main window's.
BOOL ToolIsPanelDevice();
BOOL ToolIsMainDevice();
