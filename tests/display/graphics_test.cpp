// Graphic resources: the sprite table as the sheets are cut, recoloured and
// turned, and the release at exit.
#include "display/graphics.h"

#include <gtest/gtest.h>

#include <string>

#include "display/dib.h"
#include "display/layers.h"
#include "display/view_fixture.h"
#include "engine/trains.h"
#include "model/catalogue.h"

namespace {

struct Sprites : ViewFixture {
  Sprites() { withSprites = true; }
};

// The picture of a bitmap, bottom-up, transparent pixels as -1.
std::vector<int> Opaque(const PackedDib* d) {
  const int w = d->header.biWidth, h = d->header.biHeight;
  const BYTE* px = GetDibPixels(d);
  std::vector<int> out(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const BYTE v = px[size_t(y) * DibStride(w, 8) + size_t(x)];
      out[size_t(y) * size_t(w) + size_t(x)] = v == px[0] ? -1 : v;
    }
  return out;
}

// The image of every orientation as the sprite table is laid out: T a quarter
// turn clockwise, M mirror, V flip, applied right to left.
const char* const Recipes[32] = {"0",    "1",    "2",    "3",    "4",    "MT3", "MT2", "MT1",
                                 "T0",   "T1",   "T2",   "T3",   "T4",   "M3",  "M2",  "M1",
                                 "M0",   "VM1",  "VM2",  "VM3",  "VT4",  "VT3", "VT2", "VT1",
                                 "VT0",  "VMT1", "VMT2", "VMT3", "V4",   "V3",  "V2",  "V1"};

TEST_F(Sprites, EveryOrientationIsItsFrameTurnedMirroredOrFlippedAsTheTableGives) {
  PackedDib* sheet = LoadElementDib("LSTEAMBMP");
  ASSERT_NE(sheet, nullptr);
  PackedDib* frames[5];
  for (int k = 0; k < 5; ++k) frames[k] = ExtractSpriteFrame(sheet, k, 2, FALSE);
  for (int o = 0; o < 32; ++o) {
    const std::string r = Recipes[o];
    PackedDib* d = frames[r.back() - '0'];
    std::vector<PackedDib*> made;
    for (int i = int(r.size()) - 2; i >= 0; --i) {
      d = r[size_t(i)] == 'T' ? RotateDib(d, 1) : r[size_t(i)] == 'M' ? MirrorDib(d) : FlipDib(d);
      made.push_back(d);
    }
    const CompactImage* image = TrainSprite(1, 2, o);
    ASSERT_NE(image, nullptr) << o;
    ASSERT_EQ(image->width, d->header.biWidth) << o;
    ASSERT_EQ(image->height, d->header.biHeight) << o;
    EXPECT_EQ(TrainSpriteSize(1, o).width, image->width) << o;
    EXPECT_EQ(DecodeRle(CompactData(image), image->dataSize, image->width, image->height), Opaque(d)) << o;
    for (PackedDib* m : made) FreeDib(m);
  }
  // the table's own examples: 16 the mirror of 0, 12 frame 4 turned a quarter clockwise
  EXPECT_EQ(TrainSpriteSize(1, 0).width, 18);
  EXPECT_EQ(TrainSpriteSize(1, 0).height, 10);
  EXPECT_EQ(TrainSpriteSize(1, 8).width, 10);
  EXPECT_EQ(TrainSpriteSize(1, 23).width, 12);
  EXPECT_EQ(TrainSpriteSize(1, 23).height, 17);
  for (PackedDib* f : frames) FreeDib(f);
  FreeDib(sheet);
}

TEST_F(Sprites, InksAreRecolouredByColourCodeWithTheHighlightVariant) {
  PackedDib* sheet = LoadElementDib("LRCARBMP");
  ASSERT_NE(sheet, nullptr);
  struct Case { int colour; BOOL variant; int main, highlight; };
  const Case cases[] = {{2, TRUE, 1, 249}, {2, FALSE, 1, 1}, {1, FALSE, 4, 252}, {7, FALSE, 252, 254}, {8, FALSE, 248, 255}};
  for (const Case& c : cases) {
    PackedDib* plain = ExtractSpriteFrame(sheet, 0, 0, FALSE);  // colour 0: both inks black
    PackedDib* inked = ExtractSpriteFrame(sheet, 0, c.colour, c.variant);
    PackedDib* raw = ExtractSpriteFrame(sheet, 0, 0, FALSE);
    ASSERT_TRUE(plain && inked && raw);
    // the untouched frame: copy the sheet's pixels to tell ink 2 from ink 250
    const int w = raw->header.biWidth, h = raw->header.biHeight;
    const BYTE* s = GetDibPixels(sheet);
    int seenMain = 0, seenHighlight = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const BYTE v = s[size_t(5 + y) * DibStride(100, 8) + size_t(x)];
        const BYTE got = GetDibPixels(inked)[size_t(y) * DibStride(w, 8) + size_t(x)];
        if (v == 2) {
          EXPECT_EQ(got, c.main);
          ++seenMain;
        } else if (v == 250) {
          EXPECT_EQ(got, c.highlight);
          ++seenHighlight;
        } else {
          EXPECT_EQ(got, v);
        }
      }
    EXPECT_GT(seenMain, 0);
    EXPECT_GT(seenHighlight, 0);
    FreeDib(plain);
    FreeDib(inked);
    FreeDib(raw);
  }
  FreeDib(sheet);
}

