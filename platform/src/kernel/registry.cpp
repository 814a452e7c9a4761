// The registry: one text file ("registry.txt") in the settings folder,
// re-read whenever it changed on disk and rewritten whole after each change.
//
//   [HKEY_CURRENT_USER\Software\ZQ\Kolvane]
//   "dav_path"=sz:"C:\\x\\dav\\"
//   "count"=dword:0000000f
//   "blob"=hex(3):01,02,ff
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "kernel/handles.h"
#include "kernel/paths.h"

namespace plat {
namespace {

struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

struct Key {
  std::string path;  // as first created
  std::vector<Value> values;
  Value* find(std::string_view name) {
    for (Value& v : values)
      if (equal_nocase(v.name, name)) return &v;
    return nullptr;
  }
};

std::string fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper_1252(c);
  return out;
}

struct Store {
  std::mutex m;
  std::string file;  // the file the store was read from
  struct timespec mtime{};
  off_t size = -1;
  std::map<std::string, Key> keys;  // by folded path
};

Store& store() {
  static auto* s = new Store;
  return *s;
}

struct KeyObject : Object {
  static constexpr Kind kKind = Kind::Kernel;
  static constexpr uint16_t kType = ktype::RegKey;
  std::string path;
};

// ---- The file ----------------------------------------------------------------

std::string escape(std::string_view s) {
  std::string out;
  static const char hex[] = "0123456789abcdef";
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted, escaped string at s[*i] (on the opening quote).
bool unescape(const std::string& s, size_t* i, std::string* out) {
  if (*i >= s.size() || s[*i] != '"') return false;
  out->clear();
  for (size_t k = *i + 1; k < s.size(); ++k) {
    if (s[k] == '"') {
      *i = k + 1;
      return true;
    }
    if (s[k] != '\\') {
      *out += s[k];
      continue;
    }
    if (++k >= s.size()) return false;
    if (s[k] == 'x') {
      if (k + 2 >= s.size()) return false;
      int a = hex_digit(s[k + 1]), b = hex_digit(s[k + 2]);
      if (a < 0 || b < 0) return false;
      *out += static_cast<char>(a * 16 + b);
      k += 2;
    } else {
      *out += s[k];
    }
  }
  return false;
}

bool parse_value(const std::string& line, Value* v) {
  size_t i = 0;
  if (!unescape(line, &i, &v->name) || i >= line.size() || line[i] != '=') return false;
  std::string rest = line.substr(i + 1);
  if (rest.rfind("sz:", 0) == 0) {
    size_t j = 3;
    if (!unescape(rest, &j, &v->data)) return false;
    v->type = REG_SZ;
    v->data += '\0';
    return true;
  }
  if (rest.rfind("dword:", 0) == 0) {
    if (rest.size() != 14) return false;
    uint32_t n = 0;
    for (size_t k = 6; k < 14; ++k) {
      int d = hex_digit(rest[k]);
      if (d < 0) return false;
      n = n * 16 + static_cast<uint32_t>(d);
    }
    v->type = REG_DWORD;
    v->data.assign(reinterpret_cast<const char*>(&n), 4);
    return true;
  }
  if (rest.rfind("hex(", 0) == 0) {
    size_t close = rest.find("):");
    if (close == std::string::npos) return false;
    v->type = static_cast<DWORD>(std::strtoul(rest.substr(4, close - 4).c_str(), nullptr, 16));
    v->data.clear();
    for (size_t k = close + 2; k < rest.size();) {
      if (k + 1 >= rest.size()) return false;
      int a = hex_digit(rest[k]), b = hex_digit(rest[k + 1]);
      if (a < 0 || b < 0) return false;
      v->data += static_cast<char>(a * 16 + b);
      k += 2;
      if (k < rest.size() && rest[k] == ',') ++k;
    }
    return true;
  }
  return false;
}

std::string format_value(const Value& v) {
  std::string out = "\"" + escape(v.name) + "\"=";
  if (v.type == REG_SZ && !v.data.empty() && v.data.find('\0') == v.data.size() - 1) {
    out += "sz:\"" + escape(std::string_view(v.data).substr(0, v.data.size() - 1)) + "\"";
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    uint32_t n;
    std::memcpy(&n, v.data.data(), 4);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", n);
    out += buf;
  } else {
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
    out += buf;
    for (size_t i = 0; i < v.data.size(); ++i) {
      std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", static_cast<unsigned char>(v.data[i]));
      out += buf;
    }
  }
  return out;
}

// Brings the store up to date with the file (lock held). False when the
// settings folder is not there.
bool refresh(Store& s) {
  std::string dir = settings_dir();
  if (dir.empty()) return false;
  std::string file = dir + "/registry.txt";
  struct stat st{};
  bool exists = stat(file.c_str(), &st) == 0;
  if (file == s.file && ((!exists && s.size < 0) || (exists && st.st_size == s.size &&
                                                      st.st_mtim.tv_sec == s.mtime.tv_sec &&
                                                      st.st_mtim.tv_nsec == s.mtime.tv_nsec)))
    return true;
  s.file = file;
  s.keys.clear();
  s.size = exists ? st.st_size : -1;
  s.mtime = st.st_mtim;
  std::string text;
  if (!exists || !read_file(file, &text)) return true;
  Key* current = nullptr;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    std::string line = text.substr(i, j - i);
    i = j + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line[0] == '[' && line.back() == ']') {
      std::string path = line.substr(1, line.size() - 2);
      Key& k = s.keys[fold(path)];
      if (k.path.empty()) k.path = path;
      current = &k;
    } else if (current && !line.empty() && line[0] == '"') {
      Value v;
      if (parse_value(line, &v) && !current->find(v.name)) current->values.push_back(std::move(v));
    }
  }
  return true;
}

