/*
 * Runs a popup palette of element buttons from which a symbol is picked and carried to the layout
 * as the mouse cursor. A press on a button fills CellEditBuffer, builds a cursor from it and
 * confines the pointer to the main window; the placing ends when the pointer returns to the
 * palette after being over the layout, or when the palette is destroyed. Painting and hit testing
 * share one button list and one grid of pitches, so they must change together. The placing flags
 * are shared with the main window, partly through MainHooks.
 */
#include "display/symbol_panel.h"

#include <iterator>

#include "display/cell_draw.h"
#include "display/dib.h"
#include "display/graphics.h"
#include "model/cell_edit.h"
#include "model/config.h"
#include "model/tables.h"
#include "resources/ids.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/startup.h"

BOOL SymbolPanelCapture = FALSE;
BOOL SymbolPanelMoving = FALSE;
BOOL SymbolBeingPlaced = FALSE;
BOOL SymbolPlaced = FALSE;
BOOL SymbolOverMain = FALSE;

void ResetSymbolPanelState() {
  SymbolPanelCapture = SymbolPanelMoving = FALSE;
  SymbolBeingPlaced = SymbolPlaced = SymbolOverMain = FALSE;
}

namespace {

constexpr const char* PanelClass = "Symbols";
constexpr int HELP_SYMBOLS = 219;

// Element types in reading order, row by row. The French set puts twelve types where the generic
// one has eight, giving 40 entries against 36; a change in length also needs SymbolRows changed.
const BYTE GenericButtons[] = {2,  6,  29, 14, 1,  15, 16, 4,  9,  7,  8,  28, 25, 26, 5,  11, 3,  19,
                               21, 23, 18, 20, 22, 24, 27, 42, 43, 17, 10, 44, 45, 0,  46, 47, 48, 0};
const BYTE FrenchButtons[] = {2,  6,  29, 14, 1,  15, 16, 4,  9,  7,  8,  28, 25, 26, 5,  11, 30, 31, 36, 37,
                              32, 33, 38, 39, 34, 35, 40, 41, 27, 42, 43, 17, 10, 44, 45, 0,  46, 47, 48, 0};

POINT MoveStart = {};  // screen point of the caption press

BOOL French() { return Parameters.FrenchSymbols != 0; }

// The window's outer size is the button area plus frame, caption and menu bar, since
// CreateWindowEx and SetWindowPos take outer sizes.
int OuterWidth() { return 138 + GetSystemMetrics(SM_CXDLGFRAME) + GetSystemMetrics(SM_CXBORDER); }
int OuterHeight(BOOL french) {
  return SYMBOL_PITCH * SymbolRows(french) + 8 + GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYDLGFRAME) +
         GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYCAPTION);
}

// Gives null while the bitmap table is absent or for a type outside it. The level crossing shows
// its picture at second index 2, the others the one at 0.
const PackedDib* ButtonImage(BYTE type) {
  if (!ElementBitmapTable || type >= ELEMENT_TYPES) return nullptr;
  return ElementBitmapTable[type][type == ET_LEVEL_CROSSING ? 2 : 0][0];
}

