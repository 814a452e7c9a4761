// DCs and objects: selection and deletion, window and screen DCs, clipping,
// regions, lines and shapes, threads.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gdi/objects.h"
#include "gdi/region.h"
#include "gdi/screen.h"
#include "tests/platform/gdi_fixture.h"

using gditest::MemDC;
using plat::test::count_color;

namespace {

TEST(GdiObjects, DeleteOfASelectedObjectFailsAndFreesNothing) {
  MemDC m(4, 4);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HBRUSH br = CreateSolidBrush(RGB(0, 255, 0));
  HGDIOBJ old_pen = SelectObject(m.dc, pen);
  HGDIOBJ old_br = SelectObject(m.dc, br);
  EXPECT_EQ(old_pen, GetStockObject(BLACK_PEN));
  EXPECT_EQ(old_br, GetStockObject(WHITE_BRUSH));
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(br));
  EXPECT_FALSE(DeleteObject(m.bmp));
  // Still alive and drawing.
  RECT r{0, 0, 4, 4};
  FillRect(m.dc, &r, br);
  EXPECT_EQ(m.px(0, 0), RGB(0, 255, 0));
  LOGPEN lp{};
  EXPECT_EQ(GetObjectA(pen, sizeof(lp), &lp), int(sizeof(lp)));
  EXPECT_EQ(lp.lopnColor, RGB(255, 0, 0));
  EXPECT_EQ(SelectObject(m.dc, old_pen), pen);
  EXPECT_EQ(SelectObject(m.dc, old_br), br);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(br));
  EXPECT_FALSE(DeleteObject(pen));  // stale now
  EXPECT_EQ(GetObjectType(pen), 0u);
  // Stock objects are never deleted.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), DWORD(OBJ_BRUSH));
}

TEST(GdiObjects, ABitmapLivesInOneDcAndSavedStatesKeepTheirObjects) {
  MemDC m(2, 2);
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, m.bmp), nullptr);
  HBRUSH br = CreateSolidBrush(RGB(1, 2, 3));
  int saved = SaveDC(m.dc);
  EXPECT_EQ(saved, 1);
  SelectObject(m.dc, br);
  SetTextColor(m.dc, RGB(9, 9, 9));
  EXPECT_TRUE(RestoreDC(m.dc, -1));
  EXPECT_EQ(GetCurrentObject(m.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetTextColor(m.dc), RGB(0, 0, 0));
  EXPECT_TRUE(DeleteObject(br));
  EXPECT_FALSE(RestoreDC(m.dc, 1));  // nothing saved any more
  DeleteDC(other);
}

TEST(GdiObjects, StockObjectsAndDefaults) {
  const int ids[] = {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH,
                     WHITE_PEN, BLACK_PEN, NULL_PEN, SYSTEM_FONT, ANSI_FIXED_FONT, DEFAULT_GUI_FONT,
                     DEFAULT_PALETTE};
  for (int id : ids) EXPECT_NE(GetStockObject(id), nullptr) << id;
  EXPECT_EQ(GetStockObject(HOLLOW_BRUSH), GetStockObject(NULL_BRUSH));
  LOGBRUSH lb{};
  GetObjectA(GetStockObject(LTGRAY_BRUSH), sizeof(lb), &lb);
  EXPECT_EQ(lb.lbColor, RGB(192, 192, 192));
  HDC m = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetBkColor(m), RGB(255, 255, 255));
  EXPECT_EQ(GetTextColor(m), RGB(0, 0, 0));
  EXPECT_EQ(GetBkMode(m), OPAQUE);
  EXPECT_EQ(GetROP2(m), R2_COPYPEN);
  BITMAP bm{};
  GetObjectA(GetCurrentObject(m, OBJ_BITMAP), sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteDC(m);
}

// ---- Window and screen DCs over a stub window manager ----

struct StubWindows {
  static inline POINT origin{100, 50};
  static inline std::vector<RECT> visible;
  static inline std::vector<RECT> changed;
  static bool query(HWND, bool, plat::WindowDrawArea* out) {
    out->origin = origin;
    out->visible = visible;
    return true;
  }
  static void on_changed(const RECT& r) { changed.push_back(r); }
};

