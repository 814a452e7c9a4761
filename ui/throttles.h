// The floating throttles: one small window per placed train through which the
// user sets its speed, reverses and stops it and switches its function
// output, and in which the engine shows the train's speed. Also the saved
// positions of the floating windows.
#pragma once
#include <windows.h>

#include "engine/trains.h"

struct WindowPosition {
  WORD open;  // only the low byte is saved
  SHORT x;    // top-left corner in layout pixels; used when x or y is not 0
  SHORT y;
};
static_assert(sizeof(WindowPosition) == 6);

struct ThrottleCacheEntry {
  LONG setSpeed;
  LONG lastPostedSpeed;  // -1 = none
  LONG keptSpeed;
  WORD mouseCaptured;
  WORD knobDrag;
};

extern WindowPosition* ThrottlePosTable;  // TRAIN_TABLE_SIZE entries, train n at n - 1
extern ThrottleCacheEntry ThrottleCache[TRAIN_TABLE_SIZE];  // train n at n
extern HWND ThrottleWindows[MAX_TRAINS];                    // train n at n - 1
extern DWORD ThrottleKnobTime[MAX_TRAINS];                  // train n at n - 1
extern int OpenThrottleCount;

BOOL AllocThrottleTables();  // ThrottlePosTable
// Positions, caches, windows and knob times of every train slot; no throttle open.
void ResetThrottleState();
void FreeThrottleTables();

constexpr int THROTTLE_WIDTH = 79;
constexpr int THROTTLE_HEIGHT = 89;
constexpr int THROTTLE_ID_BASE = 20;  // control id 20 + train
constexpr int THROTTLE_HELP_TOPIC = 223;

// The throttle window's own record, in its extra bytes.
struct PotState {
  HBITMAP releasedBitmap;  // "MRKBUTBMP"
  HBITMAP pressedBitmap;   // "MRKBUTPBMP"
  SHORT scaleMin, scaleMax;  // always 0 and 280
  SHORT potValue;            // the pointer on a scale where 300 is the maximum speed
  SHORT centrePressed;       // knob: the centre button down; slider: the lever flipped
};

HWND CreateRotPot(HINSTANCE instance, HWND parent, int train, int x, int y);
// 0, or -1 for train 0; "Cannot create Window" when the window cannot be made.
int OpenThrottle(HWND parent, int x, int y, int train);
// Closes an open throttle; its saved open flag stays.
void CloseThrottle(int train);
// The saved position inside the layout, else the cascade position (stored).
POINT GetThrottlePos(int train);
void SetThrottlePos(int x, int y, int train);
// The engine's way to show a train's speed; any thread.
void PostThrottleSpeed(int train, int maxSpeed, int speed);
// 1 for the throttle menu commands (330-411), 0 for any other.
int OnThrottleCommand(HWND window, WORD command);
// When running starts: the throttles whose open flag is set come back and show their speed.
void RefreshThrottles(HWND window);
// exact 0: the train's current speed rounded to SPSMOOTH, else the speed given.
void DrawRotPot(HWND window, int train, int speed, int exact);
LRESULT CALLBACK RotPotWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The pointer at (x, y) of the client area as a value of the knob's or the
// slider's scale (300 = full speed; 380 to 400 in the left half of the knob's gap).
int PotPosToValue(BOOL slider, int x, int y, int scaleMin = 0, int scaleMax = 280);
// The set speed a scale value gives a train of that maximum, rounded to
// SPSMOOTH (held to 1..20 and stored so), with the pointer's new scale value.
int PotValueToSpeed(int value, int maxSpeed, int* potValue);
// The speed text of a throttle: "%4i", negative for a reversed train, "  -0" at rest.
void ThrottleSpeedText(int speed, BOOL reversed, char* out, size_t size);
// The train name centred in 10 characters.
void ThrottleNameText(const char* name, char* out, size_t size);

// A floating window's class (throttle, panel), registered in that module
// once: no class style, the arrow cursor, extraBytes window bytes.
void RegisterFloatingClass(HINSTANCE instance, const char* name, WNDPROC proc, int extraBytes);
// Draws with draw into a memory bitmap of that size, then copies it to the window.
void DrawBuffered(HWND window, int width, int height, void (*draw)(HWND window, HDC dc, void* context),
                  void* context);
// A floating window (throttle, panel) dragged: moved by the cursor's movement
// since *lastCursor (screen coordinates, updated), the cursor kept inside the
// main window meanwhile.
void DragFloatingWindow(HWND hwnd, POINT* lastCursor);
// A floating window's top-left corner in layout pixels (scroll included).
POINT FloatingLayoutPos(HWND hwnd);
