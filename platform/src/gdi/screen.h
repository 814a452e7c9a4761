// Where the GDI meets the window manager: the one screen surface that every
// top-level window is composed on, and the device contexts of windows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace plat {

// 32 bits per pixel, 0x00RRGGBB, rows top-down, stride == width.
struct ScreenSurface {
  int width = 0;
  int height = 0;
  uint32_t* pixels = nullptr;
};

// Held by every writer of the screen while it draws.
std::recursive_mutex& screen_mutex();
ScreenSurface screen_surface();      // valid while screen_mutex() is held
void screen_resize(int width, int height);

// The window manager tells the GDI where a window draws: the origin of its
// window or client area and the visible parts, in screen coordinates.
struct WindowDrawArea {
  POINT origin{};
  std::vector<RECT> visible;
};
// Called by every draw on a window DC before the GDI takes screen_mutex(), so
// the window manager may take its own lock inside; false: the window is gone
// and nothing is drawn. Without a query a window DC draws nowhere.
using WindowAreaQuery = bool (*)(HWND hwnd, bool client, WindowDrawArea* out);
void set_window_area_query(WindowAreaQuery query);

// A DC that draws into a window (client or whole window) on the screen.
HDC create_window_dc(HWND hwnd, bool client);
BOOL delete_window_dc(HDC hdc);
HWND window_of_dc(HDC hdc);
// Further clip for painting (the update region), in the DC's coordinates;
// empty clears it.
void set_window_dc_paint_clip(HDC hdc, const std::vector<RECT>& rects);

// The whole screen as a DC (GetDC(NULL)); delete_window_dc releases it too.
HDC create_screen_dc();

// Told of every screen rectangle a draw changed, so the presenter can show it.
// Called after the GDI has released screen_mutex().
using ScreenChanged = void (*)(const RECT& rect);
void set_screen_changed(ScreenChanged callback);

// System colours, for brushes given as COLOR_xxx + 1. The window manager may
// supply its own; without it the classic colours are used.
using SysColorQuery = COLORREF (*)(int index);
void set_sys_color_query(SysColorQuery query);
COLORREF sys_color(int index);

}  // namespace plat
