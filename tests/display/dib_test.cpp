/*
 * Checks loading, saving, turning, compressing and drawing of packed bitmaps, mostly on small 9 x
 * 6 pictures. Test data goes from ReadData through Load into an owning DibPtr, and the result is
 * compared either as RGB bytes with a reference file or byte for byte with another packed block.
 * DecodeRle8 is a decoder of the tests' own, so the compressor is not judged only by the loader it
 * ships with. The drawing tests paint on a memory canvas and read its pixels back; the one for
 * compact images first fills the global SpriteDibHeader.
 */
#include "display/dib.h"

#include "display/graphics.h"
#include "model/catalogue.h"
#include "platform/gdi_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

typedef std::vector<BYTE> Bytes;

// A file that cannot be opened gives an empty vector and no error, so a test that could pass on
// empty data has to check for that itself.
Bytes ReadData(const std::string& name) {
  std::ifstream f(std::string(KOLV_SOURCE_DIR) + "/tests/display/data/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// unique_ptr calls the deleter only for a non-null pointer, so a refused load is simply an empty
// DibPtr.
struct DibDeleter {
  void operator()(PackedDib* d) const { FreeDib(d); }
};
typedef std::unique_ptr<PackedDib, DibDeleter> DibPtr;

DibPtr Load(const Bytes& b, BOOL widen = FALSE) { return DibPtr(DibFromMemory(b.data(), b.size(), widen)); }

// Decodes an RLE8 stream into bottom-up 8-bit rows, untouched pixels keep `fill`.
Bytes DecodeRle8(const PackedDib* d, BYTE fill) {
  const LONG w = d->header.biWidth, h = d->header.biHeight;
  const DWORD stride = DibStride(w, 8);
  Bytes out(SIZE_T(stride) * h, fill);
  const BYTE* p = GetDibPixels(d);
  const BYTE* end = p + d->header.biSizeImage;
  LONG x = 0, y = 0;
  // The stream is read in byte pairs. A non-zero first byte repeats the second; a zero makes the
  // second a code: 0 ends the row, 1 ends the picture, 2 moves, and 3 or more announces that many
  // literal pixels.
  while (p + 1 < end) {
    BYTE a = *p++, b = *p++;
    if (y >= h)
      break;
    if (a) {
      // The bound is the padded stride, not the width, so an overlong run cannot spill into the
      // next row.
      for (int i = 0; i < a && x < LONG(stride); ++i)
        out[y * stride + x++] = b;
    } else if (b == 0) {
      x = 0;
      ++y;
    } else if (b == 1) {
      break;
    } else if (b == 2) {
      // A move writes nothing, so the pixels it passes keep `fill`; this is how the tests see
      // transparency. The bytes 0, 2, 2, 0 go two pixels right and no row up.
      x += p[0];
      y += p[1];
      p += 2;
    } else {
      for (int i = 0; i < b && x < LONG(stride); ++i)
        out[y * stride + x++] = p[i];
      // Literal runs are padded to an even length: five pixels take six bytes.
      p += b + (b & 1);
    }
  }
  return out;
}

// The picture as RGB, top row first.
Bytes ToRgb(const PackedDib* d) {
  // Handles 1, 4, 8, 24 and 32 bits. The 16-bit pictures are compared by drawing them instead.
  const LONG w = d->header.biWidth, h = d->header.biHeight;
  const WORD bits = d->header.biBitCount;
  const DWORD stride = DibStride(w, bits);
  Bytes rows;
  const BYTE* px = GetDibPixels(d);
  if (d->header.biCompression == BI_RLE8) {
    // Once unpacked, the rows have the plain 8-bit layout, so the stride computed above fits them
    // too.
    rows = DecodeRle8(d, 0);
    px = rows.data();
  }
  const RGBQUAD* colors = GetDibColors(const_cast<PackedDib*>(d));
  Bytes out;
  // Rows are stored bottom first, so counting down from h - 1 gives the top row first.
  for (LONG y = h - 1; y >= 0; --y)
    for (LONG x = 0; x < w; ++x) {
      const BYTE* row = px + SIZE_T(y) * stride;
      if (bits == 24 || bits == 32) {
        const BYTE* q = row + x * (bits / 8);
        // Pixels are stored blue, green, red; the fourth byte of a 32-bit pixel is left out.
        out.insert(out.end(), {q[2], q[1], q[0]});
        continue;
      }
      // The leftmost pixel sits in the highest bits. With 4 bits an even x takes the upper half of
      // the byte; with 1 bit x = 10 is byte 1 shifted right by 5.
      int v = bits == 8 ? row[x] : bits == 4 ? (x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4)
                                             : (row[x / 8] >> (7 - x % 8)) & 1;
      out.insert(out.end(), {colors[v].rgbRed, colors[v].rgbGreen, colors[v].rgbBlue});
    }
  return out;
}

Bytes FileBytes(const PackedDib* d) {
  // The 64 KB buffer is cut to the size DibToFileBytes returns, so a picture used here must fit in
  // it.
  Bytes b(1 << 16);
  b.resize(DibToFileBytes(d, b.data(), b.size()));
  return b;
}

// The 8-bit, RLE8 and 24-bit files hold the same picture, hence the shared reference.
const struct { const char* file; const char* rgb; WORD bits; } kFiles[] = {
    {"t1.bmp", "c2.rgb", 1}, {"t4.bmp", "c16.rgb", 4}, {"t8.bmp", "c40.rgb", 8},
    {"t8rle.bmp", "c40.rgb", 8}, {"t24.bmp", "c40.rgb", 24}};

TEST(Dib, FilesWrittenByImageMagickLoadAndSaveBackIdentical) {
  for (const auto& f : kFiles) {
    Bytes file = ReadData(f.file);
    ASSERT_FALSE(file.empty()) << f.file;
    DibPtr d = Load(file);
    ASSERT_TRUE(d) << f.file;
    EXPECT_EQ(d->header.biBitCount, f.bits);
    EXPECT_EQ(d->header.biWidth, 9);
    EXPECT_EQ(d->header.biHeight, 6);
    EXPECT_EQ(ToRgb(d.get()), ReadData(f.rgb)) << f.file;
    EXPECT_EQ(FileBytes(d.get()), file) << f.file;
  }
  // The 8-bit file: 14 + 40 + 1024 + image, pixels at 1078.
  Bytes b = FileBytes(Load(ReadData("t8.bmp")).get());
  // Nine 8-bit pixels are padded to a row of 12 bytes, so the six rows take 72 and the file 1150.
  EXPECT_EQ(b.size(), 14u + 40 + 1024 + 12 * 6);
  // The pixel offset is little-endian: 0x36 and 0x04 make 0x0436, which is 1078.
  EXPECT_EQ(b[10] | b[11] << 8, 1078);
}

TEST(Dib, TopDownAndCoreHeadersLoadAsTheSamePicture) {
  Bytes file = ReadData("t8.bmp");
  DibPtr plain = Load(file);
  Bytes top = file;
  const SIZE_T off = 1078, stride = 12;
  // Row r is taken from row 5 - r, which turns the bottom-up image into a top-down one.
  for (int r = 0; r < 6; ++r)
    std::memcpy(&top[off + r * stride], &file[off + (5 - r) * stride], stride);
  LONG negative = -6;
  // Byte 22 is the height: 14 bytes of file header plus 8 into the info header. A negative height
  // means the top row comes first.
  std::memcpy(&top[22], &negative, 4);
  DibPtr flipped = Load(top);
  ASSERT_TRUE(flipped);
  // Comparing the whole block shows that the loader turns both the rows and the sign of the height
  // back to the bottom-up form.
  EXPECT_EQ(std::memcmp(flipped.get(), plain.get(), PackedDibSize(plain.get())), 0);

  // The same picture behind a 12-byte header with 3-byte colour entries, as a resource holds it.
  Bytes core = {12, 0, 0, 0, 9, 0, 6, 0, 1, 0, 8, 0};
  // The core form has no file header and no fourth byte per colour, so only three of every four
  // table bytes are copied, starting at 54.
  for (int i = 0; i < 256; ++i)
    core.insert(core.end(), {file[54 + 4 * i], file[55 + 4 * i], file[56 + 4 * i]});
  core.insert(core.end(), file.begin() + off, file.end());
  DibPtr fromCore = Load(core);
  ASSERT_TRUE(fromCore);
  EXPECT_EQ(fromCore->header.biSize, 40u);
  EXPECT_EQ(ToRgb(fromCore.get()), ReadData("c40.rgb"));
}

TEST(Dib, TruncatedOrLyingFilesAreRefused) {
  for (const auto& f : kFiles) {
    Bytes file = ReadData(f.file);
    // Every proper prefix is tried, so a cut inside the headers, the colour table or the pixels
    // must each be noticed.
    for (SIZE_T n = 0; n < file.size(); ++n)
      ASSERT_EQ(DibFromMemory(file.data(), n, FALSE), nullptr) << f.file << " cut at " << n;
  }
  // `at` is an offset in the file and `width` the size of the field in bytes; two-byte fields get
  // the low half of `value`.
  struct Lie { const char* what; SIZE_T at; DWORD value; int width; };
  const Lie lies[] = {
      {"header size", 14, 99, 4},        {"width", 18, 1 << 20, 4},   {"zero width", 18, 0, 4},
      {"height", 22, 1 << 20, 4},         {"zero height", 22, 0, 4},   {"planes", 26, 2, 2},
      {"bit depth", 28, 7, 2},            {"RLE4", 30, 2, 4},          {"colour count", 46, 257, 4},
      {"pixel offset", 10, 5000, 4},      {"pixel offset inside the table", 10, 100, 4},
      {"RLE8 size", 34, 5000, 4}};
  for (const Lie& lie : lies) {
    // Only the RLE8 size case needs a compressed picture; the others patch the plain 8-bit file.
    Bytes file = ReadData(std::strcmp(lie.what, "RLE8 size") ? "t8.bmp" : "t8rle.bmp");
    std::memcpy(&file[lie.at], &lie.value, SIZE_T(lie.width));
    EXPECT_EQ(Load(file), nullptr) << lie.what;
  }
  // An RLE8 stream whose absolute run reaches past its end, or that writes outside the image.
  Bytes rle = ReadData("t8rle.bmp");
  Bytes bad = rle;
  // Headers and colour table end at 1078, so only the stream is replaced. Its run claims 200
  // literal pixels but three follow.
  bad.resize(1078);
  bad.insert(bad.end(), {0, 200, 1, 2, 3});
  DWORD n = 5;
  // The image size at byte 34 is set to match the new stream, leaving the run as the only thing
  // wrong.
  std::memcpy(&bad[34], &n, 4);
  EXPECT_EQ(Load(bad), nullptr);
  bad.resize(1078);
  // The move of 100 right and 100 up leaves the 9 x 6 image.
  bad.insert(bad.end(), {0, 2, 100, 100, 0, 1});
  n = 6;
  std::memcpy(&bad[34], &n, 4);
  EXPECT_EQ(Load(bad), nullptr);
  EXPECT_EQ(DibFromMemory(nullptr, 10, FALSE), nullptr);
}

// 16- and 32-bit files with their masks (ImageMagick writes them behind a 124-byte header):
// loaded with a 40-byte header and the three masks as the colour table, and drawn with
// each channel within the precision of its mask.
TEST(Dib, SixteenBitAndBitFieldFilesLoadAndDraw) {
  const struct { const char* file; WORD bits; DWORD masks[3]; } cases[] = {
      {"t16.bmp", 16, {0xF800, 0x07E0, 0x001F}},
      {"t16x555.bmp", 16, {0x7C00, 0x03E0, 0x001F}},
      {"t32bf.bmp", 32, {0xFF0000, 0xFF00, 0xFF}}};
  const Bytes rgb = ReadData("c40.rgb");
  for (const auto& c : cases) {
    Bytes file = ReadData(c.file);
    ASSERT_FALSE(file.empty()) << c.file;
    DibPtr d = Load(file);
    ASSERT_TRUE(d) << c.file;
    EXPECT_EQ(d->header.biSize, 40u);
    EXPECT_EQ(d->header.biBitCount, c.bits);
    EXPECT_EQ(d->header.biCompression, DWORD(BI_BITFIELDS));
    EXPECT_EQ(GetColorTableSize(d.get()), 12u);
    EXPECT_EQ(std::memcmp(GetDibColors(d.get()), c.masks, 12), 0) << c.file;
    // Nine 16-bit pixels are 18 bytes, padded to 20, so the image takes 120; at 32 bits it is 36 *
    // 6 = 216.
    EXPECT_EQ(d->header.biSizeImage, DibStride(9, c.bits) * 6);
    gditest::MemDC canvas(9, 6);
    DrawPackedDib(canvas.dc, 0, 0, d.get());
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 9; ++x) {
        const BYTE* p = &rgb[(y * 9 + x) * 3];
        COLORREF seen = canvas.px(x, y);
        const int got[3] = {GetRValue(seen), GetGValue(seen), GetBValue(seen)};
        for (int k = 0; k < 3; ++k) {
          DWORD m = c.masks[k];
          int width = 0;
          // Counts the bits of the mask. A channel of 5 bits may then differ by 256 >> 5 = 8, one
          // of 6 bits by 4 and one of 8 bits by 1.
          for (; m; m >>= 1) width += m & 1;
          ASSERT_LE(std::abs(got[k] - p[k]), 256 >> width) << c.file << " " << x << "," << y << " channel " << k;
        }
      }
    for (SIZE_T n = 0; n < file.size(); ++n)
      ASSERT_EQ(DibFromMemory(file.data(), n, FALSE), nullptr) << c.file << " cut at " << n;
  }

  // The 40-byte forms: masks behind the header, and a plain 16-bit image (5-5-5 implied).
  Bytes v5 = ReadData("t16.bmp");
  const SIZE_T pixels = 14 + 124, image = 20 * 6;
  Bytes short40(v5.begin(), v5.begin() + 14 + 40);
  // In the 124-byte header the three masks follow the first 40 bytes, so they can be copied as
  // they stand to behind a 40-byte header.
  short40.insert(short40.end(), v5.begin() + 14 + 40, v5.begin() + 14 + 52);
  short40.insert(short40.end(), v5.begin() + pixels, v5.begin() + pixels + image);
  // Only the low byte of the header size has to change, as 124 and 40 both fit in one byte.
  short40[14] = 40;
  DWORD offset = 14 + 40 + 12;
  std::memcpy(&short40[10], &offset, 4);
  DibPtr a = Load(short40), b = Load(v5);
  ASSERT_TRUE(a);
  EXPECT_EQ(std::memcmp(a.get(), b.get(), PackedDibSize(b.get())), 0);
  // Leaves room for two of the three masks.
  short40.resize(14 + 40 + 8);
  EXPECT_EQ(Load(short40), nullptr) << "masks cut short";

  Bytes v555 = ReadData("t16x555.bmp");
  Bytes plain(v555.begin(), v555.begin() + 14 + 40);
  plain.insert(plain.end(), v555.begin() + pixels, v555.begin() + pixels + image);
  plain[14] = 40;
  // With BI_RGB and no masks in the file, the pixels must be read as 5-5-5, so the drawing has to
  // match the one with explicit masks.
  plain[30] = BI_RGB;
  offset = 14 + 40;
  std::memcpy(&plain[10], &offset, 4);
  DibPtr rgb16 = Load(plain), fields555 = Load(v555);
  ASSERT_TRUE(rgb16);
  EXPECT_EQ(rgb16->header.biCompression, DWORD(BI_RGB));
  EXPECT_EQ(GetColorTableSize(rgb16.get()), 0u);
  gditest::MemDC x(9, 6), y(9, 6);
  DrawPackedDib(x.dc, 0, 0, rgb16.get());
  DrawPackedDib(y.dc, 0, 0, fields555.get());
  EXPECT_EQ(plat::test::count_diff(x.pixels(), y.pixels()), 0);

  // Bit fields with a depth that has no masks are refused.
  Bytes eight = ReadData("t8.bmp");
  eight[30] = BI_BITFIELDS;
  EXPECT_EQ(Load(eight), nullptr);
}

TEST(Dib, SixteenColoursWidenToEightBits) {
  DibPtr d = Load(ReadData("t4.bmp"), TRUE);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->header.biBitCount, 8);
  EXPECT_EQ(d->header.biClrUsed, 256u);
  EXPECT_EQ(d->header.biClrImportant, 20u);
  const RGBQUAD* c = GetDibColors(d.get());
  // The 16 colours repeat through the table, so an index shows the colour of its lower four bits:
  // 250 looks like 10.
  for (int i = 16; i < 256; ++i)
    ASSERT_EQ(std::memcmp(&c[i], &c[i % 16], 4), 0);
  const BYTE* px = GetDibPixels(d.get());
  // The pixels use only the two ends of the table. Since 248 to 255 have the same colours as 8 to
  // 15, the picture still looks the same.
  for (LONG i = 0; i < 12 * 6; ++i)
    ASSERT_TRUE(px[i] < 8 || px[i] >= 248) << i;
  EXPECT_EQ(ToRgb(d.get()), ReadData("c16.rgb"));
  // A 4-bit image with fewer colours still carries 16 entries.
  Bytes file = ReadData("t4.bmp");
  DWORD twelve = 12;
  std::memcpy(&file[46], &twelve, 4);
  // Removes the last four colour entries, 16 bytes, so the pixels now begin at 102 and the offset
  // is patched to match.
  file.erase(file.begin() + 54 + 48, file.begin() + 54 + 64);
  DWORD off = 54 + 48;
  std::memcpy(&file[10], &off, 4);
  DibPtr few = Load(file);
  ASSERT_TRUE(few);
  EXPECT_EQ(few->header.biClrUsed, 16u);
}

