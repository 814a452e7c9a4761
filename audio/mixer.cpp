/*
 * Renders the loaded clips into one wave buffer and hands it to the output device. MixBlock does
 * this under ClipLock: MixClip adds the clips one after another to 32-bit left and right sums, and
 * WriteFrames turns the sums into 16-bit frames with a gain that carries over from buffer to
 * buffer. A train's run clip takes a longer path: RunStretchFactors and PlanStretch derive tempo
 * and pitch from the train's speed, and Stretch jumps back or ahead inside the clip to change its
 * length. These steps share pitchStep, which MixRunClip has to set before the first sample is
 * read.
 */
#include "audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "audio/audio_play.h"
#include "audio/sound_events.h"
#include "model/trains.h"
#include "model/tables.h"
#include "ui/crossing_dialogs.h"

// Mirrors ReadSampleForward, but a position that drops below 0 goes to the first sample and does
// not wrap to the end: from 0.5 with step 1 the result is -0.5, and the next call gives sample 0
// and returns 0.
float ReadSampleBackward(float* out, const short* samples, DWORD count, float position, float step) {
  if (!(position >= 0.0f) || position >= static_cast<float>(count)) {
    *out = ReadSampleAt(samples, count, 0.0f);
    return 0.0f;
  }
  *out = ReadSampleAt(samples, count, position);
  return position - step;
}

// Splits the tempo change r between length and pitch: modulation 0 puts all of it into k, 100 all
// of it into pitchStep. At speed 40 and modulation 50, r is 0.5, k about 0.707 and pitchStep about
// 1.414.
StretchFactors RunStretchFactors(int speed, int modulation) {
  if (modulation < 0) modulation = 0;
  if (modulation > 100) modulation = 100;
  StretchFactors f{};
  f.r = 20.0f / static_cast<float>(speed);
  if (f.r < 0.06f) f.r = 0.06f;
  if (f.r > 2.0f) f.r = 2.0f;
  f.k = std::pow(f.r, (100 - modulation) / 100.0f);
  if (f.k > 1.7f) f.k = 1.7f;
  f.pitchStep = 1.0f / std::pow(f.r, modulation / 100.0f);
  return f;
}

// Spreads the change of length over jumps worth about 800 samples. With 44100 samples and k 1.5,
// 22050 are to be added, so u is 27 and a segment 1633; with k 0.5 as many are dropped and the
// threshold is 1633 - 900 = 733. The lower bounds on u also rule out a division by zero.
StretchPlan PlanStretch(float k, DWORD count) {
  const DWORD n = count;
  const auto target = static_cast<DWORD>(n * k + 0.5f);
  StretchPlan plan{k, 0, 0};
  if (k > 1.01f) {
    DWORD u = target > n ? (target - n) / 800 : 0;
    if (u < 1) u = 1;
    plan.segment = n / u;
  } else {
    DWORD u = n > target ? (n - target) / 800 : 0;
    if (u < 2) u = 2;
    plan.threshold = static_cast<long>(n / u) - 900;
    if (plan.threshold < 4) plan.threshold = 4;
  }
  return plan;
}

namespace {

constexpr int kFrameLimit = 22000;
constexpr int kPeakLimit = 32000;

// The fall through zero is looked for two to three steps ahead, so that it lies inside the
// eight-sample crossfade started by the jump.
bool DownCrossingAhead(const ClipSlot& s, float step) {
  return ReadSampleAt(s.samples, s.count, s.position + 2 * step) >= 0.0f &&
         ReadSampleAt(s.samples, s.count, s.position + 3 * step) < 0.0f;
}

void ResetStretch(ClipSlot& s, BYTE mode) {
  s.stretchMode = mode;
  s.mark1 = s.mark2 = -1.0f;
  s.stretchCounter = 0;
  s.crossfade = 0;
}

}  // namespace

float CAudioPlay::StretchOutput(ClipSlot& s) {
  float x;
  // Over eight calls w falls from 0.875 to 0, fading from the old place at mark2 to the new one at
  // position. The last call clears marks and counter, which arms Stretch for the next jump.
  if (s.crossfade > 0) {
    --s.crossfade;
    float w = s.crossfade * 0.125f;
    float a, b;
    s.mark2 = ReadSampleForward(&a, s.samples, s.count, s.mark2, pitchStep);
    s.position = ReadSampleForward(&b, s.samples, s.count, s.position, pitchStep);
    x = (1.0f - w) * b + w * a;
    if (s.crossfade == 0) {
      s.mark1 = s.mark2 = -1.0f;
      s.stretchCounter = 0;
    }
    return x;
  }
  if (s.stretchCounter < 0xFFFFFFFFu) ++s.stretchCounter;
  s.position = ReadSampleForward(&x, s.samples, s.count, s.position, pitchStep);
  return x;
}

