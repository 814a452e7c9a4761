// Resources: lookup by name or id through a module handle, strings, bitmaps, cursors, icons, accelerators.
#pragma once
#include "windef.h"
