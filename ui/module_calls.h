// Functions of the editing modules (grades, symbol panel, regions and the
// clipboard picture) that the commands and the main window call, declared
// weak here: until a module defines one (with this signature) its address is null
// and the caller does nothing; the module's definition binds it at link time.
// A weak reference does not pull a member of the static library in: when a
// module lands, its header replaces its lines here at the callers.
#pragma once
#include <windows.h>

#define KOLV_WEAK __attribute__((weak))

// Grades.
KOLV_WEAK void ShowAllGrades();
KOLV_WEAK void RedrawGradeCells(HWND window);
KOLV_WEAK void EraseAllGrades();
KOLV_WEAK void CreateGrade(HWND window);
// Symbol panel, regions and the layout picture through the clipboard.
KOLV_WEAK HWND CreateSymbolPanel(HINSTANCE instance, HWND mainWindow);
KOLV_WEAK void CopyCutRegion(HWND window, int command);
KOLV_WEAK void PasteRegion(HWND window, int command);
KOLV_WEAK void EditSelectMenu(HWND window, POINT layoutPoint);
KOLV_WEAK int CopyLayoutToClip(HWND window);
KOLV_WEAK HBITMAP BackgroundFromClip(HWND window);
