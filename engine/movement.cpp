#include "engine/movement.h"

#include "engine/devices.h"
#include "model/config.h"
#include "model/tables.h"

BOOL PlanFirstStep = TRUE;

void ResetMovementState() { PlanFirstStep = TRUE; }

void ResetSignal(int x, int y) {
  if (!InsideUsedGrid(x, y)) return;
  const LayoutCell& c = GridCell(x, y);
  if (c.elementKind != EK_SIGNAL) return;
  if (SHORT(c.secondAddress) < 0) {
    if (Parameters.SetOpSigGreen && c.state != 2 && c.trainA == 0) SetDevState(c.label, 2, x, y);
  } else if (c.relayState != 2) {
    SetBypassRelay(2, x, y);
  }
}
