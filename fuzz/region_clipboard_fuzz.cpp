// Region blocks of any content on the clipboard: GetRegionClip refuses them or
// takes them, and a block taken is pasted without writing outside the grid.
//
// Input: byte 0 chooses the form. Odd: the rest is the clipboard block as it
// stands (any length). Even: a block of the full size, all zeros, with bytes
// 1..36 as its header (the marker set to 610 when byte 0 has bit 1) and the
// bytes after them written in turn over the cells of the header's rectangle.
// The last two bytes give the paste's drop cell.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/region_clipboard.h"
#include "model/tables.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("KOLV_PRESENTER", "headless", 1);
  if (!AllocRegionBlocks()) abort();
  return 0;
}

namespace {

DWORD Le32(const uint8_t* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

std::vector<uint8_t> Block(const uint8_t* data, size_t size) {
  if (size && (data[0] & 1)) return std::vector<uint8_t>(data + 1, data + size);
  std::vector<uint8_t> block(REGION_BLOCK_BYTES, 0);
  const size_t header = size > 1 ? std::min<size_t>(36, size - 1) : 0;
  std::memcpy(block.data() + REGION_GRID_BYTES, data + 1, header);
  if (size && (data[0] & 2)) std::memcpy(block.data() + REGION_BLOCK_BYTES - 4, "\x62\x02\0\0", 4);
  const uint8_t* h = block.data() + REGION_GRID_BYTES;
  const DWORD column = Le32(h), row = Le32(h + 4), width = Le32(h + 8), height = Le32(h + 12);
  size_t at = 1 + header;
  for (DWORD x = column; x < column + width && x < DWORD(GRID_COLUMNS) && at < size; ++x)
    for (DWORD y = row; y < row + height && y < DWORD(GRID_ROWS) && at < size; ++y) {
      const size_t n = std::min<size_t>(sizeof(LayoutCell), size - at);
      std::memcpy(block.data() + (x * GRID_ROWS + y) * sizeof(LayoutCell), data + at, n);
      at += n;
    }
  return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> block = Block(data, size);
  if (!OpenClipboard(nullptr)) abort();
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block.size() ? block.size() : 1);
  if (!memory) abort();
  if (!block.empty()) {
    std::memcpy(GlobalLock(memory), block.data(), block.size());
    GlobalUnlock(memory);
  }
  SetClipboardData(CF_REGION_BLOCK, memory);
  CloseClipboard();
  RegionWorkBlock->header.instance = 0;
  if (GetRegionClip()) {
    const int dropX = size >= 2 ? data[size - 2] % 96 : 0, dropY = size >= 1 ? data[size - 1] % 70 : 0;
    RegionWorkBlock->header.instance = 1;  // pasted as the program's own block would be
    PasteRegionAt(nullptr, dropX, dropY);
    for (const LayoutCell& c : LayoutGrid)
      if (c.elementType >= ELEMENT_TYPES || c.state >= ELEMENT_STATES || c.orientation >= ORIENTATIONS) abort();
  }
  return 0;
}
