// The off-screen layers of the layout picture.
#pragma once
#include <windows.h>

struct OffscreenLayer {
  HDC dc;                  // memory DC compatible with the main window
  HBITMAP bitmap;          // GridWidth x 20 by GridHeight x 20 pixels
  HGDIOBJ replacedBitmap;  // the bitmap the DC held before, put back on release
};

extern OffscreenLayer BaseLayer;   // background and grid
extern OffscreenLayer LabelLayer;  // the base plus number labels
extern OffscreenLayer ImageLayer;  // the labels plus symbols and marks

// Puts back the bitmap the layer's DC held, deletes the DC and the bitmap, clears the record.
void ReleaseOffscreenLayer(OffscreenLayer& layer);
void ReleaseLayoutLayers();

// Makes the three off-screen layers of the (clamped) layout size, compatible with
// `windowDC`, and puts them in place of the old ones. Answers 0, or the id of the
// failure's text (133 no bitmap, 134 no memory DC); on failure the old layers stay.
int CreateLayoutLayers(HDC windowDC);
// The layers compatible with the window. A failure keeps the layers there are; when
// there were none yet (at start) it ends the program after the message box.
int CreateLayoutBitmaps(HWND window);
// The "Fatal Error" box of a text id, set by the message boxes' module.
extern void (*LayerFailureBox)(UINT textId);
