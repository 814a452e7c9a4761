// Train and layout sound events: what happens on the layout turned into clip
// states and volumes, loading a clip from the configuration the first time
// it is needed.
#pragma once
#include <windows.h>

#include <atomic>

extern BOOL TrainSoundsActive;
// At a layout reset: no run with sound, the fade records cleared, failed
// first-use loads forgotten, no bell change pending.
void ResetSoundEventState();

// Per train, the saved volumes for the fades and the pitch share of the run sound.
struct TrainSoundState {
  BYTE idleVolume;
  BYTE runVolume;
  BYTE trackVolume;
  BYTE brakeVolume;
  BYTE hornVolume;
  BYTE fadeState;  // FadeState
  BYTE fadeStep;   // 0..32 for the tunnel fades, 0..63 for the swell
  BYTE runModulation;  // 0..100: share of a speed change rendered as pitch
};
static_assert(sizeof(TrainSoundState) == 8);

enum FadeState : BYTE {
  FADE_NONE = 0,
  FADE_TUNNEL_OUT = 1,
  FADE_IN_TUNNEL = 2,
  FADE_TUNNEL_IN = 3,
  FADE_SWELL_RISING = 4,
  FADE_SWELL_HELD = 5,
};

extern TrainSoundState TrainSoundTable[81];  // train t at t
extern std::atomic<BOOL> SoundEventBusy;

// Events; each 1 when done, 0 when not (guard failed, busy, nothing to play).
int SoundHorn(int train, int n);
int SetCrossingBell(int n, int on);
int SetIdleSound(int train, int on);
int SoundBrake(int train);
int SoundTrack(int train, int restart);
int TrainTrackSound(int train);
int UpdateTrainSounds();
void SetRunModulation(int train, int m);
int EnterTunnelSound(int train);
int LeaveTunnelSound(int train);
int StartTrackSwell(int train);
int TriggerDetectorSound(int n);
int UpdateDetectorSounds();
// 6 (Yes) for the default sounds, 7 (No).
int AskDefaultSounds(int train);

// The common guard of the events: sound on, a run with sound, the mixer
// running on an open device.
bool SoundGuard();
// First-use loads that failed are not tried again until this is called
// (LoadAllSounds does).
void ForgetFailedSounds();
