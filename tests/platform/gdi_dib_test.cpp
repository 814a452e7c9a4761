// DIBs: formats round-tripping through GetDIBits, DIB sections, RLE drawing.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/platform/gdi_fixture.h"

using gditest::MemDC;

namespace {

// A BITMAPINFO with room for 256 colours or masks.
struct Info {
  // The 40-byte header and the 4-byte table entries leave no padding, so colors starts where
  // bmiColors does and get() can hand the whole struct to GDI as a BITMAPINFO.
  BITMAPINFOHEADER h{};
  RGBQUAD colors[256]{};
  BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// A negative h makes the DIB top-down. Values go in unchecked, which lets BadHeadersAreRefused
// build impossible headers; biSizeImage, biClrUsed and the colour table stay zero until a test
// sets them.
Info make_info(int w, int h, int bpp, DWORD compression = BI_RGB) {
  Info i;
  i.h.biSize = sizeof(BITMAPINFOHEADER);
  i.h.biWidth = w;
  i.h.biHeight = h;
  i.h.biPlanes = 1;
  i.h.biBitCount = WORD(bpp);
  i.h.biCompression = compression;
  return i;
}

// DIB rows are padded to whole 32-bit units. 13 pixels at 24 bpp use 39 bytes, and (312 + 31) / 32
// * 4 gives 40.
int stride(int w, int bpp) { return ((w * bpp + 31) / 32) * 4; }

COLORREF table_color(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }

// The colour of pixel (x, y) (image rows top-down) of a DIB.
COLORREF dib_pixel(const Info& info, const std::vector<BYTE>& bits, int x, int y) {
  // The sign of biHeight only gives the row order. With height 5, image row 0 is memory row 4 when
  // bottom-up and memory row 0 when top-down.
  int h = info.h.biHeight < 0 ? -info.h.biHeight : info.h.biHeight;
  int row = info.h.biHeight < 0 ? y : h - 1 - y;
  const BYTE* r = bits.data() + size_t(row) * stride(info.h.biWidth, info.h.biBitCount);
  switch (info.h.biBitCount) {
    // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 shifted right by 5. At 4
    // bpp, likewise, even x takes the high nibble.
    case 1: return table_color(info.colors[(r[x / 8] >> (7 - x % 8)) & 1]);
    case 4: return table_color(info.colors[(r[x / 2] >> (x % 2 ? 0 : 4)) & 15]);
    case 8: return table_color(info.colors[r[x]]);
    case 16: {
      // Little-endian 5-5-5 with red in the high bits. Scaling truncates (16 becomes 131), which
      // does no harm in the round trip because both sides are decoded here.
      int v = r[2 * x] | r[2 * x + 1] << 8;
      return RGB(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
    }
    case 24: return RGB(r[3 * x + 2], r[3 * x + 1], r[3 * x]);
    default: return RGB(r[4 * x + 2], r[4 * x + 1], r[4 * x]);
  }
}

// Compares decoded colours, not raw bytes: row padding and the spare byte of 32-bit pixels carry
// no colour, and a returned colour table may number its entries differently.
TEST(GdiDib, EveryDepthRoundTripsThroughGetDIBits) {
  const int W = 13, H = 5;  // odd width: row padding matters
  for (int bpp : {1, 4, 8, 16, 24, 32}) {
    for (bool top_down : {false, true}) {
      Info in = make_info(W, top_down ? -H : H, bpp);
      int ncol = bpp <= 8 ? 1 << bpp : 0;
      // RGBQUAD lists blue first. 37 is odd, so i * 37 modulo 256 differs for all 256 indices and
      // no two entries share a colour.
      for (int i = 0; i < ncol; ++i) in.colors[i] = RGBQUAD{BYTE(i * 37), BYTE(255 - i), BYTE(i * 11), 0};
      std::vector<BYTE> bits(size_t(stride(W, bpp)) * H);
      // The seed is fixed for each depth and direction, so a failing combination gives the same
      // bits on the next run.
      std::mt19937 rng(unsigned(bpp * 2 + top_down));
      for (auto& b : bits) b = BYTE(rng());
      // Odd bytes are the high halves of the 16-bit pixels; the mask clears bit 15, which 5-5-5
      // leaves unused.
      if (bpp == 16)
        for (size_t i = 1; i < bits.size(); i += 2) bits[i] &= 0x7F;
      HDC scr = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
      HBITMAP bm = CreateCompatibleBitmap(scr, W, H);
      ASSERT_EQ(SetDIBits(scr, bm, 0, H, bits.data(), in.get(), DIB_RGB_COLORS), H) << bpp;

      // The query form first, as callers do.
      Info q{};
      // With biBitCount zero and no bits pointer, GetDIBits fills in only the header, describing
      // the bitmap itself. 32-bit rows need no padding, so the size is 13 * 4 * 5 = 260.
      q.h.biSize = sizeof(BITMAPINFOHEADER);
      ASSERT_NE(GetDIBits(scr, bm, 0, H, nullptr, q.get(), DIB_RGB_COLORS), 0);
      EXPECT_EQ(q.h.biWidth, W);
      EXPECT_EQ(q.h.biHeight, H);
      EXPECT_EQ(q.h.biBitCount, 32);
      EXPECT_EQ(q.h.biSizeImage, DWORD(W * 4 * H));

      // The table in out starts all black, so at 8 bpp and below the comparison also depends on
      // GetDIBits writing the colours it used.
      Info out = make_info(W, top_down ? -H : H, bpp);
      std::vector<BYTE> back(bits.size());
      ASSERT_EQ(GetDIBits(scr, bm, 0, H, back.data(), out.get(), DIB_RGB_COLORS), H) << bpp;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          ASSERT_EQ(dib_pixel(out, back, x, y), dib_pixel(in, bits, x, y))
              << bpp << " bpp " << (top_down ? "top-down" : "bottom-up") << " at " << x << "," << y;
      DeleteObject(bm);
      DeleteDC(scr);
    }
  }
}

TEST(GdiDib, BandsOfScanLines) {
  // Scan lines counted from the bottom: line 0 is the last image row.
  Info in = make_info(2, 4, 24);
  // Two 24-bit pixels take 6 bytes, padded to 8. The buffer holds just the one band, not the whole
  // image.
  std::vector<BYTE> row(8, 0);
  HDC scr = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HBITMAP bm = CreateCompatibleBitmap(scr, 2, 4);
  row[2] = 200;  // red, pixel 0
  EXPECT_EQ(SetDIBits(scr, bm, 1, 1, row.data(), in.get(), DIB_RGB_COLORS), 1);
  auto p = plat::test::read_bitmap(bm);
  EXPECT_EQ(p.at(0, 2), RGB(200, 0, 0));
  EXPECT_EQ(p.at(0, 3), RGB(0, 0, 0));
  // The 0xEE filler differs from the expected 200, so the check on out[2] can pass only if
  // GetDIBits wrote there.
  std::vector<BYTE> out(8, 0xEE);
  EXPECT_EQ(GetDIBits(scr, bm, 1, 1, out.data(), in.get(), DIB_RGB_COLORS), 1);
  EXPECT_EQ(out[2], 200);
  // The same band drawn: only its row changes.
  MemDC dst(2, 4, RGB(9, 9, 9));
  EXPECT_EQ(SetDIBitsToDevice(dst.dc, 0, 0, 2, 4, 0, 0, 1, 1, row.data(), in.get(), DIB_RGB_COLORS), 1);
  EXPECT_EQ(dst.px(0, 2), RGB(200, 0, 0));
  EXPECT_EQ(dst.px(1, 2), RGB(0, 0, 0));
  EXPECT_EQ(dst.px(0, 3), RGB(9, 9, 9));
  EXPECT_EQ(dst.px(0, 1), RGB(9, 9, 9));
  DeleteObject(bm);
  DeleteDC(scr);
}

TEST(GdiDib, DibSectionsDrawAndAreDrawnInto) {
  Info in = make_info(4, 2, 8);
  in.colors[0] = RGBQUAD{0, 0, 0, 0};
  in.colors[1] = RGBQUAD{0, 0, 255, 0};   // red
  in.colors[2] = RGBQUAD{255, 0, 0, 0};   // blue
  void* bits = nullptr;
  HBITMAP sec = CreateDIBSection(nullptr, in.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(sec, nullptr);
  ASSERT_NE(bits, nullptr);
  auto* b = static_cast<BYTE*>(bits);
  // Rows are 4 bytes apart and the section is bottom-up, so b[0..3] is the bottom row and b[4..7]
  // the top one.
  b[0] = 1;      // bottom row, x = 0
  b[4 + 3] = 2;  // top row, x = 3
  HDC sdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(sdc, sec);
  MemDC dst(4, 2, RGB(9, 9, 9));
  BitBlt(dst.dc, 0, 0, 4, 2, sdc, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.px(0, 1), RGB(255, 0, 0));
  EXPECT_EQ(dst.px(3, 0), RGB(0, 0, 255));
  EXPECT_EQ(dst.px(1, 1), RGB(0, 0, 0));
  // Drawing into it lands in the bits as the nearest table entry.
  HBRUSH br = CreateSolidBrush(RGB(250, 10, 0));
  // Right and bottom are exclusive: only column 1 is filled, in both rows, which is b[1] and b[5].
  // RGB(250, 10, 0) is closest to entry 1, pure red.
  RECT r{1, 0, 2, 2};
  FillRect(sdc, &r, br);
  // GDI may batch drawing calls, so they must be flushed before the section's memory is read
  // directly.
  GdiFlush();
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(b[5], 1);
  DIBSECTION ds{};
  // Asking for a full DIBSECTION returns the header as well as the BITMAP, and bmBits must be the
  // pointer CreateDIBSection gave out.
  ASSERT_EQ(GetObjectA(sec, sizeof(ds), &ds), int(sizeof(ds)));
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 8);
  EXPECT_EQ(ds.dsBmih.biWidth, 4);
  RGBQUAD t[3];
  // The table is read through the DC, so the section must still be selected here.
  EXPECT_EQ(GetDIBColorTable(sdc, 0, 3, t), 3u);
  EXPECT_EQ(t[2].rgbBlue, 255);
  SelectObject(sdc, old);
  DeleteDC(sdc);
  DeleteObject(sec);
  DeleteObject(br);

  // A 32-bit bottom-up section: the first row in memory is the bottom one.
  Info in32 = make_info(3, 2, 32);
  HBITMAP s32 = CreateDIBSection(nullptr, in32.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC d32 = CreateCompatibleDC(nullptr);
  old = SelectObject(d32, s32);
  SetPixel(d32, 0, 1, RGB(1, 2, 3));
  // A 32-bit pixel holds red in bits 16 to 23, the reverse of COLORREF, so RGB(1, 2, 3) is stored
  // as 0x010203.
  EXPECT_EQ(static_cast<uint32_t*>(bits)[0], 0x010203u);
  // With three pixels per row, index 5 is column 2 of the second row in memory, which is the top
  // image row.
  static_cast<uint32_t*>(bits)[5] = 0x00FF8000;
  EXPECT_EQ(GetPixel(d32, 2, 0), RGB(255, 128, 0));
  SelectObject(d32, old);
  DeleteDC(d32);
  DeleteObject(s32);
}

TEST(GdiDib, PaletteIndicesGoThroughTheSelectedPalette) {
  // LOGPALETTE declares a single entry; this struct has the same layout with room for three.
  struct { WORD ver, n; PALETTEENTRY e[3]; } lp{0x300, 3, {{0, 0, 0, 0}, {10, 20, 30, 0}, {200, 100, 50, 0}}};
  HPALETTE pal = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  MemDC dst(2, 1);
  HPALETTE oldp = SelectPalette(dst.dc, pal, FALSE);
  EXPECT_EQ(RealizePalette(dst.dc), 0u);
  Info in = make_info(2, 1, 8);
  in.h.biClrUsed = 2;
  // With DIB_PAL_COLORS the table holds 16-bit indices into the DC's palette instead of RGBQUADs.
  // Pixel 0 has value 0, idx[0] is 2, and palette entry 2 is (200, 100, 50).
  auto* idx = reinterpret_cast<WORD*>(in.colors);
  idx[0] = 2;
  idx[1] = 1;
  BYTE bits[4] = {0, 1, 0, 0};
  EXPECT_EQ(SetDIBitsToDevice(dst.dc, 0, 0, 2, 1, 0, 0, 0, 1, bits, in.get(), DIB_PAL_COLORS), 1);
  EXPECT_EQ(dst.px(0, 0), RGB(200, 100, 50));
  EXPECT_EQ(dst.px(1, 0), RGB(10, 20, 30));
  EXPECT_FALSE(DeleteObject(pal));  // selected
  // Putting the old palette back releases pal, which is what lets the final DeleteObject succeed.
  SelectPalette(dst.dc, oldp, FALSE);
  PALETTEENTRY e[3];
  EXPECT_EQ(GetPaletteEntries(pal, 0, 3, e), 3u);
  EXPECT_EQ(e[2].peRed, 200);
  EXPECT_TRUE(ResizePalette(pal, 5));
  // Asking for zero entries returns the palette's size, here after it has grown from 3 to 5.
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 5u);
  EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(190, 110, 40)), 2u);
  EXPECT_TRUE(DeleteObject(pal));
}

TEST(GdiDib, APaletteDisplayCanBePretendedForTests) {
  HDC scr = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(GetSystemPaletteEntries(scr, 0, 0, nullptr), 0u);
  plat::test::set_palette_display(true);
  EXPECT_NE(GetDeviceCaps(scr, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_EQ(GetDeviceCaps(scr, SIZEPALETTE), 256);
  EXPECT_EQ(GetDeviceCaps(scr, NUMRESERVED), 20);
  // PC_NOCOLLAPSE asks for a slot of its own instead of a match with a colour already in the
  // system palette.
  struct { WORD ver, n; PALETTEENTRY e[2]; } lp{0x300, 2, {{1, 2, 3, PC_NOCOLLAPSE}, {4, 5, 6, 0}}};
  HPALETTE pal = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  HPALETTE old = SelectPalette(scr, pal, FALSE);
  EXPECT_EQ(RealizePalette(scr), 2u);
  PALETTEENTRY sys[256];
  ASSERT_EQ(GetSystemPaletteEntries(scr, 0, 256, sys), 256u);
  // The 20 reserved colours take ten slots at each end of the system palette, so the first
  // realized entry lands in slot 10.
  EXPECT_EQ(sys[10].peBlue, 3);
  EXPECT_EQ(sys[255].peRed, 255);  // white at the top
  EXPECT_EQ(sys[0].peRed, 0);
  SelectPalette(scr, old, FALSE);
  // The pretended display has to be switched off again, or later tests would see a palette device;
  // the next check confirms it.
  plat::test::set_palette_display(false);
  EXPECT_EQ(GetDeviceCaps(scr, RASTERCAPS) & RC_PALETTE, 0);
  DeleteObject(pal);
  DeleteDC(scr);
}

// ---- RLE ----

// An 8 x 4 sprite (4 rows from the bottom); every colour index i is RGB(i, 0, 0).
Info rle_info(int w, int h, size_t size, DWORD compression = BI_RLE8) {
  Info in = make_info(w, h, compression == BI_RLE8 ? 8 : 4, compression);
  // The GDI calls take a bare pointer, so biSizeImage is the only thing that tells them where the
  // stream ends.
  in.h.biSizeImage = DWORD(size);
  for (int i = 0; i < 256; ++i) in.colors[i] = RGBQUAD{0, 0, BYTE(i), 0};
  return in;
}

// Red is 0 and green is not, so the ground differs from every sprite colour, index 0 included, and
// an untouched pixel can be told from a drawn one.
constexpr COLORREF kGround = RGB(0, 99, 0);

TEST(GdiDib, Rle8SkippedPixelsStayUntouched) {
  const std::vector<BYTE> s = {
      3, 10,              // bottom row: three of 10
      0, 2, 2, 0,         // delta: two right
      0, 3, 20, 21, 22, 0,// absolute run of 3, padded
      0, 0,               // end of line
      0, 2, 1, 1,         // delta: one right, one up (row 2 skipped, now row 2 at x 1)
      2, 30,              // row 2: x 1, 2
      0, 1,               // end of bitmap: row 3 untouched
  };
  Info in = rle_info(8, 4, s.size());
  MemDC dst(10, 6, kGround);
  // Placed at (1, 1) in a 10 x 6 DC, the sprite has a one-pixel border that would show stray
  // writes.
  EXPECT_EQ(SetDIBitsToDevice(dst.dc, 1, 1, 8, 4, 0, 0, 0, 4, s.data(), in.get(), DIB_RGB_COLORS), 4);
  auto p = dst.pixels();
  // Device row 1 + (3 - y) holds DIB row y.
  auto at = [&](int x, int y) { return p.at(1 + x, 1 + (3 - y)); };
  EXPECT_EQ(at(0, 0), RGB(10, 0, 0));
  EXPECT_EQ(at(2, 0), RGB(10, 0, 0));
  EXPECT_EQ(at(3, 0), kGround);  // skipped by the delta
  EXPECT_EQ(at(4, 0), kGround);
  EXPECT_EQ(at(5, 0), RGB(20, 0, 0));
  EXPECT_EQ(at(7, 0), RGB(22, 0, 0));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(at(x, 1), kGround) << x;  // end of line, then delta up
  EXPECT_EQ(at(0, 2), kGround);
  EXPECT_EQ(at(1, 2), RGB(30, 0, 0));
  EXPECT_EQ(at(2, 2), RGB(30, 0, 0));
  EXPECT_EQ(at(3, 2), kGround);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(at(x, 3), kGround) << x;  // after end of bitmap
  // Of the 60 pixels, the first run draws 3, the absolute run 3 and the last run 2, leaving 52 of
  // ground, border included.
  EXPECT_EQ(plat::test::count_color(p, kGround), 60 - 3 - 3 - 2);

  // The same stream through StretchDIBits at twice the size.
  MemDC big(16, 8, kGround);
  // Each DIB pixel becomes a 2 x 2 block. Device (7, 7) comes from x 3 of the bottom row, which
  // the delta skipped, and the return value counts source lines, not device lines.
  EXPECT_EQ(StretchDIBits(big.dc, 0, 0, 16, 8, 0, 0, 8, 4, s.data(), in.get(), DIB_RGB_COLORS, SRCCOPY), 4);
  EXPECT_EQ(big.px(0, 7), RGB(10, 0, 0));
  EXPECT_EQ(big.px(7, 7), kGround);
  EXPECT_EQ(big.px(0, 0), kGround);
}

TEST(GdiDib, Rle4RunsAlternateNibbles) {
  // Five pixels of 0x12 give 1, 2, 1, 2, 1. The absolute run of 3 reads 3, 4, 5 from 0x34 0x50;
  // the last nibble is filler and must not be drawn, so (3, 0) stays ground.
  const std::vector<BYTE> s = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1};
  Info in = rle_info(6, 2, s.size(), BI_RLE4);
  MemDC dst(6, 2, kGround);
  SetDIBitsToDevice(dst.dc, 0, 0, 6, 2, 0, 0, 0, 2, s.data(), in.get(), DIB_RGB_COLORS);
  EXPECT_EQ(dst.px(0, 1), RGB(1, 0, 0));
  EXPECT_EQ(dst.px(1, 1), RGB(2, 0, 0));
  EXPECT_EQ(dst.px(4, 1), RGB(1, 0, 0));
  EXPECT_EQ(dst.px(5, 1), kGround);
  EXPECT_EQ(dst.px(0, 0), RGB(3, 0, 0));
  EXPECT_EQ(dst.px(2, 0), RGB(5, 0, 0));
  EXPECT_EQ(dst.px(3, 0), kGround);
}

TEST(GdiDib, MalformedRleStopsAndStaysInside) {
  struct Case { const char* what; std::vector<BYTE> s; };
  const Case cases[] = {
      {"absolute run past the end", {0, 200, 1, 2, 3}},
      {"delta cut short", {2, 5, 0, 2, 1}},
      {"delta far away", {0, 2, 255, 255, 3, 7, 0, 1}},
      {"run wider than a row", {255, 9, 255, 9, 0, 1}},
      {"more rows than the image", {1, 4, 0, 0, 1, 4, 0, 0, 1, 4, 0, 0, 1, 4, 0, 0, 1, 4, 0, 0, 1, 4, 0, 1}},
      {"no end of bitmap", {2, 6}},
      {"odd length", {2}},
  };
  // These cases do not fix how much of a broken stream is drawn, only that nothing lands outside
  // the sprite's rectangle, x 2 to 9 and y 2 to 5.
  for (const Case& c : cases) {
    Info in = rle_info(8, 4, c.s.size());
    MemDC dst(12, 8, kGround);
    SetDIBitsToDevice(dst.dc, 2, 2, 8, 4, 0, 0, 0, 4, c.s.data(), in.get(), DIB_RGB_COLORS);
    auto p = dst.pixels();
    RECT b = plat::test::bounds_not(p, kGround);
    // Left and right both 0 is taken to mean that nothing was drawn, which is also acceptable.
    if (!(b.left == 0 && b.right == 0)) {
      EXPECT_GE(b.left, 2) << c.what;
      EXPECT_GE(b.top, 2) << c.what;
      EXPECT_LE(b.right, 10) << c.what;
      EXPECT_LE(b.bottom, 6) << c.what;
    }
  }
  // A stream of unknown length is refused.
  const BYTE s[] = {2, 6, 0, 1};
  // The stream itself is well formed; the zero biSizeImage alone must cause the refusal, with all
  // 32 pixels left as they were.
  Info in = rle_info(8, 4, 0);
  MemDC dst(8, 4, kGround);
  EXPECT_EQ(SetDIBitsToDevice(dst.dc, 0, 0, 8, 4, 0, 0, 0, 4, s, in.get(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(plat::test::count_color(dst.pixels(), kGround), 32);

  // Noise: never a crash, never a pixel outside the sprite's rectangle.
  std::mt19937 rng(7);
  for (int k = 0; k < 400; ++k) {
    // Lengths run from 0 to 63, so empty streams come up too.
    std::vector<BYTE> noise(size_t(rng() % 64));
    // About one byte in eight is forced into 0 to 2, the values that form end of line, end of
    // bitmap and delta escapes, so these turn up far more often than in even noise.
    for (auto& v : noise) v = BYTE(rng() % 8 == 0 ? rng() % 3 : rng());
    Info ni = rle_info(8, 4, noise.size(), k % 2 ? BI_RLE8 : BI_RLE4);
    MemDC d(12, 8, kGround);
    SetDIBitsToDevice(d.dc, 2, 2, 8, 4, 0, 0, 0, 4, noise.data(), ni.get(), DIB_RGB_COLORS);
    auto p = d.pixels();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x)
        if (x < 2 || x >= 10 || y < 2 || y >= 6) {
          ASSERT_EQ(p.at(x, y), kGround) << k;
        }
  }
}

TEST(GdiDib, SourceRectanglesCountFromTheBottomRow) {
  // A 4 x 4 24-bit DIB whose pixel (x, y) (top-down) is RGB(x, y, 0).
  Info in = make_info(4, 4, 24);
  std::vector<BYTE> bits(size_t(stride(4, 24)) * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // The row is flipped because the DIB is bottom-up. Blue keeps the zero the vector started
      // with.
      BYTE* p = &bits[size_t(3 - y) * stride(4, 24) + 3 * x];
      p[2] = BYTE(x);
      p[1] = BYTE(y);
    }
  MemDC dst(4, 4, kGround);
  // ySrc 0 is the bottom: the 2 x 2 lower-right block.
  SetDIBitsToDevice(dst.dc, 0, 0, 2, 2, 2, 0, 0, 4, bits.data(), in.get(), DIB_RGB_COLORS);
  // The block keeps its orientation: device row 0 shows image row 2, the upper of the two bottom
  // rows, starting at x 2.
  EXPECT_EQ(dst.px(0, 0), RGB(2, 2, 0));
  EXPECT_EQ(dst.px(1, 1), RGB(3, 3, 0));
  EXPECT_EQ(dst.px(2, 2), kGround);
  MemDC s2(8, 8, kGround);
  // Two rows starting 2 up from the bottom are image rows 0 and 1. At four times the size, device
  // (7, 7) falls on image pixel (1, 1).
  StretchDIBits(s2.dc, 0, 0, 8, 8, 0, 2, 2, 2, bits.data(), in.get(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(s2.px(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(s2.px(7, 7), RGB(1, 1, 0));
  // CreateDIBitmap from a 4-bit DIB, and from a core header.
  Info in4 = make_info(2, 1, 4);
  in4.colors[3] = RGBQUAD{1, 2, 3, 0};
  // The high nibble is the left pixel, so pixel 0 has index 3, whose blue, green, red bytes 1, 2,
  // 3 read back as RGB(3, 2, 1).
  BYTE b4[4] = {0x30, 0, 0, 0};
  HDC scr = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HBITMAP bm = CreateDIBitmap(scr, &in4.h, CBM_INIT, b4, in4.get(), DIB_RGB_COLORS);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(plat::test::read_bitmap(bm).at(0, 0), RGB(3, 2, 1));
  DeleteObject(bm);
  // A core header is 12 bytes with 16-bit sizes, followed by 3-byte table entries. The leading
  // size field tells it from a BITMAPINFOHEADER, which is why the casts below work.
  struct { BITMAPCOREHEADER h; RGBTRIPLE t[2]; } core{{12, 2, 1, 1, 1}, {{0, 0, 0}, {10, 20, 30}}};
  // 0x40 is binary 01000000: pixel 0 has index 0 and pixel 1 has index 1.
  BYTE b1[4] = {0x40, 0, 0, 0};
  bm = CreateDIBitmap(scr, reinterpret_cast<BITMAPINFOHEADER*>(&core.h), CBM_INIT, b1,
                      reinterpret_cast<BITMAPINFO*>(&core), DIB_RGB_COLORS);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(plat::test::read_bitmap(bm).at(1, 0), RGB(30, 20, 10));
  DeleteObject(bm);
  DeleteDC(scr);
}

TEST(GdiDib, BadHeadersAreRefused) {
  MemDC dst(4, 4);
  BYTE bits[64] = {};
  // In order: zero width, a depth that does not exist, RLE4 at 8 bpp, an enormous width, and RLE
  // in a top-down DIB, which the format does not allow.
  Info cases[] = {make_info(0, 4, 8), make_info(4, 4, 7), make_info(4, 4, 8, BI_RLE4),
                  make_info(100000, 4, 8), make_info(4, -4, 8, BI_RLE8)};
  for (auto& in : cases) {
    EXPECT_EQ(SetDIBitsToDevice(dst.dc, 0, 0, 4, 4, 0, 0, 0, 4, bits, in.get(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(CreateDIBSection(nullptr, in.get(), DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
  }
  // Bit-field masks in a header too short to hold them, with nothing behind it.
  std::vector<BYTE> shortHeader(44);
  Info fields = make_info(4, 4, 16, BI_BITFIELDS);
  fields.h.biSize = 44;
  std::memcpy(shortHeader.data(), &fields.h, 40);
  shortHeader[0] = 44;
  auto* info = reinterpret_cast<BITMAPINFO*>(shortHeader.data());
  EXPECT_EQ(SetDIBitsToDevice(dst.dc, 0, 0, 4, 4, 0, 0, 0, 4, bits, info, DIB_RGB_COLORS), 0);
  EXPECT_EQ(CreateDIBSection(nullptr, info, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(CreateDIBitmap(nullptr, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS), nullptr);
}

}  // namespace
