// Functions of the itinerary, editing, throttle, panel and train dialog
// modules that the commands and the main window call. They are declared weak
// here: until a module defines one (with this signature) its address is null
// and the caller does nothing; the module's definition binds it at link time.
// A module's own header that declares the same function may be included
// beside this one.
#pragma once
#include <windows.h>

#define KOLV_WEAK __attribute__((weak))

// Itinerary display and checking.
KOLV_WEAK int ShowItinerary(HWND window, int slot, BOOL draw, BOOL animate);
KOLV_WEAK void HideItineraries(HWND window);
KOLV_WEAK int CheckItiByIndex(int slot, int keepReversal);
KOLV_WEAK void CheckAllItineraries(int keepReversal);
KOLV_WEAK void SetItiTurnouts(int slot);
// Itinerary recording and the text editor.
KOLV_WEAK void BeginItiRecording(int slot);
KOLV_WEAK void ItiPopupCommand(int command);
KOLV_WEAK void ItiRecordClick(HWND window, int start);
KOLV_WEAK HWND OpenItiEditBox(HINSTANCE instance, HWND parent);
KOLV_WEAK void SetItiTxt(int slot);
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
// Throttles and accessory control panels.
KOLV_WEAK void CloseThrottle(int train);
KOLV_WEAK void RefreshThrottles(HWND window);
KOLV_WEAK void LayoutDeviceControlWindows(HWND window, int value);
KOLV_WEAK void CloseCtrlPanel(int panel);
// Trains.
KOLV_WEAK int SetTrainOnItinerary(int train, int slot, BOOL notify);
KOLV_WEAK void TrainInfo(HWND window, int train);
