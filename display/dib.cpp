/*
 * Loads, saves, converts and transforms bitmaps held as one block: header, colour table, then
 * pixels. Input from a file or resource goes through DibFromMemory, which checks it and builds a
 * new block with a 40-byte header and rows stored bottom up. The other functions find the table
 * and pixels from the header alone, so its size, colour count and image size must be right before
 * they are used. Transforms and RLE8 compression leave their source unchanged and return a new
 * block from AllocDib, to be released with FreeDib. Palette functions move colours between that
 * table and GDI palettes.
 */
#include "display/dib.h"

#include "display/graphics.h"
#include "model/catalogue.h"
#include "model/tables.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// Image sizes are tested against this before they are cast to DWORD.
constexpr SIZE_T kMaxImageBytes = SIZE_T(256) << 20;
// At 32 bits per pixel, a square of this side takes 131068 * 32767 bytes, just under 2^32, so
// stride times rows cannot wrap before it is tested.
constexpr LONG kMaxSide = 32767;

// Reading byte by byte works at any alignment, which a header behind a 14-byte file header needs.
WORD Le16(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }
DWORD Le32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
void Put16(BYTE*& p, WORD v) {
  *p++ = BYTE(v);
  *p++ = BYTE(v >> 8);
}
// The pointer is passed by reference and advances, so successive calls write fields one after
// another, low half first.
void Put32(BYTE*& p, DWORD v) {
  Put16(p, WORD(v));
  Put16(p, WORD(v >> 16));
}

// Whole-file reading and writing.
bool ReadWholeFile(LPCSTR name, std::vector<BYTE>& out, bool& opened) {
  HANDLE f = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Reported apart from the result so that LoadDib can tell a missing file from one that could not
  // be read.
  opened = f != INVALID_HANDLE_VALUE;
  if (!opened)
    return false;
  DWORD high = 0;
  DWORD size = GetFileSize(f, &high);
  bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= kMaxImageBytes;
  if (ok) {
    out.resize(size);
    DWORD got = 0;
    // A short read counts as a failure, so no partly filled buffer is used.
    ok = ReadFile(f, out.data(), size, &got, nullptr) && got == size;
  }
  CloseHandle(f);
  return ok;
}

bool WriteWholeFile(LPCSTR name, const BYTE* data, SIZE_T size, bool& created) {
  // An existing file of that name is emptied at once, before anything is written.
  HANDLE f = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  created = f != INVALID_HANDLE_VALUE;
  if (!created)
    return false;
  DWORD written = 0;
  bool ok = WriteFile(f, data, DWORD(size), &written, nullptr) && written == size;
  return CloseHandle(f) && ok;
}

// Walks an RLE8 stream without writing anything: true when every code lies inside the
// data and keeps inside the image's rows (runs may cover the padding of a row).
bool Rle8StreamValid(const BYTE* p, SIZE_T n, LONG width, LONG height) {
  // Runs may reach the padded row length: a width of 5 allows x up to 8.
  const LONG limit = LONG(DibStride(width, 8));
  SIZE_T i = 0;
  LONG x = 0, y = 0;
  while (i + 1 < n) {
    BYTE a = p[i], b = p[i + 1];
    i += 2;
    if (a > 0) {
      x += a;
    } else if (b == 0) {
      x = 0;
      ++y;
    } else if (b == 1) {
      // The end-of-bitmap code finishes the walk; bytes after it are not looked at.
      return true;
    } else if (b == 2) {
      if (i + 2 > n)
        return false;
      // A delta moves right and up by the two bytes that follow it.
      x += p[i];
      y += p[i + 1];
      i += 2;
    } else {
      // Literal bytes are padded to an even count: 3 pixels take 4 bytes of data but move x by 3.
      SIZE_T run = b + (b & 1);
      if (i + run > n)
        return false;
      i += run;
      x += b;
    }
    if (x > limit || y > height)
      return false;
  }
  // A stream without an end code passes only if its last code ends exactly at the data's end; a
  // single byte left over fails.
  return i == n;
}

