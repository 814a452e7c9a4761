// Sample reading for the clip mixer: fractional positions, linear
// interpolation, and the time-stretch of a train's run sound.
#pragma once

#include <windows.h>

// The sample at a fractional position, interpolated between sample
// trunc(position) and the next (the first after the last); 0 outside the clip.
float ReadSampleAt(const short* samples, DWORD count, float position);
// The sample at position into *out; returns position + step. A position
// outside the clip restarts at 0: the sample of position 0, result 0.
float ReadSampleForward(float* out, const short* samples, DWORD count, float position, float step);
float ReadSampleBackward(float* out, const short* samples, DWORD count, float position, float step);

// The run sound's time-stretch for a speed above 0 and a run modulation
// 0..100: tempo factor k (lengthening above 1) and pitch step.
struct StretchFactors {
  float r;
  float k;
  float pitchStep;
};
StretchFactors RunStretchFactors(int speed, int modulation);