TEST(Dib, TurnsMirrorsAndFlips) {
  DibPtr d = Load(ReadData("t8.bmp"));
  auto pixel = [](const PackedDib* p, LONG x, LONG y) {  // screen position
    // The rows are bottom-up, so screen row 0 is the last one in memory. The stride is for 8-bit
    // pixels only.
    return GetDibPixels(p)[SIZE_T(p->header.biHeight - 1 - y) * DibStride(p->header.biWidth, 8) + x];
  };
  DibPtr once(RotateDib(d.get(), 1));
  ASSERT_TRUE(once);
  EXPECT_EQ(once->header.biWidth, 6);
  EXPECT_EQ(once->header.biHeight, 9);
  // One turn is a quarter clockwise: the top left pixel (0, 0) comes from (0, 5), the bottom left
  // of the source, and width and height change places.
  for (LONG y = 0; y < 9; ++y)
    for (LONG x = 0; x < 6; ++x)
      ASSERT_EQ(pixel(once.get(), x, y), pixel(d.get(), y, 5 - x));
  DibPtr twice(RotateDib(once.get(), 1)), thrice(RotateDib(twice.get(), 1)), full(RotateDib(thrice.get(), 1));
  EXPECT_EQ(std::memcmp(full.get(), d.get(), PackedDibSize(d.get())), 0);
  // No turn returns the same pointer and not a copy, so this result must not go into a second
  // DibPtr, which would free the block twice.
  EXPECT_EQ(RotateDib(d.get(), 0), d.get());

  DibPtr m(MirrorDib(d.get())), f(FlipDib(d.get()));
  EXPECT_EQ(pixel(m.get(), 0, 2), pixel(d.get(), 8, 2));
  EXPECT_EQ(pixel(f.get(), 3, 0), pixel(d.get(), 3, 5));
  DibPtr mm(MirrorDib(m.get())), ff(FlipDib(f.get()));
  EXPECT_EQ(std::memcmp(mm.get(), d.get(), PackedDibSize(d.get())), 0);
  EXPECT_EQ(std::memcmp(ff.get(), d.get(), PackedDibSize(d.get())), 0);
  EXPECT_EQ(RotateDib(Load(ReadData("t24.bmp")).get(), 1), nullptr) << "8-bit images only";
}