bool IsPaletted(WORD bits) { return bits == 1 || bits == 4 || bits == 8; }

}  // namespace

// Rows are padded to whole 32-bit units: 5 pixels at 8 bits are 40 bits, which makes 2 units or 8
// bytes.
DWORD DibStride(LONG width, WORD bits) { return DWORD((SIZE_T(width) * bits + 31) / 32 * 4); }

DWORD GetColorTableSize(const PackedDib* dib) {
  const BITMAPINFOHEADER& h = dib->header;
  if (h.biSize == sizeof(BITMAPCOREHEADER)) {
    WORD bits = reinterpret_cast<const BITMAPCOREHEADER*>(dib)->bcBitCount;
    // The old core header has three-byte entries, so 2, 16 or 256 colours take 6, 48 or 768 bytes.
    return bits == 1 ? 6 : bits == 4 ? 48 : bits == 8 ? 768 : 0;
  }
  // A stated count wins over the bit depth. DibFromMemory sets it to 3 for bit-field images, so
  // their three masks are counted as a 12-byte table.
  if (h.biClrUsed)
    return h.biClrUsed * 4;
  return h.biBitCount == 1 ? 8 : h.biBitCount == 4 ? 64 : h.biBitCount == 8 ? 1024 : 0;
}

// Depends on biSize, biClrUsed and the bit count, so a new image needs its header filled before
// this is called.
BYTE* GetDibPixels(PackedDib* dib) {
  return reinterpret_cast<BYTE*>(dib) + dib->header.biSize + GetColorTableSize(dib);
}

const BYTE* GetDibPixels(const PackedDib* dib) { return GetDibPixels(const_cast<PackedDib*>(dib)); }

RGBQUAD* GetDibColors(PackedDib* dib) {
  return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(dib) + dib->header.biSize);
}

// Relies on biSizeImage, which DibFromMemory, NewLike and CompressDibRLE8 all fill in.
SIZE_T PackedDibSize(const PackedDib* dib) {
  return dib->header.biSize + GetColorTableSize(dib) + dib->header.biSizeImage;
}

PackedDib* AllocDib(SIZE_T bytes) { return static_cast<PackedDib*>(AllocTableBlock(bytes)); }

void FreeDib(PackedDib* dib) { FreeTableBlock(dib); }

