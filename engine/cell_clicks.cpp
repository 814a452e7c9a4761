#include "engine/cell_clicks.h"

CellEditRecord CellEditBuffer = {};
BOOL PlaceLabelRequest = FALSE;
BOOL HideLabelRequest = FALSE;
