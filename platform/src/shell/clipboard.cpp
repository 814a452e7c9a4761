// The clipboard: one per process. Data handed over are the clipboard's until
// it is emptied or the format replaced, when they are freed (global blocks
// with GlobalFree, GDI objects with DeleteObject), private formats included.
// Text meets the desktop's clipboard through the presenter: what is put
// here goes there at the close, and text another program put there replaces
// the contents here when next looked at.
#include <iconv.h>
#include <strings.h>

#include <windows.h>

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "present/presenter.h"
#include "res/cp1252.h"

namespace plat::shell {
namespace {

struct Entry {
  UINT format;
  HANDLE data;
  bool made;  // rendered here from another format
};

struct Clipboard {
  std::mutex m;
  DWORD open_thread = 0;
  HWND open_window = nullptr;
  HWND owner = nullptr;
  std::vector<Entry> entries;  // in the order they were set
  bool text_changed = false;   // text set or emptied during this opening
  std::optional<std::string> desktop_seen;  // the desktop text last put or taken
  std::vector<std::string> names;           // registered formats from 0xC000
};

Clipboard& clip() {
  static Clipboard c;
  return c;
}

bool is_gdi_format(UINT f) {
  return f == CF_BITMAP || f == CF_PALETTE || (f >= CF_GDIOBJFIRST && f <= CF_GDIOBJLAST);
}

void release(const Entry& e) {
  if (!e.data) return;
  if (is_gdi_format(e.format)) DeleteObject(e.data);
  else GlobalFree(e.data);
}

Entry* find(Clipboard& c, UINT f) {
  for (auto& e : c.entries)
    if (e.format == f) return &e;
  return nullptr;
}

// The format another one is made from, 0 when none.
UINT source_of(UINT f) {
  switch (f) {
    case CF_TEXT: return CF_OEMTEXT;
    case CF_OEMTEXT: return CF_TEXT;
    case CF_DIB: return CF_BITMAP;
    case CF_BITMAP: return CF_DIB;
    default: return 0;
  }
}

bool available(Clipboard& c, UINT f) {
  if (find(c, f)) return true;
  UINT s = source_of(f);
  return s && find(c, s) && !find(c, s)->made;
}

// Formats that could be made but are not yet, in a fixed order.
std::vector<UINT> makeable(Clipboard& c) {
  std::vector<UINT> out;
  for (UINT f : {CF_TEXT, CF_BITMAP, CF_OEMTEXT, CF_DIB})
    if (!find(c, f) && available(c, f)) out.push_back(f);
  return out;
}

// ---- Text ---------------------------------------------------------------------------

// Windows-1252 and the OEM code page (850, the western European one) as byte tables.
struct OemTables {
  std::array<char, 256> to_oem{}, from_oem{};
  OemTables() {
    for (int i = 0; i < 256; ++i) to_oem[size_t(i)] = from_oem[size_t(i)] = i < 0x80 ? char(i) : '?';
    fill("CP850", "CP1252", to_oem);
    fill("CP1252", "CP850", from_oem);
  }
  static void fill(const char* to, const char* from, std::array<char, 256>& t) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return;
    for (int i = 0x80; i < 256; ++i) {
      char in = char(i), out[8];
      char* ip = &in;
      char* op = out;
      size_t il = 1, ol = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && op - out == 1) t[size_t(i)] = out[0];
    }
    iconv_close(cd);
  }
};

const OemTables& oem() {
  static OemTables t;
  return t;
}

// A block's text up to its terminator.
std::string block_text(HANDLE h) {
  SIZE_T n = GlobalSize(h);
  auto* p = static_cast<const char*>(GlobalLock(h));
  if (!p) return {};
  std::string s(p, strnlen(p, n));
  GlobalUnlock(h);
  return s;
}

HGLOBAL text_block(const std::string& s) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, s.size() + 1);
  if (!h) return nullptr;
  auto* p = static_cast<char*>(GlobalLock(h));
  memcpy(p, s.c_str(), s.size() + 1);
  GlobalUnlock(h);
  return h;
}

std::string translate(const std::string& s, const std::array<char, 256>& t) {
  std::string out(s);
  for (char& ch : out) ch = t[uint8_t(ch)];
  return out;
}

// The clipboard's text in Windows-1252, when it holds some.
std::optional<std::string> ansi_text(Clipboard& c) {
  if (Entry* e = find(c, CF_TEXT)) return block_text(e->data);
  if (Entry* e = find(c, CF_OEMTEXT)) return translate(block_text(e->data), oem().from_oem);
  return std::nullopt;
}

// Desktop text has bare LF line ends; the program's have CR LF.
std::string to_desktop(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return cp1252::to_utf8(out);
}

