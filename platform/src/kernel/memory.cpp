// Global and local memory blocks. A block is reached through a handle that
// fits in 32 bits (also for GMEM_FIXED: lock it for its address); LocalAlloc
// with LMEM_FIXED gives the address itself, as FormatMessageA's buffers are.
// A map from each block's address to its handle answers GlobalHandle.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>

#include "kernel/handles.h"

namespace plat {
namespace {

struct Block : Object {
  static constexpr Kind kKind = Kind::Kernel;
  static constexpr uint16_t kType = ktype::GlobalMem;
  std::mutex m;
  char* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  UINT flags = 0;
  UINT locks = 0;
  ~Block() override { std::free(data); }
};

std::shared_ptr<Block> block(HGLOBAL h) { return lookup<Block>(h); }

std::mutex& address_lock() {
  static auto* m = new std::mutex;
  return *m;
}
std::unordered_map<const void*, uint32_t>& block_addresses() {
  static auto* a = new std::unordered_map<const void*, uint32_t>;
  return *a;
}
void note_address(const void* p, uint32_t value) {
  std::lock_guard<std::mutex> g(address_lock());
  block_addresses()[p] = value;
}
void drop_address(const void* p, uint32_t value) {
  std::lock_guard<std::mutex> g(address_lock());
  auto it = block_addresses().find(p);
  if (it != block_addresses().end() && it->second == value) block_addresses().erase(it);
}

std::mutex& fixed_lock() {
  static auto* m = new std::mutex;
  return *m;
}
std::set<void*>& fixed_blocks() {
  static auto* s = new std::set<void*>;
  return *s;
}
bool is_fixed(HLOCAL h) {
  std::lock_guard<std::mutex> g(fixed_lock());
  return fixed_blocks().count(h) != 0;
}

}  // namespace
}  // namespace plat

using namespace plat;

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T size) {
  auto b = std::make_shared<Block>();
  // Every block starts zeroed, GMEM_ZEROINIT or not.
  b->data = static_cast<char*>(std::calloc(size ? size : 1, 1));
  if (!b->data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->size = size;
  b->capacity = size ? size : 1;
  b->flags = flags;
  const void* data = b->data;
  HGLOBAL h = publish<Block, HGLOBAL>(b);
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  note_address(data, handle_value(h));
  return h;
}

LPVOID WINAPI GlobalLock(HGLOBAL h) {
  auto b = block(h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(b->m);
  if (b->size == 0) {
    SetLastError(ERROR_DISCARDED);
    return nullptr;
  }
  ++b->locks;
  return b->data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL h) {
  auto b = block(h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(b->m);
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks > 0) return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL h) {
  if (!h) return nullptr;
  const void* data = nullptr;
  if (auto b = block(h)) {
    std::lock_guard<std::mutex> g(b->m);
    data = b->data;
  }
  if (!handles(Kind::Kernel).erase(handle_value(h), ktype::GlobalMem)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return h;
  }
  drop_address(data, handle_value(h));
  return nullptr;
}

SIZE_T WINAPI GlobalSize(HGLOBAL h) {
  auto b = block(h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> g(b->m);
  return b->size;
}

UINT WINAPI GlobalFlags(HGLOBAL h) {
  auto b = block(h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return GMEM_INVALID_HANDLE;
  }
  std::lock_guard<std::mutex> g(b->m);
  return (b->locks & GMEM_LOCKCOUNT) | (b->size == 0 ? GMEM_DISCARDED : 0);
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL h, SIZE_T size, UINT flags) {
  auto b = block(h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(b->m);
  if (flags & GMEM_MODIFY) {
    b->flags = (b->flags & ~GMEM_MOVEABLE) | (flags & GMEM_MOVEABLE);
    return h;
  }
  if (size > b->capacity) {
    // A locked block moves only when the caller allows it.
    if (b->locks > 0 && !(flags & GMEM_MOVEABLE)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    char* grown = static_cast<char*>(std::calloc(size, 1));
    if (!grown) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    std::memcpy(grown, b->data, b->size);
    drop_address(b->data, handle_value(h));
    std::free(b->data);
    b->data = grown;
    note_address(grown, handle_value(h));
    b->capacity = size;
  } else if (size > b->size) {
    std::memset(b->data + b->size, 0, size - b->size);
  }
  b->size = size;
  return h;
}

HGLOBAL WINAPI GlobalHandle(LPCVOID p) {
  uint32_t value = 0;
  if (p) {
    std::lock_guard<std::mutex> g(address_lock());
    auto it = block_addresses().find(p);
    if (it != block_addresses().end()) value = it->second;
  }
  if (value) {
    // The handle must still lead to a block at that address.
    HGLOBAL h = make_handle<HGLOBAL>(value);
    if (auto b = block(h)) {
      std::lock_guard<std::mutex> g(b->m);
      if (b->data == p) return h;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T size) {
  if (flags & LMEM_MOVEABLE) return GlobalAlloc(flags, size);
  void* p = std::calloc(size ? size : 1, 1);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(fixed_lock());
  fixed_blocks().insert(p);
  return p;
}

HLOCAL WINAPI LocalFree(HLOCAL h) {
  if (!h) return nullptr;
  {
    std::lock_guard<std::mutex> g(fixed_lock());
    auto it = fixed_blocks().find(h);
    if (it != fixed_blocks().end()) {
      fixed_blocks().erase(it);
      std::free(h);
      return nullptr;
    }
  }
  return GlobalFree(h);
}

LPVOID WINAPI LocalLock(HLOCAL h) { return is_fixed(h) ? h : GlobalLock(h); }
BOOL WINAPI LocalUnlock(HLOCAL h) { return is_fixed(h) ? FALSE : GlobalUnlock(h); }
