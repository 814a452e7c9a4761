// The program's bitmap reader: a .bmp file or a bitmap resource as a packed
// bitmap, widened or not, then drawn, turned, mirrored and RLE8-packed as the program does.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "display/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HDC dc = [] {
    HDC d = CreateCompatibleDC(nullptr);
    SelectObject(d, CreateBitmap(64, 64, 1, 32, nullptr));
    return d;
  }();
  for (BOOL widen : {FALSE, TRUE}) {
    PackedDib* dib = DibFromMemory(data, size, widen);
    if (!dib) continue;
    DrawPackedDib(dc, 0, 0, dib);
    if (dib->header.biBitCount == 8 && dib->header.biCompression == BI_RGB) {
      if (PackedDib* turned = RotateDib(dib, 1)) FreeDib(turned);
      if (PackedDib* mirrored = MirrorDib(dib)) FreeDib(mirrored);
      if (PackedDib* rle = CompressDibRLE8(dib, -1)) {
        DrawPackedDib(dc, 0, 0, rle);
        FreeDib(rle);
      }
    }
    FreeDib(dib);
  }
  return 0;
}
