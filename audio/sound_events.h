// Train and layout sound events state.
#pragma once
#include <windows.h>

extern BOOL TrainSoundsActive;
