// The accessory control panels: their windows, layout, presses and drawing; the bevelled frame.
#include "ui/panels.h"

#include <mmsystem.h>

#include <cstdio>

#include "display/graphics.h"
#include "display/labels.h"
#include "display/layers.h"
#include "drivers/common/popwin.h"
#include "engine/devices.h"
#include "model/cell_edit.h"
#include "model/tables.h"
#include "resources/ids.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/startup.h"

WindowPosition* PanelPosTable = nullptr;
HWND* ControlWindowTable = nullptr;
int OpenPanelCount = 0;

BOOL AllocPanelTables() { return AllocTable(PanelPosTable, MAX_PANELS) && AllocTable(ControlWindowTable, MAX_PANELS); }

void ResetPanelState() {
  for (int i = 0; i < MAX_PANELS; ++i) {
    if (PanelPosTable)
      PanelPosTable[i] = WindowPosition{};
    if (ControlWindowTable)
      ControlWindowTable[i] = nullptr;
  }
  OpenPanelCount = 0;
}

void FreePanelTables() {
  FreeTable(PanelPosTable);
  FreeTable(ControlWindowTable);
}

namespace {

constexpr const char* PanelClass = "Control";
constexpr int SLOTS = 4;
constexpr int BUTTON_RADIUS = 7;
constexpr int LAMP_RADIUS = 5;

// The panel code's own mouse state: one panel holds the mouse at a time.
struct PanelMouse {
  BOOL windowDrag;
  BOOL hasMouse;
  BOOL overBand;
  POINT lastCursor;
};
PanelMouse Mouse = {};

int PanelOf(HWND hwnd) { return GetDlgCtrlID(hwnd) - PANEL_ID_BASE; }
HGLOBAL BlockOf(HWND hwnd) { return reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(hwnd, 0)); }

// The block of a panel, locked while it is in scope.
struct LockedSlots {
  explicit LockedSlots(HWND hwnd) : handle(BlockOf(hwnd)) {
    slots = handle ? static_cast<PanelDeviceSlot*>(GlobalLock(handle)) : nullptr;
  }
  ~LockedSlots() {
    if (slots) GlobalUnlock(handle);
  }
  HGLOBAL handle;
  PanelDeviceSlot* slots;
};

BYTE ShownOf(int state) { return state == 1 ? 1 : state == 2 ? 0 : SLOT_PASSIVE; }

BOOL InBand(HWND hwnd, int x, int y) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  return x >= 7 && x < w - 7 && y >= h / 2 - 10 && y < h / 2 + 10;
}

BOOL InCircle(POINT c, int x, int y) {
  const int dx = x - c.x, dy = y - c.y;
  return dx * dx + dy * dy <= BUTTON_RADIUS * BUTTON_RADIUS;
}

void InvalidatePanel(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

}  // namespace

const DeviceLabelEntry* PanelDevice(int p, int* kind) {
  const struct {
    DeviceLabelEntry* list;
    int count;
  } lists[] = {{SignalLabelList, SignalLabelCount}, {SwitchLabelList, SwitchLabelCount},
               {IndepDevLabelList, IndepDevLabelCount}};
  if (p < 0) return nullptr;
  for (int k = 0; k < 3; k++) {
    if (p < lists[k].count) {
      if (kind) *kind = k;
      return lists[k].list ? &lists[k].list[p] : nullptr;
    }
    p -= lists[k].count;
  }
  return nullptr;
}

HWND CreateControlWin(HINSTANCE instance, HWND parent, int n, int x, int y) {
  RegisterFloatingClass(instance, PanelClass, ControlWndProc, 8);
  return CreateWindowExA(0, PanelClass, "", WS_CHILD | WS_CLIPSIBLINGS, x - ViewScrollX.load(),
                         y - ViewScrollY.load(), PANEL_WIDTH, PANEL_HEIGHT, parent,
                         reinterpret_cast<HMENU>(INT_PTR(PANEL_ID_BASE + n)), instance, nullptr);
}

int OpenCtrlPanel(HWND parent, int x, int y, int n) {
  if (n < 1 || n > MAX_PANELS || !ControlWindowTable) return -1;
  HWND w = CreateControlWin(ProgramInstance, parent, n, x, y);
  if (!w) {
    MsgBoxWindow(IDS_CANNOT_CREATE_WINDOW);
    return -1;
  }
  ControlWindowTable[n - 1] = w;
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  if (PanelPosTable) PanelPosTable[n - 1].open = 1;
  return 0;
}

