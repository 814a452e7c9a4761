// Handles of kernel objects: closing, duplicating, file-like lookup, device
// openers.
#include "kernel/kobject.h"

#include <map>
#include <mutex>
#include <vector>

namespace plat {
namespace {

std::mutex& lock() {
  static auto* m = new std::mutex;
  return *m;
}
std::vector<DeviceOpener>& openers() {
  static auto* v = new std::vector<DeviceOpener>;
  return *v;
}
// Objects that more than one handle refers to (DuplicateHandle): the count
// of extra handles.
std::map<const Object*, int>& extra_handles() {
  static auto* m = new std::map<const Object*, int>;
  return *m;
}

}  // namespace

void register_device_opener(DeviceOpener opener) {
  std::lock_guard<std::mutex> g(lock());
  for (auto o : openers())
    if (o == opener) return;
  openers().push_back(opener);
}

std::vector<DeviceOpener> device_openers() {
  std::lock_guard<std::mutex> g(lock());
  return openers();
}

std::shared_ptr<FileLike> lookup_file_like(HANDLE h) {
  return std::dynamic_pointer_cast<FileLike>(handles(Kind::Kernel).find(handle_value(h)));
}

}  // namespace plat

using namespace plat;

BOOL WINAPI CloseHandle(HANDLE h) {
  uint32_t v = handle_value(h);
  uint16_t type = handles(Kind::Kernel).type_of(v);
  // Memory blocks, find handles and registry keys have calls of their own.
  if (type == 0 || type == ktype::GlobalMem || type == ktype::FindFile || type == ktype::RegKey) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto obj = handles(Kind::Kernel).erase(v, type);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  bool last = true;
  {
    std::lock_guard<std::mutex> g(lock());
    auto it = extra_handles().find(obj.get());
    if (it != extra_handles().end()) {
      last = false;
      if (--it->second == 0) extra_handles().erase(it);
    }
  }
  if (last)
    if (auto f = std::dynamic_pointer_cast<FileLike>(obj)) f->close();
  return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE, HANDLE source, HANDLE, LPHANDLE target, DWORD, BOOL, DWORD options) {
  uint32_t v = handle_value(source);
  uint16_t type = handles(Kind::Kernel).type_of(v);
  auto obj = handles(Kind::Kernel).find(v, type);
  if (!obj || !target || type == ktype::GlobalMem || type == ktype::FindFile || type == ktype::RegKey) {
    SetLastError(obj ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  uint32_t copy = handles(Kind::Kernel).insert(obj, type);
  if (!copy) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> g(lock());
    ++extra_handles()[obj.get()];
  }
  *target = make_handle<HANDLE>(copy);
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  return TRUE;
}
