// Number labels and small text bitmaps in the label font.
#pragma once
#include <windows.h>

// A new bitmap (text length x average character width + 12 by the font
// height): the window's pixels from its top-left corner as background, a
// round rectangle in fill outlined in black, the text transparent at (6, -1).
// Null when the label font or the bitmap cannot be made.
HBITMAP MakeRoundLabelBitmap(HWND window, const char* text, COLORREF fill, COLORREF textColour);
