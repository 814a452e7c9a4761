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
