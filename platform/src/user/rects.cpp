#include "user/rects.h"

#include <algorithm>

namespace plat::wm {

void Rects::add(const RECT& r) {
  if (!rect_empty(r)) r_ |= Region(r);
}
void Rects::subtract(const RECT& r) {
  if (!rect_empty(r) && !r_.empty()) r_ -= Region(r);
}
void Rects::intersect(const RECT& r) { r_ &= r; }
void Rects::intersect(const Rects& o) { r_ &= o.r_; }
bool Rects::contains(POINT p) const { return r_.contains(p.x, p.y); }
bool Rects::intersects(const RECT& r) const { return r_.intersects(r); }
void Rects::offset(int dx, int dy) { r_.offset(dx, dy); }

}  // namespace plat::wm
