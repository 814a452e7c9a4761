// Blits: raster operations, monochrome/colour conversion, clipping.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "tests/platform/gdi_fixture.h"

using gditest::MemDC;

namespace {

// With pattern F0, source CC and destination AA in every channel, a ternary
// operation's result is its own index byte: the table below checks that the
// named operations mean what their names say, bit for bit.
constexpr COLORREF kP = RGB(0xF0, 0xF0, 0xF0), kS = RGB(0xCC, 0xCC, 0xCC), kD = RGB(0xAA, 0xAA, 0xAA);

struct RopCase {
  const char* name;
  DWORD rop;
  std::function<uint8_t(uint8_t p, uint8_t s, uint8_t d)> f;
};

TEST(GdiBlit, EachRasterOperationOnEveryBitCombination) {
  const RopCase cases[] = {
      {"SRCCOPY", SRCCOPY, [](uint8_t, uint8_t s, uint8_t) { return s; }},
      {"SRCPAINT", SRCPAINT, [](uint8_t, uint8_t s, uint8_t d) { return uint8_t(s | d); }},
      {"SRCAND", SRCAND, [](uint8_t, uint8_t s, uint8_t d) { return uint8_t(s & d); }},
      {"SRCINVERT", SRCINVERT, [](uint8_t, uint8_t s, uint8_t d) { return uint8_t(s ^ d); }},
      {"SRCERASE", SRCERASE, [](uint8_t, uint8_t s, uint8_t d) { return uint8_t(s & ~d); }},
      {"NOTSRCCOPY", NOTSRCCOPY, [](uint8_t, uint8_t s, uint8_t) { return uint8_t(~s); }},
      {"NOTSRCERASE", NOTSRCERASE, [](uint8_t, uint8_t s, uint8_t d) { return uint8_t(~(s | d)); }},
      {"MERGECOPY", MERGECOPY, [](uint8_t p, uint8_t s, uint8_t) { return uint8_t(p & s); }},
      {"MERGEPAINT", MERGEPAINT, [](uint8_t, uint8_t s, uint8_t d) { return uint8_t(~s | d); }},
      {"PATCOPY", PATCOPY, [](uint8_t p, uint8_t, uint8_t) { return p; }},
      {"PATPAINT", PATPAINT, [](uint8_t p, uint8_t s, uint8_t d) { return uint8_t(p | ~s | d); }},
      {"PATINVERT", PATINVERT, [](uint8_t p, uint8_t, uint8_t d) { return uint8_t(p ^ d); }},
      {"DSTINVERT", DSTINVERT, [](uint8_t, uint8_t, uint8_t d) { return uint8_t(~d); }},
      {"BLACKNESS", BLACKNESS, [](uint8_t, uint8_t, uint8_t) { return uint8_t(0); }},
      {"WHITENESS", WHITENESS, [](uint8_t, uint8_t, uint8_t) { return uint8_t(0xFF); }},
      // Two of the other ternary operations: DSPDxax and PSDPxax.
      {"0xE20746", 0x00E20746, [](uint8_t p, uint8_t s, uint8_t d) { return uint8_t((s & p) | (~s & d)); }},
      {"0xB8074A", 0x00B8074A, [](uint8_t p, uint8_t s, uint8_t d) { return uint8_t((s & d) | (~s & p)); }},
  };
  MemDC src(3, 2, kS);
  HBRUSH pat = CreateSolidBrush(kP);
  for (const auto& c : cases) {
    MemDC dst(3, 2, kD);
    HGDIOBJ old = SelectObject(dst.dc, pat);
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 3, 2, src.dc, 0, 0, c.rop)) << c.name;
    uint8_t v = c.f(0xF0, 0xCC, 0xAA);
    EXPECT_EQ(dst.px(2, 1), RGB(v, v, v)) << c.name;
    EXPECT_EQ(uint8_t(c.rop >> 16), v) << c.name << ": constant and meaning differ";
    SelectObject(dst.dc, old);
  }
  // Every ternary code, through PatBlt-free BitBlt.
  for (int code = 0; code < 256; ++code) {
    MemDC dst(1, 1, kD);
    HGDIOBJ old = SelectObject(dst.dc, pat);
    BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, DWORD(code) << 16);
    EXPECT_EQ(dst.px(0, 0), RGB(code, code, code)) << "code " << code;
    SelectObject(dst.dc, old);
  }
  DeleteObject(pat);
}

