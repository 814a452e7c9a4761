// The train sounds dialog ("TRAINSOUNDS").
#pragma once
#include <windows.h>

// lParam is the train number; with a negative number nothing is read or filled in.
INT_PTR CALLBACK TrainSoundsDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
void TrainSounds(HWND owner, int train);
