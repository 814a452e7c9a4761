#include "ui/commands.h"

BOOL DesignMode = FALSE;
BOOL DeviceEditMode = FALSE;
BOOL ManualMode = FALSE;
BOOL AutoMode = FALSE;
BOOL PendingManual = FALSE;
BOOL PendingAuto = FALSE;
BOOL ItineraryCreateMode = FALSE;

BOOL SymbolPanelShown = FALSE;
BOOL GridShown = FALSE;
BOOL ControlPanelsShown = FALSE;
BOOL GradesShown = FALSE;

std::atomic<BOOL> TrainsRunning{FALSE};
std::atomic<BOOL> TrackPowerOn{FALSE};
std::atomic<BOOL> ConnectionActive{FALSE};

void ResetCommandState() {
  DesignMode = DeviceEditMode = ManualMode = AutoMode = FALSE;
  PendingManual = PendingAuto = ItineraryCreateMode = FALSE;
  SymbolPanelShown = GridShown = ControlPanelsShown = GradesShown = FALSE;
  TrainsRunning = FALSE;
  TrackPowerOn = FALSE;
}
