// Modules: the program, and the shared libraries loaded through LoadLibraryA
// (x.dll is x.so) with their DllEntryPoint.
#include "kernel/modules.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <limits.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "kernel/handles.h"
#include "kernel/paths.h"

namespace plat {
namespace {

struct ModuleObject : Object {
  static constexpr Kind kKind = Kind::Module;
  static constexpr uint16_t kType = mtype::Module;
  void* base = nullptr;  // load address (dli_fbase), or null for the program
  std::string path;
  void* dl = nullptr;  // the dlopen handle while LoadLibraryA holds it
  int refs = 0;        // LoadLibraryA references
  // The thread running the entry point (attach or detach), 0 none. The
  // entry point runs outside the loader lock, so that a detach may wait for
  // threads that load or free libraries themselves; others wait meanwhile.
  DWORD entry_thread = 0;
};

std::mutex& module_lock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
// Held across LoadLibraryA and FreeLibrary, entry points excepted (a
// library's entry point runs with the library marked busy instead).
// Recursive: an entry point may load another library.
std::recursive_mutex& loader_lock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}
std::map<void*, HMODULE>& by_base() {
  static auto* m = new std::map<void*, HMODULE>;
  return *m;
}
std::map<int, std::function<void(HMODULE)>>& unload_callbacks() {
  static auto* m = new std::map<int, std::function<void(HMODULE)>>;
  return *m;
}
int next_callback_id = 1;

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

// The library's own file name for a platform name: x.dll and a name without
// extension are x.so; any other name is kept.
std::string so_name(const std::string& base) {
  size_t dot = base.find_last_of('.');
  if (dot == std::string::npos) return base + ".so";
  if (equal_nocase(std::string_view(base).substr(dot), ".dll")) return base.substr(0, dot) + ".so";
  return base;
}

bool is_file(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

// The symbol `name` of the object at `base` itself, not of a library it uses.
void* own_symbol(void* dl, void* base, const char* name) {
  void* sym = dlsym(dl, name);
  if (!sym || !base) return sym;
  Dl_info info{};
  if (!dladdr(sym, &info) || info.dli_fbase != base) return nullptr;
  return sym;
}

}  // namespace

HMODULE program_module() {
  static HMODULE h = register_base(nullptr, exe_path());
  return h;
}

HMODULE module_from_address(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fbase) return program_module();
  std::string path = info.dli_fname ? info.dli_fname : "";
  if (path.empty()) return program_module();
  // The loader may name the executable's file otherwise than /proc does.
  char real[PATH_MAX];
  if (realpath(path.c_str(), real)) path = real;
  if (path == exe_path()) return program_module();
  return register_base(info.dli_fbase, path);
}

std::string module_path(HMODULE module) {
  auto obj = lookup<ModuleObject>(module);
  return obj ? obj->path : std::string();
}

int on_module_unload(std::function<void(HMODULE)> callback) {
  std::lock_guard<std::mutex> lock(module_lock());
  int id = next_callback_id++;
  unload_callbacks()[id] = std::move(callback);
  return id;
}

void remove_module_unload(int id) {
  std::lock_guard<std::mutex> lock(module_lock());
  unload_callbacks().erase(id);
}

}  // namespace plat

