#include "audio/sound_events.h"

BOOL TrainSoundsActive = FALSE;
TrainSoundState TrainSoundTable[81];
std::atomic<BOOL> SoundEventBusy{FALSE};
