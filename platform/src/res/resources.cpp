#include "res/resources.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/handles.h"
#include "kernel/modules.h"
#include "res/blob.h"
#include "res/cp1252.h"

namespace plat::res {
namespace {

using resblob::get16;
using resblob::get32;

struct Entry {
  uint32_t type, name;
  uint16_t language;
  uint32_t offset, size;
};

struct Registration {
  const uint8_t* data = nullptr;
  size_t size = 0;
  HMODULE module = nullptr;
  std::string path;  // the module's file, resolved
  std::vector<Entry> entries;
  // Handles given out for entries, dropped with the registration.
  std::vector<HRSRC> info;
  std::vector<HGLOBAL> loaded;
};

struct ResourceInfo : Object {
  static constexpr Kind kKind = Kind::Module;
  static constexpr uint16_t kType = mtype::Resource;
  std::weak_ptr<Registration> reg;
  size_t index = 0;
};

struct ResourceData : Object {
  static constexpr Kind kKind = Kind::Module;
  static constexpr uint16_t kType = mtype::ResourceData;
  std::weak_ptr<Registration> reg;
  size_t index = 0;
};

std::mutex& lock() {
  static auto* m = new std::mutex;
  return *m;
}
std::vector<std::shared_ptr<Registration>>& registrations() {
  static auto* v = new std::vector<std::shared_ptr<Registration>>;
  return *v;
}

std::string resolved(const std::string& path) {
  if (path.empty()) return {};
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf)) return buf;
  return path;
}

// Parses and checks a blob; false when it is not one.
bool parse(const uint8_t* data, size_t size, std::vector<Entry>* out) {
  using namespace resblob;
  if (size < kHeaderSize || get32(data) != kMagic || get32(data + 8) != size) return false;
  uint32_t count = get32(data + 4);
  if (count > (size - kHeaderSize) / kEntrySize) return false;
  auto name_ok = [&](uint32_t v) {
    if (!(v & kNameFlag)) return v <= 0xFFFF;
    uint32_t at = v & ~kNameFlag;
    return at < size && memchr(data + at, 0, size - at) != nullptr;
  };
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = data + kHeaderSize + size_t(i) * kEntrySize;
    Entry en{get32(e), get32(e + 4), get16(e + 8), get32(e + 12), get32(e + 16)};
    if (!name_ok(en.type) || !name_ok(en.name) || en.offset > size || en.size > size - en.offset) return false;
    out->push_back(en);
  }
  return true;
}

// A name or type as the calls take it: an id, "#id", or a string.
struct Key {
  bool ordinal = false;
  uint32_t id = 0;
  const char* str = nullptr;
};

Key key_of(LPCSTR p) {
  Key k;
  if (IS_INTRESOURCE(p)) {
    k.ordinal = true;
    k.id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    return k;
  }
  if (p[0] == '#') {
    char* end = nullptr;
    unsigned long v = strtoul(p + 1, &end, 10);
    if (end != p + 1 && *end == 0 && v <= 0xFFFF) {
      k.ordinal = true;
      k.id = static_cast<uint32_t>(v);
      return k;
    }
  }
  k.str = p;
  return k;
}

bool matches(const Registration& r, uint32_t stored, const Key& k) {
  if (k.ordinal) return !(stored & resblob::kNameFlag) && stored == k.id;
  if (!(stored & resblob::kNameFlag)) return false;
  const char* s = reinterpret_cast<const char*>(r.data + (stored & ~resblob::kNameFlag));
  return strcasecmp(s, k.str) == 0;
}

// Registrations of a module, under the lock. A module handle that another
// path of the layer gave out for the same file matches too.
std::vector<std::shared_ptr<Registration>> of_module(HMODULE module) {
  std::vector<std::shared_ptr<Registration>> out;
  for (auto& r : registrations())
    if (r->module == module) out.push_back(r);
  if (out.empty()) {
    std::string path = resolved(module_path(module));
    if (!path.empty())
      for (auto& r : registrations())
        if (r->path == path) out.push_back(r);
  }
  return out;
}

struct Hit {
  std::shared_ptr<Registration> reg;
  size_t index = 0;
};

