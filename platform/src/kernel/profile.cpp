// Profile (ini) files. Each file is kept parsed, and every call checks the
// copy against the file's identity, size and modification time, so that other
// processes and direct edits are seen; the flush call (all names null) has
// the next call compare the file's bytes too. Every change rewrites the file
// whole (beside it, then renamed over it) and drops the copy. One lock
// serialises the calls of this process. Section and key names compare without
// regard to case, the first of duplicate sections or keys wins, lines end in
// CR LF when written and in LF or CR LF when read.
#include <sys/stat.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/paths.h"

namespace plat {
namespace {

std::mutex& profile_lock() {
  static auto* m = new std::mutex;
  return *m;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

std::string unquote(const std::string& v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

struct Line {
  enum Kind { Other, Section, Key } kind = Other;
  std::string text;   // as read (without its line end), or as written
  std::string name;   // the section's or key's name
  std::string value;  // a key's value, trimmed
};

Line parse_line(std::string text) {
  Line l;
  l.text = std::move(text);
  std::string t = trim(l.text);
  if (t.empty() || t[0] == ';') return l;
  if (t[0] == '[') {
    size_t close = t.find(']');
    l.kind = Line::Section;
    l.name = trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return l;
  }
  size_t eq = t.find('=');
  if (eq == std::string::npos || eq == 0) return l;
  l.kind = Line::Key;
  l.name = trim(std::string_view(t).substr(0, eq));
  l.value = trim(std::string_view(t).substr(eq + 1));
  if (l.name.empty()) l.kind = Line::Other;
  return l;
}

// A name folded so that names equal without regard to case fold alike.
std::string fold(std::string_view name) {
  std::string f(name);
  for (char& c : f) c = upper_1252(c);
  return f;
}

struct Profile {
  std::string path;
  std::vector<Line> lines;
  // The first header of each section name (folded), while the lines are as read.
  std::unordered_map<std::string, long> sections;
  bool indexed = false;

  void build_index() {
    sections.clear();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].kind == Line::Section) sections.emplace(fold(lines[i].name), static_cast<long>(i));
    indexed = true;
  }
  // Before the lines change.
  void drop_index() {
    sections.clear();
    indexed = false;
  }

  // Index of the header of the first section named `name`, or -1.
  long find_section(std::string_view name) const {
    if (indexed) {
      auto it = sections.find(fold(name));
      return it == sections.end() ? -1 : it->second;
    }
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].kind == Line::Section && equal_nocase(lines[i].name, name)) return static_cast<long>(i);
    return -1;
  }
  // One past the last line of the section whose header is at `header`.
  size_t section_end(long header) const {
    size_t i = static_cast<size_t>(header) + 1;
    while (i < lines.size() && lines[i].kind != Line::Section) ++i;
    return i;
  }
  long find_key(long header, std::string_view key) const {
    if (header < 0) return -1;
    for (size_t i = static_cast<size_t>(header) + 1, e = section_end(header); i < e; ++i)
      if (lines[i].kind == Line::Key && equal_nocase(lines[i].name, key)) return static_cast<long>(i);
    return -1;
  }

  std::string serialise() const {
    std::string out;
    for (const Line& l : lines) {
      out += l.text;
      out += "\r\n";
    }
    return out;
  }
};

Profile parse(const std::string& path, const std::string& data) {
  Profile p;
  p.path = path;
  size_t i = 0;
  while (i < data.size()) {
    size_t j = data.find('\n', i);
    if (j == std::string::npos) j = data.size();
    std::string line = data.substr(i, j - i);
    size_t nul = line.find('\0');
    if (nul != std::string::npos) line.resize(nul);  // a NUL ends the line's text
    while (!line.empty() && line.back() == '\r') line.pop_back();
    p.lines.push_back(parse_line(std::move(line)));
    i = j + 1;
  }
  p.build_index();
  return p;
}

// What tells one state of a file from another without reading it.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool operator==(const FileStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

