// Areas for the window manager: update regions, visible parts of windows,
// exposed areas.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

#include "gdi/region.h"

namespace plat::wm {

using plat::rect_empty;
inline RECT rect_and(const RECT& a, const RECT& b) { return plat::rect_intersect(a, b); }
inline RECT rect_offset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
inline bool rect_has(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// An area of the screen or of a window, on the GDI's region class.
class Rects {
 public:
  Rects() = default;
  explicit Rects(const RECT& r) { add(r); }
  const std::vector<RECT>& list() const { return r_.rects(); }
  bool empty() const { return r_.empty(); }
  void clear() { r_.clear(); }
  RECT bounds() const { return r_.bounds(); }
  void add(const RECT& r);
  void add(const Rects& o) { r_ |= o.r_; }
  void subtract(const RECT& r);
  void subtract(const Rects& o) { r_ -= o.r_; }
  void intersect(const RECT& r);
  void intersect(const Rects& o);
  void offset(int dx, int dy);
  bool contains(POINT p) const;
  bool intersects(const RECT& r) const;

 private:
  Region r_;
};

}  // namespace plat::wm
