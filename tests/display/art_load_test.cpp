// The artwork as the program gets it: from its own module's resources,
// through the loaders the drawing code uses.

#include "display/dib.h"

#include <gtest/gtest.h>

namespace {

TEST(ArtLoad, SymbolsSheetsAndMarksLoadAsWidenedPackedBitmaps) {
  struct Case { const char* name; LONG width, height; };
  const Case cases[] = {{"MRKBANGBMP", 32, 32}, {"MRKSTRBMP", 28, 28}, {"MRKSWIGRBMP", 28, 28},
                        {"POLSTRBMP", 28, 28},  {"SLOPCRV2BMP", 28, 28}, {"WCARBMP", 100, 20},
                        {"LSTEAMBMP", 100, 20}, {"HALO_BMP", 16, 16},  {"SLIDE_BUT", 16, 13}};
  for (const Case& c : cases) {
    PackedDib* dib = LoadDib(c.name, TRUE);
    ASSERT_NE(dib, nullptr) << c.name;
    EXPECT_EQ(dib->header.biWidth, c.width) << c.name;
    EXPECT_EQ(dib->header.biHeight, c.height) << c.name;
    EXPECT_EQ(dib->header.biBitCount, 8) << c.name;
    EXPECT_EQ(GetColorTableSize(dib), 1024u) << c.name;
    // the transparent ground in the bottom-left pixel, the first one stored
    EXPECT_EQ(GetDibPixels(dib)[0], 253) << c.name;
    FreeDib(dib);
  }
  PackedDib* str = LoadDib("MRKSTRBMP", TRUE);
  ASSERT_NE(str, nullptr);
  const BYTE* px = GetDibPixels(str);
  // row 13 from the top is row 14 from the bottom: the rail, in index 0
  for (int x = 4; x < 24; ++x) EXPECT_EQ(px[14 * 28 + x], 0) << x;
  FreeDib(str);
}

TEST(ArtLoad, DeviceBitmapsLoadFromTheProgram) {
  HINSTANCE self = GetModuleHandleA(nullptr);
  for (const char* name : {"ON_OFF_ON", "MRKBUTBMP", "SLIDETRAF", "MRKCTRLBMP", "DRKREDB",
                           "TABRBMPCR", "BPATTERN", "STARTPICT", "FUZZCRV0BMP"}) {
    HBITMAP bm = LoadBitmapA(self, name);
    ASSERT_NE(bm, nullptr) << name;
    BITMAP info{};
    EXPECT_NE(GetObjectA(bm, sizeof info, &info), 0) << name;
    EXPECT_GT(info.bmWidth, 0) << name;
    DeleteObject(bm);
  }
}

}  // namespace
