// The program's artwork, read back from resources/art/ by hand: every file
// that art.rc names exists and has the form its loader expects, every
// resource the program loads by name is there, and the pictures keep the
// rules the drawing code relies on (transparent corners, rail ink, frame
// layout, symmetry, track ends at the side midpoints).

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kResources = fs::path(KOLV_SOURCE_DIR) / "resources";

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& d, size_t at) { return uint16_t(d[at] | d[at + 1] << 8); }

// One uncompressed bitmap file, its pixels top row first.
struct Bmp {
  int width = 0, height = 0, bpp = 0;
  std::vector<std::array<uint8_t, 3>> table;  // red, green, blue
  std::vector<std::vector<int>> px;           // index (<= 8 bits) or 0xRRGGBB
  std::string error;

  int At(int x, int y) const { return px[y][x]; }
};

Bmp ParseDib(const std::vector<uint8_t>& d, size_t at, size_t pixel_at, int height_div) {
  Bmp b;
  if (d.size() < at + 40 || U32(d, at) != 40) { b.error = "no 40-byte info header"; return b; }
  b.width = int(U32(d, at + 4));
  int h = int(U32(d, at + 8));
  b.bpp = U16(d, at + 14);
  uint32_t compression = U32(d, at + 16);
  uint32_t used = U32(d, at + 32);
  if (U16(d, at + 12) != 1) { b.error = "planes not 1"; return b; }
  if (compression != 0) { b.error = "compressed"; return b; }
  if (h <= 0 || b.width <= 0) { b.error = "not a bottom-up picture"; return b; }
  b.height = h / height_div;
  if (b.bpp != 1 && b.bpp != 4 && b.bpp != 8 && b.bpp != 24) { b.error = "depth"; return b; }
  size_t colours = b.bpp <= 8 ? (used ? used : 1u << b.bpp) : 0;
  size_t tab = at + 40;
  if (d.size() < tab + 4 * colours) { b.error = "short colour table"; return b; }
  for (size_t i = 0; i < colours; ++i) b.table.push_back({d[tab + 4 * i + 2], d[tab + 4 * i + 1], d[tab + 4 * i]});
  if (pixel_at == 0) pixel_at = tab + 4 * colours;
  size_t stride = ((size_t(b.width) * b.bpp + 31) / 32) * 4;
  if (d.size() < pixel_at + stride * b.height) { b.error = "short pixel data"; return b; }
  b.px.assign(b.height, std::vector<int>(b.width));
  for (int y = 0; y < b.height; ++y) {
    size_t row = pixel_at + stride * (b.height - 1 - y);
    for (int x = 0; x < b.width; ++x) {
      int v;
      switch (b.bpp) {
        case 1: v = (d[row + x / 8] >> (7 - x % 8)) & 1; break;
        case 4: v = (d[row + x / 2] >> (x % 2 ? 0 : 4)) & 15; break;
        case 8: v = d[row + x]; break;
        default: v = d[row + 3 * x + 2] << 16 | d[row + 3 * x + 1] << 8 | d[row + 3 * x];
      }
      if (b.bpp <= 8 && size_t(v) >= colours) { b.error = "pixel beyond the colour table"; return b; }
      b.px[y][x] = v;
    }
  }
  return b;
}

Bmp LoadBmp(const fs::path& p) {
  auto d = ReadAll(p);
  if (d.size() < 14 || d[0] != 'B' || d[1] != 'M') { Bmp b; b.error = "not a .bmp file"; return b; }
  if (U32(d, 2) != d.size()) { Bmp b; b.error = "file size field"; return b; }
  return ParseDib(d, 14, U32(d, 10), 1);
}

struct Entry { std::string kind, path; };

// NAME KIND "path" lines of art.rc; comments and blank lines skipped.
std::map<std::string, Entry> ReadScript() {
  std::map<std::string, Entry> out;
  std::ifstream f(kResources / "art" / "art.rc");
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    std::istringstream s(line);
    std::string name, kind, path;
    s >> name >> kind >> std::quoted(path);
    out[name] = {kind, path};
  }
  return out;
}

