/*
 * Checks the element catalogue against tables written by hand: where each track element leads,
 * which bitmaps it has, the palette they use and the off-screen layers of the layout. Connections
 * and bitmaps are both looked up by type, state and orientation, and both are tested by turning
 * one orientation into the next. One fixture loads the connections alone, the other the whole
 * catalogue with its bitmaps. The palette, the palette display flag and the grid size are globals
 * shared by the tests, so a test that changes them puts them back at its end.
 */
#include "model/catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct CatalogueTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(AllocGlobalTables());
    LoadTrackConnections();
  }
  void TearDown() override { FreeGlobalTables(); }
};

// The place in the string is the side entered, the character there the side it leads out by, and
// '-' a closed side (255 in the table). "-3-1" thus reads: in by 1 out by 3, in by 3 out by 1,
// sides 0 and 2 closed.
std::string Exits(int type, int state, int orientation) {
  std::string s;
  for (int e = 0; e < 4; ++e) {
    BYTE x = TrackConnectionTable[type][state][orientation][e];
    s += x == 255 ? '-' : char('0' + x);
  }
  return s;
}

// Orientation-0 patterns, written from the element list, per state 0 / 1 / 2 ("" = closed).
const std::map<std::string, std::string> kPattern = {
    {"H", "-3-1"}, {"V", "2-0-"}, {"TR", "10--"}, {"BL", "--32"}, {"X", "2301"}, {"TRBL", "1032"},
    {"T7S", "13-1"}, {"T7T", "10-1"}, {"T8S", "-311"}, {"T8T", "-211"}, {"", "----"}};

// Each string is a key of kPattern, not an exit string itself. The lookup uses at(), so a misspelt
// key throws and fails the test.
struct Row { int type; const char* s0; const char* s1; const char* s2; };
const Row kRows[] = {
    {0, "", "", ""},      {1, "H", "", ""},     {2, "H", "", ""},        {3, "H", "H", "H"},
    {4, "X", "X", "X"},   {5, "X", "", ""},     {6, "TR", "", ""},       {7, "T7S", "T7S", "T7T"},
    {8, "T8S", "T8S", "T8T"}, {9, "X", "X", "TRBL"}, {10, "H", "", ""},  {11, "H", "H", "H"},
    {12, "H", "H", "H"},  {13, "H", "H", "H"},  {14, "TRBL", "", ""},    {15, "TR", "", ""},
    {16, "TR", "", ""},   {17, "", "", ""},     {18, "H", "H", "H"},     {19, "H", "H", "H"},
    {20, "H", "H", "H"},  {21, "BL", "BL", "BL"}, {22, "TR", "TR", "TR"}, {23, "BL", "BL", "BL"},
    {24, "TR", "TR", "TR"}, {25, "H", "", ""},  {26, "TR", "", ""},      {27, "H", "", ""},
    {28, "V", "", ""},    {29, "TR", "", ""},   {30, "H", "H", "H"},     {31, "H", "H", "H"},
    {32, "H", "H", "H"},  {33, "H", "H", "H"},  {34, "H", "H", "H"},     {35, "H", "H", "H"},
    {36, "TR", "TR", "TR"}, {37, "TR", "TR", "TR"}, {38, "TR", "TR", "TR"}, {39, "TR", "TR", "TR"},
    {40, "TR", "TR", "TR"}, {41, "TR", "TR", "TR"}, {42, "TR", "", ""},  {43, "TR", "", ""},
    {44, "TR", "", ""},   {45, "TR", "", ""},   {46, "H", "", ""},       {47, "BL", "", ""},
    {48, "", "", ""}};

TEST_F(CatalogueTest, OrientationZeroFollowsTheElementList) {
  for (const Row& r : kRows) {
    EXPECT_EQ(Exits(r.type, 0, 0), kPattern.at(r.s0)) << "type " << r.type;
    EXPECT_EQ(Exits(r.type, 1, 0), kPattern.at(r.s1)) << "type " << r.type;
    EXPECT_EQ(Exits(r.type, 2, 0), kPattern.at(r.s2)) << "type " << r.type;
  }
}

