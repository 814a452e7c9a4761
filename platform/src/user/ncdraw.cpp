// Drawing of the non-client area in the classic look: frames, caption with
// its buttons, the menu bar area and the standard scroll bars.
#include <algorithm>

#include "user/nclayout.h"
#include "user/pixels.h"
#include "user/wm.h"

namespace plat::wm {
namespace {

COLORREF sys(int i) { return GetSysColor(i); }

class Painter {
 public:
  explicit Painter(POINT origin) : o_(origin) {}
  void fill(RECT r, COLORREF c) {
    if (!rect_empty(r)) ops_.push_back(PxOp{rect_offset(r, o_.x, o_.y), c, c, false});
  }
  void checker(RECT r, COLORREF a, COLORREF b) {
    if (!rect_empty(r)) ops_.push_back(PxOp{rect_offset(r, o_.x, o_.y), a, b, true});
  }
  void pixel(int x, int y, COLORREF c) { fill(RECT{x, y, x + 1, y + 1}, c); }
  // One ring of an edge: top and left in `tl`, bottom and right in `br`.
  void ring(RECT r, COLORREF tl, COLORREF br) {
    fill(RECT{r.left, r.top, r.right - 1, r.top + 1}, tl);
    fill(RECT{r.left, r.top, r.left + 1, r.bottom - 1}, tl);
    fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
    fill(RECT{r.right - 1, r.top, r.right, r.bottom}, br);
  }
  void raised(RECT r) {
    ring(r, sys(COLOR_3DLIGHT), sys(COLOR_3DDKSHADOW));
    RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    ring(in, sys(COLOR_BTNHIGHLIGHT), sys(COLOR_BTNSHADOW));
    fill(RECT{in.left + 1, in.top + 1, in.right - 1, in.bottom - 1}, sys(COLOR_BTNFACE));
  }
  const std::vector<PxOp>& ops() const { return ops_; }

