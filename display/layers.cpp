#include "display/layers.h"

#include "display/dib.h"
#include "model/catalogue.h"

OffscreenLayer BaseLayer = {};
OffscreenLayer LabelLayer = {};
OffscreenLayer ImageLayer = {};

void ReleaseOffscreenLayer(OffscreenLayer& layer) {
  if (layer.dc) {
    SelectObject(layer.dc, layer.replacedBitmap);
    DeleteDC(layer.dc);
  }
  if (layer.bitmap)
    DeleteObject(layer.bitmap);
  layer = OffscreenLayer{};
}

void ReleaseLayoutLayers() {
  ReleaseOffscreenLayer(ImageLayer);
  ReleaseOffscreenLayer(BaseLayer);
  ReleaseOffscreenLayer(LabelLayer);
}

int CreateLayoutLayers(HDC windowDC) {
  ClampGridExtent();
  const int w = GridWidth * CELL_PIXELS, h = GridHeight * CELL_PIXELS;
  OffscreenLayer fresh[3] = {};  // image, base, label
  int failure = 0;
  for (int i = 0; i < 3 && !failure; ++i) {
    OffscreenLayer& l = fresh[i];
    if (i == 0) {  // the image layer makes its bitmap first, the others their DC
      l.bitmap = CreateCompatibleBitmap(windowDC, w, h);
      l.dc = l.bitmap ? CreateCompatibleDC(windowDC) : nullptr;
    } else {
      l.dc = CreateCompatibleDC(windowDC);
      l.bitmap = l.dc ? CreateCompatibleBitmap(windowDC, w, h) : nullptr;
    }
    if (!l.bitmap)
      failure = 133;
    else if (!l.dc)
      failure = 134;
  }
  if (failure) {
    for (OffscreenLayer& l : fresh)
      ReleaseOffscreenLayer(l);
    return failure;
  }
  OffscreenLayer* layers[3] = {&ImageLayer, &BaseLayer, &LabelLayer};
  for (int i = 0; i < 3; ++i) {
    OffscreenLayer& l = fresh[i];
    SetBkMode(l.dc, TRANSPARENT);
    if (ProgramPalette)
      SelectPalette(l.dc, ProgramPalette, FALSE);
    l.replacedBitmap = SelectObject(l.dc, l.bitmap);
    ReleaseOffscreenLayer(*layers[i]);
    *layers[i] = l;
  }
  return 0;
}

void (*LayerFailureBox)(UINT textId) = nullptr;

int CreateLayoutBitmaps(HWND window) {
  const bool atStart = ImageLayer.dc == nullptr;
  HDC dc = GetDC(window);
  int failure = dc ? CreateLayoutLayers(dc) : 134;
  if (dc)
    ReleaseDC(window, dc);
  if (failure) {
    TracePrintf("%s", failure == 133 ? "Cannot create memory bitmap" : "Cannot create memory Display Context");
    if (atStart) {
      if (LayerFailureBox)
        LayerFailureBox(UINT(failure));
      timeEndPeriod(1);
      ExitProcess(UINT(-1));
    }
  }
  return 0;
}
