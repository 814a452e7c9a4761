// The floating throttles: their windows, speed mapping, mouse handling and drawing.
#include "ui/throttles.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/dib.h"
#include "display/graphics.h"
#include "display/labels.h"
#include "display/layers.h"
#include "engine/driver_binding.h"
#include "engine/speed_commands.h"
#include "engine/train_commands.h"
#include "engine/train_laying.h"
#include "engine/train_sprites.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "model/roster.h"
#include "model/tables.h"
#include "resources/ids.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/power_switch.h"
#include "ui/startup.h"

// Runs a small child window for each train shown, turning mouse presses on its knob or slider into
// speeds, stops and reversals, and showing the speeds the engine posts back. OpenThrottle creates
// the window, whose control id carries the train number and whose extra bytes hold its PotState.
// Mouse messages go through HitRegion to the press handlers, which change the train record,
// ThrottleCache and the mouse state in Shared, then redraw. In the other direction
// PostThrottleSpeed posts a command that OnSpeedCommand draws, and mouseCaptured keeps such posts
// from moving the pointer while the user holds it. Cache entries are indexed by train number,
// windows and positions by train number less one.
WindowPosition* ThrottlePosTable = nullptr;
ThrottleCacheEntry ThrottleCache[TRAIN_TABLE_SIZE] = {};
HWND ThrottleWindows[MAX_TRAINS] = {};
DWORD ThrottleKnobTime[MAX_TRAINS] = {};
int OpenThrottleCount = 0;

BOOL AllocThrottleTables() { return AllocTable(ThrottlePosTable, TRAIN_TABLE_SIZE); }

static void ResetThrottleCache(ThrottleCacheEntry& c) {
  c.setSpeed = 0;
  // No rounded speed is -1, so the next PostThrottleSpeed always gets past its test for a repeated
  // value.
  c.lastPostedSpeed = -1;
  c.keptSpeed = 0;
  c.mouseCaptured = 0;
  c.knobDrag = 0;
}

// Clears the records only: window handles are forgotten, not destroyed, so open throttles have to
// be closed before this. The position table may still be unallocated.
void ResetThrottleState() {
  for (int i = 0; i < MAX_TRAINS; ++i) {
    if (ThrottlePosTable)
      ThrottlePosTable[i] = WindowPosition{};
    ResetThrottleCache(ThrottleCache[i]);
    ThrottleWindows[i] = nullptr;
    ThrottleKnobTime[i] = 0;
  }
  // The loop index runs from 0 to MAX_TRAINS - 1, but the cache is indexed by train number, so the
  // last train's entry is reset here.
  ResetThrottleCache(ThrottleCache[MAX_TRAINS]);
  OpenThrottleCount = 0;
}

void FreeThrottleTables() { FreeTable(ThrottlePosTable); }

namespace {

constexpr const char* ThrottleClass = "RotPot";
constexpr UINT CLICK_TIMER = 1;
constexpr UINT CLICK_TIME = 320;
constexpr int BAND_HEIGHT = 20;

// The mouse state the throttles share: only one of them holds the mouse.
struct SharedMouse {
  // Pointer over the title band. It is frozen while the mouse is captured or the knob dragged, so
  // a drag that strays over the band goes on.
  BOOL overBand;
  // Pointer over the information area, which is neither band nor control. Together with overBand
  // it decides whether a knob drag or a right click counts.
  BOOL outsideControls;
  BOOL windowDrag;
  POINT lastCursor;  // screen coordinates
  BOOL clickPending;  // ThrottleClickPending
  // The centre button or lever was pressed and the train stopped. On a slider, releasing it
  // without moving the lever then reverses the train.
  BOOL centreStop;
  // Releasing the button will reverse the train. For the slider it is true only while the lever
  // shows the direction opposite to the train's own.
  BOOL reversalPending;
  // Set at the first lever flip and kept until release, so flipping there and back is not taken
  // for a plain click, which would reverse.
  BOOL leverMoved;
};
SharedMouse Shared = {};

enum Region { REGION_BAND, REGION_FUNCTION, REGION_CENTRE, REGION_SPEED, REGION_INFO };

BOOL SliderLook() { return Parameters.SlidePots != 0; }
int TrainOf(HWND hwnd) { return GetDlgCtrlID(hwnd) - THROTTLE_ID_BASE; }
BOOL ValidTrain(int train) { return TrainTable && train >= 1 && train <= MAX_TRAINS; }
// Null before WM_CREATE has stored the record, after WM_DESTROY, or when its allocation failed, so
// callers test it.
PotState* StateOf(HWND hwnd) { return reinterpret_cast<PotState*>(GetWindowLongPtrA(hwnd, 0)); }

// Held to 1..20 and stored so.
int SmoothStep() {
  if (Parameters.SpSmooth < 1) Parameters.SpSmooth = 1;
  if (Parameters.SpSmooth > 20) Parameters.SpSmooth = 20;
  return Parameters.SpSmooth;
}

// Halves go up, and step must be at least 1: with step 5, 42 gives 40 and 43 gives 45. The result
// can exceed the maximum speed, which callers limit where it matters.
int RoundToStep(int speed, int step) { return (speed + step / 2) / step * step; }

BOOL InEllipse(int x, int y, int left, int top, int right, int bottom) {
  const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
  // Tests the pixel's centre, hence the 0.5, with both axes scaled so that the ellipse becomes a
  // circle of radius 1.
  const double dx = (x + 0.5 - (left + rx)) / rx, dy = (y + 0.5 - (top + ry)) / ry;
  return dx * dx + dy * dy <= 1.0;
}

// Right and bottom edges are outside, as in GDI rectangles, so adjoining areas share no pixel.
BOOL InRect(int x, int y, int left, int top, int right, int bottom) {
  return x >= left && x < right && y >= top && y < bottom;
}

// The locomotive has a function output the digital driver can switch.
BOOL HasFunctionButton(const TrainRecord& t) { return DriverKind == 1 && (t.special & SPECIAL_HAS_FUNCTIONS); }

// Names the part of the throttle under a client point. The areas must follow what the drawing code
// paints: the function ellipse, for instance, is the 8 pixel lamp of DrawLampsAndTexts with a
// small margin round it.
Region HitRegion(int x, int y, const TrainRecord& t) {
  if (InRect(x, y, 0, 0, THROTTLE_WIDTH, BAND_HEIGHT)) return REGION_BAND;
  if (SliderLook()) {
    if (HasFunctionButton(t) && InEllipse(x, y, 42, 55, 53, 66)) return REGION_FUNCTION;
    if (InRect(x, y, 48, 20, 68, 50)) return REGION_CENTRE;
    if (InRect(x, y, 10, 20, 30, 89)) return REGION_SPEED;
    return REGION_INFO;
  }
  const int cx = THROTTLE_WIDTH / 2, cy = THROTTLE_HEIGHT / 2 + 8;
  if (HasFunctionButton(t) && InEllipse(x, y, 7, 24, 18, 35)) return REGION_FUNCTION;
  // The centre disc lies inside the speed disc, so it has to be tested first; what remains of the
  // larger disc is the ring that sets the speed.
  if (InEllipse(x, y, cx - 13, cy - 13, cx + 13, cy + 13)) return REGION_CENTRE;
  if (InEllipse(x, y, cx - 29, cy - 29, cx + 29, cy + 29)) return REGION_SPEED;
  return REGION_INFO;
}

HCURSOR CursorOf(Region r) {
  if (r == REGION_BAND) return HandCursor;
  if (r == REGION_INFO) return InfoCursor;
  return LoadCursorA(nullptr, IDC_ARROW);
}

// The cursor the shared state asks for: the hand over a band, the information
// cursor outside the controls, else the arrow.
BOOL ArrowCursor() { return !Shared.overBand && !Shared.outsideControls; }

// Gives a usable divisor when the record holds no maximum, with the same 160 that PotValueToSpeed
// falls back to.
int MaxSpeedOf(const TrainRecord& t) { return t.maxSpeed > 0 ? t.maxSpeed : 160; }

HWND Main() { return MainWindow ? MainWindow : nullptr; }

}  // namespace

