// Fonts and text: exact metrics for requested sizes, text where its extent
// says, in its colours, DrawTextA layout.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/gdi_fixture.h"

using gditest::MemDC;
using plat::test::bounds_not;
using plat::test::count_color;

namespace {

// The label and notice font the program makes.
LOGFONTA label_font() {
  LOGFONTA lf{};
  lf.lfHeight = 14;
  lf.lfWidth = 7;
  lf.lfWeight = 100;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfOutPrecision = OUT_RASTER_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = FIXED_PITCH;
  std::strcpy(lf.lfFaceName, "Courier New");
  return lf;
}

const COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0);

TEST(GdiText, CourierNew14By7ReportsExactMetrics) {
  LOGFONTA lf = label_font();
  HFONT font = CreateFontIndirectA(&lf);
  MemDC m(100, 20);
  HGDIOBJ old = SelectObject(m.dc, font);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(m.dc, &tm));
  EXPECT_EQ(tm.tmHeight, 14);
  EXPECT_EQ(tm.tmAveCharWidth, 7);
  EXPECT_EQ(tm.tmMaxCharWidth, 7);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, 14);
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // set would mean variable pitch
  SIZE sz{};
  ASSERT_TRUE(GetTextExtentPoint32A(m.dc, "12345", 5, &sz));
  EXPECT_EQ(sz.cx, 35);
  EXPECT_EQ(sz.cy, 14);
  ASSERT_TRUE(GetTextExtentPoint32A(m.dc, "Wi\xe9\x80", 4, &sz));
  EXPECT_EQ(sz.cx, 28);
  INT w[256];
  ASSERT_TRUE(GetCharWidth32A(m.dc, 0, 255, w));
  for (int c = 32; c < 256; ++c) ASSERT_EQ(w[c], 7) << c;
  char face[LF_FACESIZE] = {};
  EXPECT_GT(GetTextFaceA(m.dc, sizeof face, face), 0);
  EXPECT_STREQ(face, "Courier New");
  // The same font through CreateFontA.
  HFONT f2 = CreateFontA(14, 7, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_RASTER_PRECIS, CLIP_DEFAULT_PRECIS,
                         DEFAULT_QUALITY, FIXED_PITCH, "Courier New");
  SelectObject(m.dc, f2);
  GetTextMetricsA(m.dc, &tm);
  EXPECT_EQ(tm.tmHeight, 14);
  EXPECT_EQ(tm.tmAveCharWidth, 7);
  SelectObject(m.dc, old);
  DeleteObject(font);
  DeleteObject(f2);
}

TEST(GdiText, RequestedSizesHoldForEveryFace) {
  struct Case { const char* face; int height, width; BYTE pitch; };
  const Case cases[] = {
      {"Courier New", 20, 10, FIXED_PITCH}, {"Courier", 13, 8, FIXED_PITCH},     {"Fixedsys", 15, 8, FIXED_PITCH},
      {"Terminal", 12, 8, FIXED_PITCH},     {"Arial", 16, 0, VARIABLE_PITCH},    {"Helvetica", 24, 11, 0},
      {"MS Sans Serif", 13, 0, 0},          {"MS Shell Dlg", -11, 0, 0},         {"Tahoma", -13, 5, 0},
      {"System", 16, 0, 0},                 {"No Such Face Anywhere", 18, 0, 0}, {"", 0, 0, FIXED_PITCH},
      {"Arial", 1, 0, 0},                   {"Courier New", 1000, 0, FIXED_PITCH},
  };
  MemDC m(10, 10);
  for (const Case& c : cases) {
    HFONT f = CreateFontA(c.height, c.width, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, c.pitch, c.face);
    HGDIOBJ old = SelectObject(m.dc, f);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(m.dc, &tm)) << c.face;
    if (c.height > 0) {
      EXPECT_EQ(tm.tmHeight, c.height) << c.face;
    } else if (c.height < 0) {
      EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height) << c.face;
    }
    if (c.width > 0) {
      EXPECT_EQ(tm.tmAveCharWidth, c.width) << c.face;
    }
    EXPECT_GT(tm.tmAveCharWidth, 0) << c.face;
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight) << c.face;
    if (c.pitch == FIXED_PITCH) {
      SIZE sz;
      GetTextExtentPoint32A(m.dc, "iiWW", 4, &sz);
      EXPECT_EQ(sz.cx, 4 * tm.tmAveCharWidth) << c.face;
    }
    SelectObject(m.dc, old);
    DeleteObject(f);
  }
}

class GdiTextDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    LOGFONTA lf = label_font();
    font = CreateFontIndirectA(&lf);
    old = SelectObject(m.dc, font);
    SetTextColor(m.dc, kRed);
  }
  void TearDown() override {
    SelectObject(m.dc, old);
    DeleteObject(font);
  }
  MemDC m{120, 60, kWhite};
  HFONT font = nullptr;
  HGDIOBJ old = nullptr;
};