void CloseCtrlPanel(int n) {
  if (n < 1 || n > MAX_PANELS || !ControlWindowTable || !ControlWindowTable[n - 1]) return;
  HWND w = ControlWindowTable[n - 1];
  ControlWindowTable[n - 1] = nullptr;
  ShowWindow(w, SW_HIDE);
  DestroyWindow(w);
  if (OpenPanelCount > 0) OpenPanelCount--;
}

void LayoutDeviceControlWindows(HWND window, int force) {
  if (!ControlPanelsShown || !ControlWindowTable || !PanelPosTable) return;
  int needed = (SignalLabelCount + SwitchLabelCount + IndepDevLabelCount + 3) / 4;
  if (needed > MAX_PANELS) needed = MAX_PANELS;
  RECT client{};
  GetClientRect(window, &client);
  int counted = 0;
  for (int n = 1; n <= MAX_PANELS; n++) {
    WindowPosition& pos = PanelPosTable[n - 1];
    if (n > needed) {
      pos = WindowPosition{};
      continue;
    }
    if (ControlWindowTable[n - 1]) {
      InvalidatePanel(ControlWindowTable[n - 1]);
      counted++;
      continue;
    }
    if (pos.x == 0 && pos.y == 0) {
      int k = n - 1;
      if (k > 40) k -= 40;
      pos.x = SHORT((k % 6) * 106 + 1);
      pos.y = SHORT(client.bottom - (k / 6 + 1) * 59);
    }
    if ((pos.open || force) && OpenCtrlPanel(window, pos.x, pos.y, n) == 0) counted++;
  }
  // Only panels that are open are counted, so that closing them one by one
  // brings the count back to 0.
  OpenPanelCount = counted;
  if (counted == 0) ControlPanelsShown = FALSE;
  CheckMenuItem(GetMenu(window), CMD_DEVICE_CONTROL, MF_BYCOMMAND | (counted ? MF_CHECKED : MF_UNCHECKED));
}

void CtrlPanelPress(int n, PanelDeviceSlot* block, int i) {
  int kind = 0;
  const DeviceLabelEntry* e = PanelDevice(4 * (n - 1) + i, &kind);
  if (!e || e->label == 0 || !block) return;
  LayoutCell& cell = GridCell(e->x, e->y);
  CellEditBuffer.state = cell.state;
  CellEditBuffer.elementType = cell.elementType;
  CellEditBuffer.orientation = cell.orientation;
  CellEditBuffer.label = cell.label;
  CellEditBuffer.elementKind = cell.elementKind;
  if (cell.label == 0 || cell.label != e->label) {
    MsgBoxFatal(IDS_INCOHERENT_FILE);
    return;
  }
  const BOOL signal = kind == 0, turnout = kind == 1;
  PanelDeviceSlot& slot = block[i];
  const BYTE before = ShownOf(cell.state);
  int state;
  if (slot.shown == 0) {
    state = 2;
    if (signal || turnout) cell.controlFlags |= CONTROL_MANUAL_MARK;
  } else {
    state = 1;
    if (signal) cell.controlFlags &= BYTE(~CONTROL_MANUAL_MARK);
    if (turnout) cell.controlFlags |= CONTROL_MANUAL_MARK;
  }
  CellEditBuffer.state = BYTE(state);
  const int result = SetDevState(e->label, state, e->x, e->y);
  if (result == DEV_TRAIN_ON_SWITCH) {
    char text[128] = "";
    LoadStringA(ResourceInstance, IDS_TRAIN_ON_SWITCH, text, sizeof text);
    ShowPopMsg(text, NOTICE_RED);
  } else if (result == DEV_DONE) {
    SetCellState(e->x, e->y, CellEditBuffer.state);
  } else {
    // Refused or busy: the cell keeps its state, and the slot shows it again.
    slot.shown = before;
  }
}

namespace {

HBRUSH OrStock(HBRUSH b, int stock) { return b ? b : static_cast<HBRUSH>(GetStockObject(stock)); }

void PanelLamp(HDC dc, POINT c, HBRUSH fill, COLORREF outline) {
  HPEN pen = CreatePen(PS_SOLID, 1, outline);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, fill);
  Ellipse(dc, c.x - LAMP_RADIUS, c.y - LAMP_RADIUS, c.x + LAMP_RADIUS, c.y + LAMP_RADIUS);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
}

