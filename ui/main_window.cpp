#include "ui/main_window.h"

BOOL ClickPending = FALSE;
POINT PendingClickPoint = {};
BOOL MouseButtonDown = FALSE;
BOOL TrainNameTableFlag = TRUE;