// These rules tie the other orientations to orientation 0, so the hand-written rows need to cover
// only that one.
TEST_F(CatalogueTest, InvariantsHoldForEveryEntry) {
  for (int t = 0; t < 64; ++t)
    for (int o = 0; o < 4; ++o) {
      EXPECT_EQ(Exits(t, 3, o), "----") << "state 3 of type " << t;
      if (t >= 49) {
        for (int s = 0; s < 3; ++s)
          EXPECT_EQ(Exits(t, s, o), "----") << "unused type " << t;
      }
      for (int s = 0; s < 4; ++s)
        for (int e = 0; e < 4; ++e) {
          BYTE x = TrackConnectionTable[t][s][o][e];
          BYTE turned = TrackConnectionTable[t][s][(o + 1) % 4][(e + 1) % 4];
          // A quarter turn moves the side entered and the side left by one each. The closed value
          // is tested first, because (255 + 1) % 4 would give 0, a real side. The wrap from
          // orientation 3 to 0 is checked as well.
          EXPECT_EQ(turned, x == 255 ? 255 : (x + 1) % 4) << t << " " << s << " " << o << " " << e;
        }
    }
}

TEST_F(CatalogueTest, TurnoutAndTurnedElements) {
  // Points at the right: steered by the state; the heels always lead to the points.
  EXPECT_EQ(Exits(7, 0, 0), "13-1");
  EXPECT_EQ(Exits(7, 1, 0), "13-1");
  EXPECT_EQ(Exits(7, 2, 0), "10-1");
  // Orientation 0 gives "10-1". One turn moves 0->1 to 1->2, 1->0 to 2->1 and 3->1 to 0->2, and
  // the closed side 2 becomes side 3: "221-".
  EXPECT_EQ(Exits(7, 2, 1), "221-");
  EXPECT_EQ(Exits(28, 0, 1), kPattern.at("H"));
  EXPECT_EQ(Exits(2, 0, 1), kPattern.at("V"));
  EXPECT_EQ(Exits(4, 1, 0), kPattern.at("X"));
  EXPECT_EQ(Exits(2, 1, 0), "----");  // plain track only passes in state 0
}

}  // namespace

#include "display/dib.h"
#include "test/test_gdi.h"

#include <cstring>
#include <string>

namespace {

struct CatalogueBitmaps : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(AllocGlobalTables());
    LoadElementCatalogue();
  }
  // The bitmaps go before the global tables, the reverse of the order in which SetUp made them.
  void TearDown() override {
    FreeElementBitmaps();
    FreeGlobalTables();
  }
};

// Compares the packed blocks byte by byte from the header on, so a difference in header or colours
// counts as much as one in the pixels. A null on either side is a mismatch, even when both are
// null.
bool SamePixels(const PackedDib* a, const PackedDib* b) {
  return a && b && PackedDibSize(a) == PackedDibSize(b) && std::memcmp(a, b, PackedDibSize(a)) == 0;
}

