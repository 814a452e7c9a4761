// Train commands state.
#pragma once
#include <windows.h>

extern BYTE SelectedTrain;          // 0 = none
extern BYTE PreviousSelectedTrain;  // the train whose halo is still to be removed; 0 = none
void ResetTrainCommandState();