LONG save(Store& s) {
  std::string text = "; kolvane-platform registry\r\n";
  for (auto& [folded, k] : s.keys) {
    text += "[" + k.path + "]\r\n";
    for (const Value& v : k.values) text += format_value(v) + "\r\n";
  }
  unsigned e = write_file_atomic(s.file, text);
  if (e != ERROR_SUCCESS) return ERROR_CANTWRITE;
  struct stat st{};
  if (stat(s.file.c_str(), &st) == 0) {
    s.size = st.st_size;
    s.mtime = st.st_mtim;
  }
  return ERROR_SUCCESS;
}

// ---- Keys ----------------------------------------------------------------------

const char* root_name(HKEY h) {
  switch (reinterpret_cast<uintptr_t>(h)) {
    case 0x80000000u: return "HKEY_CLASSES_ROOT";
    case 0x80000001u: return "HKEY_CURRENT_USER";
    case 0x80000002u: return "HKEY_LOCAL_MACHINE";
    case 0x80000003u: return "HKEY_USERS";
  }
  return nullptr;
}

// The path of a handle: a root, or an open key. False for a bad handle.
bool key_path(HKEY h, std::string* path) {
  if (const char* r = root_name(h)) {
    *path = r;
    return true;
  }
  auto k = lookup<KeyObject>(h);
  if (!k) return false;
  *path = k->path;
  return true;
}

// parent + "\" + sub, with empty components dropped.
std::string join(const std::string& parent, LPCSTR sub) {
  std::string out = parent;
  if (!sub) return out;
  std::string part;
  for (const char* p = sub;; ++p) {
    if (*p == '\\' || *p == 0) {
      if (!part.empty()) out += "\\" + part;
      part.clear();
      if (!*p) break;
    } else {
      part += *p;
    }
  }
  return out;
}

bool is_root(const std::string& path) { return path.find('\\') == std::string::npos; }

LONG give_handle(Store& s, const std::string& path, PHKEY out) {
  auto obj = std::make_shared<KeyObject>();
  auto it = s.keys.find(fold(path));
  obj->path = it != s.keys.end() ? it->second.path : path;
  HKEY h = publish<KeyObject, HKEY>(obj);
  if (!h) return ERROR_NOT_ENOUGH_MEMORY;
  *out = h;
  return ERROR_SUCCESS;
}

