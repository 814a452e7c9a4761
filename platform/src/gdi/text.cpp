// Fonts and text: face mapping through fontconfig, rendering with FreeType,
// metrics scaled to the requested size.
#include "gdi/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <strings.h>

namespace plat::gdi {
namespace {

TextAntialias aa_from_env() {
  const char* v = getenv("KOLV_TEXT_AA");
  if (!v || !*v) return TextAntialias::Auto;
  if (*v == '0') return TextAntialias::Off;
  if (*v == '1') return TextAntialias::On;
  return TextAntialias::Auto;
}
std::atomic<TextAntialias> g_aa{aa_from_env()};

FT_Library ft() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

std::string lower(const char* s) {
  std::string r(s ? s : "");
  for (auto& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

struct Mapped {
  std::string family;    // asked of fontconfig
  std::string reported;  // GetTextFaceA
  bool fixed;
  int ff;
};

// The platform's face names to installed faces of the same metrics.
Mapped map_face(const LOGFONTA& lf) {
  std::string name(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  std::string n = lower(name.c_str());
  static const char* mono[] = {"courier new", "courier", "fixedsys", "terminal", "lucida console", "consolas"};
  static const char* sans[] = {"arial", "helvetica", "ms sans serif", "ms shell dlg", "ms shell dlg 2", "tahoma",
                               "system", "microsoft sans serif", "segoe ui", "verdana", "small fonts"};
  static const char* serif[] = {"times new roman", "times", "ms serif"};
  for (const char* m : mono)
    if (n == m) return {"Liberation Mono", name, true, FF_MODERN};
  for (const char* m : sans)
    if (n == m) return {"Liberation Sans", name, false, FF_SWISS};
  for (const char* m : serif)
    if (n == m) return {"Liberation Serif", name, false, FF_ROMAN};
  bool fixed = (lf.lfPitchAndFamily & 3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN;
  if (n.empty()) {
    if (fixed) return {"Liberation Mono", "Courier New", true, FF_MODERN};
    if ((lf.lfPitchAndFamily & 0xF0) == FF_ROMAN) return {"Liberation Serif", "Times New Roman", false, FF_ROMAN};
    return {"Liberation Sans", "Arial", false, FF_SWISS};
  }
  // Any other name: what fontconfig finds for it.
  return {name, name, fixed, fixed ? FF_MODERN : FF_DONTCARE};
}

// Our own fontconfig configuration, let go at exit so that nothing of it
// outlives the process's last use.
struct FcHolder {
  FcConfig* config = FcInitLoadConfigAndFonts();
  ~FcHolder() {
    if (config) FcConfigDestroy(config);
    FcFini();
  }
};
FcConfig* fc_config() {
  static FcHolder h;
  return h.config;
}

bool match_file(const std::string& family, bool bold, bool italic, bool mono, std::string* file, int* index) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (mono) FcPatternAddInteger(p, FC_SPACING, FC_MONO);
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  FcConfig* cfg = fc_config();
  FcConfigSubstitute(cfg, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult r;
  FcPattern* m = FcFontMatch(cfg, p, &r);
  bool ok = false;
  if (m) {
    FcChar8* f = nullptr;
    int idx = 0;
    if (FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch) {
      FcPatternGetInteger(m, FC_INDEX, 0, &idx);
      *file = reinterpret_cast<const char*>(f);
      *index = idx;
      ok = true;
    }
    FcPatternDestroy(m);
  }
  FcPatternDestroy(p);
  return ok;
}

std::shared_ptr<FontFace> realise(const LOGFONTA& req) {
  // Sizes past any screen or page are cut down.
  LOGFONTA lf = req;
  lf.lfHeight = std::clamp<LONG>(lf.lfHeight, -1000, 1000);
  lf.lfWidth = std::clamp<LONG>(lf.lfWidth, 0, 1000);
  auto f = std::make_shared<FontFace>();
  Mapped m = map_face(lf);
  f->face_name = m.reported;
  f->fixed = m.fixed;
  f->family = m.ff;
  f->weight = lf.lfWeight ? int(lf.lfWeight) : FW_NORMAL;
  f->italic = lf.lfItalic;
  f->underline = lf.lfUnderline;
  f->strike = lf.lfStrikeOut;
  bool bold = f->weight >= FW_SEMIBOLD;

  // Font-unit metrics: the Windows ascent and descent and average width.
  double upem = 2048, asc = 1854, desc = 434, avg = 1100;
  FT_Face face = nullptr;
  std::string file;
  int index = 0;
  if (ft() && match_file(m.family, bold, f->italic, m.fixed, &file, &index) &&
      FT_New_Face(ft(), file.c_str(), index, &face) == 0) {
    f->file = file;
    f->ft_face = face;
    if (FT_IS_FIXED_WIDTH(face)) f->fixed = true;
    upem = face->units_per_EM ? face->units_per_EM : 2048;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
      asc = os2->usWinAscent;
      desc = os2->usWinDescent;
      if (os2->xAvgCharWidth > 0) avg = os2->xAvgCharWidth;
    } else {
      asc = face->ascender;
      desc = -face->descender;
      avg = face->max_advance_width / 2.0;
    }
    if (f->fixed) {
      FT_UInt gi = FT_Get_Char_Index(face, '0');
      if (gi && FT_Load_Glyph(face, gi, FT_LOAD_NO_SCALE) == 0) avg = double(face->glyph->advance.x);
    }
  }

  // Requested sizes: a positive height is the cell, a negative one the em.
  double em;
  if (lf.lfHeight > 0) {
    f->height = lf.lfHeight;
    em = lf.lfHeight * upem / (asc + desc);
  } else if (lf.lfHeight < 0) {
    em = -double(lf.lfHeight);
    f->height = int(std::lround(em * (asc + desc) / upem));
  } else {
    f->height = 16;
    em = 16 * upem / (asc + desc);
  }
  if (f->height < 1) f->height = 1;
  f->ascent = std::min(f->height, int(std::lround(asc * em / upem)));
  f->descent = f->height - f->ascent;
  f->internal_leading = std::max(0, f->height - int(std::lround(em)));
  double natural = avg * em / upem;
  double xem = em;
  if (lf.lfWidth > 0) {
    f->ave_width = lf.lfWidth;
    if (natural > 0) xem = em * lf.lfWidth / natural;
  } else {
    f->ave_width = std::max(1, int(std::lround(natural)));
  }

  TextAntialias mode = g_aa.load();
  if (lf.lfQuality == ANTIALIASED_QUALITY) f->antialias = true;
  else if (lf.lfQuality == NONANTIALIASED_QUALITY) f->antialias = false;
  else if (mode == TextAntialias::Auto) f->antialias = f->height >= 20;
  else f->antialias = mode == TextAntialias::On;

  if (face) FT_Set_Char_Size(face, FT_F26Dot6(std::lround(xem * 64)), FT_F26Dot6(std::lround(em * 64)), 72, 72);
  f->max_width = f->ave_width;
  if (!f->fixed)
    for (int c = 32; c < 256; ++c) f->max_width = std::max(f->max_width, f->advance(uint8_t(c)));
  return f;
}

std::string font_key(const LOGFONTA& lf) {
  char buf[160];
  snprintf(buf, sizeof buf, "%d/%d/%d/%d/%d/%d/%d/%d/%.*s", int(lf.lfHeight), int(lf.lfWidth), int(lf.lfWeight),
           lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfQuality, lf.lfPitchAndFamily, LF_FACESIZE,
           lower(std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)).c_str()).c_str());
  return buf;
}

}  // namespace

void set_text_antialias(TextAntialias mode) {
  g_aa.store(mode);
  Guard g(lock());
  // Fonts realised from now on follow the new mode.
  for (auto& [v, o] : handles(Kind::Gdi).snapshot(gtype::Font)) {
    static_cast<Font*>(o.get())->face.reset();
    static_cast<Font*>(o.get())->page_face.reset();
  }
}

uint32_t cp1252_to_unicode(uint8_t c) {
  static const uint16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (c >= 0x80 && c < 0xA0) return high[c - 0x80];
  return c;
}

FontFace::~FontFace() {
  if (ft_face) FT_Done_Face(static_cast<FT_Face>(ft_face));
}

const Glyph& FontFace::glyph(uint8_t c) {
  Glyph& g = glyphs[c];
  if (g.loaded) return g;
  g.loaded = true;
  g.advance = ave_width;
  auto face = static_cast<FT_Face>(ft_face);
  if (!face) return g;
  FT_Int32 flags = FT_LOAD_RENDER | (antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
  if (FT_Load_Char(face, cp1252_to_unicode(c), flags) != 0) return g;
  FT_GlyphSlot s = face->glyph;
  if (!fixed) g.advance = int((s->advance.x + 32) >> 6);
  const FT_Bitmap& b = s->bitmap;
  g.width = int(b.width);
  g.rows = int(b.rows);
  g.left = s->bitmap_left;
  g.top = s->bitmap_top;
  g.coverage.assign(size_t(g.width) * g.rows, 0);
  for (int y = 0; y < g.rows; ++y) {
    const uint8_t* row = b.buffer + ptrdiff_t(y) * b.pitch;
    for (int x = 0; x < g.width; ++x) {
      uint8_t v = b.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : row[x];
      g.coverage[size_t(y) * g.width + x] = v;
    }
  }
  return g;
}

FontFace& dc_font(DC& dc) {
  static std::map<std::string, std::shared_ptr<FontFace>> cache;
  Font* font = dc.st.font.obj.get();
  std::shared_ptr<Font> fallback;
  if (!font) {
    fallback = get<Font>(stock(SYSTEM_FONT));
    font = fallback.get();
  }
  auto realised = [&](const LOGFONTA& lf) {
    std::string key = font_key(lf);
    auto it = cache.find(key);
    if (it == cache.end()) {
      if (cache.size() >= 64) {
        // Let go of faces no font object holds any more.
        for (auto c = cache.begin(); c != cache.end();) c = c->second.use_count() == 1 ? cache.erase(c) : std::next(c);
      }
      it = cache.emplace(key, realise(lf)).first;
    }
    return it->second;
  };
  // The default height is 12 points: 16 pixels on the screen, more on a printer.
  if (dc.kind == DcKind::Page && dc.device && font->lf.lfHeight == 0 && dc.device->dpi_y != 96) {
    if (!font->page_face || font->page_face_dpi != dc.device->dpi_y) {
      LOGFONTA lf = font->lf;
      lf.lfHeight = std::max(1, 16 * dc.device->dpi_y / 96);
      font->page_face = realised(lf);
      font->page_face_dpi = dc.device->dpi_y;
    }
    return *font->page_face;
  }
  if (!font->face) font->face = realised(font->lf);
  return *font->face;
}

}  // namespace plat::gdi

using namespace plat;
using namespace plat::gdi;

namespace {

// Draws a run of characters with its top-left cell corner at (x, top) in
// surface coordinates; dx (may be null) gives each character's advance.
// underline_at (-1: none) underlines one character (a mnemonic).
int run_width(FontFace& f, const char* s, int n, const int* dx, int extra) {
  int w = 0;
  for (int i = 0; i < n; ++i) w += dx ? dx[i] : f.advance(uint8_t(s[i])) + extra;
  return w;
}

void draw_run(Session& ses, FontFace& f, const char* s, int n, int x, int top, const int* dx, int underline_at) {
  Target& t = ses.t();
  DC& dc = ses.dc();
  if (!t.valid) return;
  uint32_t color = color_for(t, dc, dc.st.text);
  int extra = dc.st.char_extra;
  int width = run_width(f, s, n, dx, extra);
  if (dc.st.bk_mode == OPAQUE)
    fill_rect(ses, RECT{x, top, x + width, top + f.height}, Paint::solid(color_for(t, dc, dc.st.bk)), 0xF0);
  int base = top + f.ascent;
  RECT touched{x, top, x + width, top + f.height};
  const auto& clip = t.clip.rects();
  int pen = x;
  for (int i = 0; i < n; ++i) {
    const Glyph& g = f.glyph(uint8_t(s[i]));
    int gx = pen + g.left, gy = base - g.top;
    RECT gr{gx, gy, gx + g.width, gy + g.rows};
    for (const RECT& c : clip) {
      RECT r = rect_intersect(c, gr);
      if (rect_empty(r)) continue;
      for (int y = r.top; y < r.bottom; ++y) {
        uint32_t* d = t.s.row(y);
        const uint8_t* cov = &g.coverage[size_t(y - gy) * g.width];
        for (int xx = r.left; xx < r.right; ++xx) {
          unsigned a = cov[xx - gx];
          if (!a) continue;
          if (a == 255 || t.s.mono) {
            if (a >= 128) d[xx] = color;
            continue;
          }
          uint32_t o = d[xx], v = 0;
          for (int sh = 0; sh <= 16; sh += 8) {
            unsigned cc = (color >> sh) & 0xFF, dd = (o >> sh) & 0xFF;
            v |= ((cc * a + dd * (255 - a) + 127) / 255) << sh;
          }
          d[xx] = v;
        }
      }
    }
    touched.left = std::min<LONG>(touched.left, gr.left);
    touched.right = std::max<LONG>(touched.right, gr.right);
    touched.top = std::min<LONG>(touched.top, gr.top);
    touched.bottom = std::max<LONG>(touched.bottom, gr.bottom);
    int adv = dx ? dx[i] : g.advance + extra;
    if (i == underline_at)
      fill_rect(ses, RECT{pen, base + 1, pen + g.advance, base + 2}, Paint::solid(color), 0xF0);
    pen += adv;
  }
  if (f.underline) {
    int uy = std::min(base + 1 + f.descent / 3, top + f.height - 1);
    fill_rect(ses, RECT{x, uy, x + width, uy + 1}, Paint::solid(color), 0xF0);
  }
  if (f.strike) {
    int sy = base - f.ascent / 3;
    fill_rect(ses, RECT{x, sy, x + width, sy + 1}, Paint::solid(color), 0xF0);
  }
  ses.touched(rect_intersect(touched, t.clip.bounds()));
}

// Where a run of the given width starts, by the DC's alignment.
void aligned_origin(DC& dc, FontFace& f, int x, int y, int width, int* left, int* top) {
  UINT a = dc.st.align;
  if (a & TA_UPDATECP) {
    x = dc.st.pos.x;
    y = dc.st.pos.y;
  }
  switch (a & TA_CENTER) {
    case TA_CENTER: *left = x - width / 2; break;
    case TA_RIGHT: *left = x - width; break;
    default: *left = x; break;
  }
  switch (a & TA_BASELINE) {
    case TA_BASELINE: *top = y - f.ascent; break;
    case TA_BOTTOM: *top = y - f.height; break;
    default: *top = y; break;
  }
  if (a & TA_UPDATECP) {
    // The current position moves past the text, except for centred text.
    if ((a & TA_CENTER) == TA_RIGHT) dc.st.pos.x = x - width;
    else if ((a & TA_CENTER) == TA_LEFT) dc.st.pos.x = x + width;
  }
}

BOOL text_out(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR s, int n, const INT* dx) {
  if (n < 0 || (n > 0 && !s)) return FALSE;
  // On a page kept as a journal: the text and its place, drawn in each band.
  // Text that moves the current position is drawn at once (on a whole page).
  if (journaling(hdc)) {
    auto dc = get<DC>(hdc);
    bool moves = false;
    {
      Guard g(lock());
      moves = dc && (dc->st.align & TA_UPDATECP);
    }
    if (!moves) {
      std::string text(s ? s : "", size_t(n));
      std::vector<INT> steps(dx ? dx : nullptr, dx ? dx + n : nullptr);
      std::optional<RECT> box;
      if (rect) box = *rect;
      if (journal_call(hdc, [=](HDC h) {
            text_out(h, x, y, options, box ? &*box : nullptr, text.data(), int(text.size()),
                     steps.empty() ? nullptr : steps.data());
          }))
        return TRUE;
    }
  }
  Session ses(hdc);
  if (!ses.ok()) return FALSE;
  DC& dc = ses.dc();
  Target& t = ses.t();
  FontFace& f = dc_font(dc);
  RECT box{0, 0, 0, 0};
  if (rect) box = to_surface(dc, t, *rect);
  if (rect && (options & ETO_OPAQUE)) fill_rect(ses, box, Paint::solid(color_for(t, dc, dc.st.bk)), 0xF0);
  if (n == 0) return TRUE;
  int width = run_width(f, s, n, dx, dc.st.char_extra);
  int left, top;
  aligned_origin(dc, f, x, y, width, &left, &top);
  POINT o = to_surface(dc, t, left, top);
  if (rect && (options & ETO_CLIPPED)) t.clip &= box;
  draw_run(ses, f, s, n, o.x, o.y, dx, -1);
  return TRUE;
}

}  // namespace

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto f = std::make_shared<Font>();
  f->lf = *lf;
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return publish<Font, HFONT>(f);
}

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strike, DWORD charset, DWORD out_precision, DWORD clip_precision,
                         DWORD quality, DWORD pitch, LPCSTR face) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = BYTE(italic);
  lf.lfUnderline = BYTE(underline);
  lf.lfStrikeOut = BYTE(strike);
  lf.lfCharSet = BYTE(charset);
  lf.lfOutPrecision = BYTE(out_precision);
  lf.lfClipPrecision = BYTE(clip_precision);
  lf.lfQuality = BYTE(quality);
  lf.lfPitchAndFamily = BYTE(pitch);
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR s, int n) { return text_out(hdc, x, y, 0, nullptr, s, n, nullptr); }

BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR s, UINT n, const INT* dx) {
  return text_out(hdc, x, y, options, rect, s, int(n), dx);
}

BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR s, int n, LPSIZE out) {
  auto dc = get<DC>(hdc);
  if (!dc || !out || n < 0 || (n > 0 && !s)) return FALSE;
  Guard g(lock());
  FontFace& f = dc_font(*dc);
  out->cx = run_width(f, s, n, nullptr, dc->st.char_extra);
  out->cy = f.height;
  return TRUE;
}

BOOL WINAPI GetTextExtentPointA(HDC hdc, LPCSTR s, int n, LPSIZE out) { return GetTextExtentPoint32A(hdc, s, n, out); }

BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
  auto dc = get<DC>(hdc);
  if (!dc || !tm) return FALSE;
  Guard g(lock());
  FontFace& f = dc_font(*dc);
  *tm = TEXTMETRICA{};
  tm->tmHeight = f.height;
  tm->tmAscent = f.ascent;
  tm->tmDescent = f.descent;
  tm->tmInternalLeading = f.internal_leading;
  tm->tmExternalLeading = 0;
  tm->tmAveCharWidth = f.ave_width;
  tm->tmMaxCharWidth = f.max_width;
  tm->tmWeight = f.weight;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = f.italic;
  tm->tmUnderlined = f.underline;
  tm->tmStruckOut = f.strike;
  // Note the platform's inverted bit: TMPF_FIXED_PITCH set means variable.
  tm->tmPitchAndFamily = BYTE(TMPF_TRUETYPE | TMPF_VECTOR | (f.fixed ? 0 : TMPF_FIXED_PITCH) | f.family);
  tm->tmCharSet = ANSI_CHARSET;
  return TRUE;
}

