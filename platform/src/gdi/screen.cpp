#include "gdi/screen.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "gdi/draw.h"
#include "gdi/objects.h"

namespace plat {
namespace {

struct ScreenState {
  int width = 1024;
  int height = 768;
  std::vector<uint32_t> px = std::vector<uint32_t>(size_t(1024) * 768, 0);
};

ScreenState& screen() {
  static ScreenState s;
  return s;
}

std::atomic<WindowAreaQuery> g_query{nullptr};
std::atomic<ScreenChanged> g_changed{nullptr};
std::atomic<SysColorQuery> g_syscolor{nullptr};

}  // namespace

std::recursive_mutex& screen_mutex() {
  static std::recursive_mutex m;
  return m;
}

ScreenSurface screen_surface() {
  auto& s = screen();
  return ScreenSurface{s.width, s.height, s.px.data()};
}

void screen_resize(int width, int height) {
  width = std::clamp(width, 1, 16384);
  height = std::clamp(height, 1, 16384);
  std::lock_guard<std::recursive_mutex> g(screen_mutex());
  auto& s = screen();
  if (width == s.width && height == s.height) return;
  std::vector<uint32_t> px(size_t(width) * height, 0);
  int w = std::min(width, s.width), h = std::min(height, s.height);
  for (int y = 0; y < h; ++y) std::memcpy(&px[size_t(y) * width], &s.px[size_t(y) * s.width], size_t(w) * 4);
  s.px.swap(px);
  s.width = width;
  s.height = height;
}

void set_sys_color_query(SysColorQuery query) { g_syscolor.store(query); }

COLORREF sys_color(int index) {
  if (auto q = g_syscolor.load()) return q(index);
  static const COLORREF classic[31] = {
      RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225),
      RGB(180, 180, 180), RGB(0, 0, 255),     RGB(16, 132, 208),  RGB(181, 181, 181), RGB(49, 106, 197),
      RGB(240, 240, 240)};
  return index >= 0 && index < 31 ? classic[index] : 0;
}

void set_window_area_query(WindowAreaQuery query) { g_query.store(query); }
void set_screen_changed(ScreenChanged callback) { g_changed.store(callback); }

HDC create_window_dc(HWND hwnd, bool client) { return gdi::new_dc(gdi::DcKind::Window, hwnd, client); }
HDC create_screen_dc() { return gdi::new_dc(gdi::DcKind::Screen); }

BOOL delete_window_dc(HDC hdc) {
  auto dc = gdi::get<gdi::DC>(hdc);
  if (!dc || (dc->kind != gdi::DcKind::Window && dc->kind != gdi::DcKind::Screen)) return FALSE;
  return DeleteDC(hdc);
}

HWND window_of_dc(HDC hdc) {
  auto dc = gdi::get<gdi::DC>(hdc);
  return dc ? dc->hwnd : nullptr;
}

void set_window_dc_paint_clip(HDC hdc, const std::vector<RECT>& rects) {
  auto dc = gdi::get<gdi::DC>(hdc);
  if (!dc) return;
  gdi::Guard g(gdi::lock());
  if (rects.empty()) dc->paint_clip.reset();
  else dc->paint_clip = Region::from_rects(rects);
}

namespace gdi {

std::recursive_mutex& lock() { return screen_mutex(); }

bool query_area(const DC& dc, WindowDrawArea* out) {
  auto q = g_query.load();
  if (!q) return false;
  return q(dc.hwnd, dc.client, out);
}

void notify_screen_changed(const RECT& r) {
  if (auto cb = g_changed.load()) cb(r);
}

}  // namespace gdi
}  // namespace plat
