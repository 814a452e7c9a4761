// Handle tables: every handle the layer gives out is a 32-bit value made of a
// kind, a generation and a slot index, looked up through a typed table. A
// stale or mistyped value finds nothing; a freed slot is reused only after
// many others, and then with a new generation.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

struct Object {
  virtual ~Object() = default;
};

// The handle's kind: which table it lives in. Kept in the top three bits.
enum class Kind : uint32_t { None = 0, Kernel = 1, User = 2, Gdi = 3, Module = 4 };

// Object types within a kind. One list for the whole layer so that no two
// areas pick the same tag.
namespace ktype {  // Kind::Kernel
enum : uint16_t {
  File = 1, Event, Mutex, Semaphore, Thread, CommPort, FindFile, GlobalMem, RegKey, WaveOut, Printer,
};
}
namespace utype {  // Kind::User
enum : uint16_t { Window = 1, Menu, Cursor, Accel, Hook, Icon };
}
namespace gtype {  // Kind::Gdi
enum : uint16_t { DC = 1, Bitmap, Pen, Brush, Font, Region, Palette };
}
namespace mtype {  // Kind::Module
enum : uint16_t { Module = 1, Resource, ResourceData };
}

class HandleTable {
 public:
  explicit HandleTable(Kind kind);
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // Returns the new handle value, 0 when the table is full.
  uint32_t insert(std::shared_ptr<Object> obj, uint16_t type);
  // The object behind a live value of that type (type 0: any type), else null.
  std::shared_ptr<Object> find(uint32_t value, uint16_t type = 0) const;
  // The type tag of a live value, 0 when the value is not live.
  uint16_t type_of(uint32_t value) const;
  // The object behind a live value with its type tag, in one look; else null (type 0).
  std::shared_ptr<Object> find_any(uint32_t value, uint16_t* type) const;
  // Removes a live value of that type and returns its object, else null.
  std::shared_ptr<Object> erase(uint32_t value, uint16_t type = 0);
  // Live (value, object) pairs of one type (0: all), taken under the lock and
  // visited after it is released.
  std::vector<std::pair<uint32_t, std::shared_ptr<Object>>> snapshot(uint16_t type = 0) const;
  size_t size() const;

  static constexpr uint32_t kIndexBits = 18;
  static constexpr uint32_t kGenBits = 11;
  static constexpr uint32_t kMaxSlots = 1u << kIndexBits;
  // Freed slots wait in line until this many others are free.
  static constexpr size_t kReuseDelay = 4096;

 private:
  struct Slot {
    uint16_t gen = 1;
    uint16_t type = 0;
    std::shared_ptr<Object> obj;
  };
  bool decode(uint32_t value, uint32_t* index) const;
  Kind kind_;
  mutable std::mutex m_;
  std::vector<Slot> slots_;
  std::deque<uint32_t> free_;
  size_t live_ = 0;
};

HandleTable& handles(Kind kind);
Kind kind_of(uint32_t value);

// A handle as its 32-bit value; a pointer-sized value above 32 bits is no
// handle of ours and maps to 0.
inline uint32_t handle_value(const void* h) {
  auto v = reinterpret_cast<uintptr_t>(h);
  return v > 0xFFFFFFFFu ? 0u : static_cast<uint32_t>(v);
}
template <class H>
inline H make_handle(uint32_t value) {
  return reinterpret_cast<H>(static_cast<uintptr_t>(value));
}

// Typed lookup: T must declare `static constexpr Kind kKind` and
// `static constexpr uint16_t kType`.
template <class T>
std::shared_ptr<T> lookup(const void* h) {
  auto o = handles(T::kKind).find(handle_value(h), T::kType);
  return std::static_pointer_cast<T>(o);
}
template <class T, class H>
H publish(std::shared_ptr<T> obj) {
  return make_handle<H>(handles(T::kKind).insert(std::move(obj), T::kType));
}

}  // namespace plat