const std::map<std::string, Entry>& Script() {
  static const auto script = ReadScript();
  return script;
}

Bmp Resource(const std::string& name) {
  auto it = Script().find(name);
  if (it == Script().end()) { Bmp b; b.error = "not in art.rc"; return b; }
  return LoadBmp(kResources / it->second.path);
}

// The shared 16-colour table, and the 8-bit indices it is widened to.
const std::array<std::array<uint8_t, 3>, 16> kBase16 = {{
    {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
    {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}}};
bool SharedIndex(int v) { return v <= 7 || v >= 248; }

// Element types: bitmap names of states 0..2, the sides joined at
// orientation 0 (bit s = side s), the buffer side of an end of track, and
// whether the symbol must look the same turned half round.
struct Element {
  int type;
  std::array<std::string, 3> names;  // empty: no bitmap
  unsigned sides;
  int buffer;
  bool symmetric;
};
constexpr unsigned H = 0b1010, V = 0b0101, TR = 0b0011, BL = 0b1100, ALL = 0b1111, NONE = 0;

std::vector<Element> Elements() {
  std::vector<Element> e = {
      {0, {"MRKNULLBMP", "", ""}, NONE, -1, false},
      {1, {"MRKENDBMP"}, H, 1, false},
      {2, {"MRKSTRBMP"}, H, -1, true},
      {3, {"MN0SIGBMP", "MN0SIGGBMP", "MN0SIGRBMP"}, H, -1, false},
      {4, {"MRKCROSBMP", "", ""}, ALL, -1, true},
      {5, {"MRKCROSPBMP"}, ALL, -1, true},
      {6, {"MRKCRVBMP"}, TR, -1, false},
      {7, {"MRKSWIBMP", "MRKSWIGBMP", "MRKSWIRBMP"}, 0b1011, -1, false},
      {8, {"MRKSWMBMP", "MRKSWMGBMP", "MRKSWMRBMP"}, 0b1110, -1, false},
      {9, {"MRKDSWIBMP", "MRKDSWIGBMP", "MRKDSWIRBMP"}, ALL, -1, false},
      {10, {"MRKDETBMP"}, H, -1, false},
      {11, {"MRKLCOPBMP", "MRKLCOPBMP", "MRKLCCLBMP"}, H, -1, true},
      {12, {"MRKLCDOPBMP", "MRKLCDOPBMP", "MRKLCDCLBMP"}, H, -1, false},
      {13, {"MRKLCCBMP"}, H, -1, true},
      {14, {"MRKDCRVBMP"}, ALL, -1, false},
      {15, {"MRKCEND1BMP"}, TR, 0, false},
      {16, {"MRKCEND2BMP"}, TR, 1, false},
      {17, {"MRKINDEVBMP", "MRKINDEVGBMP", "MRKINDEVRBMP"}, NONE, -1, false},
      {18, {"ML0SIGBMP", "ML0SIGGBMP", "ML0SIGRBMP"}, H, -1, false},
      {19, {"MN1SIGBMP", "MN1SIGGBMP", "MN1SIGRBMP"}, H, -1, false},
      {20, {"ML1SIGBMP", "ML1SIGGBMP", "ML1SIGRBMP"}, H, -1, false},
      {21, {"MN2SIGBMP", "MN2SIGGBMP", "MN2SIGRBMP"}, BL, -1, false},
      {22, {"ML2SIGBMP", "ML2SIGGBMP", "ML2SIGRBMP"}, TR, -1, false},
      {23, {"MN3SIGBMP", "MN3SIGGBMP", "MN3SIGRBMP"}, BL, -1, false},
      {24, {"ML3SIGBMP", "ML3SIGGBMP", "ML3SIGRBMP"}, TR, -1, false},
      {25, {"MRBRISTRBMP"}, H, -1, true},
      {26, {"MRBRICRVBMP"}, TR, -1, false},
      {27, {"MRSEPARBMP"}, H, -1, false},
      {28, {"MRTUNNELBMP"}, V, -1, false},
      {29, {"MOKCRVBMP"}, TR, -1, false},
      {42, {"MRSEPARDBMP"}, TR, -1, false},
      {43, {"MRSEPARCBMP"}, TR, -1, false},
      {44, {"MRKDETDBMP"}, TR, -1, false},
      {45, {"MRKDETCBMP"}, TR, -1, false},
      {46, {"MRKHORNBMP"}, H, -1, false},
      {47, {"MRKHORNDBMP"}, BL, -1, false},
      {48, {"MRKHORNEXTBMP"}, NONE, -1, false},
  };
  // the second set of signals, straight and on a curve
  for (int k = 0; k < 6; ++k) {
    std::string d = std::to_string(k);
    e.push_back({30 + k, {"MF" + d + "SIGBMP", "MF" + d + "SIGGBMP", "MF" + d + "SIGRBMP"}, H, -1, false});
    e.push_back({36 + k, {"MF" + d + "CSIGBMP", "MF" + d + "CSIGGBMP", "MF" + d + "CSIGRBMP"}, TR, -1, false});
  }
  // state 1 at orientation 2: drawn in that orientation
  e.push_back({7, {"", "MRKSWIGRBMP", ""}, 0b1110, -1, false});
  e.push_back({8, {"", "MRKSWMGRBMP", ""}, 0b1011, -1, false});
  return e;
}

// A shared-table 8-bit picture whose four corners all hold its ground.
void ExpectSharedImage(const std::string& name, const Bmp& b, int w, int h) {
  ASSERT_EQ(b.error, "") << name;
  EXPECT_EQ(b.width, w) << name;
  EXPECT_EQ(b.height, h) << name;
  EXPECT_EQ(b.width % 4, 0) << name << ": rows are read without padding";
  ASSERT_EQ(b.bpp, 8) << name;
  ASSERT_EQ(b.table.size(), 256u) << name;
  for (int i = 0; i < 256; ++i) ASSERT_EQ(b.table[i], kBase16[i % 16]) << name << " entry " << i;
  for (const auto& row : b.px)
    for (int v : row) ASSERT_TRUE(SharedIndex(v)) << name << " uses index " << v;
}

void ExpectCornersGround(const std::string& name, const Bmp& b, int x0, int y0, int x1, int y1, int ground) {
  EXPECT_EQ(b.At(x0, y0), ground) << name << " top-left";
  EXPECT_EQ(b.At(x1 - 1, y0), ground) << name << " top-right";
  EXPECT_EQ(b.At(x0, y1 - 1), ground) << name << " bottom-left";
  EXPECT_EQ(b.At(x1 - 1, y1 - 1), ground) << name << " bottom-right";
}

TEST(Art, EveryScriptEntryIsAReadableFileOfItsKind) {
  ASSERT_GT(Script().size(), 150u);
  for (const auto& [name, e] : Script()) {
    fs::path p = kResources / e.path;
    ASSERT_TRUE(fs::exists(p)) << name << ": " << e.path;
    auto d = ReadAll(p);
    if (e.kind == "BITMAP") {
      EXPECT_EQ(LoadBmp(p).error, "") << name;
    } else if (e.kind == "CURSOR" || e.kind == "ICON") {
      ASSERT_GE(d.size(), 22u) << name;
      EXPECT_EQ(U16(d, 0), 0) << name;
      EXPECT_EQ(U16(d, 2), e.kind == "CURSOR" ? 2 : 1) << name;
      int count = U16(d, 4);
      ASSERT_GE(count, 1) << name;
      bool has32 = false;
      for (int i = 0; i < count; ++i) {
        size_t ent = 6 + 16 * i;
        int w = d[ent] ? d[ent] : 256, h = d[ent + 1] ? d[ent + 1] : 256;
        uint32_t size = U32(d, ent + 8), off = U32(d, ent + 12);
        ASSERT_LE(size_t(off) + size, d.size()) << name;
        Bmp img = ParseDib(d, off, 0, 2);
        ASSERT_EQ(img.error, "") << name;
        EXPECT_EQ(img.width, w) << name;
        EXPECT_EQ(img.height, h) << name;
        // the AND mask follows the picture
        size_t pic = size_t(((w * img.bpp + 31) / 32) * 4) * h;
        size_t mask = size_t(((w + 31) / 32) * 4) * h;
        EXPECT_EQ(size, 40 + 4 * img.table.size() + pic + mask) << name;
        if (e.kind == "CURSOR") {
          EXPECT_EQ(img.bpp, 1) << name;
          EXPECT_LT(U16(d, ent + 4), w) << name << " hot spot x";
          EXPECT_LT(U16(d, ent + 6), h) << name << " hot spot y";
        }
        has32 = has32 || (w == 32 && h == 32);
      }
      EXPECT_TRUE(has32) << name << " has no 32 x 32 image";
    } else {
      ADD_FAILURE() << name << ": unknown kind " << e.kind;
    }
  }
}

TEST(Art, CursorsAndIconTheProgramLoads) {
  for (const char* name : {"ITINCUR", "HANDCUR", "HELPCUR", "INFOCUR", "WORKCUR", "SLOPECUR"}) {
    auto it = Script().find(name);
    ASSERT_NE(it, Script().end()) << name;
    EXPECT_EQ(it->second.kind, "CURSOR") << name;
  }
  auto it = Script().find("TrainIcon");
  ASSERT_NE(it, Script().end());
  EXPECT_EQ(it->second.kind, "ICON");
}

TEST(Art, DeviceBitmapsHaveTheirSizes) {
  const std::map<std::string, std::pair<int, int>> sizes = {
      {"SPEFBUT", {8, 8}}, {"DRKREDB", {8, 8}}, {"DRKGREENB", {8, 8}},
      {"ON_OFF_ON", {40, 70}}, {"ON_OFF_OFF", {40, 70}}, {"MRKBUTBMP", {79, 89}},
      {"MRKBUTPBMP", {79, 89}}, {"SLIDETRAF", {79, 89}}, {"MRKCTRLBMP", {106, 57}},
      {"TABRBMPGA", {64, 64}}, {"TABRBMPGD", {16, 16}}, {"TABRBMPPS", {40, 40}},
      {"TABRBMPW", {16, 16}}, {"TABRBMPGR", {16, 16}}, {"TABRBMPBL", {16, 16}},
      {"TABRBMPCR", {16, 16}}, {"BPATTERN", {126, 126}}};
  for (const auto& [name, wh] : sizes) {
    Bmp b = Resource(name);
    ASSERT_EQ(b.error, "") << name;
    EXPECT_EQ(b.width, wh.first) << name;
    EXPECT_EQ(b.height, wh.second) << name;
  }
  // The pattern is also written out as the program's own background file;
  // a true-colour file does not replace the program palette when read.
  EXPECT_EQ(Resource("BPATTERN").bpp, 24);
  Bmp start = Resource("STARTPICT");
  ASSERT_EQ(start.error, "");
  EXPECT_GE(start.width, 320);
  EXPECT_GE(start.height, 320);
  for (const char* f : {"kolvstart.bmp", "bpattern.bmp"})
    EXPECT_EQ(LoadBmp(kResources / "art" / "files" / f).error, "") << f;
}

TEST(Art, PaletteBitmapCarriesTheSharedTable) {
  Bmp b = Resource("MRKBANGBMP");
  ASSERT_EQ(b.error, "");
  ExpectSharedImage("MRKBANGBMP", b, b.width, b.height);
}

TEST(Art, ElementSymbolsFollowTheCatalogue) {
  const int ground = Resource("MRKSTRBMP").At(0, 27);
  EXPECT_TRUE(ground == 7 || ground == 253) << "the ground must be a colour no ink uses";
  std::set<std::string> seen;
  for (const Element& e : Elements()) {
    for (int state = 0; state < 3; ++state) {
      if (e.names[state].empty() || !seen.insert(e.names[state]).second) continue;
      const std::string name = e.names[state];
      Bmp b = Resource(name);
      ExpectSharedImage(name, b, 28, 28);
      if (!b.error.empty() || b.width != 28 || b.height != 28) continue;
      ExpectCornersGround(name, b, 0, 0, 28, 28, ground);
      // The track leaves the cell at the side midpoints (cell pixels 9 and
      // 10 of the edge) in the rail ink, exactly on the joined sides. A
      // tunnel's track runs into the hill at its tunnel side.
      for (int side = 0; side < 4; ++side) {
        bool joined = (e.sides >> side & 1) && side != e.buffer && !(e.type == 28 && side == 0);
        for (int k : {13, 14}) {
          int x = side == 1 ? 23 : side == 3 ? 4 : k;
          int y = side == 0 ? 4 : side == 2 ? 23 : k;
          if (joined) {
            EXPECT_EQ(b.At(x, y), 0) << name << " side " << side;
          } else {
            EXPECT_NE(b.At(x, y), 0) << name << " side " << side;
          }
        }
      }
      // Symbols overlap their neighbours by the 4-pixel margin: they keep it
      // clear, but for the empty symbol's dotted outline on the grid lines.
      if (e.type != 0) {
        for (int y = 0; y < 28; ++y)
          for (int x = 0; x < 28; ++x)
            if (x < 4 || x > 23 || y < 4 || y > 23) {
              ASSERT_EQ(b.At(x, y), ground) << name << " draws into its margin at " << x << "," << y;
            }
      }
      if (e.symmetric) {
        for (int y = 0; y < 28; ++y)
          for (int x = 0; x < 28; ++x)
            ASSERT_EQ(b.At(x, y), b.At(27 - x, 27 - y)) << name << " is not the same turned half round";
      }
    }
  }
  EXPECT_EQ(seen.size(), 101u);
}

TEST(Art, PlainTrackIsDrawnInTheRailInkOnly) {
  // The itinerary display recolours these symbols by keeping index 0 only.
  for (const char* name : {"MRKSTRBMP", "MRKCRVBMP", "MOKCRVBMP"}) {
    Bmp b = Resource(name);
    ASSERT_EQ(b.error, "") << name;
    int ground = b.At(0, 27), ink = 0;
    for (const auto& row : b.px)
      for (int v : row) {
        EXPECT_TRUE(v == ground || v == 0) << name << " holds index " << v;
        ink += v == 0;
      }
    EXPECT_GT(ink, 15) << name;
  }
  // The empty symbol is drawn into cells: it stays faint.
  Bmp null = Resource("MRKNULLBMP");
  ASSERT_EQ(null.error, "");
  for (const auto& row : null.px)
    for (int v : row) EXPECT_TRUE(v == null.At(0, 27) || v == 7) << "MRKNULLBMP holds index " << v;
}

TEST(Art, ArrowsAndSlopeMarksAreTransparentOverlays) {
  for (const char* name : {"POLSTRBMP", "POLCRV1BMP", "POLCRV2BMP", "POLDIAG1BMP", "POLDIAG2BMP",
                           "SLOPSTRBMP", "SLOPCRV1BMP", "SLOPCRV2BMP", "SLIDE_BUT"}) {
    Bmp b = Resource(name);
    bool button = std::string(name) == "SLIDE_BUT";
    ExpectSharedImage(name, b, button ? 16 : 28, button ? 13 : 28);
    if (!b.error.empty()) continue;
    int ground = b.At(0, b.height - 1);
    ExpectCornersGround(name, b, 0, 0, b.width, b.height, ground);
    int ink = 0;
    for (const auto& row : b.px)
      for (int v : row) ink += v != ground;
    EXPECT_GT(ink, 10) << name;
  }
}

TEST(Art, TunnelMasksAreTheSpecifiedPatterns) {
  struct Mask { const char* name; bool (*black)(int x, int y); int count; };
  const Mask masks[] = {
      {"FUZZSTR0BMP", [](int x, int y) { return (x + y) % 2 == 0; }, 200},
      {"FUZZCRV0BMP", [](int x, int y) { return x >= y && (x + y) % 2 == 0; }, 110},
      {"FUZZCRV1BMP", [](int x, int y) { return x + y >= 19 && (x + y) % 2 == 1; }, 110},
      {"FUZZCRV2BMP", [](int x, int y) { return x <= y && (x + y) % 2 == 0; }, 110},
      {"FUZZCRV3BMP", [](int x, int y) { return x + y <= 19 && (x + y) % 2 == 1; }, 110},
      {"FUZZBRI0BMP", [](int x, int y) { return (y <= 3 || y >= 16) && (x + y) % 2 == 0; }, 80},
      {"FUZZBRI1BMP", [](int x, int y) { return (x <= 3 || x >= 16) && (x + y) % 2 == 0; }, 80},
  };
  for (const Mask& m : masks) {
    Bmp b = Resource(m.name);
    ASSERT_EQ(b.error, "") << m.name;
    ASSERT_EQ(b.bpp, 1) << m.name;
    ASSERT_EQ(b.width, 20) << m.name;
    ASSERT_EQ(b.height, 20) << m.name;
    ASSERT_EQ(b.table.size(), 2u);
    EXPECT_EQ(b.table[0], kBase16[0]) << m.name;
    EXPECT_EQ(b.table[1], kBase16[15]) << m.name;
    int black = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        EXPECT_EQ(b.At(x, y) == 0, m.black(x, y)) << m.name << " at " << x << "," << y;
        black += b.At(x, y) == 0;
      }
    EXPECT_EQ(black, m.count) << m.name;
  }
}

