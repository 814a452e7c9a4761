#include "engine/movement.h"

BOOL PlanFirstStep = TRUE;

void ResetMovementState() { PlanFirstStep = TRUE; }