// A missing pen falls back to the stock black one. The old pen is put back, so callers keep their
// own selection; LineTo leaves out the end point.
void Line(HDC dc, HPEN pen, int x0, int y0, int x1, int y1) {
  HGDIOBJ old = SelectObject(dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(BLACK_PEN));
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  // The palette must be selected and realized before anything is drawn, so that the symbols'
  // colours map to it.
  HPALETTE oldPalette = ProgramPalette ? SelectPalette(dc, ProgramPalette, FALSE) : nullptr;
  if (ProgramPalette) RealizePalette(dc);
  RECT r;
  GetClientRect(hwnd, &r);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  // The first brush and pen replaced are kept until the end; the ones selected in between are not
  // saved, as only these two have to return before EndPaint.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  // White along the top and left and grey along the bottom and right make the panel look raised;
  // the buttons below use the reverse and look sunken.
  Line(dc, WhitePen, 1, r.bottom - 2, 1, 1);
  Line(dc, WhitePen, 1, 1, r.right - 1, 1);
  Line(dc, GreyPen, 1, r.bottom - 2, r.right - 2, r.bottom - 2);
  Line(dc, GreyPen, r.right - 2, 1, r.right - 2, r.bottom - 1);
  int count = 0;
  const BYTE* buttons = SymbolButtons(French(), &count);
  for (int k = 0; k < count; ++k) {
    const int x0 = 4 + SYMBOL_PITCH * (k % SYMBOL_COLUMNS), y0 = 4 + SYMBOL_PITCH * (k / SYMBOL_COLUMNS);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    // Rectangle leaves out its right and bottom edges, so a button covers x0 - 1 to x0 + 29 and y0
    // to y0 + 30, 31 pixels each way. SymbolButtonAt has to follow these positions.
    Rectangle(dc, x0 - 1, y0, x0 + 30, y0 + 31);
    Line(dc, GreyPen, x0, y0 + 1, x0, y0 + 30);
    Line(dc, GreyPen, x0, y0 + 1, x0 + 29, y0 + 1);
    Line(dc, WhitePen, x0, y0 + 29, x0 + 29, y0 + 29);
    Line(dc, WhitePen, x0 + 28, y0 + 1, x0 + 28, y0 + 30);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SelectObject(dc, LightGreyPen ? static_cast<HGDIOBJ>(LightGreyPen) : GetStockObject(BLACK_PEN));
    // The light frame goes down before the symbol, so the symbol is drawn over it.
    Rectangle(dc, x0 + 4, y0 + 5, x0 + 26, y0 + 27);
    DrawDibTransparent(dc, ButtonImage(buttons[k]), x0 + 1, y0 + 2);
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
  EndPaint(hwnd, &ps);
}

// The two parameters are kept opposite. The sets differ in rows, so the window's height changes
// with the choice while its position and width stay.
void ChooseSet(HWND hwnd, BOOL french) {
  Parameters.FrenchSymbols = french;
  Parameters.GenericSymbols = !french;
  RECT r;
  GetWindowRect(hwnd, &r);
  SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, OuterHeight(french), SWP_NOMOVE | SWP_NOZORDER);
  InvalidateRect(hwnd, nullptr, TRUE);
  // The working file carries the choice with the layout; the master file keeps it
  // for the next start, when the working file is made anew from it.
  const char* text = french ? "FRANCE" : "GENERIC";
  WritePrivateProfileStringA("PARAMETERS", "SIGNALS", text, WorkIniPath);
  WritePrivateProfileStringA("PARAMETERS", "SIGNALS", text, MainIniPath);
}

// Makes the pressed button's element the current tool. A press between buttons returns before
// anything is changed.
void PickButton(HWND hwnd, int x, int y) {
  int count = 0;
  const BYTE* buttons = SymbolButtons(French(), &count);
  const int k = SymbolButtonAt(x, y, French());
  if (k < 0) return;
  CellEditRecord& tool = CellEditBuffer;
  tool.elementType = buttons[k];
  tool.elementKind = GetElemKind(tool.elementType);
  // The tool starts unrotated, with state and label from the template cell, so nothing of the
  // previously edited cell's values for these fields carries over.
  tool.orientation = 0;
  tool.state = ElementTemplateCell.state;
  tool.label = ElementTemplateCell.label;
  SymbolPlaced = FALSE;
  SymbolOverMain = FALSE;
  SymbolBeingPlaced = TRUE;
  // The cursor is drawn from CellEditBuffer, so the tool must be filled in by now.
  RemakeSymbolCursor();
  ShowHint(IDS_HINT_PLACE_TRAIN);
  RECT clip;
  if (MainWindow && GetWindowRect(MainWindow, &clip)) {
    // Keeps the pointer off the window's left, right and bottom edges: a window from 0 to 800
    // across allows 4 to 774. The confinement holds for the whole screen until EndSymbolPlacing
    // lifts it.
    clip.left += 4;
    clip.right -= 26;
    clip.bottom -= 26;
    ClipCursor(&clip);
  }
  (void)hwnd;
}

void OnLeftDown(HWND hwnd, LPARAM lParam) {
  // In help mode the press only asks for help: the mode ends and no symbol is picked.
  if (HelpCursorMode) {
    HelpCursorMode = 0;
    ShowHelpContext(HELP_SYMBOLS);
    return;
  }
  if (!SymbolPanelCapture) {
    SetCapture(hwnd);
    BringWindowToTop(hwnd);
    SymbolPanelCapture = TRUE;
  }
  // The coordinates are signed; without the SHORT cast a y of -12 would arrive as 65524 and the
  // caption test below would fail.
  const int x = SHORT(LOWORD(lParam)), y = SHORT(HIWORD(lParam));
  if (y < 0) {  // under the capture a press in the caption comes with a point above the client area
    SymbolPanelMoving = TRUE;
    GetCursorPos(&MoveStart);
    return;
  }
  PickButton(hwnd, x, y);
}

