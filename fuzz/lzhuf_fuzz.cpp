// LZHUF unpacking of a layout file's body: the 8-byte header (unpacked and
// packed length) and the code, into an output area of the stated length.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/lzhuf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < LzhHeaderSize) return 0;
  const DWORD unpacked = DWORD(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24) % (1u << 17);  // past the adaptive model's rebuild
  const DWORD packed = DWORD(data[4] | data[5] << 8 | data[6] << 16 | uint32_t(data[7]) << 24);
  // Exact sizes, so that every access past either area is caught.
  std::vector<BYTE> in(data, data + size);
  std::vector<BYTE> out(unpacked ? unpacked : 1);
  CodecCursors = {in.data(), LzhHeaderSize, DWORD(size), out.data(), 0, unpacked};
  LzhDecode(unpacked, packed);
  if (CodecCursors.outCount > unpacked) __builtin_trap();
  return 0;
}
