// Sound output state.
#pragma once
#include <windows.h>

extern BOOL AudioEnabled;