// Accepts data with or without the 14-byte file header, as bitmap resources have none. Returns a
// block the caller must free, or null when anything does not fit. The input is copied and not
// kept.
PackedDib* DibFromMemory(const BYTE* data, SIZE_T size, BOOL widen) {
  if (!data)
    return nullptr;
  const BYTE* end = data + size;
  const BYTE* info = data;
  SIZE_T pixelOffset = 0;
  bool fileHeader = size >= 14 && data[0] == 'B' && data[1] == 'M';
  if (fileHeader) {
    pixelOffset = Le32(data + 10);
    info = data + 14;
  }
  if (end - info < 4)
    return nullptr;
  DWORD headerSize = Le32(info);
  LONG width, height;
  WORD planes, bits;
  DWORD compression = BI_RGB, sizeImage = 0, clrUsed = 0, clrImportant = 0;
  LONG xppm = 0, yppm = 0;
  SIZE_T entrySize = 4;
  // Core headers hold 16-bit sizes and three-byte colours, and have no compression field.
  if (headerSize == sizeof(BITMAPCOREHEADER)) {
    if (end - info < 12)
      return nullptr;
    width = Le16(info + 4);
    height = Le16(info + 6);
    planes = Le16(info + 8);
    bits = Le16(info + 10);
    entrySize = 3;
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
             headerSize == 108 || headerSize == 124) {
    if (SIZE_T(end - info) < headerSize)
      return nullptr;
    width = LONG(Le32(info + 4));
    height = LONG(Le32(info + 8));
    planes = Le16(info + 12);
    bits = Le16(info + 14);
    compression = Le32(info + 16);
    sizeImage = Le32(info + 20);
    xppm = LONG(Le32(info + 24));
    yppm = LONG(Le32(info + 28));
    clrUsed = Le32(info + 32);
    clrImportant = Le32(info + 36);
  } else {
    return nullptr;
  }
  // A negative height means the rows are stored top down. The lower bound also makes the negation
  // further down free of overflow.
  if (planes != 1 || width < 1 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
    return nullptr;
  if (!IsPaletted(bits) && bits != 16 && bits != 24 && bits != 32)
    return nullptr;
  bool rle = compression == BI_RLE8;
  bool fields = compression == BI_BITFIELDS;
  // RLE8 needs 8 bits and bottom-up rows; bit fields need 16 or 32 bits.
  if (!(compression == BI_RGB || (rle && bits == 8 && height > 0) || (fields && (bits == 16 || bits == 32))))
    return nullptr;
  DWORD maxColors = IsPaletted(bits) ? 1u << bits : 256u;
  // Zero colours used means a full table for paletted images and none for the others.
  DWORD count = clrUsed ? clrUsed : (IsPaletted(bits) ? maxColors : 0);
  if (count > maxColors)
    return nullptr;

  // Bit-field masks follow a 40-byte header and sit inside the larger ones.
  const BYTE* masks = nullptr;
  const BYTE* table = info + headerSize;
  if (fields) {
    if (headerSize == 40) {
      if (end - table < 12)
        return nullptr;
      masks = table;
      table += 12;
    } else {
      masks = info + 40;
    }
    count = 0;  // a colour table beside the masks only hints at a palette
  }
  // Colours beside bit-field masks are not copied, but their bytes must still be stepped over to
  // reach the pixels.
  SIZE_T tableBytes = (fields ? SIZE_T(clrUsed) : count) * entrySize;
  if (SIZE_T(end - table) < tableBytes)
    return nullptr;
  const BYTE* pixels = table + tableBytes;
  if (fileHeader && pixelOffset) {
    // An offset that points into the headers or table, or past the data, is refused. An offset of
    // zero means the pixels follow the table directly.
    if (pixelOffset < SIZE_T(pixels - data) || pixelOffset > size)
      return nullptr;
    pixels = data + pixelOffset;
  }
  const LONG rows = height < 0 ? -height : height;
  const DWORD stride = DibStride(width, bits);
  // Compressed rows vary in length, so only the header can tell the size of an RLE image.
  SIZE_T imageBytes = rle ? sizeImage : SIZE_T(stride) * SIZE_T(rows);
  if (imageBytes == 0 || imageBytes > kMaxImageBytes || SIZE_T(end - pixels) < imageBytes)
    return nullptr;
  // The stream is later copied as it stands, so it is checked before anything is allocated.
  if (rle && !Rle8StreamValid(pixels, imageBytes, width, rows))
    return nullptr;

  // A 16-colour image always carries 16 entries; widened, it becomes 8 bits with 256.
  const bool widened = widen && bits == 4;
  DWORD outCount = count;
  DWORD outImportant = clrImportant;
  if (bits == 4 && count < 16) {
    outCount = 16;
    outImportant = 16;
  }
  const DWORD outStride = widened ? DibStride(width, 8) : stride;
  const SIZE_T outImage = rle ? imageBytes : SIZE_T(outStride) * SIZE_T(rows);
  // The three masks take the place of the colour table. Widening needs 4 bits, so it never meets
  // this case.
  if (fields)
    outCount = 3;
  const DWORD outEntries = widened ? 256 : outCount;
  PackedDib* dib = AllocDib(sizeof(BITMAPINFOHEADER) + outEntries * 4 + outImage);
  if (!dib)
    return nullptr;
  BITMAPINFOHEADER& h = dib->header;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  // The height is stored positive, because the copy below turns top-down rows around.
  h.biHeight = rows;
  h.biPlanes = 1;
  h.biBitCount = widened ? 8 : bits;
  h.biCompression = compression;
  h.biSizeImage = DWORD(outImage);
  h.biXPelsPerMeter = xppm;
  h.biYPelsPerMeter = yppm;
  h.biClrUsed = widened ? 256 : outCount;
  h.biClrImportant = widened ? 20 : outImportant;

  RGBQUAD* colors = GetDibColors(dib);
  if (fields)
    std::memcpy(colors, masks, 12);
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* e = table + i * entrySize;
    colors[i] = RGBQUAD{e[0], e[1], e[2], 0};
  }
  // Repeating the 16 colours makes entry 248 equal to entry 8, up to 255 equal to 15, which the
  // pixel shift below depends on.
  if (widened)
    for (DWORD i = 16; i < 256; ++i)
      colors[i] = colors[i % 16];

  BYTE* out = GetDibPixels(dib);
  if (rle) {
    std::memcpy(out, pixels, imageBytes);
    return dib;
  }
  for (LONG r = 0; r < rows; ++r) {
    // For a top-down source the last row is read first, so the output is bottom up either way.
    const BYTE* src = pixels + SIZE_T(height < 0 ? rows - 1 - r : r) * stride;
    BYTE* dst = out + SIZE_T(r) * outStride;
    if (!widened) {
      std::memcpy(dst, src, stride);
      continue;
    }
    for (LONG x = 0; x < width; ++x) {
      // Two pixels share a byte, the left one in the high half. Values 0 to 7 stay and 8 to 15
      // move to 248 to 255, so 9 becomes 249.
      BYTE v = (x & 1) ? src[x / 2] & 0x0F : src[x / 2] >> 4;
      dst[x] = v < 8 ? v : BYTE(v + 240);
    }
  }
  return dib;
}

