// What the window manager does to screen pixels, on top of the GDI's screen
// surface and window DCs. None of these is called with mu() held.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "user/rects.h"

namespace plat::wm {

struct PixelMove {
  Rects dst;  // screen area that receives pixels
  int dx = 0, dy = 0;  // from (x - dx, y - dy)
};
// All moves read the screen as it was before any of them.
void px_move(const std::vector<PixelMove>& moves);
void px_fill(const Rects& area, COLORREF colour);
void px_resize(int width, int height);
// Solid or checkered fills, in order, clipped to an area (screen coordinates).
struct PxOp {
  RECT r;
  COLORREF a;
  COLORREF b;
  bool checker = false;
};
void px_paint(const std::vector<PxOp>& ops, const Rects& clip);
// FillRect through a DC with a class brush (COLOR_x + 1 allowed).
void px_fill_dc(HDC hdc, const RECT& r, HBRUSH brush);
// Caption text in a window DC, in window coordinates.
void px_caption_text(HWND hwnd, const RECT& r, const char* text, COLORREF colour, bool small);
// Tells the presenter that screen pixels changed.
void px_changed(const Rects& area);

HDC px_window_dc(HWND hwnd, bool client);
BOOL px_release_dc(HDC hdc);
HWND px_dc_window(HDC hdc);
// Limits a window DC to an area in the DC's own coordinates; clear lifts it.
void px_clear_clip(HDC hdc);
void px_paint_clip(HDC hdc, const Rects& area);

// Installs the window manager's visible-region query into the GDI.
void px_install();

}  // namespace plat::wm
