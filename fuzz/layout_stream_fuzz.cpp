// The layout stream reading a file: the magic is the caller's; after it, the
// packed header and body, read and unpacked at the first byte, then every
// integer the reader asks for until the body ends.
#include <windows.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "model/layout_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/kolv-fuzz-layout-" + std::to_string(getpid()) + ".dav";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  HANDLE h = OpenLayoutStream(path.c_str(), FALSE);
  if (h == INVALID_HANDLE_VALUE) return 0;
  StreamError = FALSE;
  SetStreamPacked(h);
  // A reader's mix of reads, a rewind once, until the end of the body.
  bool rewound = false;
  for (int i = 0; i < (1 << 22); ++i) {
    int kind = i % 4;
    if (kind == 0 && StreamReadByte(h) < 0) {
      if (rewound) break;
      RewindStreamBody();
      rewound = true;
    }
    if (kind == 1) StreamReadU16(h);
    if (kind == 2) StreamReadU32(h);
    if (kind == 3) StreamReadU8(h);
    if (StreamError && rewound) break;
  }
  CloseLayoutStream(h);
  return 0;
}
