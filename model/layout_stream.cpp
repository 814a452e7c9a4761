// The layout file byte stream and its packed mode.
#include "model/layout_stream.h"

#include "model/lzhuf.h"
#include "model/tables.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Carries a layout file's bytes in both directions through one global LayoutStream, so one file
// can be open at a time. After OpenLayoutStream the bytes pass through a small file buffer, which
// is how the magic is handled. SetStreamPacked then switches to a body held in memory: the first
// read unpacks it whole, while writes gather in a growing buffer that CloseLayoutStream packs and
// writes. Failures are kept as flags until the end, so a writer must look at the result of
// CloseLayoutStream.
LayoutStreamRecord LayoutStream;
// Set by the StreamReadU8, U16 and U32 readers, which then return 0 without reading. Nothing in
// the stream code clears it, opening a file included, so the reader of a file must.
BOOL StreamError;
// Blocks from a replacement are still released with FreeTableBlock, so they must be of a kind it
// can free.
void* (*StreamAllocHook)(SIZE_T bytes) = AllocTableBlock;

namespace {

// Out of memory for a stream buffer ends the program.
[[noreturn]] void StreamMemoryFailure(int which) {
  TracePrintf("Buffer memory allocation failure) (%d) ", which);
  timeEndPeriod(1);
  exit(-1);
}

// Never returns null, which is why its callers do not check.
BYTE* AllocBuffer(SIZE_T bytes, int which) {
  BYTE* p = (BYTE*)StreamAllocHook(bytes);
  if (!p) StreamMemoryFailure(which);
  return p;
}

void ReleaseBuffers() {
  FreeTableBlock(LayoutStream.rawBuffer);
  FreeTableBlock(LayoutStream.packedBuffer);
  FreeTableBlock(LayoutStream.bodyBuffer);
  LayoutStream.rawBuffer = LayoutStream.packedBuffer = LayoutStream.bodyBuffer = nullptr;
  LayoutStream.rawSize = LayoutStream.rawCount = 0;
  LayoutStream.unpackedLength = LayoutStream.readPos = 0;
  LayoutStream.buffersReady = FALSE;
}

void LeavePackedMode() {
  ReleaseBuffers();
  LayoutStream.packedMode = FALSE;
}

DWORD U32At(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | (DWORD)p[3] << 24; }

// Appends one byte to the body being written, growing its buffer up to the
// largest body the format carries.
void AppendToBody(BYTE b) {
  // The first byte written allocates both buffers, so a body without bytes has none and
  // CloseLayoutStream packs nothing.
  if (!LayoutStream.buffersReady) {
    LayoutStream.rawBuffer = AllocBuffer(StreamRawBufferSize, 3);
    LayoutStream.rawSize = StreamRawBufferSize;
    LayoutStream.packedBuffer = AllocBuffer(StreamRawBufferSize, 4);
    LayoutStream.buffersReady = TRUE;
  }
  if (LayoutStream.rawCount == LayoutStream.rawSize) {
    // At the limit the byte is dropped and the flag set. Writing goes on without an error, and
    // WritePackedBody then refuses the whole body.
    if (LayoutStream.rawSize >= LayoutBodyMax) {
      LayoutStream.bodyTooLarge = TRUE;
      return;
    }
    // Doubles the size, with the last step cut to LayoutBodyMax.
    DWORD size = LayoutStream.rawSize * 2 < LayoutBodyMax ? LayoutStream.rawSize * 2 : LayoutBodyMax;
    BYTE* grown = AllocBuffer(size, 3);
    memcpy(grown, LayoutStream.rawBuffer, LayoutStream.rawCount);
    FreeTableBlock(LayoutStream.rawBuffer);
    LayoutStream.rawBuffer = grown;
    LayoutStream.rawSize = size;
  }
  LayoutStream.rawBuffer[LayoutStream.rawCount++] = b;
}

bool FileUsable(HANDLE file) { return file && file != INVALID_HANDLE_VALUE; }

// File bytes go through the stream's small buffer: read ahead when reading,
// gathered when writing.
int ReadFileByte(HANDLE file) {
  LayoutStreamRecord& s = LayoutStream;
  // Equal positions mean the buffer is used up. A failed read is treated like the end of the file:
  // both give -1.
  if (s.ioPos == s.ioCount) {
    DWORD got = 0;
    if (!FileUsable(file) || !ReadFile(file, s.io, sizeof s.io, &got, nullptr)) got = 0;
    s.ioPos = 0;
    s.ioCount = got;
    if (got == 0) return -1;
  }
  return s.io[s.ioPos++];
}

DWORD ReadFileBytes(HANDLE file, BYTE* to, DWORD count) {
  LayoutStreamRecord& s = LayoutStream;
  // Bytes already read ahead come first, and only the rest is read from the file. With 10 waiting,
  // a request for 8 does not touch the file. Skipping them would lose the start of the packed
  // body, read along with the magic.
  DWORD done = s.ioCount - s.ioPos < count ? s.ioCount - s.ioPos : count;
  memcpy(to, s.io + s.ioPos, done);
  s.ioPos += done;
  while (done < count && FileUsable(file)) {
    DWORD got = 0;
    if (!ReadFile(file, to + done, count - done, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

void FlushWrites(HANDLE file) {
  LayoutStreamRecord& s = LayoutStream;
  if (s.ioCount == 0) return;
  DWORD written = 0;
  if (!FileUsable(file) || !WriteFile(file, s.io, s.ioCount, &written, nullptr) || written != s.ioCount)
    s.writeFailed = TRUE;
  // Emptied even after a failure; the lost bytes are remembered in writeFailed alone.
  s.ioCount = 0;
}

void WriteFileBytes(HANDLE file, const BYTE* data, DWORD count) {
  LayoutStreamRecord& s = LayoutStream;
  // Gathered bytes go out before the new ones, which keeps the file in order when a large block is
  // written directly.
  if (s.ioCount + count > sizeof s.io) FlushWrites(file);
  if (count > sizeof s.io) {
    DWORD written = 0;
    if (!FileUsable(file) || !WriteFile(file, data, count, &written, nullptr) || written != count) s.writeFailed = TRUE;
    return;
  }
  memcpy(s.io + s.ioCount, data, count);
  s.ioCount += count;
}

// Reads the packed body that follows the magic and unpacks it. A header
// whose lengths no file of the format can have, or that claims more code
// than the file holds, is refused.
void LoadPackedBody(HANDLE file) {
  BYTE header[LzhHeaderSize];
  DWORD got = ReadFileBytes(file, header, sizeof header);
  // The header holds the unpacked length in its first four bytes and the code length in the next
  // four, low byte first.
  DWORD unpacked = U32At(header), code = U32At(header + 4);
  if (got < sizeof header || unpacked > LayoutBodyMax || code > StreamPackedCapacity - LzhHeaderSize) {
    LayoutStream.bodyRefused = TRUE;
    return;
  }
  // This buffer takes header and code, whose limit is StreamPackedCapacity, so that constant must
  // not exceed StreamRawBufferSize. The packed buffer for writing depends on the same rule.
  BYTE* packed = AllocBuffer(StreamRawBufferSize, 1);
  memcpy(packed, header, sizeof header);
  if (ReadFileBytes(file, packed + LzhHeaderSize, code) < code) {
    FreeTableBlock(packed);
    LayoutStream.bodyRefused = TRUE;
    return;
  }
  LayoutStream.rawBuffer = packed;
  LayoutStream.bodyBuffer = AllocBuffer(unpacked + 2048, 2);
  // The input starts after the header and ends with the code. The output limit includes the 2048
  // extra bytes, but unpackedLength keeps readers within the stated length.
  CodecCursors = {packed, LzhHeaderSize, LzhHeaderSize + code, LayoutStream.bodyBuffer, 0, unpacked + 2048};
  LzhDecode(unpacked, code);
  FreeTableBlock(LayoutStream.rawBuffer);
  LayoutStream.rawBuffer = nullptr;
  LayoutStream.unpackedLength = unpacked;
  LayoutStream.readPos = 0;
  LayoutStream.buffersReady = TRUE;
}

// Packs the body and writes it after the magic; 1 when it fits what
// readers take.
int WritePackedBody(HANDLE file) {
  if (LayoutStream.bodyTooLarge) {
    TracePrintf("Layout body larger than %lu bytes: not saved", (unsigned long)LayoutBodyMax);
    return 0;
  }
  CodecCursors = {LayoutStream.rawBuffer, 0, LayoutStream.rawCount, LayoutStream.packedBuffer, 0,
                  StreamPackedCapacity};
  int packed = LzhEncode(LayoutStream.rawCount);
  if (packed < 0)
    TracePrintf("Packed layout body larger than %lu bytes: not saved", (unsigned long)StreamPackedCapacity);
  // Encoding to nothing also counts as not saved, though only a negative result is traced.
  if (packed <= 0) return 0;
  WriteFileBytes(file, LayoutStream.packedBuffer, CodecCursors.outCount);
  return 1;
}

}  // namespace

HANDLE OpenLayoutStream(const char* path, BOOL writing) {
  // Drops what an earlier stream left behind, so a new file starts unpacked with empty buffers.
  // The handle may be INVALID_HANDLE_VALUE, which the caller must check.
  LeavePackedMode();
  LayoutStream.bodyRefused = LayoutStream.bodyTooLarge = LayoutStream.writeFailed = FALSE;
  LayoutStream.ioPos = LayoutStream.ioCount = 0;
  LayoutStream.writing = writing;
  LayoutStream.file = CreateFileA(path, writing ? GENERIC_WRITE : GENERIC_READ, writing ? 0 : FILE_SHARE_READ, nullptr,
                                  writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return LayoutStream.file;
}

// Call it after the magic, which is not packed. The small file buffer is left alone on purpose,
// since it may hold body bytes read ahead or a magic not yet written.
void SetStreamPacked(HANDLE file) {
  ReleaseBuffers();
  LayoutStream.file = file;
  LayoutStream.packedMode = TRUE;
  LayoutStream.bodyRefused = FALSE;
  LayoutStream.bodyTooLarge = FALSE;
}

void StreamWriteByte(int byte, HANDLE file) {
  BYTE b = (BYTE)byte;
  if (LayoutStream.packedMode)
    AppendToBody(b);
  else
    WriteFileBytes(file, &b, 1);
}

void StreamWriteU16(WORD value, HANDLE file) {
  // Low byte first: 0x1234 is written as 34 12.
  StreamWriteByte(value & 0xFF, file);
  StreamWriteByte(value >> 8, file);
}

void StreamWriteU32(DWORD value, HANDLE file) {
  for (int i = 0; i < 4; i++, value >>= 8) StreamWriteByte(value & 0xFF, file);
}

void StreamWriteTag(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // A longer text is cut to 255 characters. The ending zero is not written, and a formatting
  // failure writes nothing.
  if (n > (int)sizeof text - 1) n = sizeof text - 1;
  for (int i = 0; i < n; i++) StreamWriteByte((BYTE)text[i], LayoutStream.file);
}

int StreamReadByte(HANDLE file) {
  if (!LayoutStream.packedMode) return ReadFileByte(file);
  if (LayoutStream.bodyRefused) return -1;
  if (!LayoutStream.buffersReady) {
    // Unpacking waits for the first read, so bodyRefused tells nothing before then.
    LoadPackedBody(file);
    if (LayoutStream.bodyRefused) return -1;
  }
  if (LayoutStream.readPos < LayoutStream.unpackedLength) return LayoutStream.bodyBuffer[LayoutStream.readPos++];
  // The end of the body frees it and leaves packed mode, so it can no longer be rewound and later
  // reads go to the file itself.
  LeavePackedMode();
  return -1;
}

// Unlike StreamReadByte, which reports the end as -1, this returns 0 and sets StreamError, so a
// stored 0 and a missing byte differ only by the flag.
int StreamReadU8(HANDLE file) {
  if (StreamError) return 0;
  int c = StreamReadByte(file);
  if (c < 0) {
    StreamError = TRUE;
    return 0;
  }
  return c;
}

namespace {
// `count` bytes, least significant first; stops at the first missing one.
DWORD ReadLittleEndian(HANDLE file, int count) {
  if (StreamError) return 0;
  DWORD value = 0;
  for (int i = 0; i < count; i++) {
    int c = StreamReadByte(file);
    if (c < 0) {
      StreamError = TRUE;
      // A value cut short is given up whole: one byte of a 16-bit number gives 0, not its low
      // half.
      return 0;
    }
    value |= (DWORD)c << (8 * i);
  }
  return value;
}
}  // namespace

WORD StreamReadU16(HANDLE file) { return (WORD)ReadLittleEndian(file, 2); }

DWORD StreamReadU32(HANDLE file) { return ReadLittleEndian(file, 4); }

void RewindStreamBody() {
  if (LayoutStream.packedMode && LayoutStream.buffersReady) LayoutStream.readPos = 0;
}

int CloseLayoutStream(HANDLE file) {
  int ok = 1;
  if (LayoutStream.writing) {
    // Packing adds to the small buffer behind the magic, so it must come before the flush. The
    // result is 1 only if packing, writing and closing all succeeded.
    if (LayoutStream.packedMode && LayoutStream.rawBuffer) ok = WritePackedBody(file);
    FlushWrites(file);
    if (LayoutStream.writeFailed) ok = 0;
  }
  if (FileUsable(file) && !CloseHandle(file)) ok = 0;
  LeavePackedMode();
  LayoutStream.file = nullptr;
  LayoutStream.writing = FALSE;
  LayoutStream.bodyRefused = LayoutStream.bodyTooLarge = LayoutStream.writeFailed = FALSE;
  LayoutStream.ioPos = LayoutStream.ioCount = 0;
  return ok;
}

UINT_PTR CALLBACK FileDlgHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Zero leaves a message to the dialog's own handling; 1 for WM_INITDIALOG accepts the default
  // keyboard focus.
  return message == WM_INITDIALOG ? 1 : 0;
}
