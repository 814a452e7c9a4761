// LoadBitmapA: a bitmap resource (a packed DIB) as a device bitmap. A
// monochrome DIB gives a monochrome bitmap, as on the platform, so that
// blits apply the monochrome-to-colour rule to it.
#include <windows.h>

#include "res/blob.h"
#include "res/resources.h"

namespace {

using plat::resblob::get16;
using plat::resblob::get32;

// Where the bits of a packed DIB start and how many bytes they need; false
// for a damaged header.
bool dib_layout(const plat::res::Data& d, size_t* bits_at, int* bpp) {
  if (d.size < 12) return false;
  uint32_t hsize = get32(d.bytes);
  size_t table = 0, need = 0;
  if (hsize == 12) {
    int w = get16(d.bytes + 4), h = get16(d.bytes + 6);
    *bpp = get16(d.bytes + 10);
    if (*bpp <= 8) table = size_t(3) << *bpp;
    need = size_t((int64_t(w) * *bpp + 31) / 32) * 4 * size_t(h);
  } else {
    if (hsize < 40 || d.size < hsize) return false;
    auto w = static_cast<int32_t>(get32(d.bytes + 4));
    auto h = static_cast<int32_t>(get32(d.bytes + 8));
    *bpp = get16(d.bytes + 14);
    uint32_t compression = get32(d.bytes + 16);
    uint32_t used = get32(d.bytes + 32);
    if (w <= 0 || w > 32768 || h == 0 || h < -32768 || h > 32768 || used > 256) return false;
    size_t colors = used ? used : (*bpp <= 8 ? size_t(1) << *bpp : 0);
    table = colors * 4 + (hsize == 40 && compression == BI_BITFIELDS ? 12 : 0);
    size_t rows = size_t(h < 0 ? -h : h);
    if (compression == BI_RLE8 || compression == BI_RLE4)
      need = get32(d.bytes + 20);
    else
      need = size_t((int64_t(w) * *bpp + 31) / 32) * 4 * rows;
  }
  *bits_at = hsize + table;
  return *bits_at <= d.size && need <= d.size - *bits_at;
}

}  // namespace

HBITMAP WINAPI LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) {
  if (!hInstance || !lpBitmapName) {
    // The system's predefined bitmaps (a NULL module) are not provided.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  plat::res::Data d;
  DWORD error = 0;
  if (!plat::res::find(hInstance, RT_BITMAP, lpBitmapName, &d, &error)) {
    SetLastError(error);
    return nullptr;
  }
  return plat::res::bitmap_from_dib(d);
}

HBITMAP plat::res::bitmap_from_dib(const Data& d) {
  size_t bits_at = 0;
  int bpp = 0;
  if (!dib_layout(d, &bits_at, &bpp)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const auto* info = reinterpret_cast<const BITMAPINFO*>(d.bytes);
  const void* bits = d.bytes + bits_at;
  if (bpp == 1) {
    bool core = get32(d.bytes) == 12;
    int w = core ? get16(d.bytes + 4) : static_cast<int32_t>(get32(d.bytes + 4));
    int h = core ? get16(d.bytes + 6) : static_cast<int32_t>(get32(d.bytes + 8));
    if (h < 0) h = -h;
    HBITMAP b = CreateBitmap(w, h, 1, 1, nullptr);
    if (b && SetDIBits(nullptr, b, 0, static_cast<UINT>(h), bits, info, DIB_RGB_COLORS) == 0) {
      DeleteObject(b);
      b = nullptr;
    }
    return b;
  }
  return CreateDIBitmap(nullptr, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS);
}