TEST(GdiBlit, PatBltUsesTheBrushAndRefusesSourceOperations) {
  MemDC dst(4, 4, kD);
  HBRUSH pat = CreateSolidBrush(kP);
  HGDIOBJ old = SelectObject(dst.dc, pat);
  EXPECT_TRUE(PatBlt(dst.dc, 1, 1, 2, 2, PATINVERT));
  EXPECT_EQ(dst.px(1, 1), RGB(0x5A, 0x5A, 0x5A));
  EXPECT_EQ(dst.px(0, 0), kD);
  EXPECT_EQ(dst.px(3, 3), kD);
  EXPECT_FALSE(PatBlt(dst.dc, 0, 0, 4, 4, SRCCOPY));
  EXPECT_EQ(dst.px(0, 0), kD);
  // A negative extent covers the pixels before the start point.
  EXPECT_TRUE(PatBlt(dst.dc, 4, 4, -1, -1, BLACKNESS));
  EXPECT_EQ(dst.px(3, 3), RGB(0, 0, 0));
  EXPECT_EQ(dst.px(2, 2), RGB(0x5A, 0x5A, 0x5A));
  SelectObject(dst.dc, old);
  DeleteObject(pat);
}

TEST(GdiBlit, MonochromeToColourTakesTextAndBackgroundColours) {
  // 1 bits are white in a monochrome bitmap: row 0 = 1010 0000.
  const BYTE bits[] = {0xA0, 0x00, 0x50, 0x00};  // rows padded to 16 bits
  HBITMAP mono = CreateBitmap(4, 2, 1, 1, bits);
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mdc, mono);
  MemDC dst(4, 2, RGB(9, 9, 9));
  SetTextColor(dst.dc, RGB(255, 0, 0));
  SetBkColor(dst.dc, RGB(0, 0, 255));
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 2, mdc, 0, 0, SRCCOPY));
  const COLORREF text = RGB(255, 0, 0), bk = RGB(0, 0, 255);
  EXPECT_EQ(dst.px(0, 0), bk);  // a 1 bit
  EXPECT_EQ(dst.px(1, 0), text);
  EXPECT_EQ(dst.px(2, 0), bk);
  EXPECT_EQ(dst.px(3, 0), text);
  EXPECT_EQ(dst.px(0, 1), text);
  EXPECT_EQ(dst.px(1, 1), bk);

  // The transparent-symbol idiom: AND with a mask (black text, white
  // background keeps), then OR the symbol.
  MemDC scene(4, 1, RGB(10, 200, 30));
  SetTextColor(scene.dc, RGB(0, 0, 0));
  SetBkColor(scene.dc, RGB(255, 255, 255));
  BitBlt(scene.dc, 0, 0, 4, 1, mdc, 0, 0, SRCAND);
  EXPECT_EQ(scene.px(0, 0), RGB(10, 200, 30));
  EXPECT_EQ(scene.px(1, 0), RGB(0, 0, 0));
  SelectObject(mdc, old);
  DeleteDC(mdc);
  DeleteObject(mono);
}

