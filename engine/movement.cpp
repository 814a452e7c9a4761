#include "engine/movement.h"

BOOL PlanFirstStep = TRUE;
