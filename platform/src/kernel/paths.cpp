#include "kernel/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plat {

char upper_1252(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 32);
  switch (u) {
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
  }
  return c;
}

char lower_1252(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 32);
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char>(u + 32);
  switch (u) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
  }
  return c;
}

int compare_nocase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(upper_1252(a[i]));
    auto y = static_cast<unsigned char>(upper_1252(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool equal_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && compare_nocase(a, b) == 0;
}

bool match_pattern(std::string_view p, std::string_view n) {
  if (p == "*.*" || p == "*") return true;
  // Iterative matching with one star backtrack point.
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || upper_1252(p[pi]) == upper_1252(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && (p[pi] == '*' || (p[pi] == '.' && pi + 1 < p.size() && p[pi + 1] == '*'))) ++pi;
  return pi == p.size();
}

std::string to_posix(std::string_view path) {
  std::string s(path);
  if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')))
    s.erase(0, 2);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

namespace {

bool exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

std::vector<std::string> split(const std::string& p) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    if (j > i) parts.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// The entry of `dir` whose name equals `name` without regard to case (the
// first in name order), else empty.
std::string find_nocase(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string_view en(e->d_name);
    if (equal_nocase(en, name) && (best.empty() || en < best)) best = en;
  }
  closedir(d);
  return best;
}

}  // namespace

std::string resolve_path(std::string_view path) {
  std::string p = to_posix(path);
  if (p.empty() || exists(p)) return p;
  bool absolute = p[0] == '/';
  bool trailing = p.size() > 1 && p.back() == '/';
  std::vector<std::string> parts = split(p);
  std::string cur = absolute ? "/" : "";
  bool lost = false;  // a component was not found: the rest stays as written
  for (const std::string& part : parts) {
    std::string next = cur + part;
    if (!lost && part != "." && part != ".." && !exists(next)) {
      std::string found = find_nocase(cur.empty() ? "" : cur, part);
      if (!found.empty())
        next = cur + found;
      else
        lost = true;
    }
    cur = next + "/";
  }
  if (!cur.empty() && (cur != "/" || !absolute) && !trailing) cur.pop_back();
  return cur;
}

std::string absolute_path(std::string_view path) {
  std::string p = to_posix(path);
  if (p.empty() || p[0] != '/') {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) p = std::string(buf) + "/" + p;
  }
  std::vector<std::string> out;
  for (const std::string& part : split(p)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  std::string r;
  for (auto& s : out) r += "/" + s;
  if (r.empty()) r = "/";
  if (p.size() > 1 && p.back() == '/' && r != "/") r += '/';
  return r;
}

std::string dir_name(const std::string& p) {
  size_t i = p.find_last_of('/');
  if (i == std::string::npos) return {};
  return i == 0 ? "/" : p.substr(0, i);
}

std::string base_name(const std::string& p) {
  size_t i = p.find_last_of('/');
  return i == std::string::npos ? p : p.substr(i + 1);
}

std::string settings_dir() {
  std::string dir;
  if (const char* h = getenv("KOLV_PLATFORM_HOME"); h && *h) {
    dir = h;
  } else if (const char* x = getenv("XDG_CONFIG_HOME"); x && *x) {
    dir = std::string(x) + "/kolvane-platform";
  } else if (const char* home = getenv("HOME"); home && *home) {
    dir = std::string(home) + "/.config/kolvane-platform";
  } else {
    return {};
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? dir : std::string();
  // Create it and any missing parents.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      std::string part = dir.substr(0, i);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return {};
    }
  }
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : std::string();
}

unsigned error_from_errno(int err, const std::string& path) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: {
      if (path.empty()) return ERROR_FILE_NOT_FOUND;
      std::string d = dir_name(path);
      struct stat st;
      return d.empty() || (stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND
                                                                            : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC: return ERROR_DISK_FULL;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EIO: return ERROR_GEN_FAILURE;
    case EBUSY: return ERROR_SHARING_VIOLATION;
  }
  return ERROR_GEN_FAILURE;
}

bool read_file(const std::string& path, std::string* out, unsigned* error, struct stat* info) {
  out->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = error_from_errno(errno, path);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) std::memset(&st, 0, sizeof st);
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    if (error) *error = ERROR_ACCESS_DENIED;
    return false;
  }
  if (info) *info = st;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error) *error = error_from_errno(errno, path);
      close(fd);
      return false;
    }
    if (n == 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

unsigned write_file_atomic(const std::string& path, const std::string& data) {
  std::string dir = dir_name(path);
  std::string tmp = (dir.empty() ? std::string() : dir + "/") + "." + base_name(path) + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) return error_from_errno(errno, path);
  // Keep the permissions of the file being replaced.
  struct stat st;
  mode_t mode = 0644;
  if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  fchmod(fd, mode);
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = write(fd, data.data() + off, data.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = n < 0 ? errno : ENOSPC;
      close(fd);
      unlink(name.data());
      return error_from_errno(e, path);
    }
    off += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    unlink(name.data());
    return ERROR_WRITE_FAULT;
  }
  if (rename(name.data(), path.c_str()) != 0) {
    int e = errno;
    unlink(name.data());
    return error_from_errno(e, path);
  }
  return ERROR_SUCCESS;
}

}  // namespace plat