class GdiWindowDc : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::screen_resize(400, 300);
    StubWindows::visible = {RECT{100, 50, 140, 70}, RECT{100, 70, 120, 90}};
    StubWindows::changed.clear();
    plat::set_window_area_query(&StubWindows::query);
    plat::set_screen_changed(&StubWindows::on_changed);
    HDC s = plat::create_screen_dc();
    PatBlt(s, 0, 0, 400, 300, BLACKNESS);
    plat::delete_window_dc(s);
    StubWindows::changed.clear();
  }
  void TearDown() override {
    plat::set_window_area_query(nullptr);
    plat::set_screen_changed(nullptr);
  }
};

TEST_F(GdiWindowDc, DrawsAtTheOriginClippedToTheVisibleParts) {
  HWND w = reinterpret_cast<HWND>(uintptr_t(0x40000001));
  HDC dc = plat::create_window_dc(w, true);
  EXPECT_EQ(plat::window_of_dc(dc), w);
  RECT all{-10, -10, 100, 100};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);
  auto s = plat::test::read_screen();
  EXPECT_EQ(count_color(s, RGB(255, 0, 0)), 40 * 20 + 20 * 20);
  EXPECT_EQ(s.at(100, 50), RGB(255, 0, 0));
  EXPECT_EQ(s.at(139, 69), RGB(255, 0, 0));
  EXPECT_EQ(s.at(125, 75), RGB(0, 0, 0));
  ASSERT_EQ(StubWindows::changed.size(), 1u);
  EXPECT_EQ(StubWindows::changed[0].left, 100);
  EXPECT_EQ(StubWindows::changed[0].bottom, 90);
  // Read back through the window DC, in its own coordinates.
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 25, 25), CLR_INVALID);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 40);
  EXPECT_EQ(box.bottom, 40);

  // A window DC reads back as the screen, from its own origin.
  plat::set_window_dc_paint_clip(dc, {});
  MemDC save(4, 4, RGB(7, 7, 7));
  SetPixel(dc, 1, 1, RGB(0, 9, 0));
  EXPECT_TRUE(BitBlt(save.dc, 0, 0, 4, 4, dc, 0, 0, SRCCOPY));
  EXPECT_EQ(save.px(1, 1), RGB(0, 9, 0));
  EXPECT_EQ(save.px(0, 0), RGB(255, 0, 0));
  // The paint clip narrows further, in the DC's coordinates.
  plat::set_window_dc_paint_clip(dc, {RECT{0, 0, 5, 5}});
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &all, blue);
  EXPECT_EQ(count_color(plat::test::read_screen(), RGB(0, 0, 255)), 25);
  plat::set_window_dc_paint_clip(dc, {});
  EXPECT_TRUE(plat::delete_window_dc(dc));
  EXPECT_EQ(plat::window_of_dc(dc), nullptr);
  DeleteObject(red);
  DeleteObject(blue);
}

TEST_F(GdiWindowDc, AWindowWithoutAreaDrawsNothing) {
  plat::set_window_area_query(nullptr);
  HDC dc = plat::create_window_dc(reinterpret_cast<HWND>(uintptr_t(0x40000002)), false);
  EXPECT_TRUE(PatBlt(dc, 0, 0, 50, 50, WHITENESS));
  EXPECT_EQ(count_color(plat::test::read_screen(), RGB(255, 255, 255)), 0);
  EXPECT_TRUE(StubWindows::changed.empty());
  plat::delete_window_dc(dc);
}

TEST_F(GdiWindowDc, XorFrameOnTheScreenUndoesItself) {
  HDC s = plat::create_screen_dc();
  SetPixel(s, 12, 12, RGB(10, 20, 30));
  auto before = plat::test::read_screen();
  // One-pixel frame edges, drawn twice.
  for (int k = 0; k < 2; ++k) {
    PatBlt(s, 10, 10, 30, 1, DSTINVERT);
    PatBlt(s, 10, 11, 1, 18, DSTINVERT);
    PatBlt(s, 39, 11, 1, 18, DSTINVERT);
    PatBlt(s, 10, 29, 30, 1, DSTINVERT);
    if (k == 0) {
      auto mid = plat::test::read_screen();
      EXPECT_EQ(mid.at(10, 10), RGB(255, 255, 255));
      EXPECT_EQ(mid.at(39, 29), RGB(255, 255, 255));
      EXPECT_EQ(mid.at(12, 12), RGB(10, 20, 30));
    }
  }
  EXPECT_EQ(plat::test::count_diff(before, plat::test::read_screen()), 0);
  // Screen pixels read back through BitBlt into a memory bitmap.
  MemDC save(4, 4);
  BitBlt(save.dc, 0, 0, 4, 4, s, 10, 10, SRCCOPY);
  EXPECT_EQ(save.px(2, 2), RGB(10, 20, 30));
  plat::delete_window_dc(s);
}

