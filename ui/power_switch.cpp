// The track power switch: switching on starts the chosen running mode,
// switching off goes back to device editing.
#include "ui/power_switch.h"

#include <mmsystem.h>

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

SHORT PowerSwitchX = 0;
SHORT PowerSwitchY = 0;
HWND PowerSwitchWindow = nullptr;
BOOL SwitchPositionOn = FALSE;
std::atomic<BOOL> PowerBusy{FALSE};

namespace {

constexpr const char* SwitchClass = "On_Off";
BOOL Capture = FALSE;

void SwitchOn(HWND hwnd) {
  ReleaseCapture();
  Capture = FALSE;
  while (!SetTrackPower(TRUE)) WaitPumping(10);
  SwitchPositionOn = TRUE;
  DrawOnOff(hwnd, TRUE);
}

void SwitchOff(HWND hwnd) {
  ReleaseCapture();
  Capture = FALSE;
  DrawOnOff(hwnd, FALSE);
  while (!SetTrackPower(FALSE)) WaitPumping(10);
  SwitchPositionOn = FALSE;
}

BOOL InUpper(int x, int y) {
  return x >= 9 && x < POWER_SWITCH_WIDTH - 9 && y >= 24 && y < (POWER_SWITCH_HEIGHT - 20) / 2 + 14;
}
BOOL InLower(int x, int y) {
  return x >= 9 && x < POWER_SWITCH_WIDTH - 9 && y >= (POWER_SWITCH_HEIGHT - 20) / 2 + 20 &&
         y < POWER_SWITCH_HEIGHT - 10;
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
    registered = RegisterClassA(&wc) != 0;
  }
  if (PowerSwitchX == 0 && PowerSwitchY == 0) {
    PowerSwitchX = SHORT(GridWidth * 20 / 2 - 20);
    PowerSwitchY = SHORT(GridHeight * 20 / 2 - 35);
  }
  if (PowerSwitchX < 0) PowerSwitchX = 0;
  if (PowerSwitchY < 0) PowerSwitchY = 0;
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
  if (PowerBusy.exchange(TRUE)) return 0;
  const DWORD now = timeGetTime();
  TrackPowerOn = FALSE;
  if (!DesignMode) {
    if (on) BuildSectList(0);
    for (int s = 0; s < SectionCount; s++)
      for (BYTE* t : {&SectionTable[s].reservedBy, &SectionTable[s].reservedBy2, &SectionTable[s].occupiedBy})
        if (*t && (!TrainTable || *t > MAX_TRAINS || !TrainPlaced(TrainTable[*t]))) *t = 0;
  }
  if (on) {
    ReadParameters();
    WORD start;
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
    PostMessageA(MainWindow, WM_COMMAND, start, 0);
    ManualMode = start == CMD_START_MANUAL;
    AutoMode = !ManualMode;
    for (int t = 1; TrainTable && t <= MAX_TRAINS; t++) {
      TrainRecord& r = TrainTable[t];
      if (!TrainPlaced(r)) continue;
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
    const BOOL wasRunning = TrainsRunning;
    SendMessageA(MainWindow, WM_COMMAND, CMD_ENTER_DEVICE_EDIT, 0);
    if (wasRunning) WaitPumping(500);
  }
  TrainsRunning = FALSE;
  PowerBusy = FALSE;
  return 1;
}

LRESULT CALLBACK OnOffWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      Capture = FALSE;
      TrackPowerOn = FALSE;
      TrainsRunning = FALSE;
      return 0;
    case WM_DESTROY:
      if (GetCapture() == hwnd) ReleaseCapture();
      TrackPowerOn = FALSE;
      return 0;
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENTERIDLE:
      Capture = FALSE;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      DrawOnOff(hwnd, TrackPowerOn);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SETCURSOR:
      HelpContextId = 224;
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_COMMAND:
      if (PowerBusy) return 0;
      if (LOWORD(wParam) == CMD_POWER_ON) SwitchOn(hwnd);
      if (LOWORD(wParam) == CMD_POWER_OFF) SwitchOff(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      if (HelpCursorMode) {
        HelpCursorMode = 0;
        ShowHelpContext(224);
        return 0;
      }
      if (!Capture) {
        SetCapture(hwnd);
        Capture = TRUE;
      }
      PostMessageA(hwnd, WM_MOUSEMOVE, wParam, lParam);
      return 0;
    case WM_MOUSEMOVE: {
      if (HelpCursorMode || !Capture) return 0;
      const int x = SHORT(LOWORD(lParam)), y = SHORT(HIWORD(lParam));
      BOOL switched = FALSE;
      if (InUpper(x, y) && !TrackPowerOn && !PowerBusy) {
        SwitchOn(hwnd);
        switched = TRUE;
      } else if (InLower(x, y) && TrackPowerOn && !PowerBusy) {
        SwitchOff(hwnd);
        switched = TRUE;
      }
      if (switched) {
        FullRedrawPending = TRUE;
        InvalidateRect(GetParent(hwnd), nullptr, FALSE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      ReleaseCapture();
      Capture = FALSE;
      RECT r{};
      GetWindowRect(hwnd, &r);
      MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
      PowerSwitchX = SHORT(r.left + ViewScrollX.load());
      PowerSwitchY = SHORT(r.top + ViewScrollY.load());
      return 0;
    }
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}