TEST_F(GdiTextDraw, TextLandsInsideItsExtentInTheTextColour) {
  SetBkMode(m.dc, TRANSPARENT);
  ASSERT_TRUE(TextOutA(m.dc, 10, 20, "Hg_W", 4));
  auto p = m.pixels();
  RECT ink = bounds_not(p, kWhite);
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 10 + 28);
  EXPECT_GE(ink.top, 20);
  EXPECT_LE(ink.bottom, 20 + 14);
  EXPECT_GT(ink.right - ink.left, 20);  // the ink spans most of the run
  // Crisp at this size: only the two colours.
  int red = count_color(p, kRed), white = count_color(p, kWhite);
  EXPECT_GT(red, 20);
  EXPECT_EQ(red + white, 120 * 60);

  // Opaque: the whole cell box in the background colour, nothing outside.
  MemDC o(60, 30, kWhite);
  SelectObject(o.dc, font);
  SetTextColor(o.dc, kRed);
  SetBkColor(o.dc, RGB(0, 0, 255));
  TextOutA(o.dc, 5, 5, "ab", 2);
  auto q = o.pixels();
  RECT box = bounds_not(q, kWhite);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.top, 5);
  EXPECT_EQ(box.right, 19);
  EXPECT_EQ(box.bottom, 19);
  EXPECT_EQ(count_color(q, RGB(0, 0, 255)) + count_color(q, kRed), 14 * 14);
  SelectObject(o.dc, GetStockObject(SYSTEM_FONT));
}

