// The main window's procedure, its keyboard hook and its sizing loop.
#include "ui/main_window.h"

#include <mmsystem.h>

#include "audio/audio_play.h"
#include "display/cell_draw.h"
#include "display/graphics.h"
#include "display/dib.h"
#include "display/layers.h"
#include "display/symbol_panel.h"
#include "engine/cell_clicks.h"
#include "engine/crossings.h"
#include "engine/devices.h"
#include "engine/driver_binding.h"
#include "engine/polarity.h"
#include "engine/speed_commands.h"
#include "engine/train_sprites.h"
#include "engine/train_commands.h"
#include "display/itineraries.h"
#include "display/itinerary_view.h"
#include "model/cell_edit.h"
#include "model/layout_file.h"
#include "model/tables.h"
#include "model/trains.h"
#include "resources/ids.h"
#include "model/sections.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/menus.h"
#include "ui/messages.h"
#include "display/region_clipboard.h"
#include "ui/train_info.h"
#include "display/itinerary_record.h"
#include "ui/panels.h"
#include "ui/startup.h"
#include "ui/throttles.h"

// TRUE from a first click until either the second click or the click timer, whichever comes first.
BOOL ClickPending = FALSE;
// In layout pixels, the scroll already added.
POINT PendingClickPoint = {};
BOOL MouseButtonDown = FALSE;
BOOL TrainNameTableFlag = TRUE;
// Set when a menu goes idle and cleared when the left button is released; only while it is set
// does WM_MENUSELECT record the item.
BOOL MenuIdle = FALSE;
RECT MainClientRect = {};
// The window's place before the current move, from which WM_MOVE works out how far the symbol
// panel has to follow.
RECT LastWindowRect = {};
HCURSOR MainCurrentCursor = nullptr;
HCURSOR MainDefaultCursor = nullptr;
HACCEL MainAccelerators = nullptr;
HHOOK MainKeyHook = nullptr;
BOOL MenuCreationFailed = FALSE;
// The last key pressed, or -1 once any key is released. The keyboard hook uses it to tell
// Ctrl+letter from the letter alone.
int LastKey = -1;
BOOL DigitsChooseTrains = FALSE;
UINT HelpMessageId = 0;
BOOL RecordStartPending = FALSE;
MainWindowCalls MainHooks = {};

