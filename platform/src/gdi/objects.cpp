// GDI objects: stock objects, device bitmaps, pens, brushes, selection and
// deletion.
#include "gdi/objects.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "gdi/dib.h"

namespace plat::gdi {
namespace {

constexpr int kStockCount = 20;
HGDIOBJ g_stock[kStockCount + 1];  // the last one: the 1 x 1 monochrome default bitmap
std::shared_ptr<GdiObject> g_stock_objects[kStockCount + 1];
std::once_flag g_stock_once;

std::shared_ptr<GdiObject> any_object(HGDIOBJ h, uint16_t* type) {
  return std::static_pointer_cast<GdiObject>(handles(Kind::Gdi).find_any(handle_value(h), type));
}

template <class T>
HGDIOBJ make_stock(std::shared_ptr<T> obj) {
  obj->stock = true;
  return publish<T, HGDIOBJ>(std::move(obj));
}

HGDIOBJ stock_brush(COLORREF c, UINT style = BS_SOLID) {
  auto b = std::make_shared<Brush>();
  b->style = style;
  b->color = c;
  return make_stock(b);
}

HGDIOBJ stock_pen(COLORREF c, UINT style = PS_SOLID) {
  auto p = std::make_shared<Pen>();
  p->style = style;
  p->color = c;
  return make_stock(p);
}

HGDIOBJ stock_font(const char* face, int height, int width, int weight, int pitch) {
  auto f = std::make_shared<Font>();
  f->lf.lfHeight = height;
  f->lf.lfWidth = width;
  f->lf.lfWeight = weight;
  f->lf.lfCharSet = ANSI_CHARSET;
  f->lf.lfPitchAndFamily = BYTE(pitch);
  std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
  return make_stock(f);
}

// The default palette: the twenty static colours of a palette display.
std::vector<PALETTEENTRY> default_palette_entries() {
  static const BYTE c[20][3] = {
      {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
      {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
      {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
      {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  std::vector<PALETTEENTRY> e(20);
  for (int i = 0; i < 20; ++i) e[size_t(i)] = PALETTEENTRY{c[i][0], c[i][1], c[i][2], 0};
  return e;
}

void init_stock() {
  for (auto& h : g_stock) h = nullptr;
  g_stock[WHITE_BRUSH] = stock_brush(RGB(255, 255, 255));
  g_stock[LTGRAY_BRUSH] = stock_brush(RGB(192, 192, 192));
  g_stock[GRAY_BRUSH] = stock_brush(RGB(128, 128, 128));
  g_stock[DKGRAY_BRUSH] = stock_brush(RGB(64, 64, 64));
  g_stock[BLACK_BRUSH] = stock_brush(RGB(0, 0, 0));
  g_stock[NULL_BRUSH] = stock_brush(0, BS_NULL);
  g_stock[WHITE_PEN] = stock_pen(RGB(255, 255, 255));
  g_stock[BLACK_PEN] = stock_pen(RGB(0, 0, 0));
  g_stock[NULL_PEN] = stock_pen(0, PS_NULL);
  g_stock[OEM_FIXED_FONT] = stock_font("Terminal", 12, 8, FW_NORMAL, FIXED_PITCH | FF_MODERN);
  g_stock[ANSI_FIXED_FONT] = stock_font("Courier", 13, 8, FW_NORMAL, FIXED_PITCH | FF_MODERN);
  g_stock[ANSI_VAR_FONT] = stock_font("MS Sans Serif", 13, 0, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
  g_stock[SYSTEM_FONT] = stock_font("System", 16, 0, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
  g_stock[DEVICE_DEFAULT_FONT] = stock_font("System", 16, 0, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
  g_stock[SYSTEM_FIXED_FONT] = stock_font("Fixedsys", 15, 8, FW_NORMAL, FIXED_PITCH | FF_MODERN);
  g_stock[DEFAULT_GUI_FONT] = stock_font("MS Shell Dlg", -11, 0, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
  auto pal = std::make_shared<Palette>();
  pal->entries = default_palette_entries();
  g_stock[DEFAULT_PALETTE] = make_stock(pal);
  auto dcb = std::make_shared<Brush>();
  dcb->dc_brush = true;
  g_stock[DC_BRUSH] = make_stock(dcb);
  auto dcp = std::make_shared<Pen>();
  dcp->color = CLR_INVALID;  // the DC's pen colour
  g_stock[DC_PEN] = make_stock(dcp);
  auto bm = new_bitmap(1, 1, true);
  g_stock[kStockCount] = make_stock(bm);
  // Stock objects never go: their objects are kept at hand for new DCs.
  for (int i = 0; i <= kStockCount; ++i) {
    uint16_t type = 0;
    if (g_stock[i]) g_stock_objects[i] = any_object(g_stock[i], &type);
  }
}


}  // namespace

HGDIOBJ stock(int index) {
  std::call_once(g_stock_once, init_stock);
  if (index == -1) return g_stock[kStockCount];
  if (index < 0 || index >= kStockCount) return nullptr;
  return g_stock[index];
}

std::shared_ptr<GdiObject> stock_object(int index) {
  std::call_once(g_stock_once, init_stock);
  if (index == -1) return g_stock_objects[kStockCount];
  if (index < 0 || index >= kStockCount) return nullptr;
  return g_stock_objects[index];
}

std::shared_ptr<Bitmap> default_bitmap() { return std::static_pointer_cast<Bitmap>(stock_object(-1)); }

std::shared_ptr<Bitmap> new_bitmap(int width, int height, bool mono) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  if (int64_t(width) * height > (int64_t(1) << 28)) return nullptr;
  auto b = std::make_shared<Bitmap>();
  b->width = width;
  b->height = height;
  b->mono = mono;
  b->bpp = mono ? 1 : 32;
  try {
    b->px.assign(size_t(width) * height, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return b;
}

COLORREF resolve_color(const DC& dc, COLORREF c) {
  if ((c >> 24) == 1) {
    const Palette* p = dc.st.palette.obj.get();
    WORD i = WORD(c & 0xFFFF);
    if (p && i < p->entries.size()) return RGB(p->entries[i].peRed, p->entries[i].peGreen, p->entries[i].peBlue);
    return 0;
  }
  return c & 0xFFFFFF;
}

}  // namespace plat::gdi

using namespace plat;
using namespace plat::gdi;

HGDIOBJ WINAPI GetStockObject(int index) { return stock(index); }

// ---- Bitmaps ----

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height) {
  auto dc = get<DC>(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  bool mono;
  {
    Guard g(lock());
    // A memory DC makes bitmaps like the one selected in it: its default
    // bitmap is monochrome.
    mono = dc->kind == DcKind::Memory && dc->st.bitmap.obj && dc->st.bitmap.obj->mono;
  }
  if (width == 0 || height == 0) return reinterpret_cast<HBITMAP>(CreateBitmap(1, 1, 1, 1, nullptr));
  auto b = new_bitmap(width, height, mono);
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return publish<Bitmap, HBITMAP>(b);
}

namespace {
int bitmap_stride(const Bitmap& b) { return b.mono ? ((b.width + 15) / 16) * 2 : b.width * 4; }

void set_bits(Bitmap& b, const uint8_t* data, size_t size) {
  int stride = bitmap_stride(b);
  int rows = int(std::min<size_t>(size / size_t(stride), size_t(b.height)));
  for (int y = 0; y < rows; ++y) {
    const uint8_t* s = data + size_t(y) * stride;
    uint32_t* d = &b.px[size_t(y) * b.width];
    if (b.mono) {
      for (int x = 0; x < b.width; ++x) d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1 ? 0xFFFFFFu : 0u;
    } else {
      for (int x = 0; x < b.width; ++x) {
        uint32_t v;
        std::memcpy(&v, s + 4 * x, 4);
        d[x] = v & 0xFFFFFF;
      }
    }
  }
}
}  // namespace

HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bits, const void* data) {
  if (planes != 1 || (bits != 1 && bits != 32 && bits != 24 && bits != 16 && bits != 8 && bits != 4)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (width == 0 || height == 0) width = height = 1, bits = 1, data = nullptr;
  auto b = new_bitmap(width, height, bits == 1);
  if (!b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (data && (bits == 1 || bits == 32)) set_bits(*b, static_cast<const uint8_t*>(data), size_t(-1) / 2);
  return publish<Bitmap, HBITMAP>(b);
}

HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return nullptr;
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

LONG WINAPI GetBitmapBits(HBITMAP hbm, LONG size, LPVOID out) {
  auto b = get<Bitmap>(hbm);
  if (!b || size < 0) return 0;
  Guard g(lock());
  if (!b->direct()) b->sync_in();
  Surface s = b->surface();
  int stride = bitmap_stride(*b);
  int64_t total = int64_t(stride) * b->height;
  if (!out) return LONG(total);
  int rows = int(std::min<int64_t>(size / stride, b->height));
  auto* o = static_cast<uint8_t*>(out);
  for (int y = 0; y < rows; ++y) {
    uint8_t* d = o + size_t(y) * stride;
    const uint32_t* r = s.row(y);
    if (b->mono) {
      std::memset(d, 0, size_t(stride));
      for (int x = 0; x < b->width; ++x)
        if (r[x] & 0xFFFFFF) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
    } else {
      for (int x = 0; x < b->width; ++x) {
        uint32_t v = r[x] & 0xFFFFFF;
        std::memcpy(d + 4 * x, &v, 4);
      }
    }
  }
  return LONG(int64_t(rows) * stride);
}

LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD size, const void* data) {
  auto b = get<Bitmap>(hbm);
  if (!b || !data || b->dib) return 0;
  Guard g(lock());
  int stride = bitmap_stride(*b);
  set_bits(*b, static_cast<const uint8_t*>(data), size);
  return LONG(std::min<int64_t>(int64_t(size) / stride, b->height) * stride);
}

// ---- Pens and brushes ----

HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
  int s = style & PS_STYLE_MASK;
  if (s > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<Pen>();
  p->style = UINT(s);
  p->width = std::clamp(width, 1, 1024);
  // Styled lines are one pixel wide.
  if (p->width > 1 && s >= PS_DASH && s <= PS_DASHDOTDOT) p->style = PS_SOLID;
  p->color = color;
  return publish<Pen, HPEN>(p);
}

HPEN WINAPI CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) return nullptr;
  return CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<Brush>();
  b->color = color;
  return publish<Brush, HBRUSH>(b);
}

HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_shared<Brush>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color;
  return publish<Brush, HBRUSH>(b);
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
  auto bm = get<Bitmap>(hbm);
  if (!bm) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto b = std::make_shared<Brush>();
  b->style = BS_PATTERN;
  Guard g(lock());
  if (!bm->direct()) bm->sync_in();
  Surface s = bm->surface();
  b->pw = s.width;
  b->ph = s.height;
  b->pmono = bm->mono;
  b->pattern.resize(size_t(s.width) * s.height);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) b->pattern[size_t(y) * s.width + x] = s.row(y)[x] & 0xFFFFFF;
  return publish<Brush, HBRUSH>(b);
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_HATCHED: return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    case BS_NULL: return reinterpret_cast<HBRUSH>(stock(NULL_BRUSH));
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

// ---- Selection, deletion, queries ----

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ obj) {
  auto dc = get<DC>(hdc);
  uint16_t type = 0;
  auto o = any_object(obj, &type);
  if (!dc || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (type == gtype::Region) {
    return reinterpret_cast<HGDIOBJ>(intptr_t(SelectClipRgn(hdc, static_cast<HRGN>(obj))));
  }
  Guard g(lock());
  DcState& st = dc->st;
  HGDIOBJ old = nullptr;
  switch (type) {
    case gtype::Bitmap: {
      auto b = std::static_pointer_cast<Bitmap>(o);
      if (dc->kind != DcKind::Memory) return nullptr;
      if (st.bitmap.obj == b) return obj;
      // A bitmap lives in one DC at a time (the shared default one aside).
      if (b->selected > 0 && !b->stock) return nullptr;
      old = st.bitmap.h;
      set_ref(st.bitmap, obj, b);
      break;
    }
    case gtype::Pen:
      old = st.pen.h;
      set_ref(st.pen, obj, std::static_pointer_cast<Pen>(o));
      break;
    case gtype::Brush:
      old = st.brush.h;
      set_ref(st.brush, obj, std::static_pointer_cast<Brush>(o));
      break;
    case gtype::Font:
      old = st.font.h;
      set_ref(st.font, obj, std::static_pointer_cast<Font>(o));
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  return old;
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  auto dc = get<DC>(hdc);
  if (!dc) return nullptr;
  Guard g(lock());
  switch (type) {
    case OBJ_PEN: return dc->st.pen.h;
    case OBJ_BRUSH: return dc->st.brush.h;
    case OBJ_FONT: return dc->st.font.h;
    case OBJ_BITMAP: return dc->st.bitmap.h;
    case OBJ_PAL: return dc->st.palette.h;
    default: return nullptr;
  }
}

BOOL WINAPI DeleteObject(HGDIOBJ obj) {
  uint16_t type = 0;
  auto o = any_object(obj, &type);
  if (!o || type == gtype::DC) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Guard g(lock());
  if (o->stock) return TRUE;
  if (o->selected > 0) return FALSE;
  return handles(Kind::Gdi).erase(handle_value(obj), type) ? TRUE : FALSE;
}

DWORD WINAPI GetObjectType(HGDIOBJ obj) {
  uint16_t type = 0;
  auto o = any_object(obj, &type);
  if (!o) return 0;
  switch (type) {
    case gtype::DC: return static_cast<DC*>(o.get())->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
    case gtype::Bitmap: return OBJ_BITMAP;
    case gtype::Pen: return OBJ_PEN;
    case gtype::Brush: return OBJ_BRUSH;
    case gtype::Font: return OBJ_FONT;
    case gtype::Region: return OBJ_REGION;
    case gtype::Palette: return OBJ_PAL;
  }
  return 0;
}

int WINAPI GetObjectA(HGDIOBJ obj, int size, LPVOID out) {
  uint16_t type = 0;
  auto o = any_object(obj, &type);
  if (!o) return 0;
  Guard g(lock());
  auto copy = [&](const void* src, int n) {
    if (!out) return n;
    n = std::min(n, size);
    if (n <= 0) return 0;
    std::memcpy(out, src, size_t(n));
    return n;
  };
  switch (type) {
    case gtype::Bitmap: {
      auto* b = static_cast<Bitmap*>(o.get());
      DIBSECTION ds{};
      ds.dsBm.bmType = 0;
      ds.dsBm.bmWidth = b->width;
      ds.dsBm.bmHeight = b->height;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = WORD(b->bpp);
      ds.dsBm.bmWidthBytes = b->dib ? b->dib_stride : bitmap_stride(*b);
      ds.dsBm.bmBits = b->dib ? b->bits : nullptr;
      if (b->dib && (size >= int(sizeof(DIBSECTION)) || !out)) {
        ds.dsBmih = b->bih;
        std::memcpy(ds.dsBitfields, b->masks, sizeof(ds.dsBitfields));
        return copy(&ds, sizeof(DIBSECTION));
      }
      return copy(&ds.dsBm, sizeof(BITMAP));
    }
    case gtype::Pen: {
      auto* p = static_cast<Pen*>(o.get());
      LOGPEN lp{p->style, POINT{p->width, 0}, p->color};
      return copy(&lp, sizeof(lp));
    }
    case gtype::Brush: {
      auto* b = static_cast<Brush*>(o.get());
      LOGBRUSH lb{b->style, b->color, ULONG_PTR(b->hatch)};
      return copy(&lb, sizeof(lb));
    }
    case gtype::Font: return copy(&static_cast<Font*>(o.get())->lf, sizeof(LOGFONTA));
    case gtype::Palette: {
      WORD n = WORD(static_cast<Palette*>(o.get())->entries.size());
      return copy(&n, sizeof(n));
    }
  }
  return 0;
}