void CAudioPlay::Stretch(ClipSlot& s, const StretchPlan& plan) {
  const float step = pitchStep;
  const DWORD n = s.count;
  if (s.crossfade > 0) return;
  if (plan.k > 1.01f) {
    // The marks mean different things when repeating and when skipping, so a change of mode
    // discards them.
    if (s.stretchMode != 1) ResetStretch(s, 1);
    const DWORD segment = plan.segment;
    if (s.mark1 < 0.0f) {
      if (s.stretchCounter > segment + 800 && ReadSampleAt(s.samples, n, s.position) >= 0.0f &&
          ReadSampleAt(s.samples, n, s.position + step) < 0.0f)
        s.mark1 = s.position;
    } else if ((s.stretchCounter >= segment + 1800 && DownCrossingAhead(s, step)) ||
               (s.mark2 < 0.0f && s.stretchCounter > segment + 4200)) {
      // The old place fades out from mark2 while playback resumes four steps before mark1, which
      // puts both falls through zero inside the fade. Without a fitting crossing the jump is
      // forced once the counter passes segment + 4200.
      s.mark2 = s.position;
      s.position = s.mark1 - 4 * step;
      s.mark1 = -1.0f;
      s.stretchCounter = 0;
      s.crossfade = 8;
    }
  } else {
    if (s.stretchMode != 2) ResetStretch(s, 2);
    const long threshold = plan.threshold;
    if (s.mark1 < 0.0f && s.mark2 < 0.0f) {
      if (static_cast<long>(s.stretchCounter) > threshold && DownCrossingAhead(s, step)) s.mark2 = s.position;
    } else if (s.mark1 < 0.0f) {
      // Skips ahead at least 801 steps, then searches up to 1600 more for a fall through zero.
      // Stepping back four lets the crossfade cover it.
      float q = s.position + 801 * step;
      for (int i = 0; i < 1600; ++i) {
        if (ReadSampleAt(s.samples, n, q) >= 0.0f && ReadSampleAt(s.samples, n, q + step) < 0.0f) break;
        q += step;
      }
      q -= 4 * step;
      s.position = s.mark1 = q;
      s.stretchCounter = 0;
      s.crossfade = 8;
    }
  }
}

int CAudioPlay::StretchedRunSample(ClipSlot& s, const StretchPlan& plan) {
  float x;
  if (plan.k > 0.99f && plan.k <= 1.01f) {
    if (s.stretchMode != 0) ResetStretch(s, 0);
    s.position = ReadSampleForward(&x, s.samples, s.count, s.position, pitchStep);
  } else {
    Stretch(s, plan);
    x = StretchOutput(s);
  }
  if (!std::isfinite(x)) x = 0.0f;
  return static_cast<int>(x);
}

namespace {

bool Playing(const ClipSlot& s) { return s.samples && s.state != CLIP_STOPPED && s.count != 0; }

// One sample of clip slot i at volume v and pan p into a frame; a sample out of
// range repeats the clip's last one.
inline void AddSample(int* last, int x, int v, int p, int32_t& left, int32_t& right) {
  if (x > 32760 || x < -32760) x = *last;
  *last = x;
  // Volume 128 and pan 127 turn a sample of 16000 into y = 8000, then 8000 on the left and 7937 on
  // the right.
  const int y = (v * x) >> 8;
  left += ((255 - p) * y) >> 7;
  right += (p * y) >> 7;
}

// A clip that steps by whole samples: the position is a whole number (kept in a
// float), back to 0 after the last sample, where a clip played once stops.
void MixWholeClip(ClipSlot& s, int* last, int v, int p, int32_t* left, int32_t* right) {
  // Up to 2^24 a float holds every whole position exactly.
  const bool exact = s.count <= (DWORD{1} << 24);
  auto i = static_cast<DWORD>(s.position >= 0.0f ? s.position : 0.0f);
  float position = s.position;
  for (int frame = 0; frame < AUDIO_BUFFER_FRAMES; ++frame) {
    if (i >= s.count) i = 0;
    AddSample(last, s.samples[i], v, p, left[frame], right[frame]);
    const DWORD next = i + 1;
    if (next >= s.count) {
      position = 0;
      i = 0;
      if (s.state == CLIP_ONCE) {
        s.state = CLIP_STOPPED;
        break;
      }
    } else {
      position = static_cast<float>(next);
      i = exact ? next : static_cast<DWORD>(position);
    }
  }
  s.position = position;
}

}  // namespace

// A train's run clip: stretched to the train's speed, the factors worked out once
// for the buffer.
void CAudioPlay::MixRunClip(int i, int train, int speed, int p, int32_t* left, int32_t* right) {
  ClipSlot& s = ClipTable[i];
  const int v = s.volume;
  const StretchFactors f = RunStretchFactors(speed, TrainSoundTable[train].runModulation);
  pitchStep = f.pitchStep;
  mixCount = static_cast<int>(s.count);
  const StretchPlan plan = PlanStretch(f.k, s.count);
  for (int frame = 0; frame < AUDIO_BUFFER_FRAMES && Playing(s); ++frame) {
    // The reader restarts at 0 without reporting the end, so a clip played once is stopped within
    // its last 32 samples; a normal step is at most about 16.7. The signed 64-bit types keep count
    // - 32 from wrapping for shorter clips.
    bool last = s.state == CLIP_ONCE && static_cast<long long>(s.position) >= static_cast<long long>(s.count) - 32;
    int x = 0;
    if (v == 0)
      s.position = 0;
    else
      x = StretchedRunSample(s, plan);
    if (last) s.state = CLIP_STOPPED;
    AddSample(&LastSampleTable[i], x, v, p, left[frame], right[frame]);
  }
}

