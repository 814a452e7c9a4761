// Painting: update regions, exposure of uncovered areas, WM_PAINT, window
// DCs and scrolling of window contents.
#include <algorithm>

#include "gdi/objects.h"
#include "user/pixels.h"
#include "user/wm.h"


namespace plat::wm {

namespace {

// Window area not covered by its visible children: what the window itself shows.
Rects own_region(const Window* w) { return visible_region(w, false, true); }

Rects client_part(const Window* w, const Rects& screen) {
  Rects r = screen;
  r.intersect(screen_client_rect(w));
  POINT o = client_origin(w);
  r.offset(-o.x, -o.y);
  return r;
}

void mark_invalid(Window* w, const Rects& screen_area) {
  if (screen_area.empty()) return;
  if (w == desktop()) return;
  Rects c = client_part(w, screen_area);
  if (!c.empty()) {
    w->update.add(c);
    w->erase = true;
  }
  Rects nc = screen_area;
  nc.subtract(screen_client_rect(w));
  if (!nc.empty()) w->nc_dirty = true;
  if (auto q = queue_of(w->thread)) wake(*q);
}

COLORREF desktop_colour() { return GetSysColor(COLOR_BACKGROUND); }

}  // namespace

Exposure::Exposure() {
  Lock lock(mu());
  for (Window* w : all_windows()) {
    if (!really_visible(w)) continue;
    before_.push_back(Seen{w->self, own_region(w), window_origin(w), client_origin(w), w->wr, w->cr});
  }
}

void Exposure::commit() {
  std::vector<PixelMove> moves;
  Rects desktop_fill, changed;
  {
    Lock lock(mu());
    for (Window* w : all_windows()) {
      if (!really_visible(w)) continue;
      Rects after = own_region(w);
      const Seen* b = nullptr;
      for (auto& s : before_)
        if (s.h == w->self) b = &s;
      Rects kept;
      if (b) {
        POINT o = window_origin(w), co = client_origin(w);
        int bw = b->wr.right - b->wr.left, bh = b->wr.bottom - b->wr.top;
        int aw = w->wr.right - w->wr.left, ah = w->wr.bottom - w->wr.top;
        bool resized = bw != aw || bh != ah;
        if (!resized) {
          kept = b->own;
          kept.offset(o.x - b->origin.x, o.y - b->origin.y);
          kept.intersect(after);
          if (o.x != b->origin.x || o.y != b->origin.y)
            moves.push_back(PixelMove{kept, o.x - b->origin.x, o.y - b->origin.y});
        } else {
          bool redraw = w->cls && (((w->cls->style & CS_HREDRAW) && bw != aw) || ((w->cls->style & CS_VREDRAW) && bh != ah));
          if (!redraw) {
            RECT bc{b->corigin.x, b->corigin.y, b->corigin.x + (b->cr.right - b->cr.left),
                    b->corigin.y + (b->cr.bottom - b->cr.top)};
            kept = b->own;
            kept.intersect(bc);
            kept.offset(co.x - b->corigin.x, co.y - b->corigin.y);
            kept.intersect(after);
            kept.intersect(screen_client_rect(w));
            if (co.x != b->corigin.x || co.y != b->corigin.y)
              moves.push_back(PixelMove{kept, co.x - b->corigin.x, co.y - b->corigin.y});
          }
          w->nc_dirty = true;
        }
      }
      Rects lost = after;
      lost.subtract(kept);
      if (lost.empty()) continue;
      if (w == desktop())
        desktop_fill.add(lost);
      else
        mark_invalid(w, lost);
    }
  }
  if (!moves.empty()) px_move(moves);
  if (!desktop_fill.empty()) px_fill(desktop_fill, desktop_colour());
}

void invalidate_locked(Window* w, const RECT* r, bool erase, bool children) {
  if (!w) return;
  RECT all{0, 0, w->cr.right - w->cr.left, w->cr.bottom - w->cr.top};
  RECT c = r ? rect_and(*r, all) : all;
  if (w != desktop() && !rect_empty(c)) {
    w->update.add(c);
    if (erase) w->erase = true;
    if (auto q = queue_of(w->thread)) wake(*q);
  }
  if (!children) return;
  for (Window* ch : w->children) {
    if (!ch->visible()) continue;
    RECT cc = rect_offset(c, -ch->cr.left, -ch->cr.top);
    invalidate_locked(ch, &cc, erase, !(ch->style & WS_CLIPCHILDREN));
    if (!rect_empty(rect_and(c, ch->wr)) && !rect_empty(rect_and(c, ch->wr))) {
      RECT in = rect_and(c, ch->wr);
      RECT inc = rect_and(in, ch->cr);
      if (!(in.left == inc.left && in.top == inc.top && in.right == inc.right && in.bottom == inc.bottom))
        ch->nc_dirty = true;
    }
  }
}

bool needs_paint(const Window* w) {
  return w != desktop() && really_visible(w) && (!w->update.empty() || w->nc_dirty || w->internal_paint);
}

namespace {

void validate_locked(Window* w, const RECT* r, bool children) {
  if (!w) return;
  if (r)
    w->update.subtract(*r);
  else
    w->update.clear();
  if (w->update.empty()) w->erase = false;
  if (!children) return;
  for (Window* ch : w->children) {
    if (r) {
      RECT cc = rect_offset(*r, -ch->cr.left, -ch->cr.top);
      validate_locked(ch, &cc, true);
    } else {
      validate_locked(ch, nullptr, true);
    }
  }
}


}  // namespace

HDC client_dc(HWND hwnd) {
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return nullptr;
    if (!w->cls || !(w->cls->style & (CS_OWNDC | CS_CLASSDC))) {
      lock.unlock();
      return px_window_dc(hwnd, true);
    }
    if (w->own_dc) return w->own_dc;
  }
  HDC dc = px_window_dc(hwnd, true);
  Lock lock(mu());
  Window* w = win(hwnd);
  if (w && !w->own_dc) {
    w->own_dc = dc;
    return dc;
  }
  lock.unlock();
  px_release_dc(dc);
  return w ? w->own_dc : nullptr;
}

