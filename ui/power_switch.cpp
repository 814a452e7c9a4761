// The track power switch: switching on starts the chosen running mode,
// switching off goes back to device editing.
#include "ui/power_switch.h"

#include <mmsystem.h>

#include <algorithm>

#include "audio/audio_play.h"
#include "display/cell_draw.h"
#include "display/graphics.h"
#include "display/layers.h"
#include "engine/reservation.h"
#include "engine/speed_commands.h"
#include "engine/tick.h"
#include "model/config.h"
#include "model/sections.h"
#include "model/tables.h"
#include "model/trains.h"
#include "resources/ids.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/messages.h"
#include "ui/startup.h"

// The position is in layout pixels, independent of scrolling. Both being 0 means not placed yet,
// and CreateOnOffWin then centres the switch.
SHORT PowerSwitchX = 0;
SHORT PowerSwitchY = 0;
HWND PowerSwitchWindow = nullptr;
BOOL SwitchPositionOn = FALSE;
// Held while SetTrackPower works. That function can pump messages or show a question, so a click
// or command may arrive in the middle of it.
std::atomic<BOOL> PowerBusy{FALSE};

namespace {

constexpr const char* SwitchClass = "On_Off";
// Set by a press and cleared once the switch has flipped, so one press flips it at most once.
// Mouse moves without it only change the cursor.
BOOL Capture = FALSE;
BOOL Moving = FALSE;
BOOL OverStrip = FALSE;  // the hand flag: the cursor is over the drag strip
// Screen coordinates of the last drag step, after clamping to the parent's area.
POINT LastCursor = {};
constexpr int DRAG_STRIP = 20;
// Must match the lamp rectangle DrawOnOff paints, or clicks would miss the lamp.
constexpr RECT ColdStartSpot = {10, 62, 30, 68};

// The mouse is let go before the power is switched, since SetTrackPower may open a message box. It
// answers 0 while another switching is under way, so the call is repeated every 10 ms until it is
// accepted.
void SwitchOn(HWND hwnd) {
  Moving = FALSE;
  ReleaseCapture();
  Capture = FALSE;
  while (!SetTrackPower(TRUE)) WaitPumping(10);
  SwitchPositionOn = TRUE;
  DrawOnOff(hwnd, TRUE);
}

void SwitchOff(HWND hwnd) {
  Moving = FALSE;
  ReleaseCapture();
  Capture = FALSE;
  // Drawn before the power goes, because the call below can wait half a second while running
  // trains are stopped.
  DrawOnOff(hwnd, FALSE);
  while (!SetTrackPower(FALSE)) WaitPumping(10);
  SwitchPositionOn = FALSE;
}

SIZE ClientSize(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return SIZE{r.right, r.bottom};
}
// The two halves of the switch in client coordinates; a click's upper half
// ends a pixel above the mouse move's.
BOOL InUpper(HWND hwnd, int x, int y, int bottom) {
  const SIZE c = ClientSize(hwnd);
  // With a client height of 100 the middle term is 40, so a click counts from 24 to 52 (bottom 13)
  // and a move to 53 (bottom 14).
  return x >= 9 && x < c.cx - 9 && y >= 24 && y < (c.cy - 20) / 2 + bottom;
}
BOOL InLower(HWND hwnd, int x, int y) {
  const SIZE c = ClientSize(hwnd);
  // For the same height this covers 60 to 89; the rows between the halves switch nothing.
  return x >= 9 && x < c.cx - 9 && y >= (c.cy - 20) / 2 + 20 && y < c.cy - 10;
}

void StopMoving(HWND hwnd) {
  Moving = FALSE;
  // Another window may hold the capture by now, and that one must keep it.
  if (GetCapture() == hwnd) ReleaseCapture();
  Capture = FALSE;
}

void OnLeftDown(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (ItineraryCreateMode) return;
  HCURSOR cursor = GetCursor();
  if (HelpCursorMode) {
    HelpCursorMode = 0;
    ShowHelpContext(224);
    return;
  }
  if (!Capture) {
    SetCapture(hwnd);
    BringWindowToTop(hwnd);
    Capture = TRUE;
  }
  // Relies on the flag from the last mouse move, not on the click's own position.
  if (OverStrip) {
    GetCursorPos(&LastCursor);
    Moving = TRUE;
    return;
  }
  if (cursor && (cursor == HandCursor || cursor == HelpCursor)) return;  // the default cursor only
  const POINT p{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))};
  if (PtInRect(&ColdStartSpot, p)) {
    // A click on the lamp ends here even when cold start is not available, so it cannot reach the
    // switch halves.
    if (Parameters.ColdStart && ConnectionActive) {
      ColdStartActive = !ColdStartActive;
      DrawOnOff(hwnd, TrainsRunning);
    }
    return;
  }
  // The press is replayed as a mouse move, so the switching itself is decided in OnMouseMove
  // alone. That works because Capture was set above.
  if (InUpper(hwnd, p.x, p.y, 13) || InLower(hwnd, p.x, p.y)) PostMessageA(hwnd, WM_MOUSEMOVE, wParam, lParam);
}

