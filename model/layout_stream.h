// The byte stream of a layout file: little-endian integers, four-byte tags,
// a sticky read-error flag and, for the current format, the packing of
// everything after the magic into one LZHUF body.
#pragma once
#include <windows.h>

// Buffer sizes of packed mode: the first size of the body buffer, and the
// most a packed body (header and code) may hold, written or read.
constexpr DWORD StreamRawBufferSize = 256000;
constexpr DWORD StreamPackedCapacity = 254976;

// The largest body the current format can carry: "TRPA" with 32,000 bytes of
// text, a full 80 x 58 grid, 1,024 sections, 80 itineraries of 1,025 steps,
// every throttle and panel position, "FLAG", the running state of 80 trains
// with 2,640 vehicles, and the detector table. A header claiming more is
// refused.
constexpr DWORD LayoutBodyMax = (4 + 2 + 32000) + (2 + 80 * 58 * 29) + (4 + 2 + 1024 * 34) +
                                (4 + 1 + 80 * (1 + 32 + 2 + 1025 * 26)) + (4 + 4) + (4 + 1 + 80 * 6) +
                                (4 + 1 + 64 * 6) + (4 + 20) + (4 + 2 + 80 * 92 + (80 + 2560) * 15) +
                                (4 + 1 + 240 * 16);

struct LayoutStreamRecord {
  HANDLE file;          // the open layout file
  BOOL writing;         // opened for writing
  BOOL packedMode;      // the body goes through the buffers below
  BOOL buffersReady;    // the buffers exist for the current file
  BOOL bodyRefused;     // reading: the packed header was refused; every read ends
  BOOL bodyTooLarge;    // writing: the body outgrew LayoutBodyMax; the save fails
  BOOL writeFailed;     // writing: a byte could not be written to the file
  BYTE* rawBuffer;      // writing: the unpacked body
  DWORD rawSize;        // its size (it grows with the body)
  DWORD rawCount;       // bytes in it
  BYTE* packedBuffer;   // writing: the packed output (StreamPackedCapacity used)
  BYTE* bodyBuffer;     // reading: the unpacked body
  DWORD unpackedLength; // reading: the body length from the packed header
  DWORD readPos;        // reading: next byte of the body
  BYTE io[4096];        // bytes read ahead from, or waiting to go to, the file
  DWORD ioPos;
  DWORD ioCount;
};
extern LayoutStreamRecord LayoutStream;

// Sticky read error: once set, every integer read answers 0 without reading.
extern BOOL StreamError;

// Opens a layout file for reading ("rb") or for writing ("wb", created or
// truncated) as the stream's own file, packed mode off. Returns the file,
// or INVALID_HANDLE_VALUE.
HANDLE OpenLayoutStream(const char* path, BOOL writing);

// Turns packed mode on, right after the magic; the buffers are made at the
// first byte written or read.
void SetStreamPacked(HANDLE file);

void StreamWriteByte(int byte, HANDLE file);
void StreamWriteU16(WORD value, HANDLE file);
void StreamWriteU32(DWORD value, HANDLE file);
// Formats a tag (or the magic) and writes its characters without the
// terminating zero to the stream's own file.
void StreamWriteTag(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Next byte 0..255, or -1 at the end of the data (packed mode: the body is
// read and unpacked at the first call, and its end leaves packed mode).
int StreamReadByte(HANDLE file);
int StreamReadU8(HANDLE file);
WORD StreamReadU16(HANDLE file);
DWORD StreamReadU32(HANDLE file);

// Reading: back to the start of the unpacked body (a tag that was not there).
void RewindStreamBody();

// Packed mode: packs the body and writes it; closes the file; leaves packed
// mode; releases the buffers (also of a body being read). Returns 1 when
// the file was written whole (or was only read), 0 when it was not (no
// tree memory, a body or packed body too large for the format, a failed
// write). When packing fails, the file holds its magic and nothing after it.
int CloseLayoutStream(HANDLE file);

// Hook procedure of the open and save dialogs: 1 for the initialisation
// message, 0 for the others, so the dialogs behave as without a hook.
UINT_PTR CALLBACK FileDlgHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Allocation of the stream buffers: a zero-filled movable block
// (AllocTableBlock, released with FreeTableBlock), or NULL. Tests replace it
// to make an allocation fail.
extern void* (*StreamAllocHook)(SIZE_T bytes);