BOOL release_client_dc(HDC dc) {
  HWND h = px_dc_window(dc);
  {
    Lock lock(mu());
    Window* w = win_ref(h).get();
    if (w && w->own_dc == dc) return TRUE;  // stays with its window
  }
  return px_release_dc(dc);
}

HBRUSH real_brush(HBRUSH b) {
  auto v = reinterpret_cast<uintptr_t>(b);
  if (v >= 1 && v <= 31) return GetSysColorBrush(static_cast<int>(v - 1));
  return b;
}

// The whole paint of one window on the calling thread: frame, then client.
void paint_now(HWND hwnd, bool children) {
  bool client;
  std::vector<HWND> kids;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return;
    client = !w->update.empty() || w->internal_paint;
    bool frame = w->nc_dirty;
    if (frame && !client) {
      w->nc_dirty = false;
      lock.unlock();
      send(hwnd, WM_NCPAINT, 1, 0);
      lock.lock();
      w = win(hwnd);
      if (!w) return;
      client = !w->update.empty() || w->internal_paint;
    }
    if (!really_visible(w)) client = false;
  }
  if (client) send(hwnd, WM_PAINT, 0, 0);
  if (!children) return;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return;
    // Children of other threads paint on their own thread, when it pumps:
    // one that never does cannot hold this one up.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
      if ((*it)->thread == w->thread && (needs_paint(*it) || !(*it)->children.empty())) kids.push_back((*it)->self);
  }
  for (HWND k : kids) paint_now(k, true);
}

void erase_now(HWND hwnd) {
  bool frame;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w || !really_visible(w)) return;
    frame = w->nc_dirty;
    w->nc_dirty = false;
  }
  if (frame) send(hwnd, WM_NCPAINT, 1, 0);
  GetUpdateRect(hwnd, nullptr, TRUE);
}

}  // namespace plat::wm

