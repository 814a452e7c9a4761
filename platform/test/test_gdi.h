// Reading pixels of DCs, bitmaps and the screen; writing them as BMP.
#pragma once

#include <windows.h>