PackedDib* LoadDib(LPCSTR name, BOOL widen) {
  std::vector<BYTE> bytes;
  bool opened = false;
  if (ReadWholeFile(name, bytes, opened))
    return DibFromMemory(bytes.data(), bytes.size(), widen);
  // The resource is tried only when no file of that name opens. A file that opens but cannot be
  // used gives null.
  if (opened)
    return nullptr;
  HRSRC res = FindResourceA(nullptr, name, RT_BITMAP);
  if (!res)
    return nullptr;
  HGLOBAL loaded = LoadResource(nullptr, res);
  const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  PackedDib* dib = data ? DibFromMemory(data, SizeofResource(nullptr, res), widen) : nullptr;
  // DibFromMemory has made its own copy by now, so the resource can be let go.
  if (loaded)
    FreeResource(loaded);
  return dib;
}

SIZE_T DibToFileBytes(const PackedDib* dib, BYTE* out, SIZE_T capacity) {
  const DWORD table = GetColorTableSize(dib);
  const SIZE_T total = 14 + dib->header.biSize + table + dib->header.biSizeImage;
  // Nothing is written unless the whole file fits; the result is then 0.
  if (!out || capacity < total)
    return 0;
  BYTE* p = out;
  *p++ = 'B';
  *p++ = 'M';
  Put32(p, DWORD(total));
  Put32(p, 0);
  // Offset of the pixels from the start of the file: with a 40-byte header and 256 colours, 14 +
  // 40 + 1024 = 1078.
  Put32(p, 14 + dib->header.biSize + table);
  const BITMAPINFOHEADER& h = dib->header;
  Put32(p, h.biSize);
  Put32(p, DWORD(h.biWidth));
  Put32(p, DWORD(h.biHeight));
  Put16(p, h.biPlanes);
  Put16(p, h.biBitCount);
  Put32(p, h.biCompression);
  Put32(p, h.biSizeImage);
  Put32(p, DWORD(h.biXPelsPerMeter));
  Put32(p, DWORD(h.biYPelsPerMeter));
  Put32(p, h.biClrUsed);
  Put32(p, h.biClrImportant);
  const BYTE* rest = reinterpret_cast<const BYTE*>(dib) + h.biSize;
  std::memcpy(p, rest, table + h.biSizeImage);
  return total;
}

BOOL SaveDib(const PackedDib* dib, LPCSTR path) {
  std::vector<BYTE> bytes;
  if (dib) {
    bytes.resize(14 + dib->header.biSize + GetColorTableSize(dib) + dib->header.biSizeImage);
    // Trims the buffer to the bytes really produced. For a null image it stays empty.
    bytes.resize(DibToFileBytes(dib, bytes.data(), bytes.size()));
  }
  bool created = false;
  WriteWholeFile(path, bytes.data(), bytes.size(), created);
  return created ? TRUE : FALSE;
}

