// Layout file state.
#pragma once
#include <windows.h>

// Two flags that the layout file carries and nothing else uses.
extern BYTE ReservedFlagA;
extern BYTE ReservedFlagB;
