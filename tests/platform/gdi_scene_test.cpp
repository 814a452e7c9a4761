// A scene as the program draws one: a patterned layer, a grid, shapes,
// transparent 28 x 28 symbols, an RLE8 sprite, labels and an XOR frame,
// written as a BMP for a person to look at.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gdi/screen.h"
#include "tests/platform/gdi_fixture.h"

using gditest::MemDC;

namespace {

// A 28 x 28 symbol: a green disc with a dark rim on a black ground, and its
// mask (white where the ground shows through).
void make_symbol(HDC sym, HDC mask) {
  RECT all{0, 0, 28, 28};
  FillRect(sym, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
  HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
  HPEN rim = CreatePen(PS_SOLID, 2, RGB(0, 90, 0));
  HGDIOBJ ob = SelectObject(sym, green), op = SelectObject(sym, rim);
  Ellipse(sym, 4, 4, 24, 24);
  SelectObject(sym, ob);
  SelectObject(sym, op);
  DeleteObject(green);
  DeleteObject(rim);
  // Colour to mono: pixels equal to the symbol DC's background become 1.
  SetBkColor(sym, RGB(0, 0, 0));
  BitBlt(mask, 0, 0, 28, 28, sym, 0, 0, SRCCOPY);
}

// A 20 x 10 sprite as RLE8: a car body in index 2 with windows in 250, the
// ground skipped by deltas.
std::vector<BYTE> sprite_rle() {
  std::vector<BYTE> s;
  for (int y = 0; y < 10; ++y) {
    if (y == 0 || y == 9) {
      s.insert(s.end(), {0, 2, 0, 1});  // skip the row
      continue;
    }
    s.insert(s.end(), {0, 2, 2, 0});  // two pixels in
    if (y >= 3 && y <= 5)
      s.insert(s.end(), {3, 2, 4, 250, 2, 2, 4, 250, 3, 2});
    else
      s.insert(s.end(), {16, 2});
    s.insert(s.end(), {0, 0});
  }
  s.insert(s.end(), {0, 1});
  return s;
}

TEST(GdiScene, DrawsTheTestSceneAndWritesItAsBmp) {
  const int W = 320, H = 200;
  MemDC layer(W, H);

  // Background: the pattern brush tiled, then a light grey grid.
  BYTE bits[16];
  for (int y = 0; y < 8; ++y) {
    bits[2 * y] = BYTE(0x11 << (y % 4));
    bits[2 * y + 1] = 0;
  }
  HBITMAP pb = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH pattern = CreatePatternBrush(pb);
  DeleteObject(pb);
  SetTextColor(layer.dc, RGB(200, 190, 160));
  SetBkColor(layer.dc, RGB(230, 225, 205));
  RECT all{0, 0, W, H};
  FillRect(layer.dc, &all, pattern);
  const COLORREF ground_a = RGB(230, 225, 205), ground_b = RGB(200, 190, 160);
  HPEN grid = CreatePen(PS_SOLID, 1, RGB(192, 192, 192));
  HGDIOBJ oldpen = SelectObject(layer.dc, grid);
  for (int x = 19; x < W; x += 20) {
    MoveToEx(layer.dc, x, 0, nullptr);
    LineTo(layer.dc, x, H);
  }
  for (int y = 19; y < H; y += 20) {
    MoveToEx(layer.dc, 0, y, nullptr);
    LineTo(layer.dc, W, y);
  }

  // Shapes.
  HBRUSH red = CreateSolidBrush(RGB(200, 40, 40));
  HPEN black = (HPEN)GetStockObject(BLACK_PEN);
  SelectObject(layer.dc, black);
  HGDIOBJ oldbr = SelectObject(layer.dc, red);
  Rectangle(layer.dc, 10, 130, 60, 170);
  RoundRect(layer.dc, 70, 130, 130, 170, 12, 12);
  HBRUSH blue = CreateSolidBrush(RGB(40, 60, 200));
  SelectObject(layer.dc, blue);
  Ellipse(layer.dc, 140, 130, 200, 170);
  POINT arrow[] = {{210, 150}, {240, 130}, {240, 142}, {270, 142}, {270, 158}, {240, 158}, {240, 170}};
  SelectObject(layer.dc, GetStockObject(BLACK_BRUSH));
  Polygon(layer.dc, arrow, 7);
  SelectObject(layer.dc, oldbr);

  // Transparent symbols: AND the mask (its 1 bits keep the ground), then
  // OR the symbol (black adds nothing).
  MemDC sym(28, 28);
  MemDC mask(28, 28, RGB(0, 0, 0), true);
  make_symbol(sym.dc, mask.dc);
  SetTextColor(layer.dc, RGB(0, 0, 0));
  SetBkColor(layer.dc, RGB(255, 255, 255));
  for (int i = 0; i < 4; ++i) {
    int x = 16 + 20 * i, y = 16;
    BitBlt(layer.dc, x, y, 28, 28, mask.dc, 0, 0, SRCAND);
    BitBlt(layer.dc, x, y, 28, 28, sym.dc, 0, 0, SRCPAINT);
  }
  // The SRCINVERT form: XOR, AND the mask, XOR again.
  BitBlt(layer.dc, 116, 16, 28, 28, sym.dc, 0, 0, SRCINVERT);
  BitBlt(layer.dc, 116, 16, 28, 28, mask.dc, 0, 0, SRCAND);
  BitBlt(layer.dc, 116, 16, 28, 28, sym.dc, 0, 0, SRCINVERT);

  // An RLE8 sprite, twice, with the ground showing through its skips.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD c[256];
  } info{};
  info.h.biSize = sizeof(BITMAPINFOHEADER);
  info.h.biWidth = 20;
  info.h.biHeight = 10;
  info.h.biPlanes = 1;
  info.h.biBitCount = 8;
  info.h.biCompression = BI_RLE8;
  std::vector<BYTE> rle = sprite_rle();
  info.h.biSizeImage = DWORD(rle.size());
  info.c[2] = RGBQUAD{0, 128, 0, 0};
  info.c[250] = RGBQUAD{0, 255, 0, 0};
  auto* bi = reinterpret_cast<BITMAPINFO*>(&info);
  SetDIBitsToDevice(layer.dc, 170, 25, 20, 10, 0, 0, 0, 10, rle.data(), bi, DIB_RGB_COLORS);
  StretchDIBits(layer.dc, 200, 15, 60, 30, 0, 0, 20, 10, rle.data(), bi, DIB_RGB_COLORS, SRCCOPY);

  // Labels in the 7 x 14 font.
  HFONT font = CreateFontA(14, 7, 0, 0, 100, 0, 0, 0, ANSI_CHARSET, OUT_RASTER_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, FIXED_PITCH, "Courier New");
  HGDIOBJ oldfont = SelectObject(layer.dc, font);
  SetBkMode(layer.dc, TRANSPARENT);
  SetTextColor(layer.dc, RGB(0, 0, 128));
  TextOutA(layer.dc, 12, 60, "Section 12", 10);
  SetBkMode(layer.dc, OPAQUE);
  SetBkColor(layer.dc, RGB(255, 255, 160));
  SetTextColor(layer.dc, RGB(128, 0, 0));
  TextOutA(layer.dc, 12, 80, " 5 ", 3);
  SetBkMode(layer.dc, TRANSPARENT);
  RECT box{150, 60, 310, 110};
  FrameRect(layer.dc, &box, (HBRUSH)GetStockObject(BLACK_BRUSH));
  SetTextColor(layer.dc, RGB(0, 0, 0));
  DrawTextA(layer.dc, "&Centred text, a fairly long line that wraps", -1, &box, DT_CENTER | DT_WORDBREAK);
  HFONT sans = CreateFontA(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  SelectObject(layer.dc, sans);
  TextOutA(layer.dc, 12, 100, "Arial bold \x80 \xe9", 14);
  SelectObject(layer.dc, oldfont);

  // Copy to the screen and draw an XOR frame there, as the sizing loop does.
  plat::screen_resize(W, H);
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  BitBlt(screen, 0, 0, W, H, layer.dc, 0, 0, SRCCOPY);
  RECT f{140, 120, 280, 180};
  PatBlt(screen, f.left, f.top, f.right - f.left, 2, DSTINVERT);
  PatBlt(screen, f.left, f.bottom - 2, f.right - f.left, 2, DSTINVERT);
  PatBlt(screen, f.left, f.top + 2, 2, f.bottom - f.top - 4, DSTINVERT);
  PatBlt(screen, f.right - 2, f.top + 2, 2, f.bottom - f.top - 4, DSTINVERT);
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
  HGDIOBJ oh = SelectObject(screen, hatch);
  PatBlt(screen, 290, 130, 24, 40, PATINVERT);
  SelectObject(screen, oh);

  auto shot = plat::test::read_screen();
  EXPECT_TRUE(plat::test::save_screenshot(shot, "gdi_scene.bmp"));

  // What the picture must show.
  auto ground = [&](int x, int y) {
    COLORREF c = shot.at(x, y);
    return c == ground_a || c == ground_b;
  };
  EXPECT_EQ(shot.at(16 + 14, 30), RGB(0, 200, 0));        // a symbol's centre
  EXPECT_TRUE(ground(17, 17));                             // its corner shows the ground
  EXPECT_EQ(shot.at(116 + 14, 30), RGB(0, 200, 0));       // the SRCINVERT form
  EXPECT_TRUE(ground(117, 17));
  EXPECT_EQ(shot.at(170 + 5, 25 + 2), RGB(0, 128, 0));    // the sprite body
  EXPECT_EQ(shot.at(170 + 5, 25 + 5), RGB(0, 255, 0));    // a window
  EXPECT_TRUE(ground(170 + 0, 25 + 4));                     // skipped by a delta
  EXPECT_TRUE(ground(170 + 10, 25 + 0));                    // a skipped row
  EXPECT_EQ(shot.at(141, 150), layer.px(141, 150) ^ 0xFFFFFFu);  // the XOR frame
  EXPECT_GT(plat::test::count_color(plat::test::crop(shot, RECT{12, 60, 82, 74}), RGB(0, 0, 128)), 30);

  DeleteDC(screen);
  DeleteObject(hatch);
  DeleteObject(font);
  DeleteObject(sans);
  SelectObject(layer.dc, oldpen);
  DeleteObject(grid);
  DeleteObject(red);
  DeleteObject(blue);
  DeleteObject(pattern);
}

}  // namespace