// Decides whether a clip is heard and where: a preview lets through the test clip alone, and a
// train's clip takes its pan from the column of the head car.
void CAudioPlay::MixClip(int i, bool preview, int32_t* left, int32_t* right) {
  ClipSlot& s = ClipTable[i];
  if (!Playing(s)) return;
  const int v = s.volume;
  int p = s.pan;
  if (!IsTrainClip(s.id)) {
    if (v == 0) return;
    if (preview) {
      if (s.id != TEST_CLIP_ID) return;
      p = 127;
    } else if (s.id == TEST_CLIP_ID) {
      p = 127;
    }
  } else {
    if (preview) return;
    const int t = s.id / CLIPS_PER_TRAIN;
    const TrainRecord& tr = TrainTable[t];
    if (!tr.placed || !(tr.cmdFlags & 0x08) || tr.targetSpeed == 0) {
      s.state = CLIP_STOPPED;
      return;
    }
    const int head = tr.headCar;
    if (head >= 0 && head < CAR_LIST_SIZE && GridWidth > 0) {
      int col = CarList[head].x;
      p = static_cast<int>(col * 259.9 / GridWidth);
      if (p > 255) p = 255;
      if (p < 0) p = 0;
    }
    if (s.id % CLIPS_PER_TRAIN == TRAIN_CLIP_RUN) {
      // A standing train's run clip keeps its state and position; RunStretchFactors needs a speed
      // above 0.
      if (tr.speed == 0) return;
      MixRunClip(i, t, tr.speed, p, left, right);
      return;
    }
  }
  MixWholeClip(s, &LastSampleTable[i], v, p, left, right);
}

// The gain follows the loudest channel: a frame above the limit lowers it for the
// rest of the buffer, and a peak above the ceiling is scaled down to it.
void CAudioPlay::WriteFrames(int16_t* out, const int32_t* left, const int32_t* right) {
  for (int frame = 0; frame < AUDIO_BUFFER_FRAMES; ++frame) {
    const int64_t l = left[frame], r = right[frame];
    // A gain of 32768 is unity. A sum of 60000 first lowers it to 32448, which still gives 59414,
    // so it is scaled on to 17476 and the output becomes 31999.
    int64_t L = (gain * l) >> 15, R = (gain * r) >> 15;
    if (std::max(std::llabs(L), std::llabs(R)) > kFrameLimit) {
      gain -= 320;
      if (gain < 1) gain = 1;
      L = (gain * l) >> 15;
      R = (gain * r) >> 15;
      int64_t peak = std::max(std::llabs(L), std::llabs(R));
      if (peak > kPeakLimit) {
        gain = static_cast<int>(gain * int64_t{kPeakLimit} / peak);
        if (gain < 1) gain = 1;
        L = (gain * l) >> 15;
        R = (gain * r) >> 15;
      }
    }
    out[2 * frame] = static_cast<int16_t>(std::clamp<int64_t>(L, -32768, 32767));
    out[2 * frame + 1] = static_cast<int16_t>(std::clamp<int64_t>(R, -32768, 32767));
  }
}

int CAudioPlay::MixBlock(int b) {
  WAVEHDR& hdr = headers[b];
  if (!device || !deviceOpen || !enabled || !(TrainSoundsActive || SoundPreviewActive)) {
    hdr.dwFlags |= WHDR_DONE;
    gain = 32768;
    return 0;
  }
  std::lock_guard<std::recursive_mutex> lock(ClipLock);
  mixing = true;
  // Recovery is slow on purpose of the numbers: one loud frame takes off 320, and a buffer gives
  // back 1.
  if (gain < 32768) ++gain;
  // Clip by clip: what depends only on the clip is worked out once per buffer.
  // A frame's sum stays far inside 32 bits (256 clips of at most 65,011 each).
  int32_t left[AUDIO_BUFFER_FRAMES] = {}, right[AUDIO_BUFFER_FRAMES] = {};
  const bool preview = SoundPreviewActive;
  const int used = std::min<int>(ClipCount, CLIP_TABLE_SIZE);
  for (int i = 0; i < used; ++i) MixClip(i, preview, left, right);
  WriteFrames(reinterpret_cast<int16_t*>(buffers[b]), left, right);
  hdr.dwBufferLength = AUDIO_BUFFER_BYTES;
  // The device sets this flag again once it has played the buffer, so it has to be cleared before
  // the write.
  hdr.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
  if (waveOutWrite(device, &hdr, sizeof hdr) == MMSYSERR_NOERROR) {
    mixing = false;
    return AUDIO_BUFFER_FRAMES;
  }
  // A buffer the device refused is handed back done, so that the ring
  // renders it again instead of waiting for it forever.
  waveOutReset(device);
  hdr.dwFlags |= WHDR_DONE;
  mixing = false;
  return 0;
}
