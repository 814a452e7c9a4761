// LZHUF packing of the layout file body (LZSS with adaptive Huffman coding,
// 4096-byte window, look-ahead 60, threshold 2), memory to memory.
#pragma once
#include <windows.h>

// The input and output areas of one packing or unpacking. The caller sets
// them before each call; the codec moves them as it goes.
struct CodecCursorsRecord {
  const BYTE* inStart;  // input area
  DWORD inPos;          // read position, from inStart
  DWORD inLimit;        // bytes of the input area that may be read, from inStart
  BYTE* outStart;       // output area
  DWORD outCount;       // bytes stored so far
  DWORD outCapacity;    // bytes the output area holds
};
extern CodecCursorsRecord CodecCursors;

// Size of the header in front of the code: unpacked length, packed length,
// both 32-bit little-endian.
constexpr DWORD LzhHeaderSize = 8;

// Packs `unpackedLength` bytes (fewer when the input area ends first) from
// the input read position into the output area: the header, then the code.
// Returns 1 when packed; 0 for an empty input (the output holds the header
// with both lengths 0) or when the search trees cannot be allocated (the
// output holds the header only); -1 when the code did not fit the output
// capacity (nothing is stored past it; the header counts every code byte).
int LzhEncode(DWORD unpackedLength);

// Unpacks from the input read position (the header already consumed) into
// the output area until `unpackedLength` bytes are produced or the output is
// full. At most `packedLength` input bytes are read; past them (or past the
// input limit) the code continues with zero bits. Returns 1 when the whole
// length was produced, 0 when the output capacity cut it short.
int LzhDecode(DWORD unpackedLength, DWORD packedLength);

// Allocation of the encoder's search trees: a zero-filled movable block
// (AllocTableBlock, released with FreeTableBlock), or NULL. Tests replace it
// to make the allocation fail.
extern void* (*LzhAllocHook)(SIZE_T bytes);
