// Fonts through FreeType and fontconfig, and drawing text into a DC.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdi/draw.h"

namespace plat::gdi {

// Anti-aliasing of text: Auto smooths fonts of a cell height of 20 pixels
// and more and draws smaller ones crisp (hinted, one bit per pixel);
// the font's lfQuality (ANTIALIASED_QUALITY, NONANTIALIASED_QUALITY) wins.
// The environment's KOLV_TEXT_AA (0 off, 1 on) sets the starting mode.
enum class TextAntialias { Auto, Off, On };
void set_text_antialias(TextAntialias mode);

struct Glyph {
  bool loaded = false;
  int width = 0, rows = 0;
  int left = 0, top = 0;  // from the pen position on the baseline
  int advance = 0;
  std::vector<uint8_t> coverage;  // width x rows, 0..255
};

// A font realised at its requested size. The reported metrics are exact:
// tmHeight is the requested cell height (or the face's for a requested
// character height), tmAveCharWidth the requested width, and a fixed-pitch
// face advances every character by that width.
struct FontFace {
  std::string face_name;  // as GetTextFaceA gives it
  std::string file;
  int height = 0, ascent = 0, descent = 0, internal_leading = 0;
  int ave_width = 0, max_width = 0, weight = FW_NORMAL;
  bool fixed = false, italic = false, underline = false, strike = false, antialias = false;
  int family = FF_DONTCARE;
  void* ft_face = nullptr;  // FT_Face
  Glyph glyphs[256];
  ~FontFace();
  const Glyph& glyph(uint8_t c);
  int advance(uint8_t c) { return glyph(c).advance; }
};

// The DC's selected font, realised (never null). Under lock().
FontFace& dc_font(DC& dc);

// Windows-1252 to Unicode.
uint32_t cp1252_to_unicode(uint8_t c);

}  // namespace plat::gdi
