// Cell and layout drawing: transparency, the full rebuild of a text layout
// with its symbols, marks and labels, symbol removal, inversion and the device
// redraw with its repeat.
#include "display/cell_draw.h"

#include <gtest/gtest.h>

#include <cstring>

#include "display/dib.h"
#include "display/graphics.h"
#include "display/layers.h"
#include "display/view_fixture.h"
#include "engine/engine_hooks.h"
#include "model/catalogue.h"
#include "model/sections.h"

namespace {

using plat::test::Pixels;

struct CellDraw : ViewFixture {};

const PackedDib* Symbol(int x, int y) {
  const LayoutCell& c = GridCell(x, y);
  return ElementBitmapTable[c.elementType][c.state][c.orientation];
}

// Whether a neighbour of the cell has ink at the layer pixel.
bool NeighbourInk(int cx, int cy, int px, int py) {
  COLORREF ink;
  for (int nx = cx - 1; nx <= cx + 1; ++nx)
    for (int ny = cy - 1; ny <= cy + 1; ++ny) {
      if ((nx == cx && ny == cy) || nx < 0 || ny < 0 || GridCell(nx, ny).elementType == ET_EMPTY) continue;
      const int x = px - (20 * nx - 4), y = py - (20 * ny - 4);
      if (x >= 0 && y >= 0 && x < 28 && y < 28 && SymbolPixel(Symbol(nx, ny), x, y, ink)) return true;
    }
  return false;
}

// Every pixel of the cell's symbol area that no neighbour inks: the symbol's
// colour where it has ink, else the picture beneath (the label layer).
int SymbolMismatches(const Pixels& image, const Pixels& beneath, int cx, int cy) {
  const PackedDib* dib = Symbol(cx, cy);
  int bad = 0;
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 28; ++x) {
      const int px = 20 * cx - 4 + x, py = 20 * cy - 4 + y;
      if (NeighbourInk(cx, cy, px, py)) continue;
      COLORREF ink;
      const COLORREF expected = SymbolPixel(dib, x, y, ink) ? ink : beneath.at(px, py);
      bad += image.at(px, py) != expected;
    }
  return bad;
}

TEST_F(CellDraw, TransparentDrawingLeavesOutTheFirstStoredPixelsValue) {
  const LONG w = 8, h = 2;
  PackedDib* dib = AllocDib(40 + 1024 + 16);
  dib->header = BITMAPINFOHEADER{40, w, h, 1, 8, BI_RGB, 16, 0, 0, 256, 0};
  RGBQUAD* colours = GetDibColors(dib);
  colours[5] = RGBQUAD{0, 0, 255, 0};    // red
  colours[7] = RGBQUAD{255, 0, 0, 0};    // blue
  colours[253] = RGBQUAD{255, 0, 255, 0};
  const BYTE bottom[8] = {253, 5, 5, 253, 7, 253, 253, 5}, top[8] = {7, 253, 253, 253, 253, 253, 5, 253};
  std::memcpy(GetDibPixels(dib), bottom, 8);
  std::memcpy(GetDibPixels(dib) + 8, top, 8);
  HDC mem = CreateCompatibleDC(ImageLayer.dc);
  HBITMAP target = CreateCompatibleBitmap(ImageLayer.dc, 12, 6);
  HGDIOBJ old = SelectObject(mem, target);
  RECT all{0, 0, 12, 6};
  HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
  FillRect(mem, &all, green);
  DeleteObject(green);
  EXPECT_EQ(DrawDibTransparent(mem, dib, 2, 1), 1);
  EXPECT_EQ(DrawDibTransparent(mem, nullptr, 2, 1), 0);
  Pixels p = plat::test::read_dc(mem);
  const COLORREF g = RGB(0, 200, 0), r = RGB(255, 0, 0), b = RGB(0, 0, 255);
  const COLORREF rowTop[8] = {b, g, g, g, g, g, r, g}, rowBottom[8] = {g, r, r, g, b, g, g, r};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(p.at(2 + x, 1), rowTop[x]) << x;
    EXPECT_EQ(p.at(2 + x, 2), rowBottom[x]) << x;
  }
  EXPECT_EQ(plat::test::count_color(p, g), 12 * 6 - 6);
  SelectObject(mem, old);
  DeleteObject(target);
  DeleteDC(mem);
  FreeDib(dib);
}

