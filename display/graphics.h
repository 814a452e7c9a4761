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

// The label font: Courier New 7 x 14, fixed pitch. It draws number labels,
// grid numbers and hints.
extern HFONT LabelFont;
// Creates the label font (once); null when it cannot be made.
HFONT CreateLabelFont();
