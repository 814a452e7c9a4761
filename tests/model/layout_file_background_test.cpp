// The picture beside a layout file: found, sized and its palette installed,
// or refused when its headers lie.
#include "model/layout_reader.h"

#include "model/layout_file.h"
#include "model/layout_file_fixture.h"
#include "model/sections.h"
#include "ui/power_switch.h"

#include <gtest/gtest.h>

namespace {

// An uncompressed picture; `colours` entries in its colour table (0: as many
// as the depth has, when it has a table).
std::string Bmp(int width, int height, int bits, int colours) {
  // Rows are padded to whole 4-byte units: 5 pixels of 8 bits are 40 bits, (40 + 31) / 32 is 2, so
  // the row takes 8 bytes.
  int stride = (width * bits + 31) / 32 * 4;
  // A negative height marks rows stored top down; the header keeps the sign, while the sizes need
  // the magnitude.
  int rows = height < 0 ? -height : height;
  Bytes info;
  info.u32(40).u32(DWORD(width)).u32(DWORD(height)).u16(1).u16(bits).u32(0).u32(DWORD(stride * rows));
  info.u32(2835).u32(2835).u32(DWORD(colours)).u32(0);
  Bytes table;
  int entries = colours ? colours : bits <= 8 ? 1 << bits : 0;
  for (int i = 0; i < entries && i < 256; i++) table.u8(i).u8(255 - i).u8(i / 2).u8(0);
  std::string pixels(size_t(stride * rows), '\x5A');
  // Pixels follow the two headers and the table: 16 colours give 14 + 40 + 64 = 118.
  DWORD offset = DWORD(14 + 40 + table.b.size());
  Bytes file;
  file.raw("BM").u32(DWORD(offset + pixels.size())).u32(0).u32(offset);
  return file.b + info.b + table.b + pixels;
}

int palettes;

struct Background : LayoutFileTest {
  void SetUp() override {
    LayoutFileTest::SetUp();
    palettes = 0;
    LayoutFileHooks.InstallBackgroundPalette = [](HWND, HPALETTE p) {
      ++palettes;
      DeleteObject(p);
    };
  }
  // The loader takes an open handle, which is closed here whatever the result; a bitmap that is
  // not null is the caller's to delete.
  HBITMAP Load(const std::string& bytes) {
    std::string path = Path("picture.bmp");
    WriteBytes(path, bytes);
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HBITMAP b = LoadBackgroundBmp(nullptr, f);
    CloseHandle(f);
    return b;
  }
};

TEST_F(Background, PicturesOfEveryDepthLoadWithTheirSize) {
  struct Case {
    // The last number is how many palette installations to expect: one where the picture has a
    // colour table, none at 24 bits.
    int width, height, bits, colours, palettes;
  } cases[] = {{5, 3, 8, 16, 1}, {7, -2, 4, 0, 1}, {9, 1, 1, 2, 1}, {3, 2, 24, 0, 0}, {640, 480, 8, 256, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits");
    palettes = 0;
    HBITMAP b = Load(Bmp(c.width, c.height, c.bits, c.colours));
    ASSERT_NE(b, nullptr);
    DeleteObject(b);
    EXPECT_EQ(BackgroundBmpWidth, c.width);
    EXPECT_EQ(BackgroundBmpHeight, c.height < 0 ? -c.height : c.height);
    EXPECT_EQ(palettes, c.palettes);
  }
}

TEST_F(Background, PicturesWhoseHeadersLieAreRefused) {
  std::string good = Bmp(5, 3, 8, 16);
  // Overwrites bytes in a copy and keeps its length, so only the named header value is wrong.
  // Counted from 14, offset 4 is the width, 8 the height, 16 the compression and 32 the colour
  // count; offset 10 of the file says where pixels start. The good file has 118 + 3 * 8 = 142
  // bytes, so pixels at 5000, or 400 rows of 8 bytes, run past its end.
  auto with = [&](size_t at, const std::string& bytes) { return std::string(good).replace(at, bytes.size(), bytes); };
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"not BM", with(0, "XM")},
      {"a core header", with(14, Bytes().u32(12).b)},
      {"run-length packed", with(14 + 16, Bytes().u32(1).b)},
      {"a million colours", with(14 + 32, Bytes().u32(1000000).b)},
      {"pixels beyond the file", with(10, Bytes().u32(5000).b)},
      {"rows beyond the file", with(14 + 8, Bytes().u32(400).b)},
      {"no width", with(14 + 4, Bytes().u32(0).b)},
      // Found by the fuzz target: a height of -2^31 cannot be negated in 32 bits.
      {"the lowest height", with(14 + 8, Bytes().u32(0x80000000u).b)},
      {"cut after the file header", good.substr(0, 20)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Load(c.file), nullptr);
  }
  // Checked after all cases: a picture must be refused before its palette is installed.
  EXPECT_EQ(palettes, 0);
}

TEST_F(Background, PictureBesideTheLayoutEnablesItsMenuEntryAndGrowsTheView) {
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, BG_LAYOUT_PICTURE, "Picture");
  HWND window = CreateWindowA("STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, menu, nullptr, nullptr);
  DrawLayout({"[ - ] "}, 20, 16);
  BuildSectList(FALSE);
  PowerSwitchY = 1;
  BackgroundId = BG_LAYOUT_PICTURE;
  std::string path = Path("with.dav");
  ASSERT_EQ(WriteLayoutFileAt(path.c_str(), nullptr), 1);

  // No picture lies beside the layout yet, so the entry is greyed although BackgroundId named it
  // at the save.
  ASSERT_EQ(ReadLayoutFileAt(path.c_str(), window), LOAD_OK);
  EXPECT_TRUE(GetMenuState(menu, BG_LAYOUT_PICTURE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(GridWidth, 20);

  // The picture shares the layout's base name, here with an upper-case extension. At 20 pixels a
  // cell it needs 50 by 25 cells, more than the 20 by 16 drawn.
  WriteBytes(Path("with.BMP"), Bmp(1000, 500, 8, 4));
  ASSERT_EQ(ReadLayoutFileAt(path.c_str(), window), LOAD_OK);
  EXPECT_FALSE(GetMenuState(menu, BG_LAYOUT_PICTURE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(GridWidth, 50);  // the picture's width in cells
  EXPECT_EQ(GridHeight, 25);
  EXPECT_EQ(palettes, 1);
  DestroyWindow(window);
}

}  // namespace