TEST_F(GdiTextDraw, AlignmentAndCurrentPosition) {
  SetBkMode(m.dc, TRANSPARENT);
  SetTextAlign(m.dc, TA_RIGHT | TA_BOTTOM);
  TextOutA(m.dc, 100, 50, "MM", 2);
  RECT ink = bounds_not(m.pixels(), kWhite);
  EXPECT_GE(ink.left, 100 - 14);
  EXPECT_LE(ink.right, 100);
  EXPECT_GE(ink.top, 50 - 14);
  EXPECT_LE(ink.bottom, 50);

  MemDC c(120, 30, kWhite);
  SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  SetTextAlign(c.dc, TA_UPDATECP);
  MoveToEx(c.dc, 10, 5, nullptr);
  TextOutA(c.dc, 0, 0, "abc", 3);
  POINT p;
  GetCurrentPositionEx(c.dc, &p);
  EXPECT_EQ(p.x, 31);
  EXPECT_EQ(p.y, 5);
  SetTextAlign(c.dc, TA_CENTER | TA_UPDATECP);
  MoveToEx(c.dc, 60, 5, nullptr);
  TextOutA(c.dc, 0, 0, "MMMM", 4);
  GetCurrentPositionEx(c.dc, &p);
  EXPECT_EQ(p.x, 60);  // centred text leaves the position
  RECT right_half{46, 0, 120, 30};
  RECT ink2 = bounds_not(plat::test::crop(c.pixels(), right_half), kWhite);
  EXPECT_GE(ink2.left, 0);
  EXPECT_LE(ink2.right, 28);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

TEST_F(GdiTextDraw, ExtTextOutFillsAndClips) {
  RECT r{0, 0, 20, 14};
  SetBkColor(m.dc, RGB(0, 255, 0));
  SetBkMode(m.dc, TRANSPARENT);
  ExtTextOutA(m.dc, 0, 0, ETO_OPAQUE | ETO_CLIPPED, &r, "MMMMMMMM", 8, nullptr);
  auto p = m.pixels();
  RECT ink = bounds_not(p, kWhite);
  EXPECT_EQ(ink.right, 20);
  EXPECT_EQ(ink.bottom, 14);
  EXPECT_GT(count_color(p, RGB(0, 255, 0)), 50);
  INT dx[3] = {20, 20, 20};
  MemDC d(80, 20, kWhite);
  SelectObject(d.dc, font);
  SetBkMode(d.dc, TRANSPARENT);
  ExtTextOutA(d.dc, 0, 0, 0, nullptr, "III", 3, dx);
  RECT ink2 = bounds_not(d.pixels(), kWhite);
  EXPECT_GT(ink2.right, 40);
  SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
}

TEST_F(GdiTextDraw, DrawTextLayout) {
  // DT_CALCRECT measures without drawing.
  RECT r{0, 0, 0, 0};
  EXPECT_EQ(DrawTextA(m.dc, "abcde", -1, &r, DT_CALCRECT | DT_SINGLELINE), 14);
  EXPECT_EQ(r.right, 35);
  EXPECT_EQ(count_color(m.pixels(), kWhite), 120 * 60);
  r = RECT{0, 0, 35, 0};
  EXPECT_EQ(DrawTextA(m.dc, "aaa bbb ccc", -1, &r, DT_CALCRECT | DT_WORDBREAK), 42);
  EXPECT_EQ(r.bottom, 42);
  r = RECT{0, 0, 100, 0};
  EXPECT_EQ(DrawTextA(m.dc, "one\r\ntwo\nthree", -1, &r, DT_CALCRECT), 42);
  EXPECT_EQ(r.right, 35);
  r = RECT{0, 0, 100, 0};
  DrawTextA(m.dc, "&File", -1, &r, DT_CALCRECT);
  EXPECT_EQ(r.right, 28);
  r = RECT{0, 0, 100, 0};
  DrawTextA(m.dc, "&File", -1, &r, DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(r.right, 35);
  r = RECT{0, 0, 100, 0};
  DrawTextA(m.dc, "a&&b", -1, &r, DT_CALCRECT);
  EXPECT_EQ(r.right, 21);
  r = RECT{0, 0, 100, 0};
  DrawTextA(m.dc, "a\tb", -1, &r, DT_CALCRECT | DT_EXPANDTABS | DT_SINGLELINE);
  EXPECT_EQ(r.right, 8 * 7 + 7);
  r = RECT{0, 0, 50, 0};  // room for seven characters: four and the dots
  DrawTextA(m.dc, "a long caption", -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_EQ(r.right, 49);

  // Centred both ways on one line.
  SetBkMode(m.dc, TRANSPARENT);
  RECT box{0, 0, 120, 60};
  DrawTextA(m.dc, "MM", 2, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT ink = bounds_not(m.pixels(), kWhite);
  EXPECT_GE(ink.left, 46);
  EXPECT_LE(ink.right, 74);
  EXPECT_GE(ink.top, 23);
  EXPECT_LE(ink.bottom, 37);
  // Right-aligned, clipped to the rectangle.
  MemDC c(60, 20, kWhite);
  SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  RECT rr{10, 0, 30, 14};
  DrawTextA(c.dc, "MMMMMM", -1, &rr, DT_RIGHT | DT_SINGLELINE);
  RECT ink2 = bounds_not(c.pixels(), kWhite);
  EXPECT_GE(ink2.left, 10);
  EXPECT_LE(ink2.right, 30);

  // The mnemonic is underlined: a row of ink under the first character only.
  MemDC u(60, 20, kWhite);
  SelectObject(u.dc, font);
  SetBkMode(u.dc, TRANSPARENT);
  TEXTMETRICA tm;
  GetTextMetricsA(u.dc, &tm);
  RECT ur{0, 0, 60, 20};
  DrawTextA(u.dc, "&ab", -1, &ur, DT_SINGLELINE);
  auto up = u.pixels();
  RECT under{0, tm.tmAscent + 1, 60, tm.tmAscent + 2};
  EXPECT_EQ(count_color(up, RGB(0, 0, 0), &under), 7);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  SelectObject(u.dc, GetStockObject(SYSTEM_FONT));
}

TEST_F(GdiTextDraw, NumberBoxesClipTheTopOfTheCell) {
  // A label box is (font height - 5) high with its text at y = -3.
  MemDC box(21, 9, kWhite);
  SelectObject(box.dc, font);
  SetBkColor(box.dc, RGB(255, 255, 0));
  TextOutA(box.dc, 0, -3, "123", 3);
  auto p = box.pixels();
  EXPECT_EQ(plat::test::count_color(p, kWhite), 0);  // the whole box is text cell
  EXPECT_GT(plat::test::count_color(p, RGB(0, 0, 0)), 10);
  SelectObject(box.dc, GetStockObject(SYSTEM_FONT));
}

TEST_F(GdiTextDraw, SmoothingFollowsTheRequestedQuality) {
  auto greys = [](const plat::test::Pixels& p) {
    int n = 0;
    for (COLORREF c : p.px) n += c != RGB(0, 0, 0) && c != kWhite;
    return n;
  };
  for (BYTE quality : {ANTIALIASED_QUALITY, NONANTIALIASED_QUALITY}) {
    HFONT f = CreateFontA(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, quality, 0, "Arial");
    MemDC t(80, 40, kWhite);
    HGDIOBJ o = SelectObject(t.dc, f);
    SetBkMode(t.dc, TRANSPARENT);
    TextOutA(t.dc, 2, 2, "Sog", 3);
    if (quality == ANTIALIASED_QUALITY) {
      EXPECT_GT(greys(t.pixels()), 10);
    } else {
      EXPECT_EQ(greys(t.pixels()), 0);
    }
    SelectObject(t.dc, o);
    DeleteObject(f);
  }
}

TEST_F(GdiTextDraw, Windows1252CharactersHaveGlyphs) {
  SetBkMode(m.dc, TRANSPARENT);
  TextOutA(m.dc, 0, 0, "\x80", 1);  // the euro sign
  EXPECT_GT(count_color(m.pixels(), kRed), 5);
}

}  // namespace
