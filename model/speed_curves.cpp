// Speed calibration curves: a cubic spline through (0, 0) and four points,
// its tangents from a small linear system solved by Jacobi sweeps.
#include "model/speed_curves.h"

#include "model/trains.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int Knots = 5;

struct Spline {
  double x[Knots], y[Knots];  // knots
  double dx[4], dy[4];        // segment deltas
  double r[4];                // chord length ratios
  double tx[Knots], ty[Knots];  // tangents
};

LONG RoundHalfUp(double v) {
  if (!(v > -1e9)) return -1000000000;  // also NaN
  if (v > 1e9) return 1000000000;
  return (LONG)(v + 0.5);
}

// The tangent system for one coordinate: rows of (sub, diag, super) and
// right sides.
void PrepareCurveTangents(const double* e, const double* r, double sub[Knots], double diag[Knots],
                          double super[Knots], double rhs[Knots]) {
  sub[0] = 0;
  diag[0] = 2;
  super[0] = r[0];
  rhs[0] = 3 * e[0];
  for (int k = 1; k <= 3; k++) {
    double rp = r[k - 1];
    sub[k] = 1;
    diag[k] = 2 * rp * (rp + 1);
    super[k] = rp * rp * r[k];
    rhs[k] = 3 * (rp * rp * e[k] + e[k - 1]);
  }
  sub[4] = 1;
  diag[4] = 2;
  super[4] = 0;
  rhs[4] = 3 * e[3];
}

// Jacobi iteration: a start from right side / diagonal, then one sweep per
// unknown, each from the values of the sweep before.
void SolveCurveTangents(const double* e, const double* r, double t[Knots]) {
  double sub[Knots], diag[Knots], super[Knots], rhs[Knots];
  PrepareCurveTangents(e, r, sub, diag, super, rhs);
  for (int k = 0; k < Knots; k++) t[k] = diag[k] != 0 ? rhs[k] / diag[k] : 0;
  for (int sweep = 0; sweep < Knots; sweep++) {
    double next[Knots];
    for (int k = 0; k < Knots; k++) {
      double v = rhs[k];
      if (k > 0) v -= sub[k] * t[k - 1];
      if (k < Knots - 1) v -= super[k] * t[k + 1];
      next[k] = diag[k] != 0 ? v / diag[k] : 0;
    }
    memcpy(t, next, sizeof next);
  }
}

// Writes segment i from `at`: its start, then m samples; x never goes back.
void HermiteSegment(const Spline& s, int i, int m, CurveSample* out) {
  double endX = s.x[i + 1];
  LONG endXi = RoundHalfUp(endX);
  LONG largest = 0;
  out[0].x = RoundHalfUp(s.x[i]);
  out[0].y = RoundHalfUp(s.y[i]);
  if (out[0].x > largest) largest = out[0].x;
  for (int j = 1; j <= m; j++) {
    double t = (double)j / m;
    double h = (3 - 2 * t) * t * t;
    double a = t * (t - 1) * (t - 1);
    double b = t * t * (t - 1);
    LONG x = RoundHalfUp(s.x[i] + h * s.dx[i] + a * s.tx[i] + b * s.r[i] * s.tx[i + 1]);
    LONG y = RoundHalfUp(s.y[i] + h * s.dy[i] + a * s.ty[i] + b * s.r[i] * s.ty[i + 1]);
    if (x > endXi)
      x = endXi;
    else if (x < largest)
      x = largest;
    if (x > largest) largest = x;
    out[j].x = x;
    out[j].y = y;
  }
}

BYTE ClampByte(int v, int lo, int hi) { return (BYTE)(v < lo ? lo : v > hi ? hi : v); }

// Fills a table of 32 driver steps from the samples of one curve.
void FillTable(const BYTE points[8], BYTE table[32]) {
  int count = 0;
  CurveSample* samples = SampleSpeedCurve(points, &count);
  // Each step takes the first sample that falls on it, else the step below.
  int first[32] = {};
  for (int k = count; samples && k >= 1; k--) {
    LONG step = samples[k].x / 64;
    if (step >= 1 && step < 32) first[step] = k;
  }
  table[0] = 0;
  for (int step = 1; step < 32; step++)
    table[step] = first[step] ? ClampByte(samples[first[step]].y / 64, 0, 31) : table[step - 1];
  free(samples);
}

}  // namespace