namespace {

BOOL Closed = FALSE;  // the closing steps ran

// The SHORT casts keep the sign of points left of or above the client area: a low word of 0xFFFB
// is -5, not 65531. With the view scrolled by (100, 60), client point (30, 40) becomes (130, 100).
POINT LayoutPoint(LPARAM lParam) {
  return POINT{SHORT(LOWORD(lParam)) + ViewScrollX.load(), SHORT(HIWORD(lParam)) + ViewScrollY.load()};
}

LPARAM PointParam(POINT p) { return MAKELPARAM(p.x, p.y); }

bool IsModeStep(WORD id) {
  return id == CMD_ENTER_DEVICE_EDIT || (id >= CMD_START_AUTO && id <= CMD_START_SEMIAUTO);
}

void EditCellAt(HWND hwnd, POINT p) {
  if (MainHooks.editLayoutCell) MainHooks.editLayoutCell(hwnd, p);
  InvalidateRect(hwnd, nullptr, FALSE);
}

BOOL SymbolPlacing() { return MainHooks.symbolPlacing && MainHooks.symbolPlacing(); }

// The second click within CLICK_TIME edits the cell; a first one waits for the timer.
void ClickTimer(HWND hwnd, POINT p) {
  // The timer has to be stopped here, or the first click would also arrive later as a single
  // click. The edit uses the second click's point.
  if (ClickPending) {
    ClickPending = FALSE;
    KillTimer(hwnd, TIMER_CLICK);
    EditCellAt(hwnd, p);
    return;
  }
  ClickPending = TRUE;
  SetTimer(hwnd, TIMER_CLICK, CLICK_TIME, nullptr);
  PendingClickPoint = p;
}

BOOL PlainTrack(const LayoutCell& c) {
  return c.elementKind == EK_TRACK || c.elementKind == EK_END || c.elementKind == EK_LEVEL_CROSSING ||
         c.elementKind == EK_SEPARATOR;
}

// The sign is tested on the pixels because division rounds towards zero: x = -5 would give column
// 0 and pass as a cell of the layout.
const LayoutCell* CellAt(POINT p) {
  const int x = p.x / CELL_PIXELS, y = p.y / CELL_PIXELS;
  if (p.x < 0 || p.y < 0 || x >= GRID_COLUMNS || y >= GRID_ROWS) return nullptr;
  return &GridCell(x, y);
}

// Anything but plain track is passed on as a device. Plain track matters only when it lies on the
// shown itinerary, where the click offers to set that itinerary's turnouts.
void OnRunningClick(HWND hwnd, POINT p) {
  const LayoutCell* c = CellAt(p);
  if (!c) return;
  if (!PlainTrack(*c)) {
    if (MainHooks.clickDeviceCell) MainHooks.clickDeviceCell(hwnd, p);
    return;
  }
  // The question box stands last so that it appears only when all the other conditions hold. A
  // routeMark of 255 means the cell is not on the itinerary.
  if (ItineraryShown && c->routeMark != 255 && (ManualMode || Parameters.ItiInstanRun) &&
      MsgBoxYesNo(IDS_SET_ITI_SWITCHES) == IDYES)
    SetItiTurnouts(CurrentIti);
}

// The modes are tried in a fixed order: help cursor, itinerary recording, layout design, device
// editing, running. An earlier one takes the click from those after it.
void OnLeftDown(HWND hwnd, LPARAM lParam) {
  POINT p = LayoutPoint(lParam);
  // Set before any mode is looked at, because OnDelayedClick later asks whether the button is
  // still held.
  MouseButtonDown = TRUE;
  if (HelpCursorMode) {
    HelpCursorMode = 0;
    ShowHelpContext(ItineraryCreateMode ? 214 : GradeCreateMode ? 211 : HelpContextId);
    return;
  }
  if (ItineraryCreateMode) {
    ItiRecordClick(hwnd, RecordStartPending);
    return;
  }
  if (DesignMode) {
    if (SymbolPlacing()) {
      LayoutModified = TRUE;
      PlaceSymbolAtPoint(hwnd, PointParam(p));
      // A placed symbol may add or replace a crossing or a device, so the crossings and the device
      // lists are brought up to date before the repaint.
      ArrangeLevelCrossings(hwnd);
      BuildDevLists();
      InvalidateRect(hwnd, nullptr, FALSE);
      return;
    }
    ClipCursor(nullptr);
    ClickTimer(hwnd, p);
  } else if (DeviceEditMode) {
    if (PolarityMode) {
      FlipPolarityAt(PointParam(p));
      // The reversed arrows were drawn over the old ones: the next paint draws them alone.
      FullRedrawPending = TRUE;
      InvalidateRect(hwnd, nullptr, FALSE);
    } else
      ClickTimer(hwnd, p);
  } else if (ManualMode || AutoMode) {
    OnRunningClick(hwnd, p);
  }
}

// Right button: a train on the cell is selected; else the cell's edit, the
// itinerary hidden and the polarity display left.
void OnRightDown(HWND hwnd, LPARAM lParam) {
  const POINT p = LayoutPoint(lParam);
  // In layout design the button down neither selects a train nor edits; the turning of elements is
  // done on button up.
  if (!DesignMode) {
    const LayoutCell* c = CellAt(p);
    // A cell can carry two trains; trainA is preferred and trainB counts only when trainA is 0.
    const int train = c ? (c->trainA ? c->trainA : c->trainB) : 0;
    if (train >= 1 && train <= MAX_TRAINS) {
      if (MainHooks.selectTrainAt) MainHooks.selectTrainAt(hwnd, p);
      return;
    }
    // A FALSE from the edit means the click found nothing to edit, and only then does it go on to
    // hide the itinerary.
    if (MainHooks.editLayoutCell && MainHooks.editLayoutCell(hwnd, p)) {
      InvalidateRect(hwnd, nullptr, FALSE);
      return;
    }
  }
  if (ItineraryShown) {
    HideItineraries(hwnd);
    ItineraryShown = FALSE;
    DrawAllTrains();
  }
  PolarityModeOff(hwnd);
}

// Right button up in layout design: the cell's element turned, or the symbol
// being placed turned with its cursor.
void OnRightUp(HWND hwnd, LPARAM lParam) {
  // The posted message makes the window choose its cursor again now that help mode is over.
  if (HelpCursorMode) {
    HelpCursorMode = 0;
    PostMessageA(hwnd, WM_SETCURSOR, WPARAM(hwnd), HTCLIENT);
  }
  if (!DesignMode || ItineraryCreateMode) return;
  if (!SymbolPlacing()) {
    RotateSymbolAtPoint(hwnd, PointParam(LayoutPoint(lParam)));
    InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  // Wraps after the last orientation, so repeated clicks go round through all of them. The symbol
  // is placed later with the orientation held in this buffer.
  CellEditBuffer.orientation = BYTE((CellEditBuffer.orientation + 1) % ORIENTATIONS);
  // Only a cursor made for dragging is destroyed; the default and help cursors are shared and used
  // again later.
  if (MainCurrentCursor && MainCurrentCursor != MainDefaultCursor && MainCurrentCursor != HelpCursor)
    DestroyCursor(MainCurrentCursor);
  const PackedDib* image = ElementBitmapTable && CellEditBuffer.elementType < ELEMENT_TYPES
                               ? ElementBitmapTable[CellEditBuffer.elementType][0][CellEditBuffer.orientation]
                               : nullptr;
  HCURSOR cursor = image ? MakeDragCursor(image) : nullptr;
  // Without an image, or when no cursor could be made from it, the default cursor stands in, so
  // the destroyed handle is not kept.
  MainCurrentCursor = cursor ? cursor : MainDefaultCursor;
  SetCursor(MainCurrentCursor);
}

// The default cursor back over the layout, the symbol dropped when the
// pointer leaves the client area in layout design.
void OnNcMouseMove() {
  if (!DesignMode || !SymbolPlacing()) return;
  ClipCursor(nullptr);
  if (MainCurrentCursor && MainCurrentCursor != MainDefaultCursor && MainCurrentCursor != HelpCursor)
    DestroyCursor(MainCurrentCursor);
  MainCurrentCursor = MainDefaultCursor;
  SetCursor(MainDefaultCursor);
  // Read before the symbol is dropped, since the hint below depends on what was being placed.
  const BYTE type = CellEditBuffer.elementType, kind = CellEditBuffer.elementKind;
  if (MainHooks.dropSymbol) MainHooks.dropSymbol();
  const bool device = type == ET_INDEP_DEVICE || type == ET_DETECTOR || type == ET_DETECTOR_CURVE ||
                      type == ET_DETECTOR_CURVE_OTHER || kind == EK_SIGNAL || kind == EK_TURNOUT ||
                      kind == EK_LEVEL_CROSSING;
  if (device) ShowTimedHint(IDS_HINT_DOUBLE_CLICK);
}

// A single click: in design the region selection while the button is held,
// then 200 ms of mouse messages dropped; in device editing the cell edited.
void OnDelayedClick(HWND hwnd, LPARAM lParam) {
  // The point comes from ClickTimer by way of UM_DELAYED_CLICK and is already in layout pixels, so
  // no scroll is added here.
  KillTimer(hwnd, TIMER_CLICK);
  POINT p{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))};
  if (DesignMode) {
    // A click released before the timer ran does nothing in design; only a button still held
    // starts the selection.
    if (!MouseButtonDown) return;
    if (MainHooks.editSelectMenu) MainHooks.editSelectMenu(hwnd, p);
    DWORD until = timeGetTime() + 200;
    MSG m;
    // The signed difference stays right when timeGetTime wraps to 0 during the wait.
    while (int(timeGetTime() - until) < 0) {
      while (PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
      }
      Sleep(1);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
  } else if (DeviceEditMode) {
    EditCellAt(hwnd, p);
  }
}

// The child's number tells its kind: 21 to 100 are throttles, so 23 is train 3 at index 2; 101 to
// 164 are panels, so 101 is panel 1 at index 0. Clearing the open flag keeps the layout file from
// recording the window as open.
void OnChildClosed(HWND hwnd, WPARAM w) {
  if (w >= 21 && w <= 100) {
    int t = int(w) - 20;
    if (ThrottleWindows[t - 1]) {
      CloseTrainThrottle(t);
      if (ThrottlePosTable) ThrottlePosTable[t - 1].open = 0;
    }
  } else if (w >= 101 && w <= 164) {
    int n = int(w) - 100;
    ClosePanelWindow(n);
    if (PanelPosTable) PanelPosTable[n - 1].open = 0;
    // Closing the last panel turns the whole panel display off, so the menu check, the flag and
    // the leftover table entries all go together.
    if (OpenPanelCount == 0) {
      CheckMenuItem(GetMenu(hwnd), CMD_DEVICE_CONTROL, MF_BYCOMMAND | MF_UNCHECKED);
      ControlPanelsShown = FALSE;
      for (int i = 0; i < MAX_PANELS; i++) {
        if (PanelPosTable) PanelPosTable[i].open = 0;
        if (ControlWindowTable) ControlWindowTable[i] = nullptr;
      }
    }
  }
}

LRESULT OnPalette(HWND hwnd, UINT msg, WPARAM wParam) {
  // Realizing a palette sends this message to the windows, this one included; answering its own
  // would start the same round again.
  if (msg == WM_PALETTECHANGED && reinterpret_cast<HWND>(wParam) == hwnd) return 0;
  HDC dc = GetDC(hwnd);
  HPALETTE old = SelectPalette(dc, ProgramPalette, FALSE);
  UINT changed = RealizePalette(dc);
  (void)old;
  ReleaseDC(hwnd, dc);
  if (changed) InvalidateRect(hwnd, nullptr, TRUE);
  return LRESULT(changed);
}

void OnCreate(HWND hwnd) {
  MainAccelerators = LoadAcceleratorsA(ResourceInstance, "KOLVANEACC");
  HelpMessageId = RegisterWindowMessageA("commdlg_help");
  // Installed for this thread only. It sees a key before the window does, which is what lets it
  // swallow keys.
  MainKeyHook = SetWindowsHookExA(WH_KEYBOARD, MainKeyboardHook, ProgramInstance, GetCurrentThreadId());
  GetSystemMenu(hwnd, FALSE);
  DrawMenuBar(hwnd);
  // Lets CloseMainWindow run again for a newly created window.
  Closed = FALSE;
  MenuCreationFailed = !FindRunTimeMenus(GetMenu(hwnd));
  if (MenuCreationFailed) {
    MsgBoxFatal(120);
    PostQuitMessage(0);
  }
  HelpContextId = 207;
  EnableMenuItem(GetMenu(hwnd), 951, MF_BYCOMMAND | MF_GRAYED);
  // Gives the first WM_MOVE a starting point, so the symbol panel does not jump.
  GetWindowRect(hwnd, &LastWindowRect);
  AudioPlayer.ResetAudioState();
}

void OnKeyDown(HWND hwnd, WPARAM key, BOOL up) {
  // Releasing a key ends the scroll, as letting go of a scroll bar does; it replaces whatever code
  // the key sends when pressed.
  const UINT code = up ? UINT(SB_ENDSCROLL) : 0;
  auto post = [&](UINT msg, UINT sb) { PostMessageA(hwnd, msg, up ? code : sb, 0); };
  switch (key) {
    case VK_PRIOR: post(WM_VSCROLL, SB_PAGEUP); break;
    case VK_NEXT: post(WM_VSCROLL, SB_PAGEDOWN); break;
    case VK_UP: post(WM_VSCROLL, SB_LINEUP); break;
    case VK_DOWN: post(WM_VSCROLL, SB_LINEDOWN); break;
    case VK_END: post(WM_HSCROLL, SB_PAGERIGHT); break;
    case VK_LEFT: post(WM_HSCROLL, SB_LINELEFT); break;
    case VK_RIGHT: post(WM_HSCROLL, SB_LINERIGHT); break;
    case VK_HOME:
      post(WM_HSCROLL, SB_PAGELEFT);
      // Home goes to the left and up. The vertical part is posted on key down only, so the release
      // sends a single end of scroll.
      if (!up) post(WM_VSCROLL, SB_PAGEUP);
      break;
    default: break;
  }
}

// "R": the selected train stopped, taken off its itinerary and turned round;
// only a defined and placed train.
void ReverseSelectedTrain() {
  const int t = SelectedTrain;
  if (!TrainTable || t < 1 || t > MAX_TRAINS || !TrainDefined(TrainTable[t]) || !TrainPlaced(TrainTable[t])) return;
  TrainRecord& train = TrainTable[t];
  // The train is stopped before it is turned. The wait fields and the itinerary are cleared in
  // between so that nothing it was waiting for or following carries over to the new direction.
  StopTrain(t);
  train.waitFlags = 0;
  train.waitSectionLabel = train.waitEvent = 0;
  train.itinerary = -1;
  ReverseTrain(t, FALSE, FALSE, TRUE);
}

void SelectTrainAt(HWND hwnd, POINT p) {
  const LayoutCell* c = CellAt(p);
  const int train = c ? (c->trainA ? c->trainA : c->trainB) : 0;
  if (train < 1 || train > MAX_TRAINS) return;
  const int previous = SelectedTrain;
  PreviousSelectedTrain = BYTE(previous);
  // Set before the drawing, so both the old and the new train are drawn with the new selection in
  // force.
  SelectedTrain = BYTE(train);
  if (previous >= 1 && previous <= MAX_TRAINS) DrawTrain(previous);
  DrawTrain(train);
  if (TrainCommandHooks.selectionChanged) TrainCommandHooks.selectionChanged(previous, train);
  TrainInfo(hwnd, train);
}

}  // namespace

