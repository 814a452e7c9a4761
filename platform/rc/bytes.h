// A little-endian byte buffer for building resource data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rc {

struct Bytes {
  std::vector<uint8_t> v;

  size_t size() const { return v.size(); }
  void u8(unsigned x) { v.push_back(static_cast<uint8_t>(x)); }
  void u16(unsigned x) {
    u8(x & 0xFF);
    u8((x >> 8) & 0xFF);
  }
  void u32(uint32_t x) {
    u16(x & 0xFFFF);
    u16(x >> 16);
  }
  void put16(size_t at, unsigned x) {
    v[at] = static_cast<uint8_t>(x & 0xFF);
    v[at + 1] = static_cast<uint8_t>((x >> 8) & 0xFF);
  }
  void put32(size_t at, uint32_t x) {
    put16(at, x & 0xFFFF);
    put16(at + 2, x >> 16);
  }
  void align(size_t n) {
    while (v.size() % n) v.push_back(0);
  }
  // UTF-16 with its terminating zero.
  void wstr(const std::u16string& s) {
    for (char16_t c : s) u16(c);
    u16(0);
  }
  void append(const std::vector<uint8_t>& b) { v.insert(v.end(), b.begin(), b.end()); }
};

}  // namespace rc
