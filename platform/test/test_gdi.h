// Reading pixels of DCs, bitmaps and the screen; writing them as BMP.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plat::test {

// Pixels as COLORREF values (0x00BBGGRR), rows top-down.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> px;
  COLORREF at(int x, int y) const { return px[size_t(y) * width + x]; }
  bool empty() const { return px.empty(); }
};

// What a DC draws on: the selected bitmap of a memory DC, the screen for
// the screen DC, and for a window DC the screen from the window's origin to
// the far corner of its visible part.
Pixels read_dc(HDC hdc);
Pixels read_bitmap(HBITMAP hbm);
Pixels read_screen();
// A part of any of them (clipped to it).
Pixels crop(const Pixels& p, const RECT& r);

// Makes the screen report a 256-colour palette device (RC_PALETTE,
// SIZEPALETTE 256, NUMRESERVED 20, a system palette that RealizePalette
// fills) so that palette code paths can be tested; pixels stay true-colour.
void set_palette_display(bool on);

// Writes a 24-bit bottom-up BMP file; false on a write error.
bool write_bmp(const Pixels& p, const std::string& path);

// Screenshots of the tests: when KOLV_SCREENSHOT_DIR names a folder, the
// picture is written there as `name` (a BMP file); otherwise nothing is
// written. False only when a write was asked for and failed.
bool save_screenshot(const Pixels& p, const std::string& name);

// Pixels that differ between two images of one size (all of them when the
// sizes differ), and how many pixels of p inside r (whole image when null)
// have colour c.
int count_diff(const Pixels& a, const Pixels& b);
int count_color(const Pixels& p, COLORREF c, const RECT* r = nullptr);
// The bounding box of the pixels that are not c (empty when none).
RECT bounds_not(const Pixels& p, COLORREF c);

}  // namespace plat::test
