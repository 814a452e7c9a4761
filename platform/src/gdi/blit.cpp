// Raster operations, paints and blits.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gdi/draw.h"

namespace plat::gdi {
namespace {

constexpr uint32_t kRgb = 0xFFFFFF;

template <class F>
void each(uint32_t* d, const uint32_t* s, const uint32_t* p, const uint8_t* m, int n, F f) {
  if (m) {
    for (int i = 0; i < n; ++i)
      if (m[i]) d[i] = f(p ? p[i] : 0, s ? s[i] : 0, d[i]) & kRgb;
  } else {
    for (int i = 0; i < n; ++i) d[i] = f(p ? p[i] : 0, s ? s[i] : 0, d[i]) & kRgb;
  }
}

uint32_t generic_rop(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i)
    if ((code >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r;
}

int mod(int a, int m) {
  int r = a % m;
  return r < 0 ? r + m : r;
}

bool hatch_on(int style, int x, int y) {
  switch (style) {
    case HS_HORIZONTAL: return y == 0;
    case HS_VERTICAL: return x == 0;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 0 || y == 0;
    case HS_DIAGCROSS: return x == y || x + y == 7;
  }
  return false;
}

// The straight copy of a row, the high bytes cleared on the way, 32 bytes at a
// time. The rows never overlap: a source on the destination surface is read
// from a copy.
void copy_rgb(uint32_t* d, const uint32_t* s, int n) {
  typedef uint32_t Quad __attribute__((vector_size(16)));
  const Quad rgb = {kRgb, kRgb, kRgb, kRgb};
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    Quad a, b;
    std::memcpy(&a, s + i, sizeof a);
    std::memcpy(&b, s + i + 4, sizeof b);
    a &= rgb;
    b &= rgb;
    std::memcpy(d + i, &a, sizeof a);
    std::memcpy(d + i + 4, &b, sizeof b);
  }
  for (; i < n; ++i) d[i] = s[i] & kRgb;
}

}  // namespace

void rop3_row(uint8_t code, uint32_t* d, const uint32_t* s, const uint32_t* p, const uint8_t* m, int n) {
  if (n <= 0) return;
  switch (code) {
    case 0xCC:  // SRCCOPY
      if (!m) {
        copy_rgb(d, s, n);
        return;
      }
      each(d, s, nullptr, m, n, [](uint32_t, uint32_t sv, uint32_t) { return sv; });
      return;
    case 0xF0: each(d, nullptr, p, m, n, [](uint32_t pv, uint32_t, uint32_t) { return pv; }); return;
    case 0x00: each(d, nullptr, nullptr, m, n, [](uint32_t, uint32_t, uint32_t) { return 0u; }); return;
    case 0xFF: each(d, nullptr, nullptr, m, n, [](uint32_t, uint32_t, uint32_t) { return kRgb; }); return;
    case 0x55: each(d, nullptr, nullptr, m, n, [](uint32_t, uint32_t, uint32_t dv) { return ~dv; }); return;
    case 0xAA: return;
    case 0x88: each(d, s, nullptr, m, n, [](uint32_t, uint32_t sv, uint32_t dv) { return sv & dv; }); return;
    case 0xEE: each(d, s, nullptr, m, n, [](uint32_t, uint32_t sv, uint32_t dv) { return sv | dv; }); return;
    case 0x66: each(d, s, nullptr, m, n, [](uint32_t, uint32_t sv, uint32_t dv) { return sv ^ dv; }); return;
    case 0x44: each(d, s, nullptr, m, n, [](uint32_t, uint32_t sv, uint32_t dv) { return sv & ~dv; }); return;
    case 0x33: each(d, s, nullptr, m, n, [](uint32_t, uint32_t sv, uint32_t) { return ~sv; }); return;
    case 0x11: each(d, s, nullptr, m, n, [](uint32_t, uint32_t sv, uint32_t dv) { return ~(sv | dv); }); return;
    case 0xBB: each(d, s, nullptr, m, n, [](uint32_t, uint32_t sv, uint32_t dv) { return ~sv | dv; }); return;
    case 0x22: each(d, s, nullptr, m, n, [](uint32_t, uint32_t sv, uint32_t dv) { return ~sv & dv; }); return;
    case 0x5A: each(d, nullptr, p, m, n, [](uint32_t pv, uint32_t, uint32_t dv) { return pv ^ dv; }); return;
    case 0xC0: each(d, s, p, m, n, [](uint32_t pv, uint32_t sv, uint32_t) { return pv & sv; }); return;
    case 0xFB: each(d, s, p, m, n, [](uint32_t pv, uint32_t sv, uint32_t dv) { return pv | ~sv | dv; }); return;
    case 0xA0: each(d, nullptr, p, m, n, [](uint32_t pv, uint32_t, uint32_t dv) { return pv & dv; }); return;
    case 0xFA: each(d, nullptr, p, m, n, [](uint32_t pv, uint32_t, uint32_t dv) { return pv | dv; }); return;
    case 0x0F: each(d, nullptr, p, m, n, [](uint32_t pv, uint32_t, uint32_t) { return ~pv; }); return;
    case 0xB8:  // the source chooses between destination and pattern
      each(d, s, p, m, n, [](uint32_t pv, uint32_t sv, uint32_t dv) { return (sv & dv) | (~sv & pv); });
      return;
    case 0xE2:
      each(d, s, p, m, n, [](uint32_t pv, uint32_t sv, uint32_t dv) { return (sv & pv) | (~sv & dv); });
      return;
    default:
      each(d, s, p, m, n, [code](uint32_t pv, uint32_t sv, uint32_t dv) { return generic_rop(code, pv, sv, dv); });
  }
}

uint8_t rop2_code(int rop2) {
  int bits = (rop2 - 1) & 0xF;  // bit (P << 1 | D)
  uint8_t code = 0;
  for (int i = 0; i < 8; ++i) {
    int pbit = (i >> 2) & 1, dbit = i & 1;
    if ((bits >> ((pbit << 1) | dbit)) & 1) code |= uint8_t(1 << i);
  }
  return code;
}

uint32_t color_for(const Target& t, const DC& dc, COLORREF c) {
  uint32_t px = to_px(resolve_color(dc, c));
  return t.s.mono ? mono_of(px) : px;
}

Paint Paint::brush(const DC& dc, const Target& t, const Brush& b) {
  Paint p;
  p.ox_ = t.dev.x + dc.st.brush_org.x;
  p.oy_ = t.dev.y + dc.st.brush_org.y;
  switch (b.style) {
    case BS_NULL: p.null_ = true; break;
    case BS_HATCHED:
      p.hatch_ = true;
      p.hatch_style_ = b.hatch;
      p.color_ = color_for(t, dc, b.color);
      p.hatch_bk_ = color_for(t, dc, dc.st.bk);
      p.hatch_transparent_ = dc.st.bk_mode == TRANSPARENT;
      break;
    case BS_PATTERN:
      p.pw_ = b.pw;
      p.ph_ = b.ph;
      if (b.pmono || t.s.mono) {
        uint32_t fg = color_for(t, dc, dc.st.text), bg = color_for(t, dc, dc.st.bk);
        p.own_.resize(b.pattern.size());
        for (size_t i = 0; i < b.pattern.size(); ++i)
          p.own_[i] = b.pmono ? (b.pattern[i] ? bg : fg) : mono_of(b.pattern[i]);
        p.pat_ = p.own_.data();
      } else {
        p.pat_ = b.pattern.data();
      }
      if (!p.pat_ || p.pw_ <= 0 || p.ph_ <= 0) p.null_ = true;
      break;
    default: p.color_ = color_for(t, dc, b.dc_brush ? dc.st.dc_brush : b.color); break;
  }
  return p;
}

void Paint::row(int x, int y, int n, uint32_t* out, uint8_t* mask) const {
  if (pat_) {
    const uint32_t* r = pat_ + size_t(mod(y - oy_, ph_)) * pw_;
    int px = mod(x - ox_, pw_);
    for (int i = 0; i < n; ++i) {
      out[i] = r[px];
      if (++px == pw_) px = 0;
    }
    if (mask) std::memset(mask, 1, size_t(n));
    return;
  }
  if (hatch_) {
    int hy = mod(y - oy_, 8), hx = mod(x - ox_, 8);
    for (int i = 0; i < n; ++i) {
      bool on = hatch_on(hatch_style_, hx, hy);
      out[i] = on ? color_ : hatch_bk_;
      if (mask) mask[i] = on || !hatch_transparent_;
      if (++hx == 8) hx = 0;
    }
    return;
  }
  for (int i = 0; i < n; ++i) out[i] = color_;
  if (mask) std::memset(mask, 1, size_t(n));
}

Paint pen_paint(Session& ses) {
  DC& dc = ses.dc();
  const Pen* pen = dc.st.pen.obj.get();
  if (!pen || pen->style == PS_NULL) return Paint::none();
  COLORREF c = pen->color == CLR_INVALID ? dc.st.dc_pen : pen->color;
  return Paint::solid(color_for(ses.t(), dc, c));
}

Paint brush_paint(Session& ses) {
  DC& dc = ses.dc();
  const Brush* b = dc.st.brush.obj.get();
  if (!b) return Paint::none();
  return Paint::brush(dc, ses.t(), *b);
}

void fill_rect(Session& ses, const RECT& surf, const Paint& paint, uint8_t code) {
  Target& t = ses.t();
  if (!t.valid || rect_empty(surf)) return;
  bool use_p = rop_uses_pat(code);
  if (use_p && paint.null()) return;
  std::vector<uint32_t> pat;
  std::vector<uint8_t> mask;
  // A single colour gives the same pattern row everywhere: made once per rectangle,
  // or written straight when it is simply copied.
  const bool uniform = use_p && paint.uniform();
  const uint32_t solid = uniform ? paint.solid_colour() & kRgb : 0;
  for (const RECT& c : t.clip.rects()) {
    RECT r = rect_intersect(c, surf);
    if (rect_empty(r)) continue;
    int n = r.right - r.left;
    if (uniform && code == 0xF0) {
      for (int y = r.top; y < r.bottom; ++y) std::fill_n(t.s.row(y) + r.left, n, solid);
      ses.touched(r);
      continue;
    }
    if (use_p) {
      pat.resize(size_t(n));
      mask.resize(size_t(n));
      if (uniform) paint.row(r.left, r.top, n, pat.data(), mask.data());
    }
    for (int y = r.top; y < r.bottom; ++y) {
      if (use_p && !uniform) paint.row(r.left, y, n, pat.data(), mask.data());
      rop3_row(code, t.s.row(y) + r.left, nullptr, use_p ? pat.data() : nullptr,
               use_p && paint.has_mask() ? mask.data() : nullptr, n);
    }
    ses.touched(r);
  }
}

void paint_region(Session& ses, const Region& rgn, const Paint& paint, uint8_t code) {
  Region r = rgn & ses.t().clip;
  for (const RECT& q : r.rects()) fill_rect(ses, q, paint, code);
}

void paint_spans(Session& ses, std::vector<RowSpan>& spans, const Paint& paint, int rop2) {
  Target& t = ses.t();
  if (!t.valid || spans.empty() || paint.null()) return;
  uint8_t code = rop2_code(rop2);
  std::sort(spans.begin(), spans.end(), [](const RowSpan& a, const RowSpan& b) {
    return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
  });
  // Merge overlapping runs so each pixel is painted once.
  std::vector<RowSpan> merged;
  for (const RowSpan& s : spans) {
    if (s.x1 <= s.x0) continue;
    if (!merged.empty() && merged.back().y == s.y && s.x0 <= merged.back().x1) {
      merged.back().x1 = std::max(merged.back().x1, s.x1);
    } else {
      merged.push_back(s);
    }
  }
  const auto& clip = t.clip.rects();
  std::vector<uint32_t> pat;
  std::vector<uint8_t> mask;
  RECT dirty{0, 0, 0, 0};
  size_t first = 0;
  for (const RowSpan& s : merged) {
    while (first < clip.size() && clip[first].bottom <= s.y) ++first;
    for (size_t k = first; k < clip.size() && clip[k].top <= s.y; ++k) {
      const RECT& c = clip[k];
      if (s.y >= c.bottom) continue;
      int x0 = std::max<int>(s.x0, c.left), x1 = std::min<int>(s.x1, c.right);
      if (x0 >= x1) continue;
      int n = x1 - x0;
      pat.resize(size_t(n));
      mask.resize(size_t(n));
      paint.row(x0, s.y, n, pat.data(), mask.data());
      rop3_row(code, t.s.row(s.y) + x0, nullptr, pat.data(), paint.has_mask() ? mask.data() : nullptr, n);
      RECT r{x0, s.y, x1, s.y + 1};
      if (rect_empty(dirty)) dirty = r;
      else {
        dirty.left = std::min(dirty.left, r.left);
        dirty.right = std::max(dirty.right, r.right);
        dirty.top = std::min(dirty.top, r.top);
        dirty.bottom = std::max(dirty.bottom, r.bottom);
      }
    }
  }
  ses.touched(dirty);
}

void blit_image(Session& ses, int dx, int dy, int dw, int dh, const SrcImage* src, int sx, int sy, int sw,
                int sh, uint8_t code) {
  Target& t = ses.t();
  if (!t.valid || dw == 0 || dh == 0) return;
  bool use_s = rop_uses_src(code), use_p = rop_uses_pat(code);
  if (use_s && (!src || sw == 0 || sh == 0)) return;
  if (!use_s) {
    src = nullptr;
    sw = dw;
    sh = dh;
    sx = dx;
    sy = dy;
  }
  dw = clamp_coord(dw);
  dh = clamp_coord(dh);
  sw = clamp_coord(sw);
  sh = clamp_coord(sh);
  // Normalise: the rectangles run left to right and top to bottom; a
  // negative extent covers [start + extent, start), mirrored.
  bool mirror_x = (dw < 0) != (sw < 0), mirror_y = (dh < 0) != (sh < 0);
  if (dw < 0) { dx += dw; dw = -dw; }
  if (dh < 0) { dy += dh; dh = -dh; }
  if (sw < 0) { sx += sw; sw = -sw; }
  if (sh < 0) { sy += sh; sh = -sh; }
  RECT dr{dx, dy, dx + dw, dy + dh};
  RECT vis = rect_intersect(dr, t.clip.bounds());
  if (rect_empty(vis)) return;

  Paint paint;
  if (use_p) {
    paint = brush_paint(ses);
    if (paint.null()) return;
  }

  // A source on the destination surface itself is read from a copy.
  SrcImage copy;
  std::vector<uint32_t> copy_px;
  if (src && src->s.row0 == t.s.row0) {
    RECT sr = rect_intersect(RECT{sx, sy, sx + sw, sy + sh},
                             RECT{src->ox, src->oy, src->ox + src->s.width, src->oy + src->s.height});
    if (rect_empty(sr)) return;
    int w = sr.right - sr.left, h = sr.bottom - sr.top;
    copy_px.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      std::memcpy(&copy_px[size_t(y) * w], src->s.row(sr.top - src->oy + y) + (sr.left - src->ox), size_t(w) * 4);
    copy = *src;
    copy.s = Surface{copy_px.data(), w, w, h, src->s.mono};
    copy.ox = sr.left;
    copy.oy = sr.top;
    copy.mask = nullptr;
    src = &copy;
  }

  // Which source column and row each destination one reads.
  // (Only for the part that can be visible.)
  // Unscaled and unmirrored, destination k reads source k: no table is needed.
  const bool identity = dw == sw && dh == sh && !mirror_x && !mirror_y;
  std::vector<int> cols, rows;
  if (!identity) {
    cols.resize(size_t(vis.right - vis.left));
    rows.resize(size_t(vis.bottom - vis.top));
    for (size_t c = 0; c < cols.size(); ++c) {
      int64_t i = vis.left - dx + int64_t(c), k = mirror_x ? dw - 1 - i : i;
      cols[c] = sx + int(sw == dw && !mirror_x ? k : ((2 * k + 1) * sw) / (2 * int64_t(dw)));
    }
    for (size_t c = 0; c < rows.size(); ++c) {
      int64_t i = vis.top - dy + int64_t(c), k = mirror_y ? dh - 1 - i : i;
      rows[c] = sy + int(sh == dh && !mirror_y ? k : ((2 * k + 1) * sh) / (2 * int64_t(dh)));
    }
  }
  auto col_at = [&](int c) { return identity ? sx + (vis.left - dx) + c : cols[size_t(c)]; };
  auto row_at = [&](int c) { return identity ? sy + (vis.top - dy) + c : rows[size_t(c)]; };

  // The monochrome rules.
  enum { Plain, MonoToColour, ColourToMono, ToMonoByLevel } conv = Plain;
  uint32_t fg = 0, bg = 0;
  if (src) {
    if (src->s.mono && !t.s.mono) {
      conv = MonoToColour;
      fg = color_for(t, ses.dc(), ses.dc().st.text);
      bg = color_for(t, ses.dc(), ses.dc().st.bk);
    } else if (!src->s.mono && t.s.mono) {
      conv = src->from_dc ? ColourToMono : ToMonoByLevel;
    }
  }

  std::vector<uint32_t> sbuf, pbuf;
  std::vector<uint8_t> mbuf, pmask;
  for (const RECT& c : t.clip.rects()) {
    RECT r = rect_intersect(c, dr);
    if (rect_empty(r)) continue;
    int n = r.right - r.left;
    if (use_p) {
      pbuf.resize(size_t(n));
      pmask.resize(size_t(n));
    }
    RECT touched{0, 0, 0, 0};
    for (int y = r.top; y < r.bottom; ++y) {
      const uint32_t* sp = nullptr;
      bool any_missing = false;
      if (src) {
        int syy = row_at(y - vis.top) - src->oy;
        if (syy < 0 || syy >= src->s.height) continue;
        const uint32_t* srow = src->s.row(syy);
        const uint8_t* mrow = src->mask ? src->mask + size_t(syy) * src->s.width : nullptr;
        int first = col_at(r.left - vis.left) - src->ox;
        if (identity && conv == Plain && !mrow && first >= 0 && first + n <= src->s.width) {
          // 1:1 and wholly inside the source: read it in place.
          sp = srow + first;
        } else {
          sbuf.resize(size_t(n));
          mbuf.resize(size_t(n));
          for (int i = 0; i < n; ++i) {
            int sxx = col_at(r.left - vis.left + i) - src->ox;
            if (sxx < 0 || sxx >= src->s.width || (mrow && !mrow[sxx])) {
              mbuf[size_t(i)] = 0;
              any_missing = true;
              continue;
            }
            mbuf[size_t(i)] = 1;
            uint32_t v = srow[sxx] & kRgb;
            switch (conv) {
              case Plain: break;
              case MonoToColour: v = v ? bg : fg; break;
              case ColourToMono: v = v == src->bk_px ? kRgb : 0; break;
              case ToMonoByLevel: v = mono_of(v); break;
            }
            sbuf[size_t(i)] = v;
          }
          sp = sbuf.data();
        }
      }
      const uint8_t* m = any_missing ? mbuf.data() : nullptr;
      if (use_p) {
        paint.row(r.left, y, n, pbuf.data(), pmask.data());
        if (paint.has_mask()) {
          mbuf.resize(size_t(n));
          if (!m) std::fill(mbuf.begin(), mbuf.end(), 1);
          for (int i = 0; i < n; ++i) mbuf[size_t(i)] &= pmask[size_t(i)];
          m = mbuf.data();
        }
      }
      rop3_row(code, t.s.row(y) + r.left, sp, use_p ? pbuf.data() : nullptr, m, n);
      if (rect_empty(touched)) touched = RECT{r.left, y, r.right, y + 1};
      else touched.bottom = y + 1;
    }
    ses.touched(touched);
  }
}

}  // namespace plat::gdi

