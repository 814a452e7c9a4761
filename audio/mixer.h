// Sample reading for the clip mixer: fractional positions, linear
// interpolation, and the time-stretch of a train's run sound.
#pragma once

#include <windows.h>

// The sample at a fractional position, interpolated between sample
// trunc(position) and the next (the first after the last); 0 outside the clip.
inline float ReadSampleAt(const short* samples, DWORD count, float position) {
  if (!samples || count == 0 || !(position >= 0.0f)) return 0.0f;
  auto i = static_cast<DWORD>(position);
  if (i >= count) return 0.0f;
  DWORD next = i + 1 < count ? i + 1 : 0;
  float f = position - static_cast<float>(i);
  return samples[i] + (samples[next] - samples[i]) * f;
}
// The sample at position into *out; returns position + step. A position
// outside the clip restarts at 0: the sample of position 0, result 0.
inline float ReadSampleForward(float* out, const short* samples, DWORD count, float position, float step) {
  if (!(position >= 0.0f) || position >= static_cast<float>(count)) {
    *out = ReadSampleAt(samples, count, 0.0f);
    return 0.0f;
  }
  *out = ReadSampleAt(samples, count, position);
  return position + step;
}
float ReadSampleBackward(float* out, const short* samples, DWORD count, float position, float step);

// The run sound's time-stretch for a speed above 0 and a run modulation
// 0..100: tempo factor k (lengthening above 1) and pitch step.
struct StretchFactors {
  float r;
  float k;
  float pitchStep;
};
StretchFactors RunStretchFactors(int speed, int modulation);

// What the stretch of one clip needs for a whole buffer: the tempo factor and
// the sample counts between jumps, for repeating (k above 1) or skipping.
struct StretchPlan {
  float k;
  DWORD segment;    // repeat: samples of one segment
  long threshold;   // skip: samples before a jump is looked for
};
StretchPlan PlanStretch(float k, DWORD count);
