#include "display/graphics.h"

SpriteHeader SpriteDibHeader = {};

HFONT LabelFont = nullptr;

HFONT CreateLabelFont() {
  if (LabelFont) return LabelFont;
  LOGFONTA lf{};
  lf.lfHeight = 14;
  lf.lfWidth = 7;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfOutPrecision = OUT_RASTER_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = FIXED_PITCH;
  lstrcpyA(lf.lfFaceName, "Courier New");
  LabelFont = CreateFontIndirectA(&lf);
  return LabelFont;
}
