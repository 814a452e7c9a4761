// Window manager: classes, windows, messages, input, painting, timers, scroll bars.
#pragma once
#include "windef.h"
