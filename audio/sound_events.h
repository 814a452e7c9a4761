// Train and layout sound events state.
#pragma once
#include <windows.h>

#include <atomic>

extern BOOL TrainSoundsActive;
void ResetSoundEventState();

// Per train, the saved volumes for the fades and the pitch share of the run sound.
struct TrainSoundState {
  BYTE idleVolume;
  BYTE runVolume;
  BYTE trackVolume;
  BYTE brakeVolume;
  BYTE hornVolume;
  BYTE fadeState;
  BYTE fadeStep;
  BYTE runModulation;  // 0..100: share of a speed change rendered as pitch
};
static_assert(sizeof(TrainSoundState) == 8);

extern TrainSoundState TrainSoundTable[81];  // train t at t
extern std::atomic<BOOL> SoundEventBusy;
