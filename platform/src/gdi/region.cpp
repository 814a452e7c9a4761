#include "gdi/region.h"

#include <algorithm>

namespace plat {
namespace {

struct Span {
  LONG x0, x1;
  bool operator==(const Span& o) const { return x0 == o.x0 && x1 == o.x1; }
};

// Spans of one operand covering the band [y0, y1), which lies inside one of
// its bands or outside all of them.
void spans_at(const std::vector<RECT>& r, size_t& i, LONG y0, std::vector<Span>& out) {
  out.clear();
  while (i < r.size() && r[i].bottom <= y0) ++i;
  for (size_t k = i; k < r.size() && r[k].top <= y0; ++k) out.push_back({r[k].left, r[k].right});
}

bool op_in(Region::Op op, bool a, bool b) {
  switch (op) {
    case Region::And: return a && b;
    case Region::Or: return a || b;
    case Region::Xor: return a != b;
    case Region::Diff: return a && !b;
  }
  return false;
}

void combine_spans(const std::vector<Span>& a, const std::vector<Span>& b, Region::Op op,
                   std::vector<Span>& out) {
  out.clear();
  std::vector<LONG> xs;
  xs.reserve((a.size() + b.size()) * 2);
  for (auto& s : a) { xs.push_back(s.x0); xs.push_back(s.x1); }
  for (auto& s : b) { xs.push_back(s.x0); xs.push_back(s.x1); }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  size_t ia = 0, ib = 0;
  for (size_t k = 0; k + 1 < xs.size(); ++k) {
    LONG x0 = xs[k], x1 = xs[k + 1];
    while (ia < a.size() && a[ia].x1 <= x0) ++ia;
    while (ib < b.size() && b[ib].x1 <= x0) ++ib;
    bool ina = ia < a.size() && a[ia].x0 <= x0;
    bool inb = ib < b.size() && b[ib].x0 <= x0;
    if (!op_in(op, ina, inb)) continue;
    if (!out.empty() && out.back().x1 == x0) out.back().x1 = x1;
    else out.push_back({x0, x1});
  }
}

// Appends a band, merging it into the previous one when it continues it
// with the same spans.
void append_band(std::vector<RECT>& out, size_t& last_band, LONG y0, LONG y1, const std::vector<Span>& spans) {
  if (spans.empty()) return;
  if (last_band < out.size() && out[last_band].bottom == y0 && out.size() - last_band == spans.size()) {
    bool same = true;
    for (size_t k = 0; k < spans.size(); ++k)
      if (out[last_band + k].left != spans[k].x0 || out[last_band + k].right != spans[k].x1) { same = false; break; }
    if (same) {
      for (size_t k = last_band; k < out.size(); ++k) out[k].bottom = y1;
      return;
    }
  }
  last_band = out.size();
  for (auto& s : spans) out.push_back(RECT{s.x0, y0, s.x1, y1});
}

}  // namespace

Region::Region(const RECT& r) { set_rect(r); }
Region::Region(int left, int top, int right, int bottom) { set_rect(RECT{left, top, right, bottom}); }

void Region::set_rect(const RECT& r) {
  rects_.clear();
  RECT n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
         std::max(r.top, r.bottom)};
  if (!rect_empty(n)) rects_.push_back(n);
}

Region Region::from_rects(const std::vector<RECT>& rects) {
  Region out;
  for (auto& r : rects) out |= Region(r);
  return out;
}

Region Region::from_bands(const std::vector<RECT>& rects) {
  Region out;
  size_t last_band = SIZE_MAX, i = 0;
  std::vector<Span> spans;
  while (i < rects.size()) {
    LONG top = rects[i].top, bottom = rects[i].bottom;
    spans.clear();
    for (; i < rects.size() && rects[i].top == top; ++i)
      if (rects[i].right > rects[i].left) spans.push_back({rects[i].left, rects[i].right});
    if (bottom > top) append_band(out.rects_, last_band, top, bottom, spans);
  }
  return out;
}

RECT Region::bounds() const {
  if (rects_.empty()) return RECT{0, 0, 0, 0};
  RECT b = rects_.front();
  for (auto& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

int Region::complexity() const {
  if (rects_.empty()) return NULLREGION;
  return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool Region::contains(int x, int y) const {
  for (auto& r : rects_) {
    if (r.top > y) break;
    if (y < r.bottom && x >= r.left && x < r.right) return true;
  }
  return false;
}

bool Region::intersects(const RECT& q) const {
  if (rect_empty(q)) return false;
  for (auto& r : rects_) {
    if (r.top >= q.bottom) break;
    if (r.bottom > q.top && r.left < q.right && r.right > q.left) return true;
  }
  return false;
}

void Region::offset(int dx, int dy) {
  for (auto& r : rects_) {
    r.left += dx; r.right += dx; r.top += dy; r.bottom += dy;
  }
}

Region& Region::operator&=(const RECT& q) {
  if (rects_.size() == 1) {
    RECT r = rect_intersect(rects_[0], q);
    if (rect_empty(r)) rects_.clear();
    else rects_[0] = r;
    return *this;
  }
  return *this = combine(*this, Region(q), And);
}

Region Region::combine(const Region& a, const Region& b, Op op) {
  std::vector<LONG> ys;
  ys.reserve((a.rects_.size() + b.rects_.size()) * 2);
  for (auto& r : a.rects_) { ys.push_back(r.top); ys.push_back(r.bottom); }
  for (auto& r : b.rects_) { ys.push_back(r.top); ys.push_back(r.bottom); }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Region out;
  size_t ia = 0, ib = 0, last_band = SIZE_MAX;
  std::vector<Span> sa, sb, so;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    spans_at(a.rects_, ia, ys[k], sa);
    spans_at(b.rects_, ib, ys[k], sb);
    combine_spans(sa, sb, op, so);
    append_band(out.rects_, last_band, ys[k], ys[k + 1], so);
  }
  return out;
}

bool Region::operator==(const Region& o) const {
  if (rects_.size() != o.rects_.size()) return false;
  for (size_t i = 0; i < rects_.size(); ++i) {
    const RECT &p = rects_[i], &q = o.rects_[i];
    if (p.left != q.left || p.top != q.top || p.right != q.right || p.bottom != q.bottom) return false;
  }
  return true;
}

}  // namespace plat
