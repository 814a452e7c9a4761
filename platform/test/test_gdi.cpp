#include "test/test_gdi.h"

#include <cstdio>
#include <cstdlib>

#include "gdi/draw.h"
#include "gdi/objects.h"

namespace plat::test {
namespace {

Pixels from_surface(const gdi::Surface& s, int x0, int y0, int w, int h) {
  Pixels p;
  if (!s.valid() || w <= 0 || h <= 0) return p;
  p.width = w;
  p.height = h;
  p.px.assign(size_t(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    int sy = y0 + y;
    if (sy < 0 || sy >= s.height) continue;
    for (int x = 0; x < w; ++x) {
      int sx = x0 + x;
      if (sx >= 0 && sx < s.width) p.px[size_t(y) * w + x] = gdi::to_colorref(s.row(sy)[sx] & 0xFFFFFF);
    }
  }
  return p;
}

void put32(FILE* f, uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  fwrite(b, 1, 4, f);
}
void put16(FILE* f, uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  fwrite(b, 1, 2, f);
}

}  // namespace

void set_palette_display(bool on) { gdi::set_palette_display(on); }

Pixels read_bitmap(HBITMAP hbm) {
  auto b = gdi::get<gdi::Bitmap>(hbm);
  if (!b) return {};
  gdi::Guard g(gdi::lock());
  if (!b->direct()) b->sync_in();
  gdi::Surface s = b->surface();
  return from_surface(s, 0, 0, s.width, s.height);
}

Pixels read_screen() {
  gdi::Guard g(gdi::lock());
  ScreenSurface ss = screen_surface();
  gdi::Surface s{ss.pixels, ss.width, ss.width, ss.height, false};
  return from_surface(s, 0, 0, ss.width, ss.height);
}

Pixels read_dc(HDC hdc) {
  auto dc = gdi::get<gdi::DC>(hdc);
  if (!dc) return {};
  WindowDrawArea area;
  bool have = dc->kind == gdi::DcKind::Window && gdi::query_area(*dc, &area);
  gdi::Guard g(gdi::lock());
  gdi::Target t = gdi::make_target(*dc, have ? &area : nullptr);
  if (!t.valid) return {};
  if (dc->kind != gdi::DcKind::Window) return from_surface(t.s, 0, 0, t.s.width, t.s.height);
  RECT b = Region::from_rects(area.visible).bounds();
  return from_surface(t.s, area.origin.x, area.origin.y, b.right - area.origin.x, b.bottom - area.origin.y);
}

Pixels crop(const Pixels& p, const RECT& r) {
  RECT c = rect_intersect(r, RECT{0, 0, p.width, p.height});
  Pixels o;
  if (rect_empty(c)) return o;
  o.width = c.right - c.left;
  o.height = c.bottom - c.top;
  o.px.resize(size_t(o.width) * o.height);
  for (int y = 0; y < o.height; ++y)
    for (int x = 0; x < o.width; ++x) o.px[size_t(y) * o.width + x] = p.at(c.left + x, c.top + y);
  return o;
}

bool write_bmp(const Pixels& p, const std::string& path) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  int stride = (p.width * 3 + 3) & ~3;
  uint32_t image = uint32_t(stride) * p.height;
  fwrite("BM", 1, 2, f);
  put32(f, 14 + 40 + image);
  put32(f, 0);
  put32(f, 14 + 40);
  put32(f, 40);
  put32(f, uint32_t(p.width));
  put32(f, uint32_t(p.height));
  put16(f, 1);
  put16(f, 24);
  put32(f, 0);
  put32(f, image);
  put32(f, 3780);
  put32(f, 3780);
  put32(f, 0);
  put32(f, 0);
  std::vector<uint8_t> row(size_t(stride), 0);
  for (int y = p.height - 1; y >= 0; --y) {
    for (int x = 0; x < p.width; ++x) {
      COLORREF c = p.at(x, y);
      row[size_t(3 * x)] = GetBValue(c);
      row[size_t(3 * x + 1)] = GetGValue(c);
      row[size_t(3 * x + 2)] = GetRValue(c);
    }
    fwrite(row.data(), 1, row.size(), f);
  }
  bool ok = !ferror(f);
  return fclose(f) == 0 && ok;
}

bool save_screenshot(const Pixels& p, const std::string& name) {
  const char* dir = getenv("KOLV_SCREENSHOT_DIR");
  if (!dir || !*dir) return true;
  return write_bmp(p, std::string(dir) + "/" + name);
}

int count_diff(const Pixels& a, const Pixels& b) {
  if (a.width != b.width || a.height != b.height) return std::max(int(a.px.size()), int(b.px.size()));
  int n = 0;
  for (size_t i = 0; i < a.px.size(); ++i) n += a.px[i] != b.px[i];
  return n;
}

int count_color(const Pixels& p, COLORREF c, const RECT* r) {
  RECT q = r ? rect_intersect(*r, RECT{0, 0, p.width, p.height}) : RECT{0, 0, p.width, p.height};
  int n = 0;
  for (int y = q.top; y < q.bottom; ++y)
    for (int x = q.left; x < q.right; ++x) n += p.at(x, y) == c;
  return n;
}

RECT bounds_not(const Pixels& p, COLORREF c) {
  RECT b{p.width, p.height, 0, 0};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.at(x, y) != c) {
        b.left = std::min<LONG>(b.left, x);
        b.top = std::min<LONG>(b.top, y);
        b.right = std::max<LONG>(b.right, x + 1);
        b.bottom = std::max<LONG>(b.bottom, y + 1);
      }
  if (b.left >= b.right) return RECT{0, 0, 0, 0};
  return b;
}

}  // namespace plat::test
