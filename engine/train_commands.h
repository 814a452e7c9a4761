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