// Under the lock.
bool locate(HMODULE module, LPCSTR type, LPCSTR name, int language, Hit* hit, DWORD* error) {
  if (!module) module = program_module();
  if (!type || !name) {
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  auto regs = of_module(module);
  if (regs.empty()) {
    *error = module_path(module).empty() ? ERROR_INVALID_HANDLE : ERROR_RESOURCE_DATA_NOT_FOUND;
    return false;
  }
  Key t = key_of(type), n = key_of(name);
  bool type_seen = false;
  Hit any;
  bool have_any = false;
  for (auto& r : regs) {
    for (size_t i = 0; i < r->entries.size(); ++i) {
      const Entry& e = r->entries[i];
      if (!matches(*r, e.type, t)) continue;
      type_seen = true;
      if (!matches(*r, e.name, n)) continue;
      if (language < 0 || e.language == language) {
        *hit = Hit{r, i};
        return true;
      }
      if (!have_any) any = Hit{r, i}, have_any = true;
    }
  }
  if (have_any) {
    // No resource in the language asked for: the one there is.
    *hit = any;
    return true;
  }
  *error = type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
  return false;
}

// The handle of one kind that an entry was given, published on first use.
template <class T, class H>
H entry_handle(const Hit& h, std::vector<H>& cache) {
  if (cache.empty()) cache.resize(h.reg->entries.size());
  if (!cache[h.index]) {
    auto obj = std::make_shared<T>();
    obj->reg = h.reg;
    obj->index = h.index;
    cache[h.index] = publish<T, H>(obj);
  }
  return cache[h.index];
}

// The registration and entry behind a live HRSRC, under the lock.
bool from_info(HRSRC h, Hit* hit) {
  auto obj = lookup<ResourceInfo>(h);
  if (!obj) return false;
  auto reg = obj->reg.lock();
  if (!reg) return false;
  *hit = Hit{reg, obj->index};
  return true;
}

}  // namespace

bool find(HMODULE module, LPCSTR type, LPCSTR name, Data* out, DWORD* error) {
  std::lock_guard<std::mutex> g(lock());
  Hit h;
  if (!locate(module, type, name, -1, &h, error)) return false;
  const Entry& e = h.reg->entries[h.index];
  out->bytes = h.reg->data + e.offset;
  out->size = e.size;
  out->module = h.reg->module;
  return true;
}

HMODULE module_for_file(const std::string& raw) {
  std::string path;
  for (char c : raw) path += c == '\\' ? '/' : c;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) path.erase(0, 2);
  std::string full = resolved(path);
  auto stem_of = [](std::string name) {
    name = std::filesystem::path(name).filename().string();
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* ext : {".dll", ".so", ".exe"}) {
      size_t n = strlen(ext);
      if (name.size() > n && name.compare(name.size() - n, n, ext) == 0) return name.substr(0, name.size() - n);
    }
    return name;
  };
  std::lock_guard<std::mutex> g(lock());
  for (auto& r : registrations())
    if (!full.empty() && r->path == full) return r->module;
  // Named without a usable folder: by file name, without regard to case.
  std::string stem = stem_of(path);
  for (auto& r : registrations())
    if (stem_of(r->path) == stem) return r->module;
  return nullptr;
}

size_t bytes_after(const void* p) {
  auto* b = static_cast<const uint8_t*>(p);
  std::lock_guard<std::mutex> l(lock());
  for (auto& r : registrations()) {
    if (b < r->data || b >= r->data + r->size) continue;
    for (auto& e : r->entries) {
      const uint8_t* s = r->data + e.offset;
      if (b >= s && b < s + e.size) return static_cast<size_t>(s + e.size - b);
    }
  }
  return 0;
}

}  // namespace plat::res

using namespace plat;
using namespace plat::res;

extern "C" __attribute__((visibility("default"))) void kolv_register_resources(const void* anchor,
                                                                               const unsigned char* data,
                                                                               std::size_t size) {
  auto reg = std::make_shared<Registration>();
  if (!parse(data, size, &reg->entries)) {
    fprintf(stderr, "platform: resource data at %p is damaged and was not registered\n", static_cast<const void*>(data));
    return;
  }
  reg->data = data;
  reg->size = size;
  reg->module = module_from_address(anchor);
  reg->path = resolved(module_path(reg->module));
  std::lock_guard<std::mutex> g(lock());
  registrations().push_back(std::move(reg));
}