using namespace plat::wm;

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* r, BOOL erase) {
  Lock lock(mu());
  Window* w = hwnd ? win(hwnd) : desktop();
  if (!w) return FALSE;
  if (w == desktop()) {
    for (Window* t : desktop()->children) {
      if (!t->visible()) continue;
      t->nc_dirty = true;
      invalidate_locked(t, nullptr, erase, true);
    }
    return TRUE;
  }
  invalidate_locked(w, r, erase, !(w->style & WS_CLIPCHILDREN));
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* r) {
  Lock lock(mu());
  Window* w = hwnd ? win(hwnd) : desktop();
  if (!w) return FALSE;
  validate_locked(w, r, !(w->style & WS_CLIPCHILDREN));
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT r, BOOL erase) {
  bool do_erase;
  RECT b;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return FALSE;
    b = w->update.bounds();
    do_erase = erase && w->erase && !w->update.empty();
  }
  if (r) *r = b;
  if (do_erase) {
    HDC dc = client_dc(hwnd);
    Rects u;
    {
      Lock lock(mu());
      Window* w = win(hwnd);
      if (w) {
        u = w->update;
        w->erase = false;
      }
    }
    px_paint_clip(dc, u);
    send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    px_clear_clip(dc);
    release_client_dc(dc);
  }
  return rect_empty(b) ? FALSE : TRUE;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  bool frame;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w || !ps) return nullptr;
    frame = w->nc_dirty;
    w->nc_dirty = false;
  }
  if (frame) send(hwnd, WM_NCPAINT, 1, 0);
  Rects u;
  bool erase;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return nullptr;
    u = w->update;
    erase = w->erase;
    w->update.clear();
    w->erase = false;
    w->internal_paint = false;
    w->painting = true;
  }
  HDC dc = client_dc(hwnd);
  if (!dc) return nullptr;
  px_paint_clip(dc, u.empty() ? Rects(RECT{0, 0, 0, 0}) : u);
  *ps = PAINTSTRUCT{};
  ps->hdc = dc;
  ps->rcPaint = u.bounds();
  ps->fErase = FALSE;
  if (erase && !u.empty()) ps->fErase = send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  {
    Lock lock(mu());
    if (Window* w = win(hwnd)) w->painting = false;
  }
  if (ps && ps->hdc) {
    px_clear_clip(ps->hdc);
    release_client_dc(ps->hdc);
  }
  return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
  {
    Lock lock(mu());
    if (!win(hwnd)) return FALSE;
  }
  paint_now(hwnd, true);
  return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* r, HRGN rgn, UINT flags) {
  {
    Lock lock(mu());
    Window* w = hwnd ? win(hwnd) : desktop();
    if (!w) return FALSE;
    bool kids = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
    std::vector<Window*> targets{w};
    if (w == desktop()) targets = desktop()->children;
    for (Window* t : targets) {
      if (flags & RDW_INVALIDATE) {
        invalidate_locked(t, w == desktop() ? nullptr : r, flags & RDW_ERASE, kids || w == desktop());
        if (flags & RDW_FRAME) t->nc_dirty = true;
      }
      if (flags & RDW_INTERNALPAINT) t->internal_paint = true;
      if (flags & RDW_NOINTERNALPAINT) t->internal_paint = false;
      if (flags & RDW_VALIDATE) {
        validate_locked(t, w == desktop() ? nullptr : r, kids);
        if (flags & RDW_NOFRAME) t->nc_dirty = false;
      }
      if (auto q = queue_of(t->thread)) wake(*q);
    }
  }
  (void)rgn;
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    if (hwnd) {
      paint_now(hwnd, !(flags & RDW_NOCHILDREN));
    } else {
      std::vector<HWND> tops;
      {
        Lock lock(mu());
        for (Window* t : desktop()->children) tops.push_back(t->self);
      }
      for (HWND t : tops) paint_now(t, true);
    }
  }
  return TRUE;
}

HDC WINAPI GetDC(HWND hwnd) {
  if (hwnd) {
    Lock lock(mu());
    if (!win(hwnd)) return nullptr;
  }
  if (!hwnd) return px_window_dc(GetDesktopWindow(), true);
  HDC dc = client_dc(hwnd);
  if (dc) px_clear_clip(dc);
  return dc;
}

HDC WINAPI GetWindowDC(HWND hwnd) {
  if (hwnd) {
    Lock lock(mu());
    if (!win(hwnd)) return nullptr;
  }
  return px_window_dc(hwnd ? hwnd : GetDesktopWindow(), false);
}

HDC WINAPI GetDCEx(HWND hwnd, HRGN, DWORD flags) {
  return (flags & DCX_WINDOW) ? GetWindowDC(hwnd) : GetDC(hwnd);
}

int WINAPI ReleaseDC(HWND, HDC dc) { return release_client_dc(dc) ? 1 : 0; }

HWND WINAPI WindowFromDC(HDC dc) { return px_dc_window(dc); }

