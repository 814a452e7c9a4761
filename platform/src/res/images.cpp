#include "res/images.h"

#include <cstdlib>

#include "res/blob.h"

namespace plat::res {

using resblob::get16;
using resblob::get32;

uint16_t pick_image(const uint8_t* group, size_t size, bool cursor, int width, int height) {
  if (size < 6 || get16(group) != 0 || get16(group + 2) != (cursor ? 2 : 1)) return 0;
  size_t count = get16(group + 4);
  if (count == 0 || 6 + count * 14 > size) return 0;
  uint16_t best = 0;
  long best_score = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = group + 6 + i * 14;
    int w, h, bits;
    if (cursor) {
      w = get16(e);
      h = get16(e + 2) / 2;  // the directory gives both masks' height
      bits = get16(e + 6);
    } else {
      w = e[0] ? e[0] : 256;
      h = e[1] ? e[1] : 256;
      bits = get16(e + 6);
    }
    uint16_t id = get16(e + 12);
    // Exact sizes first, then smaller ones from the largest down, then
    // larger ones from the smallest up; more colours break ties.
    long score;
    if (w == width && h == height)
      score = 3000000;
    else if (w <= width && h <= height)
      score = 2000000 + w * h;
    else
      score = 1000000 - w * h;
    score = score * 64 + bits;
    if (!best || score > best_score) {
      best = id;
      best_score = score;
    }
  }
  return best;
}

bool mono_cursor(const uint8_t* image, size_t size, MonoCursor* out) {
  if (size < 4 + 40 + 8) return false;
  const uint8_t* dib = image + 4;
  if (get32(dib) != 40) return false;
  auto w = static_cast<int32_t>(get32(dib + 4));
  auto h2 = static_cast<int32_t>(get32(dib + 8));
  if (get16(dib + 14) != 1 || get32(dib + 16) != 0) return false;  // 1 bit, BI_RGB
  if (w <= 0 || w > 256 || h2 <= 0 || h2 > 512 || h2 % 2) return false;
  int h = h2 / 2;
  uint32_t colors = get32(dib + 32);
  if (colors == 0) colors = 2;
  if (colors > 2) return false;
  size_t table = 40 + size_t(colors) * 4;
  size_t stride = size_t((w + 31) / 32) * 4;
  if (4 + table + stride * size_t(h2) > size) return false;
  // A 1 bit of the colour mask is white unless the table says otherwise.
  bool invert = false;
  if (colors == 2) {
    const uint8_t* c0 = dib + 40;
    const uint8_t* c1 = dib + 44;
    invert = c1[0] + c1[1] + c1[2] < c0[0] + c0[1] + c0[2];
  }
  const uint8_t* xor_rows = dib + table;
  const uint8_t* and_rows = xor_rows + stride * size_t(h);
  size_t out_stride = size_t((w + 15) / 16) * 2;
  out->hot = POINT{static_cast<LONG>(get16(image)), static_cast<LONG>(get16(image + 2))};
  out->width = w;
  out->height = h;
  out->and_plane.assign(out_stride * size_t(h), 0xFF);
  out->xor_plane.assign(out_stride * size_t(h), 0);
  size_t row_bytes = size_t((w + 7) / 8);
  for (int y = 0; y < h; ++y) {
    size_t src = stride * size_t(h - 1 - y);  // bottom-up
    for (size_t x = 0; x < row_bytes; ++x) {
      out->and_plane[size_t(y) * out_stride + x] = and_rows[src + x];
      uint8_t v = xor_rows[src + x];
      out->xor_plane[size_t(y) * out_stride + x] = invert ? static_cast<uint8_t>(~v) : v;
    }
  }
  return true;
}

}  // namespace plat::res
