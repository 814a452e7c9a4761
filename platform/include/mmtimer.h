// Multimedia timers and the clock.
#pragma once
#include "windef.h"