// Only empty entries are filled, so a function installed earlier stays. The placing and dropping
// of symbols are not supplied here, which is why their callers test for null.
void InstallMainWindowCalls() {
  MainWindowCalls& h = MainHooks;
  if (!h.editLayoutCell)
    h.editLayoutCell = [](HWND w, POINT p) -> BOOL { return EditLayoutCell(w, PointParam(p)) != 0; };
  if (!h.clickDeviceCell) h.clickDeviceCell = [](HWND w, POINT p) { ClickDeviceCell(w, PointParam(p)); };
  if (!h.editSelectMenu) h.editSelectMenu = EditSelectMenu;
  if (!h.selectTrainAt) h.selectTrainAt = SelectTrainAt;
}

void ResetMainWindowState() {
  ClickPending = MouseButtonDown = FALSE;
  PendingClickPoint = POINT{0, 0};
  TrainNameTableFlag = TRUE;
  RecordStartPending = FALSE;
}

BOOL RegisterTrainWndClass(HINSTANCE instance) {
  // The class has no cursor and no background brush. The window sets its cursor itself, and a
  // class cursor would be put back at each mouse move; the painting covers the background.
  WNDCLASSA wc{};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_CLASSDC | CS_BYTEALIGNWINDOW;
  wc.lpfnWndProc = TrainWndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, "TrainIcon");
  wc.lpszMenuName = "TrainMenu";
  wc.lpszClassName = MainWindowClass;
  return RegisterClassA(&wc) != 0;
}

