// Current folder, full and long names, the temporary folder, the process's
// command line and environment.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include "kernel/paths.h"
#include "kernel/process.h"

namespace {

// Copies `s` into a caller's buffer of `size` characters: its length when it
// fits, else the size needed (with the terminator) and nothing copied.
DWORD give(const std::string& s, LPSTR buf, DWORD size) {
  if (!buf || size < s.size() + 1) return static_cast<DWORD>(s.size() + 1);
  std::memcpy(buf, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}

}  // namespace

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buf) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) {
    SetLastError(plat::error_from_errno(errno));
    return 0;
  }
  return give(cwd, buf, size);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::string path = plat::resolve_path(name);
  if (chdir(path.c_str()) != 0) {
    int e = errno;
    SetLastError(e == ENOENT ? ERROR_PATH_NOT_FOUND : e == ENOTDIR ? ERROR_DIRECTORY : plat::error_from_errno(e, path));
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buf, LPSTR* file_part) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string full = plat::absolute_path(name);
  DWORD r = give(full, buf, size);
  if (file_part && buf && r < size) {
    size_t slash = full.find_last_of('/');
    *file_part = slash + 1 < full.size() ? buf + slash + 1 : nullptr;
  }
  return r;
}

DWORD WINAPI GetLongPathNameA(LPCSTR short_path, LPSTR long_path, DWORD size) {
  if (!short_path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string path = plat::resolve_path(short_path);
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    SetLastError(path.empty() ? ERROR_PATH_NOT_FOUND : plat::error_from_errno(errno, path));
    return 0;
  }
  return give(path, long_path, size);
}

DWORD WINAPI GetTempPathA(DWORD size, LPSTR buf) {
  std::string dir;
  for (const char* var : {"TMP", "TEMP", "TMPDIR"})
    if (const char* v = getenv(var); v && *v) {
      dir = plat::to_posix(v);
      break;
    }
  if (dir.empty()) dir = "/tmp";
  if (dir.back() != '/') dir += '/';
  return give(dir, buf, size);
}

UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out) {
  if (!path || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string dir = plat::resolve_path(path);
  struct stat st;
  if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  std::string base(path);
  if (!base.empty() && base.back() != '/' && base.back() != '\\')
    base += base.find('\\') != std::string::npos && base.find('/') == std::string::npos ? '\\' : '/';
  std::string pre = prefix ? std::string(prefix).substr(0, 3) : std::string();
  auto name_for = [&](UINT n) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
    return base + pre + hex + ".tmp";
  };
  if (unique != 0) {
    std::string name = name_for(unique);
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    std::memcpy(out, name.c_str(), name.size() + 1);
    return unique & 0xFFFF;
  }
  static std::atomic<UINT> counter{static_cast<UINT>(getpid())};
  for (int tries = 0; tries < 65536; ++tries) {
    UINT n = (counter.fetch_add(1) & 0xFFFF);
    if (n == 0) continue;
    std::string name = name_for(n);
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    std::string real = plat::resolve_path(name);
    int fd = open(real.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      std::memcpy(out, name.c_str(), name.size() + 1);
      return n;
    }
    if (errno != EEXIST) {
      SetLastError(plat::error_from_errno(errno, real));
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

// ---- Process ---------------------------------------------------------------------

LPSTR WINAPI GetCommandLineA(void) {
  static std::string* line = [] {
    auto* s = new std::string;
    std::string raw;
    plat::read_file("/proc/self/cmdline", &raw);
    size_t i = 0;
    while (i < raw.size()) {
      size_t j = raw.find('\0', i);
      if (j == std::string::npos) j = raw.size();
      std::string arg = raw.substr(i, j - i);
      if (!s->empty()) *s += ' ';
      *s += arg.find(' ') != std::string::npos || arg.empty() ? "\"" + arg + "\"" : arg;
      i = j + 1;
    }
    return s;
  }();
  return line->data();
}

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }
HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

namespace {
std::mutex& exit_lock() {
  static auto* m = new std::mutex;
  return *m;
}
std::function<void(UINT)>& exit_hook() {
  static auto* h = new std::function<void(UINT)>;
  return *h;
}
}  // namespace

void plat::set_exit_hook(std::function<void(UINT)> hook) {
  std::lock_guard<std::mutex> g(exit_lock());
  exit_hook() = std::move(hook);
}

void WINAPI ExitProcess(UINT code) {
  std::function<void(UINT)> hook;
  {
    std::lock_guard<std::mutex> g(exit_lock());
    hook = exit_hook();
  }
  if (hook) hook(code);
  std::fflush(nullptr);
  std::exit(static_cast<int>(code));
}

static std::mutex& env_lock() {
  static auto* m = new std::mutex;
  return *m;
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buf, DWORD size) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string value;
  {
    std::lock_guard<std::mutex> g(env_lock());
    const char* v = getenv(name);
    if (!v) {
      SetLastError(ERROR_ENVVAR_NOT_FOUND);
      return 0;
    }
    value = v;
  }
  return give(value, buf, size);
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  if (!name || !*name || std::strchr(name, '=')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(env_lock());
  int rc = value ? setenv(name, value, 1) : unsetenv(name);
  if (rc != 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return rc == 0;
}

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  const char* v = getenv("KOLV_DEBUG_OUTPUT");
  if (v && *v && std::strcmp(v, "0") != 0) std::fputs(text, stderr);
}
