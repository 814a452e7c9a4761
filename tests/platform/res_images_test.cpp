// Icon and cursor resources: picking from a group, and cursor planes.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "res/images.h"
#include "res/resources.h"
#include "user/input.h"

namespace {

std::vector<uint8_t> data_of(LPCSTR name, LPCSTR type) {
  plat::res::Data d;
  DWORD error = 0;
  if (!plat::res::find(nullptr, type, name, &d, &error)) return {};
  return std::vector<uint8_t>(d.bytes, d.bytes + d.size);
}

TEST(ResImages, PicksTheImageThatFitsBest) {
  auto group = data_of("TrainIcon", RT_GROUP_ICON);  // 16 x 16 as id 1, 8 x 8 as id 2
  ASSERT_FALSE(group.empty());
  struct Case {
    int size;
    uint16_t id;
  } cases[] = {{16, 1}, {8, 2}, {12, 2}, {32, 1}, {4, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(plat::res::pick_image(group.data(), group.size(), false, c.size, c.size), c.id) << c.size;
  EXPECT_EQ(plat::res::pick_image(group.data(), group.size(), true, 16, 16), 0) << "an icon group is no cursor group";
  EXPECT_EQ(plat::res::pick_image(group.data(), 10, false, 16, 16), 0) << "truncated";

  auto cursors = data_of("WorkCur", RT_GROUP_CURSOR);
  ASSERT_FALSE(cursors.empty());
  EXPECT_EQ(plat::res::pick_image(cursors.data(), cursors.size(), true, 32, 32), 1);
}

TEST(ResImages, MonochromeCursorPlanes) {
  auto image = data_of(MAKEINTRESOURCEA(1), RT_CURSOR);  // hot spot (5, 7), colour bits 0x0F, no mask
  ASSERT_FALSE(image.empty());
  plat::res::MonoCursor c;
  ASSERT_TRUE(plat::res::mono_cursor(image.data(), image.size(), &c));
  EXPECT_EQ(c.hot.x, 5);
  EXPECT_EQ(c.hot.y, 7);
  EXPECT_EQ(c.width, 32);
  EXPECT_EQ(c.height, 32);
  ASSERT_EQ(c.xor_plane.size(), 4u * 32);
  EXPECT_EQ(c.xor_plane[0], 0x0F);
  EXPECT_EQ(c.and_plane[0], 0x00);

  // A colour table with white first: a 1 bit is black.
  auto swapped = image;
  for (int i = 0; i < 4; ++i) std::swap(swapped[4 + 40 + i], swapped[4 + 44 + i]);
  ASSERT_TRUE(plat::res::mono_cursor(swapped.data(), swapped.size(), &c));
  EXPECT_EQ(c.xor_plane[0], 0xF0);

  EXPECT_FALSE(plat::res::mono_cursor(image.data(), image.size() - 1, &c)) << "truncated";
  auto colour = image;
  colour[4 + 14] = 4;  // 4 bits per pixel
  EXPECT_FALSE(plat::res::mono_cursor(colour.data(), colour.size(), &c));
}

}  // namespace

namespace {

TEST(ResImages, LoadBitmapGivesDeviceBitmaps) {
  HMODULE self = GetModuleHandleA(nullptr);
  HBITMAP colour = LoadBitmapA(self, "plain");  // 2 x 2, 24 bits
  ASSERT_NE(colour, nullptr);
  BITMAP bm{};
  ASSERT_TRUE(GetObjectA(colour, sizeof bm, &bm));
  EXPECT_EQ(bm.bmWidth, 2);
  EXPECT_EQ(bm.bmHeight, 2);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, colour);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));  // the file's rows run bottom up
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 255, 0));

  HBITMAP mono = LoadBitmapA(self, "Mono");  // 8 x 2, 1 bit: rows 10101010 and 11110000
  ASSERT_NE(mono, nullptr);
  ASSERT_TRUE(GetObjectA(mono, sizeof bm, &bm));
  EXPECT_EQ(bm.bmWidth, 8);
  EXPECT_EQ(bm.bmHeight, 2);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  SelectObject(dc, mono);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 3, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 4, 1), RGB(0, 0, 0));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(colour);
  DeleteObject(mono);

  SetLastError(0);
  EXPECT_EQ(LoadBitmapA(self, "NoSuchBitmap"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadBitmapA(nullptr, "Plain"), nullptr);
  // A core header whose row size overflows 32 bits is refused.
  EXPECT_EQ(LoadBitmapA(self, "HugeCore"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

}  // namespace

namespace {

TEST(ResImages, LoadCursorFromAModule) {
  HMODULE self = GetModuleHandleA(nullptr);
  HCURSOR c = LoadCursorA(self, "workcur");  // hot spot (5, 7), colour bits 0x0F, no mask
  ASSERT_NE(c, nullptr);
  HCURSOR old = SetCursor(c);
  auto shot = plat::wm::cursor_shot();
  EXPECT_EQ(shot.hotspot.x, 5);
  EXPECT_EQ(shot.hotspot.y, 7);
  EXPECT_EQ(shot.width, 32);
  EXPECT_EQ(shot.height, 32);
  ASSERT_EQ(shot.xor_mask.size(), 4u * 32);
  EXPECT_EQ(shot.xor_mask[0], 0x0F);
  EXPECT_EQ(shot.and_mask[0], 0x00);
  SetCursor(old);
  EXPECT_TRUE(DestroyCursor(c));

  SetLastError(0);
  EXPECT_EQ(LoadCursorA(self, "NoSuchCursor"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadCursorA(nullptr, "WorkCur"), nullptr);  // NULL: the system's cursors only
}

}  // namespace
