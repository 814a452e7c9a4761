#include "ui/crossing_dialogs.h"

BOOL SoundPreviewActive = FALSE;

void ResetCrossingDialogState() { SoundPreviewActive = FALSE; }
