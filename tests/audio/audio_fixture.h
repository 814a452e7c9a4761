// Drives the sound engine without its mixer thread: the device open on the
// layer's null device with manual pacing, headers prepared, buffers mixed
// one at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "audio/audio_play.h"

class AudioTestAccess {
 public:
  // Opens the device for direct MixBlock calls (the null device, or the
  // file device writing to `file`); false when it cannot.
  static bool OpenForMixing(CAudioPlay& a, const char* file = nullptr);
  // As the sound events see it: the mixer thread running.
  static void SetMixerRunning(CAudioPlay& a, bool on) { a.mixerRunning = on; }
  static void Close(CAudioPlay& a);
  static const int16_t* Buffer(CAudioPlay& a, int b) { return reinterpret_cast<const int16_t*>(a.buffers[b]); }
  static void SetEnabled(CAudioPlay& a, bool on) { a.enabled = on; }
  // Mixes buffer b and hands it back done, so that it can be mixed again.
  static int Mix(CAudioPlay& a, int b);
};

// A clip record of `count` samples made by gen(i), owned by the caller until
// stored with PutClip.
ClipSlot MakeClip(int id, DWORD count, int (*gen)(DWORD), BYTE state = CLIP_LOOP, BYTE volume = 255,
                  BYTE pan = 127);
// Stores a clip and packs the table; returns its slot.
int AddClip(CAudioPlay& a, const ClipSlot& c);