// Which states have a bitmap, per type; S for the symmetric ones, 0 for one bitmap in all four.
struct BitmapRow { int type; const char* states; char rule; };
// In states, a '1' marks a state with bitmaps. R means that each orientation is the one before it
// turned by a quarter; 9 means S in state 0 and R in states 1 and 2.
const BitmapRow kBitmapRows[] = {
    {0, "1..", '0'}, {1, "1..", 'R'}, {2, "1..", 'S'}, {3, "111", 'R'}, {4, "1..", 'S'}, {5, "1..", 'S'},
    {6, "1..", 'R'}, {7, "111", 'R'}, {8, "111", 'R'}, {9, "111", '9'}, {10, "1..", 'R'}, {11, "111", 'S'},
    {12, "111", 'R'}, {13, "111", 'S'}, {14, "1..", 'R'}, {15, "1..", 'R'}, {16, "1..", 'R'}, {17, "111", 'R'},
    {18, "111", 'R'}, {19, "111", 'R'}, {20, "111", 'R'}, {21, "111", 'R'}, {22, "111", 'R'}, {23, "111", 'R'},
    {24, "111", 'R'}, {25, "1..", 'S'}, {26, "1..", 'R'}, {27, "1..", 'R'}, {28, "1..", 'R'}, {29, "1..", 'R'},
    {30, "111", 'R'}, {31, "111", 'R'}, {32, "111", 'R'}, {33, "111", 'R'}, {34, "111", 'R'}, {35, "111", 'R'},
    {36, "111", 'R'}, {37, "111", 'R'}, {38, "111", 'R'}, {39, "111", 'R'}, {40, "111", 'R'}, {41, "111", 'R'},
    {42, "1..", 'R'}, {43, "1..", 'R'}, {44, "1..", 'R'}, {45, "1..", 'R'}, {46, "1..", 'R'}, {47, "1..", 'R'},
    {48, "1..", 'R'}};

TEST_F(CatalogueBitmaps, EveryElementHasItsBitmapsTurnedOrShared) {
  for (const BitmapRow& r : kBitmapRows)
    for (int s = 0; s < 4; ++s) {
      PackedDib* const* o = ElementBitmapTable[r.type][s];
      bool has = s < 3 && r.states[s] == '1';
      // Either all four orientations have a bitmap or none has. The check is fatal because the
      // lines below dereference these pointers.
      for (int k = 0; k < 4; ++k)
        ASSERT_EQ(o[k] != nullptr, has) << "type " << r.type << " state " << s << " orientation " << k;
      if (!has)
        continue;
      EXPECT_EQ(o[0]->header.biWidth, 28);
      EXPECT_EQ(o[0]->header.biBitCount, 8);
      char rule = r.rule == '9' ? (s == 0 ? 'S' : 'R') : r.rule;
      // Sharing is tested on the pointers: equal pixels in separate copies would not pass.
      if (rule == '0') {
        EXPECT_TRUE(o[1] == o[0] && o[2] == o[0] && o[3] == o[0]) << r.type;
        continue;
      }
      PackedDib* turned = RotateDib(o[0], 1);
      EXPECT_TRUE(SamePixels(o[1], turned)) << "type " << r.type << " state " << s;
      if (rule == 'S') {
        EXPECT_EQ(o[2], o[0]) << "type " << r.type;
        // Types 7 and 8 in state 1 are left out here: their orientations 2 and 3 come from a
        // bitmap of their own, which the next test checks. Orientation 1 has already been compared
        // above.
        EXPECT_EQ(o[3], o[1]) << "type " << r.type;
      } else if (!((r.type == 7 || r.type == 8) && s == 1)) {
        PackedDib* half = RotateDib(turned, 1);
        EXPECT_TRUE(SamePixels(o[2], half)) << "type " << r.type << " state " << s;
        PackedDib* three = RotateDib(half, 1);
        EXPECT_TRUE(SamePixels(o[3], three)) << "type " << r.type << " state " << s;
        FreeDib(three);
        FreeDib(half);
      }
      FreeDib(turned);
    }
  for (int t = 49; t < 64; ++t)
    for (int s = 0; s < 4; ++s)
      for (int k = 0; k < 4; ++k)
        ASSERT_EQ(ElementBitmapTable[t][s][k], nullptr);
  // States that name the same bitmap share it.
  EXPECT_EQ(ElementBitmapTable[11][0][1], ElementBitmapTable[11][1][1]);
  EXPECT_NE(ElementBitmapTable[11][0][0], ElementBitmapTable[11][2][0]);
}

