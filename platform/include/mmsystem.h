// Multimedia: timers, the clock and waveform audio output.
#pragma once
#include "mmtimer.h"
#include "mmwave.h"