BOOL SetDibColorTable(PackedDib* dib, HPALETTE palette, int mode) {
  if (!dib)
    return FALSE;
  DWORD entries = GetColorTableSize(dib) / 4;
  if (entries == 0 || dib->header.biCompression == BI_BITFIELDS)
    return TRUE;
  // Mode 1 writes 16-bit palette indexes in place of colours. They fill the first half of the
  // table, whose size stays the same, so the pixels do not move.
  if (mode == 1) {
    WORD* indices = reinterpret_cast<WORD*>(GetDibColors(dib));
    for (DWORD i = 0; i < entries; ++i)
      indices[i] = WORD(i);
    return TRUE;
  }
  if (!palette)
    palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  PALETTEENTRY pe[256] = {};
  UINT got = GetPaletteEntries(palette, 0, entries > 256 ? 256 : entries, pe);
  RGBQUAD* colors = GetDibColors(dib);
  // Only entries the palette really has are overwritten; the rest of the table keeps its colours.
  for (UINT i = 0; i < got; ++i)
    colors[i] = RGBQUAD{pe[i].peBlue, pe[i].peGreen, pe[i].peRed, 0};
  return TRUE;
}

// Expects RGB colours in the table, not the indexes of mode 1. The caller owns the palette and
// must delete it.
HPALETTE MakeDibPalette(const PackedDib* dib) {
  if (!dib || dib->header.biCompression == BI_BITFIELDS)
    return nullptr;
  DWORD entries = GetColorTableSize(dib) / 4;
  if (entries == 0 || entries > 256)
    return nullptr;
  std::vector<BYTE> block(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  // The version number GDI expects in a logical palette.
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(entries);
  const RGBQUAD* colors = GetDibColors(const_cast<PackedDib*>(dib));
  for (DWORD i = 0; i < entries; ++i)
    lp->palPalEntry[i] = PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
  return CreatePalette(lp);
}

void MatchSystemPalette(HDC screen, HPALETTE palette) {
  if (!screen || !palette || !(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE))
    return;
  int size = GetDeviceCaps(screen, SIZEPALETTE);
  if (size <= 0 || size > 256)
    return;
  // The palette is realized first so that the system palette read next already reflects it.
  SelectPalette(screen, palette, FALSE);
  RealizePalette(screen);
  PALETTEENTRY pe[256] = {};
  GetSystemPaletteEntries(screen, 0, UINT(size), pe);
  // Half of the reserved colours lie at each end: with 20 reserved of 256, entries 0 to 9 and 246
  // to 255 get no flag.
  int reserved = GetDeviceCaps(screen, NUMRESERVED) / 2;
  for (int i = 0; i < size; ++i)
    pe[i].peFlags = (i < reserved || i >= size - reserved) ? 0 : PC_NOCOLLAPSE;
  // The palette may have fewer entries than the device, so it must grow before they are set.
  ResizePalette(palette, UINT(size));
  SetPaletteEntries(palette, 0, UINT(size), pe);
}

namespace {

// A new 8-bit image of the given size with the header and colour table of the source.
PackedDib* NewLike(const PackedDib* src, LONG width, LONG height) {
  if (!src || src->header.biBitCount != 8 || src->header.biCompression != BI_RGB)
    return nullptr;
  DWORD table = GetColorTableSize(src);
  // Both sides are rounded up to 4, so the room is enough for the image lying or standing: 5 x 3
  // gets 32 bytes, while 5 x 3 needs 24 and 3 x 5 needs 20.
  SIZE_T room = SIZE_T((src->header.biWidth + 3) & ~3) * SIZE_T((src->header.biHeight + 3) & ~3);
  PackedDib* dib = AllocDib(sizeof(BITMAPINFOHEADER) + table + room);
  if (!dib)
    return nullptr;
  std::memcpy(dib, src, sizeof(BITMAPINFOHEADER) + table);
  dib->header.biWidth = width;
  dib->header.biHeight = height;
  dib->header.biSizeImage = DibStride(width, 8) * DWORD(height);
  return dib;
}

// Copies pixels by screen position: the new (x, y) takes the old pixel that `from` names.
template <typename From>
void CopyByScreen(const PackedDib* src, PackedDib* dst, From from) {
  const LONG w = dst->header.biWidth, h = dst->header.biHeight, oh = src->header.biHeight;
  const DWORD sstride = DibStride(src->header.biWidth, 8), dstride = DibStride(w, 8);
  const BYTE* sp = GetDibPixels(src);
  BYTE* dp = GetDibPixels(dst);
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      LONG ox, oy;
      from(x, y, ox, oy);
      // Both images are stored bottom up, so each screen row is turned into a stored row from its
      // own image's height.
      dp[SIZE_T(h - 1 - y) * dstride + x] = sp[SIZE_T(oh - 1 - oy) * sstride + ox];
    }
}

}  // namespace

