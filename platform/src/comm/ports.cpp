// COM port names: "COMn" and "\\.\COMn" open the device that win.ini
// [ports] maps COMn to, else the n-th USB serial device present (COM3 the
// first). Opening is exclusive, within the process and without.
#include "comm/ports.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "comm/port.h"

namespace plat::comm {
namespace {

std::mutex& registry_lock() {
  static auto* m = new std::mutex;
  return *m;
}
std::map<int, std::weak_ptr<Port>>& registry() {
  static auto* r = new std::map<int, std::weak_ptr<Port>>;
  return *r;
}

// "COM7", "com7", "\\.\COM7", "COM7:" -> 7; else 0.
int com_number(const char* name) {
  if (!name) return 0;
  if (std::strncmp(name, "\\\\.\\", 4) == 0) name += 4;
  if (strncasecmp(name, "COM", 3) != 0) return 0;
  const char* p = name + 3;
  int n = 0;
  while (*p >= '0' && *p <= '9' && n < 1000) n = n * 10 + (*p++ - '0');
  if (p == name + 3) return 0;
  if (*p == ':') ++p;
  if (*p) return 0;
  return n >= 1 && n <= 255 ? n : 0;
}

std::string real(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::vector<std::string> list_dir(const std::string& dir, const char* prefix) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' && std::strncmp(e->d_name, prefix, std::strlen(prefix)) == 0)
        out.push_back(e->d_name);
    closedir(d);
  }
  sort_device_names(out);
  for (auto& s : out) s = dir + "/" + s;
  return out;
}

std::vector<std::string> usb_serial_devices() {
  auto ids = list_dir("/dev/serial/by-id", "");
  if (!ids.empty()) {
    for (auto& s : ids) s = real(s);
    return ids;
  }
  auto out = list_dir("/dev", "ttyACM");
  auto usb = list_dir("/dev", "ttyUSB");
  out.insert(out.end(), usb.begin(), usb.end());
  return out;
}

// The [ports] entries that name a device ("COM5=/dev/pts/7"); the
// platform's own "COM1:=9600,n,8,1" settings are not paths and are skipped.
std::map<int, std::string> mapped_ports() {
  std::map<int, std::string> out;
  std::vector<char> keys(8192);
  DWORD n = GetProfileStringA("ports", nullptr, "", keys.data(), static_cast<DWORD>(keys.size()));
  for (DWORD i = 0; i < n && keys[i];) {
    const char* key = keys.data() + i;
    i += static_cast<DWORD>(std::strlen(key)) + 1;
    int com = com_number(key);
    if (!com) continue;
    char value[PATH_MAX] = {};
    GetProfileStringA("ports", key, "", value, sizeof value);
    if (value[0] == '/' && !out.count(com)) out[com] = value;
  }
  return out;
}

}  // namespace

void sort_device_names(std::vector<std::string>& names) {
  auto less = [](const std::string& a, const std::string& b) {
    size_t i = a.find_last_not_of("0123456789") + 1, j = b.find_last_not_of("0123456789") + 1;
    if (a.compare(0, i, b, 0, j) != 0 || i == a.size() || j == b.size()) return a < b;
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;  // fewer digits, smaller number
    return a.compare(i, std::string::npos, b, j, std::string::npos) < 0;
  };
  std::sort(names.begin(), names.end(), less);
}

std::string auto_device(int com, const std::set<int>& mapped, const std::vector<std::string>& present) {
  int next = 3;
  for (const auto& dev : present) {
    while (mapped.count(next)) ++next;
    if (next == com) return dev;
    ++next;
  }
  return {};
}

std::string device_for(int com) {
  auto mapped = mapped_ports();
  if (auto it = mapped.find(com); it != mapped.end()) return it->second;
  std::set<int> numbers;
  std::vector<std::string> taken;
  for (auto& [n, path] : mapped) {
    numbers.insert(n);
    taken.push_back(real(path));
  }
  std::vector<std::string> present;
  for (auto& dev : usb_serial_devices())
    if (std::find(taken.begin(), taken.end(), dev) == taken.end()) present.push_back(dev);
  return auto_device(com, numbers, present);
}

std::shared_ptr<Port> open_port(int com) {
  std::lock_guard lk(registry_lock());
  auto it = registry().find(com);
  return it == registry().end() ? nullptr : it->second.lock();
}

namespace {

DWORD open_error(int e) {
  switch (e) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK: return ERROR_ACCESS_DENIED;
    default: return ERROR_GEN_FAILURE;
  }
}

HANDLE fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

HANDLE open_com(LPCSTR name, DWORD access, DWORD share, DWORD flags, bool* claimed) {
  int com = com_number(name);
  if (!com) return INVALID_HANDLE_VALUE;
  *claimed = true;
  std::string path = device_for(com);
  if (path.empty()) return fail(ERROR_FILE_NOT_FOUND);
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(open_error(errno));
  if (!isatty(fd)) {
    ::close(fd);
    return fail(ERROR_FILE_NOT_FOUND);
  }
  // Held exclusively: flock holds against other opens in this process and
  // others, TIOCEXCL against other programs that do not lock.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return fail(ERROR_ACCESS_DENIED);
  }
  ioctl(fd, TIOCEXCL);
  auto port = std::make_shared<Port>(fd, com, (flags & FILE_FLAG_OVERLAPPED) != 0);
  HANDLE h = plat::publish<Port, HANDLE>(port);
  if (!h) return fail(ERROR_TOO_MANY_OPEN_FILES);
  port->start();
  std::lock_guard lk(registry_lock());
  registry()[com] = port;
  return h;
}

struct Register {
  Register() { register_device_opener(&open_com); }
} register_opener;

}  // namespace
}  // namespace plat::comm
