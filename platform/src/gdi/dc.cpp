// Device contexts: creation, state, coordinates, clipping, and the targets
// that drawing calls write into.
#include <algorithm>
#include <strings.h>
#include <utility>

#include "gdi/draw.h"
#include "gdi/objects.h"

namespace plat::gdi {
// Session's destructor calls this after giving up its lock, with the bounding box of what was
// drawn on the screen.
void notify_screen_changed(const RECT& r);
}
namespace plat::print {
HDC create_printer_dc(const char* device, const char* port, const void* devmode);
}
using plat::print::create_printer_dc;
namespace plat::gdi {

// True only for a page DC whose device is recording and has no page bitmap yet. journal_call makes
// the same test itself, under the same lock.
bool journaling(HDC hdc) {
  auto dc = get<DC>(hdc);
  Guard g(lock());
  return dc && dc->kind == DcKind::Page && dc->device && dc->device->journaling && !dc->device->page;
}

// Stores a drawing call in the device's journal together with a copy of the DC's present state. It
// returns true when the call was stored. A false return means nothing was recorded and draw was
// not run.
bool journal_call(HDC hdc, std::function<void(HDC)> draw) {
  auto dc = get<DC>(hdc);
  Guard g(lock());
  if (!dc || dc->kind != DcKind::Page || !dc->device || !dc->device->journaling || dc->device->page) return false;
  // The DC owns its device and the device owns the journal, so a strong pointer here would form a
  // cycle that keeps all three alive. An entry whose DC is gone by replay time does nothing.
  std::weak_ptr<DC> weak = dc;
  // The state is copied without retain_state, so the journal keeps the selected objects alive but
  // does not add to their selected counts. The lambda is mutable because replay swaps the captured
  // state.
  dc->device->journal.push_back([weak, hdc, state = dc->st, draw = std::move(draw)]() mutable {
    auto d = weak.lock();
    if (!d) return;
    Guard g(lock());
    // The recorded state stands in for the DC's current one while draw runs, and the second swap
    // puts the current one back. State changes made by draw therefore end up in the captured copy
    // and not in the DC.
    std::swap(d->st, state);
    draw(hdc);
    std::swap(d->st, state);
  });
  return true;
}

// Works out the pixels, the clip and the device-to-surface offset for one DC. Session calls it
// with the lock held. The early returns leave the target without a surface when there is no
// bitmap, no page or no window area.
Target make_target(DC& dc, const WindowDrawArea* area) {
  Target t;
  switch (dc.kind) {
    case DcKind::Memory:
    case DcKind::Page: {
      std::shared_ptr<Bitmap> bmp = dc.st.bitmap.obj;
      if (dc.kind == DcKind::Page) {
        // The page bitmap is made on first use. The device's page is read again on the next line
        // because this callback is what may have set it.
        if (dc.device && !dc.device->page && dc.device->need_page) dc.device->need_page();
        bmp = dc.device ? dc.device->page : nullptr;
      }
      if (!bmp) return t;
      // A section that is not drawn on directly has its bits decoded into px first, so drawing
      // starts from what the program last wrote there. This must come before surface(), because
      // sync_in may resize px and surface() takes its address.
      if (!bmp->direct()) bmp->sync_in();
      t.s = bmp->surface();
      t.bmp = bmp;
      t.clip = Region(0, 0, t.s.width, t.s.height);
      // A page bitmap can begin partway down the page. With band_top at 512, device row 600 falls
      // on bitmap row 88.
      if (dc.kind == DcKind::Page) t.dev = POINT{0, -dc.device->band_top};
      if (dc.st.clip) {
        // A copy is shifted, so the region stored in the DC stays in device coordinates and can be
        // reused with another offset.
        Region c = *dc.st.clip;
        c.offset(t.dev.x, t.dev.y);
        t.clip &= c;
      }
      break;
    }
    case DcKind::Window: {
      // Session passes an area only when query_area succeeded. Without one the window has nothing
      // to draw on.
      if (!area) return t;
      ScreenSurface ss = screen_surface();
      t.s = Surface{ss.pixels, ss.width, ss.width, ss.height, false};
      t.dev = area->origin;
      // The visible rectangles are used unshifted, as they are already in screen coordinates. The
      // paint clip and the DC's own clip are relative to the DC's origin, so each is moved by
      // t.dev before it narrows the result.
      t.clip = Region::from_rects(area->visible);
      t.clip &= RECT{0, 0, ss.width, ss.height};
      if (dc.paint_clip) {
        Region p = *dc.paint_clip;
        p.offset(t.dev.x, t.dev.y);
        t.clip &= p;
      }
      if (dc.st.clip) {
        Region c = *dc.st.clip;
        c.offset(t.dev.x, t.dev.y);
        t.clip &= c;
      }
      t.on_screen = true;
      break;
    }
    case DcKind::Screen: {
      ScreenSurface ss = screen_surface();
      t.s = Surface{ss.pixels, ss.width, ss.width, ss.height, false};
      t.clip = Region(0, 0, ss.width, ss.height);
      // No shift is needed here, because device coordinates of a screen DC are screen coordinates.
      if (dc.st.clip) t.clip &= *dc.st.clip;
      t.on_screen = true;
      break;
    }
  }
  t.valid = t.s.valid();
  return t;
}

// Holds the lock from here until destruction, so the targets stay valid for the whole drawing
// call. A bad destination sets the last error and leaves dc_ empty. A bad source only leaves sdc_
// empty, without an error.
Session::Session(HDC dst, HDC src) {
  auto d = get<DC>(dst);
  if (!d) {
    SetLastError(ERROR_INVALID_HANDLE);
    return;
  }
  std::shared_ptr<DC> s = src ? get<DC>(src) : nullptr;
  WindowDrawArea da, sa;
  // Window areas are queried before this session takes the lock, and make_target then works from
  // the results.
  bool have_da = d->kind == DcKind::Window && query_area(*d, &da);
  bool have_sa = s && s->kind == DcKind::Window && query_area(*s, &sa);
  lk_ = std::unique_lock<std::recursive_mutex>(lock());
  dc_ = d;
  dst_ = make_target(*d, have_da ? &da : nullptr);
  if (s) {
    sdc_ = s;
    // When source and destination are the same DC they share one target, so a section is not
    // decoded a second time.
    src_ = s == d ? dst_ : make_target(*s, have_sa ? &sa : nullptr);
  }
}

Session::~Session() {
  if (!dc_) return;
  // Drawing went to px, so it has to be encoded back into the section's bits, and that must happen
  // while the lock is still held. Nothing is written back if no area was touched.
  if (!rect_empty(dirty_) && dst_.bmp && !dst_.bmp->direct()) dst_.bmp->sync_out();
  bool notify = dst_.on_screen && !rect_empty(dirty_);
  // The box is copied and the lock released before the notification, so the callee does not run
  // under this session's hold on the lock.
  RECT d = dirty_;
  if (lk_.owns_lock()) lk_.unlock();
  if (notify) notify_screen_changed(d);
}

// Drawing code reports here what it changed. The result is one bounding box: {0,0,10,10} followed
// by {20,5,30,15} gives {0,0,30,15}, including the gap between them.
void Session::touched(const RECT& r) {
  if (rect_empty(r)) return;
  // The first rectangle replaces the empty box. Merging with it would stretch the result to the
  // empty box's coordinates.
  if (rect_empty(dirty_)) {
    dirty_ = r;
    return;
  }
  dirty_.left = std::min(dirty_.left, r.left);
  dirty_.top = std::min(dirty_.top, r.top);
  dirty_.right = std::max(dirty_.right, r.right);
  dirty_.bottom = std::max(dirty_.bottom, r.bottom);
}

// Maps two opposite corners and sorts them, so a rectangle given as left 50, right 10 still comes
// out with left below right.
RECT to_surface(const DC& dc, const Target& t, const RECT& r) {
  POINT a = to_surface(dc, t, r.left, r.top), b = to_surface(dc, t, r.right, r.bottom);
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Copying a DcState copies its pointers but not the selected counts. Each copy that is to count as
// a selection needs one call here, matched later by one release_state.
void retain_state(DcState& st) {
  if (st.bitmap.obj) ++st.bitmap.obj->selected;
  if (st.pen.obj) ++st.pen.obj->selected;
  if (st.brush.obj) ++st.brush.obj->selected;
  if (st.font.obj) ++st.font.obj->selected;
  if (st.palette.obj) ++st.palette.obj->selected;
}

// Clears all five selections through set_ref, so afterwards the state refers to no object and can
// be dropped or overwritten.
void release_state(DcState& st) {
  set_ref(st.bitmap, nullptr, std::shared_ptr<Bitmap>());
  set_ref(st.pen, nullptr, std::shared_ptr<Pen>());
  set_ref(st.brush, nullptr, std::shared_ptr<Brush>());
  set_ref(st.font, nullptr, std::shared_ptr<Font>());
  set_ref(st.palette, nullptr, std::shared_ptr<Palette>());
}

namespace {

std::shared_ptr<DC> dc_of(HDC h) {
  auto dc = get<DC>(h);
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

// A DC attribute setter that returns the previous value, or fail on a bad DC.
template <class T, class F>
T set_attr(HDC hdc, T fail, F f) {
  auto dc = dc_of(hdc);
  if (!dc) return fail;
  // The getters and setters below run f under the lock, so reading the old value and storing the
  // new one is a single step.
  Guard g(lock());
  return f(dc->st);
}

// Size of what a DC draws on, in device pixels.
SIZE dc_size(const DC& dc) {
  switch (dc.kind) {
    case DcKind::Memory:
      if (dc.st.bitmap.obj) return SIZE{dc.st.bitmap.obj->width, dc.st.bitmap.obj->height};
      // A memory DC without a bitmap counts as one pixel by one.
      return SIZE{1, 1};
    case DcKind::Page:
      // The device's own page size comes before the bitmap's, since the bitmap may not exist yet
      // or may start partway down the page.
      if (dc.device && dc.device->page_w > 0) return SIZE{dc.device->page_w, dc.device->page_h};
      if (dc.device && dc.device->page) return SIZE{dc.device->page->width, dc.device->page->height};
      return SIZE{0, 0};
    default: {
      ScreenSurface s = screen_surface();
      return SIZE{s.width, s.height};
    }
  }
}

// Applies one RGN_* operation to the DC's clip, with rgn in device coordinates. A null region
// removes clipping under RGN_COPY and is an error for the other modes, which leaves the clip
// unchanged.
int set_clip(DC& dc, const Region* rgn, int mode) {
  if (mode == RGN_COPY) {
    if (rgn) dc.st.clip = *rgn;
    else dc.st.clip.reset();
  } else {
    if (!rgn) return ERROR;
    // Without a clip region the whole device is visible.
    Region cur = dc.st.clip ? *dc.st.clip : Region(-(1 << 27), -(1 << 27), 1 << 27, 1 << 27);
    // The table is indexed by the mode value itself: RGN_AND is 1 and RGN_DIFF is 4. Entry 0 only
    // fills the gap, and the range check below must precede the lookup.
    static const Region::Op ops[] = {Region::And, Region::And, Region::Or, Region::Xor, Region::Diff};
    if (mode < RGN_AND || mode > RGN_DIFF) return ERROR;
    dc.st.clip = Region::combine(cur, *rgn, ops[mode]);
  }
  // No clip region means the whole device, which is reported as one rectangle.
  if (!dc.st.clip) return SIMPLEREGION;
  return dc.st.clip->complexity();
}

// Callers pass logical coordinates, while clip regions are kept in device coordinates, so the
// corners are converted first.
Region device_rect_region(const DC& dc, int l, int t, int r, int b) {
  POINT a = to_device(dc, l, t), c = to_device(dc, r, b);
  return Region(RECT{a.x, a.y, c.x, c.y});
}

}  // namespace
// Creates a DC with the stock pen, brush, font and palette selected and returns its handle. The
// device is passed for page DCs.
HDC new_dc(DcKind kind, HWND hwnd, bool client, std::shared_ptr<PageDevice> device) {
  auto dc = std::make_shared<DC>();
  dc->kind = kind;
  dc->hwnd = hwnd;
  dc->client = client;
  dc->device = std::move(device);
  {
    // set_ref changes objects shared by all DCs, so it runs under the lock. The block ends before
    // publish is called.
    Guard g(lock());
    // Only a memory DC draws into a selected bitmap. The other kinds get their pixels from the
    // screen or the device's page.
    if (kind == DcKind::Memory) set_ref(dc->st.bitmap, stock(-1), default_bitmap());
    set_ref(dc->st.pen, stock(BLACK_PEN), std::static_pointer_cast<Pen>(stock_object(BLACK_PEN)));
    set_ref(dc->st.brush, stock(WHITE_BRUSH), std::static_pointer_cast<Brush>(stock_object(WHITE_BRUSH)));
    set_ref(dc->st.font, stock(SYSTEM_FONT), std::static_pointer_cast<Font>(stock_object(SYSTEM_FONT)));
    set_ref(dc->st.palette, stock(DEFAULT_PALETTE), std::static_pointer_cast<Palette>(stock_object(DEFAULT_PALETTE)));
  }
  HDC h = publish<DC, HDC>(dc);
  dc->self = h;
  return h;
}

}  // namespace plat::gdi

using namespace plat;
using namespace plat::gdi;

// The given DC is only checked for validity and may be null. None of its state is carried into the
// new memory DC.
HDC WINAPI CreateCompatibleDC(HDC hdc) {
  if (hdc && !get<DC>(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return new_dc(DcKind::Memory);
}

HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devmode) {
  // The null test comes first because strcasecmp cannot take a null pointer. Case is ignored.
  auto is = [](LPCSTR a, const char* b) { return a && strcasecmp(a, b) == 0; };
  if (is(driver, "DISPLAY") || (!driver && is(device, "DISPLAY"))) return create_screen_dc();
  if (HDC h = create_printer_dc(device, port, devmode)) return h;
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// Removes the handle and drops every selection the DC holds, both current and saved.
BOOL WINAPI DeleteDC(HDC hdc) {
  auto dc = get<DC>(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A printer's open document is aborted first.
  if (dc->device && dc->device->on_delete) std::exchange(dc->device->on_delete, nullptr)();
  // The callback above ran without this lock, and exchange had already cleared it, so a second
  // DeleteDC reached from inside it cannot start it again.
  Guard g(lock());
  // If the handle has been erased in the meantime, the call stops here, so the selections are not
  // released twice.
  if (!handles(Kind::Gdi).erase(handle_value(hdc), gtype::DC)) return FALSE;
  release_state(dc->st);
  for (auto& s : dc->saved) release_state(s);
  dc->saved.clear();
  return TRUE;
}

// Pushes a copy of the state and returns its level, counted from 1, which leaves 0 free to mean
// failure.
int WINAPI SaveDC(HDC hdc) {
  auto dc = dc_of(hdc);
  if (!dc) return 0;
  Guard g(lock());
  dc->saved.push_back(dc->st);
  // The saved copy holds its own counts, so an object stays marked as selected even after another
  // is selected in the DC.
  retain_state(dc->saved.back());
  return int(dc->saved.size());
}

BOOL WINAPI RestoreDC(HDC hdc, int saved) {
  auto dc = dc_of(hdc);
  if (!dc) return FALSE;
  Guard g(lock());
  int n = int(dc->saved.size());
  // A negative level counts back from the newest save. With three saved, -1 becomes 3 and -3
  // becomes 1, while -4 becomes 0 and is refused.
  if (saved < 0) saved = n + 1 + saved;
  if (saved < 1 || saved > n) return FALSE;
  // The state is copied out first, because the loop below clears the saved slot it comes from.
  DcState st = dc->saved[size_t(saved - 1)];
  // Restoring discards that level and all above it. Restoring 2 of 3 releases both and leaves one
  // saved state.
  for (int i = saved - 1; i < n; ++i) release_state(dc->saved[size_t(i)]);
  dc->saved.resize(size_t(saved - 1));
  // st holds the restored selections without counting them: count them,
  // then let go of the current ones.
  retain_state(st);
  release_state(dc->st);
  // The counts taken by retain_state now belong to the DC, so the move needs no further counting.
  dc->st = std::move(st);
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
  auto dc = dc_of(hdc);
  if (!dc) return 0;
  Guard g(lock());
  SIZE sz = dc_size(*dc);
  bool page = dc->kind == DcKind::Page;
  int dpx = page && dc->device ? dc->device->dpi_x : 96, dpy = page && dc->device ? dc->device->dpi_y : 96;
  switch (index) {
    case DRIVERVERSION: return 0x400;
    case TECHNOLOGY: return page ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZRES: return sz.cx;
    case VERTRES: return sz.cy;
    // Millimetres are pixels times 25.4 over dpi, scaled by ten to stay in integers: 1920 pixels
    // at 96 dpi give 1920 * 254 / 960 = 508.
    case HORZSIZE: return int(sz.cx * 254 / (dpx * 10));
    case VERTSIZE: return int(sz.cy * 254 / (dpy * 10));
    case PHYSICALWIDTH: return page ? sz.cx : 0;
    case PHYSICALHEIGHT: return page ? sz.cy : 0;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY: return 0;
    case BITSPIXEL:
      // Only a memory DC with a monochrome bitmap reports one bit; the rest report 32.
      return dc->kind == DcKind::Memory && dc->st.bitmap.obj && dc->st.bitmap.obj->mono ? 1 : 32;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS: return palette_display() && !page ? 20 : -1;
    case NUMFONTS: return 0;
    case ASPECTX:
    case ASPECTY: return 36;
    // The diagonal of a 36 by 36 pixel aspect, rounded.
    case ASPECTXY: return 51;
    case LOGPIXELSX: return dpx;
    case LOGPIXELSY: return dpy;
    case SIZEPALETTE: return palette_display() && !page ? 256 : 0;
    case NUMRESERVED: return palette_display() && !page ? 20 : 0;
    case COLORRES: return 24;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             (page && dc->device && dc->device->banding ? RC_BANDING : 0) | (palette_display() && !page ? RC_PALETTE : 0);
    default: return 0;
  }
}

BOOL WINAPI GdiFlush(void) { return TRUE; }

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF c) {
  return set_attr(hdc, CLR_INVALID, [&](DcState& s) { return std::exchange(s.bk, c); });
}
COLORREF WINAPI GetBkColor(HDC hdc) { return set_attr(hdc, CLR_INVALID, [&](DcState& s) { return s.bk; }); }
int WINAPI SetBkMode(HDC hdc, int mode) {
  // An unknown mode is refused before the DC is touched. 0 can signal failure because it is
  // neither of the two modes.
  if (mode != OPAQUE && mode != TRANSPARENT) return 0;
  return set_attr(hdc, 0, [&](DcState& s) { return std::exchange(s.bk_mode, mode); });
}
int WINAPI GetBkMode(HDC hdc) { return set_attr(hdc, 0, [&](DcState& s) { return s.bk_mode; }); }
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF c) {
  return set_attr(hdc, CLR_INVALID, [&](DcState& s) { return std::exchange(s.text, c); });
}
COLORREF WINAPI GetTextColor(HDC hdc) { return set_attr(hdc, CLR_INVALID, [&](DcState& s) { return s.text; }); }
UINT WINAPI SetTextAlign(HDC hdc, UINT a) {
  // Zero is a valid alignment (left and top), so failure is reported as GDI_ERROR instead.
  return set_attr(hdc, UINT(GDI_ERROR), [&](DcState& s) { return std::exchange(s.align, a); });
}
UINT WINAPI GetTextAlign(HDC hdc) { return set_attr(hdc, UINT(GDI_ERROR), [&](DcState& s) { return s.align; }); }
int WINAPI SetROP2(HDC hdc, int mode) {
  if (mode < R2_BLACK || mode > R2_WHITE) return 0;
  return set_attr(hdc, 0, [&](DcState& s) { return std::exchange(s.rop2, mode); });
}
int WINAPI GetROP2(HDC hdc) { return set_attr(hdc, 0, [&](DcState& s) { return s.rop2; }); }
int WINAPI SetStretchBltMode(HDC hdc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return set_attr(hdc, 0, [&](DcState& s) { return std::exchange(s.stretch, mode); });
}
int WINAPI GetStretchBltMode(HDC hdc) { return set_attr(hdc, 0, [&](DcState& s) { return s.stretch; }); }
int WINAPI SetPolyFillMode(HDC hdc, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return set_attr(hdc, 0, [&](DcState& s) { return std::exchange(s.poly_fill, mode); });
}
int WINAPI GetPolyFillMode(HDC hdc) { return set_attr(hdc, 0, [&](DcState& s) { return s.poly_fill; }); }
int WINAPI SetMapMode(HDC hdc, int mode) {
  // Only MM_TEXT is kept.
  return set_attr(hdc, 0, [&](DcState&) { return mode == MM_TEXT ? MM_TEXT : 0; });
}
int WINAPI GetMapMode(HDC hdc) { return set_attr(hdc, 0, [&](DcState&) { return MM_TEXT; }); }
int WINAPI SetTextCharacterExtra(HDC hdc, int extra) {
  // Zero is a normal spacing, hence the separate failure value.
  return set_attr(hdc, int(0x80000000), [&](DcState& s) { return std::exchange(s.char_extra, extra); });
}
int WINAPI GetTextCharacterExtra(HDC hdc) {
  return set_attr(hdc, int(0x80000000), [&](DcState& s) { return s.char_extra; });
}
COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF c) {
  return set_attr(hdc, CLR_INVALID, [&](DcState& s) { return std::exchange(s.dc_brush, c); });
}
COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF c) {
  return set_attr(hdc, CLR_INVALID, [&](DcState& s) { return std::exchange(s.dc_pen, c); });
}

namespace {
// Shared by the origin functions below; field picks the point in the state. The old value is
// stored before the change, so old receives the previous origin even for a relative move.
BOOL point_attr(HDC hdc, POINT DcState::*field, int x, int y, bool relative, LPPOINT old) {
  return set_attr(hdc, FALSE, [&](DcState& s) {
    POINT& p = s.*field;
    if (old) *old = p;
    if (relative) {
      p.x += x;
      p.y += y;
    } else {
      p = POINT{x, y};
    }
    return TRUE;
  });
}
}  // namespace

BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return point_attr(hdc, &DcState::brush_org, x, y, false, old);
}
BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return point_attr(hdc, &DcState::vorg, x, y, false, old);
}
BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  return point_attr(hdc, &DcState::vorg, dx, dy, true, old);
}
BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return point_attr(hdc, &DcState::worg, x, y, false, old);
}
BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  return point_attr(hdc, &DcState::worg, dx, dy, true, old);
}
BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT out) {
  if (!out) return FALSE;
  return set_attr(hdc, FALSE, [&](DcState& s) { *out = s.vorg; return TRUE; });
}
BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT out) {
  if (!out) return FALSE;
  return set_attr(hdc, FALSE, [&](DcState& s) { *out = s.worg; return TRUE; });
}
// Logical is device plus window origin minus viewport origin. With viewport (10,10) and window
// (100,0), device (15,12) becomes (105,2), and LPtoDP takes it back. A null array is accepted when
// count is not positive.
BOOL WINAPI DPtoLP(HDC hdc, LPPOINT pts, int count) {
  if (!pts && count > 0) return FALSE;
  return set_attr(hdc, FALSE, [&](DcState& s) {
    for (int i = 0; i < count; ++i) {
      pts[i].x += s.worg.x - s.vorg.x;
      pts[i].y += s.worg.y - s.vorg.y;
    }
    return TRUE;
  });
}
BOOL WINAPI LPtoDP(HDC hdc, LPPOINT pts, int count) {
  if (!pts && count > 0) return FALSE;
  return set_attr(hdc, FALSE, [&](DcState& s) {
    for (int i = 0; i < count; ++i) {
      pts[i].x += s.vorg.x - s.worg.x;
      pts[i].y += s.vorg.y - s.worg.y;
    }
    return TRUE;
  });
}