TEST_F(CatalogueBitmaps, SetTurnoutsHaveTheirOwnHalfTurnedBitmap) {
  // Orientation 2 must match the named bitmap as loaded, and orientation 3 that bitmap turned once
  // more.
  for (auto [type, name] : {std::pair{7, "MRKSWIGRBMP"}, std::pair{8, "MRKSWMGRBMP"}}) {
    PackedDib* own = LoadElementDib(name);
    ASSERT_NE(own, nullptr) << name;
    PackedDib* const* o = ElementBitmapTable[type][1];
    EXPECT_TRUE(SamePixels(o[2], own)) << name;
    PackedDib* turned = RotateDib(own, 1);
    EXPECT_TRUE(SamePixels(o[3], turned)) << name;
    FreeDib(turned);
    FreeDib(own);
  }
}

TEST_F(CatalogueBitmaps, ConnectionsAreTheSameWithOrWithoutBitmaps) {
  // A copy is needed because the next call writes into the same table. 64 * 64 bytes is 64 types
  // by 4 states, 4 orientations and 4 sides.
  std::vector<BYTE> withBitmaps(reinterpret_cast<BYTE*>(TrackConnectionTable),
                                reinterpret_cast<BYTE*>(TrackConnectionTable) + 64 * 64);
  LoadTrackConnections();
  EXPECT_EQ(std::memcmp(withBitmaps.data(), TrackConnectionTable, 64 * 64), 0);
}

TEST_F(CatalogueBitmaps, ProgramPaletteRepeatsTheSixteenColours) {
  LoadSymbolPalette();
  ASSERT_NE(ProgramPalette, nullptr);
  PALETTEENTRY pe[256];
  ASSERT_EQ(GetPaletteEntries(ProgramPalette, 0, 256, pe), 256u);
  // Entry 35, for example, must equal entry 3, flags included.
  for (int i = 16; i < 256; ++i)
    ASSERT_EQ(std::memcmp(&pe[i], &pe[i % 16], sizeof pe[0]), 0) << i;
  EXPECT_FALSE(PaletteDisplay) << "the screen has true colours";
  DeleteObject(ProgramPalette);
  ProgramPalette = nullptr;
}

// The whole catalogue in one picture, every type a row of its states and orientations,
// written beside the tests for a look.
TEST_F(CatalogueBitmaps, WholeCatalogueAsOnePicture) {
  // A 28-pixel bitmap in a 30-pixel cell leaves a grey line around it. The twelve columns are 3
  // states by 4 orientations: type 3, state 1, orientation 3 lands in column 7, at x 211, y 91.
  const int cell = 30, cols = 12, rows = 49;
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen's DC, since a new memory DC holds a monochrome bitmap and would give
  // another one.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, cols * cell, rows * cell);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, cols * cell, rows * cell};
  HBRUSH grey = CreateSolidBrush(RGB(200, 200, 200));
  FillRect(dc, &all, grey);
  DeleteObject(grey);
  int drawn = 0;
  for (int t = 0; t < rows; ++t)
    for (int s = 0; s < 3; ++s)
      for (int o = 0; o < 4; ++o)
        if (const PackedDib* d = ElementBitmapTable[t][s][o]) {
          DrawPackedDib(dc, (s * 4 + o) * cell + 1, t * cell + 1, d);
          ++drawn;
        }
  // The bitmap leaves the DC before it is read, and GDI would not delete it while it was still
  // selected.
  SelectObject(dc, old);
  PackedDib* picture = MakeDibFromBitmap(bitmap, nullptr);
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(plat::test::save_screenshot(plat::test::read_bitmap(bitmap), "catalogue.bmp"));
  // 22 types have bitmaps in one state and 27 in three, which makes 103 sets of four, or 412. A
  // shared bitmap counts once for each orientation that shows it.
  EXPECT_EQ(drawn, 4 * (22 + 3 * 27));
  FreeDib(picture);
  DeleteObject(bitmap);
  DeleteDC(dc);
  DeleteDC(screen);
}

}  // namespace

#include "display/layers.h"

