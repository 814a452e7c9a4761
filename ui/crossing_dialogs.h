// Level-crossing and sound generator dialogs state.
#pragma once
#include <windows.h>

extern BOOL SoundPreviewActive;
void ResetCrossingDialogState();