FileStamp stamp_of(const struct stat& st) { return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

struct CachedProfile {
  FileStamp stamp;
  std::string data;  // the bytes the profile was parsed from
  Profile profile;
  bool verify = false;  // flushed: compare the bytes at the next call
};

constexpr size_t kCachedFiles = 16;

std::map<std::string, CachedProfile>& profile_cache() {
  static auto* cache = new std::map<std::string, CachedProfile>;
  return *cache;
}

// The whole file and the stamp of what was read; false when it cannot be read
// (or is a folder).
bool read_stamped(const std::string& path, std::string* data, FileStamp* stamp) {
  struct stat st;
  if (!read_file(path, data, nullptr, &st)) return false;
  *stamp = stamp_of(st);
  return true;
}

// The profile as the file holds it now; a missing or unreadable file is an
// empty one.
const Profile& load(const std::string& path) {
  auto& cache = profile_cache();
  auto it = cache.find(path);
  struct stat st;
  if (it != cache.end() && !it->second.verify && stat(path.c_str(), &st) == 0 &&
      stamp_of(st) == it->second.stamp)
    return it->second.profile;
  std::string data;
  FileStamp stamp;
  if (!read_stamped(path, &data, &stamp)) {
    if (it != cache.end()) cache.erase(it);
    static Profile empty;
    empty = Profile{};
    empty.path = path;
    return empty;
  }
  if (it != cache.end() && it->second.data == data) {
    it->second.stamp = stamp;
    it->second.verify = false;
    return it->second.profile;
  }
  if (it == cache.end()) {
    if (cache.size() >= kCachedFiles) cache.clear();
    it = cache.emplace(path, CachedProfile{}).first;
  }
  it->second.profile = parse(path, data);
  it->second.data = std::move(data);
  it->second.stamp = stamp;
  it->second.verify = false;
  return it->second.profile;
}

// A copy to change and write back.
Profile load_for_change(const std::string& path) {
  Profile p = load(path);
  p.drop_index();
  return p;
}

// The layer wrote the file (or tried to): the next call reads it afresh.
void forget(const std::string& path) { profile_cache().erase(path); }

unsigned save(const Profile& p) {
  forget(p.path);
  std::string dir = dir_name(p.path);
  struct stat st;
  if (!dir.empty() && (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return ERROR_PATH_NOT_FOUND;
  if (stat(p.path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) return ERROR_ACCESS_DENIED;
  return write_file_atomic(p.path, p.serialise());
}

// A fresh system profile offers the PDF printer, writing to the
// "printouts" folder, as the default.
constexpr const char* kFreshSystemProfile =
    "[windows]\r\ndevice=PDF,pdf,FILE:\r\n[devices]\r\nPDF=pdf,FILE:\r\n[ports]\r\n";

// The file a profile call names: a bare name lives in the settings folder.
std::string profile_path(LPCSTR file) {
  std::string name = file && *file ? std::string(file) : std::string("win.ini");
  if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
      !(name.size() >= 2 && name[1] == ':')) {
    std::string dir = settings_dir();
    if (dir.empty()) return {};
    std::string path = resolve_path(dir + "/" + name);
    if (equal_nocase(name, "win.ini")) {
      struct stat st;
      if (stat(path.c_str(), &st) != 0) write_file_atomic(path, kFreshSystemProfile);
    }
    return path;
  }
  return resolve_path(name);
}

DWORD copy_string(const std::string& s, LPSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  size_t n = std::min<size_t>(s.size(), size - 1);
  std::memcpy(buf, s.data(), n);
  buf[n] = 0;
  return static_cast<DWORD>(n);
}

// A list of NUL-terminated items ending in an extra NUL. A list that does
// not fit is cut at nSize - 2 characters, still ending in two NULs, and
// nSize - 2 is returned.
DWORD copy_list(const std::vector<std::string>& items, LPSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  if (size == 1) {
    buf[0] = 0;
    return 0;
  }
  std::string all;
  for (const std::string& s : items) {
    all += s;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    std::memcpy(buf, all.data(), all.size());
    buf[all.size()] = 0;
    if (all.empty()) buf[1] = 0;
    return static_cast<DWORD>(all.size());
  }
  std::memcpy(buf, all.data(), size - 2);
  buf[size - 2] = 0;
  buf[size - 1] = 0;
  return size - 2;
}

std::vector<std::string> section_names(const Profile& p) {
  std::vector<std::string> out;
  for (const Line& l : p.lines)
    if (l.kind == Line::Section) out.push_back(l.name);
  return out;
}

// A value is one line: anything from a line break on is dropped.
std::string one_line(LPCSTR s) {
  std::string v(s);
  size_t cut = v.find_first_of("\r\n");
  if (cut != std::string::npos) v.resize(cut);
  return v;
}

bool write_string(const std::string& path, LPCSTR section, LPCSTR key, LPCSTR value) {
  Profile p = load_for_change(path);
  long header = p.find_section(section);
  bool changed = false;
  if (!key) {
    // Delete every section of that name.
    while (header >= 0) {
      p.lines.erase(p.lines.begin() + header, p.lines.begin() + static_cast<long>(p.section_end(header)));
      header = p.find_section(section);
      changed = true;
    }
  } else if (!value) {
    // Delete the key (every copy of it in every section of that name).
    for (size_t i = 0; i < p.lines.size();) {
      if (p.lines[i].kind == Line::Section && equal_nocase(p.lines[i].name, section)) {
        size_t end = p.section_end(static_cast<long>(i));
        for (size_t j = end; j-- > i + 1;)
          if (p.lines[j].kind == Line::Key && equal_nocase(p.lines[j].name, key)) {
            p.lines.erase(p.lines.begin() + static_cast<long>(j));
            changed = true;
          }
        i = p.section_end(static_cast<long>(i));
      } else {
        ++i;
      }
    }
  } else {
    std::string v = one_line(value);
    long at = p.find_key(header, key);
    if (at >= 0) {
      Line& l = p.lines[static_cast<size_t>(at)];
      if (l.value != trim(v)) {
        l = parse_line(l.name + "=" + v);
        changed = true;
      }
    } else {
      Line entry = parse_line(std::string(key) + "=" + v);
      if (header < 0) {
        p.lines.push_back(parse_line("[" + std::string(section) + "]"));
        p.lines.push_back(entry);
      } else {
        // After the section's last non-blank line.
        size_t pos = p.section_end(header);
        while (pos > static_cast<size_t>(header) + 1 && trim(p.lines[pos - 1].text).empty()) --pos;
        p.lines.insert(p.lines.begin() + static_cast<long>(pos), entry);
      }
      changed = true;
    }
  }
  if (!changed) return true;
  unsigned e = save(p);
  if (e != ERROR_SUCCESS) {
    SetLastError(e);
    return false;
  }
  return true;
}

}  // namespace
}  // namespace plat

using namespace plat;

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size, LPCSTR file) {
  if (!buf || size == 0) return 0;
  std::lock_guard<std::mutex> g(profile_lock());
  std::string path = profile_path(file);
  static const Profile none;
  const Profile& p = path.empty() ? none : load(path);
  if (!section) return copy_list(section_names(p), buf, size);
  long header = p.find_section(section);
  if (!key) {
    std::vector<std::string> keys;
    if (header >= 0)
      for (size_t i = static_cast<size_t>(header) + 1, e = p.section_end(header); i < e; ++i)
        if (p.lines[i].kind == Line::Key) keys.push_back(p.lines[i].name);
    return copy_list(keys, buf, size);
  }
  long at = p.find_key(header, key);
  if (at >= 0) return copy_string(unquote(p.lines[static_cast<size_t>(at)].value), buf, size);
  std::string d = def ? def : "";
  while (!d.empty() && blank(d.back())) d.pop_back();
  SetLastError(ERROR_FILE_NOT_FOUND);
  return copy_string(d, buf, size);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT def, LPCSTR file) {
  char buf[256];
  DWORD n = GetPrivateProfileStringA(section, key, "", buf, sizeof buf, file);
  if (n == 0 || !section || !key) return static_cast<UINT>(def);
  const char* s = buf;
  while (blank(*s)) ++s;
  bool neg = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  int64_t v = 0;
  while (*s >= '0' && *s <= '9' && v < 0x100000000ll) v = v * 10 + (*s++ - '0');
  return static_cast<UINT>(neg ? -v : v);
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  // Every change is already on disk: flushing only has the next read check
  // the file's bytes, and the flush call answers FALSE as documented.
  if (!section) {
    if (!key && !value && file) {
      std::lock_guard<std::mutex> g(profile_lock());
      auto it = profile_cache().find(profile_path(file));
      if (it != profile_cache().end()) it->second.verify = true;
    }
    SetLastError(key || value ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(profile_lock());
  std::string path = profile_path(file);
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return write_string(path, section, key, value);
}

DWORD WINAPI GetPrivateProfileSectionA(LPCSTR section, LPSTR buf, DWORD size, LPCSTR file) {
  if (!buf || size == 0) return 0;
  std::lock_guard<std::mutex> g(profile_lock());
  std::string path = profile_path(file);
  static const Profile none;
  const Profile& p = path.empty() || !section ? none : load(path);
  std::vector<std::string> items;
  long header = section ? p.find_section(section) : -1;
  if (header >= 0)
    for (size_t i = static_cast<size_t>(header) + 1, e = p.section_end(header); i < e; ++i) {
      const Line& l = p.lines[i];
      if (l.kind == Line::Key)
        items.push_back(l.name + "=" + l.value);
      else if (std::string t = trim(l.text); !t.empty() && t[0] != ';')
        items.push_back(t);
    }
  return copy_list(items, buf, size);
}

BOOL WINAPI WritePrivateProfileSectionA(LPCSTR section, LPCSTR data, LPCSTR file) {
  if (!section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(profile_lock());
  std::string path = profile_path(file);
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (!data) return write_string(path, section, nullptr, nullptr);
  std::vector<Line> body;
  for (const char* s = data; *s; s += std::strlen(s) + 1) body.push_back(parse_line(one_line(s)));
  Profile p = load_for_change(path);
  long header = p.find_section(section);
  if (header < 0) {
    p.lines.push_back(parse_line("[" + std::string(section) + "]"));
    p.lines.insert(p.lines.end(), body.begin(), body.end());
  } else {
    auto first = p.lines.begin() + header + 1;
    p.lines.erase(first, p.lines.begin() + static_cast<long>(p.section_end(header)));
    p.lines.insert(p.lines.begin() + header + 1, body.begin(), body.end());
  }
  unsigned e = save(p);
  if (e != ERROR_SUCCESS) {
    SetLastError(e);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR buf, DWORD size, LPCSTR file) {
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, size, file);
}

DWORD WINAPI GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size) {
  return GetPrivateProfileStringA(section, key, def, buf, size, "win.ini");
}

UINT WINAPI GetProfileIntA(LPCSTR section, LPCSTR key, INT def) {
  return GetPrivateProfileIntA(section, key, def, "win.ini");
}

BOOL WINAPI WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value) {
  return WritePrivateProfileStringA(section, key, value, "win.ini");
}
