// The operations on packed bitmaps that go through the GDI's device-independent calls.
#include "display/dib.h"

#include "display/graphics.h"
#include "model/catalogue.h"

HPALETTE ProgramPalette = nullptr;
BOOL PaletteDisplay = FALSE;

namespace {

bool IsPaletted(WORD bits) { return bits == 1 || bits == 4 || bits == 8; }

}  // namespace

// Calls GetDIBits twice: first without a pixel buffer to settle the image size, then into a block
// allocated to fit. A null or unreadable bitmap or a failed step gives null; otherwise the caller
// owns the block and releases it with FreeDib.
PackedDib* MakeDibFromBitmap(HBITMAP bitmap, HPALETTE palette) {
  BITMAP bm = {};
  if (!bitmap || GetObjectA(bitmap, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0)
    return nullptr;
  // Planar formats count too: 4 planes of 1 bit make 4 bits a pixel.
  WORD bits = WORD(bm.bmPlanes * bm.bmBitsPixel);
  HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (!dc)
    return nullptr;
  if (!palette)
    palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  HPALETTE old = SelectPalette(dc, palette, FALSE);
  RealizePalette(dc);

  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info = {};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = bm.bmWidth;
  info.header.biHeight = bm.bmHeight;
  info.header.biPlanes = 1;
  info.header.biBitCount = bits;
  info.header.biCompression = BI_RGB;
  PackedDib* dib = nullptr;
  if (GetDIBits(dc, bitmap, 0, UINT(bm.bmHeight), nullptr, reinterpret_cast<BITMAPINFO*>(&info),
                DIB_RGB_COLORS)) {
    // The size may come back as 0 for BI_RGB, so it is worked out from the padded rows: 10 pixels
    // at 8 bits take 12 bytes a row, times the height.
    if (info.header.biSizeImage == 0)
      info.header.biSizeImage = DibStride(bm.bmWidth, bits) * DWORD(bm.bmHeight);
    PackedDib probe{info.header};
    // 8 bits give 1 << 8 = 256 colours, 24 bits give 0. GetColorTableSize works from this header,
    // so it is set before the block is sized.
    probe.header.biClrUsed = IsPaletted(bits) ? 1u << bits : 0;
    DWORD table = GetColorTableSize(&probe);
    dib = AllocDib(sizeof(BITMAPINFOHEADER) + table + info.header.biSizeImage);
    if (dib) {
      // The header goes in first, because GetDibPixels has just the block itself to find the
      // pixels from.
      dib->header = probe.header;
      if (!GetDIBits(dc, bitmap, 0, UINT(bm.bmHeight), GetDibPixels(dib), reinterpret_cast<BITMAPINFO*>(dib),
                     DIB_RGB_COLORS)) {
        FreeDib(dib);
        dib = nullptr;
      } else {
        // GetDIBits may rewrite the header, but the block was laid out with these two values, so
        // they are put back.
        dib->header.biClrUsed = probe.header.biClrUsed;
        dib->header.biSizeImage = probe.header.biSizeImage;
      }
    }
  }
  SelectPalette(dc, old, FALSE);
  DeleteDC(dc);
  return dib;
}

// On a palette device the colour table is read as 16-bit indices into the palette selected in dc,
// so it must already be in that form; elsewhere it holds RGB colours.
void DrawPackedDib(HDC dc, int x, int y, const PackedDib* dib) {
  if (!dib)
    return;
  const BITMAPINFOHEADER& h = dib->header;
  SetDIBitsToDevice(dc, x, y, DWORD(h.biWidth), DWORD(h.biHeight), 0, 0, 0, UINT(h.biHeight), GetDibPixels(dib),
                    reinterpret_cast<const BITMAPINFO*>(dib), PaletteDisplay ? DIB_PAL_COLORS : DIB_RGB_COLORS);
}

void DrawCompactImage(HDC dc, int x, int y, const CompactImage* image) {
  if (!image)
    return;
  // The header is shared by the sprites, so its size fields are set before each draw. RLE8 data
  // has no fixed length, hence biSizeImage.
  BITMAPINFOHEADER& h = SpriteDibHeader.header;
  h.biWidth = image->width;
  h.biHeight = image->height;
  h.biSizeImage = image->dataSize;
  SetDIBitsToDevice(dc, x, y, image->width, image->height, 0, 0, 0, image->height, CompactData(image),
                    reinterpret_cast<const BITMAPINFO*>(&SpriteDibHeader),
                    PaletteDisplay ? DIB_PAL_COLORS : DIB_RGB_COLORS);
}

// Clips the rectangle to the screen: a left edge of -10 becomes 0. If nothing is left the result
// is null; otherwise the caller deletes the bitmap.
HBITMAP CaptureScreenRect(const RECT* rect) {
  if (!rect)
    return nullptr;
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (!screen)
    return nullptr;
  LONG left = rect->left < 0 ? 0 : rect->left;
  LONG top = rect->top < 0 ? 0 : rect->top;
  LONG right = rect->right, bottom = rect->bottom;
  LONG sw = GetDeviceCaps(screen, HORZRES), sh = GetDeviceCaps(screen, VERTRES);
  if (right > sw)
    right = sw;
  if (bottom > sh)
    bottom = sh;
  HBITMAP bitmap = nullptr;
  if (right > left && bottom > top) {
    bitmap = CreateCompatibleBitmap(screen, right - left, bottom - top);
    HDC mem = bitmap ? CreateCompatibleDC(screen) : nullptr;
    if (mem) {
      HGDIOBJ old = SelectObject(mem, bitmap);
      BitBlt(mem, 0, 0, right - left, bottom - top, screen, left, top, SRCCOPY);
      // GetDIBits needs a bitmap that is not selected into a DC, so it is taken out before being
      // returned.
      SelectObject(mem, old);
      DeleteDC(mem);
    }
  }
  DeleteDC(screen);
  return bitmap;
}

PackedDib* CaptureScreenDib(const RECT* rect) {
  HBITMAP bitmap = CaptureScreenRect(rect);
  if (!bitmap)
    return nullptr;
  PackedDib* dib = MakeDibFromBitmap(bitmap, ProgramPalette);
  DeleteObject(bitmap);
  return dib;
}

PackedDib* LoadElementDib(LPCSTR name) {
  PackedDib* dib = LoadDib(name, TRUE);
  // DrawPackedDib takes the table as palette indices on such a screen, so LoadSymbolPalette has to
  // run first to set both globals.
  if (dib && PaletteDisplay)
    SetDibColorTable(dib, ProgramPalette, 1);
  return dib;
}

void LoadSymbolPalette() {
  PackedDib* dib = LoadDib("MRKBANGBMP", TRUE);
  if (!dib)
    return;
  // The old palette goes after the resource has loaded, so a missing resource leaves it in place.
  if (ProgramPalette)
    DeleteObject(ProgramPalette);
  ProgramPalette = MakeDibPalette(dib);
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (screen) {
    MatchSystemPalette(screen, ProgramPalette);
    PaletteDisplay = (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) ? TRUE : FALSE;
    DeleteDC(screen);
  }
  FreeDib(dib);
}

void InstallCatalogueBitmaps() {
  CatalogueBitmaps.load = LoadElementDib;
  CatalogueBitmaps.turn = [](PackedDib* dib) { return RotateDib(dib, 1); };
  CatalogueBitmaps.release = FreeDib;
}
