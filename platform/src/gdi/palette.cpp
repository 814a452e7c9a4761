// Palettes: on a true-colour screen they are bookkeeping. Entries are kept
// and returned; selecting and realising never changes a pixel.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "gdi/objects.h"

namespace plat::gdi {
namespace {

std::atomic<bool> g_palette_display{false};

// The system palette of a palette display: the twenty static colours at
// both ends, the rest from the palettes realised.
std::vector<PALETTEENTRY>& sys_palette() {
  static std::vector<PALETTEENTRY> p = [] {
    std::vector<PALETTEENTRY> v(256, PALETTEENTRY{0, 0, 0, 0});
    auto d = get<Palette>(stock(DEFAULT_PALETTE));
    for (int i = 0; i < 10; ++i) {
      v[size_t(i)] = d->entries[size_t(i)];
      v[size_t(246 + i)] = d->entries[size_t(10 + i)];
    }
    return v;
  }();
  return p;
}

}  // namespace

bool palette_display() { return g_palette_display.load(); }

void set_palette_display(bool on) {
  Guard g(lock());
  g_palette_display.store(on);
  sys_palette();
}

std::vector<PALETTEENTRY> system_palette() {
  Guard g(lock());
  return sys_palette();
}

}  // namespace plat::gdi

using namespace plat;
using namespace plat::gdi;

HPALETTE WINAPI CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<Palette>();
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return publish<Palette, HPALETTE>(p);
}

HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE pal, BOOL background) {
  auto dc = get<DC>(hdc);
  auto p = get<Palette>(pal);
  if (!dc || !p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Guard g(lock());
  HPALETTE old = static_cast<HPALETTE>(dc->st.palette.h);
  set_ref(dc->st.palette, pal, p);
  return old;
}

namespace {

BOOL CALLBACK TellPaletteChanged(HWND top, LPARAM changer) {
  SendNotifyMessageA(top, WM_PALETTECHANGED, WPARAM(changer), 0);
  return TRUE;
}

}  // namespace

UINT WINAPI RealizePalette(HDC hdc) {
  auto dc = get<DC>(hdc);
  if (!dc) return UINT(GDI_ERROR);
  // Nothing to map on a true-colour screen.
  if (!palette_display()) return 0;
  UINT n = 0, changed = 0;
  HWND window = nullptr;
  {
    Guard g(lock());
    const Palette* p = dc->st.palette.obj.get();
    if (!p || p->stock) return 0;
    auto& sp = sys_palette();
    n = UINT(std::min<size_t>(p->entries.size(), 236));
    for (UINT i = 0; i < n; ++i) {
      const PALETTEENTRY& e = p->entries[i];
      const PALETTEENTRY now{e.peRed, e.peGreen, e.peBlue, 0};
      if (std::memcmp(&sp[10 + i], &now, sizeof now) != 0) ++changed;
      sp[10 + i] = now;
    }
    window = dc->hwnd;
  }
  // A window's realisation that changed the system palette tells every
  // top-level window, naming the window that changed it.
  if (changed && window) EnumWindows(TellPaletteChanged, LPARAM(window));
  return n;
}

UINT WINAPI GetPaletteEntries(HPALETTE pal, UINT start, UINT count, LPPALETTEENTRY out) {
  auto p = get<Palette>(pal);
  if (!p) return 0;
  Guard g(lock());
  UINT n = UINT(p->entries.size());
  if (!out) return n;
  if (start >= n) return 0;
  count = std::min(count, n - start);
  std::copy_n(p->entries.begin() + start, count, out);
  return count;
}

UINT WINAPI SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* entries) {
  auto p = get<Palette>(pal);
  if (!p || !entries || p->stock) return 0;
  Guard g(lock());
  UINT n = UINT(p->entries.size());
  if (start >= n) return 0;
  count = std::min(count, n - start);
  std::copy_n(entries, count, p->entries.begin() + start);
  return count;
}

BOOL WINAPI AnimatePalette(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* entries) {
  auto p = get<Palette>(pal);
  if (!p || !entries) return FALSE;
  Guard g(lock());
  UINT n = UINT(p->entries.size());
  for (UINT i = 0; i < count && start + i < n; ++i)
    if (p->entries[start + i].peFlags & PC_RESERVED) p->entries[start + i] = entries[i];
  return TRUE;
}

BOOL WINAPI ResizePalette(HPALETTE pal, UINT count) {
  auto p = get<Palette>(pal);
  if (!p || p->stock || count == 0 || count > 1024) return FALSE;
  Guard g(lock());
  p->entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
  return TRUE;
}

UINT WINAPI GetNearestPaletteIndex(HPALETTE pal, COLORREF c) {
  auto p = get<Palette>(pal);
  if (!p) return CLR_INVALID;
  Guard g(lock());
  if (p->entries.empty()) return CLR_INVALID;
  int r = GetRValue(c), gr = GetGValue(c), b = GetBValue(c);
  UINT best = 0;
  long bd = -1;
  for (UINT i = 0; i < p->entries.size(); ++i) {
    const PALETTEENTRY& e = p->entries[i];
    long d = long(e.peRed - r) * (e.peRed - r) + long(e.peGreen - gr) * (e.peGreen - gr) +
             long(e.peBlue - b) * (e.peBlue - b);
    if (bd < 0 || d < bd) {
      bd = d;
      best = i;
    }
  }
  return best;
}

UINT WINAPI GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, LPPALETTEENTRY out) {
  // No system palette on a true-colour screen (SIZEPALETTE is 0).
  if (!palette_display() || !get<DC>(hdc)) return 0;
  Guard g(lock());
  auto& sp = sys_palette();
  if (!out) return 256;
  if (start >= 256) return 0;
  count = std::min<UINT>(count, 256 - start);
  std::copy_n(sp.begin() + start, count, out);
  return count;
}

UINT WINAPI GetSystemPaletteUse(HDC hdc) { return SYSPAL_STATIC; }
UINT WINAPI SetSystemPaletteUse(HDC hdc, UINT use) { return SYSPAL_STATIC; }
