#include "kernel/handles.h"

namespace plat {

HandleTable::HandleTable(Kind kind) : kind_(kind) {}

bool HandleTable::decode(uint32_t value, uint32_t* index) const {
  if (static_cast<Kind>(value >> (kIndexBits + kGenBits)) != kind_) return false;
  *index = value & (kMaxSlots - 1);
  return *index < slots_.size();
}

uint32_t HandleTable::insert(std::shared_ptr<Object> obj, uint16_t type) {
  if (!obj || type == 0) return 0;
  std::lock_guard<std::mutex> lock(m_);
  uint32_t index;
  if (free_.size() > kReuseDelay || (slots_.size() >= kMaxSlots && !free_.empty())) {
    index = free_.front();
    free_.pop_front();
  } else if (slots_.size() < kMaxSlots) {
    index = static_cast<uint32_t>(slots_.size());
    // Slot 0 is never used, so that no handle value of a kind is that kind's bare tag.
    if (index == 0) {
      slots_.emplace_back();
      index = 1;
    }
    slots_.emplace_back();
  } else {
    return 0;
  }
  Slot& s = slots_[index];
  s.type = type;
  s.obj = std::move(obj);
  ++live_;
  return (static_cast<uint32_t>(kind_) << (kIndexBits + kGenBits)) |
         (static_cast<uint32_t>(s.gen) << kIndexBits) | index;
}

std::shared_ptr<Object> HandleTable::find(uint32_t value, uint16_t type) const {
  std::lock_guard<std::mutex> lock(m_);
  uint32_t index;
  if (!decode(value, &index)) return nullptr;
  const Slot& s = slots_[index];
  if (!s.obj || s.gen != ((value >> kIndexBits) & ((1u << kGenBits) - 1))) return nullptr;
  if (type != 0 && s.type != type) return nullptr;
  return s.obj;
}

std::shared_ptr<Object> HandleTable::find_any(uint32_t value, uint16_t* type) const {
  std::lock_guard<std::mutex> lock(m_);
  *type = 0;
  uint32_t index;
  if (!decode(value, &index)) return nullptr;
  const Slot& s = slots_[index];
  if (!s.obj || s.gen != ((value >> kIndexBits) & ((1u << kGenBits) - 1))) return nullptr;
  *type = s.type;
  return s.obj;
}

uint16_t HandleTable::type_of(uint32_t value) const {
  std::lock_guard<std::mutex> lock(m_);
  uint32_t index;
  if (!decode(value, &index)) return 0;
  const Slot& s = slots_[index];
  if (!s.obj || s.gen != ((value >> kIndexBits) & ((1u << kGenBits) - 1))) return 0;
  return s.type;
}

std::shared_ptr<Object> HandleTable::erase(uint32_t value, uint16_t type) {
  std::shared_ptr<Object> out;
  {
    std::lock_guard<std::mutex> lock(m_);
    uint32_t index;
    if (!decode(value, &index)) return nullptr;
    Slot& s = slots_[index];
    if (!s.obj || s.gen != ((value >> kIndexBits) & ((1u << kGenBits) - 1))) return nullptr;
    if (type != 0 && s.type != type) return nullptr;
    out = std::move(s.obj);
    s.obj.reset();
    s.type = 0;
    s.gen = static_cast<uint16_t>(s.gen % ((1u << kGenBits) - 1) + 1);
    free_.push_back(index);
    --live_;
  }
  return out;  // destroyed by the caller, outside the lock
}

std::vector<std::pair<uint32_t, std::shared_ptr<Object>>> HandleTable::snapshot(uint16_t type) const {
  std::vector<std::pair<uint32_t, std::shared_ptr<Object>>> out;
  std::lock_guard<std::mutex> lock(m_);
  for (uint32_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    if (!s.obj || (type != 0 && s.type != type)) continue;
    out.emplace_back((static_cast<uint32_t>(kind_) << (kIndexBits + kGenBits)) |
                         (static_cast<uint32_t>(s.gen) << kIndexBits) | i,
                     s.obj);
  }
  return out;
}

size_t HandleTable::size() const {
  std::lock_guard<std::mutex> lock(m_);
  return live_;
}

HandleTable& handles(Kind kind) {
  // Never destroyed: objects may be released from static destructors of
  // other modules at exit.
  static HandleTable* tables[] = {
      new HandleTable(Kind::None), new HandleTable(Kind::Kernel), new HandleTable(Kind::User),
      new HandleTable(Kind::Gdi), new HandleTable(Kind::Module)};
  auto i = static_cast<uint32_t>(kind);
  return *tables[i < 5 ? i : 0];
}

Kind kind_of(uint32_t value) {
  return static_cast<Kind>(value >> (HandleTable::kIndexBits + HandleTable::kGenBits));
}

}  // namespace plat
