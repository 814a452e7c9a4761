// The speed calibration dialog: a chart of speed index against driver step,
// the two curves over it and seven handles dragged with the mouse.
#include "ui/speed_curves.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/labels.h"
#include "engine/trains.h"
#include "model/config.h"
#include "resources/ids.h"
#include "ui/messages.h"
#include "ui/startup.h"
#include "ui/train_dialogs.h"

namespace {

constexpr int HelpSpeedCal = 508;
// A selection is twice a point number, 0 to 12, so 64 matches no handle.
constexpr int NoHandle = 64;
constexpr int HandleRadius = 5;
constexpr int ButtonBand = 40;

// State of the open dialog, started afresh by OpenSpeedCal. It owns both bitmaps until
// CloseSpeedCal deletes them: chartBitmap is drawn once on opening, while workBitmap is composed
// again for each redraw.
struct SpeedCalState {
  int train = 0;
  SpeedChart chart{};
  int width = 0, height = 0;  // of the two bitmaps
  HBITMAP chartBitmap = nullptr;
  HBITMAP workBitmap = nullptr;
  int selected = NoHandle;  // 2 x point
};
SpeedCalState Cal;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Takes chart values in eighths of a step. Pixel rows grow downwards, so y is subtracted: at the
// dialog's own size (scales 12 and 8, origin 30, 286) the point 248, 248 lands on pixel 402, 38.
POINT StepPixel(const SpeedChart& c, int vx, int vy) {
  return {vx * c.scaleX / 8 + c.originX, c.originY - vy * c.scaleY / 8};
}

// Samples count 64ths of a step, so the limit 1984 is step 31, the same place as 248 in a stored
// point. Clamping keeps the curve within the axes.
POINT SamplePixel(const SpeedChart& c, const CurveSample& s) {
  int x = Clamp(int(s.x), 0, 1984), y = Clamp(int(s.y), 0, 1984);
  return {x * c.scaleX / 64 + c.originX, c.originY - y * c.scaleY / 64};
}

// A black-on-white label at (x, y) of the chart.
void PutLabel(HWND dlg, HDC chart, HDC labels, const char* text, int x, int y) {
  HBITMAP b = MakeTextBitmap(dlg, text, RGB(255, 255, 255), RGB(0, 0, 0));
  if (!b) return;
  BITMAP info = {};
  GetObjectA(b, sizeof info, &info);
  HGDIOBJ old = SelectObject(labels, b);
  BitBlt(chart, x, y, info.bmWidth, info.bmHeight, labels, 0, 0, SRCCOPY);
  // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back first.
  SelectObject(labels, old);
  DeleteObject(b);
}

void Arrow(HDC dc, POINT a, POINT b, POINT c) {
  POINT p[3] = {a, b, c};
  Polygon(dc, p, 3);
}

// Speed runs along the x axis and driver steps up the y axis; maxSpeed changes only the numbers
// under the x axis.
void DrawSpeedCalChart(HWND dlg, HDC dc, int maxSpeed) {
  const SpeedChart& c = Cal.chart;
  RECT all = {0, 0, Cal.width, Cal.height};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HPEN grid = CreatePen(PS_SOLID, 1, 0xFFC080);
  HGDIOBJ oldPen = SelectObject(dc, grid);
  // Both axes end one step past the last grid line: with scales 12 and 8, top is 286 - 256 = 30
  // and right is 30 + 384 = 414.
  const int top = c.originY - 32 * c.scaleY, right = c.originX + 32 * c.scaleX;
  for (int k = 1; k <= 31; k++) {
    MoveToEx(dc, c.originX + k * c.scaleX, c.originY + 3, nullptr);
    LineTo(dc, c.originX + k * c.scaleX, top);
    MoveToEx(dc, c.originX - 3, c.originY - k * c.scaleY, nullptr);
    LineTo(dc, right, c.originY - k * c.scaleY);
  }
  HPEN axis = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
  SelectObject(dc, axis);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
  MoveToEx(dc, c.originX, c.originY, nullptr);
  LineTo(dc, c.originX, top);
  MoveToEx(dc, c.originX, c.originY, nullptr);
  LineTo(dc, right, c.originY);
  Arrow(dc, {c.originX, top - 6}, {c.originX - 4, top + 2}, {c.originX + 4, top + 2});
  Arrow(dc, {right + 6, c.originY}, {right - 2, c.originY - 4}, {right - 2, c.originY + 4});
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(grid);
  DeleteObject(axis);

  HDC labels = CreateCompatibleDC(dc);
  if (!labels) {
    char text[80];
    snprintf(text, sizeof text, "Could not create Label DC: Error %d", int(GetLastError()));
    MessageBoxA(dlg, text, "", MB_OK);
    return;
  }
  char text[32];
  PutLabel(dlg, dc, labels, "0", c.originX - 16, c.originY + 5);
  LoadStringA(ResourceInstance, IDS_POWER, text, sizeof text);
  PutLabel(dlg, dc, labels, text, c.originX - 21, top - 14);
  PutLabel(dlg, dc, labels, Parameters.Mph ? "MPH" : "KmH", right + 10, c.originY - 5);
  for (int k = 1; k <= 31; k += 2) {
    snprintf(text, sizeof text, "%3i", ChartSpeedLabel(k, maxSpeed));
    PutLabel(dlg, dc, labels, text, c.originX + k * c.scaleX - 10, c.originY + 5);
    snprintf(text, sizeof text, "%2i", k);
    PutLabel(dlg, dc, labels, text, c.originX - 22, c.originY - k * c.scaleY - 4);
  }
  DeleteDC(labels);
}

// count is the index of the last sample, not the number of samples: the array holds count + 1 of
// them and the loop includes s[count]. A null array draws nothing.
void DrawCurve(HDC dc, const CurveSample* s, int count, COLORREF colour) {
  if (!s) return;
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  POINT p = SamplePixel(Cal.chart, s[0]);
  MoveToEx(dc, p.x, p.y, nullptr);
  for (int i = 1; i <= count; i++) {
    p = SamplePixel(Cal.chart, s[i]);
    LineTo(dc, p.x, p.y);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// accelDecel holds x, y byte pairs: points 0 to 3 shape the accelerating curve, 4 to 6 the braking
// one. The eighth pair, bytes 14 and 15, has no handle.
POINT HandlePixel(int p) {
  const BYTE* a = TrainTable[Cal.train].accelDecel;
  return StepPixel(Cal.chart, a[2 * p], a[2 * p + 1]);
}

// The chart, the two curves and the handles into the work bitmap.
void DrawSpeedCurves(HDC work) {
  BYTE* a = TrainTable[Cal.train].accelDecel;
  // Both curves end at x 248, step 31, and share one height there. This goes into the train table
  // itself, so merely showing the dialog sets these bytes.
  a[6] = 248;
  a[14] = 248;
  a[15] = a[7];
  HDC chart = CreateCompatibleDC(work);
  HGDIOBJ oldChart = SelectObject(chart, Cal.chartBitmap);
  BitBlt(work, 0, 0, Cal.width, Cal.height, chart, 0, 0, SRCCOPY);
  SelectObject(chart, oldChart);
  DeleteDC(chart);
  int accelCount = 0, brakeCount = 0;
  CurveSample* accel = SampleSpeedCurve(a, &accelCount);
  CurveSample* brake = SampleSpeedCurve(a + 8, &brakeCount);
  // Only the drawn samples are lowered; the stored braking points keep their values, so a handle
  // may stand above its curve.
  if (accel && brake) ClampCurveUnder(brake, brakeCount, accel, accelCount);
  DrawCurve(work, accel, accelCount, 0x008000);
  DrawCurve(work, brake, brakeCount, 0x000080);
  free(accel);
  free(brake);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), green = CreateSolidBrush(RGB(0, 255, 0)),
         yellow = CreateSolidBrush(RGB(255, 255, 0));
  HGDIOBJ oldBrush = SelectObject(work, red);
  HGDIOBJ oldPen = SelectObject(work, GetStockObject(BLACK_PEN));
  for (int p = 0; p <= 6; p++) {
    SelectObject(work, Cal.selected == 2 * p ? yellow : p >= 4 ? red : green);
    POINT c = HandlePixel(p);
    // Ellipse leaves out the right and bottom edges of its box, so the + 1 centres an 11 pixel
    // circle on the point.
    Ellipse(work, c.x - HandleRadius, c.y - HandleRadius, c.x + HandleRadius + 1, c.y + HandleRadius + 1);
  }
  SelectObject(work, oldBrush);
  SelectObject(work, oldPen);
  DeleteObject(red);
  DeleteObject(green);
  DeleteObject(yellow);
}

// Composes the picture off screen and copies it in one blit, so a drag does not flicker. Without a
// work bitmap, as after CloseSpeedCal, it does nothing.
void ShowCurves(HDC target) {
  if (!Cal.workBitmap) return;
  HDC work = CreateCompatibleDC(target);
  HGDIOBJ old = SelectObject(work, Cal.workBitmap);
  DrawSpeedCurves(work);
  BitBlt(target, 0, 0, Cal.width, Cal.height, work, 0, 0, SRCCOPY);
  SelectObject(work, old);
  DeleteDC(work);
}

void Redraw(HWND dlg) {
  HDC dc = GetDC(dlg);
  ShowCurves(dc);
  ReleaseDC(dlg, dc);
}

// The client area set to the chart's size, the buttons in its bottom band.
void SizeDialog(HWND dlg) {
  RECT r = {0, 0, SpeedCalClientWidth, SpeedCalClientHeight};
  AdjustWindowRectEx(&r, DWORD(GetWindowLongA(dlg, GWL_STYLE)), FALSE, DWORD(GetWindowLongA(dlg, GWL_EXSTYLE)));
  SetWindowPos(dlg, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
  const int buttons[] = {TD_HELP, IDCANCEL, IDOK};
  for (int id : buttons) {
    HWND b = GetDlgItem(dlg, id);
    RECT br;
    GetWindowRect(b, &br);
    const int w = br.right - br.left, h = br.bottom - br.top;
    // Help stands at the left, Cancel and OK at the right with gaps of 8: buttons 80 wide would
    // start at 8, 298 and 386.
    int x = id == TD_HELP ? 8 : id == IDCANCEL ? SpeedCalClientWidth - 2 * w - 16 : SpeedCalClientWidth - w - 8;
    MoveWindow(b, x, SpeedCalClientHeight - ButtonBand + (ButtonBand - h) / 2, w, h, TRUE);
  }
}

// The window is sized first because the scales and bitmap sizes follow from its client area. The
// reset forgets bitmap handles without deleting them, so an earlier dialog must have ended through
// CloseSpeedCal.
void OpenSpeedCal(HWND dlg, int train) {
  Cal = SpeedCalState{};
  Cal.train = train;
  SizeDialog(dlg);
  RECT client;
  GetClientRect(dlg, &client);
  Cal.chart = SpeedChartFor(client.right, client.bottom);
  Cal.width = client.right;
  Cal.height = client.bottom - ButtonBand;
  HDC dc = GetDC(dlg);
  Cal.chartBitmap = CreateCompatibleBitmap(dc, Cal.width, Cal.height);
  Cal.workBitmap = CreateCompatibleBitmap(dc, Cal.width, Cal.height);
  HDC chart = CreateCompatibleDC(dc);
  if (chart && Cal.chartBitmap) {
    HGDIOBJ old = SelectObject(chart, Cal.chartBitmap);
    DrawSpeedCalChart(dlg, chart, TrainTable[train].maxSpeed);
    SelectObject(chart, old);
  }
  if (chart) DeleteDC(chart);
  ReleaseDC(dlg, dc);
}

// OK and Cancel both end here. Points are stored while they are dragged, so BuildSpeedTables runs
// in either case.
void CloseSpeedCal(HWND dlg) {
  BuildSpeedTables(Cal.train);
  if (GetCapture() == dlg) ReleaseCapture();
  DeleteObject(Cal.chartBitmap);
  DeleteObject(Cal.workBitmap);
  Cal.chartBitmap = Cal.workBitmap = nullptr;
  EndDialog(dlg, 1);
}

void MoveSelected(HWND dlg, LPARAM lParam) {
  // While the mouse is captured it may be left of or above the client area; the casts to short
  // keep those coordinates negative.
  const int px = short(LOWORD(lParam)), py = short(HIWORD(lParam));
  const SpeedChart& c = Cal.chart;
  // The inverse of StepPixel, rounded toward zero: pixel x 130 gives (130 - 30) * 8 / 12 = 66
  // eighths.
  MoveCurvePoint(Cal.train, Cal.selected / 2, (px - c.originX) * 8 / c.scaleX, (c.originY - py) * 8 / c.scaleY);
  Redraw(dlg);
}

}  // namespace

SpeedChart SpeedChartFor(int w, int h) {
  SpeedChart c;
  c.scaleX = w / 37;
  c.scaleY = h / 41;
  c.originX = 3 * (c.scaleX - 2);
  c.originY = h - 10 * c.scaleY - 2;
  return c;
}

int ChartSpeedLabel(int k, int maxSpeed) {
  int v = int(k * maxSpeed / 31.0 + 0.5);
  return (v + 2) / 5 * 5;
}

// Both counts are last indexes, and accel must run in rising x for the first match to be the
// nearest. A braking sample beyond the last accelerating x keeps its y.
void ClampCurveUnder(CurveSample* braking, int brakingCount, const CurveSample* accel, int accelCount) {
  for (int i = 0; i <= brakingCount; i++) {
    for (int j = 0; j <= accelCount; j++) {
      if (accel[j].x < braking[i].x) continue;
      if (braking[i].y > accel[j].y) braking[i].y = accel[j].y;
      break;
    }
  }
}

void MoveCurvePoint(int train, int p, int x, int y) {
  if (p < 0 || p > 6) return;
  BYTE* a = TrainTable[train].accelDecel;
  x = Clamp(x, 8, 248);
  y = Clamp(y, 0, 248);
  // Neighbours on a curve stay at least 8, one step, apart. With point 0 at x 40 and point 2 at
  // 120, point 1 is held to 48..112.
  const auto upTo = [&](int limit) { if (x > limit) x = limit; };
  const auto from = [&](int limit) { if (x < limit) x = limit; };
  switch (p) {
    case 0: upTo(a[2] - 8); break;
    case 1: upTo(a[4] - 8); from(a[0] + 8); break;
    case 2: upTo(240); from(a[2] + 8); break;
    case 3: x = 248; break;
    case 4: upTo(a[10] - 8); break;
    case 5: upTo(a[12] - 8); from(a[8] + 8); break;
    case 6: upTo(240); from(a[10] + 8); break;
  }
  a[2 * p] = BYTE(x);
  a[2 * p + 1] = BYTE(y);
  // The braking curve's end has no handle and follows point 3.
  if (p == 3) {
    a[14] = 248;
    a[15] = BYTE(y);
  }
}

INT_PTR CALLBACK SpeedCalDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      OpenSpeedCal(dlg, int(lParam));
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(dlg, &ps);
      ShowCurves(dc);
      EndPaint(dlg, &ps);
      return TRUE;
    }
    case WM_LBUTTONDOWN: {
      POINT at = {short(LOWORD(lParam)), short(HIWORD(lParam))};
      Cal.selected = NoHandle;
      for (int p = 0; p <= 6; p++) {
        POINT c = HandlePixel(p);
        const int dx = at.x - c.x, dy = at.y - c.y;
        // A click on the rim counts: 3 across and 4 down gives 25, a hit. Where handles overlap,
        // the lowest point number wins.
        if (dx * dx + dy * dy <= HandleRadius * HandleRadius) {
          Cal.selected = 2 * p;
          break;
        }
      }
      if (Cal.selected != NoHandle) {
        // Capture keeps the move and release messages coming when the mouse leaves the dialog.
        SetCapture(dlg);
        MoveSelected(dlg, lParam);
      }
      return TRUE;
    }
    case WM_MOUSEMOVE:
      if (Cal.selected != NoHandle) MoveSelected(dlg, lParam);
      return TRUE;
    case WM_LBUTTONUP:
      // Cleared before the redraw so that the handle loses its yellow.
      Cal.selected = NoHandle;
      if (GetCapture() == dlg) ReleaseCapture();
      Redraw(dlg);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
          CloseSpeedCal(dlg);
          return TRUE;
        case TD_HELP:
          ShowHelpContext(HelpSpeedCal);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

void SpeedCal(HWND owner, int train) {
  if (train < 0 || train >= TRAIN_TABLE_SIZE || !TrainTable) return;
  RunLanguageDialog("SPEEDCAL", owner, SpeedCalDlgProc, train);
}