// An 8-bit image of the given rows (bottom row first).
DibPtr Image8(LONG w, std::vector<Bytes> rows) {
  const DWORD stride = DibStride(w, 8);
  DibPtr d(AllocDib(40 + 1024 + stride * rows.size()));
  d->header = BITMAPINFOHEADER{40, w, LONG(rows.size()), 1, 8, BI_RGB, DWORD(stride * rows.size()), 0, 0, 256, 0};
  // Copies w bytes per row, so each row given must hold at least that many. Row padding and colour
  // table are not filled in here.
  for (SIZE_T r = 0; r < rows.size(); ++r)
    std::memcpy(GetDibPixels(d.get()) + r * stride, rows[r].data(), SIZE_T(w));
  return d;
}

Bytes Stream(const PackedDib* d) { return Bytes(GetDibPixels(d), GetDibPixels(d) + d->header.biSizeImage); }

TEST(Dib, Rle8CompressionWithATransparentColour) {
  DibPtr src = Load(ReadData("t8.bmp"));
  // The first byte is the bottom left pixel. The checks below expect -1 to make its colour the
  // transparent one.
  const BYTE background = GetDibPixels(src.get())[0];
  DibPtr rle(CompressDibRLE8(src.get(), -1));
  ASSERT_TRUE(rle);
  EXPECT_EQ(rle->header.biCompression, DWORD(BI_RLE8));
  // Padding has to be dropped, because the decoder leaves `fill` there while the source has its
  // own bytes.
  auto visible = [](Bytes rows) {  // the 9 pixels of every 12-byte row
    Bytes out;
    for (SIZE_T r = 0; r < 6; ++r)
      out.insert(out.end(), rows.begin() + r * 12, rows.begin() + r * 12 + 9);
    return out;
  };
  Bytes original(GetDibPixels(src.get()), GetDibPixels(src.get()) + src->header.biSizeImage);
  EXPECT_EQ(visible(DecodeRle8(rle.get(), background)), visible(original));
  // Decoding over another fill must give another picture; if the background were painted, both
  // fills would give the same.
  EXPECT_NE(visible(DecodeRle8(rle.get(), BYTE(background + 1))), visible(original))
      << "the background is skipped, not painted";
  EXPECT_TRUE(Load(FileBytes(rle.get()))) << "the stream is one the loader accepts";

  // An image made only of background shrinks to the end mark.
  EXPECT_EQ(Stream(DibPtr(CompressDibRLE8(Image8(5, {Bytes(5, 9), Bytes(5, 9)}).get(), -1)).get()), (Bytes{0, 1}));
  // A wholly transparent row costs one delta; a visible run of 300 is (255, v) (45, v).
  Bytes wide(300, 4);
  // The 0, 0 after the first row already moves to row 1, so the move 0, 2, 0, 1 needs just one
  // more row to reach the third.
  EXPECT_EQ(Stream(DibPtr(CompressDibRLE8(Image8(300, {wide, Bytes(300, 0), wide}).get(), 0)).get()),
            (Bytes{255, 4, 45, 4, 0, 0, 0, 2, 0, 1, 255, 4, 45, 4, 0, 1}));
  Bytes mixed = {0, 0, 7, 0, 0};
  // Moves two pixels right and paints one 7; the transparent rest of the row needs no bytes.
  EXPECT_EQ(Stream(DibPtr(CompressDibRLE8(Image8(5, {mixed}).get(), 0)).get()), (Bytes{0, 2, 2, 0, 1, 7, 0, 1}));

  BYTE out[32];
  const BYTE five[] = {1, 2, 3, 4, 5};
  // Five different pixels become one literal run: two bytes of code, five pixels and one of
  // padding.
  ASSERT_EQ(EncodeRunRLE8(five, 5, out), 8u);
  EXPECT_EQ(Bytes(out, out + 8), (Bytes{0, 5, 1, 2, 3, 4, 5, 0}));
  const BYTE tail[] = {1, 2};
  // A literal run needs at least three pixels, since 0, 1 and 0, 2 are codes. Two different pixels
  // are therefore written as two runs of one.
  ASSERT_EQ(EncodeRunRLE8(tail, 2, out), 4u);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 1, 1, 2}));
  EXPECT_EQ(CompressDibRLE8(Load(ReadData("t24.bmp")).get(), 0), nullptr);
}

