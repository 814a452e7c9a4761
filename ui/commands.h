// Program modes, view flags, run states and the main window's command dispatch.
#pragma once
#include <windows.h>

#include <atomic>

extern BOOL DesignMode;
extern BOOL DeviceEditMode;
extern BOOL ManualMode;
extern BOOL AutoMode;
extern BOOL PendingManual;
extern BOOL PendingAuto;
extern BOOL ItineraryCreateMode;
extern BOOL GradeCreateMode;
extern BOOL PolarityMode;  // the polarity display is on

extern BOOL SymbolPanelShown;
extern BOOL GridShown;
extern BOOL ControlPanelsShown;
extern BOOL GradesShown;
extern BOOL LayoutLoading;
extern BOOL TracingOn;
extern WORD StartBackgroundId;
extern HWND SymbolPanelWindow;  // the symbol panel, or null

extern std::atomic<BOOL> TrainsRunning;
extern std::atomic<BOOL> TrackPowerOn;
extern std::atomic<BOOL> ConnectionActive;  // the driver's connection is open

void ResetCommandState();  // every mode, view and running flag off


// One entry of the dispatch: the identifiers first..last go to handler.
// Each subject adds its own lines to the table in commands.cpp.
struct CommandEntry {
  WORD first, last;
  void (*handler)(HWND window, WORD id, LPARAM lParam);
};
// Range handlers offered every identifier first; TRUE when they took it.
struct RangeHandler {
  BOOL (*handler)(HWND window, WORD id);
};
// The handler of an identifier, or null.
const CommandEntry* FindCommand(WORD id);
// The whole table of single identifiers.
const CommandEntry* CommandTable(size_t* count);

// TRUE when New or Open is running: the window's closing then follows it.
BOOL DeferCloseDuringFileCommand(HWND window);

void OnMainCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window title "%s: %s: %s" of the program's name, a mode string and the file name.
void SetModeTitle(HWND window, UINT modeStringId);
// Sends CMD_POWER_OFF to the power switch when it exists and waits for it.
void PowerOff();
// The shown itinerary hidden and its menu entries set; nothing when none is shown.
void HideShownItinerary(HWND window);
void PolarityModeOff(HWND window);
void PolarityModeOn(HWND window);
void PolarityModeReset(HWND window);
// A train's throttle window or a control panel closed, its saved open flag left as it is.
void CloseTrainThrottle(int train);
void ClosePanelWindow(int panel);
int EnterRunningMode(HWND window, int value);
void StopAllTrains();
void StartRunning();
void ResetToEmptyLayout(HWND window);
void ClearRunMarks();
