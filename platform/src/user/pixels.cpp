// The window manager's pixel work on the GDI's screen surface.
#include "user/pixels.h"

#include <cstring>

#include "gdi/screen.h"
#include "user/presenter_link.h"
#include "user/wm.h"

// Text comes with the GDI's fonts; until they are there captions have none.
#pragma weak DrawTextA
#pragma weak CreateFontA

namespace plat::wm {
namespace {

uint32_t to_pixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

bool area_query(HWND hwnd, bool client, WindowDrawArea* out) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w) return false;
  if (w == desktop()) {
    out->origin = POINT{0, 0};
    out->visible = {w->wr};
    return true;
  }
  out->origin = client ? client_origin(w) : window_origin(w);
  out->visible = visible_region(w, client, w->style & WS_CLIPCHILDREN).list();
  return true;
}

COLORREF colour_query(int index) { return GetSysColor(index); }

void fill_rect(ScreenSurface& s, RECT r, uint32_t a, uint32_t b, bool checker) {
  r = rect_and(r, RECT{0, 0, s.width, s.height});
  for (int y = r.top; y < r.bottom; ++y) {
    uint32_t* row = s.pixels + static_cast<size_t>(y) * static_cast<size_t>(s.width);
    for (int x = r.left; x < r.right; ++x) row[x] = (checker && ((x + y) & 1)) ? b : a;
  }
}

}  // namespace

void px_install() {
  set_window_area_query(area_query);
  set_sys_color_query(colour_query);
  set_screen_changed([](const RECT& r) { presenter_screen_changed(r); });
}

void px_changed(const Rects& area) {
  if (!area.empty()) presenter_screen_changed(area.bounds());
}

void px_move(const std::vector<PixelMove>& moves) {
  Rects changed;
  {
    std::lock_guard<std::recursive_mutex> lock(screen_mutex());
    ScreenSurface s = screen_surface();
    if (!s.pixels) return;
    std::vector<uint32_t> before(s.pixels, s.pixels + static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
    RECT all{0, 0, s.width, s.height};
    for (auto& m : moves) {
      for (RECT r : m.dst.list()) {
        r = rect_and(r, all);
        r = rect_and(r, rect_offset(all, m.dx, m.dy));  // source inside the surface
        for (int y = r.top; y < r.bottom; ++y)
          memcpy(s.pixels + static_cast<size_t>(y) * static_cast<size_t>(s.width) + r.left,
                 before.data() + static_cast<size_t>(y - m.dy) * static_cast<size_t>(s.width) + (r.left - m.dx),
                 static_cast<size_t>(r.right - r.left) * 4);
        changed.add(r);
      }
    }
  }
  px_changed(changed);
}

void px_fill(const Rects& area, COLORREF c) {
  {
    std::lock_guard<std::recursive_mutex> lock(screen_mutex());
    ScreenSurface s = screen_surface();
    if (!s.pixels) return;
    for (auto& r : area.list()) fill_rect(s, r, to_pixel(c), 0, false);
  }
  px_changed(area);
}

void px_paint(const std::vector<PxOp>& ops, const Rects& clip) {
  {
    std::lock_guard<std::recursive_mutex> lock(screen_mutex());
    ScreenSurface s = screen_surface();
    if (!s.pixels) return;
    for (auto& op : ops)
      for (auto& c : clip.list()) fill_rect(s, rect_and(op.r, c), to_pixel(op.a), to_pixel(op.b), op.checker);
  }
  px_changed(clip);
}

void px_resize(int width, int height) { screen_resize(width, height); }

void px_fill_dc(HDC hdc, const RECT& r, HBRUSH brush) { FillRect(hdc, &r, brush); }

void px_caption_text(HWND hwnd, const RECT& r, const char* text, COLORREF colour, bool small) {
  if (!&DrawTextA || !&CreateFontA) return;
  static HFONT normal = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  static HFONT tiny = CreateFontA(-9, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  HDC dc = create_window_dc(hwnd, false);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, small ? tiny : normal);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  RECT t = r;
  DrawTextA(dc, text, -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, old);
  delete_window_dc(dc);
}

HDC px_window_dc(HWND hwnd, bool client) {
  {
    Lock lock(mu());
    if (win(hwnd) == desktop()) {
      lock.unlock();
      return create_screen_dc();
    }
  }
  return create_window_dc(hwnd, client);
}

BOOL px_release_dc(HDC hdc) { return delete_window_dc(hdc); }
HWND px_dc_window(HDC hdc) { return window_of_dc(hdc); }

void px_clear_clip(HDC hdc) { set_window_dc_paint_clip(hdc, {}); }

void px_paint_clip(HDC hdc, const Rects& area) {
  std::vector<RECT> r = area.list();
  if (r.empty()) r.push_back(RECT{0, 0, 0, 0});  // nothing: an empty list would lift the clip
  set_window_dc_paint_clip(hdc, r);
}

}  // namespace plat::wm

using namespace plat::wm;

HBRUSH WINAPI GetSysColorBrush(int index) {
  static HBRUSH brushes[COLOR_INFOBK + 1] = {};
  if (index < 0 || index > COLOR_INFOBK) return nullptr;
  Lock lock(mu());
  if (!brushes[index]) brushes[index] = CreateSolidBrush(GetSysColor(index));
  return brushes[index];
}
