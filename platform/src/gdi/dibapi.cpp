// The DIB calls: DIB sections, device bitmaps from DIBs, reading bitmaps
// back as DIBs, and drawing DIBs (RLE included) into a DC.
#include <algorithm>
#include <cstring>
#include <set>

#include "gdi/dib.h"
#include "gdi/draw.h"

using namespace plat;
using namespace plat::gdi;

namespace {

RGBQUAD quad(uint32_t px) { return RGBQUAD{BYTE(px), BYTE(px >> 8), BYTE(px >> 16), 0}; }

std::vector<uint32_t> standard_table(int bpp) {
  std::vector<uint32_t> t;
  if (bpp == 1) {
    t = {0x000000, 0xFFFFFF};
  } else if (bpp == 4) {
    t = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
         0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  } else {
    // A 6 x 6 x 6 cube and forty greys.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) t.push_back(uint32_t(r * 51) << 16 | uint32_t(g * 51) << 8 | uint32_t(b * 51));
    for (int i = 0; i < 40; ++i) {
      uint32_t v = uint32_t(i * 255 / 39);
      t.push_back(v << 16 | v << 8 | v);
    }
  }
  return t;
}

// The colour table GetDIBits gives for an indexed format: the DIB section's
// own, the bitmap's colours when they fit, else a standard one.
std::vector<uint32_t> table_for(Bitmap& b, const Surface& s, int bpp) {
  size_t n = size_t(1) << bpp;
  std::vector<uint32_t> t;
  if (b.dib && b.bpp == bpp && !b.table.empty()) {
    for (auto& q : b.table) t.push_back(uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue);
  } else if (b.mono) {
    t = {0x000000, 0xFFFFFF};
  } else {
    std::set<uint32_t> seen;
    for (int y = 0; y < s.height && seen.size() <= n; ++y)
      for (int x = 0; x < s.width && seen.size() <= n; ++x) seen.insert(s.row(y)[x] & 0xFFFFFF);
    if (seen.size() <= n) t.assign(seen.begin(), seen.end());
    else t = standard_table(bpp);
  }
  t.resize(n, 0);
  return t;
}

void fill_table(BITMAPINFO* info, UINT usage, const std::vector<uint32_t>& t) {
  if (usage == DIB_PAL_COLORS) {
    auto* w = reinterpret_cast<WORD*>(info->bmiColors);
    for (size_t i = 0; i < t.size(); ++i) w[i] = WORD(i);
  } else {
    for (size_t i = 0; i < t.size(); ++i) info->bmiColors[i] = quad(t[i]);
  }
}

// Writes DIB rows into a bitmap's pixels; returns the rows written.
// rows_in_bits rows of the DIB start at scan line `start` (counted from the
// bottom for bottom-up DIBs, from the top for top-down ones).
int write_dib_rows(Bitmap& b, const DibFormat& f, const uint8_t* bits, UINT start, UINT lines) {
  if (!b.direct()) b.sync_in();
  Surface s = b.surface();
  auto put = [&](int row, int x0, const uint32_t* src, const uint8_t* mask, int n) {
    if (row < 0 || row >= s.height) return;
    uint32_t* d = s.row(row);
    n = std::min(n, s.width - x0);
    for (int x = 0; x < n; ++x)
      if (!mask || mask[x]) d[x0 + x] = s.mono ? mono_of(src[x]) : src[x];
  };
  DecodedDib img;
  int written = 0;
  if (f.compression == BI_RLE8 || f.compression == BI_RLE4) {
    decode_dib(f, bits, &img);
    written = f.height;
  } else {
    if (!decode_band(f, bits, start, lines, &img)) return 0;
    written = band_rows(f, start, lines);
  }
  for (int y = 0; y < f.height; ++y)
    put(y, 0, &img.px[size_t(y) * f.width], &img.mask[size_t(y) * f.width], f.width);
  if (!b.direct()) b.sync_out();
  return written;
}

// Draws a decoded DIB with its source rectangle given DIB-style (y from the
// bottom for bottom-up images).
// Reads a DIB for drawing on `dc`: its format and pixels; 0 when it cannot be
// drawn, else the scan lines the call reports.
int read_dib(const DC& dc, const void* bits, const BITMAPINFO* info, UINT usage, UINT start, UINT lines, bool banded,
             DibFormat* f, DecodedDib* img) {
  if (!parse_dib(info, usage, &dc, f)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool rle = f->compression == BI_RLE8 || f->compression == BI_RLE4;
  if (rle && f->image_size == 0) {
    // An RLE stream of unknown length cannot be read safely.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (banded && !rle && (start > 0 || lines < UINT(f->height))) {
    // Only scan lines [start, start + lines) are in bits.
    if (!decode_band(*f, static_cast<const uint8_t*>(bits), start, lines, img)) return 0;
  } else {
    decode_dib(*f, bits, img);
  }
  return banded ? int(std::min<UINT>(lines, UINT(f->height))) : f->height;
}

void blit_dib(Session& ses, const DibFormat& f, const DecodedDib& img, int xd, int yd, int wd, int hd, int xs, int ys,
              int ws, int hs, uint8_t code) {
  SrcImage si;
  si.s = Surface{const_cast<uint32_t*>(img.px.data()), img.width, img.width, img.height, false};
  si.mask = img.mask.empty() ? nullptr : img.mask.data();
  int top = f.top_down ? ys : f.height - ys - hs;
  POINT d = to_surface(ses.dc(), ses.t(), xd, yd);
  blit_image(ses, d.x, d.y, wd, hd, &si, xs, top, ws, hs, code);
}

int draw_dib(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
             const BITMAPINFO* info, UINT usage, uint8_t code, UINT start, UINT lines, bool banded) {
  if (journaling(hdc)) {
    // A page kept as a journal: the pixels read now, drawn in each band.
    auto dc = get<DC>(hdc);
    if (!dc || !bits || !info) return 0;
    auto f = std::make_shared<DibFormat>();
    auto img = std::make_shared<DecodedDib>();
    int result;
    {
      Guard g(lock());
      result = read_dib(*dc, bits, info, usage, start, lines, banded, f.get(), img.get());
    }
    if (!result) return 0;
    if (journal_call(hdc, [=](HDC h) {
          Session ses(h);
          if (ses.ok()) blit_dib(ses, *f, *img, xd, yd, wd, hd, xs, ys, ws, hs, code);
        }))
      return result;
  }
  Session ses(hdc);
  if (!ses.ok() || !bits || !info) return 0;
  DibFormat f;
  DecodedDib img;
  int result = read_dib(ses.dc(), bits, info, usage, start, lines, banded, &f, &img);
  if (result) blit_dib(ses, f, img, xd, yd, wd, hd, xs, ys, ws, hs, code);
  return result;
}

}  // namespace

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD offset) {
  if (bits) *bits = nullptr;
  std::shared_ptr<DC> dc = hdc ? get<DC>(hdc) : nullptr;
  DibFormat f;
  {
    Guard g(lock());
    if (!parse_dib(info, usage, dc.get(), &f) || f.compression == BI_RLE8 || f.compression == BI_RLE4 || f.core) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  auto b = std::make_shared<Bitmap>();
  b->dib = true;
  b->width = f.width;
  b->height = f.height;
  b->bpp = f.bpp;
  b->top_down = f.top_down;
  b->dib_stride = f.stride;
  size_t size = size_t(f.stride) * f.height;
  try {
    b->bits_store.reset(new uint8_t[size + 16]());
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->bits = b->bits_store.get();
  b->bih = info->bmiHeader;
  b->bih.biSize = sizeof(BITMAPINFOHEADER);
  b->bih.biSizeImage = DWORD(size);
  b->bih.biPlanes = 1;
  std::memcpy(b->masks, f.masks, sizeof(b->masks));
  for (uint32_t c : f.colors) b->table.push_back(quad(c));
  b->direct_dib = f.bpp == 32 && f.masks[0] == 0xFF0000 && f.masks[1] == 0xFF00 && f.masks[2] == 0xFF;
  if (!b->direct_dib) b->px.assign(size_t(f.width) * f.height, 0);
  if (b->bpp <= 8) b->sync_in();
  if (bits) *bits = b->bits;
  return publish<Bitmap, HBITMAP>(b);
}

HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                              const BITMAPINFO* info, UINT usage) {
  if (!header) return nullptr;
  int w, h;
  if (header->biSize == sizeof(BITMAPCOREHEADER)) {
    auto* c = reinterpret_cast<const BITMAPCOREHEADER*>(header);
    w = c->bcWidth;
    h = c->bcHeight;
  } else {
    w = header->biWidth;
    h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  }
  std::shared_ptr<DC> dc = hdc ? get<DC>(hdc) : nullptr;
  bool mono = false;
  {
    Guard g(lock());
    // Compatible with the DC: a memory DC with a monochrome bitmap makes a
    // monochrome one.
    mono = dc && dc->kind == DcKind::Memory && dc->st.bitmap.obj && dc->st.bitmap.obj->mono;
  }
  auto b = new_bitmap(w, h, mono);
  if (!b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((init & CBM_INIT) && bits && info) {
    Guard g(lock());
    DibFormat f;
    if (!parse_dib(info, usage, dc.get(), &f)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if ((f.compression == BI_RLE8 || f.compression == BI_RLE4) && f.image_size == 0) return nullptr;
    write_dib_rows(*b, f, static_cast<const uint8_t*>(bits), 0, UINT(f.height));
  }
  return publish<Bitmap, HBITMAP>(b);
}

int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                     UINT usage) {
  auto b = get<Bitmap>(hbm);
  std::shared_ptr<DC> dc = hdc ? get<DC>(hdc) : nullptr;
  if (!b || !bits || !info) return 0;
  Guard g(lock());
  DibFormat f;
  if (!parse_dib(info, usage, dc.get(), &f)) return 0;
  if ((f.compression == BI_RLE8 || f.compression == BI_RLE4) && f.image_size == 0) return 0;
  return write_dib_rows(*b, f, static_cast<const uint8_t*>(bits), start, lines);
}

int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
  auto b = get<Bitmap>(hbm);
  if (!b || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Guard g(lock());
  if (!b->direct()) b->sync_in();
  Surface s = b->surface();
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biBitCount == 0) {
    // The query form: the bitmap's own format.
    h.biWidth = b->width;
    h.biHeight = b->dib && b->top_down ? -b->height : b->height;
    h.biPlanes = 1;
    h.biBitCount = WORD(b->bpp);
    h.biCompression = b->dib ? b->bih.biCompression : BI_RGB;
    h.biSizeImage = DWORD(dib_stride(b->width, b->bpp) * b->height);
    h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
    h.biClrUsed = h.biClrImportant = 0;
    if (!bits) return 1;
  }
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32))) return 0;
  if (h.biWidth <= 0 || h.biWidth > 32767 || h.biHeight == 0 || h.biHeight > 32767 || h.biHeight < -32767)
    return 0;
  DibFormat f;
  f.width = h.biWidth;
  f.top_down = h.biHeight < 0;
  f.height = f.top_down ? -h.biHeight : h.biHeight;
  f.bpp = bpp;
  f.stride = dib_stride(f.width, bpp);
  if (h.biCompression == BI_BITFIELDS) {
    auto* m = reinterpret_cast<DWORD*>(info->bmiColors);
    if (bpp == 16) { m[0] = 0xF800; m[1] = 0x07E0; m[2] = 0x001F; }
    else { m[0] = 0xFF0000; m[1] = 0xFF00; m[2] = 0xFF; }
    std::memcpy(f.masks, m, sizeof(f.masks));
  } else if (bpp == 16) {
    f.masks[0] = 0x7C00; f.masks[1] = 0x03E0; f.masks[2] = 0x001F;
  } else if (bpp == 32) {
    f.masks[0] = 0xFF0000; f.masks[1] = 0xFF00; f.masks[2] = 0xFF;
  }
  h.biSizeImage = DWORD(f.stride * f.height);
  h.biPlanes = 1;
  if (bpp <= 8) {
    f.colors = table_for(*b, s, bpp);
    fill_table(info, usage, f.colors);
    h.biClrUsed = 0;
  }
  if (!bits) return int(std::min<UINT>(lines, UINT(f.height)));
  int rows = band_rows(f, start, lines);
  if (rows == 0) return 0;
  // The wanted rows of the bitmap, top-down within the band.
  std::vector<uint32_t> px(size_t(f.width) * rows, 0);
  for (int r = 0; r < rows; ++r) {
    int row = band_row(f, start, rows, r);
    if (row < 0 || row >= s.height) continue;
    int n = std::min(f.width, s.width);
    for (int x = 0; x < n; ++x) px[size_t(r) * f.width + x] = s.row(row)[x] & 0xFFFFFF;
  }
  DibFormat part = f;
  part.height = rows;
  encode_rows(part, px.data(), rows, static_cast<uint8_t*>(bits));
  return rows;
}

