// Helpers for the GDI tests: memory DCs with a colour bitmap, pixel access.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "test/test_gdi.h"

namespace gditest {

// A memory DC with a width x height 32-bit bitmap selected, filled with fill.
struct MemDC {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  int w = 0, h = 0;
  MemDC(int width, int height, COLORREF fill = RGB(0, 0, 0), bool mono = false) : w(width), h(height) {
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
    old = SelectObject(dc, bmp);
    RECT r{0, 0, width, height};
    HBRUSH b = CreateSolidBrush(fill);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~MemDC() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  MemDC(const MemDC&) = delete;
  MemDC& operator=(const MemDC&) = delete;
  COLORREF px(int x, int y) const { return GetPixel(dc, x, y); }
  plat::test::Pixels pixels() const { return plat::test::read_dc(dc); }
  void fill(const std::function<COLORREF(int, int)>& f) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) SetPixel(dc, x, y, f(x, y));
  }
};

}  // namespace gditest