TEST(Dib, Rle8CompressionOfAlternatingPixelsFitsItsStream) {
  // Every visible pixel between transparent ones costs a delta and a run:
  // 196 bytes for a 32 x 2 image of 64 pixels.
  auto alternating = [](LONG w) {
    Bytes row(SIZE_T(w), 0);
    // Odd columns get values from 2 to 200, never 0, so the transparent 0 at the bottom left stays
    // distinct from them.
    for (LONG x = 1; x < w; x += 2) row[SIZE_T(x)] = BYTE(1 + x % 200);
    return row;
  };
  DibPtr src = Image8(32, {alternating(32), alternating(32)});
  DibPtr rle(CompressDibRLE8(src.get(), -1));
  ASSERT_TRUE(rle);
  // Each row has 16 visible pixels at 4 + 2 bytes, which is 96. Two rows, one row end and the end
  // mark make 192 + 2 + 2.
  EXPECT_EQ(rle->header.biSizeImage, 196u);
  // Widths of 32 and 2000 are multiples of 4, so there is no padding and the whole buffers can be
  // compared.
  EXPECT_EQ(DecodeRle8(rle.get(), 0), Bytes(GetDibPixels(src.get()), GetDibPixels(src.get()) + 64));
  DibPtr big = Image8(2000, {alternating(2000), alternating(2000), alternating(2000)});
  DibPtr bigRle(CompressDibRLE8(big.get(), -1));
  ASSERT_TRUE(bigRle);
  EXPECT_EQ(DecodeRle8(bigRle.get(), 0), Bytes(GetDibPixels(big.get()), GetDibPixels(big.get()) + 6000));
}