using namespace plat;
using namespace plat::gdi;

namespace {

SrcImage dc_source(Session& ses) {
  SrcImage s;
  s.s = ses.st().s;
  s.from_dc = true;
  s.bk_px = to_px(resolve_color(ses.sdc(), ses.sdc().st.bk));
  // The source DC's surface: its device coordinates plus its offset.
  s.ox = -ses.st().dev.x;
  s.oy = -ses.st().dev.y;
  return s;
}

BOOL stretch(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop) {
  uint8_t code = uint8_t((rop >> 16) & 0xFF);
  bool use_s = rop_uses_src(code);
  Session ses(dst, use_s ? src : nullptr);
  if (!ses.ok()) return FALSE;
  if (use_s && !ses.has_src()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  POINT d = to_surface(ses.dc(), ses.t(), x, y);
  if (!use_s) {
    blit_image(ses, d.x, d.y, w, h, nullptr, 0, 0, 0, 0, code);
    return TRUE;
  }
  SrcImage si = dc_source(ses);
  // Source coordinates: the source DC's device coordinates.
  POINT s = to_device(ses.sdc(), xs, ys);
  blit_image(ses, d.x, d.y, w, h, &si, s.x, s.y, ws, hs, code);
  return TRUE;
}

}  // namespace

BOOL WINAPI BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop) {
  return stretch(dst, x, y, w, h, src, xs, ys, w, h, rop);
}

