#include "user/controls/icons.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "kernel/handles.h"
#include "res/images.h"
#include "res/resources.h"
#include "user/controls/draw.h"

namespace plat::ctl {
namespace {

struct IconObj : Object {
  static constexpr Kind kKind = Kind::User;
  static constexpr uint16_t kType = utype::Icon;
  int w = 0, h = 0;
  HBITMAP colour = nullptr;  // drawn with SRCINVERT over the mask
  HBITMAP mask = nullptr;    // 1 bit: 1 keeps the background
  bool shared = false;       // from resources or built in: DestroyIcon leaves it
  ~IconObj() override {
    if (colour) DeleteObject(colour);
    if (mask) DeleteObject(mask);
  }
};

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// An RT_ICON image: a DIB header of twice the height, the colour table, the
// colour rows and the 1-bit mask rows, both bottom-up.
HICON icon_from_image(const uint8_t* p, size_t n) {
  if (n < 40 || le32(p) < 40) return nullptr;
  uint32_t hsize = le32(p);
  int w = static_cast<int>(le32(p + 4));
  int h2 = static_cast<int>(le32(p + 8));
  int bits = le16(p + 14);
  if (le32(p + 16) != 0 || w <= 0 || w > 256 || h2 <= 0 || h2 > 512 || hsize > n) return nullptr;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
  int h = h2 / 2;
  size_t colours = bits <= 8 ? (le32(p + 32) ? le32(p + 32) : 1u << bits) : 0;
  if (colours > 256) return nullptr;
  size_t table = colours * 4;
  size_t stride = (static_cast<size_t>(w) * bits + 31) / 32 * 4;
  size_t mstride = (static_cast<size_t>(w) + 31) / 32 * 4;
  size_t need = hsize + table + stride * h + mstride * h;
  if (need > n) return nullptr;
  std::vector<uint8_t> info(hsize + table);
  std::memcpy(info.data(), p, info.size());
  info[8] = static_cast<uint8_t>(h);
  info[9] = static_cast<uint8_t>(h >> 8);
  info[10] = info[11] = 0;
  std::memset(info.data() + 20, 0, 4);  // biSizeImage
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBitmap(screen, &bi->bmiHeader, CBM_INIT, p + hsize + table, bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // The mask rows top-down in whole 16-bit words, as CreateBitmap takes them.
  size_t wstride = (static_cast<size_t>(w) + 15) / 16 * 2;
  std::vector<uint8_t> m(wstride * h);
  const uint8_t* src = p + hsize + table + stride * h;
  for (int y = 0; y < h; ++y) std::memcpy(&m[wstride * y], src + mstride * (h - 1 - y), wstride);
  HBITMAP mask = CreateBitmap(w, h, 1, 1, m.data());
  if (!colour || !mask) {
    if (colour) DeleteObject(colour);
    if (mask) DeleteObject(mask);
    return nullptr;
  }
  auto o = std::make_shared<IconObj>();
  o->w = w;
  o->h = h;
  o->colour = colour;
  o->mask = mask;
  o->shared = true;
  return publish<IconObj, HICON>(o);
}

// The layer's own icons, drawn like the message-box ones.
HICON builtin_icon(UINT which) {
  UINT kind = which == 32513 ? MB_ICONHAND : which == 32514 ? MB_ICONQUESTION
              : which == 32515 ? MB_ICONEXCLAMATION : which == 32516 ? MB_ICONASTERISK : 0;
  if (which < 32512 || which > 32516) return nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateCompatibleBitmap(screen, 32, 32);
  HDC mem = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(mem, colour);
  fill(mem, RECT{0, 0, 32, 32}, GetSysColor(COLOR_BTNFACE));
  if (kind) {
    draw_box_icon(mem, 0, 0, kind);
  } else {
    fill(mem, RECT{2, 4, 30, 28}, GetSysColor(COLOR_WINDOW));
    frame(mem, RECT{2, 4, 30, 28}, 0);
    fill(mem, RECT{3, 5, 29, 9}, GetSysColor(COLOR_ACTIVECAPTION));
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  std::vector<uint8_t> zero(4 * 32, 0);
  auto o = std::make_shared<IconObj>();
  o->w = o->h = 32;
  o->colour = colour;
  o->mask = CreateBitmap(32, 32, 1, 1, zero.data());
  o->shared = true;
  return publish<IconObj, HICON>(o);
}

HICON load_icon(HINSTANCE module, LPCSTR name) {
  res::Data group;
  DWORD err = 0;
  if (!module) {  // a NULL module names the layer's own icons only
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (!res::find(module, RT_GROUP_ICON, name, &group, &err)) {
    SetLastError(err);
    return nullptr;
  }
  uint16_t id = res::pick_image(group.bytes, group.size, false, 32, 32);
  res::Data image;
  if (!id || !res::find(group.module, RT_ICON, MAKEINTRESOURCEA(id), &image, &err)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return icon_from_image(image.bytes, image.size);
}

}  // namespace

void draw_icon(HDC dc, int x, int y, HICON icon) {
  auto o = lookup<IconObj>(icon);
  if (!o) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, o->mask);
  BitBlt(dc, x, y, o->w, o->h, mem, 0, 0, SRCAND);
  SelectObject(mem, o->colour);
  BitBlt(dc, x, y, o->w, o->h, mem, 0, 0, SRCINVERT);
  SelectObject(mem, old);
  DeleteDC(mem);
}

SIZE icon_size(HICON icon) {
  auto o = lookup<IconObj>(icon);
  return o ? SIZE{o->w, o->h} : SIZE{0, 0};
}

}  // namespace plat::ctl

HICON WINAPI LoadIconA(HINSTANCE module, LPCSTR name) {
  if (!name) return nullptr;
  if (!module && IS_INTRESOURCE(name)) {
    static HICON builtins[5] = {};
    static std::once_flag once;
    std::call_once(once, [] {
      for (UINT i = 0; i < 5; ++i) builtins[i] = plat::ctl::builtin_icon(32512 + i);
    });
    UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
    if (id >= 32512 && id <= 32516) return builtins[id - 32512];
  }
  return plat::ctl::load_icon(module, name);
}

BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon) {
  if (!plat::lookup<plat::ctl::IconObj>(icon)) return FALSE;
  plat::ctl::draw_icon(dc, x, y, icon);
  return TRUE;
}

BOOL WINAPI DestroyIcon(HICON icon) {
  auto o = plat::lookup<plat::ctl::IconObj>(icon);
  if (!o) return FALSE;
  if (!o->shared) plat::handles(plat::Kind::User).erase(plat::handle_value(icon), plat::utype::Icon);
  return TRUE;
}