TEST_F(GdiWindowDc, ResizeKeepsTheTopLeftContent) {
  HDC s = plat::create_screen_dc();
  SetPixel(s, 5, 5, RGB(1, 2, 3));
  SetPixel(s, 399, 0, RGB(4, 5, 6));
  plat::screen_resize(200, 100);
  EXPECT_EQ(GetDeviceCaps(s, HORZRES), 200);
  EXPECT_EQ(GetPixel(s, 5, 5), RGB(1, 2, 3));
  plat::screen_resize(500, 400);
  EXPECT_EQ(GetPixel(s, 5, 5), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(s, 399, 0), RGB(0, 0, 0));
  plat::delete_window_dc(s);
}

// ---- Clipping and regions ----

TEST(GdiClip, ClipRegionsLimitDrawingAndSaveDcRestoresThem) {
  MemDC m(10, 10);
  HBRUSH w = (HBRUSH)GetStockObject(WHITE_BRUSH);
  RECT all{0, 0, 10, 10};
  EXPECT_EQ(IntersectClipRect(m.dc, 2, 2, 8, 8), SIMPLEREGION);
  int saved = SaveDC(m.dc);
  EXPECT_EQ(ExcludeClipRect(m.dc, 4, 4, 6, 6), COMPLEXREGION);
  FillRect(m.dc, &all, w);
  EXPECT_EQ(count_color(m.pixels(), RGB(255, 255, 255)), 36 - 4);
  RestoreDC(m.dc, saved);
  FillRect(m.dc, &all, w);
  EXPECT_EQ(count_color(m.pixels(), RGB(255, 255, 255)), 36);
  SelectClipRgn(m.dc, nullptr);
  HRGN r = CreateRectRgn(0, 0, 1, 10);
  EXPECT_EQ(SelectClipRgn(m.dc, r), SIMPLEREGION);
  DeleteObject(r);  // the DC keeps its own copy
  PatBlt(m.dc, 0, 0, 10, 10, DSTINVERT);
  EXPECT_EQ(m.px(0, 5), RGB(255, 255, 255));
  EXPECT_EQ(m.px(3, 3), CLR_INVALID);  // outside the clip
  // Viewport and window origins move drawing, and the clip stays put.
  SelectClipRgn(m.dc, nullptr);
  EXPECT_EQ(m.px(3, 3), RGB(255, 255, 255));
  SetViewportOrgEx(m.dc, 3, 0, nullptr);
  SetWindowOrgEx(m.dc, 1, 0, nullptr);
  POINT p{0, 0};
  LPtoDP(m.dc, &p, 1);
  EXPECT_EQ(p.x, 2);
  DPtoLP(m.dc, &p, 1);
  EXPECT_EQ(p.x, 0);
  SetPixel(m.dc, 0, 0, RGB(7, 7, 7));
  SetViewportOrgEx(m.dc, 0, 0, nullptr);
  SetWindowOrgEx(m.dc, 0, 0, nullptr);
  EXPECT_EQ(m.px(2, 0), RGB(7, 7, 7));
}

TEST(GdiRegion, CombineTable) {
  // Two overlapping squares: a = [0,4)x[0,4), b = [2,6)x[2,6).
  struct Case { int mode; int area; int kind; };
  const Case cases[] = {{RGN_AND, 4, SIMPLEREGION}, {RGN_OR, 28, COMPLEXREGION},
                        {RGN_XOR, 24, COMPLEXREGION}, {RGN_DIFF, 12, COMPLEXREGION},
                        {RGN_COPY, 16, SIMPLEREGION}};
  for (const Case& c : cases) {
    HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6), d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind) << c.mode;
    int area = 0;
    for (int y = -1; y < 8; ++y)
      for (int x = -1; x < 8; ++x) area += PtInRegion(d, x, y) ? 1 : 0;
    EXPECT_EQ(area, c.area) << c.mode;
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(d);
  }
  // Equal areas built differently compare equal.
  HRGN u = CreateRectRgn(0, 0, 2, 4), v = CreateRectRgn(2, 0, 4, 4), w = CreateRectRgn(0, 0, 4, 4);
  CombineRgn(u, u, v, RGN_OR);
  EXPECT_TRUE(EqualRgn(u, w));
  RECT box;
  EXPECT_EQ(GetRgnBox(u, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 4);
  OffsetRgn(u, 10, 0);
  EXPECT_FALSE(EqualRgn(u, w));
  RECT in{13, 3, 20, 9}, out{14, 0, 20, 9};
  EXPECT_TRUE(RectInRegion(u, &in));
  EXPECT_FALSE(RectInRegion(u, &out));
  DeleteObject(u);
  DeleteObject(v);
  DeleteObject(w);
}