 private:
  POINT o_;
  std::vector<PxOp> ops_;
};

enum class Glyph { Close, Min, Max, Restore, Up, Down, Left, Right };

void glyph(Painter& p, RECT r, Glyph g, COLORREF c) {
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  switch (g) {
    case Glyph::Close:
      for (int i = 0; i < 7; ++i) {
        int x = cx - 4 + i, y = cy - 4 + i;
        p.fill(RECT{x, y, x + 2, y + 1}, c);
        p.fill(RECT{cx + 2 - i, y, cx + 4 - i, y + 1}, c);
      }
      break;
    case Glyph::Min: p.fill(RECT{cx - 4, cy + 2, cx + 2, cy + 4}, c); break;
    case Glyph::Max:
      p.fill(RECT{cx - 5, cy - 5, cx + 4, cy - 3}, c);
      p.fill(RECT{cx - 5, cy - 3, cx - 4, cy + 4}, c);
      p.fill(RECT{cx + 3, cy - 3, cx + 4, cy + 4}, c);
      p.fill(RECT{cx - 5, cy + 3, cx + 4, cy + 4}, c);
      break;
    case Glyph::Restore:
      p.fill(RECT{cx - 3, cy - 5, cx + 4, cy - 3}, c);
      p.fill(RECT{cx + 3, cy - 3, cx + 4, cy + 1}, c);
      p.fill(RECT{cx - 5, cy - 2, cx + 1, cy}, c);
      p.fill(RECT{cx - 5, cy, cx - 4, cy + 4}, c);
      p.fill(RECT{cx, cy, cx + 1, cy + 4}, c);
      p.fill(RECT{cx - 5, cy + 3, cx + 1, cy + 4}, c);
      break;
    case Glyph::Up:
      for (int i = 0; i < 4; ++i) p.fill(RECT{cx - i, cy - 2 + i, cx + i + 1, cy - 1 + i}, c);
      break;
    case Glyph::Down:
      for (int i = 0; i < 4; ++i) p.fill(RECT{cx - 3 + i, cy - 1 + i, cx + 4 - i, cy + i}, c);
      break;
    case Glyph::Left:
      for (int i = 0; i < 4; ++i) p.fill(RECT{cx - 2 + i, cy - i, cx - 1 + i, cy + i + 1}, c);
      break;
    case Glyph::Right:
      for (int i = 0; i < 4; ++i) p.fill(RECT{cx - 1 + i, cy - 3 + i, cx + i, cy + 4 - i}, c);
      break;
  }
}

void draw_bar(Painter& p, const ScrollBar& sb, RECT r, bool vert) {
  int len = vert ? r.bottom - r.top : r.right - r.left;
  int thick = vert ? r.right - r.left : r.bottom - r.top;
  BarParts parts = bar_parts(sb, len, thick);
  auto seg = [&](int a, int b) {
    return vert ? RECT{r.left, r.top + a, r.right, r.top + b} : RECT{r.left + a, r.top, r.left + b, r.bottom};
  };
  bool off = sb.disabled == ESB_DISABLE_BOTH || parts.thumb_len == 0;
  RECT a1 = seg(0, parts.arrow), a2 = seg(len - parts.arrow, len);
  p.raised(a1);
  p.raised(a2);
  COLORREF g1 = (off || (sb.disabled & ESB_DISABLE_LTUP)) ? sys(COLOR_GRAYTEXT) : sys(COLOR_BTNTEXT);
  COLORREF g2 = (off || (sb.disabled & ESB_DISABLE_RTDN)) ? sys(COLOR_GRAYTEXT) : sys(COLOR_BTNTEXT);
  glyph(p, a1, vert ? Glyph::Up : Glyph::Left, g1);
  glyph(p, a2, vert ? Glyph::Down : Glyph::Right, g2);
  p.checker(seg(parts.arrow, len - parts.arrow), sys(COLOR_BTNHIGHLIGHT), sys(COLOR_SCROLLBAR));
  if (parts.thumb_len) p.raised(seg(parts.thumb_pos, parts.thumb_pos + parts.thumb_len));
}

}  // namespace

void draw_nc(HWND hwnd) {
  Rects clip;
  NcLayout l;
  DWORD style, ex;
  std::array<ScrollBar, 2> bars;
  bool active;
  std::string text;
  HMENU menu;
  POINT origin;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w || !really_visible(w)) return;
    w->nc_dirty = false;
    clip = visible_region(w, false, true);
    clip.subtract(screen_client_rect(w));
    if (clip.empty()) return;
    l = nc_layout(w);
    style = w->style;
    ex = w->exstyle;
    bars = w->sb;
    Window* top = top_level(w);
    auto q = queue_of(top->thread);
    active = q && q->active == top->self && foreground() == top->self;
    text = w->text;
    menu = w->menu_bar;
    origin = window_origin(w);
  }
  Painter p(origin);
  RECT r = l.window;
  int f = l.frame;
  int edge = (ex & WS_EX_CLIENTEDGE) ? 2 : (ex & WS_EX_STATICEDGE) ? 1 : 0;
  int outer = f - edge;
  if (outer >= 3) {
    p.ring(r, sys(COLOR_3DLIGHT), sys(COLOR_3DDKSHADOW));
    RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    p.ring(in, sys(COLOR_BTNHIGHLIGHT), sys(COLOR_BTNSHADOW));
    COLORREF fc = (style & WS_THICKFRAME) ? sys(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER) : sys(COLOR_BTNFACE);
    for (int i = 2; i < outer; ++i) p.ring(RECT{r.left + i, r.top + i, r.right - i, r.bottom - i}, fc, fc);
  } else if (outer == 1) {
    p.ring(r, sys(COLOR_WINDOWFRAME), sys(COLOR_WINDOWFRAME));
  }
  if (edge) {
    RECT e{r.left + outer, r.top + outer, r.right - outer, r.bottom - outer};
    p.ring(e, sys(COLOR_BTNSHADOW), sys(COLOR_BTNHIGHLIGHT));
    if (edge == 2) p.ring(RECT{e.left + 1, e.top + 1, e.right - 1, e.bottom - 1}, sys(COLOR_3DDKSHADOW), sys(COLOR_3DLIGHT));
  }
  if (!rect_empty(l.caption)) {
    RECT c = l.caption;
    p.fill(c, sys(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    p.fill(RECT{c.left, c.bottom, c.right, c.bottom + 1}, sys(COLOR_BTNFACE));
    if (!rect_empty(l.sys_icon)) {
      RECT i = l.sys_icon;
      p.fill(RECT{i.left + 1, i.top + 2, i.right - 1, i.bottom - 2}, sys(COLOR_WINDOW));
      p.fill(RECT{i.left + 1, i.top + 2, i.right - 1, i.top + 5}, sys(COLOR_ACTIVECAPTION));
      p.ring(RECT{i.left + 1, i.top + 2, i.right - 1, i.bottom - 2}, sys(COLOR_WINDOWFRAME), sys(COLOR_WINDOWFRAME));
    }
    struct Btn {
      RECT r;
      Glyph g;
      bool grey;
    } btns[] = {{l.close_btn, Glyph::Close, false},
                {l.max_btn, (style & WS_MAXIMIZE) ? Glyph::Restore : Glyph::Max, !(style & WS_MAXIMIZEBOX)},
                {l.min_btn, (style & WS_MINIMIZE) ? Glyph::Restore : Glyph::Min, !(style & WS_MINIMIZEBOX)}};
    for (auto& b : btns) {
      if (rect_empty(b.r)) continue;
      p.raised(b.r);
      glyph(p, b.r, b.g, b.grey ? sys(COLOR_GRAYTEXT) : sys(COLOR_BTNTEXT));
    }
  }
  if (!rect_empty(l.menu)) p.fill(l.menu, sys(COLOR_MENU));
  if (!rect_empty(l.vscroll)) draw_bar(p, bars[SB_VERT], l.vscroll, true);
  if (!rect_empty(l.hscroll)) draw_bar(p, bars[SB_HORZ], l.hscroll, false);
  if (!rect_empty(l.corner)) p.fill(l.corner, sys(COLOR_BTNFACE));
  px_paint(p.ops(), clip);
  if (!rect_empty(l.caption) && !text.empty()) {
    RECT t = l.caption;
    t.left = rect_empty(l.sys_icon) ? t.left + 2 : l.sys_icon.right + 2;
    int right = !rect_empty(l.min_btn) ? l.min_btn.left : !rect_empty(l.close_btn) ? l.close_btn.left : t.right;
    t.right = right - 2;
    px_caption_text(hwnd, t, text.c_str(), sys(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT),
                    ex & WS_EX_TOOLWINDOW);
  }
  if (!rect_empty(l.menu) && menu_bar_hooks.draw) {
    HDC dc = px_window_dc(hwnd, false);
    if (dc) {
      menu_bar_hooks.draw(hwnd, menu, dc, l.menu);
      px_release_dc(dc);
    }
  }
}

}  // namespace plat::wm
