// Graphic resources shared by the drawing code.
#pragma once
#include <windows.h>

// The header through which every train sprite image is drawn: an RLE8 header and
// the colour table of the sprite sheets.
struct SpriteHeader {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
};
extern SpriteHeader SpriteDibHeader;
