// The speed calibration dialog and its chart; the curve functions are
// computed in the model, beside the roster that reads them.
#pragma once
#include <windows.h>

#include "model/speed_curves.h"

// "SPEEDCAL" for a train (lParam = the train number).
INT_PTR CALLBACK SpeedCalDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
void SpeedCal(HWND owner, int train);

// The chart's geometry for a client area of width w and height h.
struct SpeedChart {
  int scaleX, scaleY, originX, originY;
};
SpeedChart SpeedChartFor(int w, int h);
// The client size the dialog gives itself: 37 x 12 + 30 by 41 x 8 + 40.
constexpr int SpeedCalClientWidth = 474;
constexpr int SpeedCalClientHeight = 368;

// Holds a dragged point p (0..6) of train's curves at the chart position
// (x, y) in eighths of a step, as dragging does, and stores it.
void MoveCurvePoint(int train, int p, int x, int y);
// Every braking sample's y held to the first accelerating sample whose x
// is not smaller (for the drawing).
void ClampCurveUnder(CurveSample* braking, int brakingCount, const CurveSample* accel, int accelCount);
// The speed shown under step k of the chart for a maximum speed.
int ChartSpeedLabel(int k, int maxSpeed);
