#include "ui/panels.h"

WindowPosition* PanelPosTable = nullptr;
HWND* ControlWindowTable = nullptr;
int ControlPanelCount = 0;