TEST(GdiRegion, RectangleListStaysCanonical) {
  using plat::Region;
  Region a = Region::from_rects({RECT{0, 0, 10, 10}, RECT{5, 5, 15, 15}, RECT{0, 0, 3, 3}});
  Region b = Region(0, 0, 10, 5) | Region(0, 5, 15, 10) | Region(5, 10, 15, 15);
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.rects().size(), 3u);
  Region hole = Region(0, 0, 10, 10) - Region(3, 3, 6, 6);
  EXPECT_FALSE(hole.contains(4, 4));
  EXPECT_TRUE(hole.contains(2, 4));
  EXPECT_EQ((hole | Region(3, 3, 6, 6)).rects().size(), 1u);
  EXPECT_TRUE((hole & Region(3, 3, 6, 6)).empty());
}

TEST(GdiRegion, FillFrameAndPaintRegions) {
  MemDC m(10, 10);
  HRGN r = CreateRectRgn(1, 1, 9, 9);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FrameRgn(m.dc, r, red, 1, 1);
  EXPECT_EQ(count_color(m.pixels(), RGB(255, 0, 0)), 64 - 36);
  HRGN e = CreateEllipticRgn(0, 0, 10, 10);
  EXPECT_TRUE(PtInRegion(e, 5, 5));
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  FillRgn(m.dc, e, (HBRUSH)GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(m.px(5, 5), RGB(255, 255, 255));
  EXPECT_EQ(m.px(0, 0), RGB(0, 0, 0));
  DeleteObject(r);
  DeleteObject(e);
  DeleteObject(red);
}

// ---- Lines and shapes ----

TEST(GdiShapes, LineToLeavesItsLastPixel) {
  MemDC m(10, 10);
  HPEN white = (HPEN)GetStockObject(WHITE_PEN);
  SelectObject(m.dc, white);
  MoveToEx(m.dc, 1, 1, nullptr);
  LineTo(m.dc, 6, 1);
  EXPECT_EQ(count_color(m.pixels(), RGB(255, 255, 255)), 5);
  EXPECT_EQ(m.px(5, 1), RGB(255, 255, 255));
  EXPECT_EQ(m.px(6, 1), RGB(0, 0, 0));
  POINT p;
  GetCurrentPositionEx(m.dc, &p);
  EXPECT_EQ(p.x, 6);
  LineTo(m.dc, 6, 6);  // the corner is drawn by the second line
  EXPECT_EQ(m.px(6, 1), RGB(255, 255, 255));
  EXPECT_EQ(m.px(6, 6), RGB(0, 0, 0));
  MoveToEx(m.dc, 0, 9, nullptr);
  LineTo(m.dc, 9, 0);  // a diagonal: 9 pixels
  EXPECT_EQ(m.px(0, 9), RGB(255, 255, 255));
  EXPECT_EQ(m.px(8, 1), RGB(255, 255, 255));
  EXPECT_EQ(m.px(9, 0), RGB(0, 0, 0));
}

TEST(GdiShapes, Rop2ModesTable) {
  // Pen F0, destination AA in every channel: mode m gives the 4-bit table
  // m - 1 indexed by (pen << 1 | dst), spread over the bits.
  for (int mode = R2_BLACK; mode <= R2_WHITE; ++mode) {
    MemDC m(3, 1, RGB(0xAA, 0xAA, 0xAA));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0xF0, 0xF0, 0xF0));
    HGDIOBJ old = SelectObject(m.dc, pen);
    EXPECT_NE(SetROP2(m.dc, mode), 0);
    MoveToEx(m.dc, 0, 0, nullptr);
    LineTo(m.dc, 2, 0);
    int t = mode - 1, v = 0;
    for (int bit = 0; bit < 8; ++bit) {
      int pb = (0xF0 >> bit) & 1, db = (0xAA >> bit) & 1;
      v |= ((t >> (pb << 1 | db)) & 1) << bit;
    }
    EXPECT_EQ(m.px(1, 0), RGB(v, v, v)) << "mode " << mode;
    EXPECT_EQ(m.px(2, 0), RGB(0xAA, 0xAA, 0xAA)) << "mode " << mode;
    SelectObject(m.dc, old);
    DeleteObject(pen);
  }
  // Named checks of the ones frames use.
  MemDC m(2, 1, RGB(0x12, 0x34, 0x56));
  SetROP2(m.dc, R2_NOT);
  MoveToEx(m.dc, 0, 0, nullptr);
  LineTo(m.dc, 1, 0);
  EXPECT_EQ(m.px(0, 0), RGB(0xED, 0xCB, 0xA9));
}