TEST(Dib, PalettesFromAndToColourTables) {
  DibPtr d = Load(ReadData("t8.bmp"));
  HPALETTE pal = MakeDibPalette(d.get());
  ASSERT_NE(pal, nullptr);
  PALETTEENTRY pe[256];
  ASSERT_EQ(GetPaletteEntries(pal, 0, 256, pe), 256u);
  const RGBQUAD* c = GetDibColors(d.get());
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(pe[i].peRed, c[i].rgbRed);
    ASSERT_EQ(pe[i].peBlue, c[i].rgbBlue);
  }
  DibPtr copy = Load(ReadData("t8.bmp"));
  // The table is blanked first, so the colours found afterwards can only come from the palette.
  std::memset(GetDibColors(copy.get()), 0, 1024);
  SetDibColorTable(copy.get(), pal, 0);
  EXPECT_EQ(std::memcmp(GetDibColors(copy.get()), c, 1024), 0);
  // With 1 as the last argument the table holds 16-bit palette indices in place of colours, entry
  // i being i.
  SetDibColorTable(copy.get(), pal, 1);
  const WORD* indices = reinterpret_cast<const WORD*>(GetDibColors(copy.get()));
  EXPECT_EQ(indices[0], 0);
  EXPECT_EQ(indices[37], 37);
  EXPECT_EQ(MakeDibPalette(Load(ReadData("t24.bmp")).get()), nullptr);
  // The palette is a GDI handle that no DibPtr owns, so it is deleted by hand.
  DeleteObject(pal);
}

