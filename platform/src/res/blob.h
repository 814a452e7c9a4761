// The resource blob that the resource compiler emits and the layer reads:
//
//   header   u32 magic "KRS1", u32 entry count, u32 total size
//   entries  count x { u32 type, u32 name, u16 language, u16 0,
//                      u32 data offset, u32 data size }
//   names    NUL-terminated strings
//   data     each resource's bytes, 8-byte aligned
//
// A type or name with kNameFlag set is the offset of a string in the blob,
// else an ordinal below 0x10000. All values are little-endian.
#pragma once

#include <cstdint>

namespace plat::resblob {

inline constexpr uint32_t kMagic = 0x3153524B;  // "KRS1"
inline constexpr uint32_t kNameFlag = 0x80000000u;
inline constexpr uint32_t kHeaderSize = 12;
inline constexpr uint32_t kEntrySize = 20;

inline uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace plat::resblob