// The key behind a handle, or an error: a bad handle, or a key deleted since.
LONG open_key(Store& s, HKEY h, Key** key, std::string* path) {
  if (!key_path(h, path)) return ERROR_INVALID_HANDLE;
  if (!refresh(s)) return ERROR_FILE_NOT_FOUND;
  auto it = s.keys.find(fold(*path));
  if (it == s.keys.end()) {
    if (!is_root(*path)) return ERROR_KEY_DELETED;
    it = s.keys.emplace(fold(*path), Key{*path, {}}).first;  // roots always exist
  }
  *key = &it->second;
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace plat

using namespace plat;

LONG WINAPI RegCreateKeyExA(HKEY parent, LPCSTR sub, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY out,
                            LPDWORD disposition) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  Store& s = store();
  std::lock_guard<std::mutex> g(s.m);
  std::string base;
  if (!key_path(parent, &base)) return ERROR_INVALID_HANDLE;
  if (!refresh(s)) return ERROR_ACCESS_DENIED;
  if (!is_root(base) && !s.keys.count(fold(base))) return ERROR_KEY_DELETED;
  std::string path = join(base, sub);
  bool created = false;
  // Every missing key on the way is created.
  for (size_t i = path.find('\\'); ; i = path.find('\\', i + 1)) {
    std::string prefix = i == std::string::npos ? path : path.substr(0, i);
    if (!is_root(prefix) && !s.keys.count(fold(prefix))) {
      s.keys.emplace(fold(prefix), Key{prefix, {}});
      created = true;
    }
    if (i == std::string::npos) break;
  }
  if (created) {
    LONG e = save(s);
    if (e != ERROR_SUCCESS) {
      s.file.clear();  // read it again next time
      return ERROR_ACCESS_DENIED;
    }
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return give_handle(s, path, out);
}

LONG WINAPI RegCreateKeyA(HKEY parent, LPCSTR sub, PHKEY out) {
  return RegCreateKeyExA(parent, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, out, nullptr);
}

LONG WINAPI RegOpenKeyExA(HKEY parent, LPCSTR sub, DWORD, REGSAM, PHKEY out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  Store& s = store();
  std::lock_guard<std::mutex> g(s.m);
  std::string base;
  if (!key_path(parent, &base)) return ERROR_INVALID_HANDLE;
  if (!refresh(s)) return ERROR_FILE_NOT_FOUND;
  std::string path = join(base, sub);
  if (!is_root(path) && !s.keys.count(fold(path))) return ERROR_FILE_NOT_FOUND;
  return give_handle(s, path, out);
}

LONG WINAPI RegOpenKeyA(HKEY parent, LPCSTR sub, PHKEY out) { return RegOpenKeyExA(parent, sub, 0, KEY_ALL_ACCESS, out); }

LONG WINAPI RegQueryValueExA(HKEY h, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  Store& s = store();
  std::lock_guard<std::mutex> g(s.m);
  Key* key;
  std::string path;
  if (LONG e = open_key(s, h, &key, &path)) return e;
  Value* v = key->find(name ? name : "");
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  auto needed = static_cast<DWORD>(v->data.size());
  if (!size) return ERROR_SUCCESS;
  if (!data) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, v->data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

LONG WINAPI RegSetValueExA(HKEY h, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  Store& s = store();
  std::lock_guard<std::mutex> g(s.m);
  Key* key;
  std::string path;
  if (LONG e = open_key(s, h, &key, &path)) return e;
  std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
  // Strings are kept terminated, also when the caller's size left the NUL out.
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && (bytes.empty() || bytes.back() != '\0')) bytes += '\0';
  std::string n = name ? name : "";
  if (Value* v = key->find(n)) {
    v->type = type;
    v->data = std::move(bytes);
  } else {
    key->values.push_back(Value{n, type, std::move(bytes)});
  }
  LONG e = save(s);
  if (e != ERROR_SUCCESS) s.file.clear();
  return e;
}

LONG WINAPI RegDeleteValueA(HKEY h, LPCSTR name) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.m);
  Key* key;
  std::string path;
  if (LONG e = open_key(s, h, &key, &path)) return e;
  std::string n = name ? name : "";
  for (auto it = key->values.begin(); it != key->values.end(); ++it)
    if (equal_nocase(it->name, n)) {
      key->values.erase(it);
      LONG e = save(s);
      if (e != ERROR_SUCCESS) s.file.clear();
      return e;
    }
  return ERROR_FILE_NOT_FOUND;
}

LONG WINAPI RegDeleteKeyA(HKEY h, LPCSTR sub) {
  if (!sub || !*sub) return ERROR_INVALID_PARAMETER;
  Store& s = store();
  std::lock_guard<std::mutex> g(s.m);
  Key* key;
  std::string base;
  if (LONG e = open_key(s, h, &key, &base)) return e;
  std::string path = fold(join(base, sub));
  auto it = s.keys.find(path);
  if (it == s.keys.end() || is_root(path)) return ERROR_FILE_NOT_FOUND;
  auto child = s.keys.lower_bound(path + "\\");
  if (child != s.keys.end() && child->first.rfind(path + "\\", 0) == 0) return ERROR_KEY_HAS_CHILDREN;
  s.keys.erase(it);
  LONG e = save(s);
  if (e != ERROR_SUCCESS) s.file.clear();
  return e;
}

LONG WINAPI RegFlushKey(HKEY h) {
  std::string path;
  return key_path(h, &path) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;  // changes are on disk already
}

LONG WINAPI RegCloseKey(HKEY h) {
  if (root_name(h)) return ERROR_SUCCESS;
  return handles(Kind::Kernel).erase(handle_value(h), ktype::RegKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