TEST(Art, SpriteSheetsHoldFiveFramesWithTheirInks) {
  // (left, top, right, bottom): columns, and rows counted from the bottom
  const int frames[5][4] = {{0, 5, 18, 15}, {20, 4, 37, 16}, {41, 3, 58, 17}, {62, 2, 79, 17}, {82, 2, 98, 18}};
  const std::set<int> recolour_targets = {0, 1, 2, 3, 4, 5, 6, 248, 249, 250, 251, 252, 254, 255};
  for (const char* name : {"LSTEAMBMP", "LDIESBMP", "LELECTBMP", "LRCARBMP", "WCARBMP", "WTRUCKBMP",
                           "WTANKBMP", "LTGVBMP", "WTGVBMP", "WLTGVBMP"}) {
    Bmp b = Resource(name);
    ExpectSharedImage(name, b, 100, 20);
    if (!b.error.empty()) continue;
    int ground = b.At(0, 19);
    EXPECT_EQ(recolour_targets.count(ground), 0u) << name << ": recoloured ink would vanish";
    for (const auto& f : frames) {
      int x0 = f[0], x1 = f[2], y0 = 20 - f[3], y1 = 20 - f[1];
      ExpectCornersGround(name, b, x0, y0, x1, y1, ground);
      int main = 0, high = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          main += b.At(x, y) == 2;
          high += b.At(x, y) == 250;
        }
      EXPECT_GT(main, 8) << name << " frame at " << x0 << ": no main colour ink";
      EXPECT_GT(high, 4) << name << " frame at " << x0 << ": no highlight ink";
    }
    // nothing is drawn outside the frames, where no image is cut
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 100; ++x) {
        bool inside = false;
        for (const auto& f : frames) inside = inside || (x >= f[0] && x < f[2] && y >= 20 - f[3] && y < 20 - f[1]);
        if (!inside) {
          EXPECT_EQ(b.At(x, y), ground) << name << " at " << x << "," << y;
        }
      }
  }
  Bmp halo = Resource("HALO_BMP");
  ExpectSharedImage("HALO_BMP", halo, 16, 16);
  if (halo.error.empty()) {
    int ground = halo.At(0, 15), ring = 0;
    ExpectCornersGround("HALO_BMP", halo, 0, 0, 16, 16, ground);
    for (const auto& row : halo.px)
      for (int v : row) {
        EXPECT_TRUE(v == ground || v == 250) << "HALO_BMP holds index " << v;
        ring += v == 250;
      }
    EXPECT_GT(ring, 30);
  }
}

}  // namespace
