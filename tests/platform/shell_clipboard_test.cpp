// The clipboard: formats, ownership, holders, text made from text, bitmaps
// from device-independent ones, and the desktop's clipboard.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include "test/testapi.h"
#include "user_fixture.h"

namespace {

HGLOBAL block_of(const std::string& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

std::string bytes_of(HANDLE h) {
  auto* p = static_cast<const char*>(GlobalLock(h));
  std::string s(p, GlobalSize(h));
  GlobalUnlock(h);
  return s;
}

std::string text_of(HANDLE h) { return bytes_of(h).c_str(); }

bool block_live(HANDLE h) { return GlobalSize(h) != 0; }

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    win = usertest::make_top("clip owner");
    other = usertest::make_top("other");
    ASSERT_TRUE(OpenClipboard(win));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
  }
  void TearDown() override {
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
    usertest::cleanup();
  }
  // Opens, empties and puts one format, then closes.
  void put(UINT format, HANDLE h) {
    ASSERT_TRUE(OpenClipboard(win));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_EQ(SetClipboardData(format, h), h);
    ASSERT_TRUE(CloseClipboard());
  }
  HWND win = nullptr, other = nullptr;
};

TEST_F(Clipboard, GlobalFormatsComeBackAsTheSameBlockWithTheirBytes) {
  UINT registered = RegisterClipboardFormatA("Kolv Test Format");
  for (UINT f : {UINT(CF_TEXT), UINT(610), registered}) {
    SCOPED_TRACE(f);
    std::string data("abc\0def", 8);
    HGLOBAL h = block_of(data);
    put(f, h);
    EXPECT_TRUE(IsClipboardFormatAvailable(f));
    ASSERT_TRUE(OpenClipboard(win));
    EXPECT_EQ(GetClipboardData(f), h);
    EXPECT_EQ(bytes_of(h), data);
    EXPECT_EQ(GetClipboardData(CF_PALETTE), nullptr);
    EXPECT_TRUE(CloseClipboard());
  }
}

TEST_F(Clipboard, BitmapAndPaletteTogether) {
  DWORD px[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  HBITMAP bm = CreateBitmap(2, 2, 1, 32, px);
  LOGPALETTE lp{0x300, 1, {{10, 20, 30, 0}}};
  HPALETTE pal = CreatePalette(&lp);
  ASSERT_TRUE(OpenClipboard(win));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_BITMAP, bm), bm);
  EXPECT_EQ(SetClipboardData(CF_PALETTE, pal), pal);
  // A handle of the wrong kind is refused.
  EXPECT_EQ(SetClipboardData(CF_PALETTE, bm), nullptr);
  EXPECT_EQ(SetClipboardData(CF_TEXT, pal), nullptr);
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
  EXPECT_TRUE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  ASSERT_TRUE(OpenClipboard(other));
  EXPECT_EQ(GetClipboardData(CF_BITMAP), bm);
  EXPECT_EQ(GetClipboardData(CF_PALETTE), pal);
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, EmptyingAndReplacingFreeTheDataAndEmptyingSetsTheOwner) {
  HGLOBAL region = block_of(std::string(148516, 'x'));
  HGLOBAL text = block_of("one");
  HBITMAP bm = CreateBitmap(4, 4, 1, 32, nullptr);
  ASSERT_TRUE(OpenClipboard(win));
  ASSERT_TRUE(EmptyClipboard());
  SetClipboardData(610, region);
  SetClipboardData(CF_TEXT, text);
  SetClipboardData(CF_BITMAP, bm);
  HGLOBAL text2 = block_of("two");
  SetClipboardData(CF_TEXT, text2);  // replaces and frees the first
  EXPECT_FALSE(block_live(text));
  EXPECT_TRUE(block_live(region));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardOwner(), win);

  ASSERT_TRUE(OpenClipboard(other));
  EXPECT_EQ(GetClipboardOwner(), win);  // opening alone does not take it
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardOwner(), other);
  EXPECT_FALSE(block_live(region));  // private formats too
  EXPECT_FALSE(block_live(text2));
  EXPECT_EQ(GetObjectType(bm), 0u);
  EXPECT_EQ(CountClipboardFormats(), 0);
  EXPECT_FALSE(IsClipboardFormatAvailable(610));

  DestroyWindow(other);
  EXPECT_EQ(GetClipboardOwner(), nullptr);
}

TEST_F(Clipboard, OneHolderAtATime) {
  ASSERT_TRUE(OpenClipboard(win));
  EXPECT_TRUE(OpenClipboard(win));  // the holder again
  SetLastError(0);
  EXPECT_FALSE(OpenClipboard(other));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(OpenClipboard(nullptr));
  BOOL other_thread_open = TRUE, other_thread_close = TRUE;
  std::thread([&] {
    other_thread_open = OpenClipboard(nullptr);
    other_thread_close = CloseClipboard();
  }).join();
  EXPECT_FALSE(other_thread_open);
  EXPECT_FALSE(other_thread_close);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_TRUE(OpenClipboard(other));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(OpenClipboard(HWND(uintptr_t(0x2345))));
}