int WINAPI GetTextFaceA(HDC hdc, int count, LPSTR out) {
  auto dc = get<DC>(hdc);
  if (!dc) return 0;
  Guard g(lock());
  const std::string& name = dc_font(*dc).face_name;
  if (!out) return int(name.size()) + 1;
  if (count <= 0) return 0;
  size_t n = std::min(name.size(), size_t(count - 1));
  std::memcpy(out, name.data(), n);
  out[n] = 0;
  return int(n);
}

BOOL WINAPI GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT out) {
  auto dc = get<DC>(hdc);
  if (!dc || !out || last < first || last > 255) return FALSE;
  Guard g(lock());
  FontFace& f = dc_font(*dc);
  for (UINT c = first; c <= last; ++c) out[c - first] = f.advance(uint8_t(c));
  return TRUE;
}

BOOL WINAPI GetCharWidthA(HDC hdc, UINT first, UINT last, LPINT out) { return GetCharWidth32A(hdc, first, last, out); }

// ---- DrawTextA ----

namespace {

struct Line {
  std::string text;
  int mnemonic = -1;  // index of the underlined character
};

// Removes prefix marks: "&&" is "&", "&x" underlines x.
Line strip_prefix(const std::string& s, bool prefix) {
  Line l;
  if (!prefix) {
    l.text = s;
    return l;
  }
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      ++i;
      if (s[i] != '&' && l.mnemonic < 0) l.mnemonic = int(l.text.size());
    } else if (s[i] == '&') {
      continue;
    }
    l.text += s[i];
  }
  return l;
}

