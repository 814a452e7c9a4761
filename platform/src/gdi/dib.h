// Device-independent bitmaps: reading a BITMAPINFO, turning DIB rows (and
// RLE streams) into 32-bit pixels and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gdi/objects.h"

namespace plat::gdi {

struct DibFormat {
  int width = 0;
  int height = 0;  // rows, always positive
  bool top_down = false;
  int bpp = 0;
  DWORD compression = BI_RGB;
  int stride = 0;           // bytes per row (uncompressed)
  size_t image_size = 0;    // biSizeImage as given (RLE streams are bounded by it)
  std::vector<uint32_t> colors;  // the colour table as pixels (bpp <= 8)
  DWORD masks[3] = {0, 0, 0};    // 16 and 32 bits
  bool core = false;             // a BITMAPCOREHEADER
};

inline int dib_stride(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

// Reads and checks a BITMAPINFO (or BITMAPCOREINFO); the colour table is
// resolved through the DC's palette for DIB_PAL_COLORS. False for anything
// malformed or absurd.
bool parse_dib(const BITMAPINFO* info, UINT usage, const DC* dc, DibFormat* out);

// Decodes rows [0, rows) of a DIB (row 0 is its first row in memory) into
// 32-bit top-down pixels of width x rows, or an RLE stream into width x
// height pixels with mask: 1 where the stream set a pixel, 0 where it
// skipped it. A malformed stream stops decoding where it goes wrong.
void decode_rows(const DibFormat& f, const uint8_t* bits, int rows, uint32_t* out);
void decode_rle(const DibFormat& f, const uint8_t* bits, std::vector<uint32_t>& px, std::vector<uint8_t>& mask);

// Encodes 32-bit pixels (top-down, width x rows) into DIB rows (row 0 first
// in memory); indexed formats take the nearest colour of f.colors.
void encode_rows(const DibFormat& f, const uint32_t* px, int rows, uint8_t* bits);

// A DIB's whole image as 32-bit top-down pixels (mask filled for RLE).
struct DecodedDib {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  std::vector<uint8_t> mask;  // empty: every pixel present
};
bool decode_dib(const DibFormat& f, const void* bits, DecodedDib* out);

// Scan lines count from the bottom of a bottom-up DIB and from the top of a
// top-down one. Band row r (top-down within a band of `rows` scan lines
// from `start`) is this image row (top-down).
inline int band_row(const DibFormat& f, unsigned start, int rows, int r) {
  int scan = int(start) + (f.top_down ? r : rows - 1 - r);
  return f.top_down ? scan : f.height - 1 - scan;
}
// Rows in a band of at most `lines` scan lines from `start` (0: none).
inline int band_rows(const DibFormat& f, unsigned start, unsigned lines) {
  if (start >= unsigned(f.height)) return 0;
  return int(lines < unsigned(f.height) - start ? lines : unsigned(f.height) - start);
}
// The band's scan lines (an uncompressed DIB's) as a whole image whose mask
// marks the rows the band holds; false when the band is empty.
bool decode_band(const DibFormat& f, const uint8_t* bits, unsigned start, unsigned lines, DecodedDib* out);

}  // namespace plat::gdi
