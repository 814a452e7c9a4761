/*
 * Converts bitmap memory of 1 to 32 bits per pixel to and from 0x00RRGGBB pixels stored top row
 * first. parse_dib checks a header and turns it into a DibFormat, whose sizes, masks and full
 * color table the decoders then rely on. decode_dib expands a whole image and decode_band a strip
 * of one, with a mask telling which pixels were set where some may be missing. Bitmap's sync_in
 * and sync_out use the same row converters around drawing, for sections whose memory cannot serve
 * as the surface itself.
 */
#include "gdi/dib.h"

#include <cstring>
#include <unordered_map>

namespace plat::gdi {
namespace {

constexpr int kMaxSide = 32767;
// At four bytes a pixel this caps a decoded image at 1 GiB. An image of 32767 by 32767 passes the
// side limit but fails this one.
constexpr int64_t kMaxPixels = int64_t(1) << 28;

uint32_t quad_px(const RGBQUAD& q) { return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue; }

// Position of the lowest set bit: 0x03E0 gives 5. The test on m ends the loop for a zero mask.
int mask_shift(DWORD m) {
  int s = 0;
  while (m && !(m & 1)) { m >>= 1; ++s; }
  return s;
}
// Length of the run of ones starting at the lowest set bit, so 0x03E0 gives 5.
int mask_bits(DWORD m) {
  m >>= mask_shift(m);
  int b = 0;
  while (m & 1) { m >>= 1; ++b; }
  return b;
}
// One channel from a masked value, widened to 8 bits.
uint32_t channel(uint32_t v, DWORD m) {
  // Besides giving 0 for an absent channel, this keeps a zero bit count out of the loop below,
  // which would never end.
  if (!m) return 0;
  int s = mask_shift(m), b = mask_bits(m);
  uint32_t c = (v & m) >> s;
  if (b >= 8) return (c >> (b - 8)) & 0xFF;
  // Replicate the bits to fill 8.
  uint32_t r = 0;
  // A 5-bit 10000 is repeated to 1000010000, and its top eight bits are 10000100, or 132.
  // Repeating instead of shifting makes the largest value, 31, come out as 255.
  int filled = 0;
  while (filled < 8) {
    r = (r << b) | c;
    filled += b;
  }
  return (r >> (filled - 8)) & 0xFF;
}
// The reverse of channel, keeping the top bits: 132 in a 5-bit field gives 16 again. Fields wider
// than 8 bits get zeros below.
uint32_t unchannel(uint32_t c8, DWORD m) {
  if (!m) return 0;
  int s = mask_shift(m), b = mask_bits(m);
  uint32_t c = b >= 8 ? c8 << (b - 8) : c8 >> (8 - b);
  return (c << s) & m;
}

uint32_t masked_px(uint32_t v, const DWORD* m) {
  return (channel(v, m[0]) << 16) | (channel(v, m[1]) << 8) | channel(v, m[2]);
}

// Finds the palette index with the smallest squared RGB distance and remembers it per color, since
// images repeat colors. Between black and white, 0x808080 is 49152 from black and 48387 from
// white, so white is chosen.
class Nearest {
 public:
  explicit Nearest(const std::vector<uint32_t>& colors) : c_(colors) {}
  uint8_t operator()(uint32_t px) {
    // The unused top byte is dropped so that equal colors share one cache entry.
    px &= 0xFFFFFF;
    auto it = cache_.find(px);
    if (it != cache_.end()) return it->second;
    int best = 0;
    long bd = -1;
    for (size_t i = 0; i < c_.size(); ++i) {
      long dr = long((px >> 16) & 0xFF) - long((c_[i] >> 16) & 0xFF);
      long dg = long((px >> 8) & 0xFF) - long((c_[i] >> 8) & 0xFF);
      long db = long(px & 0xFF) - long(c_[i] & 0xFF);
      long d = dr * dr + dg * dg + db * db;
      // The strict comparison keeps the lowest index on a tie; -1 means no entry has been tried
      // yet.
      if (bd < 0 || d < bd) { bd = d; best = int(i); }
      if (d == 0) break;
    }
    cache_[px] = uint8_t(best);
    return uint8_t(best);
  }