// Reached from both WM_CLOSE and WM_DESTROY, and Closed makes the closing steps run once. The
// window is not destroyed here: the posted quit message ends the message loop.
void CloseMainWindow(HWND window) {
  if (Closed || DeferCloseDuringFileCommand(window)) return;
  ClipCursor(nullptr);
  if (DesignMode && SavedSectionTable) {
    free(SavedSectionTable);
    // Cleared so that a second attempt, after a failed save, does not free the table again.
    SavedSectionTable = nullptr;
  }
  // A failed save keeps the layout and the program.
  if (!StopRunningForFile(window)) return;
  // Set only after the save went through, so a close that was given up can be tried again.
  Closed = TRUE;
  if (MainKeyHook) UnhookWindowsHookEx(MainKeyHook);
  MainKeyHook = nullptr;
  if (ConnectionActive) {
    ConnectionActive = FALSE;
    CallStopCtx();
  }
  PostQuitMessage(0);
}

void NormalizeRect(RECT* r) {
  if (r->left > r->right) std::swap(r->left, r->right);
  if (r->top > r->bottom) std::swap(r->top, r->bottom);
}

// Inverts the pixels, so drawing the same frame a second time restores the screen. An empty
// rectangle draws nothing.
void DrawXorFrame(HDC dc, const RECT* r) {
  RECT n = *r;
  NormalizeRect(&n);
  const int w = n.right - n.left, h = n.bottom - n.top;
  if (w <= 0 || h <= 0) return;
  PatBlt(dc, n.left, n.top, w, 1, DSTINVERT);
  // The sides leave out the corners already inverted, which a second pass would turn back. A frame
  // of 10 by 5 inverts 10 + 4 + 4 + 8 = 26 pixels, its whole outline once.
  PatBlt(dc, n.left, n.top + 1, 1, h - 1, DSTINVERT);
  if (w > 1) PatBlt(dc, n.right - 1, n.top + 1, 1, h - 1, DSTINVERT);
  if (h > 1) PatBlt(dc, n.left + 1, n.bottom - 1, w - 2, 1, DSTINVERT);
}

