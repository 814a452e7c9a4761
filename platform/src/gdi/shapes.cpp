// Lines, shapes, pixels and regions.
#include <algorithm>
#include <cmath>

#include "gdi/draw.h"
#include "gdi/shapes.h"

namespace plat::gdi {

void line_spans(int x0, int y0, int x1, int y1, std::vector<POINT>& out) {
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0, y = y0;
  while (!(x == x1 && y == y1)) {
    out.push_back(POINT{x, y});
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
}

void round_rect_spans(int l, int t, int r, int b, int ew, int eh, std::vector<RowSpan>& out, int ylo, int yhi) {
  if (r <= l || b <= t) return;
  ew = std::min(std::max(ew, 0), r - l);
  eh = std::min(std::max(eh, 0), b - t);
  double rx = ew / 2.0, ry = eh / 2.0;
  for (int y = std::max(t, ylo), ye = std::min(b, yhi); y < ye; ++y) {
    double yc = y + 0.5;
    double x0 = l, x1 = r;
    double cy = 0;
    bool corner = false;
    if (ry > 0 && yc < t + ry) { cy = t + ry; corner = true; }
    else if (ry > 0 && yc > b - ry) { cy = b - ry; corner = true; }
    if (corner && rx > 0) {
      double d = (yc - cy) / ry;
      double hw = d >= 1 ? 0 : rx * std::sqrt(1 - d * d);
      x0 = l + rx - hw;
      x1 = r - rx + hw;
    }
    int a = int(std::ceil(x0 - 0.5)), e = int(std::floor(x1 - 0.5)) + 1;
    if (e > a) out.push_back(RowSpan{y, a, e});
  }
}

void polygon_spans(const std::vector<POINT>& pts, bool winding, std::vector<RowSpan>& out, int ylo, int yhi) {
  if (pts.size() < 3) return;
  int ymin = pts[0].y, ymax = pts[0].y;
  for (auto& p : pts) { ymin = std::min<int>(ymin, p.y); ymax = std::max<int>(ymax, p.y); }
  struct X { double x; int dir; };
  std::vector<X> xs;
  ymin = std::max(ymin, ylo);
  ymax = std::min(ymax, yhi);
  for (int y = ymin; y < ymax; ++y) {
    double yc = y + 0.5;
    xs.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
      const POINT& a = pts[i];
      const POINT& c = pts[(i + 1) % pts.size()];
      if (a.y == c.y) continue;
      bool down = a.y < c.y;
      double ya = down ? a.y : c.y, yb = down ? c.y : a.y;
      if (yc < ya || yc >= yb) continue;
      double x = a.x + (yc - a.y) * double(c.x - a.x) / double(c.y - a.y);
      xs.push_back(X{x, down ? 1 : -1});
    }
    std::sort(xs.begin(), xs.end(), [](const X& p, const X& q) { return p.x < q.x; });
    auto span = [&](double xa, double xb) {
      int a = int(std::ceil(xa - 0.5)), e = int(std::ceil(xb - 0.5));
      if (e > a) out.push_back(RowSpan{y, a, e});
    };
    if (!winding) {
      for (size_t k = 0; k + 1 < xs.size(); k += 2) span(xs[k].x, xs[k + 1].x);
    } else {
      int wind = 0;
      for (size_t k = 0; k + 1 < xs.size(); ++k) {
        wind += xs[k].dir;
        if (wind != 0) span(xs[k].x, xs[k + 1].x);
      }
    }
  }
}

Region spans_region(std::vector<RowSpan> spans) {
  std::sort(spans.begin(), spans.end(), [](const RowSpan& a, const RowSpan& b) {
    return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
  });
  std::vector<RECT> rows;
  for (const RowSpan& s : spans) {
    if (s.x1 <= s.x0) continue;
    if (!rows.empty() && rows.back().top == s.y && s.x0 <= rows.back().right) {
      rows.back().right = std::max<LONG>(rows.back().right, s.x1);
    } else {
      rows.push_back(RECT{s.x0, s.y, s.x1, s.y + 1});
    }
  }
  return Region::from_bands(rows);
}

}  // namespace plat::gdi

using namespace plat;
using namespace plat::gdi;