TEST_F(Clipboard, CallsThatNeedItOpenFailWhenClosed) {
  HGLOBAL h = block_of("x");
  SetLastError(0);
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));
  EXPECT_EQ(SetClipboardData(CF_TEXT, h), nullptr);
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_EQ(EnumClipboardFormats(0), 0u);
  EXPECT_FALSE(CloseClipboard());
  EXPECT_TRUE(block_live(h));  // refused: still the caller's
  GlobalFree(h);
}

TEST_F(Clipboard, TextAndOemTextAreMadeFromEachOther) {
  // e acute is 0xE9 in Windows-1252 and 0x82 in the OEM code page.
  put(CF_TEXT, block_of("Caf\xE9\r\n"));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_OEMTEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_EQ(CountClipboardFormats(), 2);
  ASSERT_TRUE(OpenClipboard(win));
  EXPECT_EQ(EnumClipboardFormats(0), UINT(CF_TEXT));
  EXPECT_EQ(EnumClipboardFormats(CF_TEXT), UINT(CF_OEMTEXT));
  EXPECT_EQ(EnumClipboardFormats(CF_OEMTEXT), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  HANDLE oem = GetClipboardData(CF_OEMTEXT);
  ASSERT_NE(oem, nullptr);
  EXPECT_EQ(text_of(oem), "Caf\x82\r\n");
  EXPECT_EQ(GetClipboardData(CF_OEMTEXT), oem);  // made once
  EXPECT_TRUE(CloseClipboard());

  put(CF_OEMTEXT, block_of("na\x8Bve"));  // i diaeresis
  ASSERT_TRUE(OpenClipboard(win));
  EXPECT_EQ(text_of(GetClipboardData(CF_TEXT)), "na\xEFve");
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, BitmapsAndDeviceIndependentBitmapsAreMadeFromEachOther) {
  DWORD px[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0xFFFFFF, 0x808080};
  HBITMAP bm = CreateBitmap(3, 2, 1, 32, px);
  auto before = plat::test::read_bitmap(bm);
  put(CF_BITMAP, bm);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  ASSERT_TRUE(OpenClipboard(win));
  HANDLE dib = GetClipboardData(CF_DIB);
  ASSERT_NE(dib, nullptr);
  std::string d = bytes_of(dib);
  BITMAPINFOHEADER ih;
  memcpy(&ih, d.data(), sizeof ih);
  EXPECT_EQ(ih.biWidth, 3);
  EXPECT_EQ(ih.biHeight, 2);
  EXPECT_TRUE(CloseClipboard());

  // Back: the block as the only format gives a bitmap with the same pixels.
  put(CF_DIB, block_of(d));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  ASSERT_TRUE(OpenClipboard(win));
  auto made = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  ASSERT_NE(made, nullptr);
  auto after = plat::test::read_bitmap(made);
  EXPECT_EQ(after.width, 3);
  EXPECT_EQ(after.px, before.px);
  EXPECT_TRUE(CloseClipboard());

  // A truncated block makes no bitmap.
  put(CF_DIB, block_of(d.substr(0, sizeof(BITMAPINFOHEADER) + 4)));
  ASSERT_TRUE(OpenClipboard(win));
  EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, TextMeetsTheDesktopClipboard) {
  put(CF_TEXT, block_of("Zo\xEB\r\n\x80 5"));
  EXPECT_EQ(plat::test::desktop_clipboard_text(), "Zo\xC3\xAB\n\xE2\x82\xAC 5");

  // Another program copies: its text replaces everything, with CR LF and
  // characters the code page lacks as '?'.
  HGLOBAL region = block_of("region");
  ASSERT_TRUE(OpenClipboard(win));
  SetClipboardData(610, region);
  EXPECT_TRUE(CloseClipboard());
  plat::test::set_desktop_clipboard_text("a\nb \xE6\x97\xA5 \xC3\xA9");
  EXPECT_FALSE(IsClipboardFormatAvailable(610));
  EXPECT_FALSE(block_live(region));
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  ASSERT_TRUE(OpenClipboard(win));
  EXPECT_EQ(text_of(GetClipboardData(CF_TEXT)), "a\r\nb ? \xE9");
  EXPECT_TRUE(CloseClipboard());

  // Emptying without new text empties the desktop's too.
  put(610, block_of("r"));
  EXPECT_EQ(plat::test::desktop_clipboard_text(), "");
  EXPECT_TRUE(IsClipboardFormatAvailable(610));
}

TEST(ClipboardFormats, RegisteredNamesShareAnIdWithoutRegardToCase) {
  UINT a = RegisterClipboardFormatA("Kolv Region");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormatA("KOLV region"), a);
  EXPECT_NE(RegisterClipboardFormatA("Kolv Region 2"), a);
  EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
}

}  // namespace
