// GDI: device contexts, bitmaps, DIBs, pens, brushes, fonts, regions, palettes.
#pragma once
#include "windef.h"
