// Train commands state.
#pragma once
#include <windows.h>

extern BYTE SelectedTrain;  // 0 = none
void ResetTrainCommandState();
