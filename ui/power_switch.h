// The floating track power switch.
#pragma once
#include <windows.h>

#include <atomic>

// Saved position of the switch window, in layout pixels.
extern SHORT PowerSwitchX;
extern SHORT PowerSwitchY;
extern HWND PowerSwitchWindow;  // the one switch, or null
extern BOOL SwitchPositionOn;
extern std::atomic<BOOL> PowerBusy;  // SetTrackPower is running
void ResetPowerSwitchState();

constexpr int POWER_SWITCH_WIDTH = 46;
constexpr int POWER_SWITCH_HEIGHT = 76;

HWND CreateOnOffWin(HINSTANCE instance, HWND parent, int childId);
void DestroyPowerSwitch();
void DrawOnOff(HWND window, BOOL on);
LRESULT CALLBACK OnOffWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// 0 at once while another call runs; else 1 after switching.
int SetTrackPower(BOOL on);