// ---- Speed mapping ----------------------------------------------------------------

int PotPosToValue(BOOL slider, int x, int y, int scaleMin, int scaleMax) {
  if (slider) {
    if (y < 26) y = 26;
    if (y > 81) y = 81;
    // The travel is 55 pixels, from y 81 for 0 to y 26 for 300. At y 50 the result is 31 * 300 /
    // 55 = 169.
    return (81 - y) * 300 / 55;
  }
  int dx = x - THROTTLE_WIDTH / 2, dy = y - (THROTTLE_HEIGHT / 2 + 8);
  // The exact centre has no direction, so a point just beside it is taken instead.
  if (dx == 0 && dy == 0) dx = dy = 1;
  double a = std::atan2(double(dy), double(dx)) * 180.0 / M_PI;
  // The gap at the bottom: pushed to its edges.
  if (a > 54 && a <= 90) a = 54;
  else if (a > 90 && a < 126) a = 126;
  // Screen y grows downwards, so angles run clockwise and the scale starts at 144 degrees, lower
  // left. Straight up is -90, which becomes 126 and gives 280 * 126 / 252 = 140. The right edge of
  // the gap, 54, becomes 270 and gives 300; the left edge, 126, becomes 342 and gives 380.
  a -= 144;
  if (a < 0) a += 360;
  return scaleMin + int((scaleMax - scaleMin) * a / 252);
}

int PotValueToSpeed(int value, int maxSpeed, int* potValue) {
  if (maxSpeed <= 0) maxSpeed = 160;
  const int step = SmoothStep();
  // With a maximum of 160 and step 5, value 140 gives 74, rounded to 75, and the pointer value
  // comes back as 75 * 300 / 160 = 140.
  int speed = RoundToStep(maxSpeed * value / 300, step);
  // Speeds below one step or below 6 count as standstill, the same limit of 6 that the drawing,
  // release and command code use.
  if (speed < step || speed < 6) speed = 0;
  // Taken before the two limits below, so a pointer in the left half of the gap is drawn where the
  // mouse is although the speed is 0.
  if (potValue) *potValue = speed * 300 / maxSpeed;
  if (value > 300) speed = 0;
  // Rounding can overshoot: a maximum of 158 with step 20 gives 160, which is cut back to 158.
  if (speed > maxSpeed) speed = maxSpeed;
  return speed;
}

void ThrottleSpeedText(int speed, BOOL reversed, char* out, size_t size) {
  // An integer has no negative zero, so a reversed train at rest needs its own text to show its
  // direction.
  if (reversed && speed == 0)
    snprintf(out, size, "  -0");
  else
    snprintf(out, size, "%4i", reversed ? -speed : speed);
}

void ThrottleNameText(const char* name, char* out, size_t size) {
  char cut[11] = "";
  // The precision stops reading after 10 characters, so a longer name is cut to what the band
  // holds.
  snprintf(cut, sizeof cut, "%.10s", name);
  const int length = int(strlen(cut));
  // Only the left side is padded: a name of 4 characters gets 3 leading blanks, one of 9 or 10
  // gets none.
  const int lead = length < 9 ? (10 - length) / 2 : 0;
  snprintf(out, size, "%*s%s", lead, "", cut);
}

