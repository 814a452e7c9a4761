// Drawing into a DC: where its pixels are, how it clips, and the pixel
// engines (raster operations, span fills) every drawing call shares.
#pragma once

#include <memory>
#include <vector>

#include "gdi/objects.h"
#include "gdi/screen.h"

namespace plat::gdi {

// Where a DC draws: a surface, its clip in surface coordinates, and the
// offset from the DC's device coordinates to the surface.
struct Target {
  Surface s;
  Region clip;
  POINT dev{0, 0};
  std::shared_ptr<Bitmap> bmp;  // the bitmap drawn into (memory and page DCs)
  bool on_screen = false;
  bool valid = false;
};

// One drawing call: looks the DCs up, asks the window manager where window
// DCs are (before taking the lock), then holds lock() until it ends. At the
// end it writes DIB sections back and tells the presenter what changed.
class Session {
 public:
  explicit Session(HDC dst, HDC src = nullptr);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool ok() const { return dc_ != nullptr; }
  bool has_src() const { return sdc_ != nullptr && src_.valid; }
  DC& dc() { return *dc_; }
  DC& sdc() { return *sdc_; }
  Target& t() { return dst_; }
  Target& st() { return src_; }
  // A rectangle of the destination surface was written.
  void touched(const RECT& r);

 private:
  std::shared_ptr<DC> dc_, sdc_;
  std::unique_lock<std::recursive_mutex> lk_;
  Target dst_, src_;
  RECT dirty_{0, 0, 0, 0};
};

// Builds a DC's target; area is the window's draw area for window DCs.
Target make_target(DC& dc, const WindowDrawArea* area);
bool query_area(const DC& dc, WindowDrawArea* out);

// Logical to device coordinates (MM_TEXT: a translation), kept within a
// range where no later sum overflows.
inline LONG clamp_coord(int64_t v) {
  constexpr int64_t kMax = int64_t(1) << 28;
  return LONG(v < -kMax ? -kMax : v > kMax ? kMax : v);
}
inline POINT to_device(const DC& dc, int x, int y) {
  return POINT{clamp_coord(int64_t(x) - dc.st.worg.x + dc.st.vorg.x),
               clamp_coord(int64_t(y) - dc.st.worg.y + dc.st.vorg.y)};
}
inline POINT to_surface(const DC& dc, const Target& t, int x, int y) {
  POINT p = to_device(dc, x, y);
  return POINT{clamp_coord(int64_t(p.x) + t.dev.x), clamp_coord(int64_t(p.y) + t.dev.y)};
}
RECT to_surface(const DC& dc, const Target& t, const RECT& r);  // normalised

// Raster operations on a row: code is the ternary operation's index (bits
// 16..23 of the ROP); s and p may be null when the code does not use them;
// mask (may be null) says which pixels to touch.
void rop3_row(uint8_t code, uint32_t* d, const uint32_t* s, const uint32_t* p, const uint8_t* mask, int n);
inline bool rop_uses_src(uint8_t code) { return (((code >> 2) ^ code) & 0x33) != 0; }
inline bool rop_uses_pat(uint8_t code) { return (((code >> 4) ^ code) & 0x0F) != 0; }
// The ternary code that applies a binary (ROP2) mode with the pen as pattern.
uint8_t rop2_code(int rop2);

// What a brush or pen puts on a row of the target.
class Paint {
 public:
  Paint() = default;
  static Paint solid(uint32_t px) { Paint p; p.color_ = px; return p; }
  static Paint none() { Paint p; p.null_ = true; return p; }
  static Paint brush(const DC& dc, const Target& t, const Brush& b);
  bool null() const { return null_; }
  // Fills out[0..n) for surface row y from column x; mask (may be null)
  // gets 0 where the paint leaves the pixel (hatch gaps in transparent mode).
  void row(int x, int y, int n, uint32_t* out, uint8_t* mask) const;
  bool has_mask() const { return hatch_transparent_; }
  // One colour for every pixel (no pattern, no hatch): row() gives the same
  // values on every row.
  bool uniform() const { return !pat_ && !hatch_; }
  uint32_t solid_colour() const { return color_; }

 private:
  bool null_ = false;
  uint32_t color_ = 0;
  const uint32_t* pat_ = nullptr;
  std::vector<uint32_t> own_;
  int pw_ = 0, ph_ = 0, ox_ = 0, oy_ = 0;
  bool hatch_ = false, hatch_transparent_ = false;
  uint32_t hatch_bk_ = 0;
  int hatch_style_ = 0;
};

// Applies a ternary operation with a paint over a rectangle of the surface,
// clipped to the target.
void fill_rect(Session& ses, const RECT& surf, const Paint& paint, uint8_t code);

// Horizontal runs of pixels, [x0, x1) on row y, in surface coordinates.
struct RowSpan {
  int y, x0, x1;
};
// Paints the union of the spans (each pixel once) with the DC's ROP2 mode.
void paint_spans(Session& ses, std::vector<RowSpan>& spans, const Paint& paint, int rop2);
void paint_region(Session& ses, const Region& surf_rgn, const Paint& paint, uint8_t code);

// A source of pixels for a blit: a surface whose pixel (x, y) in source
// coordinates is s.row(y - oy)[x - ox], with an optional presence mask of
// the same layout (stride s.width).
struct SrcImage {
  Surface s;
  int ox = 0, oy = 0;
  const uint8_t* mask = nullptr;
  bool from_dc = false;  // a DC's surface: the monochrome rules apply
  uint32_t bk_px = 0;    // the source DC's background colour
};
// Copies src rectangle (sx, sy, sw, sh) onto dst rectangle (dx, dy, dw, dh),
// both in their surfaces' coordinates, stretching by nearest pixel and
// mirroring where the widths or heights differ in sign. Pixels with no
// source stay as they are. src may be null when code uses no source.
void blit_image(Session& ses, int dx, int dy, int dw, int dh, const SrcImage* src, int sx, int sy, int sw,
                int sh, uint8_t code);

// A DC's pen and brush as paints for its target.
Paint pen_paint(Session& ses);
Paint brush_paint(Session& ses);
uint32_t color_for(const Target& t, const DC& dc, COLORREF c);  // mono-aware

}  // namespace plat::gdi