extern "C" __attribute__((visibility("default"))) void kolv_unregister_resources(const unsigned char* data) {
  std::shared_ptr<Registration> gone;
  {
    std::lock_guard<std::mutex> g(lock());
    auto& regs = registrations();
    for (auto it = regs.begin(); it != regs.end(); ++it) {
      if ((*it)->data == data) {
        gone = *it;
        regs.erase(it);
        break;
      }
    }
    if (!gone) return;
    for (HRSRC h : gone->info)
      if (h) handles(Kind::Module).erase(handle_value(h), mtype::Resource);
    for (HGLOBAL h : gone->loaded)
      if (h) handles(Kind::Module).erase(handle_value(h), mtype::ResourceData);
  }
}

HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage) {
  std::lock_guard<std::mutex> g(lock());
  Hit h;
  DWORD error = 0;
  int language = wLanguage == 0 ? -1 : wLanguage;
  if (!locate(hModule, lpType, lpName, language, &h, &error)) {
    SetLastError(error);
    return nullptr;
  }
  return entry_handle<ResourceInfo>(h, h.reg->info);
}

HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  return FindResourceExA(hModule, lpType, lpName, 0);
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
  std::lock_guard<std::mutex> g(lock());
  Hit h;
  if (!from_info(hResInfo, &h) ||
      (hModule && hModule != h.reg->module && resolved(module_path(hModule)) != h.reg->path)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return entry_handle<ResourceData>(h, h.reg->loaded);
}

LPVOID WINAPI LockResource(HGLOBAL hResData) {
  std::lock_guard<std::mutex> g(lock());
  auto obj = lookup<ResourceData>(hResData);
  auto reg = obj ? obj->reg.lock() : nullptr;
  if (!reg) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<uint8_t*>(reg->data + reg->entries[obj->index].offset);
}

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  (void)hModule;
  std::lock_guard<std::mutex> g(lock());
  Hit h;
  if (!from_info(hResInfo, &h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return h.reg->entries[h.index].size;
}

BOOL WINAPI FreeResource(HGLOBAL hResData) {
  // Resource data lives as long as its module; there is nothing to free.
  (void)hResData;
  return FALSE;
}

BOOL WINAPI EnumResourceNamesA(HMODULE hModule, LPCSTR lpType, ENUMRESNAMEPROCA lpEnumFunc, LONG_PTR lParam) {
  if (!lpType || !lpEnumFunc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HMODULE module = hModule ? hModule : program_module();
  // Names are collected first: the callback runs without the lock.
  std::vector<LPSTR> names;
  std::vector<std::shared_ptr<Registration>> keep;
  {
    std::lock_guard<std::mutex> g(lock());
    keep = of_module(module);
    Key t = key_of(lpType);
    for (auto& r : keep)
      for (const auto& e : r->entries)
        if (matches(*r, e.type, t))
          names.push_back(e.name & resblob::kNameFlag
                              ? const_cast<LPSTR>(reinterpret_cast<const char*>(r->data + (e.name & ~resblob::kNameFlag)))
                              : MAKEINTRESOURCEA(e.name));
  }
  if (names.empty()) {
    SetLastError(keep.empty() ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  for (LPSTR n : names)
    if (!lpEnumFunc(module, lpType, n, lParam)) break;
  return TRUE;
}

int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  lpBuffer[0] = 0;
  if (uID > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  Data d;
  DWORD error = 0;
  if (!find(hInstance, RT_STRING, MAKEINTRESOURCEA((uID >> 4) + 1), &d, &error)) {
    SetLastError(error);
    return 0;
  }
  // Sixteen counted UTF-16 strings; walk to ours without leaving the block.
  size_t at = 0;
  for (UINT i = 0; i < (uID & 15); ++i) {
    if (at + 2 > d.size) return 0;
    at += 2 + size_t(get16(d.bytes + at)) * 2;
  }
  if (at + 2 > d.size) return 0;
  size_t n = get16(d.bytes + at);
  at += 2;
  if (n > (d.size - at) / 2) n = (d.size - at) / 2;
  if (n == 0) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  size_t copy = std::min(n, size_t(cchBufferMax - 1));
  for (size_t i = 0; i < copy; ++i) {
    uint8_t b = '?';
    cp1252::from_unicode(get16(d.bytes + at + 2 * i), &b);
    lpBuffer[i] = static_cast<char>(b);
  }
  lpBuffer[copy] = 0;
  return static_cast<int>(copy);
}
