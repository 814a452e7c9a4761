// A window with a frame, a child window and scroll bars, for looking at the
// window manager under either presenter.
//
//   wm_demo                 runs until the window is closed
//   wm_demo --bmp out.bmp   paints once, writes the screen as a BMP, ends
//   wm_demo --seconds N     ends by itself after N seconds
// Every click in the main window's client area is reported on stdout.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "test/test_gdi.h"

namespace {

HWND g_main, g_panel;
int g_scroll_y = 0;
POINT g_last_click{-1, -1};

void paint_main(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT c;
  GetClientRect(hwnd, &c);
  HPEN grid = CreatePen(PS_SOLID, 1, RGB(200, 200, 220));
  HGDIOBJ old = SelectObject(dc, grid);
  for (int x = 0; x < c.right; x += 20) {
    MoveToEx(dc, x, 0, nullptr);
    LineTo(dc, x, c.bottom);
  }
  for (int y = -(g_scroll_y % 20); y < c.bottom; y += 20) {
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, c.right, y);
  }
  SelectObject(dc, old);
  DeleteObject(grid);
  SetBkMode(dc, TRANSPARENT);
  char line[64];
  snprintf(line, sizeof line, "Scrolled to %d", g_scroll_y);
  TextOutA(dc, 10, 10, line, static_cast<int>(strlen(line)));
  if (g_last_click.x >= 0) {
    HBRUSH mark = CreateSolidBrush(RGB(220, 0, 0));
    RECT m{g_last_click.x - 4, g_last_click.y - 4, g_last_click.x + 5, g_last_click.y + 5};
    FillRect(dc, &m, mark);
    DeleteObject(mark);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK main_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: paint_main(hwnd); return 0;
    case WM_LBUTTONDOWN:
      g_last_click = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      printf("click %d %d\n", static_cast<int>(g_last_click.x), static_cast<int>(g_last_click.y));
      fflush(stdout);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_VSCROLL: {
      int pos = g_scroll_y;
      switch (LOWORD(wp)) {
        case SB_LINEUP: pos -= 10; break;
        case SB_LINEDOWN: pos += 10; break;
        case SB_PAGEUP: pos -= 100; break;
        case SB_PAGEDOWN: pos += 100; break;
        case SB_THUMBTRACK: pos = HIWORD(wp); break;
        default: return 0;
      }
      int lo, hi;
      GetScrollRange(hwnd, SB_VERT, &lo, &hi);
      pos = pos < lo ? lo : pos > hi ? hi : pos;
      if (pos != g_scroll_y) {
        ScrollWindow(hwnd, 0, g_scroll_y - pos, nullptr, nullptr);
        g_scroll_y = pos;
        SetScrollPos(hwnd, SB_VERT, pos, TRUE);
        UpdateWindow(hwnd);
      }
      return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

LRESULT CALLBACK panel_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 8, 8, "Child window", 12);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR cmd, int show) {
  std::string args = cmd ? cmd : "";
  std::string bmp;
  int seconds = 0;
  if (auto p = args.find("--bmp "); p != std::string::npos) bmp = args.substr(p + 6);
  if (auto p = args.find("--seconds "); p != std::string::npos) seconds = atoi(args.c_str() + p + 10);

  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = main_proc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "DemoMain";
  RegisterClassA(&wc);
  wc.lpfnWndProc = panel_proc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "DemoPanel";
  RegisterClassA(&wc);

  g_main = CreateWindowExA(0, "DemoMain", "Window manager demo", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 60, 40, 640,
                           480, nullptr, nullptr, inst, nullptr);
  SetScrollRange(g_main, SB_VERT, 0, 400, FALSE);
  SetScrollRange(g_main, SB_HORZ, 0, 100, FALSE);
  g_panel = CreateWindowExA(WS_EX_DLGMODALFRAME, "DemoPanel", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 300, 150, 180,
                            90, g_main, reinterpret_cast<HMENU>(1), inst, nullptr);
  ShowWindow(g_main, show);
  UpdateWindow(g_main);
  if (!bmp.empty()) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    bool ok = plat::test::write_bmp(plat::test::read_screen(), bmp);
    return ok ? 0 : 1;
  }
  if (seconds > 0) SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, nullptr);
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0)) {
    if (m.message == WM_TIMER && !m.hwnd) DestroyWindow(g_main);
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return static_cast<int>(m.wParam);
}