BOOL WINAPI StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop) {
  return stretch(dst, x, y, w, h, src, xs, ys, ws, hs, rop);
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  uint8_t code = uint8_t((rop >> 16) & 0xFF);
  if (rop_uses_src(code)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return stretch(hdc, x, y, w, h, nullptr, 0, 0, w, h, rop);
}

namespace {
// A brush argument may be a system colour index plus one.
std::shared_ptr<Brush> brush_arg(HBRUSH hbr) {
  uintptr_t v = reinterpret_cast<uintptr_t>(hbr);
  if (v >= 1 && v <= 31) {
    auto b = std::make_shared<Brush>();
    b->color = plat::sys_color(int(v - 1));
    return b;
  }
  return get<Brush>(hbr);
}
}  // namespace

int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH hbr) {
  auto b = brush_arg(hbr);
  if (!rect || !b) return 0;
  Session ses(hdc);
  if (!ses.ok()) return 0;
  fill_rect(ses, to_surface(ses.dc(), ses.t(), *rect), Paint::brush(ses.dc(), ses.t(), *b), 0xF0);
  return 1;
}

int WINAPI FrameRect(HDC hdc, const RECT* rect, HBRUSH hbr) {
  auto b = brush_arg(hbr);
  if (!rect || !b) return 0;
  Session ses(hdc);
  if (!ses.ok()) return 0;
  RECT r = to_surface(ses.dc(), ses.t(), *rect);
  if (rect_empty(r)) return 1;
  Paint p = Paint::brush(ses.dc(), ses.t(), *b);
  Region edge = Region(r) - Region(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
  paint_region(ses, edge, p, 0xF0);
  return 1;
}

BOOL WINAPI InvertRect(HDC hdc, const RECT* rect) {
  if (!rect) return FALSE;
  Session ses(hdc);
  if (!ses.ok()) return FALSE;
  fill_rect(ses, to_surface(ses.dc(), ses.t(), *rect), Paint(), 0x55);
  return TRUE;
}
