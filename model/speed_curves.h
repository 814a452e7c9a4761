// Speed calibration curves of a train: splines through the curve points,
// sampled into the accelerating and braking tables of driver steps.
#pragma once
#include <windows.h>

// One sample of a curve in spline space (curve coordinates x 8).
struct CurveSample {
  LONG x;
  LONG y;
};

// Samples the spline from (0, 0) through four points (x, y bytes, eighths
// of a step). Returns an array of *count + 1 samples allocated with malloc
// (the caller frees it), or NULL with *count 0 when memory is missing.
CurveSample* SampleSpeedCurve(const BYTE points[8], int* count);

// Samples both curves of train `train` (0..80) into its two tables.
void BuildSpeedTables(int train);
// Default curves when none was ever set, then the tables.
void CheckSpeedCurve(int train);
// Curve points from the train's 14 speed steps.
void DefaultSpeedCurve(int train);
// The 14 speed steps back from the accelerating table and curve points.
void DeriveSpeedSteps(int train);