// Turns an outer frame size into layout cells of 20 pixels, rounded to the nearest: once the
// borders are taken off, a width of 409 gives 20 columns and 410 gives 21.
void FrameToGrid(int frameWidth, int frameHeight, int* columns, int* rows) {
  const int width = frameWidth - GetSystemMetrics(SM_CXFRAME);
  const int height =
      frameHeight - GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYMENU) - GetSystemMetrics(SM_CYCAPTION);
  *columns = (width + 10) / 20;
  *rows = (height + 10) / 20;
}

// Sizes the window with an outline drawn on the screen, and touches the window itself only after
// the button is released. The outline has to be erased before each redraw and once at the end, or
// traces stay on the screen.
void DragWindowFrame(HWND window, int edge) {
  RECT start{};
  GetWindowRect(window, &start);
  RECT frame = start;
  POINT origin{};
  GetCursorPos(&origin);
  HDC dc = GetDC(nullptr);
  DrawXorFrame(dc, &frame);
  SetCapture(window);
  // The edge uses the numbers of WM_SYSCOMMAND sizing: 1 left, 2 right, 3 top, 4 and 5 the top
  // corners, 6 bottom, 7 and 8 the bottom corners. Edge 5 moves the top and the right side; a
  // value outside 1 to 8 still moves at least one side.
  const bool left = edge == 1 || edge == 4 || edge == 7, top = edge == 3 || edge == 4 || edge == 5;
  const bool right = edge == 2 || edge == 5 || edge == 8 || edge > 8 || edge < 1,
             bottom = edge >= 6 || edge < 1;
  for (;;) {
    MSG m;
    WaitMessage();
    if (!PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
      // WaitMessage also wakes for messages other than the mouse's. This ends the loop when the
      // button is up and the capture has gone elsewhere, in which case no button-up message would
      // arrive.
      if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000) && GetCapture() != window) break;
      continue;
    }
    POINT now{};
    GetCursorPos(&now);
    DrawXorFrame(dc, &frame);
    // Worked out afresh from the starting rectangle and the whole distance moved, so skipped mouse
    // messages cause no drift.
    frame = start;
    const int dx = now.x - origin.x, dy = now.y - origin.y;
    if (left) frame.left += dx;
    if (right) frame.right += dx;
    if (top) frame.top += dy;
    if (bottom) frame.bottom += dy;
    DrawXorFrame(dc, &frame);
    if (m.message == WM_LBUTTONUP) break;
  }
  DrawXorFrame(dc, &frame);
  ReleaseCapture();
  ClipCursor(nullptr);
  ReleaseDC(nullptr, dc);
  // A side may have been dragged past the opposite one, which would make the size negative.
  NormalizeRect(&frame);
  int columns = 0, rows = 0;
  FrameToGrid(frame.right - frame.left, frame.bottom - frame.top, &columns, &rows);
  // The scroll goes back to the origin before the window is fitted to a whole number of cells.
  ResetScroll(window);
  FitLayoutWindow(window, columns * 20, rows * 20);
}

