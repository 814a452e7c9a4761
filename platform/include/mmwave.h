// Waveform audio output.
#pragma once
#include "windef.h"