PackedDib* RotateDib(PackedDib* dib, int mode) {
  // Any other mode returns the very same pointer, so a caller must compare before freeing both
  // source and result.
  if (mode != 1 && mode != 2)
    return dib;
  if (!dib)
    return nullptr;
  const LONG oh = dib->header.biHeight;
  PackedDib* out = NewLike(dib, dib->header.biHeight, dib->header.biWidth);
  if (out)
    CopyByScreen(dib, out, [oh](LONG x, LONG y, LONG& ox, LONG& oy) {
      // A quarter turn clockwise: in an image 10 high, the new top left pixel comes from old (0,
      // 9), the bottom left one.
      ox = y;
      oy = oh - 1 - x;
    });
  return out;
}

PackedDib* MirrorDib(const PackedDib* dib) {
  if (!dib)
    return nullptr;
  const LONG w = dib->header.biWidth;
  PackedDib* out = NewLike(dib, w, dib->header.biHeight);
  if (out)
    CopyByScreen(dib, out, [w](LONG x, LONG y, LONG& ox, LONG& oy) {
      // Swaps left and right: at a width of 28, new column 0 takes old column 27.
      ox = w - 1 - x;
      oy = y;
    });
  return out;
}

PackedDib* FlipDib(const PackedDib* dib) {
  if (!dib)
    return nullptr;
  const LONG h = dib->header.biHeight;
  PackedDib* out = NewLike(dib, dib->header.biWidth, h);
  if (out)
    CopyByScreen(dib, out, [h](LONG x, LONG y, LONG& ox, LONG& oy) {
      ox = x;
      // Swaps top and bottom; columns stay in place.
      oy = h - 1 - y;
    });
  return out;
}

// Writes no end codes and does not check the room in out. The output needs at most 2 bytes per
// input byte, which CompressDibRLE8 provides for.
SIZE_T EncodeRunRLE8(const BYTE* bytes, SIZE_T n, BYTE* out) {
  BYTE* p = out;
  SIZE_T i = 0;
  while (i < n) {
    SIZE_T rem = n - i;
    SIZE_T limit = rem < 255 ? rem : 255;
    SIZE_T count = 1;
    while (count < limit && bytes[i + count] == bytes[i])
      ++count;
    // Literal runs must hold at least 3 pixels, since counts 0, 1 and 2 after a zero are the
    // escape codes. One or two differing pixels left over therefore become runs of 1.
    if (rem < 3 || count > 1) {
      *p++ = BYTE(count);
      *p++ = bytes[i];
      i += count;
      continue;
    }
    SIZE_T len = 3;
    while (len < limit) {
      SIZE_T q = i + len;
      // Literals stop before three equal bytes, which are shorter as a run: 1 2 3 4 4 4 becomes 0
      // 3 1 2 3 0, then 3 4.
      if (q + 2 < n && bytes[q] == bytes[q + 1] && bytes[q] == bytes[q + 2])
        break;
      ++len;
    }
    *p++ = 0;
    *p++ = BYTE(len);
    std::memcpy(p, bytes + i, len);
    p += len;
    if (len & 1)
      *p++ = 0;
    i += len;
  }
  return SIZE_T(p - out);
}

