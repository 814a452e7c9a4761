// A region as a list of rectangles: y-x banded, non-overlapping, with
// neighbouring bands of equal spans merged, so that two equal areas always
// have the same list. Used for GDI regions and clipping, and free for the
// window manager's update and visible regions.
#pragma once

#include <windows.h>

#include <vector>

namespace plat {

class Region {
 public:
  enum Op { And, Or, Xor, Diff };

  Region() = default;
  explicit Region(const RECT& r);
  Region(int left, int top, int right, int bottom);
  // The union of any rectangles (overlapping or not, in any order).
  static Region from_rects(const std::vector<RECT>& rects);
  // The same from rows of disjoint spans given in y then x order (each rect
  // is a part of one band: all spans of one top share its bottom).
  static Region from_bands(const std::vector<RECT>& rects);

  bool empty() const { return rects_.empty(); }
  const std::vector<RECT>& rects() const { return rects_; }
  RECT bounds() const;
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int complexity() const;
  bool contains(int x, int y) const;
  bool intersects(const RECT& r) const;

  void clear() { rects_.clear(); }
  void set_rect(const RECT& r);
  void offset(int dx, int dy);

  static Region combine(const Region& a, const Region& b, Op op);
  Region& operator&=(const Region& o) { return *this = combine(*this, o, And); }
  Region& operator|=(const Region& o) { return *this = combine(*this, o, Or); }
  Region& operator^=(const Region& o) { return *this = combine(*this, o, Xor); }
  Region& operator-=(const Region& o) { return *this = combine(*this, o, Diff); }
  Region& operator&=(const RECT& r);
  friend Region operator&(Region a, const Region& b) { return a &= b; }
  friend Region operator|(Region a, const Region& b) { return a |= b; }
  friend Region operator-(Region a, const Region& b) { return a -= b; }
  friend Region operator^(Region a, const Region& b) { return a ^= b; }
  bool operator==(const Region& o) const;

 private:
  std::vector<RECT> rects_;
};

inline bool rect_empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }
inline RECT rect_intersect(const RECT& a, const RECT& b) {
  RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
         a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  if (rect_empty(r)) return RECT{0, 0, 0, 0};
  return r;
}

}  // namespace plat