// ---- Clipping ----

int WINAPI SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

// A null region with RGN_COPY removes clipping. A handle that is not a region gives ERROR and
// leaves the clip as it was.
int WINAPI ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  auto dc = dc_of(hdc);
  if (!dc) return ERROR;
  std::shared_ptr<RegionObj> r;
  if (rgn) {
    r = get<RegionObj>(rgn);
    if (!r) return ERROR;
  }
  Guard g(lock());
  // The region is in device coordinates already.
  return set_clip(*dc, r ? &r->rgn : nullptr, mode);
}

int WINAPI IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  auto dc = dc_of(hdc);
  if (!dc) return ERROR;
  Guard g(lock());
  Region rr = device_rect_region(*dc, l, t, r, b);
  return set_clip(*dc, &rr, RGN_AND);
}

// With no clip set, set_clip starts from a very large rectangle, so the result is everything
// except this one.
int WINAPI ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
  auto dc = dc_of(hdc);
  if (!dc) return ERROR;
  Guard g(lock());
  Region rr = device_rect_region(*dc, l, t, r, b);
  return set_clip(*dc, &rr, RGN_DIFF);
}

int WINAPI OffsetClipRgn(HDC hdc, int dx, int dy) {
  auto dc = dc_of(hdc);
  if (!dc) return ERROR;
  Guard g(lock());
  // An unclipped DC has nothing to move. The distances are applied as device units, without
  // conversion.
  if (!dc->st.clip) return SIMPLEREGION;
  dc->st.clip->offset(dx, dy);
  return dc->st.clip->complexity();
}