int WINAPI SetDIBitsToDevice(HDC hdc, int xd, int yd, DWORD w, DWORD h, int xs, int ys, UINT start, UINT lines,
                             const void* bits, const BITMAPINFO* info, UINT usage) {
  if (w > 32767 || h > 32767) return 0;
  return draw_dib(hdc, xd, yd, int(w), int(h), xs, ys, int(w), int(h), bits, info, usage, 0xCC, start, lines,
                  true);
}

int WINAPI StretchDIBits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                         const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  uint8_t code = uint8_t((rop >> 16) & 0xFF);
  if (!rop_uses_src(code)) {
    // No source: a pattern operation on the destination.
    return PatBlt(hdc, xd, yd, wd, hd, rop) ? 1 : 0;
  }
  return draw_dib(hdc, xd, yd, wd, hd, xs, ys, ws, hs, bits, info, usage, code, 0, 0, false);
}

UINT WINAPI GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* out) {
  auto dc = get<DC>(hdc);
  if (!dc || !out) return 0;
  Guard g(lock());
  Bitmap* b = dc->st.bitmap.obj.get();
  if (!b || !b->dib || start >= b->table.size()) return 0;
  count = std::min<UINT>(count, UINT(b->table.size()) - start);
  std::copy_n(b->table.begin() + start, count, out);
  return count;
}

UINT WINAPI SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors) {
  auto dc = get<DC>(hdc);
  if (!dc || !colors) return 0;
  Guard g(lock());
  Bitmap* b = dc->st.bitmap.obj.get();
  if (!b || !b->dib || start >= b->table.size()) return 0;
  count = std::min<UINT>(count, UINT(b->table.size()) - start);
  std::copy_n(colors, count, b->table.begin() + start);
  return count;
}