 private:
  // Held by reference, so the vector must outlive this object.
  const std::vector<uint32_t>& c_;
  std::unordered_map<uint32_t, uint8_t> cache_;
};

}  // namespace

// Returns false for any layout the decoders do not handle, and writes *out only on success. The DC
// matters only for DIB_PAL_COLORS.
bool parse_dib(const BITMAPINFO* info, UINT usage, const DC* dc, DibFormat* out) {
  if (!info || !out) return false;
  DibFormat f;
  // The size is the first field of both header kinds, so it can be read before the kind is known.
  DWORD size = info->bmiHeader.biSize;
  int ncolors = 0;
  const uint8_t* table = reinterpret_cast<const uint8_t*>(info) + size;
  if (size == sizeof(BITMAPCOREHEADER)) {
    auto* c = reinterpret_cast<const BITMAPCOREHEADER*>(info);
    f.core = true;
    f.width = c->bcWidth;
    f.height = c->bcHeight;
    f.bpp = c->bcBitCount;
    if (f.bpp <= 8) ncolors = 1 << f.bpp;
  } else if (size >= sizeof(BITMAPINFOHEADER) && size <= 1024) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    f.width = h.biWidth;
    // Negating in 64 bits is well defined even for the smallest 32-bit height. The side limit is
    // applied before narrowing to int.
    int64_t hh = h.biHeight;
    f.top_down = hh < 0;
    if (hh < 0) hh = -hh;
    if (hh > kMaxSide) return false;
    f.height = int(hh);
    f.bpp = h.biBitCount;
    f.compression = h.biCompression;
    f.image_size = h.biSizeImage;
    if (f.bpp <= 8) {
      // Zero means a full table, and larger counts are cut to what the depth can index: 300 at 8
      // bits becomes 256.
      ncolors = h.biClrUsed ? int(h.biClrUsed > (1u << f.bpp) ? (1u << f.bpp) : h.biClrUsed) : 1 << f.bpp;
    }
    if (f.compression == BI_BITFIELDS) {
      if (f.bpp != 16 && f.bpp != 32) return false;
      // Masks follow a 40-byte header; headers of 52 bytes and more carry them
      // inside; no header lies between.
      if (size > sizeof(BITMAPINFOHEADER) && size < 52) return false;
      const DWORD* m = size == sizeof(BITMAPINFOHEADER) ? reinterpret_cast<const DWORD*>(table)
                                                        : reinterpret_cast<const DWORD*>(
                                                              reinterpret_cast<const uint8_t*>(info) + 40);
      f.masks[0] = m[0];
      f.masks[1] = m[1];
      f.masks[2] = m[2];
    } else if (f.bpp == 16) {
      // Without explicit masks, 16-bit pixels are 5-5-5 with the top bit unused.
      f.masks[0] = 0x7C00; f.masks[1] = 0x03E0; f.masks[2] = 0x001F;
    } else if (f.bpp == 32) {
      f.masks[0] = 0xFF0000; f.masks[1] = 0xFF00; f.masks[2] = 0xFF;
    }
  } else {
    return false;
  }
  switch (f.bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (f.compression == BI_RLE8 && f.bpp != 8) return false;
  if (f.compression == BI_RLE4 && f.bpp != 4) return false;
  if (f.compression != BI_RGB && f.compression != BI_RLE8 && f.compression != BI_RLE4 &&
      f.compression != BI_BITFIELDS)
    return false;
  // decode_rle places rows from the bottom up, so a top-down RLE image is refused.
  if ((f.compression == BI_RLE8 || f.compression == BI_RLE4) && f.top_down) return false;
  if (f.width <= 0 || f.height <= 0 || f.width > kMaxSide || f.height > kMaxSide) return false;
  if (int64_t(f.width) * f.height > kMaxPixels) return false;
  f.stride = dib_stride(f.width, f.bpp);
  if (ncolors) {
    // The table gets its full size even if the header supplies fewer colors. At 4 bits with three
    // colors there are still 16 entries, so every pixel index is in range.
    f.colors.resize(size_t(1) << f.bpp, 0);  // entries past the table are black
    // The table then holds 16-bit indexes into the DC's palette. An index past its end, or a
    // missing palette, leaves black.
    if (usage == DIB_PAL_COLORS) {
      auto* idx = reinterpret_cast<const WORD*>(table);
      const std::vector<PALETTEENTRY>* pal = dc && dc->st.palette.obj ? &dc->st.palette.obj->entries : nullptr;
      for (int i = 0; i < ncolors; ++i) {
        if (pal && idx[i] < pal->size()) {
          const PALETTEENTRY& e = (*pal)[idx[i]];
          f.colors[size_t(i)] = (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
        }
      }
    } else if (f.core) {
      // Entries after a core header are three bytes, against four for RGBQUAD.
      auto* t = reinterpret_cast<const RGBTRIPLE*>(table);
      for (int i = 0; i < ncolors; ++i)
        f.colors[size_t(i)] = (uint32_t(t[i].rgbtRed) << 16) | (uint32_t(t[i].rgbtGreen) << 8) | t[i].rgbtBlue;
    } else {
      auto* q = reinterpret_cast<const RGBQUAD*>(table);
      for (int i = 0; i < ncolors; ++i) f.colors[size_t(i)] = quad_px(q[i]);
    }
  }
  *out = std::move(f);
  return true;
}

// Expands the given number of rows, which may be fewer than the image has. bits must hold rows *
// stride bytes and out rows * width pixels.
void decode_rows(const DibFormat& f, const uint8_t* bits, int rows, uint32_t* out) {
  const int w = f.width;
  const bool std32 = f.masks[0] == 0xFF0000 && f.masks[1] == 0xFF00 && f.masks[2] == 0xFF;
  for (int r = 0; r < rows; ++r) {
    const uint8_t* src = bits + size_t(r) * f.stride;
    // Row r in memory is image row r (top-down) or rows-1-r (bottom-up).
    uint32_t* d = out + size_t(f.top_down ? r : rows - 1 - r) * w;
    switch (f.bpp) {
      case 1:
        // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
        for (int x = 0; x < w; ++x) d[x] = f.colors[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
      case 4:
        for (int x = 0; x < w; ++x) d[x] = f.colors[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
        break;
      case 8:
        for (int x = 0; x < w; ++x) d[x] = f.colors[src[x]];
        break;
      case 16:
        for (int x = 0; x < w; ++x) d[x] = masked_px(uint32_t(src[2 * x] | (src[2 * x + 1] << 8)), f.masks);
        break;
      case 24:
        for (int x = 0; x < w; ++x)
          d[x] = (uint32_t(src[3 * x + 2]) << 16) | (uint32_t(src[3 * x + 1]) << 8) | src[3 * x];
        break;
      case 32:
        if (std32) {
          for (int x = 0; x < w; ++x) {
            uint32_t v;
            // Copied bytewise because the caller's memory need not be aligned for 32-bit reads.
            std::memcpy(&v, src + 4 * x, 4);
            d[x] = v & 0xFFFFFF;
          }
        } else {
          for (int x = 0; x < w; ++x) {
            uint32_t v;
            std::memcpy(&v, src + 4 * x, 4);
            d[x] = masked_px(v, f.masks);
          }
        }
        break;
    }
  }
}

// Fills px and marks each written pixel in mask, so pixels skipped by the data stay
// distinguishable from black ones. Input that ends early keeps what was decoded so far. Reads are
// bounded by image_size, so a size of 0 decodes nothing.
void decode_rle(const DibFormat& f, const uint8_t* bits, std::vector<uint32_t>& px, std::vector<uint8_t>& mask) {
  const int w = f.width, h = f.height;
  px.assign(size_t(w) * h, 0);
  mask.assign(size_t(w) * h, 0);
  const size_t n = f.image_size;
  const bool four = f.compression == BI_RLE4;
  size_t i = 0;
  int x = 0, y = 0;  // y counts rows from the bottom
  // x advances even outside the image, so the part of a run past the right edge is dropped and
  // does not wrap.
  auto put = [&](int idx) {
    if (x < w && y < h) {
      size_t o = size_t(h - 1 - y) * w + x;
      px[o] = f.colors[size_t(idx) & (f.colors.size() - 1)];
      mask[o] = 1;
    }
    ++x;
  };
  while (i + 1 < n && y < h) {
    uint8_t a = bits[i], b = bits[i + 1];
    i += 2;
    if (a > 0) {
      // In RLE4 the byte holds two colors used in turn: a count of 5 with 0x3A gives 3, A, 3, A,
      // 3.
      for (int k = 0; k < a; ++k) put(four ? ((k & 1) ? b & 0xF : b >> 4) : b);
      continue;
    }
    if (b == 0) {  // end of line
      x = 0;
      ++y;
    } else if (b == 1) {  // end of bitmap
      return;
    } else if (b == 2) {  // delta
      // The two offset bytes must both be present. The pixels jumped over stay unmarked.
      if (i + 1 >= n) return;
      x += bits[i];
      y += bits[i + 1];
      i += 2;
    } else {  // absolute run of b pixels, padded to a 16-bit boundary
      // Five RLE4 pixels take 3 bytes, and the padding then moves i on by 4. The length check
      // comes before any of them is read.
      size_t bytes = four ? (size_t(b) + 1) / 2 : b;
      if (i + bytes > n) return;
      for (int k = 0; k < b; ++k) {
        uint8_t v = four ? bits[i + size_t(k / 2)] : bits[i + size_t(k)];
        put(four ? ((k & 1) ? v & 0xF : v >> 4) : v);
      }
      i += (bytes + 1) & ~size_t(1);
    }
  }
}

// The reverse of decode_rows, with the same row order. Colors missing from a palette become the
// nearest entry, so indexed formats may lose detail.
void encode_rows(const DibFormat& f, const uint32_t* px, int rows, uint8_t* bits) {
  const int w = f.width;
  const bool std32 = f.masks[0] == 0xFF0000 && f.masks[1] == 0xFF00 && f.masks[2] == 0xFF;
  Nearest nearest(f.colors);
  for (int r = 0; r < rows; ++r) {
    uint8_t* d = bits + size_t(r) * f.stride;
    const uint32_t* s = px + size_t(f.top_down ? r : rows - 1 - r) * w;
    // The 1- and 4-bit cases OR their pixels in, so old bits must be cleared first. This also
    // zeroes the row padding.
    std::memset(d, 0, size_t(f.stride));
    switch (f.bpp) {
      case 1:
        for (int x = 0; x < w; ++x)
          if (nearest(s[x]) & 1) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
        break;
      case 4:
        for (int x = 0; x < w; ++x) d[x >> 1] |= uint8_t((nearest(s[x]) & 0xF) << ((x & 1) ? 0 : 4));
        break;
      case 8:
        for (int x = 0; x < w; ++x) d[x] = nearest(s[x]);
        break;
      case 16:
        for (int x = 0; x < w; ++x) {
          uint32_t v = unchannel((s[x] >> 16) & 0xFF, f.masks[0]) | unchannel((s[x] >> 8) & 0xFF, f.masks[1]) |
                       unchannel(s[x] & 0xFF, f.masks[2]);
          d[2 * x] = uint8_t(v);
          d[2 * x + 1] = uint8_t(v >> 8);
        }
        break;
      case 24:
        for (int x = 0; x < w; ++x) {
          d[3 * x] = uint8_t(s[x]);
          d[3 * x + 1] = uint8_t(s[x] >> 8);
          d[3 * x + 2] = uint8_t(s[x] >> 16);
        }
        break;
      case 32:
        if (std32) {  // the pixels' own layout: the row as it is, the top byte cleared
          for (int x = 0; x < w; ++x) {
            uint32_t v = s[x] & 0xFFFFFF;
            std::memcpy(d + 4 * x, &v, 4);
          }
          break;
        }
        for (int x = 0; x < w; ++x) {
          uint32_t v = unchannel((s[x] >> 16) & 0xFF, f.masks[0]) | unchannel((s[x] >> 8) & 0xFF, f.masks[1]) |
                       unchannel(s[x] & 0xFF, f.masks[2]);
          std::memcpy(d + 4 * x, &v, 4);
        }
        break;
    }
  }
}

bool decode_dib(const DibFormat& f, const void* bits, DecodedDib* out) {
  if (!bits) return false;
  out->width = f.width;
  out->height = f.height;
  if (f.compression == BI_RLE8 || f.compression == BI_RLE4) {
    decode_rle(f, static_cast<const uint8_t*>(bits), out->px, out->mask);
    return true;
  }
  out->px.assign(size_t(f.width) * f.height, 0);
  // Each pixel gets a value here, so no mask is kept, unlike the RLE path.
  out->mask.clear();
  decode_rows(f, static_cast<const uint8_t*>(bits), f.height, out->px.data());
  return true;
}

// The output has the size of the whole image, but only the rows of the band are filled and marked
// in the mask. It returns false, with out unchanged, if no rows apply.
bool decode_band(const DibFormat& f, const uint8_t* bits, unsigned start, unsigned lines, DecodedDib* out) {
  int rows = band_rows(f, start, lines);
  if (rows == 0 || !bits) return false;
  out->width = f.width;
  out->height = f.height;
  out->px.assign(size_t(f.width) * f.height, 0);
  out->mask.assign(size_t(f.width) * f.height, 0);
  std::vector<uint32_t> band(size_t(f.width) * rows);
  // The band is decoded as a small image of its own, top row first, and band_row then tells where
  // each of its rows belongs in the full one.
  DibFormat part = f;
  part.height = rows;
  decode_rows(part, bits, rows, band.data());
  for (int r = 0; r < rows; ++r) {
    int row = band_row(f, start, rows, r);
    std::memcpy(&out->px[size_t(row) * f.width], &band[size_t(r) * f.width], size_t(f.width) * 4);
    std::memset(&out->mask[size_t(row) * f.width], 1, size_t(f.width));
  }
  return true;
}

// ---- DIB sections behind a Bitmap ----

Surface Bitmap::surface() {
  Surface s;
  s.width = width;
  s.height = height;
  s.mono = mono;
  if (dib && direct_dib) {
    auto* p = reinterpret_cast<uint32_t*>(bits);
    if (top_down) {
      s.row0 = p;
      s.stride = width;
    } else {
      // Bottom-up memory is walked backwards: at width 10 and height 4, row 0 starts at pixel 30
      // and row 1 at 20.
      s.row0 = p + size_t(height - 1) * width;
      s.stride = -ptrdiff_t(width);
    }
  } else {
    s.row0 = px.data();
    s.stride = width;
  }
  return s;
}

namespace {
DibFormat section_format(const Bitmap& b) {
  DibFormat f;
  f.width = b.width;
  f.height = b.height;
  f.top_down = b.top_down;
  f.bpp = b.bpp;
  f.compression = b.bih.biCompression;
  f.stride = b.dib_stride;
  f.masks[0] = b.masks[0];
  f.masks[1] = b.masks[1];
  f.masks[2] = b.masks[2];
  for (auto& q : b.table) f.colors.push_back(quad_px(q));
  // Padded with black to the full index range, as parse_dib does, because decode_rows looks colors
  // up without a bounds check.
  if (b.bpp <= 8) f.colors.resize(size_t(1) << b.bpp, 0);
  return f;
}
}  // namespace

// Replaces px with the section's current bits. It does nothing for plain bitmaps and for sections
// drawn on in place.
void Bitmap::sync_in() {
  if (!dib || direct_dib || !bits) return;
  px.resize(size_t(width) * height);
  decode_rows(section_format(*this), bits, height, px.data());
}

// Encodes the whole image, not just the changed area, so px must have been filled by sync_in
// before drawing or the untouched pixels would be overwritten with stale ones.
void Bitmap::sync_out() {
  if (!dib || direct_dib || !bits) return;
  encode_rows(section_format(*this), px.data(), height, bits);
}

}  // namespace plat::gdi