void OnMouseMove(HWND hwnd) {
  if (!SymbolPanelMoving) return;
  // Works in screen coordinates, because client coordinates shift along with the window being
  // moved.
  POINT now;
  GetCursorPos(&now);
  RECT r;
  GetWindowRect(hwnd, &r);
  SetWindowPos(hwnd, nullptr, r.left + now.x - MoveStart.x, r.top + now.y - MoveStart.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The next step is measured from here: from (100, 100) to (107, 98) the window goes 7 right and
  // 2 up, and that distance must not be added again.
  MoveStart = now;
}

// TRUE means the cursor is set and the message is finished; FALSE lets DefWindowProc choose it.
// The help context is noted in either case.
BOOL OnSetCursor(HWND hwnd, LPARAM lParam) {
  HelpContextId = HELP_SYMBOLS;
  if (HelpCursorMode) return FALSE;
  if (LOWORD(lParam) == HTCAPTION && HandCursor) {
    SetCursor(HandCursor);
    return TRUE;
  }
  // Back on the panel after being over the layout, so the placing is over. Old hints are closed
  // first, since ending may show a new one, and that only if a device was placed.
  if (SymbolBeingPlaced && SymbolOverMain) {
    CloseHints();
    EndSymbolPlacing(SymbolPlaced && ToolIsPanelDevice());
    return FALSE;
  }
  // The dragged symbol stays until the pointer has been over the layout.
  if (SymbolBeingPlaced && MainCurrentCursor && MainCurrentCursor != MainDefaultCursor) {
    SetCursor(MainCurrentCursor);
    return TRUE;
  }
  (void)hwnd;
  return FALSE;
}

}  // namespace

const BYTE* SymbolButtons(BOOL french, int* count) {
  *count = french ? int(std::size(FrenchButtons)) : int(std::size(GenericButtons));
  return french ? FrenchButtons : GenericButtons;
}

// Rows times SYMBOL_COLUMNS must cover the whole button list, or its last buttons could not be
// hit.
int SymbolRows(BOOL french) { return french ? 10 : 9; }

int SymbolButtonAt(int x, int y, BOOL french) {
  int count = 0;
  SymbolButtons(french, &count);
  int column = -1, row = -1;
  // Both ends of each band count as inside; a point in the gaps leaves column or row at -1 and
  // hits nothing. The first row takes y from 4 to 35.
  for (int c = 0; c < SYMBOL_COLUMNS; ++c)
    if (x >= SYMBOL_PITCH * (c + 1) - 30 && x <= SYMBOL_PITCH * (c + 1)) column = c;
  for (int r = 0; r < SymbolRows(french); ++r)
    if (y >= 4 + SYMBOL_PITCH * r && y <= 35 + SYMBOL_PITCH * r) row = r;
  if (column < 0 || row < 0) return -1;
  const int k = row * SYMBOL_COLUMNS + column;
  // Guards the button array against a cell of the grid that has no entry.
  return k < count ? k : -1;
}

// Decides whether the double-click hint follows a placing from the panel. It accepts horns, which
// ToolIsMainDevice does not, while that one accepts the two detector curves.
BOOL ToolIsPanelDevice() {
  const BYTE type = CellEditBuffer.elementType, kind = GetElemKind(type);
  return type == ET_INDEP_DEVICE || type == ET_DETECTOR || type == ET_HORN_EXTERNAL || kind == EK_TURNOUT ||
         kind == EK_SIGNAL || kind == EK_HORN || kind == EK_LEVEL_CROSSING;
}

BOOL ToolIsMainDevice() {
  const BYTE type = CellEditBuffer.elementType, kind = GetElemKind(type);
  return type == ET_DETECTOR || type == ET_INDEP_DEVICE || type == ET_DETECTOR_CURVE ||
         type == ET_DETECTOR_CURVE_OTHER || kind == EK_SIGNAL || kind == EK_TURNOUT || kind == EK_LEVEL_CROSSING;
}

namespace {

// The main window's current cursor, destroyed unless it is one of the loaded ones.
void DropCurrentCursor() {
  HCURSOR c = MainCurrentCursor;
  // The global is pointed at the default before the old cursor is destroyed, so it never holds a
  // dead handle. Loaded cursors are spared because they are used again.
  MainCurrentCursor = MainDefaultCursor;
  if (c && c != MainDefaultCursor && c != HelpCursor && c != HandCursor && c != InfoCursor) DestroyCursor(c);
}

}  // namespace

void RemakeSymbolCursor() {
  const CellEditRecord& tool = CellEditBuffer;
  HCURSOR made = nullptr;
  // Type and orientation index the table directly, so both are checked first. If no cursor can be
  // made, the default one takes over.
  if (ElementBitmapTable && tool.elementType < ELEMENT_TYPES && tool.orientation < ORIENTATIONS)
    made = MakeDragCursor(ElementBitmapTable[tool.elementType][0][tool.orientation]);
  DropCurrentCursor();
  if (made) MainCurrentCursor = made;
  SetCursor(MainCurrentCursor ? MainCurrentCursor : LoadCursorA(nullptr, IDC_ARROW));
}