// Returning 1 keeps the key from the window and its accelerators; passing it on lets both have it.
// Keys pressed while another window has the focus are passed on untouched.
LRESULT CALLBACK MainKeyboardHook(int code, WPARAM key, LPARAM data) {
  if (code != HC_ACTION || GetFocus() != MainWindow) return CallNextHookEx(MainKeyHook, code, key, data);
  // Bit 31 is set when the key is being released.
  if (data & 0x80000000) {
    LastKey = -1;
    return CallNextHookEx(MainKeyHook, code, key, data);
  }
  // Bit 30 says the key was already down, so this is auto-repeat. The Ctrl test looks at the key
  // pressed just before: Ctrl then A is left to the accelerators, A alone sets the turnouts.
  const BOOL afterCtrl = LastKey == VK_CONTROL, repeat = (data & 0x40000000) != 0;
  const BOOL running = TrainsRunning;
  BOOL swallow = FALSE;
  switch (key) {
    case VK_ESCAPE:
      // Out of help-cursor mode here; otherwise the accelerator sends CMD_CANCEL.
      if (HelpCursorMode) {
        HelpCursorMode = 0;
        PostMessageA(MainWindow, WM_SETCURSOR, WPARAM(MainWindow), HTCLIENT);
        swallow = TRUE;
      }
      break;
    case VK_PRIOR:
    case VK_NEXT:
      // While trains run, these keys change the speed and are swallowed so that they do not scroll
      // as well; otherwise OnKeyDown scrolls with them.
      if (running) {
        if (key == VK_PRIOR)
          SelectedTrainFaster();
        else
          SelectedTrainSlower();
        swallow = TRUE;
      }
      break;
    case 'A':
      if (!afterCtrl && ItineraryShown) SetItiTurnouts(CurrentIti);
      break;
    case 'G':
      if (!afterCtrl && ItineraryShown) SetTrainOnItinerary(SelectedTrain, CurrentIti, TRUE);
      break;
    case 'R':
      if (!afterCtrl) ReverseSelectedTrain();
      break;
    case 'I':
      if (!afterCtrl) DigitsChooseTrains = FALSE;
      break;
    case 'T':
      if (!afterCtrl) DigitsChooseTrains = TRUE;
      break;
    case 'S':
      // Auto-repeat is ignored because each call toggles, and a held key would flip the signal
      // back and forth.
      if (!afterCtrl && !repeat && running) ToggleSignalAhead();
      break;
    case 'X':
      if (!afterCtrl && !repeat && running) ThrowSwitchAhead();
      break;
    // A disabled main window means a modal dialog is open, so the help request goes to the active
    // window instead.
    case VK_F1:
      // The hook's F1 alone: the accelerator's is not used as well.
      if (!IsWindowEnabled(MainWindow))
        PostMessageA(GetActiveWindow(), WM_COMMAND, CMD_HELP_F1, 0);
      else if (GetKeyState(VK_SHIFT) & 0x8000) {
        HelpCursorMode = 1;
        if (HelpCursor) SetCursor(HelpCursor);
      } else
        PostMessageA(MainWindow, WM_COMMAND, CMD_HELP_F1, 0);
      swallow = TRUE;
      break;
    default:
      if (key >= '0' && key <= '9' && running) {
        // The 0 key stands for the tenth. Trains are counted from 1 and itineraries from 0, so key
        // 1 shows itinerary 0 and key 0 shows itinerary 9.
        int n = key == '0' ? 10 : int(key - '0');
        if (DigitsChooseTrains)
          SelectNthTrain(n);
        else
          SelectAndShowItinerary(n - 1);  // shows it and sets ItineraryShown only when it could
      }
      break;
  }
  // Stored only after the switch, which still needs the previous key.
  LastKey = int(key);
  if (swallow) return 1;
  return CallNextHookEx(MainKeyHook, code, key, data);
}