namespace {

// Clips a segment to a box (Liang-Barsky); segments that lie wholly near
// the box are kept as they are, so that drawn lines keep their exact pixels.
bool clip_segment(const RECT& box, POINT* a, POINT* b) {
  constexpr LONG kNear = 4096;
  auto near = [&](const POINT& p) {
    return p.x >= box.left - kNear && p.x <= box.right + kNear && p.y >= box.top - kNear &&
           p.y <= box.bottom + kNear;
  };
  if (near(*a) && near(*b)) return true;
  double x0 = a->x, y0 = a->y, dx = double(b->x) - a->x, dy = double(b->y) - a->y;
  double t0 = 0, t1 = 1;
  auto edge = [&](double p, double q) {
    if (p == 0) return q >= 0;
    double r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      if (r > t0) t0 = r;
    } else {
      if (r < t0) return false;
      if (r < t1) t1 = r;
    }
    return true;
  };
  if (!edge(-dx, x0 - box.left) || !edge(dx, box.right - x0) || !edge(-dy, y0 - box.top) ||
      !edge(dy, box.bottom - y0))
    return false;
  POINT na{LONG(std::lround(x0 + t0 * dx)), LONG(std::lround(y0 + t0 * dy))};
  POINT nb{LONG(std::lround(x0 + t1 * dx)), LONG(std::lround(y0 + t1 * dy))};
  *a = na;
  *b = nb;
  return true;
}

// Spans of a pen of the given width along the points (a disc at each).
void stamp(const std::vector<POINT>& pts, int width, std::vector<RowSpan>& out) {
  if (width <= 1) {
    for (auto& p : pts) out.push_back(RowSpan{int(p.y), int(p.x), int(p.x) + 1});
    return;
  }
  std::vector<RowSpan> disc;
  int h = width / 2;
  round_rect_spans(-h, -h, width - h, width - h, width, width, disc);
  for (auto& p : pts)
    for (auto& d : disc) out.push_back(RowSpan{int(p.y) + d.y, int(p.x) + d.x0, int(p.x) + d.x1});
}

// Draws a polyline in surface coordinates with the DC's pen; styled pens
// leave gaps, painted in the background colour in opaque mode.
void draw_lines(Session& ses, const std::vector<POINT>& pts, bool closed) {
  DC& dc = ses.dc();
  const Pen* pen = dc.st.pen.obj.get();
  if (!pen || pen->style == PS_NULL || pts.size() < 2) return;
  std::vector<POINT> line;
  size_t n = closed ? pts.size() : pts.size() - 1;
  RECT cb = ses.t().clip.bounds();
  int margin = pen->width + 2;
  RECT box{cb.left - margin, cb.top - margin, cb.right + margin, cb.bottom + margin};
  for (size_t i = 0; i < n; ++i) {
    POINT a = pts[i], b = pts[(i + 1) % pts.size()];
    if (!clip_segment(box, &a, &b)) continue;
    line_spans(a.x, a.y, b.x, b.y, line);
  }
  static const int dash[] = {18, 6}, dot[] = {3, 3}, dashdot[] = {9, 6, 3, 6}, dashdotdot[] = {9, 3, 3, 3, 3, 3};
  const int* pat = nullptr;
  int np = 0;
  switch (pen->style) {
    case PS_DASH: pat = dash; np = 2; break;
    case PS_DOT: pat = dot; np = 2; break;
    case PS_DASHDOT: pat = dashdot; np = 4; break;
    case PS_DASHDOTDOT: pat = dashdotdot; np = 6; break;
  }
  std::vector<RowSpan> on, off;
  if (!pat) {
    stamp(line, pen->width, on);
  } else {
    std::vector<POINT> a, b;
    int seg = 0, left = pat[0];
    for (auto& p : line) {
      ((seg & 1) ? b : a).push_back(p);
      if (--left == 0) {
        seg = (seg + 1) % np;
        left = pat[seg];
      }
    }
    stamp(a, 1, on);
    stamp(b, 1, off);
  }
  paint_spans(ses, on, pen_paint(ses), dc.st.rop2);
  if (!off.empty() && dc.st.bk_mode == OPAQUE)
    paint_spans(ses, off, Paint::solid(color_for(ses.t(), dc, dc.st.bk)), dc.st.rop2);
}