// Copies the clip into an existing region. It returns 1 on success, 0 when there is no clip, in
// which case rgn is untouched, and -1 for a bad handle.
int WINAPI GetClipRgn(HDC hdc, HRGN rgn) {
  auto dc = dc_of(hdc);
  auto r = get<RegionObj>(rgn);
  if (!dc || !r) return -1;
  Guard g(lock());
  if (!dc->st.clip) return 0;
  r->rgn = *dc->st.clip;
  return 1;
}

// The box comes from a full drawing target, so it covers window visibility and paint clipping as
// well as the DC's own clip. Subtracting the surface position of logical (0,0) undoes the mapping:
// with that at 30, a left edge of 50 becomes 20. Nothing is marked touched, so the session ends
// without a write-back.
int WINAPI GetClipBox(HDC hdc, LPRECT out) {
  if (!out) return ERROR;
  Session ses(hdc);
  if (!ses.ok()) return ERROR;
  DC& dc = ses.dc();
  Target& t = ses.t();
  Region vis = t.clip;
  RECT b = vis.bounds();
  // Back to logical coordinates.
  POINT o = to_surface(dc, t, 0, 0);
  if (vis.empty()) {
    *out = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  *out = RECT{b.left - o.x, b.top - o.y, b.right - o.x, b.bottom - o.y};
  return vis.complexity();
}

BOOL WINAPI PtVisible(HDC hdc, int x, int y) {
  Session ses(hdc);
  if (!ses.ok()) return FALSE;
  POINT p = to_surface(ses.dc(), ses.t(), x, y);
  return ses.t().clip.contains(p.x, p.y);
}

// True when any part of the rectangle overlaps the clip, not only when all of it does.
BOOL WINAPI RectVisible(HDC hdc, const RECT* r) {
  if (!r) return FALSE;
  Session ses(hdc);
  if (!ses.ok()) return FALSE;
  return ses.t().clip.intersects(to_surface(ses.dc(), ses.t(), *r));
}
