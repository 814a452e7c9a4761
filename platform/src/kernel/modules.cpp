#include "kernel/modules.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

#include "kernel/handles.h"

namespace plat {
namespace {

struct ModuleObject : Object {
  static constexpr Kind kKind = Kind::Module;
  static constexpr uint16_t kType = mtype::Module;
  void* base = nullptr;  // load address (dli_fbase), or null for the program
  std::string path;
};

std::mutex& module_lock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<void*, HMODULE>& by_base() {
  static auto* m = new std::map<void*, HMODULE>;
  return *m;
}

std::string exe_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

HMODULE register_base(void* base, const std::string& path) {
  std::lock_guard<std::mutex> lock(module_lock());
  auto it = by_base().find(base);
  if (it != by_base().end()) return it->second;
  auto obj = std::make_shared<ModuleObject>();
  obj->base = base;
  obj->path = path;
  HMODULE h = publish<ModuleObject, HMODULE>(obj);
  by_base()[base] = h;
  return h;
}

}  // namespace

HMODULE program_module() {
  static HMODULE h = [] {
    Dl_info info{};
    void* self = dlopen(nullptr, RTLD_NOW);
    (void)self;
    // The executable's base: found through an address of main's image is not
    // possible from here, so key it by the null base.
    (void)info;
    return register_base(nullptr, exe_path());
  }();
  return h;
}

HMODULE module_from_address(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fbase) return program_module();
  std::string path = info.dli_fname ? info.dli_fname : "";
  if (path == exe_path() || path.empty()) return program_module();
  return register_base(info.dli_fbase, path);
}

std::string module_path(HMODULE module) {
  auto obj = lookup<ModuleObject>(module);
  return obj ? obj->path : std::string();
}

}  // namespace plat

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (!name) return plat::program_module();
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buf, DWORD size) {
  std::string path = plat::module_path(module ? module : plat::program_module());
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buf || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A path that does not fit is cut, terminated, and the full size returned.
  if (path.size() >= size) {
    std::memcpy(buf, path.data(), size - 1);
    buf[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buf, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}
