// Rasterising shapes into rows of pixels.
#pragma once

#include <vector>

#include "gdi/draw.h"

namespace plat::gdi {

// The pixels of a line from (x0, y0) towards (x1, y1), the end excluded.
void line_spans(int x0, int y0, int x1, int y1, std::vector<POINT>& out);
// A rectangle [l, r) x [t, b) with corners rounded by ellipses of ew x eh
// (the whole box: an ellipse); only rows in [ylo, yhi).
void round_rect_spans(int l, int t, int r, int b, int ew, int eh, std::vector<RowSpan>& out,
                      int ylo = -(1 << 16), int yhi = 1 << 16);
// A polygon's interior, pixel centres inside by the alternate or winding
// rule; only rows in [ylo, yhi).
void polygon_spans(const std::vector<POINT>& pts, bool winding, std::vector<RowSpan>& out,
                   int ylo = -(1 << 16), int yhi = 1 << 16);
Region spans_region(std::vector<RowSpan> spans);

}  // namespace plat::gdi