// ---- Windows ----------------------------------------------------------------------

void RegisterFloatingClass(HINSTANCE instance, const char* name, WNDPROC proc, int extraBytes) {
  WNDCLASSA wc{};
  // A class can be registered only once per module, so later windows of the same kind find it here
  // and leave.
  if (GetClassInfoA(instance, name, &wc)) return;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = extraBytes;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

// Composes the picture off screen so that the window never shows a half-drawn state. It uses GetDC
// and not BeginPaint, so it also works outside WM_PAINT but does not validate the window.
void DrawBuffered(HWND window, int width, int height, void (*draw)(HWND window, HDC dc, void* context),
                  void* context) {
  HDC dc = GetDC(window);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old = SelectObject(mem, bitmap);
  draw(window, mem, context);
  BitBlt(dc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(window, dc);
}

// Takes x and y in layout pixels and subtracts the scroll offset to get the parent's client
// coordinates. The window is created hidden; WM_CREATE runs inside this call, before the handle is
// in ThrottleWindows.
HWND CreateRotPot(HINSTANCE instance, HWND parent, int train, int x, int y) {
  RegisterFloatingClass(instance, ThrottleClass, RotPotWndProc, sizeof(LONG_PTR));  // the PotState pointer
  char word[32] = "", title[48];
  LoadStringA(ResourceInstance, IDS_TRAIN, word, sizeof word);
  snprintf(title, sizeof title, "%s %d", word, train);
  return CreateWindowExA(0, ThrottleClass, title, WS_CHILD | WS_CLIPSIBLINGS, x - ViewScrollX.load(),
                         y - ViewScrollY.load(), THROTTLE_WIDTH, THROTTLE_HEIGHT, parent,
                         reinterpret_cast<HMENU>(INT_PTR(THROTTLE_ID_BASE + train)), instance, nullptr);
}

int OpenThrottle(HWND parent, int x, int y, int train) {
  if (train < 1 || train > MAX_TRAINS) return -1;
  HWND w = CreateRotPot(ResourceInstance, parent, train, x, y);
  ThrottleWindows[train - 1] = w;
  if (!w) MsgBoxWindow(IDS_CANNOT_CREATE_WINDOW);
  // Set even when creation failed, so that RefreshThrottles tries again to open this throttle.
  if (ThrottlePosTable) ThrottlePosTable[train - 1].open = 1;
  if (w) {
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
  }
  return 0;
}

void CloseThrottle(int train) {
  if (train < 1 || train > MAX_TRAINS || !ThrottleWindows[train - 1]) return;
  ThrottleCacheEntry& c = ThrottleCache[train];
  c.setSpeed = 0;
  c.lastPostedSpeed = -1;
  c.keptSpeed = 0;
  c.mouseCaptured = 0;
  HWND w = ThrottleWindows[train - 1];
  // Cleared before the window is destroyed, so nothing that runs during destruction finds a dying
  // handle in the table. OnDestroy clears the slot only if it still holds its own window.
  ThrottleWindows[train - 1] = nullptr;
  DestroyWindow(w);
}

POINT GetThrottlePos(int train) {
  if (!ThrottlePosTable || train < 1 || train > MAX_TRAINS) return POINT{0, 0};
  WindowPosition& p = ThrottlePosTable[train - 1];
  const int right = GridWidth * 20 - THROTTLE_WIDTH, bottom = GridHeight * 20 - THROTTLE_HEIGHT;
  // The position 0, 0 means none saved. One too far right or down, as after the layout has shrunk,
  // is also replaced.
  if ((p.x != 0 || p.y != 0) && p.x <= right && p.y <= bottom) return POINT{p.x, p.y};
  // Each further train sits 2 pixels up and left of the one before: train 3 has k = 2 and is
  // shifted by 4. After 40 trains the cascade starts again, so train 41 shares the place of train
  // 1.
  const int k = (train - 1) % 40;
  p.x = SHORT(right - 2 * k);
  p.y = SHORT(bottom - 2 * k - GetSystemMetrics(SM_CYCAPTION));
  return POINT{p.x, p.y};
}

void SetThrottlePos(int x, int y, int train) {
  if (!ThrottlePosTable || train < 1 || train > MAX_TRAINS) return;
  ThrottlePosTable[train - 1].x = SHORT(x);
  ThrottlePosTable[train - 1].y = SHORT(y);
}

// Only posts a message and leaves the drawing to the window's own thread. While the user holds the
// throttle the speed is dropped and not remembered, so the next one after release gets through.
void PostThrottleSpeed(int train, int maxSpeed, int speed) {
  if (train < 1 || train > MAX_TRAINS) return;
  ThrottleCacheEntry& c = ThrottleCache[train];
  if (c.mouseCaptured) return;
  const int step = Parameters.SpSmooth >= 1 ? Parameters.SpSmooth : 1;
  const int rounded = RoundToStep(speed, step);
  // Small changes within one step cost no message: with step 5, 43 and 47 both round to 45 and
  // only the first is posted.
  if (rounded == c.lastPostedSpeed) return;
  c.lastPostedSpeed = rounded;
  if (HWND w = ThrottleWindows[train - 1])
    PostMessageA(w, WM_COMMAND, CMD_THROTTLE_SPEED, LPARAM(DWORD(maxSpeed) << 16 | WORD(rounded)));
}

namespace {

BOOL DefinedAndPlaced(int train) {
  return ValidTrain(train) && TrainDefined(TrainTable[train]) && TrainPlaced(TrainTable[train]);
}

void OpenAtSavedPos(HWND window, int train) {
  const POINT p = GetThrottlePos(train);
  OpenThrottle(window, p.x, p.y, train);
}

}  // namespace

int OnThrottleCommand(HWND window, WORD command) {
  if (command >= CMD_THROTTLE_TRAIN && command < CMD_THROTTLE_SHOW_ALL) {
    // CMD_THROTTLE_TRAIN itself belongs to train 1. The command selects the train even if it is
    // not placed, then toggles its throttle.
    const int train = command - (CMD_THROTTLE_TRAIN - 1);
    SelectedTrain = BYTE(train);
    if (DefinedAndPlaced(train)) {
      if (ThrottleWindows[train - 1])
        CloseThrottle(train);
      else
        OpenAtSavedPos(window, train);
    }
    return 1;
  }
  if (command == CMD_THROTTLE_SHOW_ALL) {
    if (TrainCount == 0) return 1;
    BOOL any = FALSE;
    for (int t = 1; t <= MAX_TRAINS; t++) {
      if (!DefinedAndPlaced(t)) continue;
      any = TRUE;
      if (!ThrottleWindows[t - 1]) OpenAtSavedPos(window, t);
    }
    if (!any) MsgBoxSorry(IDS_NO_TRAIN_ON_SCREEN);
    return 1;
  }
  if (command == CMD_THROTTLE_HIDE_ALL) {
    for (int t = 1; t <= MAX_TRAINS; t++) {
      CloseThrottle(t);
      // CloseThrottle leaves the open flag alone, so it is cleared here; otherwise
      // RefreshThrottles would bring every hidden throttle back.
      if (ThrottlePosTable) ThrottlePosTable[t - 1].open = 0;
    }
    return 1;
  }
  return 0;
}

void RefreshThrottles(HWND window) {
  for (int t = 1; t <= MAX_TRAINS; t++) {
    if (!DefinedAndPlaced(t)) continue;
    if (!ThrottleWindows[t - 1] && ThrottlePosTable && ThrottlePosTable[t - 1].open) OpenAtSavedPos(window, t);
    if (ThrottleWindows[t - 1]) PostThrottleSpeed(t, TrainTable[t].maxSpeed, TrainTable[t].speed);
  }
}

// ---- Drawing ----------------------------------------------------------------------

namespace {

// The slider's button as an RLE8 sprite, so that its corners stay transparent.
const PackedDib* SliderSprite() {
  static PackedDib* sprite = nullptr;
  // Built at the first drawing that finds SliderButtonDib loaded, then kept and shared by all
  // throttles.
  if (!sprite && SliderButtonDib) sprite = CompressDibRLE8(SliderButtonDib, -1);
  return sprite;
}

void Blit(HDC dc, HBITMAP bitmap, int x, int y, int width, int height) {
  if (!bitmap) return;
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(src, bitmap);
  BitBlt(dc, x, y, width, height, src, 0, 0, SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
}

// Draws a text bitmap and deletes it.
void BlitText(HDC dc, HBITMAP text, int x, int y) {
  if (!text) return;
  const SIZE s = BitmapSize(text);
  Blit(dc, text, x, y, s.cx, s.cy);
  DeleteObject(text);
}

void Lamp(HDC dc, HBRUSH fill, int left, int top) {
  // Null falls back to a stock object, and the previous brush and pen are put back because the
  // caller goes on using the context.
  HGDIOBJ oldBrush = SelectObject(dc, fill ? fill : GetStockObject(BLACK_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Ellipse(dc, left, top, left + 8, top + 8);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

// The selected-train lamp, the function lamp, the speed and the name.
void DrawLampsAndTexts(HDC dc, HWND window, const TrainRecord& t, int train, int speed, BOOL slider) {
  const POINT select = slider ? POINT{66, 57} : POINT{62, 26};
  const POINT function = slider ? POINT{44, 57} : POINT{9, 26};
  if (SelectedTrain == train) {
    Lamp(dc, LampYellowBrush, select.x, select.y);
  } else {
    Lamp(dc, NavyBrush, select.x, select.y);
    RECT dot{select.x + 3, select.y + 3, select.x + 5, select.y + 5};
    FillRect(dc, &dot, WhiteBrush ? WhiteBrush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  if (HasFunctionButton(t)) Lamp(dc, (t.special & SPECIAL_F0) ? GreenBrush : MaroonBrush, function.x, function.y);
  char text[16];
  ThrottleSpeedText(speed, t.reversed, text, sizeof text);
  BlitText(dc, MakeTextBitmap(window, text, RGB(255, 255, 255), RGB(0, 0, 0)), slider ? 44 : 26,
           slider ? 75 : 74);
  char name[24];
  ThrottleNameText(t.name, name, sizeof name);
  BlitText(dc, MakeTallTextBitmap(window, name, RGB(255, 255, 255), RGB(0, 0, 0)), 5, 7);
}

// The needle's point at radius r in the direction of scale value p.
POINT PotNeedlePoint(const PotState& s, int p, double cx, double cy, double r) {
  // The inverse of PotPosToValue: value 0 lies at 144 degrees and 140 at about 270, straight up.
  // Values above scaleMax simply continue into the gap.
  const double a = (144.0 + 252.0 * (p - s.scaleMin) / (s.scaleMax + 1 - s.scaleMin)) * M_PI / 180.0;
  return POINT{LONG(std::lround(cx + r * std::cos(a))), LONG(std::lround(cy + r * std::sin(a)))};
}

void Needle(HDC dc, const PotState& s, double cx, double cy, int dx, int dy, HPEN pen, HBRUSH brush) {
  // A triangle with its tip at radius 22. The negative radius puts the two tail corners on the far
  // side of the centre, 8 scale units either side of the axis.
  POINT p[3] = {PotNeedlePoint(s, s.potValue, cx, cy, 22), PotNeedlePoint(s, s.potValue - 8, cx, cy, -20),
                PotNeedlePoint(s, s.potValue + 8, cx, cy, -20)};
  for (POINT& q : p) q.x += dx, q.y += dy;
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  Polygon(dc, p, 3);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

void DrawPotKnob(HDC dc, HWND window, const PotState& s, const TrainRecord& t, int train, int speed) {
  HBITMAP face = s.centrePressed ? s.pressedBitmap : s.releasedBitmap;
  if (!face || !s.releasedBitmap || !s.pressedBitmap) return;
  Blit(dc, face, 0, 0, THROTTLE_WIDTH, THROTTLE_HEIGHT);
  // The pressed face is drawn one pixel further up and left, and the needle's centre moves with
  // it.
  const double cx = s.centrePressed ? THROTTLE_WIDTH / 2 - 1 : THROTTLE_WIDTH / 2;
  const double cy = s.centrePressed ? THROTTLE_HEIGHT / 2 + 8 : THROTTLE_HEIGHT / 2 + 9;
  HPEN black = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  // Grey and white copies shifted by one pixel give the needle its relief. The coloured one must
  // come last to cover their middle.
  Needle(dc, s, cx, cy, -1, -1, GreyPen ? GreyPen : black, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  Needle(dc, s, cx, cy, 1, 1, WhitePen ? WhitePen : black, WhiteBrush);
  Needle(dc, s, cx, cy, 0, 0, MaroonPen ? MaroonPen : black, YellowBrush);
  DrawLampsAndTexts(dc, window, t, train, speed, FALSE);
}

void DrawPotSlider(HDC dc, HWND window, PotState& s, const TrainRecord& t, int train, int speed) {
  if (speed < 6) {
    speed = 0;
    s.potValue = 0;
  }
  Blit(dc, SliderFaceBitmap, 0, 0, THROTTLE_WIDTH, THROTTLE_HEIGHT);
  if (const PackedDib* button = SliderSprite()) {
    // The button's top runs from y 75 at 0 to y 20 at 300. PotPosToValue reads a pointer 6 pixels
    // lower, so the two ranges must be changed together.
    DrawPackedDib(dc, 13, 75 - s.potValue * 55 / 300, button);
    // centrePressed inverts the train's real direction, so the lever can show the new direction
    // before the train is reversed on release.
    const BOOL shownReverse = (t.reversed != 0) != (s.centrePressed != 0);
    DrawPackedDib(dc, 51, shownReverse ? 38 : 20, button);
  }
  DrawLampsAndTexts(dc, window, t, train, speed, TRUE);
}

}  // namespace

void DrawRotPot(HWND window, int train, int speed, int exact) {
  PotState* s = StateOf(window);
  if (!s || !ValidTrain(train)) return;
  const TrainRecord& t = TrainTable[train];
  if (!exact) speed = RoundToStep(t.speed, Parameters.SpSmooth >= 1 ? Parameters.SpSmooth : 1);
  struct Face {
    PotState* s;
    int train, speed;
  } face{s, train, speed};
  // The drawing function is a plain function pointer, so the lambda captures nothing and gets its
  // values through the context pointer.
  DrawBuffered(window, THROTTLE_WIDTH, THROTTLE_HEIGHT, [](HWND w, HDC mem, void* context) {
    Face& f = *static_cast<Face*>(context);
    RECT all{0, 0, THROTTLE_WIDTH, THROTTLE_HEIGHT};
    FillRect(mem, &all, LightGreyBrush ? LightGreyBrush : static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    if (SliderLook())
      DrawPotSlider(mem, w, *f.s, TrainTable[f.train], f.train, f.speed);
    else
      DrawPotKnob(mem, w, *f.s, TrainTable[f.train], f.train, f.speed);
  }, &face);
}

// ---- Mouse handling ---------------------------------------------------------------

void DragFloatingWindow(HWND hwnd, POINT* lastCursor) {
  HWND parent = GetParent(hwnd);
  RECT client{};
  GetClientRect(parent, &client);
  MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&client), 2);
  // Confined before the position is read, so the cursor used for the move already lies inside the
  // parent and the window cannot be dragged out of reach.
  ClipCursor(&client);
  POINT now{};
  GetCursorPos(&now);
  RECT r{};
  GetWindowRect(hwnd, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  // Moves by the difference since the last call: from 100, 100 to 105, 98 shifts the window 5
  // right and 2 up. Storing the new position afterwards keeps the next step relative.
  MoveWindow(hwnd, r.left + now.x - lastCursor->x, r.top + now.y - lastCursor->y, r.right - r.left,
             r.bottom - r.top, TRUE);
  *lastCursor = now;
  ClipCursor(nullptr);
}

POINT FloatingLayoutPos(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
  return POINT{r.left + ViewScrollX.load(), r.top + ViewScrollY.load()};
}

namespace {

void Redraw(HWND hwnd, int train, int speed) { DrawRotPot(hwnd, train, speed, 1); }

void ClearWaits(TrainRecord& t) {
  t.waitFlags = 0;
  t.waitSectionLabel = 0;
  t.waitEvent = 0;
}

// Turns the pointer position into the train's target speed and redraws at once. Only speed 0 is
// also sent through SetTrainSpeed here.
void ApplyPointer(HWND hwnd, PotState& s, int train, int x, int y) {
  TrainRecord& t = TrainTable[train];
  ThrottleCacheEntry& c = ThrottleCache[train];
  const int value = PotPosToValue(SliderLook(), x, y, s.scaleMin, s.scaleMax);
  int pot = s.potValue;
  c.setSpeed = PotValueToSpeed(value, t.maxSpeed, &pot);
  s.potValue = SHORT(pot);
  t.targetSpeed = SHORT(c.setSpeed);
  Redraw(hwnd, train, c.setSpeed);
  if (c.setSpeed == 0) SetTrainSpeed(train, 0);
  // A post of this same speed would show nothing new, so PostThrottleSpeed is made to skip it.
  c.lastPostedSpeed = c.setSpeed;
}

void SelectThrottleTrain(int train) {
  // Runs on every mouse move, so it must leave early unless the pointer has come to another
  // train's throttle.
  if (SelectedTrain == train) return;
  const int previous = SelectedTrain;
  PreviousSelectedTrain = BYTE(previous);
  // Changed before either train is drawn, so both drawings already see the new selection.
  SelectedTrain = BYTE(train);
  if (previous) DrawTrain(previous);
  DrawTrain(train);
  RedrawThrottles();
}

// Handles, in this order, the lever, a knob or slider drag, a window drag and plain hovering. The
// first that applies ends the call; hovering alone is enough to select the train.
void OnMouseMove(HWND hwnd, WPARAM keys, int x, int y) {
  const int train = TrainOf(hwnd);
  PotState* s = StateOf(hwnd);
  if (!ValidTrain(train) || !s) return;
  TrainRecord& t = TrainTable[train];
  ThrottleCacheEntry& c = ThrottleCache[train];
  SelectThrottleTrain(train);
  if (!c.mouseCaptured && !c.knobDrag) Shared.overBand = y >= 0 && y < BAND_HEIGHT;
  if (SliderLook() && c.mouseCaptured && (keys & MK_LBUTTON) && InRect(x, y, 48, 20, 68, 50)) {
    const BOOL shownReverse = (t.reversed != 0) != (s->centrePressed != 0);
    // From y 30 to 40 nothing happens, so the lever does not flicker about the middle. A forward
    // train at y 45 flips to reverse with a reversal pending; back at y 25 it flips again and the
    // reversal is dropped.
    const BOOL toForward = y < 30 && shownReverse, toReverse = y >= 41 && !shownReverse;
    if (toForward || toReverse) {
      s->centrePressed = !s->centrePressed;
      Shared.leverMoved = TRUE;
      Shared.reversalPending = toForward ? t.reversed != 0 : t.reversed == 0;
      Redraw(hwnd, train, c.setSpeed);
    }
    Shared.outsideControls = FALSE;
    return;
  }
  if (c.knobDrag && ArrowCursor()) {
    ApplyPointer(hwnd, *s, train, x, y);
    return;
  }
  if (Shared.windowDrag) {
    t.runFlags &= BYTE(~RUN_NO_RAMP);
    DragFloatingWindow(hwnd, &Shared.lastCursor);
    return;
  }
  const Region r = HitRegion(x, y, t);
  const BOOL outside = r == REGION_INFO || r == REGION_BAND;
  // Leaving the controls ends the effect of RUN_NO_RAMP, which PressCentre sets.
  if (outside && !Shared.outsideControls) t.runFlags &= BYTE(~RUN_NO_RAMP);
  Shared.outsideControls = r == REGION_INFO;
}

// Captures the mouse so that the release arrives even outside the window, and starts the gesture
// with clean flags. mouseCaptured is the throttle's own mark and is kept apart from the system's
// capture.
void TakeMouse(HWND hwnd, ThrottleCacheEntry& c) {
  if (c.mouseCaptured) return;
  BringWindowToTop(hwnd);
  SetCapture(hwnd);
  Shared.reversalPending = Shared.centreStop = Shared.leverMoved = FALSE;
  c.mouseCaptured = 1;
}

void PressFunction(HWND hwnd, PotState& s, TrainRecord& t, int train, ThrottleCacheEntry& c) {
  // Without an open connection to a bound driver there is nothing to switch.
  if (!ConnectionActive || !DriverEntryPoints.WriteLocoSpefct) return;
  t.special ^= SPECIAL_F0;
  // The driver takes both function bytes in one word, special2 in the high byte, so the other
  // outputs are sent again unchanged.
  DriverEntryPoints.WriteLocoSpefct(t.locoAddress, t.special2 << 8 | t.special, 0, 0);
  c.mouseCaptured = 1;
  s.centrePressed = 0;
  Redraw(hwnd, train, t.targetSpeed);
  SetTrainSpeed(train, t.targetSpeed);
}

void PressCentre(HWND hwnd, WPARAM keys, LPARAM point, PotState& s, TrainRecord& t, int train) {
  t.runFlags |= RUN_NO_RAMP;
  // Saved before StopTrain, so that Reverse can restore the target the train had. setSpeed is left
  // alone for the same purpose.
  ThrottleCache[train].keptSpeed = t.targetSpeed;
  StopTrain(train);
  Shared.centreStop = TRUE;
  // The knob's button reverses at release in any case; for the slider the lever's later movement
  // decides.
  Shared.reversalPending = !SliderLook();
  s.centrePressed = SliderLook() ? 0 : 1;
  ClearWaits(t);
  Redraw(hwnd, train, 0);
  SetTrainSpeed(train, 0);
  // Lets OnMouseMove look at the pressed point at once, so pressing the lever's other half flips
  // it without the mouse moving.
  if (SliderLook()) PostMessageA(hwnd, WM_MOUSEMOVE, keys, point);
}

void OnLeftDown(HWND hwnd, WPARAM keys, LPARAM point) {
  if (HelpCursorMode) {
    HelpCursorMode = 0;
    ShowHelpContext(THROTTLE_HELP_TOPIC);
    return;
  }
  const int train = TrainOf(hwnd);
  PotState* s = StateOf(hwnd);
  if (!ValidTrain(train) || !s) return;
  TrainRecord& t = TrainTable[train];
  ThrottleCacheEntry& c = ThrottleCache[train];
  // Signed, because coordinates can be negative while the mouse is captured.
  const int x = SHORT(LOWORD(point)), y = SHORT(HIWORD(point));
  c.knobDrag = 0;
  TakeMouse(hwnd, c);
  const Region r = HitRegion(x, y, t);
  Shared.overBand = r == REGION_BAND;
  Shared.outsideControls = r == REGION_INFO;
  if (r == REGION_BAND) {
    BringWindowToTop(hwnd);
    GetCursorPos(&Shared.lastCursor);
    SetCapture(hwnd);
    Shared.windowDrag = TRUE;
    return;
  }
  // A second click on the information area within CLICK_TIME opens the train for editing. Capture
  // is given up first, because SendMessage returns only when the command has been dealt with.
  if (Shared.clickPending && r == REGION_INFO) {
    Shared.clickPending = FALSE;
    KillTimer(hwnd, CLICK_TIMER);
    ReleaseCapture();
    c.mouseCaptured = 0;
    SendMessageA(Main(), WM_COMMAND, CMD_EDIT_TRAIN - 1 + train, 0);
    return;
  }
  if (r == REGION_FUNCTION) {
    PressFunction(hwnd, *s, t, train, c);
    return;
  }
  if (r == REGION_CENTRE) {
    PressCentre(hwnd, keys, point, *s, t, train);
    return;
  }
  Shared.reversalPending = Shared.centreStop = Shared.leverMoved = FALSE;
  s->centrePressed = 0;
  if (r == REGION_SPEED) {
    c.knobDrag = 1;
    c.lastPostedSpeed = -1;
    s->scaleMin = 0;
    s->scaleMax = 280;
    ClearWaits(t);
    // Applies the pressed point at once, so a click on the scale sets the speed without a drag.
    // knobDrag must already be set for that.
    OnMouseMove(hwnd, keys, x, y);
    return;
  }
  if (!Shared.clickPending) {
    // The first click shows the train's information and starts the timer that ends the wait for a
    // second one.
    Shared.clickPending = TRUE;
    SetTimer(hwnd, CLICK_TIMER, CLICK_TIME, nullptr);
    SelectedTrain = BYTE(train);
    PostMessageA(Main(), WM_COMMAND, CMD_TRAIN_INFO, 0);
  }
  // Nothing is being held here, so speeds from the engine may move the pointer again. The system's
  // capture stays until OnLeftUp.
  c.mouseCaptured = 0;
}

void Reverse(HWND hwnd, PotState& s, TrainRecord& t, int train) {
  ThrottleCacheEntry& c = ThrottleCache[train];
  // A refused reversal is reported, and the speeds are restored all the same.
  if (!ReverseTrain(train, TrainMarkerShown, 0, 0)) ShowPlaceError(ReverseLayError);
  if (t.itinerary >= 0) t.runFlags |= RUN_ON_ITINERARY;
  s.centrePressed = 0;
  // -1 marks that no centre press has stored a speed since the window was created.
  if (c.keptSpeed >= 0) t.targetSpeed = SHORT(c.keptSpeed);
  s.potValue = SHORT(c.setSpeed * 300 / MaxSpeedOf(t));
  Redraw(hwnd, train, c.setSpeed);
  SetTrainSpeed(train, c.setSpeed);
}

// Ends the gesture: reverses if one is due, saves the window's position, settles the speed and
// gives up the mouse. The reversal comes while mouseCaptured is still set, so engine speeds posted
// meanwhile are ignored.
void OnLeftUp(HWND hwnd) {
  const int train = TrainOf(hwnd);
  PotState* s = StateOf(hwnd);
  Shared.windowDrag = FALSE;
  if (!ValidTrain(train) || !s) {
    if (GetCapture() == hwnd) ReleaseCapture();
    return;
  }
  TrainRecord& t = TrainTable[train];
  ThrottleCacheEntry& c = ThrottleCache[train];
  c.knobDrag = 0;
  // The lever clicked without being moved reverses as the knob's centre button does.
  const BOOL reverse = SliderLook() ? (Shared.centreStop && !Shared.leverMoved) || Shared.reversalPending
                                    : Shared.reversalPending;
  if (reverse) Reverse(hwnd, *s, t, train);
  Shared.reversalPending = Shared.centreStop = Shared.leverMoved = FALSE;
  if (c.mouseCaptured) {
    const POINT p = FloatingLayoutPos(hwnd);
    SetThrottlePos(p.x, p.y, train);
    if (c.setSpeed < 6) c.setSpeed = 0;
    // Puts the pointer back on the speed really set, which also takes it out of the knob's gap,
    // where the speed is 0.
    s->potValue = SHORT(c.setSpeed * 300 / MaxSpeedOf(t));
    Redraw(hwnd, train, c.setSpeed);
    if (c.setSpeed == 0) SetTrainSpeed(train, 0);
    c.mouseCaptured = 0;
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  t.runFlags &= BYTE(~RUN_NO_RAMP);
}

void OnSpeedCommand(HWND hwnd, LPARAM lParam) {
  const int train = TrainOf(hwnd);
  PotState* s = StateOf(hwnd);
  if (!SwitchPositionOn || !ValidTrain(train) || !s) return;
  ThrottleCacheEntry& c = ThrottleCache[train];
  if (c.mouseCaptured) {
    // While the user holds the throttle the train's current speed is redrawn, but the pointer and
    // setSpeed stay as they are.
    DrawRotPot(hwnd, train, 0, 0);
    if (c.setSpeed == 0) SetTrainSpeed(train, 0);
    return;
  }
  s->centrePressed = 0;
  int speed = LOWORD(lParam);
  const unsigned maxSpeed = HIWORD(lParam);
  if (speed < 6) speed = 0;
  c.setSpeed = speed;
  s->scaleMin = 0;
  s->scaleMax = 280;
  // A maximum of 0 (a curve stored so) shows the pointer at full scale.
  const unsigned pot = maxSpeed ? unsigned(speed) * 300u / maxSpeed : 300u;
  if (int(pot) == s->potValue) return;
  s->potValue = SHORT(pot > 300 ? 300 : pot);
  Redraw(hwnd, train, speed);
  if (speed == 0) SetTrainSpeed(train, 0);
}

void OnCreate(HWND hwnd) {
  const int train = TrainOf(hwnd);
  auto* s = static_cast<PotState*>(calloc(1, sizeof(PotState)));
  // Stored even when null, so the other handlers can recognise a window without a record.
  SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
  if (!s || !ValidTrain(train)) return;
  TrainRecord& t = TrainTable[train];
  if (t.name[0]) {
    // One byte longer than the field and zeroed, so a name that fills the whole field still ends
    // properly.
    char name[sizeof t.name + 1] = "";
    memcpy(name, t.name, sizeof t.name);
    SetWindowTextA(hwnd, name);
  }
  // Written into the train's record before the division below, which would fail with 0.
  if (t.maxSpeed == 0) t.maxSpeed = 160;
  s->releasedBitmap = KnobUpBitmap;
  s->pressedBitmap = KnobDownBitmap;
  s->scaleMin = 0;
  s->scaleMax = 280;
  const int pot = t.speed * 300 / t.maxSpeed;
  s->potValue = SHORT(pot > 300 ? 300 : pot);
  ThrottleCacheEntry& c = ThrottleCache[train];
  c.setSpeed = c.lastPostedSpeed = t.speed;
  // No speed kept yet, so Reverse leaves the target speed alone.
  c.keptSpeed = -1;
  Shared.windowDrag = Shared.clickPending = FALSE;
  BringWindowToTop(hwnd);
}

void OnDestroy(HWND hwnd) {
  const int train = TrainOf(hwnd);
  if (train >= 1 && train <= MAX_TRAINS && ThrottleWindows[train - 1] == hwnd) ThrottleWindows[train - 1] = nullptr;
  if (GetCapture() == hwnd) ReleaseCapture();
  // Only the record is freed: its two bitmaps are shared by all throttles. The pointer is then
  // cleared so that later messages find no record.
  free(StateOf(hwnd));
  SetWindowLongPtrA(hwnd, 0, 0);
}

}  // namespace

LRESULT CALLBACK RotPotWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // While an itinerary is being created the throttles ignore the mouse altogether.
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && ItineraryCreateMode) return 0;
  switch (msg) {
    case WM_CREATE:
      OnCreate(hwnd);
      return 0;
    case WM_DESTROY:
      OnDestroy(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      // Beginning and ending the paint marks the window valid, without which WM_PAINT would keep
      // coming. The drawing itself follows through its own device context.
      EndPaint(hwnd, &ps);
      const int train = TrainOf(hwnd);
      if (ValidTrain(train)) DrawRotPot(hwnd, train, TrainTable[train].speed, 1);
      return 0;
    }
    case WM_ERASEBKGND:
      // The whole face is copied from a buffer, so erasing the background first would only
      // flicker.
      return 1;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      const int train = TrainOf(hwnd);
      if (train >= 1 && train <= MAX_TRAINS) ThrottleCache[train].mouseCaptured = 0;
      return 0;
    }
    case WM_SETCURSOR: {
      HelpContextId = THROTTLE_HELP_TOPIC;
      if (HelpCursorMode) return DefWindowProcA(hwnd, msg, wParam, lParam);
      if (LOWORD(lParam) != HTCLIENT) {
        const int train = TrainOf(hwnd);
        if (train >= 1 && train <= MAX_TRAINS) ThrottleCache[train].mouseCaptured = 0;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
      }
      POINT p{};
      GetCursorPos(&p);
      ScreenToClient(hwnd, &p);
      const int train = TrainOf(hwnd);
      if (!ValidTrain(train)) return DefWindowProcA(hwnd, msg, wParam, lParam);
      // A drag keeps the arrow cursor even when the pointer strays over the band or the
      // information area.
      const Region r = ThrottleCache[train].knobDrag ? REGION_SPEED : HitRegion(p.x, p.y, TrainTable[train]);
      if (HCURSOR cursor = CursorOf(r)) SetCursor(cursor);
      return TRUE;
    }
    case WM_TIMER:
      if (wParam == CLICK_TIMER) {
        KillTimer(hwnd, CLICK_TIMER);
        // The time for a second click has run out, so the next one counts as a first click again.
        Shared.clickPending = FALSE;
      }
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == CMD_THROTTLE_SPEED) OnSpeedCommand(hwnd, lParam);
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(hwnd, wParam, SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONDOWN:
      OnLeftDown(hwnd, wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
      OnLeftUp(hwnd);
      return 0;
    case WM_RBUTTONDOWN:
      // The main window destroys this window: nothing of it is touched after the send.
      if (ArrowCursor()) SendMessageA(Main(), UM_CHILD_CLOSED, THROTTLE_ID_BASE + TrainOf(hwnd), 1);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}
