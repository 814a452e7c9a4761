#include "model/layout_file.h"

BYTE ReservedFlagA = 0;
BYTE ReservedFlagB = 0;