TEST_F(CellDraw, TheRebuildDrawsEverySymbolOverTheLabelsAndResetsTheCellsMarks) {
  DrawLayout({
      "            ",
      "    - - L   ",
      "    T0  r   ",
      "    S0  |   ",
  });
  PutCell(8, 1, ET_STRAIGHT, 0, 5);  // an impossible state
  GridCell(3, 1).routeMark = 3;
  GridCell(3, 1).visitMark = 7;
  ASSERT_EQ(RedrawLayout(window), 1);
  const Pixels image = ImagePixels(), label = plat::test::read_dc(LabelLayer.dc);
  for (auto [x, y] : {std::pair{2, 1}, {3, 1}, {4, 1}, {2, 2}, {4, 2}, {2, 3}, {4, 3}})
    EXPECT_EQ(SymbolMismatches(image, label, x, y), 0) << x << "," << y;
  EXPECT_EQ(GridCell(8, 1).elementType, ET_EMPTY) << "cleared instead of drawn";
  EXPECT_EQ(GridCell(3, 1).routeMark, 255);
  EXPECT_EQ(GridCell(3, 1).visitMark, 255);
  EXPECT_EQ(GridCell(3, 1).gradeMark, 255);
  RECT empty{160, 20, 180, 40};
  EXPECT_EQ(plat::test::count_diff(plat::test::crop(image, empty), plat::test::crop(label, empty)), 0);

  // a cell drawn again keeps its neighbour's 4-pixel overlap where it is transparent
  DrawCellElement(window, Symbol(2, 1), 2, 1);
  EXPECT_EQ(SymbolMismatches(ImagePixels(), label, 3, 1), 0) << "within the overlap too, on the symbol's transparent pixels";
  RedrawBusy = TRUE;
  EXPECT_EQ(RedrawLayout(window), 0) << "no second rebuild while one runs";
  RedrawBusy = FALSE;
}

TEST_F(CellDraw, LabelsTakeTheColoursOfTheirElementOrSection) {
  struct Case {
    BYTE type;
    BYTE orientation;
    COLORREF background;  // 0 = no label
  };
  const Case cases[] = {
      {ET_SIGNAL, 0, RGB(0, 0, 160)},     {ET_TURNOUT, 0, RGB(0, 160, 0)},       {ET_DETECTOR, 0, RGB(128, 0, 128)},
      {ET_DETECTOR_CURVE, 0, RGB(128, 0, 128)}, {ET_INDEP_DEVICE, 0, RGB(255, 255, 255)},
      {ET_HORN_EXTERNAL, 0, RGB(255, 32, 32)},  {ET_HORN, 0, 0},          {ET_STRAIGHT, 0, 0},
  };
  int row = 1;
  for (const Case& c : cases) {
    PutCell(1, row, c.type, c.orientation);
    GridCell(1, row).label = 12;
    GridCell(1, row).labelX = 400;
    GridCell(1, row).labelY = WORD(20 * row);
    row += 2;
  }
  BackgroundId = CMD_BG_BLACK;
  SectionCount = 3;
  SectionTable[0].label = 7, SectionTable[0].labelX = 300, SectionTable[0].labelY = 40;
  SectionTable[1].label = 0, SectionTable[1].labelX = 300, SectionTable[1].labelY = 80;  // no number
  SectionTable[2].label = 9, SectionTable[2].labelX = 0, SectionTable[2].labelY = 0;     // no place
  ASSERT_EQ(RedrawLayout(window), 1);
  const Pixels image = ImagePixels();
  row = 1;
  for (const Case& c : cases) {
    const COLORREF corner = image.at(400, 20 * row), after = image.at(400 + 14, 20 * row);
    if (c.background) {
      EXPECT_EQ(corner, c.background) << int(c.type);
      EXPECT_NE(after, c.background) << int(c.type) << ": two digits, 14 pixels";
    } else {
      EXPECT_EQ(corner, image.at(400 + 30, 20 * row)) << int(c.type) << " has no label";
    }
    row += 2;
  }
  EXPECT_EQ(image.at(300, 40), RGB(255, 255, 0));
  RECT box{300, 40, 307, 49};
  EXPECT_GT(plat::test::count_color(image, RGB(0, 0, 0), &box), 4) << "a black digit";
  EXPECT_NE(image.at(300, 80), RGB(255, 255, 0));
  EXPECT_NE(image.at(0, 0), RGB(255, 255, 0));
  EXPECT_EQ(plat::test::read_dc(LabelLayer.dc).at(300, 40), RGB(255, 255, 0)) << "labels live in the label layer";
  EXPECT_NE(BasePixels().at(300, 40), RGB(255, 255, 0));
}

