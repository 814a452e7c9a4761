#include "audio/sound_events.h"

BOOL TrainSoundsActive = FALSE;

void ResetSoundEventState() { TrainSoundsActive = FALSE; }
TrainSoundState TrainSoundTable[81];
std::atomic<BOOL> SoundEventBusy{FALSE};
