// Program modes, view flags and run states.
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

extern BOOL SymbolPanelShown;
extern BOOL GridShown;
extern BOOL ControlPanelsShown;
extern BOOL GradesShown;

extern std::atomic<BOOL> TrainsRunning;
extern std::atomic<BOOL> TrackPowerOn;
extern std::atomic<BOOL> ConnectionActive;  // the driver's connection is open

void ResetCommandState();  // every mode, view and running flag off