std::string from_desktop(const std::string& utf8) {
  std::string s = cp1252::from_utf8(utf8), out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
    out += s[i];
  }
  return out;
}

// ---- Bitmaps ------------------------------------------------------------------------

HGLOBAL dib_from_bitmap(HBITMAP bm) {
  BITMAP b{};
  if (!GetObjectA(bm, sizeof b, &b) || b.bmWidth <= 0 || b.bmHeight <= 0) return nullptr;
  int bits = b.bmBitsPixel * b.bmPlanes;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) bits = 24;
  size_t colours = bits <= 8 ? size_t(1) << bits : 0;
  size_t stride = ((size_t(b.bmWidth) * size_t(bits) + 31) / 32) * 4;
  size_t head = sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, head + stride * size_t(b.bmHeight));
  if (!h) return nullptr;
  auto* p = static_cast<BYTE*>(GlobalLock(h));
  auto* info = reinterpret_cast<BITMAPINFO*>(p);
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = b.bmWidth;
  info->bmiHeader.biHeight = b.bmHeight;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = WORD(bits);
  info->bmiHeader.biCompression = BI_RGB;
  info->bmiHeader.biSizeImage = DWORD(stride * size_t(b.bmHeight));
  info->bmiHeader.biClrUsed = DWORD(colours);
  HDC dc = GetDC(nullptr);
  int lines = GetDIBits(dc, bm, 0, UINT(b.bmHeight), p + head, info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  GlobalUnlock(h);
  if (lines != b.bmHeight) {
    GlobalFree(h);
    return nullptr;
  }
  return h;
}

HBITMAP bitmap_from_dib(HGLOBAL h) {
  SIZE_T n = GlobalSize(h);
  auto* p = static_cast<const BYTE*>(GlobalLock(h));
  if (!p) return nullptr;
  HBITMAP bm = nullptr;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(p);
  const BITMAPINFOHEADER& ih = info->bmiHeader;
  if (n >= sizeof(BITMAPINFOHEADER) && ih.biSize >= sizeof(BITMAPINFOHEADER) && ih.biSize <= n &&
      ih.biWidth > 0 && ih.biHeight != 0 && ih.biCompression == BI_RGB &&
      (ih.biBitCount == 1 || ih.biBitCount == 4 || ih.biBitCount == 8 || ih.biBitCount == 24 || ih.biBitCount == 32)) {
    size_t colours = ih.biBitCount <= 8 ? (ih.biClrUsed ? ih.biClrUsed : size_t(1) << ih.biBitCount) : 0;
    size_t head = ih.biSize + colours * sizeof(RGBQUAD);
    size_t rows = size_t(ih.biHeight < 0 ? -int64_t(ih.biHeight) : ih.biHeight);
    size_t stride = ((size_t(ih.biWidth) * ih.biBitCount + 31) / 32) * 4;
    if (colours <= 256 && head + stride * rows <= n) {
      HDC dc = GetDC(nullptr);
      bm = CreateDIBitmap(dc, &ih, CBM_INIT, p + head, info, DIB_RGB_COLORS);
      ReleaseDC(nullptr, dc);
    }
  }
  GlobalUnlock(h);
  return bm;
}

// Makes a format from its source; null when it cannot.
HANDLE render(UINT f, HANDLE src) {
  switch (f) {
    case CF_OEMTEXT: return text_block(translate(block_text(src), oem().to_oem));
    case CF_TEXT: return text_block(translate(block_text(src), oem().from_oem));
    case CF_DIB: return dib_from_bitmap(static_cast<HBITMAP>(src));
    case CF_BITMAP: return bitmap_from_dib(src);
    default: return nullptr;
  }
}

bool held_by_caller(Clipboard& c) { return c.open_thread && c.open_thread == GetCurrentThreadId(); }

// Takes text that another program of the desktop put on its clipboard since
// this one last met it. Not while this thread holds the clipboard open.
void take_desktop_text() {
  Clipboard& c = clip();
  {
    std::lock_guard<std::mutex> g(c.m);
    if (c.open_thread) return;
  }
  std::string utf8;
  if (!present::presenter().clipboard_text(&utf8)) return;
  std::vector<Entry> old;
  {
    std::lock_guard<std::mutex> g(c.m);
    if (c.open_thread || (c.desktop_seen && *c.desktop_seen == utf8)) return;
    bool first = !c.desktop_seen;
    c.desktop_seen = utf8;
    if (utf8.empty() || (first && !c.entries.empty())) return;
    HGLOBAL h = text_block(from_desktop(utf8));
    if (!h) return;
    old.swap(c.entries);
    c.entries.push_back({CF_TEXT, h, false});
    c.owner = nullptr;
  }
  for (auto& e : old) release(e);
}

}  // namespace
}  // namespace plat::shell