TEST(GdiShapes, RectangleEllipseRoundRectPolygon) {
  MemDC m(20, 20);
  SelectObject(m.dc, GetStockObject(WHITE_PEN));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SelectObject(m.dc, red);
  Rectangle(m.dc, 2, 2, 8, 6);
  EXPECT_EQ(count_color(m.pixels(), RGB(255, 255, 255)), 2 * 6 + 2 * 2);
  EXPECT_EQ(count_color(m.pixels(), RGB(255, 0, 0)), 4 * 2);
  EXPECT_EQ(m.px(7, 5), RGB(255, 255, 255));
  EXPECT_EQ(m.px(8, 6), RGB(0, 0, 0));
  // Without a pen the filled area is one pixel smaller each way.
  MemDC n(10, 10);
  SelectObject(n.dc, GetStockObject(NULL_PEN));
  SelectObject(n.dc, red);
  Rectangle(n.dc, 0, 0, 5, 5);
  EXPECT_EQ(count_color(n.pixels(), RGB(255, 0, 0)), 16);
  SelectObject(n.dc, GetStockObject(WHITE_BRUSH));
  SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);

  MemDC e(21, 11);
  SelectObject(e.dc, GetStockObject(WHITE_PEN));
  Ellipse(e.dc, 0, 0, 21, 11);
  auto p = e.pixels();
  RECT b = plat::test::bounds_not(p, RGB(0, 0, 0));
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.right, 21);
  EXPECT_EQ(b.bottom, 11);
  EXPECT_EQ(p.at(0, 0), RGB(0, 0, 0));  // corners are outside
  EXPECT_EQ(p.at(10, 5), RGB(255, 255, 255));
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 21; ++x) ASSERT_EQ(p.at(x, y), p.at(20 - x, 10 - y)) << x << "," << y;

  MemDC r(20, 20);
  SelectObject(r.dc, GetStockObject(NULL_PEN));
  RoundRect(r.dc, 0, 0, 11, 11, 6, 6);
  EXPECT_EQ(r.px(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(r.px(5, 0), RGB(255, 255, 255));
  EXPECT_EQ(r.px(0, 5), RGB(255, 255, 255));

  MemDC t(10, 10);
  SelectObject(t.dc, GetStockObject(NULL_PEN));
  POINT tri[] = {{0, 0}, {8, 0}, {0, 8}};
  Polygon(t.dc, tri, 3);
  EXPECT_EQ(t.px(1, 1), RGB(255, 255, 255));
  EXPECT_EQ(t.px(7, 7), RGB(0, 0, 0));
}

TEST(GdiShapes, StyledAndWidePens) {
  MemDC m(40, 10);
  HPEN dot = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
  SelectObject(m.dc, dot);
  SetBkMode(m.dc, TRANSPARENT);
  MoveToEx(m.dc, 0, 0, nullptr);
  LineTo(m.dc, 36, 0);
  int on = count_color(m.pixels(), RGB(255, 255, 255));
  EXPECT_GT(on, 10);
  EXPECT_LT(on, 26);
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 255, 0));
  SelectObject(m.dc, wide);
  MoveToEx(m.dc, 5, 5, nullptr);
  LineTo(m.dc, 30, 5);
  EXPECT_EQ(m.px(10, 4), RGB(0, 255, 0));
  EXPECT_EQ(m.px(10, 6), RGB(0, 255, 0));
  EXPECT_EQ(m.px(10, 8), RGB(0, 0, 0));
  SelectObject(m.dc, GetStockObject(BLACK_PEN));
  DeleteObject(dot);
  DeleteObject(wide);
}

