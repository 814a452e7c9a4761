#include "audio/sound_events.h"

BOOL TrainSoundsActive = FALSE;
