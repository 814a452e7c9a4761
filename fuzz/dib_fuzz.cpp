// The layer's DIB parsing: a bitmap resource's data through LoadBitmapA's
// check, and a BITMAPINFO with its bits through the GDI calls that take one.
// The GDI calls get only inputs that hold what their header says comes
// behind it (the colour table or masks), as a caller must give them.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "res/resources.h"

namespace {

uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Header and colour table (or masks) as the platform reads them.
size_t info_size(const uint8_t* d, size_t n) {
  if (n < 4) return 0;
  uint32_t h = get32(d);
  if (h == 12) {
    if (n < 12) return 0;
    int bits = get16(d + 10);
    return 12 + (bits <= 8 ? size_t(3) << bits : 0);
  }
  if (h < 40 || h > 1024 || n < 40) return 0;
  int bits = get16(d + 14);
  uint32_t used = get32(d + 32), compression = get32(d + 16);
  size_t colours = bits <= 8 ? (used && used < (1u << bits) ? used : size_t(1) << bits) : 0;
  size_t masks = h == 40 && compression == BI_BITFIELDS ? 12 : 0;
  return h + masks + colours * 4;
}

// Bytes of bits the header asks for; 0 when more than a fuzz run should hold.
size_t bits_size(const uint8_t* d) {
  const bool core = get32(d) == 12;
  int64_t w = core ? get16(d + 4) : int32_t(get32(d + 4));
  int64_t h = core ? get16(d + 6) : int32_t(get32(d + 8));
  int bits = core ? get16(d + 10) : get16(d + 14);
  uint32_t compression = core ? 0 : get32(d + 16);
  if (h < 0) h = -h;
  if (w <= 0 || w > 32767 || h == 0 || h > 32767 || bits > 32) return 0;
  int64_t n = compression == BI_RLE8 || compression == BI_RLE4 ? int64_t(get32(d + 20))
                                                                : (w * bits + 31) / 32 * 4 * h;
  return n > 0 && n <= (int64_t(16) << 20) ? size_t(n) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HDC dc = [] {
    HDC d = CreateCompatibleDC(nullptr);
    SelectObject(d, CreateBitmap(32, 32, 1, 32, nullptr));
    return d;
  }();
  // An exact copy, so that every read past the input is caught.
  std::vector<uint8_t> copy(data, data + size);
  plat::res::Data res;
  res.bytes = copy.data();
  res.size = copy.size();
  if (HBITMAP b = plat::res::bitmap_from_dib(res)) DeleteObject(b);

  size_t info = info_size(copy.data(), copy.size());
  if (!info || info > copy.size()) return 0;
  const auto* bi = reinterpret_cast<const BITMAPINFO*>(copy.data());
  // The bits: what follows, cut or padded to what the header needs (a
  // caller's promise that the layer cannot check).
  size_t need = bits_size(copy.data());
  if (!need) return 0;
  std::vector<uint8_t> bits(copy.begin() + long(info), copy.end());
  bits.resize(need);
  SetDIBitsToDevice(dc, 0, 0, 32, 32, 0, 0, 0, 32, bits.data(), bi, DIB_RGB_COLORS);
  StretchDIBits(dc, 0, 0, 16, 16, 0, 0, 8, 8, bits.data(), bi, DIB_RGB_COLORS, SRCCOPY);
  void* section_bits = nullptr;
  if (HBITMAP s = CreateDIBSection(dc, bi, DIB_RGB_COLORS, &section_bits, nullptr, 0)) DeleteObject(s);
  if (HBITMAP b = CreateDIBitmap(dc, &bi->bmiHeader, CBM_INIT, bits.data(), bi, DIB_RGB_COLORS)) DeleteObject(b);
  return 0;
}