TEST(GdiBlit, ColourToMonochromeMakesTheSourceBackgroundWhite) {
  MemDC src(3, 1, RGB(1, 2, 3));
  SetPixel(src.dc, 1, 0, RGB(200, 100, 50));
  SetPixel(src.dc, 2, 0, RGB(255, 255, 255));
  SetBkColor(src.dc, RGB(200, 100, 50));
  MemDC mono(3, 1, RGB(0, 0, 0), true);
  ASSERT_TRUE(BitBlt(mono.dc, 0, 0, 3, 1, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(mono.px(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(mono.px(1, 0), RGB(255, 255, 255));  // equal to the source's background
  EXPECT_EQ(mono.px(2, 0), RGB(0, 0, 0));        // white, but not the background
  BYTE bits[2] = {0, 0};
  EXPECT_EQ(GetBitmapBits(mono.bmp, 2, bits), 2);
  EXPECT_EQ(bits[0], 0x40);
}

TEST(GdiBlit, CompatibleBitmapOfAFreshMemoryDcIsMonochrome) {
  HDC mdc = CreateCompatibleDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(mdc, 8, 8);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(b, sizeof(bm), &bm), int(sizeof(bm)));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  HDC scr = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HBITMAP c = CreateCompatibleBitmap(scr, 1600, 1160);
  ASSERT_EQ(GetObjectA(c, sizeof(bm), &bm), int(sizeof(bm)));
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmWidth, 1600);
  EXPECT_EQ(bm.bmHeight, 1160);
  EXPECT_EQ(bm.bmWidthBytes, 6400);
  EXPECT_EQ(bm.bmPlanes, 1);
  EXPECT_EQ(GetDeviceCaps(scr, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(scr, PLANES), 1);
  EXPECT_EQ(GetDeviceCaps(scr, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_EQ(GetDeviceCaps(scr, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(scr, SIZEPALETTE), 0);
  EXPECT_EQ(GetDeviceCaps(scr, NUMCOLORS), -1);
  DeleteDC(scr);
  DeleteObject(b);
  DeleteObject(c);
  DeleteDC(mdc);
}

// A blit of a 10 x 10 source onto a 10 x 10 destination at many offsets:
// what has a source inside both bitmaps is copied, the rest stays.
TEST(GdiBlit, ClipsSourceAndDestinationAtEveryEdge) {
  struct Case { int x, y, w, h, xs, ys; };
  const Case cases[] = {
      {-3, 0, 10, 10, 0, 0}, {5, 0, 10, 10, 0, 0},  {0, -3, 10, 10, 0, 0}, {0, 7, 10, 10, 0, 0},
      {0, 0, 10, 10, -4, 0}, {0, 0, 10, 10, 6, 0},  {0, 0, 10, 10, 0, -2}, {0, 0, 10, 10, 0, 8},
      {2, 2, 30, 40, 3, 1},  {-20, -20, 5, 5, 0, 0}, {0, 0, 10, 10, 50, 50}, {-5, -5, 30, 30, -7, 3},
  };
  auto srcpx = [](int x, int y) { return RGB(10 + x, 20 + y, 99); };
  MemDC src(10, 10);
  src.fill(srcpx);
  for (const Case& c : cases) {
    MemDC dst(10, 10, RGB(1, 1, 1));
    BitBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.xs, c.ys, SRCCOPY);
    auto p = dst.pixels();
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        int sx = x - c.x + c.xs, sy = y - c.y + c.ys;
        bool in = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h && sx >= 0 && sx < 10 && sy >= 0 &&
                  sy < 10;
        ASSERT_EQ(p.at(x, y), in ? srcpx(sx, sy) : RGB(1, 1, 1))
            << "case " << c.x << "," << c.y << " " << c.w << "x" << c.h << " from " << c.xs << "," << c.ys
            << " at " << x << "," << y;
      }
  }
}

TEST(GdiBlit, ViewTallerThanTheLayerLeavesTheRestAlone) {
  MemDC layer(40, 116, RGB(0, 200, 0));
  MemDC view(40, 120, RGB(7, 7, 7));
  EXPECT_TRUE(BitBlt(view.dc, 0, 0, 40, 120, layer.dc, 0, 10, SRCCOPY));
  EXPECT_EQ(view.px(0, 105), RGB(0, 200, 0));
  EXPECT_EQ(view.px(0, 106), RGB(7, 7, 7));
  EXPECT_EQ(view.px(39, 119), RGB(7, 7, 7));
}

TEST(GdiBlit, OverlappingCopyWithinOneBitmap) {
  MemDC m(8, 1);
  m.fill([](int x, int) { return RGB(x, 0, 0); });
  BitBlt(m.dc, 2, 0, 6, 1, m.dc, 0, 0, SRCCOPY);
  for (int x = 2; x < 8; ++x) EXPECT_EQ(m.px(x, 0), RGB(x - 2, 0, 0));
  BitBlt(m.dc, 0, 0, 6, 1, m.dc, 2, 0, SRCCOPY);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(m.px(x, 0), RGB(x, 0, 0));
}

TEST(GdiBlit, StretchBltScalesAndMirrors) {
  MemDC src(2, 2);
  src.fill([](int x, int y) { return RGB(x * 100, y * 100, 0); });
  MemDC dst(4, 4, RGB(9, 9, 9));
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  EXPECT_EQ(GetStretchBltMode(dst.dc), COLORONCOLOR);
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(dst.px(1, 1), RGB(0, 0, 0));
  EXPECT_EQ(dst.px(2, 1), RGB(100, 0, 0));
  EXPECT_EQ(dst.px(3, 3), RGB(100, 100, 0));
  // Mirrored horizontally: a negative source width.
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 2, src.dc, 2, 0, -2, 2, SRCCOPY));
  EXPECT_EQ(dst.px(0, 0), RGB(100, 0, 0));
  EXPECT_EQ(dst.px(1, 0), RGB(0, 0, 0));
}

TEST(GdiBlit, PatternBrushFollowsTheBrushOriginAndMonoColours) {
  // An 8 x 8 monochrome checker: 1 bits (white) take the background colour.
  BYTE bits[16];
  for (int y = 0; y < 8; ++y) {
    bits[2 * y] = (y & 1) ? 0x55 : 0xAA;
    bits[2 * y + 1] = 0;
  }
  HBITMAP pb = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH br = CreatePatternBrush(pb);
  DeleteObject(pb);  // the brush keeps its own copy
  MemDC dst(16, 2);
  SetTextColor(dst.dc, RGB(255, 0, 0));
  SetBkColor(dst.dc, RGB(0, 255, 0));
  RECT r{0, 0, 16, 2};
  FillRect(dst.dc, &r, br);
  EXPECT_EQ(dst.px(0, 0), RGB(0, 255, 0));
  EXPECT_EQ(dst.px(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(dst.px(8, 0), RGB(0, 255, 0));
  EXPECT_EQ(dst.px(0, 1), RGB(255, 0, 0));
  SetBrushOrgEx(dst.dc, 1, 0, nullptr);
  FillRect(dst.dc, &r, br);
  EXPECT_EQ(dst.px(1, 0), RGB(0, 255, 0));
  DeleteObject(br);
}

TEST(GdiBlit, HatchBrushLeavesGapsInTransparentMode) {
  HBRUSH br = CreateHatchBrush(HS_HORIZONTAL, RGB(0, 0, 255));
  MemDC dst(8, 8, RGB(50, 50, 50));
  HGDIOBJ old = SelectObject(dst.dc, br);
  SetBkMode(dst.dc, TRANSPARENT);
  PatBlt(dst.dc, 0, 0, 8, 8, PATCOPY);
  auto p = dst.pixels();
  EXPECT_EQ(plat::test::count_color(p, RGB(0, 0, 255)), 8);
  EXPECT_EQ(plat::test::count_color(p, RGB(50, 50, 50)), 56);
  SetBkMode(dst.dc, OPAQUE);
  SetBkColor(dst.dc, RGB(255, 255, 0));
  PatBlt(dst.dc, 0, 0, 8, 8, PATCOPY);
  EXPECT_EQ(plat::test::count_color(dst.pixels(), RGB(255, 255, 0)), 56);
  SelectObject(dst.dc, old);
  DeleteObject(br);
}

TEST(GdiBlit, FillFrameAndInvertRect) {
  MemDC dst(6, 6, RGB(0, 0, 0));
  RECT r{1, 1, 5, 5};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FrameRect(dst.dc, &r, red);
  EXPECT_EQ(dst.px(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(dst.px(4, 4), RGB(255, 0, 0));
  EXPECT_EQ(dst.px(2, 2), RGB(0, 0, 0));
  EXPECT_EQ(dst.px(5, 5), RGB(0, 0, 0));
  InvertRect(dst.dc, &r);
  EXPECT_EQ(dst.px(1, 1), RGB(0, 255, 255));
  EXPECT_EQ(dst.px(2, 2), RGB(255, 255, 255));
  EXPECT_EQ(dst.px(0, 0), RGB(0, 0, 0));
  // A system colour index plus one stands for that colour's brush.
  FillRect(dst.dc, &r, reinterpret_cast<HBRUSH>(uintptr_t(5 + 1)));  // the window colour
  EXPECT_EQ(dst.px(2, 2), RGB(255, 255, 255));
  DeleteObject(red);
}

TEST(GdiBlit, BadHandlesFail) {
  MemDC dst(2, 2);
  EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(nullptr, 0, 0, 2, 2, dst.dc, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(reinterpret_cast<HDC>(uintptr_t(0x60001234)), 0, 0, 2, 2, dst.dc, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 2, 2, nullptr, 0, 0, WHITENESS));  // no source needed
  EXPECT_EQ(dst.px(0, 0), RGB(255, 255, 255));
}

TEST(GdiBlit, AbsurdCoordinatesAreSafe) {
  MemDC src(4, 4, RGB(1, 2, 3));
  MemDC dst(8, 8, RGB(9, 9, 9));
  const int big = 0x7FFFFFF0, small = -0x7FFFFFF0;
  EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, big, big, src.dc, 0, 0, 4, 4, SRCCOPY));
  EXPECT_EQ(dst.px(7, 7), RGB(1, 2, 3));
  EXPECT_TRUE(StretchBlt(dst.dc, small, small, big, big, src.dc, small, 0, big, 4, SRCCOPY));
  EXPECT_TRUE(PatBlt(dst.dc, small, small, big, big, DSTINVERT));
  EXPECT_TRUE(BitBlt(dst.dc, big, big, big, big, src.dc, small, small, SRCCOPY));
  SetViewportOrgEx(dst.dc, big, big, nullptr);
  SetWindowOrgEx(dst.dc, small, small, nullptr);
  EXPECT_TRUE(PatBlt(dst.dc, big, 0, 5, 5, WHITENESS));
  MoveToEx(dst.dc, small, small, nullptr);
  EXPECT_TRUE(LineTo(dst.dc, 3, 3));
  EXPECT_TRUE(TextOutA(dst.dc, big, big, "x", 1));
  SetViewportOrgEx(dst.dc, 0, 0, nullptr);
  SetWindowOrgEx(dst.dc, 0, 0, nullptr);
  // Lines, shapes and regions far beyond the bitmap cost nothing.
  MoveToEx(dst.dc, small, 4, nullptr);
  EXPECT_TRUE(LineTo(dst.dc, big, 4));
  EXPECT_EQ(dst.px(5, 4), RGB(0, 0, 0));
  EXPECT_TRUE(Ellipse(dst.dc, small, small, big, big));
  POINT tri[] = {{small, small}, {big, 0}, {0, big}};
  EXPECT_TRUE(Polygon(dst.dc, tri, 3));
  HRGN r = CreateEllipticRgn(small, small, big, big);
  EXPECT_NE(r, nullptr);
  DeleteObject(r);
}

}  // namespace
