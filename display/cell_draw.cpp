#include "display/cell_draw.h"

std::atomic<BOOL> RedrawBusy{FALSE};
std::atomic<BOOL> FullRedrawPending{FALSE};

void ResetCellDrawState() {
  RedrawBusy = FALSE;
  FullRedrawPending = FALSE;
}
