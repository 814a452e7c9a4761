#include "res/templates.h"

#include "res/blob.h"
#include "res/cp1252.h"

namespace plat::res {
namespace {

// A cursor over resource data that fails, and stays failed, past its end.
struct In {
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  bool ok = true;

  bool has(size_t k) {
    if (!ok || k > n - at) ok = false;
    return ok;
  }
  uint16_t u16() {
    if (!has(2)) return 0;
    uint16_t v = resblob::get16(p + at);
    at += 2;
    return v;
  }
  uint32_t u32() {
    if (!has(4)) return 0;
    uint32_t v = resblob::get32(p + at);
    at += 4;
    return v;
  }
  uint8_t u8() {
    if (!has(1)) return 0;
    return p[at++];
  }
  int16_t s16() { return static_cast<int16_t>(u16()); }
  void align4() {
    size_t to = (at + 3) & ~size_t(3);
    if (to > n) {
      // Padding may be left off at the very end.
      at = n;
      return;
    }
    at = to;
  }
  std::string wstr() {
    std::string s;
    for (;;) {
      uint16_t c = u16();
      if (!ok || c == 0) return s;
      uint8_t b = '?';
      cp1252::from_unicode(c, &b);
      s.push_back(static_cast<char>(b));
    }
  }
  NameOrId name_or_id() {
    NameOrId v;
    if (!has(2)) return v;
    if (resblob::get16(p + at) == 0xFFFF) {
      at += 2;
      v.is_id = true;
      v.id = u16();
    } else {
      v.text = wstr();
    }
    return v;
  }
};

constexpr uint32_t kSetFont = 0x40, kShellFont = 0x48;

}  // namespace

bool parse_dialog(const uint8_t* data, size_t size, DialogTemplate* out) {
  In in{data, size};
  DialogTemplate d;
  d.extended = size >= 4 && resblob::get16(data) == 1 && resblob::get16(data + 2) == 0xFFFF;
  if (d.extended) {
    in.at = 4;
    d.help_id = in.u32();
    d.exstyle = in.u32();
    d.style = in.u32();
  } else {
    d.style = in.u32();
    d.exstyle = in.u32();
  }
  unsigned count = in.u16();
  d.x = in.s16();
  d.y = in.s16();
  d.cx = in.s16();
  d.cy = in.s16();
  d.menu = in.name_or_id();
  d.cls = in.name_or_id();
  d.title = in.wstr();
  d.has_font = (d.style & kSetFont) || (d.extended && (d.style & kShellFont) == kShellFont);
  if (d.has_font) {
    d.point_size = in.u16();
    if (d.extended) {
      d.weight = in.u16();
      d.italic = in.u8() != 0;
      d.charset = in.u8();
    }
    d.face = in.wstr();
  }
  for (unsigned i = 0; i < count && in.ok; ++i) {
    in.align4();
    DialogItem it;
    if (d.extended) {
      it.help_id = in.u32();
      it.exstyle = in.u32();
      it.style = in.u32();
    } else {
      it.style = in.u32();
      it.exstyle = in.u32();
    }
    it.x = in.s16();
    it.y = in.s16();
    it.cx = in.s16();
    it.cy = in.s16();
    it.id = d.extended ? in.u32() : in.u16();
    it.cls = in.name_or_id();
    it.title = in.name_or_id();
    unsigned extra = in.u16();
    if (extra && in.has(extra)) {
      it.creation_data.assign(data + in.at, data + in.at + extra);
      in.at += extra;
    }
    d.items.push_back(std::move(it));
  }
  if (!in.ok) return false;
  *out = std::move(d);
  return true;
}

namespace {

bool menu_items(In& in, int depth, std::vector<MenuEntry>* out) {
  if (depth > 16) return false;
  for (;;) {
    MenuEntry e;
    unsigned option = in.u16();
    e.popup = option & 0x10;
    e.flags = option & ~0x90u;
    if (!e.popup) e.id = in.u16();
    e.text = in.wstr();
    if (!in.ok) return false;
    e.separator = !e.popup && e.id == 0 && e.text.empty();
    if (e.separator) e.flags |= 0x800;
    if (e.popup && !menu_items(in, depth + 1, &e.items)) return false;
    out->push_back(std::move(e));
    if (option & 0x80) return true;
  }
}

bool menuex_items(In& in, int depth, std::vector<MenuEntry>* out) {
  if (depth > 16) return false;
  for (;;) {
    in.align4();
    MenuEntry e;
    e.flags = in.u32();
    e.state = in.u32();
    e.id = in.u32();
    unsigned info = in.u16();
    e.text = in.wstr();
    in.align4();
    if (!in.ok) return false;
    e.popup = info & 0x01;
    e.separator = e.flags & 0x800;
    if (e.popup) {
      e.help_id = in.u32();
      if (!menuex_items(in, depth + 1, &e.items)) return false;
    }
    out->push_back(std::move(e));
    if (info & 0x80) return true;
  }
}

}  // namespace

bool parse_menu(const uint8_t* data, size_t size, std::vector<MenuEntry>* out, bool* extended) {
  In in{data, size};
  unsigned version = in.u16();
  unsigned offset = in.u16();
  std::vector<MenuEntry> items;
  // The items start that many bytes after the two header words (an
  // extended menu's help id lies in between).
  if (version > 1 || !in.has(offset)) return false;
  in.at += offset;
  bool ok = version == 0 ? menu_items(in, 0, &items) : menuex_items(in, 0, &items);
  if (!ok) return false;
  *out = std::move(items);
  if (extended) *extended = version == 1;
  return true;
}

bool parse_accelerators(const uint8_t* data, size_t size, std::vector<AccelEntry>* out) {
  In in{data, size};
  std::vector<AccelEntry> v;
  for (;;) {
    unsigned flags = in.u16();
    AccelEntry e;
    e.key = in.u16();
    e.cmd = in.u16();
    in.u16();
    if (!in.ok) return false;
    e.flags = static_cast<uint8_t>(flags & 0x7F);
    v.push_back(e);
    if (flags & 0x80) break;
  }
  *out = std::move(v);
  return true;
}

}  // namespace plat::res