using namespace plat::shell;

BOOL WINAPI OpenClipboard(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  take_desktop_text();
  Clipboard& c = clip();
  std::lock_guard<std::mutex> g(c.m);
  DWORD me = GetCurrentThreadId();
  if (c.open_thread && (c.open_thread != me || c.open_window != hwnd)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!c.open_thread) c.text_changed = false;
  c.open_thread = me;
  c.open_window = hwnd;
  return TRUE;
}

BOOL WINAPI CloseClipboard(void) {
  Clipboard& c = clip();
  std::optional<std::string> put;
  {
    std::lock_guard<std::mutex> g(c.m);
    if (!held_by_caller(c)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    if (c.text_changed) {  // emptied without new text: the desktop's goes too
      auto t = ansi_text(c);
      put = t ? to_desktop(*t) : std::string();
      c.desktop_seen = put;
    }
    c.text_changed = false;
    c.open_thread = 0;
    c.open_window = nullptr;
  }
  if (put) plat::present::presenter().set_clipboard_text(*put);
  return TRUE;
}

BOOL WINAPI EmptyClipboard(void) {
  Clipboard& c = clip();
  std::vector<Entry> old;
  {
    std::lock_guard<std::mutex> g(c.m);
    if (!held_by_caller(c)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    old.swap(c.entries);
    c.owner = c.open_window;
    c.text_changed = true;
  }
  for (auto& e : old) release(e);
  return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT format, HANDLE data) {
  if (!format || !data) {  // no delayed rendering
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool ok = is_gdi_format(format) ? (format == CF_BITMAP   ? GetObjectType(data) == OBJ_BITMAP
                                     : format == CF_PALETTE ? GetObjectType(data) == OBJ_PAL
                                                            : GetObjectType(data) != 0)
                                  : GlobalSize(data) != 0;
  if (!ok) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Clipboard& c = clip();
  std::vector<Entry> old;
  {
    std::lock_guard<std::mutex> g(c.m);
    if (!held_by_caller(c)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return nullptr;
    }
    // The same handle set again stays; whatever was made from other data goes.
    for (auto it = c.entries.begin(); it != c.entries.end();) {
      if (it->data != data && (it->format == format || it->made)) {
        old.push_back(*it);
        it = c.entries.erase(it);
      } else {
        ++it;
      }
    }
    if (Entry* e = find(c, format)) e->made = false;
    else c.entries.push_back({format, data, false});
    if (format == CF_TEXT || format == CF_OEMTEXT) c.text_changed = true;
  }
  for (auto& e : old) release(e);
  return data;
}

HANDLE WINAPI GetClipboardData(UINT format) {
  Clipboard& c = clip();
  std::lock_guard<std::mutex> g(c.m);
  if (!held_by_caller(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (Entry* e = find(c, format)) return e->data;
  if (!available(c, format)) {
    SetLastError(ERROR_NOT_FOUND);
    return nullptr;
  }
  HANDLE made = render(format, find(c, source_of(format))->data);
  if (!made) return nullptr;
  c.entries.push_back({format, made, true});
  return made;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
  take_desktop_text();
  Clipboard& c = clip();
  std::lock_guard<std::mutex> g(c.m);
  return available(c, format);
}

int WINAPI CountClipboardFormats(void) {
  take_desktop_text();
  Clipboard& c = clip();
  std::lock_guard<std::mutex> g(c.m);
  return int(c.entries.size() + makeable(c).size());
}

UINT WINAPI EnumClipboardFormats(UINT format) {
  Clipboard& c = clip();
  std::lock_guard<std::mutex> g(c.m);
  if (!held_by_caller(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return 0;
  }
  std::vector<UINT> all;
  for (auto& e : c.entries) all.push_back(e.format);
  for (UINT f : makeable(c)) all.push_back(f);
  SetLastError(ERROR_SUCCESS);
  if (!format) return all.empty() ? 0 : all[0];
  for (size_t i = 0; i + 1 < all.size(); ++i)
    if (all[i] == format) return all[i + 1];
  return 0;
}

HWND WINAPI GetClipboardOwner(void) {
  take_desktop_text();
  Clipboard& c = clip();
  std::lock_guard<std::mutex> g(c.m);
  return c.owner && IsWindow(c.owner) ? c.owner : nullptr;
}

UINT WINAPI RegisterClipboardFormatA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Clipboard& c = clip();
  std::lock_guard<std::mutex> g(c.m);
  for (size_t i = 0; i < c.names.size(); ++i)
    if (strcasecmp(c.names[i].c_str(), name) == 0) return UINT(0xC000 + i);
  if (c.names.size() >= 0x4000) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  c.names.emplace_back(name);
  return UINT(0xC000 + c.names.size() - 1);
}