TEST_F(Sprites, OnlyTheColoursEachSheetOffersHaveImages) {
  const int offered[10][4] = {{0, 1, 2, 3}, {4, 7, 6, 3}, {6, 1, 2, 3}, {4, 1, 2, 3}, {8, 1, 2, 3},
                              {5, 3, 8, 6}, {6, 3, 2, 8}, {1, 2, 6, 8}, {1, 2, 6, 8}, {1, 2, 6, 8}};
  for (int t = 1; t <= 10; ++t)
    for (int c = 0; c < 9; ++c) {
      bool listed = false;
      for (int k : offered[t - 1]) listed = listed || k == c;
      for (int o = 0; o < 32; ++o)
        ASSERT_EQ(TrainSprite(t, c, o) != nullptr, listed) << "type " << t << " colour " << c << " orientation " << o;
    }
  EXPECT_EQ(TrainSprite(0, 0, 0), nullptr);
  EXPECT_EQ(TrainSprite(11, 0, 0), nullptr);
  EXPECT_EQ(TrainSprite(1, 0, 32), nullptr);
  ASSERT_NE(HaloImage, nullptr);
  EXPECT_EQ(HaloImage->header.biCompression, DWORD(BI_RLE8));
  EXPECT_EQ(SpriteDibHeader.header.biCompression, DWORD(BI_RLE8));
}

TEST_F(Sprites, ReleaseAfterAPartialStartSkipsWhatIsMissingAndClearsEverything) {
  // a start in which some objects could not be made
  DeleteObject(KnobUpBitmap);
  KnobUpBitmap = nullptr;
  FreeDib(PolarityArrows[3]);
  PolarityArrows[3] = nullptr;
  DeleteObject(RedBrush);
  RedBrush = nullptr;
  FreeResources();
  EXPECT_EQ(ImageLayer.dc, nullptr);
  EXPECT_EQ(PowerOnBitmap, nullptr);
  EXPECT_EQ(SliderButtonDib, nullptr);
  EXPECT_EQ(YellowBrush, nullptr);
  EXPECT_EQ(GreyPen, nullptr);
  EXPECT_EQ(HandCursor, nullptr);
  EXPECT_EQ(LabelFont, nullptr);
  EXPECT_EQ(HaloImage, nullptr);
  EXPECT_EQ(TrainSprite(1, 0, 0), nullptr);
  EXPECT_EQ(TrainTable, nullptr);
  EXPECT_EQ(CarList, nullptr);
  EXPECT_EQ(ElementBitmapTable, nullptr);
  EXPECT_EQ(ProgramPalette, nullptr);
  for (PackedDib* p : PolarityArrows) EXPECT_EQ(p, nullptr);
  for (PackedDib* p : SlopeMarks) EXPECT_EQ(p, nullptr);
}

}  // namespace
