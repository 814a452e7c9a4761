#include "audio/audio_play.h"

BOOL AudioEnabled = FALSE;
