#include "ui/main_window.h"

BOOL ClickPending = FALSE;
POINT PendingClickPoint = {};
BOOL MouseButtonDown = FALSE;
BOOL TrainNameTableFlag = TRUE;

void ResetMainWindowState() {
  ClickPending = MouseButtonDown = FALSE;
  PendingClickPoint = POINT{0, 0};
  TrainNameTableFlag = TRUE;
}