CurveSample* SampleSpeedCurve(const BYTE points[8], int* count) {
  Spline s = {};
  for (int k = 1; k < Knots; k++) {
    s.x[k] = points[2 * (k - 1)] * 8.0;
    s.y[k] = points[2 * (k - 1) + 1] * 8.0;
  }
  double len[4];
  for (int i = 0; i < 4; i++) {
    s.dx[i] = s.x[i + 1] - s.x[i];
    s.dy[i] = s.y[i + 1] - s.y[i];
    len[i] = sqrt(s.dx[i] * s.dx[i] + s.dy[i] * s.dy[i]);
  }
  // Coinciding points would divide by a zero chord: their ratio is 1.
  for (int i = 0; i < 3; i++) s.r[i] = len[i + 1] > 0 ? len[i] / len[i + 1] : 1;
  s.r[3] = 1;
  SolveCurveTangents(s.dx, s.r, s.tx);
  SolveCurveTangents(s.dy, s.r, s.ty);

  int m[4], total = 0;
  for (int i = 0; i < 4; i++) {
    LONG ax = labs((LONG)s.dx[i]), ay = labs((LONG)s.dy[i]);
    m[i] = (int)((ax > ay ? ax : ay) / 4);
    total += m[i];
  }
  CurveSample* out = (CurveSample*)calloc(total + 1, sizeof(CurveSample));
  if (!out) {
    *count = 0;
    return nullptr;
  }
  int at = 0;
  for (int i = 0; i < 4; i++) {
    if (m[i] == 0) continue;
    HermiteSegment(s, i, m[i], out + at);
    at += m[i];
  }
  *count = total;
  return out;
}

void BuildSpeedTables(int train) {
  TrainRecord& t = TrainTable[train];
  FillTable(t.accelDecel, t.accelTable);
  FillTable(t.accelDecel + 8, t.brakeTable);
}

void CheckSpeedCurve(int train) {
  TrainRecord& t = TrainTable[train];
  bool unset = true;
  for (BYTE b : t.accelDecel) unset = unset && b == 255;
  if (unset) DefaultSpeedCurve(train);
  BuildSpeedTables(train);
}

void DefaultSpeedCurve(int train) {
  TrainRecord& t = TrainTable[train];
  const BYTE* s = t.speedCurve;
  // Coordinates are held to the chart (0..248) whatever the stored steps.
  auto at = [](int v, int least) { return ClampByte(v < least ? least : v, 0, 248); };
  int first = s[0] * 16, middle = (s[4] + s[5]) * 8, high = (s[8] + s[9]) * 8, last = s[13] * 16;
  const BYTE points[16] = {8,   at(first, 16),      48,  at(middle, 16), 112, at(high, 0), 248, at(last, 0),
                           8,   at(first / 2, 16),  56,  at(middle, 16), 120, at(high, 0), 248, at(last, 0)};
  memcpy(t.accelDecel, points, sizeof points);
}

void DeriveSpeedSteps(int train) {
  TrainRecord& t = TrainTable[train];
  const BYTE* a = t.accelTable;
  int p1y = t.accelDecel[3], p2y = t.accelDecel[5];
  int p = p1y / 16, q = p2y / 16;
  int s[14];
  s[0] = a[1] / 2;
  s[1] = a[3] / 2;
  s[2] = a[5] / 2;
  if (s[2] < s[1]) s[2] = a[7] / 2;
  if (s[2] < s[1]) s[2] = p - 2;
  if (s[1] > s[2]) s[1] = s[2];
  if (s[0] > s[1]) s[0] = s[1];
  auto min = [](int x, int y) { return x < y ? x : y; };
  s[3] = min(a[7] / 2, p - 2);
  if (s[3] < s[2]) s[3] = min(a[7] / 2 + 1, p - 1);
  if (s[3] < s[2]) s[3] = min(a[7] / 2 + 2, p);
  if (s[2] > s[3]) s[2] = s[3];
  s[4] = s[5] = p;
  int g = (p2y + p1y) / 32;
  s[6] = g;
  s[7] = a[15] / 2;
  if (s[7] < s[6]) {
    s[7] = a[17] / 2;
    s[6] = (s[7] + g) / 2;
  }
  if (s[7] < s[6]) s[7] = a[19] / 2;
  if (s[7] < s[6]) s[7] = a[21] / 2;
  if (s[7] < s[6]) s[7] = s[6];
  if (s[7] > q) s[7] = q;
  if (s[6] > s[7]) s[6] = s[7];
  s[8] = q;
  for (int k = 9; k <= 13; k++) s[k] = a[23 + 2 * (k - 9)] / 2;
  // A step never goes below 0 (a low point would otherwise wrap the byte).
  for (int k = 0; k < 14; k++) t.speedCurve[k] = ClampByte(s[k], 0, 255);
}