TEST(Dib, FilesOnDisk) {
  std::string path = std::string(KOLV_BINARY_DIR) + "/dib_test_saved.bmp";
  DibPtr d = Load(ReadData("t4.bmp"));
  ASSERT_TRUE(SaveDib(d.get(), path.c_str()));
  DibPtr back(LoadDib(path.c_str(), FALSE));
  ASSERT_TRUE(back);
  EXPECT_EQ(std::memcmp(back.get(), d.get(), PackedDibSize(d.get())), 0);
  // With the file gone, the same path serves to test a failing load.
  std::remove(path.c_str());
  EXPECT_EQ(LoadDib(path.c_str(), FALSE), nullptr);
  EXPECT_FALSE(SaveDib(d.get(), "/nonexistent-folder/x.bmp"));
}

}  // namespace

namespace {

using gditest::MemDC;

COLORREF ColourOf(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }

TEST(DibDraw, PackedBitmapsDrawWithTheirColoursAndComeBackFromDeviceBitmaps) {
  DibPtr d = Load(ReadData("t8.bmp"));
  // The canvas colour serves as a marker: (4, 4), just left of the picture, must still show it
  // after drawing.
  MemDC canvas(20, 20, RGB(1, 2, 3));
  DrawPackedDib(canvas.dc, 5, 4, d.get());
  Bytes rgb = ReadData("c40.rgb");
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) {
      const BYTE* p = &rgb[(y * 9 + x) * 3];
      ASSERT_EQ(GetPixel(canvas.dc, 5 + x, 4 + y), RGB(p[0], p[1], p[2])) << x << "," << y;
    }
  EXPECT_EQ(GetPixel(canvas.dc, 4, 4), RGB(1, 2, 3));
  DrawPackedDib(canvas.dc, 0, 0, nullptr);