// Drags the switch over the main window's client area by the cursor's move.
void MoveBy(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  RECT area{};
  GetClientRect(parent, &area);
  MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&area), 2);
  POINT now{};
  GetCursorPos(&now);
  // The right and bottom edges lie outside the area, hence the - 1.
  const POINT kept{std::clamp(now.x, area.left, area.right - 1), std::clamp(now.y, area.top, area.bottom - 1)};
  if (kept.x != now.x || kept.y != now.y) SetCursorPos(kept.x, kept.y);
  RECT r{};
  GetWindowRect(hwnd, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  // Shifts the window by the cursor's step: with the last x at 300, the new one at 310 and the
  // window at 50, it goes to 60.
  MoveWindow(hwnd, r.left + kept.x - LastCursor.x, r.top + kept.y - LastCursor.y, r.right - r.left, r.bottom - r.top,
             TRUE);
  // Keeping the clamped point stops an overshoot past the edge from being counted in the next
  // step.
  LastCursor = kept;
}

void OnMouseMove(HWND hwnd, LPARAM lParam) {
  if (HelpCursorMode || ItineraryCreateMode) return;
  const int x = SHORT(LOWORD(lParam)), y = SHORT(HIWORD(lParam));
  OverStrip = y >= 0 && y < DRAG_STRIP;
  SetCursor(OverStrip && HandCursor ? HandCursor : LoadCursorA(nullptr, IDC_ARROW));
  if (Moving) {
    MoveBy(hwnd);
    return;
  }
  if (!Capture) return;
  BOOL switched = FALSE;
  // The power state is tested too, so moving about within one half does not switch again.
  if (InUpper(hwnd, x, y, 14) && !TrackPowerOn && !PowerBusy) {
    SwitchOn(hwnd);
    switched = TRUE;
  } else if (InLower(hwnd, x, y) && TrackPowerOn && !PowerBusy) {
    SwitchOff(hwnd);
    switched = TRUE;
  }
  if (switched) {
    FullRedrawPending = TRUE;
    InvalidateRect(GetParent(hwnd), nullptr, FALSE);
  }
}

}  // namespace

void ResetPowerSwitchState() { PowerSwitchX = PowerSwitchY = 0; }

HWND CreateOnOffWin(HINSTANCE instance, HWND parent, int childId) {
  static BOOL registered = FALSE;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = OnOffWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BACKGROUND + 1);
    wc.lpszClassName = SwitchClass;
    // A failed registration leaves the flag clear, and the next call tries again.
    registered = RegisterClassA(&wc) != 0;
  }
  // Centres the switch on the layout: a GridWidth of 50 gives 500 - 20 = 480.
  if (PowerSwitchX == 0 && PowerSwitchY == 0) {
    PowerSwitchX = SHORT(GridWidth * 20 / 2 - 20);
    PowerSwitchY = SHORT(GridHeight * 20 / 2 - 35);
  }
  if (PowerSwitchX < 0) PowerSwitchX = 0;
  if (PowerSwitchY < 0) PowerSwitchY = 0;
  // Subtracting the scroll offset turns the layout position into the parent's client position: 480
  // scrolled by 100 lands at 380.
  PowerSwitchWindow = CreateWindowExA(WS_EX_DLGMODALFRAME, SwitchClass, "",
                                      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER,
                                      PowerSwitchX - ViewScrollX.load(), PowerSwitchY - ViewScrollY.load(),
                                      POWER_SWITCH_WIDTH, POWER_SWITCH_HEIGHT, parent,
                                      reinterpret_cast<HMENU>(INT_PTR(childId)), instance, nullptr);
  return PowerSwitchWindow;
}

void DestroyPowerSwitch() {
  if (PowerSwitchWindow) DestroyWindow(PowerSwitchWindow);
  PowerSwitchWindow = nullptr;
}

// Draws through its own device context, so it can be called at any time and not just while
// painting.
void DrawOnOff(HWND window, BOOL on) {
  HDC dc = GetDC(window);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP picture = on ? PowerOnBitmap : PowerOffBitmap;
  RECT r{};
  GetClientRect(window, &r);
  if (picture) {
    HGDIOBJ old = SelectObject(mem, picture);
    BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
  } else {
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(on ? WHITE_BRUSH : GRAY_BRUSH)));
  }
  if (Parameters.ColdStart && ConnectionActive) {
    HPEN pen = CreatePen(PS_SOLID, 1, 0x000080);
    HBRUSH fill = ColdStartActive ? CreateSolidBrush(0x0000FF) : nullptr;
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // DarkRedBrush is shared and must survive; only a brush created here is deleted, after the old
    // one is selected back.
    HGDIOBJ oldBrush = SelectObject(dc, fill ? fill : DarkRedBrush);
    RoundRect(dc, 10, 62, 30, 68, 3, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    if (fill) DeleteObject(fill);
  }
  DeleteDC(mem);
  ReleaseDC(window, dc);
}