LRESULT CALLBACK TrainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    OnCreate(hwnd);
    return 0;
  }
  // Refreshed at each message after WM_CREATE, so the handlers below can rely on the current
  // client size.
  GetClientRect(hwnd, &MainClientRect);
  switch (msg) {
    case WM_CLOSE:
    case WM_DESTROY:
      CloseMainWindow(hwnd);
      return 0;
    case WM_MOVE: {
      RECT now{};
      GetWindowRect(hwnd, &now);
      // The panel is shifted by the same distance as the window: when the left edge goes from 100
      // to 130, the panel also moves 30 to the right.
      if (DesignMode && SymbolPanelWindow && SymbolPanelShown) {
        RECT panel{};
        GetWindowRect(SymbolPanelWindow, &panel);
        MoveWindow(SymbolPanelWindow, panel.left + now.left - LastWindowRect.left,
                   panel.top + now.top - LastWindowRect.top, panel.right - panel.left, panel.bottom - panel.top, TRUE);
      }
      LastWindowRect = now;
      return 0;
    }
    case WM_ACTIVATE:
      MainMinimised = HIWORD(wParam) != 0;
      return 0;
    case WM_PAINT:
      // The start picture is painted once; later paints show the layout.
      if (StartPicturePending) {
        FullRedrawPending = TRUE;
        ResetScroll(hwnd);
        PaintStartPicture(hwnd);
        StartPicturePending = FALSE;
      } else {
        PaintLayoutView(hwnd);
      }
      return 0;
    // Reports the background as erased without touching it, which avoids a flash before the
    // painting.
    case WM_ERASEBKGND:
      return 1;
    case WM_SETCURSOR:
      HelpContextId = ManualMode ? 209 : AutoMode ? 210 : DeviceEditMode ? 208 : 207;
      if (HelpCursorMode && HelpCursor) {
        SetCursor(HelpCursor);
        return 1;
      }
      // The hand and information cursors do not outlast the place that set them; the default one
      // comes back here.
      if (MainCurrentCursor && (MainCurrentCursor == HandCursor || MainCurrentCursor == InfoCursor)) {
        MainCurrentCursor = MainDefaultCursor;
        SetCursor(MainDefaultCursor);
      }
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_NCHITTEST: {
      const LRESULT hit = DefWindowProcA(hwnd, msg, wParam, lParam);
      // While grades or an itinerary are being recorded, the cursor and the hints are left as they
      // are.
      if (GradeCreateMode || ItineraryCreateMode) return hit;
      if (hit == HTCLIENT) {
        if (MainCurrentCursor && GetCursor() != MainCurrentCursor) SetCursor(MainCurrentCursor);
      } else {
        CloseHints();
      }
      return hit;
    }
    case WM_MOUSEMOVE:
      // The symbol panel ends placing when the pointer comes back to it from the layout.
      if (DesignMode && SymbolPlacing()) SymbolOverMain = TRUE;
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_NCMOUSEMOVE:
      OnNcMouseMove();
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_NCLBUTTONDOWN:
      if (HelpCursorMode && ShowContextHelp(hwnd, int(wParam), 1)) return 0;
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_GETMINMAXINFO: {
      MINMAXINFO* mm = reinterpret_cast<MINMAXINFO*>(lParam);
      mm->ptMinTrackSize = POINT{320, 320};
      mm->ptMaxTrackSize = POINT{1600, 1200};
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
      OnKeyDown(hwnd, wParam, msg == WM_KEYUP);
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      ScrollLayoutView(hwnd, msg, SHORT(HIWORD(wParam)), LOWORD(wParam));
      return 0;
    case WM_COMMAND:
      // Help-cursor mode takes the user's commands (menu and accelerators), not
      // the program's own mode steps, which no menu item sends.
      if (HelpCursorMode && lParam == 0 && HIWORD(wParam) <= 1 && !IsModeStep(LOWORD(wParam))) {
        ShowContextHelp(hwnd, LOWORD(wParam), 1);
        return 0;
      }
      OnMainCommand(hwnd, msg, wParam, lParam);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command hold the edge. They are 0 when Size is chosen from the
      // system menu: then the pointer is only put on the bottom right corner, ready for the user
      // to drag.
      if ((wParam & 0xFFF0) == SC_SIZE) {
        int edge = int(wParam & 0x0F);
        if (edge) {
          DragWindowFrame(hwnd, edge);
        } else {
          RECT r{};
          GetWindowRect(hwnd, &r);
          SetCursorPos(r.right - 2, r.bottom - 2);
        }
        return 0;
      }
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_TIMER:
      // Windows timers repeat, so this one is stopped at its first tick. Clearing ClickPending
      // makes the next click count as a first one again.
      if (wParam == TIMER_CLICK) {
        ClickPending = FALSE;
        KillTimer(hwnd, TIMER_CLICK);
        PostMessageA(hwnd, UM_DELAYED_CLICK, 1, MAKELPARAM(PendingClickPoint.x, PendingClickPoint.y));
      }
      return 0;
    case WM_INITMENU:
      if (HelpCursorMode) {
        if (HelpCursor) SetCursor(HelpCursor);
        return 0;
      }
      // Sent for the menu bar as a whole, so the train and itinerary menus and the marks are
      // rebuilt before a popup opens.
      if (reinterpret_cast<HMENU>(wParam) == GetMenu(hwnd)) {
        HMENU menu = GetMenu(hwnd);
        EnableMenuItem(menu, CMD_BG_CLIPBOARD,
                       MF_BYCOMMAND | (IsClipboardFormatAvailable(CF_BITMAP) ? MF_ENABLED : MF_GRAYED));
        BuildTrainMenus();
        BuildItineraryMenus();
        UpdateModeMenus(menu);
        DrawMenuBar(hwnd);
      }
      return 0;
    case WM_MENUSELECT: {
      const UINT flags = HIWORD(wParam);
      // Flags of 0xFFFF with no menu handle are how Windows reports that the menu has closed. That
      // case, and popups, separators and the system menu, leave 0 for no item.
      const bool closing = flags == 0xFFFF && !lParam;
      LastMenuItemId = (!closing && MenuIdle && !(flags & (MF_POPUP | MF_SEPARATOR | MF_SYSMENU))) ? LOWORD(wParam) : 0;
      return 0;
    }
    case WM_ENTERIDLE:
      MenuIdle = TRUE;
      return 0;
    case WM_LBUTTONDOWN:
      OnLeftDown(hwnd, lParam);
      return 0;
    case WM_LBUTTONUP:
      MenuIdle = FALSE;
      MouseButtonDown = FALSE;
      return 0;
    case WM_RBUTTONDOWN:
      OnRightDown(hwnd, lParam);
      return 0;
    case WM_RBUTTONUP:
      OnRightUp(hwnd, lParam);
      return 0;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
      return OnPalette(hwnd, msg, wParam);
    case UM_CHILD_CLOSED:
      OnChildClosed(hwnd, wParam);
      return 0;
    case UM_DELAYED_CLICK:
      OnDelayedClick(hwnd, lParam);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}