std::string expand_tabs(const std::string& s, FontFace& f) {
  std::string out;
  int w = 0, stop = 8 * f.ave_width;
  for (char c : s) {
    if (c == '\t') {
      do {
        out += ' ';
        w += f.advance(' ');
      } while (stop > 0 && w % stop != 0 && f.advance(' ') > 0);
    } else {
      out += c;
      w += f.advance(uint8_t(c));
    }
  }
  return out;
}

int width_of(FontFace& f, const std::string& s, int extra) {
  return run_width(f, s.data(), int(s.size()), nullptr, extra);
}

// Splits text into lines by line ends and, with word breaks, by the width.
std::vector<std::string> layout(FontFace& f, const std::string& text, UINT fmt, int max_width, int extra) {
  std::vector<std::string> paras;
  if (fmt & DT_SINGLELINE) {
    std::string one;
    for (char c : text)
      if (c != '\r' && c != '\n') one += c;
    paras.push_back(one);
  } else {
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '\r' || c == '\n') {
        paras.push_back(cur);
        cur.clear();
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        cur += c;
      }
    }
    paras.push_back(cur);
  }
  if (!(fmt & DT_WORDBREAK) || (fmt & DT_SINGLELINE)) return paras;
  std::vector<std::string> lines;
  for (const std::string& p : paras) {
    std::string line;
    size_t i = 0;
    while (i <= p.size()) {
      // The next word with the blanks before it.
      size_t j = i;
      while (j < p.size() && p[j] == ' ') ++j;
      size_t k = j;
      while (k < p.size() && p[k] != ' ') ++k;
      if (j == p.size() && i == j) break;
      std::string piece = p.substr(i, k - i);
      // Width without the '&' marks, which take no room.
      if (!line.empty() && width_of(f, strip_prefix(line + piece, !(fmt & DT_NOPREFIX)).text, extra) > max_width) {
        lines.push_back(line);
        line = p.substr(j, k - j);
      } else {
        line += piece;
      }
      i = k;
      if (k >= p.size()) break;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

int WINAPI DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT fmt) {
  if (!rect || (!text && count != 0)) return 0;
  Session ses(hdc);
  if (!ses.ok()) return 0;
  DC& dc = ses.dc();
  FontFace& f = dc_font(dc);
  std::string s = count < 0 ? std::string(text) : std::string(text, size_t(count));
  if (fmt & DT_EXPANDTABS) s = expand_tabs(s, f);
  int extra = dc.st.char_extra;
  bool prefix = !(fmt & DT_NOPREFIX);
  std::vector<std::string> raw = layout(f, s, fmt, rect->right - rect->left, extra);
  std::vector<Line> lines;
  int maxw = 0;
  int room = rect->right - rect->left;
  for (auto& r : raw) {
    lines.push_back(strip_prefix(r, prefix));
    Line& l = lines.back();
    if (fmt & DT_HIDEPREFIX) l.mnemonic = -1;
    if ((fmt & DT_END_ELLIPSIS) && width_of(f, l.text, extra) > room) {
      // Cut the end to make room for "...".
      while (!l.text.empty() && width_of(f, l.text + "...", extra) > room) l.text.pop_back();
      if (l.mnemonic >= int(l.text.size())) l.mnemonic = -1;
      l.text += "...";
    }
    maxw = std::max(maxw, width_of(f, l.text, extra));
  }
  int lh = f.height;
  int total = lh * int(lines.size());
  if (fmt & DT_CALCRECT) {
    rect->right = rect->left + maxw;
    rect->bottom = rect->top + total;
    return total;
  }
  int top = rect->top;
  if (fmt & DT_SINGLELINE) {
    if (fmt & DT_VCENTER) top = rect->top + (rect->bottom - rect->top - lh) / 2;
    else if (fmt & DT_BOTTOM) top = rect->bottom - lh;
  }
  Target& t = ses.t();
  if (!(fmt & DT_NOCLIP)) t.clip &= to_surface(dc, t, *rect);
  int y = top;
  for (const Line& l : lines) {
    int w = width_of(f, l.text, extra);
    int x = rect->left;
    if (fmt & DT_CENTER) x = rect->left + (rect->right - rect->left - w) / 2;
    else if (fmt & DT_RIGHT) x = rect->right - w;
    POINT o = to_surface(dc, t, x, y);
    draw_run(ses, f, l.text.data(), int(l.text.size()), o.x, o.y, nullptr, l.mnemonic);
    y += lh;
  }
  if (fmt & (DT_VCENTER | DT_BOTTOM)) return y - rect->top;
  return total;
}
