// Train commands: the selected train, reversing a train and taking it off the layout.
#pragma once
#include <windows.h>

extern BYTE SelectedTrain;          // 0 = none
extern BYTE PreviousSelectedTrain;  // the train whose halo is still to be removed; 0 = none
void ResetTrainCommandState();

// The laying code of the last reversal that failed.
extern int ReverseLayError;
// 1 reversed, 0 failed (ReverseLayError set) or no car list.
int ReverseTrain(int train, BOOL draw, BOOL keepDirection, BOOL noRoute);
void RemoveTrain(HWND window, int train);

// What the selected-train keys ask of the windows above the engine; each
// does nothing (or answers 0) until filled.
struct TrainCommandCalls {
  BOOL (*throttleOpen)(int train);
  void (*tellThrottle)(int train, int target, int maxSpeed);  // CMD_THROTTLE_SPEED
  void (*selectionChanged)(int previous, int selected);       // trains and throttles redrawn
};
extern TrainCommandCalls TrainCommandHooks;

// Page Up / Page Down while running: the selected train's speeds one step up
// (down), a tenth of its maximum speed but at least SPSMOOTH.
int SelectedTrainFaster();
int SelectedTrainSlower();
int ToggleSignalAhead();
int ThrowSwitchAhead();
// The n-th (from 1) defined and placed train with an open throttle becomes the selected one.
int SelectNthTrain(int n);