void EndSymbolPlacing(BOOL hintDevice) {
  if (hintDevice) ShowTimedHint(IDS_HINT_DOUBLE_CLICK);
  // Lifts the confinement set by PickButton; without this the pointer would stay locked inside the
  // main window's area.
  ClipCursor(nullptr);
  DropCurrentCursor();
  SetCursor(MainDefaultCursor ? MainDefaultCursor : LoadCursorA(nullptr, IDC_ARROW));
  SymbolBeingPlaced = FALSE;
  SymbolOverMain = FALSE;
}

void ConnectSymbolPanel() {
  MainHooks.symbolPlacing = []() -> BOOL { return SymbolBeingPlaced; };
  // The main window has put its cursor back already.
  MainHooks.dropSymbol = [] { SymbolBeingPlaced = SymbolOverMain = FALSE; };
}

// Registers the class once per run; after a failed registration the next call tries again.
HWND CreateSymbolPanel(HINSTANCE instance, HWND mainWindow) {
  static BOOL registered = FALSE;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = SymbolsWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = PanelClass;
    registered = RegisterClassA(&wc) != 0;
    if (!registered) return nullptr;
  }
  HMENU menu = LoadMenuA(ResourceInstance, "SymbolMenu");
  char title[64] = "";
  LoadStringA(ResourceInstance, IDS_SYMBOLS_TITLE, title, sizeof title);
  POINT at{5, 5};
  // The panel is a popup and is positioned on the screen, so the point 5, 5 inside the main window
  // is converted.
  ClientToScreen(mainWindow, &at);
  HWND panel = CreateWindowExA(0, PanelClass, title, WS_POPUP | WS_CAPTION | WS_DLGFRAME | WS_SYSMENU | WS_VISIBLE,
                               at.x, at.y, OuterWidth(), OuterHeight(French()), mainWindow, menu, instance, nullptr);
  if (!panel) {
    // A created window owns its menu and destroys it; only when creation fails is the menu still
    // ours to release.
    if (menu) DestroyMenu(menu);
    return nullptr;
  }
  // A new visible popup takes the activation, so the keyboard focus is handed back to the main
  // window.
  if (mainWindow) SetFocus(mainWindow);
  return panel;
}

LRESULT CALLBACK SymbolsWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      // Only the move entry stays in the system menu.
      HMENU system = GetSystemMenu(hwnd, FALSE);
      for (UINT id : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, SC_CLOSE, SC_NEXTWINDOW, SC_PREVWINDOW,
                      SC_TASKLIST, SC_KEYMENU, SC_HOTKEY})
        DeleteMenu(system, id, MF_BYCOMMAND);
      // Removes what the ids above did not catch, such as separators. It runs from the end because
      // each deletion shifts the entries after it.
      for (int pos = GetMenuItemCount(system) - 1; pos >= 0; --pos)
        if (GetMenuItemID(system, pos) != SC_MOVE) DeleteMenu(system, UINT(pos), MF_BYPOSITION);
      SymbolPanelCapture = SymbolPanelMoving = FALSE;
      return 0;
    }
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // Only the move of the system menu is offered (the caption's boxes and keys send the others).
      if ((wParam & 0xFFF0) != SC_MOVE && (wParam & 0xFFF0) != SC_HOTKEY) return 0;
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) == CMD_SYMBOLS_GENERIC || LOWORD(wParam) == CMD_SYMBOLS_FRANCE) {
        ChooseSet(hwnd, LOWORD(wParam) == CMD_SYMBOLS_FRANCE);
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
      OnLeftDown(hwnd, lParam);
      return 0;
    case WM_LBUTTONUP:
      SymbolPanelMoving = FALSE;
      // ReleaseCapture sends WM_CAPTURECHANGED before it returns, which clears the same flags;
      // doing so twice is harmless.
      if (SymbolPanelCapture) ReleaseCapture();
      SymbolPanelCapture = FALSE;
      return 0;
    case WM_CAPTURECHANGED:
      // Another window may take the capture with the button still down; the move must end here, or
      // the panel would go on following the pointer.
      SymbolPanelCapture = SymbolPanelMoving = FALSE;
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(hwnd);
      return 0;
    case WM_SETCURSOR:
      if (OnSetCursor(hwnd, lParam)) return TRUE;
      break;
    case WM_DESTROY:
      if (SymbolPanelWindow == hwnd) SymbolPanelWindow = nullptr;
      // A symbol still being carried is dropped, so that the pointer's confinement and the drag
      // cursor do not outlive the panel.
      if (SymbolBeingPlaced) EndSymbolPlacing(FALSE);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

