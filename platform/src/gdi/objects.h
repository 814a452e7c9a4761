// The GDI's own objects behind its handles, and the one lock that guards
// them. Pixels are 32 bits, 0x00RRGGBB, as on the screen surface.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gdi/region.h"
#include "kernel/handles.h"

namespace plat::gdi {

// Every GDI call that reads or changes objects, DC state or pixels holds it.
// It is the screen's lock, so that one order holds for the GDI and the window
// manager alike.
std::recursive_mutex& lock();
using Guard = std::lock_guard<std::recursive_mutex>;

inline uint32_t to_px(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF to_colorref(uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}
inline uint32_t mono_of(uint32_t px) {
  unsigned r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
  return r + g + b >= 384 ? 0xFFFFFFu : 0u;
}

// A view of 32-bit pixels: row y starts at row0 + y * stride.
struct Surface {
  uint32_t* row0 = nullptr;
  ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;
  bool mono = false;  // black and white only: a monochrome bitmap
  uint32_t* row(int y) const { return row0 + y * stride; }
  bool valid() const { return row0 && width > 0 && height > 0; }
};

struct GdiObject : Object {
  static constexpr Kind kKind = Kind::Gdi;
  bool stock = false;
  int selected = 0;  // in how many DCs it is selected now
};

struct Bitmap : GdiObject {
  static constexpr uint16_t kType = gtype::Bitmap;
  int width = 0;
  int height = 0;
  int bpp = 32;       // as reported: 1 for monochrome, else 32, or a DIB section's own depth
  bool mono = false;  // a monochrome device bitmap
  std::vector<uint32_t> px;  // device pixels, or the 32-bit view of a DIB section

  // DIB section
  bool dib = false;
  std::unique_ptr<uint8_t[]> bits_store;
  uint8_t* bits = nullptr;
  int dib_stride = 0;  // bytes per row
  bool top_down = false;
  BITMAPINFOHEADER bih{};
  DWORD masks[3] = {0, 0, 0};
  std::vector<RGBQUAD> table;
  // 32-bit DIB sections of the usual layout are drawn in place; others keep
  // px in step with bits around every draw.
  bool direct() const { return !dib || direct_dib; }
  bool direct_dib = false;

  Surface surface();
  void sync_in();   // DIB bits -> px (before a draw reads)
  void sync_out();  // px -> DIB bits (after a draw wrote)
};

struct Pen : GdiObject {
  static constexpr uint16_t kType = gtype::Pen;
  UINT style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct Brush : GdiObject {
  static constexpr uint16_t kType = gtype::Brush;
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  // Pattern brushes: the pattern's pixels; a monochrome pattern takes the
  // DC's text (0 bits) and background (1 bits) colours when drawn.
  int pw = 0, ph = 0;
  bool pmono = false;
  std::vector<uint32_t> pattern;
  bool dc_brush = false;  // the DC_BRUSH stock object: colour from the DC
};

struct FontFace;  // realised font (text.cpp)

struct Font : GdiObject {
  static constexpr uint16_t kType = gtype::Font;
  LOGFONTA lf{};
  std::shared_ptr<FontFace> face;  // realised on first use
  // A default-height font on a printer: realised at the printer's resolution.
  std::shared_ptr<FontFace> page_face;
  int page_face_dpi = 0;
};

struct RegionObj : GdiObject {
  static constexpr uint16_t kType = gtype::Region;
  Region rgn;
};

struct Palette : GdiObject {
  static constexpr uint16_t kType = gtype::Palette;
  std::vector<PALETTEENTRY> entries;
};

template <class T>
struct Ref {
  HGDIOBJ h = nullptr;
  std::shared_ptr<T> obj;
};

struct DcState {
  Ref<Bitmap> bitmap;
  Ref<Pen> pen;
  Ref<Brush> brush;
  Ref<Font> font;
  Ref<Palette> palette;
  COLORREF text = 0;
  COLORREF bk = 0xFFFFFF;
  COLORREF dc_brush = 0xFFFFFF;
  COLORREF dc_pen = 0;
  int bk_mode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretch = BLACKONWHITE;
  int poly_fill = ALTERNATE;
  UINT align = TA_LEFT | TA_TOP;
  int char_extra = 0;
  POINT pos{0, 0};
  POINT vorg{0, 0};
  POINT worg{0, 0};
  POINT brush_org{0, 0};
  std::optional<Region> clip;  // device coordinates
};

enum class DcKind { Memory, Window, Screen, Page };

// A page renderer's surface and what its DC reports (printing).
// The page bitmap may hold only a band of the page: its first row is the
// page's row band_top, and the page is page_w x page_h (0: the bitmap's).
struct PageDevice {
  std::shared_ptr<Bitmap> page;
  int dpi_x = 96, dpi_y = 96;
  int page_w = 0, page_h = 0;
  int band_top = 0;
  bool banding = false;                // RC_BANDING reported
  std::function<void()> need_page;     // called, under lock(), to draw with no page bitmap
  std::function<void()> on_delete;     // called by DeleteDC
  // A whole page kept as the drawing calls that make it, each with the DC's
  // state of its moment, run again in every band when the page ends: such a
  // page never needs a bitmap of its own (see journal_call).
  bool journaling = false;
  std::vector<std::function<void()>> journal;
};

// While `hdc` is a page kept as a journal, adds `draw` (run later, once per
// band, with the DC's present state) and answers true; false otherwise, when
// the caller draws at once.
bool journal_call(HDC hdc, std::function<void(HDC)> draw);
// Whether drawing on `hdc` now would be kept in its page's journal.
bool journaling(HDC hdc);

struct DC : GdiObject {
  static constexpr uint16_t kType = gtype::DC;
  DcKind kind = DcKind::Memory;
  HDC self = nullptr;
  HWND hwnd = nullptr;
  bool client = false;
  DcState st;
  std::vector<DcState> saved;
  std::optional<Region> paint_clip;  // device coordinates
  std::shared_ptr<PageDevice> device;  // DcKind::Page
};

// A new DC with the default objects selected (memory DCs: the 1 x 1
// monochrome bitmap). A page DC draws into a page renderer's surface
// (printing) and reports its size and resolution. Deleted with DeleteDC.
HDC new_dc(DcKind kind, HWND hwnd = nullptr, bool client = false, std::shared_ptr<PageDevice> device = nullptr);
inline HDC create_page_dc(std::shared_ptr<PageDevice> device) {
  return device && device->page ? new_dc(DcKind::Page, nullptr, false, std::move(device)) : nullptr;
}

// For tests: the screen reports itself as a 256-colour palette device
// (RC_PALETTE, SIZEPALETTE 256, NUMRESERVED 20) and keeps a system palette
// that RealizePalette fills; pixels stay true-colour all the same.
bool palette_display();
void set_palette_display(bool on);
std::vector<PALETTEENTRY> system_palette();

// Lookups by handle (no lock needed: the tables have their own).
template <class T>
std::shared_ptr<T> get(const void* h) { return lookup<T>(h); }

// Stock objects (made on first use).
HGDIOBJ stock(int index);
// The object of a stock handle (-1: the default bitmap), without a look-up.
std::shared_ptr<GdiObject> stock_object(int index);
std::shared_ptr<Bitmap> default_bitmap();

// Selection bookkeeping, under lock().
template <class T>
void set_ref(Ref<T>& ref, HGDIOBJ h, std::shared_ptr<T> obj) {
  if (ref.obj) --ref.obj->selected;
  ref.h = h;
  ref.obj = std::move(obj);
  if (ref.obj) ++ref.obj->selected;
}
void retain_state(DcState& st);   // counts a copied state's selections
void release_state(DcState& st);  // drops a state's selections

// A new device bitmap of the given size, black (colour) or white-less black
// (monochrome); null when the size is unreasonable.
std::shared_ptr<Bitmap> new_bitmap(int width, int height, bool mono);

// The colour a DC's palette gives PALETTEINDEX(i), and a COLORREF resolved
// to a plain RGB value.
COLORREF resolve_color(const DC& dc, COLORREF c);

}  // namespace plat::gdi