int SetTrackPower(BOOL on) {
  // The exchange admits one caller at a time. 0 means busy; past this point the function returns
  // 1, and each return has to clear the flag first.
  if (PowerBusy.exchange(TRUE)) return 0;
  const DWORD now = timeGetTime();
  TrackPowerOn = FALSE;
  if (!DesignMode) {
    if (on) BuildSectList(0);
    // Drops section marks that name a train which cannot exist or is no longer placed; otherwise
    // such sections would stay taken. 0 means no train.
    for (int s = 0; s < SectionCount; s++)
      for (BYTE* t : {&SectionTable[s].reservedBy, &SectionTable[s].reservedBy2, &SectionTable[s].occupiedBy})
        if (*t && (!TrainTable || *t > MAX_TRAINS || !TrainPlaced(TrainTable[*t]))) *t = 0;
  }
  if (on) {
    ReadParameters();
    WORD start;
    // A pending automatic start wins over a pending manual one; with neither, the user is asked,
    // and Yes also turns the semi-automatic setting on.
    if (PendingAuto) {
      start = Parameters.SemiAuto ? CMD_START_SEMIAUTO : CMD_START_AUTO;
    } else if (PendingManual) {
      start = CMD_START_MANUAL;
    } else if (MsgBoxYesNo(IDS_ASK_SEMIAUTO) == IDYES) {
      Parameters.SemiAuto = 1;
      start = CMD_START_SEMIAUTO;
    } else {
      start = CMD_START_MANUAL;
    }
    TrainsRunning = FALSE;
    TrackPowerOn = TRUE;
    // Posted, not sent, so the start command is handled after the flags below are set.
    PostMessageA(MainWindow, WM_COMMAND, start, 0);
    ManualMode = start == CMD_START_MANUAL;
    AutoMode = !ManualMode;
    for (int t = 1; TrainTable && t <= MAX_TRAINS; t++) {
      TrainRecord& r = TrainTable[t];
      if (!TrainPlaced(r)) continue;
      // Counts from this switching, so time spent without power does not add to the time since the
      // last move.
      r.lastMoveTime = now;
      ClearTrainSections(t);
      MarkTrainSections(t);
    }
    ClearExpectedDetectors = TRUE;
    PowerBusy = FALSE;
    return 1;
  }
  AudioPlayer.ClearSoundFlags();
  if (ManualMode || AutoMode || DeviceEditMode) {
    // Read before the command is sent, because handling it may change the flag.
    const BOOL wasRunning = TrainsRunning;
    SendMessageA(MainWindow, WM_COMMAND, CMD_ENTER_DEVICE_EDIT, 0);
    // PowerBusy is still set during this wait, so mouse moves and power commands arriving
    // meanwhile are turned away.
    if (wasRunning) WaitPumping(500);
  }
  TrainsRunning = FALSE;
  PowerBusy = FALSE;
  return 1;
}

LRESULT CALLBACK OnOffWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      Capture = Moving = OverStrip = FALSE;
      TrackPowerOn = FALSE;
      TrainsRunning = FALSE;
      return 0;
    case WM_DESTROY:
      if (GetCapture() == hwnd) ReleaseCapture();
      TrackPowerOn = FALSE;
      Moving = Capture = FALSE;
      return 0;
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_NCACTIVATE:
    case WM_ENTERIDLE:
      Capture = FALSE;
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_PAINT: {
      // The empty pair marks the window as painted, without which Windows would keep sending
      // WM_PAINT.
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      DrawOnOff(hwnd, TrackPowerOn);
      return 0;
    }
    case WM_ERASEBKGND:
      // Claims the background as erased; DrawOnOff covers the whole client area anyway.
      return 1;
    case WM_SETCURSOR:
      HelpContextId = 224;
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_NCHITTEST:
      if (DefWindowProcA(hwnd, msg, wParam, lParam) == HTBORDER) Capture = FALSE;
      // The border is reported as client area too, so presses there arrive as ordinary mouse
      // messages.
      return HTCLIENT;
    case WM_COMMAND:
      // Without this test, a command pumped during a switching would retry forever, since the
      // outer call could not finish and clear the flag.
      if (PowerBusy) return 0;
      if (LOWORD(wParam) == CMD_POWER_ON) SwitchOn(hwnd);
      if (LOWORD(wParam) == CMD_POWER_OFF) SwitchOff(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      OnLeftDown(hwnd, wParam, lParam);
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(hwnd, lParam);
      return 0;
    case WM_LBUTTONUP: {
      StopMoving(hwnd);
      OverStrip = FALSE;
      RECT r{};
      GetWindowRect(hwnd, &r);
      MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
      // Reverses the sum in CreateOnOffWin: a window at 380 with a scroll of 100 is saved as 480.
      PowerSwitchX = SHORT(r.left + ViewScrollX.load());
      PowerSwitchY = SHORT(r.top + ViewScrollY.load());
      return 0;
    }
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}