bool pen_solid_outline(const DC& dc) {
  const Pen* pen = dc.st.pen.obj.get();
  return pen && (pen->style == PS_SOLID || pen->style == PS_INSIDEFRAME);
}
int pen_width(const DC& dc) {
  const Pen* pen = dc.st.pen.obj.get();
  if (!pen || pen->style == PS_NULL) return 0;
  return pen->width;
}

// A filled shape with an outline: spans of the outer shape and of the
// interior (outer shrunk by the pen width).
void draw_shape(Session& ses, const std::vector<RowSpan>& outer, const std::vector<RowSpan>& inner,
                const std::vector<POINT>* styled_outline) {
  DC& dc = ses.dc();
  std::vector<RowSpan> fill = inner;
  paint_spans(ses, fill, brush_paint(ses), dc.st.rop2);
  if (styled_outline) {
    draw_lines(ses, *styled_outline, true);
    return;
  }
  // Outline: outer rows minus inner rows.
  std::vector<RowSpan> edge;
  size_t j = 0;
  for (const RowSpan& o : outer) {
    while (j < inner.size() && inner[j].y < o.y) ++j;
    if (j < inner.size() && inner[j].y == o.y) {
      const RowSpan& in = inner[j];
      if (in.x0 > o.x0) edge.push_back(RowSpan{o.y, o.x0, std::min(in.x0, o.x1)});
      if (in.x1 < o.x1) edge.push_back(RowSpan{o.y, std::max(in.x1, o.x0), o.x1});
    } else {
      edge.push_back(o);
    }
  }
  paint_spans(ses, edge, pen_paint(ses), dc.st.rop2);
}

void rounded(HDC hdc, int l, int t, int r, int b, int ew, int eh, bool ellipse, BOOL* ok) {
  Session ses(hdc);
  if (!ses.ok()) { *ok = FALSE; return; }
  *ok = TRUE;
  DC& dc = ses.dc();
  RECT q = to_surface(dc, ses.t(), RECT{l, t, r, b});
  int w = pen_width(dc);
  if (w == 0) {
    // Without a pen the shape is one pixel smaller.
    q.right -= 1;
    q.bottom -= 1;
  }
  if (ellipse) {
    ew = q.right - q.left;
    eh = q.bottom - q.top;
  }
  std::vector<RowSpan> outer, inner;
  RECT cb = ses.t().clip.bounds();
  round_rect_spans(q.left, q.top, q.right, q.bottom, ew, eh, outer, cb.top, cb.bottom);
  if (w == 0) {
    std::vector<RowSpan> fill = outer;
    paint_spans(ses, fill, brush_paint(ses), dc.st.rop2);
    return;
  }
  round_rect_spans(q.left + w, q.top + w, q.right - w, q.bottom - w, ew - 2 * w, eh - 2 * w, inner, cb.top,
                   cb.bottom);
  if (!pen_solid_outline(dc) && !ellipse && ew == 0) {
    std::vector<POINT> box{{q.left, q.top}, {q.right - 1, q.top}, {q.right - 1, q.bottom - 1}, {q.left, q.bottom - 1}};
    round_rect_spans(q.left + 1, q.top + 1, q.right - 1, q.bottom - 1, 0, 0, inner, cb.top, cb.bottom);
    draw_shape(ses, outer, inner, &box);
    return;
  }
  draw_shape(ses, outer, inner, nullptr);
}

std::vector<POINT> surface_points(Session& ses, const POINT* pts, int count) {
  std::vector<POINT> out(size_t(std::max(count, 0)));
  for (int i = 0; i < count; ++i) out[size_t(i)] = to_surface(ses.dc(), ses.t(), pts[i].x, pts[i].y);
  return out;
}

std::shared_ptr<RegionObj> rgn_of(HRGN h) {
  auto r = get<RegionObj>(h);
  if (!r) SetLastError(ERROR_INVALID_HANDLE);
  return r;
}

HRGN new_region(Region r) {
  auto o = std::make_shared<RegionObj>();
  o->rgn = std::move(r);
  return publish<RegionObj, HRGN>(o);
}

// A region in the DC's logical coordinates, moved onto its surface.
Region region_on_surface(Session& ses, const Region& r) {
  Region out = r;
  POINT o = to_surface(ses.dc(), ses.t(), 0, 0);
  out.offset(o.x, o.y);
  return out;
}

}  // namespace

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  auto dc = get<DC>(hdc);
  if (!dc) return FALSE;
  Guard g(lock());
  if (old) *old = dc->st.pos;
  dc->st.pos = POINT{x, y};
  return TRUE;
}

BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT out) {
  auto dc = get<DC>(hdc);
  if (!dc || !out) return FALSE;
  Guard g(lock());
  *out = dc->st.pos;
  return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  Session ses(hdc);
  if (!ses.ok()) return FALSE;
  DC& dc = ses.dc();
  std::vector<POINT> pts{to_surface(dc, ses.t(), dc.st.pos.x, dc.st.pos.y), to_surface(dc, ses.t(), x, y)};
  draw_lines(ses, pts, false);
  dc.st.pos = POINT{x, y};
  return TRUE;
}

BOOL WINAPI Polyline(HDC hdc, const POINT* pts, int count) {
  if (!pts || count < 2) return FALSE;
  Session ses(hdc);
  if (!ses.ok()) return FALSE;
  draw_lines(ses, surface_points(ses, pts, count), false);
  return TRUE;
}

BOOL WINAPI Polygon(HDC hdc, const POINT* pts, int count) {
  if (!pts || count < 2) return FALSE;
  Session ses(hdc);
  if (!ses.ok()) return FALSE;
  auto sp = surface_points(ses, pts, count);
  std::vector<RowSpan> fill;
  RECT cb = ses.t().clip.bounds();
  polygon_spans(sp, ses.dc().st.poly_fill == WINDING, fill, cb.top, cb.bottom);
  paint_spans(ses, fill, brush_paint(ses), ses.dc().st.rop2);
  draw_lines(ses, sp, true);
  return TRUE;
}

BOOL WINAPI Rectangle(HDC hdc, int l, int t, int r, int b) {
  BOOL ok;
  rounded(hdc, l, t, r, b, 0, 0, false, &ok);
  return ok;
}

BOOL WINAPI RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
  BOOL ok;
  rounded(hdc, l, t, r, b, w, h, false, &ok);
  return ok;
}

BOOL WINAPI Ellipse(HDC hdc, int l, int t, int r, int b) {
  BOOL ok;
  rounded(hdc, l, t, r, b, 0, 0, true, &ok);
  return ok;
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Session ses(hdc);
  if (!ses.ok()) return CLR_INVALID;
  Target& t = ses.t();
  POINT p = to_surface(ses.dc(), t, x, y);
  if (!t.valid || !t.clip.contains(p.x, p.y)) return CLR_INVALID;
  uint32_t v = color_for(t, ses.dc(), color);
  t.s.row(p.y)[p.x] = v;
  ses.touched(RECT{p.x, p.y, p.x + 1, p.y + 1});
  return to_colorref(v);
}

BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  Session ses(hdc);
  if (!ses.ok()) return CLR_INVALID;
  Target& t = ses.t();
  POINT p = to_surface(ses.dc(), t, x, y);
  if (!t.valid || !t.clip.contains(p.x, p.y)) return CLR_INVALID;
  return to_colorref(t.s.row(p.y)[p.x] & 0xFFFFFF);
}

COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color) {
  auto dc = get<DC>(hdc);
  if (!dc) return CLR_INVALID;
  Guard g(lock());
  return resolve_color(*dc, color);
}

// ---- Regions ----

HRGN WINAPI CreateRectRgn(int l, int t, int r, int b) { return new_region(Region(l, t, r, b)); }
HRGN WINAPI CreateRectRgnIndirect(const RECT* r) {
  return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}

HRGN WINAPI CreateEllipticRgn(int l, int t, int r, int b) {
  l = clamp_coord(l);
  t = clamp_coord(t);
  r = clamp_coord(r);
  b = clamp_coord(b);
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  std::vector<RowSpan> s;
  round_rect_spans(l, t, r, b, r - l, b - t, s);
  return new_region(spans_region(s));
}

HRGN WINAPI CreatePolygonRgn(const POINT* pts, int count, int mode) {
  if (!pts || count < 0) return nullptr;
  std::vector<RowSpan> s;
  std::vector<POINT> p(pts, pts + count);
  for (auto& q : p) q = POINT{clamp_coord(q.x), clamp_coord(q.y)};
  polygon_spans(p, mode == WINDING, s);
  return new_region(spans_region(s));
}