TEST(GdiThreads, TwoThreadsDrawingIntoOneDcKeepTheTablesSound) {
  MemDC m(64, 64);
  std::atomic<bool> go{false};
  auto work = [&](int seed) {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 300; ++i) {
      HBRUSH b = CreateSolidBrush(RGB(seed, i & 0xFF, 0));
      HGDIOBJ old = SelectObject(m.dc, b);
      PatBlt(m.dc, (i * 7) % 60, (i * 3) % 60, 10, 10, PATCOPY);
      RECT r{i % 50, 0, i % 50 + 20, 64};
      FillRect(m.dc, &r, b);
      BitBlt(m.dc, 0, 0, 32, 32, m.dc, 16, 16, SRCINVERT);
      HRGN rg = CreateRectRgn(0, 0, 30 + i % 30, 64);
      SelectClipRgn(m.dc, rg);
      DeleteObject(rg);
      SelectClipRgn(m.dc, nullptr);
      SelectObject(m.dc, old);  // may put back the other thread's brush
      DeleteObject(b);          // may fail while the other thread has it selected
    }
  };
  std::thread a(work, 1), b(work, 2);
  go = true;
  a.join();
  b.join();
  SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
  EXPECT_NE(GetPixel(m.dc, 0, 0), CLR_INVALID);
}

}  // namespace

namespace {

TEST(GdiPageDc, DrawsIntoThePageAndReportsItsDevice) {
  auto dev = std::make_shared<plat::gdi::PageDevice>();
  dev->page = plat::gdi::new_bitmap(300, 200, false);
  dev->dpi_x = dev->dpi_y = 300;
  HDC dc = plat::gdi::create_page_dc(dev);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 300);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 200);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  PatBlt(dc, 10, 10, 5, 5, WHITENESS);
  auto p = plat::test::read_dc(dc);
  EXPECT_EQ(p.width, 300);
  EXPECT_EQ(plat::test::count_color(p, RGB(255, 255, 255)), 25);
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace

namespace {

bool whole_screen(HWND, bool, plat::WindowDrawArea* out) {
  out->origin = POINT{10, 10};
  out->visible = {RECT{0, 0, 4000, 4000}};
  return true;
}

TEST(GdiThreads, TextBlitsAndResizesFromSeveralThreads) {
  plat::set_window_area_query(&whole_screen);
  HFONT font = CreateFontA(14, 7, 0, 0, 100, 0, 0, 0, ANSI_CHARSET, OUT_RASTER_PRECIS, 0, 0, FIXED_PITCH,
                           "Courier New");
  std::atomic<bool> stop{false};
  auto painter = [&](int seed) {
    HDC dc = plat::create_window_dc(reinterpret_cast<HWND>(uintptr_t(0x40000100 + seed)), true);
    MemDC layer(64, 64, RGB(seed * 40, 0, 0));
    HGDIOBJ old = SelectObject(dc, font);
    for (int i = 0; i < 200; ++i) {
      TextOutA(dc, i % 50, seed * 20, "12 34", 5);
      BitBlt(dc, (i * 13) % 300, (i * 7) % 200, 64, 64, layer.dc, 0, 0, SRCCOPY);
      HFONT own = CreateFontA(10 + i % 9, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
      HGDIOBJ prev = SelectObject(layer.dc, own);
      SIZE sz;
      GetTextExtentPoint32A(layer.dc, "abc", 3, &sz);
      SelectObject(layer.dc, prev);
      DeleteObject(own);
    }
    SelectObject(dc, old);
    plat::delete_window_dc(dc);
  };
  std::thread resizer([&] {
    int k = 0;
    while (!stop) {
      plat::screen_resize(200 + (k % 5) * 100, 150 + (k % 3) * 100);
      ++k;
    }
  });
  std::thread a(painter, 1), b(painter, 2);
  a.join();
  b.join();
  stop = true;
  resizer.join();
  DeleteObject(font);
  plat::set_window_area_query(nullptr);
}

}  // namespace