  // GDI cannot read the bits of a bitmap that is selected into a DC, so it is taken out for the
  // copy and selected again afterwards, with `old` kept up to date for the canvas.
  SelectObject(canvas.dc, canvas.old);
  DibPtr back(MakeDibFromBitmap(canvas.bmp, nullptr));
  canvas.old = SelectObject(canvas.dc, canvas.bmp);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->header.biWidth, 20);
  EXPECT_EQ(back->header.biHeight, 20);
  Bytes file = FileBytes(back.get());
  DibPtr again = Load(file);
  ASSERT_TRUE(again);
  Bytes seen = ToRgb(again.get());
  // The picture was drawn at (5, 4) on a canvas 20 wide, so its pixel (0, 0) is the canvas pixel 4
  // * 20 + 5.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x)
      ASSERT_EQ(std::memcmp(&seen[((4 + y) * 20 + 5 + x) * 3], &rgb[(y * 9 + x) * 3], 3), 0) << x << "," << y;
}

TEST(DibDraw, CompactImagesLeaveTheirTransparentPixelsUntouched) {
  DibPtr src = Load(ReadData("t8.bmp"));
  const BYTE background = GetDibPixels(src.get())[0];
  DibPtr rle(CompressDibRLE8(src.get(), -1));
  ASSERT_TRUE(rle);
  Bytes block(8 + rle->header.biSizeImage);
  CompactImage* image = reinterpret_cast<CompactImage*>(block.data());
  image->width = 9;
  image->height = 6;
  image->dataSize = WORD(rle->header.biSizeImage);
  std::memcpy(block.data() + offsetof(CompactImage, data), GetDibPixels(rle.get()), image->dataSize);
  // The compact image holds only sizes and the stream, so header and colours must be in this
  // global before the draw call.
  SpriteDibHeader.header = rle->header;
  std::memcpy(SpriteDibHeader.colors, GetDibColors(src.get()), 1024);

  MemDC canvas(9, 6, RGB(7, 8, 9));
  DrawCompactImage(canvas.dc, 0, 0, image);
  const BYTE* px = GetDibPixels(src.get());
  const RGBQUAD* colors = GetDibColors(src.get());
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) {
      // Screen row y is stored row 5 - y, and each row takes 12 bytes.
      BYTE v = px[(5 - y) * 12 + x];
      ASSERT_EQ(GetPixel(canvas.dc, x, y), v == background ? RGB(7, 8, 9) : ColourOf(colors[v])) << x << "," << y;
    }
}

TEST(DibDraw, ScreenCapturesAreClippedToTheScreen) {
  // Unclipped this would be 40 x 25. Cutting off the parts left of and above the screen leaves 30
  // x 20.
  RECT r{-10, -5, 30, 20};
  HBITMAP b = CaptureScreenRect(&r);
  ASSERT_NE(b, nullptr);
  BITMAP bm{};
  GetObjectA(b, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 30);
  EXPECT_EQ(bm.bmHeight, 20);
  DeleteObject(b);
  // Left equals right, so the width is zero and there is nothing to capture.
  RECT empty{10, 10, 10, 40};
  EXPECT_EQ(CaptureScreenRect(&empty), nullptr);
  DibPtr d(CaptureScreenDib(&r));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->header.biWidth, 30);
}

}  // namespace