void DrawSlotLamps(HDC dc, const PanelDeviceSlot& s) {
  constexpr COLORREF red = 0x0000FF, darkRed = 0x000080, green = 0x00FF00, darkGreen = 0x008000;
  const BOOL topLit = s.shown == 0, bottomLit = s.shown == 1;
  PanelLamp(dc, s.top, topLit ? OrStock(RedBrush, BLACK_BRUSH) : OrStock(DarkRedBrush, GRAY_BRUSH),
            topLit ? red : darkRed);
  PanelLamp(dc, s.bottom, bottomLit ? OrStock(GreenBrush, WHITE_BRUSH) : OrStock(DarkGreenBrush, GRAY_BRUSH),
            bottomLit ? green : darkGreen);
}

void DrawSlotLabel(HDC dc, HWND hwnd, int label, int kind, int i) {
  static const COLORREF inks[3] = {0xFF0000, 0x008000, 0x000000};
  char text[8];
  snprintf(text, sizeof text, "%3i", label);
  HBITMAP bitmap = MakeTextBitmap(hwnd, text, RGB(255, 255, 255), inks[kind]);
  if (!bitmap) return;
  const int skip = label >= 100 ? 1 : label >= 10 ? 4 : 7;
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(src, bitmap);
  BitBlt(dc, 11 + 21 * i, 24, 20, 10, src, skip, 0, SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
  DeleteObject(bitmap);
}

void DrawPanelFace(HWND hwnd, HDC mem, void*) {
  const int n = PanelOf(hwnd);
  LockedSlots block(hwnd);
  if (PanelFaceBitmap) {
    HDC face = CreateCompatibleDC(mem);
    HGDIOBJ oldFace = SelectObject(face, PanelFaceBitmap);
    BitBlt(mem, 0, 0, PANEL_WIDTH, PANEL_HEIGHT, face, 0, 0, SRCCOPY);
    SelectObject(face, oldFace);
    DeleteDC(face);
  } else {
    RECT all{0, 0, PANEL_WIDTH, PANEL_HEIGHT};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  }
  for (int i = 0; block.slots && i < SLOTS; i++) DrawSlotLamps(mem, block.slots[i]);
  for (int i = 0; i < SLOTS; i++) {
    int kind = 0;
    const DeviceLabelEntry* e = PanelDevice(4 * (n - 1) + i, &kind);
    if (!e || e->label == 0) break;
    DrawSlotLabel(mem, hwnd, e->label, kind, i);
  }
}

void DrawCtrlPanel(HWND hwnd) { DrawBuffered(hwnd, PANEL_WIDTH, PANEL_HEIGHT, DrawPanelFace, nullptr); }

void OnCreate(HWND hwnd) {
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SLOTS * sizeof(PanelDeviceSlot));
  if (!handle) {
    FreeResources();
    timeEndPeriod(1);
    ExitProcess(UINT(-1));
  }
  SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(handle));
  const int n = PanelOf(hwnd);
  {
    LockedSlots block(hwnd);
    for (int i = 0; block.slots && i < SLOTS; i++) {
      PanelDeviceSlot& s = block.slots[i];
      s.top = POINT{18 + 23 * i, 11};
      s.bottom = POINT{18 + 23 * i, 45};
      const DeviceLabelEntry* e = PanelDevice(4 * (n - 1) + i);
      s.shown = e ? ShownOf(GridCell(e->x, e->y).state) : SLOT_PASSIVE;
    }
  }
  Mouse.windowDrag = Mouse.hasMouse = FALSE;
  RECT r{};
  GetWindowRect(hwnd, &r);
  MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
  MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
  BringWindowToTop(hwnd);
}

void OnDestroy(HWND hwnd) {
  if (HGLOBAL h = BlockOf(hwnd)) GlobalFree(h);
  SetWindowLongPtrA(hwnd, 0, 0);
  const int n = PanelOf(hwnd);
  if (ControlWindowTable && n >= 1 && n <= MAX_PANELS && ControlWindowTable[n - 1] == hwnd)
    ControlWindowTable[n - 1] = nullptr;
  if (GetCapture() == hwnd) ReleaseCapture();
}

void OnLeftDown(HWND hwnd, int x, int y) {
  if (HelpCursorMode) {
    HelpCursorMode = 0;
    ShowHelpContext(PANEL_HELP_TOPIC);
    return;
  }
  if (!Mouse.hasMouse) {
    BringWindowToTop(hwnd);
    SetCapture(hwnd);
    Mouse.hasMouse = TRUE;
  }
  Mouse.overBand = InBand(hwnd, x, y);
  if (Mouse.overBand) {
    GetCursorPos(&Mouse.lastCursor);
    Mouse.windowDrag = TRUE;
    return;
  }
  if (!TrainsRunning) return;
  const int n = PanelOf(hwnd);
  LockedSlots block(hwnd);
  for (int i = 0; block.slots && i < SLOTS; i++) {
    PanelDeviceSlot& s = block.slots[i];
    const BOOL top = InCircle(s.top, x, y), bottom = InCircle(s.bottom, x, y);
    if (!top && !bottom) continue;
    const DeviceLabelEntry* e = PanelDevice(4 * (n - 1) + i);
    const BYTE wanted = top ? 0 : 1;
    if (e && e->label != 0 && s.shown != wanted) {
      s.shown = wanted;
      CtrlPanelPress(n, block.slots, i);
      InvalidatePanel(hwnd);
    }
    break;
  }
}