namespace {

// The size is held between 16 x 11 and 80 x 58 cells, and the clamped values are written back to
// GridWidth and GridHeight. A cell is 20 pixels, so 10 x 5 becomes 16 x 11 and gives layers of 320
// x 220.
TEST(Layers, MadeOfTheClampedLayoutSizeAndReplacedWhole) {
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  struct { int w, h, cw, ch; } cases[] = {{10, 5, 16, 11}, {90, 60, 80, 58}, {32, 22, 32, 22}};
  for (auto c : cases) {
    GridWidth = BYTE(c.w);
    GridHeight = BYTE(c.h);
    // Kept before the call replaces it, to ask afterwards whether GDI still knows the handle. It
    // may be null on the first pass.
    HBITMAP oldImage = ImageLayer.bitmap;
    ASSERT_EQ(CreateLayoutLayers(screen), 0);
    EXPECT_EQ(GridWidth, c.cw);
    EXPECT_EQ(GridHeight, c.ch);
    for (OffscreenLayer* l : {&ImageLayer, &BaseLayer, &LabelLayer}) {
      BITMAP bm{};
      ASSERT_NE(GetObjectA(l->bitmap, sizeof bm, &bm), 0);
      EXPECT_EQ(bm.bmWidth, c.cw * 20);
      EXPECT_EQ(bm.bmHeight, c.ch * 20);
      EXPECT_EQ(GetCurrentObject(l->dc, OBJ_BITMAP), l->bitmap);
      EXPECT_EQ(GetBkMode(l->dc), TRANSPARENT);
    }
    if (oldImage) {
      EXPECT_EQ(GetObjectType(oldImage), 0u) << "the old layer's bitmap is deleted";
    }
  }
  ReleaseLayoutLayers();
  EXPECT_EQ(ImageLayer.dc, nullptr);
  DeleteDC(screen);

  // Through the window's DC (here the screen's).
  GridWidth = 20;
  GridHeight = 12;
  EXPECT_EQ(CreateLayoutBitmaps(nullptr), 0);
  ASSERT_NE(ImageLayer.dc, nullptr);
  BITMAP bm{};
  GetObjectA(LabelLayer.bitmap, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 400);
  EXPECT_EQ(bm.bmHeight, 240);
  ReleaseLayoutLayers();
  // The grid size outlives the test, so it is set back for those that follow.
  GridWidth = 32;
  GridHeight = 22;
}

}  // namespace

#include "test/test_gdi.h"

namespace {

TEST_F(CatalogueBitmaps, OnAPaletteDisplaySymbolsCarryPaletteIndices) {
  plat::test::set_palette_display(true);
  LoadSymbolPalette();
  EXPECT_TRUE(PaletteDisplay);
  ASSERT_NE(ProgramPalette, nullptr);
  PALETTEENTRY pe[256];
  ASSERT_EQ(GetPaletteEntries(ProgramPalette, 0, 256, pe), 256u);
  // Windows keeps ten static colours at each end of the system palette; these entries carry no
  // flag. The 236 between them ask for places of their own instead of being matched to colours
  // already there.
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(pe[i].peFlags, (i < 10 || i >= 246) ? 0 : PC_NOCOLLAPSE) << i;

  PackedDib* symbol = LoadElementDib("MRKSTRBMP");
  ASSERT_NE(symbol, nullptr);
  // Here the colour table holds 16-bit palette indices in place of RGB values. Entry i must name
  // i, so that a pixel's value is directly its index in the palette.
  const WORD* indices = reinterpret_cast<const WORD*>(GetDibColors(symbol));
  for (WORD i = 0; i < 256; ++i)
    ASSERT_EQ(indices[i], i);
  FreeDib(symbol);

  // The simulated display and the program's own flag are separate, so both are reset.
  plat::test::set_palette_display(false);
  PaletteDisplay = FALSE;
  DeleteObject(ProgramPalette);
  ProgramPalette = nullptr;
}

}  // namespace