// Transparent pixels are written in no run but stepped over with deltas. A negative transparent
// value selects the first stored pixel's.
PackedDib* CompressDibRLE8(const PackedDib* dib, int transparent) {
  if (!dib || dib->header.biBitCount != 8 || dib->header.biCompression != BI_RGB)
    return nullptr;
  const LONG w = dib->header.biWidth, h = dib->header.biHeight;
  const DWORD stride = DibStride(w, 8);
  const BYTE* px = GetDibPixels(dib);
  const BYTE t = transparent < 0 ? px[0] : BYTE(transparent);
  // The stream grows as it is written: a lone visible pixel between transparent
  // ones costs a run and a delta, 6 bytes for 2 pixels, more than any fixed guess.
  std::vector<BYTE> s(2 * SIZE_T(stride) + 64);
  SIZE_T used = 0;
  // The pointer holds only until the next call, since growing the buffer may move it.
  auto room = [&](SIZE_T bytes) -> BYTE* {
    if (used + bytes > s.size())
      s.resize((used + bytes) * 2);
    return s.data() + used;
  };
  auto row = [&](LONG y) { return px + SIZE_T(y) * stride; };
  auto rowClear = [&](LONG y) {
    for (LONG x = 0; x < w; ++x)
      if (row(y)[x] != t)
        return false;
    return true;
  };
  auto put = [&](std::initializer_list<BYTE> bytes) {
    BYTE* p = room(bytes.size());
    for (BYTE b : bytes)
      *p++ = b;
    used += bytes.size();
  };
  auto move = [&](LONG dx, LONG dy) { put({0, 2, BYTE(dx), BYTE(dy)}); };
  auto delta = [&](LONG dx, LONG dy) {
    // A delta holds one byte per direction, so longer moves are split: 600 becomes 255, 255 and
    // 90.
    for (; dx >= 255; dx -= 255)
      move(255, 0);
    for (; dy >= 255; dy -= 255)
      move(0, 255);
    if (dx || dy)
      move(dx, dy);
  };
  // x and y are where a decoder of the stream would stand, and must be kept in step with every
  // code written.
  LONG x = 0, y = 0;
  while (y < h) {
    const BYTE* r = row(y);
    LONG e = x;
    while (e < w && r[e] == t)
      ++e;
    if (e == w) {
      LONG ny = y + 1;
      while (ny < h && rowClear(ny))
        ++ny;
      // Nothing visible is left, so the stream can end without stepping over the remaining rows.
      if (ny >= h)
        break;
      LONG x2 = 0;
      while (row(ny)[x2] == t)
        ++x2;
      LONG dy = ny - y;
      // Deltas cannot go left. An end-of-line code returns to column 0 and itself climbs one row:
      // from (20, 3) to (5, 6) it leads to (0, 4), and the delta is then (5, 2).
      if (x > x2) {
        put({0, 0});
        x = 0;
        --dy;
      }
      delta(x2 - x, dy);
      x = x2;
      y = ny;
    } else if (e > x) {
      delta(e - x, 0);
      x = e;
    } else {
      while (e < w && r[e] != t)
        ++e;
      // Only visible pixels reach the encoder, up to the next transparent one or the row's end.
      used += EncodeRunRLE8(r + x, SIZE_T(e - x), room(2 * SIZE_T(e - x) + 2));
      x = e;
    }
  }
  put({0, 1});
  const SIZE_T streamBytes = used;
  const DWORD table = GetColorTableSize(dib);
  PackedDib* out = AllocDib(sizeof(BITMAPINFOHEADER) + table + streamBytes);
  if (!out)
    return nullptr;
  // Size and colours carry over from the source; only the compression and the image size differ.
  std::memcpy(out, dib, sizeof(BITMAPINFOHEADER) + table);
  out->header.biCompression = BI_RLE8;
  out->header.biSizeImage = DWORD(streamBytes);
  std::memcpy(GetDibPixels(out), s.data(), streamBytes);
  return out;
}