void OnLeftUp(HWND hwnd) {
  if (Mouse.hasMouse) {
    const POINT p = FloatingLayoutPos(hwnd);
    const int n = PanelOf(hwnd);
    if (PanelPosTable && n >= 1 && n <= MAX_PANELS) {
      PanelPosTable[n - 1].x = SHORT(p.x);
      PanelPosTable[n - 1].y = SHORT(p.y);
    }
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  Mouse.windowDrag = Mouse.hasMouse = FALSE;
}

void OnSetState(HWND hwnd, LPARAM lParam) {
  const int slot = LOWORD(lParam);
  if (slot < 1 || slot > SLOTS) return;
  {
    LockedSlots block(hwnd);
    if (!block.slots) return;
    block.slots[slot - 1].shown = HIWORD(lParam) == 1 ? 1 : 0;
  }
  DrawCtrlPanel(hwnd);
}

}  // namespace

LRESULT CALLBACK ControlWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && ItineraryCreateMode) return 0;
  const int x = SHORT(LOWORD(lParam)), y = SHORT(HIWORD(lParam));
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
      EndPaint(hwnd, &ps);
      DrawCtrlPanel(hwnd);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SETCURSOR: {
      HelpContextId = PANEL_HELP_TOPIC;
      if (HelpCursorMode || LOWORD(lParam) != HTCLIENT) return DefWindowProcA(hwnd, msg, wParam, lParam);
      POINT p{};
      GetCursorPos(&p);
      ScreenToClient(hwnd, &p);
      SetCursor(InBand(hwnd, p.x, p.y) && HandCursor ? HandCursor : LoadCursorA(nullptr, IDC_ARROW));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == CMD_PANEL_SET_STATE) OnSetState(hwnd, lParam);
      return 0;
    case WM_MOUSEMOVE:
      if (!HelpCursorMode) Mouse.overBand = InBand(hwnd, x, y);
      if (Mouse.windowDrag) DragFloatingWindow(hwnd, &Mouse.lastCursor);
      return 0;
    case WM_LBUTTONDOWN:
      OnLeftDown(hwnd, x, y);
      return 0;
    case WM_LBUTTONUP:
      OnLeftUp(hwnd);
      return 0;
    case WM_RBUTTONDOWN:
      // The main window destroys this window: nothing of it is touched after the send.
      SendMessageA(MainWindow, UM_CHILD_CLOSED, PANEL_ID_BASE + PanelOf(hwnd), 1);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

void Draw3DFrame(HDC dc, const RECT& r, int depth, int style) {
  const BOOL white = style == 2 || style == 3, sunk = style == 1 || style == 3;
  HPEN black = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  HPEN grey = CreatePen(PS_SOLID, 1, 0x808080);
  HPEN whitePen = static_cast<HPEN>(GetStockObject(WHITE_PEN));
  HGDIOBJ oldPen = SelectObject(dc, black);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(white ? WHITE_BRUSH : LTGRAY_BRUSH));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  HPEN topLeft = sunk ? grey : style == 2 ? black : whitePen;
  HPEN bottomRight = sunk ? whitePen : grey;
  // Inside the black outline: the top-left lines first, the bottom-right ones over them.
  SelectObject(dc, topLeft);
  for (int k = 1; k <= depth; k++) {
    MoveToEx(dc, r.left + k, r.top + k, nullptr);
    LineTo(dc, r.left + k, r.bottom - 1);
    MoveToEx(dc, r.left + k, r.top + k, nullptr);
    LineTo(dc, r.right - 1, r.top + k);
  }
  SelectObject(dc, bottomRight);
  for (int k = 1; k <= depth; k++) {
    MoveToEx(dc, r.left + k + (sunk ? 1 : 0), r.bottom - 1 - k, nullptr);
    LineTo(dc, r.right - 1, r.bottom - 1 - k);
    MoveToEx(dc, r.right - 1 - k, r.bottom - 2, nullptr);
    LineTo(dc, r.right - 1 - k, r.top + k);
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(grey);
}