TEST_F(CellDraw, ErasingASymbolRestoresOnlyItsOwnPixelsFromTheLabelLayer) {
  DrawLayout({"            ", "  - -       ", "            "});
  ASSERT_EQ(RedrawLayout(window), 1);
  const Pixels label = plat::test::read_dc(LabelLayer.dc);
  // a mark on a transparent pixel of (1, 1)'s symbol, inside its cell
  COLORREF ink;
  int mx = -1, my = -1;
  for (int y = 4; y < 24 && mx < 0; ++y)
    for (int x = 4; x < 24 && mx < 0; ++x)
      if (!SymbolPixel(Symbol(1, 1), x, y, ink)) mx = 16 + x, my = 16 + y;
  ASSERT_GE(mx, 0);
  SetPixel(ImageLayer.dc, mx, my, RGB(1, 2, 3));
  const Pixels before = ImagePixels();
  EraseCellSymbol(1, 1);
  const Pixels after = ImagePixels();
  EXPECT_EQ(after.at(mx, my), RGB(1, 2, 3));
  int restored = 0, kept = 0;
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 28; ++x) {
      const int px = 16 + x, py = 16 + y;
      if (SymbolPixel(Symbol(1, 1), x, y, ink)) {
        // the neighbour's ink over this pixel belongs to it, yet is under the symbol: it is the layer below now
        restored += after.at(px, py) == label.at(px, py);
      } else {
        kept += after.at(px, py) == before.at(px, py);
      }
    }
  EXPECT_GT(restored, 0);
  EXPECT_EQ(kept, 28 * 28 - restored);
  // a secondary cell that points off the grid is left alone
  GridCell(0, 0).secondaryCell = 1;
  GridCell(0, 0).orientation = 0;
  EraseCellSymbol(0, 0);
  GridCell(0, 0).secondaryCell = 0;
  PutCell(3, 2, ET_STRAIGHT, 0, 7);
  EraseCellSymbol(3, 2);
  EXPECT_EQ(GridCell(3, 2).elementType, ET_EMPTY) << "an impossible cell is cleared";
}

TEST_F(CellDraw, InversionTurnsTheCellOnScreenAndInMemory) {
  ASSERT_EQ(RedrawLayout(window), 1);
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  const COLORREF was = ImagePixels().at(45, 65);
  InvertCell(2, 3, TRUE);
  EXPECT_EQ(ImagePixels().at(45, 65), was ^ 0xFFFFFF);
  EXPECT_EQ(ScreenPixels(window).at(45, 65), was ^ 0xFFFFFF);
  InvertCell(2, 3, FALSE);
  EXPECT_EQ(ScreenPixels(window).at(45, 65), was);
  EXPECT_EQ(ImagePixels().at(45, 65), was ^ 0xFFFFFF);
}

TEST_F(CellDraw, ADeviceRedrawDrawsTheCellButNothingDuringARebuild) {
  DrawLayout({"            ", "  - S0-     ", "            "});
  ASSERT_EQ(RedrawLayout(window), 1);
  EngineHooks hooks{};
  hooks.mainWindow = window;
  FillEngineDrawing(hooks);
  const PackedDib* dib = Symbol(2, 1);
  const Pixels drawn = ImagePixels();
  RECT area{36, 16, 64, 44};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 250));
  FillRect(ImageLayer.dc, &area, blue);
  hooks.RedrawDevice(window, const_cast<PackedDib*>(dib), 2, 1);  // as the engine's repeat calls it
  const Pixels again = ImagePixels();
  COLORREF ink;
  int inked = 0;
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 28; ++x)
      if (SymbolPixel(dib, x, y, ink)) {
        ++inked;
        EXPECT_EQ(again.at(36 + x, 16 + y), drawn.at(36 + x, 16 + y));
      }
  EXPECT_GT(inked, 0);
  EXPECT_EQ(plat::test::count_diff(plat::test::crop(ScreenPixels(window), area), plat::test::crop(again, area)), 0)
      << "and shown";
  FillRect(ImageLayer.dc, &area, blue);
  RedrawBusy = TRUE;
  hooks.RedrawDevice(window, const_cast<PackedDib*>(dib), 2, 1);
  RedrawBusy = FALSE;
  EXPECT_EQ(plat::test::count_color(ImagePixels(), RGB(0, 0, 250), &area), 28 * 28);
  DeleteObject(blue);
  EXPECT_EQ(hooks.PolarityArrowImage(1, 6), PolarityArrows[4 + 2]);
}

}  // namespace