int WINAPI ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN, LPRECT update_out,
                          UINT flags) {
  std::vector<PixelMove> moves;
  std::vector<std::pair<HWND, POINT>> moved_kids;
  RECT inval_bounds{};
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return ERROR;
    bool kids = !scroll || (flags & SW_SCROLLCHILDREN);
    RECT all{0, 0, w->cr.right - w->cr.left, w->cr.bottom - w->cr.top};
    RECT area = scroll ? rect_and(*scroll, all) : all;
    RECT cl = clip ? rect_and(*clip, all) : all;
    POINT o = client_origin(w);
    Rects vis = visible_region(w, true, !kids);
    Rects src = vis;
    src.intersect(rect_offset(area, o.x, o.y));
    src.intersect(rect_offset(cl, o.x, o.y));
    Rects dst = src;
    dst.offset(dx, dy);
    dst.intersect(vis);
    dst.intersect(rect_offset(area, o.x, o.y));
    dst.intersect(rect_offset(cl, o.x, o.y));
    // What came from outside the visible area is not valid either.
    Rects from_vis = vis;
    from_vis.offset(dx, dy);
    dst.intersect(from_vis);
    moves.push_back(PixelMove{dst, dx, dy});
    Rects uncovered = vis;
    uncovered.intersect(rect_offset(area, o.x, o.y));
    uncovered.intersect(rect_offset(cl, o.x, o.y));
    uncovered.subtract(dst);
    // The pending update moves with the contents.
    Rects moved_update = w->update;
    Rects inside = moved_update;
    inside.intersect(area);
    moved_update.subtract(area);
    inside.offset(dx, dy);
    inside.intersect(area);
    moved_update.add(inside);
    w->update = moved_update;
    if (flags & SW_INVALIDATE) {
      Rects u = uncovered;
      u.offset(-o.x, -o.y);
      w->update.add(u);
      if (!u.empty() && (flags & SW_ERASE)) w->erase = true;
      inval_bounds = u.bounds();
      if (auto q = queue_of(w->thread)) wake(*q);
    }
    if (kids) {
      for (Window* c : w->children) {
        if (scroll && !(flags & SW_SCROLLCHILDREN)) break;
        c->wr = rect_offset(c->wr, dx, dy);
        c->cr = rect_offset(c->cr, dx, dy);
        moved_kids.emplace_back(c->self, POINT{c->cr.left, c->cr.top});
        // Parts of the child that were not on the screen before need painting.
        std::vector<Window*> sub{c};
        for (size_t i = 0; i < sub.size(); ++i) {
          for (Window* g : sub[i]->children) sub.push_back(g);
          Rects cv = visible_region(sub[i], false, true);
          cv.subtract(dst);
          if (cv.empty()) continue;
          Rects cc = cv;
          cc.intersect(screen_client_rect(sub[i]));
          POINT so = client_origin(sub[i]);
          cc.offset(-so.x, -so.y);
          sub[i]->update.add(cc);
          sub[i]->erase = true;
          Rects nc = cv;
          nc.subtract(screen_client_rect(sub[i]));
          if (!nc.empty()) sub[i]->nc_dirty = true;
          if (auto q = queue_of(sub[i]->thread)) wake(*q);
        }
      }
    }
  }
  px_move(moves);
  for (auto& [h, p] : moved_kids) notify(h, WM_MOVE, 0, MAKELPARAM(p.x, p.y));
  if (update_out) *update_out = inval_bounds;
  return rect_empty(inval_bounds) ? NULLREGION : SIMPLEREGION;
}

BOOL WINAPI ScrollWindow(HWND hwnd, int dx, int dy, const RECT* r, const RECT* clip) {
  return ScrollWindowEx(hwnd, dx, dy, r, clip, nullptr, nullptr, SW_INVALIDATE | SW_ERASE | (r ? 0 : SW_SCROLLCHILDREN)) !=
         ERROR;
}

namespace {

// The rectangles of a GDI region, in its own coordinates; false for a bad handle.
bool region_rects(HRGN rgn, std::vector<RECT>* out) {
  auto r = plat::gdi::get<plat::gdi::RegionObj>(rgn);
  if (!r) return false;
  plat::gdi::Guard g(plat::gdi::lock());
  *out = r->rgn.rects();
  return true;
}

}  // namespace

BOOL WINAPI InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  if (!rgn) return InvalidateRect(hwnd, nullptr, erase);
  std::vector<RECT> rects;
  if (!region_rects(rgn, &rects)) return FALSE;
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w) return FALSE;
  for (auto& r : rects) invalidate_locked(w, &r, erase, !(w->style & WS_CLIPCHILDREN));
  return TRUE;
}

BOOL WINAPI ValidateRgn(HWND hwnd, HRGN rgn) {
  if (!rgn) return ValidateRect(hwnd, nullptr);
  std::vector<RECT> rects;
  if (!region_rects(rgn, &rects)) return FALSE;
  for (auto& r : rects)
    if (!ValidateRect(hwnd, &r)) return FALSE;
  return TRUE;
}

int WINAPI GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  Rects u;
  {
    Lock lock(mu());
    Window* w = win(hwnd);
    if (!w) return ERROR;
    u = w->update;
  }
  auto r = plat::gdi::get<plat::gdi::RegionObj>(rgn);
  if (!r) return ERROR;
  int kind;
  {
    plat::gdi::Guard g(plat::gdi::lock());
    r->rgn = plat::Region::from_rects(u.list());
    kind = r->rgn.complexity();
  }
  if (erase) GetUpdateRect(hwnd, nullptr, TRUE);
  return kind;
}