BOOL WINAPI SetRectRgn(HRGN h, int l, int t, int r, int b) {
  auto o = rgn_of(h);
  if (!o) return FALSE;
  Guard g(lock());
  o->rgn.set_rect(RECT{l, t, r, b});
  return TRUE;
}

int WINAPI CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  auto d = rgn_of(dst), ra = rgn_of(a);
  if (!d || !ra) return ERROR;
  Guard g(lock());
  if (mode == RGN_COPY) {
    d->rgn = ra->rgn;
    return d->rgn.complexity();
  }
  auto rb = rgn_of(b);
  if (!rb || mode < RGN_AND || mode > RGN_DIFF) return ERROR;
  static const Region::Op ops[] = {Region::And, Region::And, Region::Or, Region::Xor, Region::Diff};
  d->rgn = Region::combine(ra->rgn, rb->rgn, ops[mode]);
  return d->rgn.complexity();
}

int WINAPI OffsetRgn(HRGN h, int dx, int dy) {
  auto o = rgn_of(h);
  if (!o) return ERROR;
  Guard g(lock());
  o->rgn.offset(dx, dy);
  return o->rgn.complexity();
}

BOOL WINAPI PtInRegion(HRGN h, int x, int y) {
  auto o = rgn_of(h);
  if (!o) return FALSE;
  Guard g(lock());
  return o->rgn.contains(x, y);
}

BOOL WINAPI RectInRegion(HRGN h, const RECT* r) {
  auto o = rgn_of(h);
  if (!o || !r) return FALSE;
  Guard g(lock());
  RECT n{std::min(r->left, r->right), std::min(r->top, r->bottom), std::max(r->left, r->right),
         std::max(r->top, r->bottom)};
  return o->rgn.intersects(n);
}

int WINAPI GetRgnBox(HRGN h, LPRECT out) {
  auto o = rgn_of(h);
  if (!o || !out) return ERROR;
  Guard g(lock());
  *out = o->rgn.bounds();
  return o->rgn.complexity();
}

BOOL WINAPI EqualRgn(HRGN a, HRGN b) {
  auto ra = rgn_of(a), rb = rgn_of(b);
  if (!ra || !rb) return ERROR;
  Guard g(lock());
  return ra->rgn == rb->rgn;
}

BOOL WINAPI FillRgn(HDC hdc, HRGN h, HBRUSH hbr) {
  auto o = rgn_of(h);
  auto b = get<Brush>(hbr);
  if (!o || !b) return FALSE;
  Session ses(hdc);
  if (!ses.ok()) return FALSE;
  paint_region(ses, region_on_surface(ses, o->rgn), Paint::brush(ses.dc(), ses.t(), *b), 0xF0);
  return TRUE;
}

BOOL WINAPI PaintRgn(HDC hdc, HRGN h) {
  auto o = rgn_of(h);
  if (!o) return FALSE;
  Session ses(hdc);
  if (!ses.ok()) return FALSE;
  paint_region(ses, region_on_surface(ses, o->rgn), brush_paint(ses), rop2_code(ses.dc().st.rop2));
  return TRUE;
}

BOOL WINAPI InvertRgn(HDC hdc, HRGN h) {
  auto o = rgn_of(h);
  if (!o) return FALSE;
  Session ses(hdc);
  if (!ses.ok()) return FALSE;
  paint_region(ses, region_on_surface(ses, o->rgn), Paint(), 0x55);
  return TRUE;
}

BOOL WINAPI FrameRgn(HDC hdc, HRGN h, HBRUSH hbr, int w, int hh) {
  auto o = rgn_of(h);
  auto b = get<Brush>(hbr);
  if (!o || !b || w < 0 || hh < 0) return FALSE;
  Session ses(hdc);
  if (!ses.ok()) return FALSE;
  Region r = region_on_surface(ses, o->rgn);
  // The frame: what the region loses when shrunk by w and h.
  Region inner = r;
  for (auto [dx, dy] : {std::pair{w, 0}, {-w, 0}, {0, hh}, {0, -hh}}) {
    Region m = r;
    m.offset(dx, dy);
    inner &= m;
  }
  paint_region(ses, r - inner, Paint::brush(ses.dc(), ses.t(), *b), 0xF0);
  return TRUE;
}
