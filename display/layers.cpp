#include "display/layers.h"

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
