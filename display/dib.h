// Device-independent bitmaps in one memory block, and the operations on them.
#pragma once
#include <windows.h>

#include <cstddef>

// The 40-byte info header, then the colour table, then the pixel rows bottom-up,
// each padded to 4 bytes (or an RLE8 stream), all in one block.
struct PackedDib {
  BITMAPINFOHEADER header;
};

// One train sprite image: an RLE8 stream drawn through the shared sprite header.
struct CompactImage {
  WORD width;
  WORD height;
  WORD dataSize;
  BYTE data[2];  // dataSize bytes in the block
};
inline const BYTE* CompactData(const CompactImage* image) {
  return reinterpret_cast<const BYTE*>(image) + offsetof(CompactImage, data);
}

DWORD DibStride(LONG width, WORD bits);
DWORD GetColorTableSize(const PackedDib* dib);
BYTE* GetDibPixels(PackedDib* dib);
const BYTE* GetDibPixels(const PackedDib* dib);
RGBQUAD* GetDibColors(PackedDib* dib);
SIZE_T PackedDibSize(const PackedDib* dib);  // header, colour table and image

PackedDib* AllocDib(SIZE_T bytes);
void FreeDib(PackedDib* dib);

// A bitmap read from memory: the form of a .bmp file (with its 14-byte file header)
// or of a bitmap resource (without). Anything that does not add up is refused (null).
PackedDib* DibFromMemory(const BYTE* data, SIZE_T size, BOOL widen);
PackedDib* LoadDib(LPCSTR name, BOOL widen);
BOOL SaveDib(const PackedDib* dib, LPCSTR path);
// The .bmp file form of a bitmap; returns the byte count, 0 when `out` is too small.
SIZE_T DibToFileBytes(const PackedDib* dib, BYTE* out, SIZE_T capacity);

BOOL SetDibColorTable(PackedDib* dib, HPALETTE palette, int mode);
HPALETTE MakeDibPalette(const PackedDib* dib);
void MatchSystemPalette(HDC screen, HPALETTE palette);
PackedDib* MakeDibFromBitmap(HBITMAP bitmap, HPALETTE palette);

PackedDib* RotateDib(PackedDib* dib, int mode);
PackedDib* MirrorDib(const PackedDib* dib);
PackedDib* FlipDib(const PackedDib* dib);
PackedDib* CompressDibRLE8(const PackedDib* dib, int transparent);
// Encodes n bytes as RLE8 runs into out (room for 2 n + 2 bytes); returns the bytes written.
SIZE_T EncodeRunRLE8(const BYTE* bytes, SIZE_T n, BYTE* out);

void DrawPackedDib(HDC dc, int x, int y, const PackedDib* dib);
void DrawCompactImage(HDC dc, int x, int y, const CompactImage* image);

HBITMAP CaptureScreenRect(const RECT* rect);
PackedDib* CaptureScreenDib(const RECT* rect);

// The program palette, built from the colour table of "MRKBANGBMP".
extern HPALETTE ProgramPalette;
extern BOOL PaletteDisplay;  // the screen is a palette device
// The program palette from the colour table of "MRKBANGBMP", realised on the screen.
void LoadSymbolPalette();
// One element bitmap from the resources, widened to 8 bits; null when it is missing.
PackedDib* LoadElementDib(LPCSTR name);
// Gives the element catalogue its bitmaps: loaded, turned and freed here.
void InstallCatalogueBitmaps();