using namespace plat;

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  for (;;) {
    std::unique_lock<std::recursive_mutex> loader(loader_lock());
    std::string given = to_posix(name);
    std::string dir = dir_name(given);
    std::string file = so_name(base_name(given));
    // Beside the program, then the path as written, then the usual search.
    std::vector<std::string> candidates;
    if (dir.empty()) candidates.push_back(resolve_path(dir_name(exe_path()) + "/" + file));
    candidates.push_back(resolve_path(dir.empty() ? file : dir + "/" + file));
    void* dl = nullptr;
    bool bad_file = false;
    for (const std::string& c : candidates) {
      if (!is_file(c)) continue;
      dl = dlopen(c.find('/') == std::string::npos ? ("./" + c).c_str() : c.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (dl) break;
      bad_file = true;
    }
    if (!dl && dir.empty()) dl = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
      SetLastError(bad_file ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    link_map* lm = nullptr;
    Dl_info info{};
    if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm || !dladdr(lm->l_ld, &info) || !info.dli_fbase) {
      dlclose(dl);
      SetLastError(ERROR_BAD_EXE_FORMAT);
      return nullptr;
    }
    HMODULE h = register_base(info.dli_fbase, lm->l_name && *lm->l_name ? lm->l_name : candidates.back());
    auto obj = lookup<ModuleObject>(h);
    if (obj->entry_thread && obj->entry_thread != GetCurrentThreadId()) {
      // Another thread is attaching or detaching it: load it once that is over.
      loader.unlock();
      dlclose(dl);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (obj->refs > 0) {
      ++obj->refs;
      dlclose(dl);  // the library holds its first handle already
      return h;
    }
    obj->dl = dl;
    obj->refs = 1;
    // A resource-only library has no entry point.
    if (auto entry = reinterpret_cast<EntryPoint>(own_symbol(dl, obj->base, "DllEntryPoint"))) {
      obj->entry_thread = GetCurrentThreadId();
      loader.unlock();
      bool ok = entry(reinterpret_cast<HINSTANCE>(h), DLL_PROCESS_ATTACH, nullptr);
      if (!ok) entry(reinterpret_cast<HINSTANCE>(h), DLL_PROCESS_DETACH, nullptr);
      loader.lock();
      obj->entry_thread = 0;
      if (!ok) {
        {
          std::lock_guard<std::mutex> lock(module_lock());
          by_base().erase(obj->base);
        }
        handles(Kind::Module).erase(handle_value(h), mtype::Module);
        obj->dl = nullptr;
        obj->refs = 0;
        dlclose(dl);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
      }
    }
    SetLastError(ERROR_SUCCESS);
    return h;
  }
}

BOOL WINAPI FreeLibrary(HMODULE h) {
  std::unique_lock<std::recursive_mutex> loader(loader_lock());
  auto obj = lookup<ModuleObject>(h);
  while (obj && obj->entry_thread && obj->entry_thread != GetCurrentThreadId()) {
    loader.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    loader.lock();
  }
  if (!obj || obj->refs <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);  // not loaded through LoadLibraryA
    return FALSE;
  }
  if (--obj->refs > 0) return TRUE;
  if (auto entry = reinterpret_cast<EntryPoint>(own_symbol(obj->dl, obj->base, "DllEntryPoint"))) {
    obj->entry_thread = GetCurrentThreadId();
    loader.unlock();
    entry(reinterpret_cast<HINSTANCE>(h), DLL_PROCESS_DETACH, nullptr);
    loader.lock();
    obj->entry_thread = 0;
  }
  std::vector<std::function<void(HMODULE)>> callbacks;
  {
    std::lock_guard<std::mutex> lock(module_lock());
    for (auto& [id, cb] : unload_callbacks()) callbacks.push_back(cb);
  }
  for (auto& cb : callbacks) cb(h);
  {
    std::lock_guard<std::mutex> lock(module_lock());
    by_base().erase(obj->base);
  }
  handles(Kind::Module).erase(handle_value(h), mtype::Module);
  void* dl = obj->dl;
  obj->dl = nullptr;
  dlclose(dl);
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE h, LPCSTR name) {
  auto obj = lookup<ModuleObject>(h);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!name || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* sym = nullptr;
  if (!obj->base) {
    sym = dlsym(RTLD_DEFAULT, name);
    Dl_info info{};
    if (sym && (!dladdr(sym, &info) || !info.dli_fname || std::string(info.dli_fname) != exe_path())) sym = nullptr;
  } else {
    void* dl = obj->dl ? obj->dl : dlopen(obj->path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (dl) {
      sym = own_symbol(dl, obj->base, name);
      if (!obj->dl) dlclose(dl);
    }
  }
  if (!sym) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(sym);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (!name) return program_module();
  std::string file = so_name(base_name(to_posix(name)));
  std::string exe = base_name(exe_path());
  size_t dot = file.find_last_of('.');
  if (equal_nocase(file, exe) || (dot != std::string::npos && equal_nocase(file.substr(0, dot), exe)))
    return program_module();
  std::vector<HMODULE> all;
  {
    std::lock_guard<std::mutex> lock(module_lock());
    for (auto& [base, h] : by_base()) all.push_back(h);
  }
  for (HMODULE h : all)
    if (equal_nocase(base_name(module_path(h)), file)) return h;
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
  // A path that does not fit is cut, terminated, and the buffer's size returned.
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
