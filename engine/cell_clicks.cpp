#include "engine/cell_clicks.h"

BOOL PlaceLabelRequest = FALSE;
BOOL HideLabelRequest = FALSE;

void ResetCellClickState() {
  PlaceLabelRequest = HideLabelRequest = FALSE;
  CellEditBuffer.elementType = 0;
  CellEditBuffer.elementKind = 0;
  CellEditBuffer.orientation = 0;
  CellEditBuffer.state = 0;
}
