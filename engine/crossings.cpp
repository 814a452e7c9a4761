#include "engine/crossings.h"

CrossingMapEntry* CrossingMap = nullptr;
