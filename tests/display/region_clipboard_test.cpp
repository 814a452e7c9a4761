// The region clipboard: the block's form on the clipboard, blocks refused
// before use, cut, paste and undo of cells and labels; the layout picture to
// and from the clipboard.
#include "display/region_clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "display/cell_draw.h"
#include "display/layers.h"
#include "display/view_fixture.h"
#include "model/cell_edit.h"
#include "model/sections.h"
#include "test/test_dialogs.h"
#include "ui/startup.h"

namespace {

struct RegionClipboard : ViewFixture {
  void SetUp() override {
    ViewFixture::SetUp();
    ProgramInstance = GetModuleHandleA(nullptr);
    ResourceInstance = GetModuleHandleA(nullptr);
    ASSERT_TRUE(AllocRegionBlocks());
    ResetRegionClipState();
    plat::test::set_message_box_script([](const plat::test::MessageBoxShown&) { return IDOK; });
  }
  void TearDown() override {
    plat::test::set_message_box_script({});
    plat::test::clear_message_boxes();
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
    ViewFixture::TearDown();
  }
  // Copies (or cuts) cells (x0, y0) up to (x1, y1), not included, as the popup's command does.
  void Take(WORD command, int x0, int y0, int x1, int y1) {
    RegionSelection.cells = RECT{x0, y0, x1, y1};
    CopyCutRegion(window, command);
  }
  // What a reader leaves in the working block when it refuses: a marked header.
  void MarkWorkBlock() { RegionWorkBlock->header.time = 0xC0FFEE; }
  bool WorkBlockMarked() const { return RegionWorkBlock->header.time == 0xC0FFEE; }
};

// Row y of the drawn layout.
std::string Row(int y) {
  const std::string all = DrawnLayout();
  size_t start = 0;
  for (int i = 0; i < y; ++i) start = all.find('\n', start) + 1;
  return all.substr(start, all.find('\n', start) - start);
}

std::vector<BYTE> Bytes(const RegionClipBlock& b) {
  std::vector<BYTE> out(REGION_BLOCK_BYTES);
  WriteRegionBlock(b, out.data());
  return out;
}

void PutOnClipboard(const std::vector<BYTE>& bytes) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL m = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(m), bytes.data(), bytes.size());
  GlobalUnlock(m);
  SetClipboardData(CF_REGION_BLOCK, m);
  CloseClipboard();
}

TEST_F(RegionClipboard, CopyPutsTheWholeGridAndItsHeaderOnTheClipboard) {
  DrawLayout({
      ". . . . . . ",
      ". - T - ] . ",
      ". . . . . . ",
  });
  Take(CMD_REGION_COPY, 1, 1, 5, 2);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HGLOBAL m = GetClipboardData(CF_REGION_BLOCK);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(GlobalSize(m), REGION_BLOCK_BYTES);
  std::vector<BYTE> on(REGION_BLOCK_BYTES);
  std::memcpy(on.data(), GlobalLock(m), on.size());
  GlobalUnlock(m);
  CloseClipboard();
  auto u32 = [&](size_t at) { return DWORD(on[at] | on[at + 1] << 8 | on[at + 2] << 16 | DWORD(on[at + 3]) << 24); };
  EXPECT_EQ(u32(148480), 1u);  // column, row, width, height
  EXPECT_EQ(u32(148484), 1u);
  EXPECT_EQ(u32(148488), 4u);
  EXPECT_EQ(u32(148492), 1u);
  EXPECT_EQ(u32(148496), DWORD(reinterpret_cast<uintptr_t>(ProgramInstance)));
  EXPECT_EQ(u32(148500), DWORD(reinterpret_cast<uintptr_t>(window)));
  EXPECT_EQ(u32(148504), 900u);
  EXPECT_EQ(u32(148512), 610u);
  // The turnout's cell, column by column, its type at byte 19.
  EXPECT_EQ(on[(2 * GRID_ROWS + 1) * 32 + 19], ET_TURNOUT);
  RegionClipBlock back{};
  ASSERT_TRUE(ReadRegionBlock(on.data(), on.size(), &back));
  EXPECT_EQ(std::memcmp(back.grid, LayoutGrid, REGION_GRID_BYTES), 0);
}

TEST_F(RegionClipboard, ABadBlockIsRefusedAndChangesNothing) {
  DrawLayout({"- T - ] "});
  Take(CMD_REGION_COPY, 0, 0, 4, 1);
  const RegionClipBlock good = *RegionWorkBlock;
  struct Case {
    const char* what;
    std::function<void(RegionClipBlock&)> spoil;
    SIZE_T size;
  };
  auto cell = [](RegionClipBlock& b, int x, int y) -> LayoutCell& { return b.grid[x * GRID_ROWS + y]; };
  const Case cases[] = {
      {"one byte short", [](RegionClipBlock&) {}, REGION_BLOCK_BYTES - 1},
      {"empty", [](RegionClipBlock&) {}, 0},
      {"wrong marker", [](RegionClipBlock& b) { b.header.marker = 611; }, REGION_BLOCK_BYTES},
      {"column off the grid", [](RegionClipBlock& b) { b.header.column = 80; }, REGION_BLOCK_BYTES},
      {"no width", [](RegionClipBlock& b) { b.header.width = 0; }, REGION_BLOCK_BYTES},
      {"wider than the grid", [](RegionClipBlock& b) { b.header.width = 81; }, REGION_BLOCK_BYTES},
      {"taller than the grid", [](RegionClipBlock& b) { b.header.row = 50, b.header.height = 9; }, REGION_BLOCK_BYTES},
      {"huge width that wraps", [](RegionClipBlock& b) { b.header.width = 0xFFFFFFF0u; }, REGION_BLOCK_BYTES},
      {"element type 70", [&](RegionClipBlock& b) { cell(b, 1, 0).elementType = 70; }, REGION_BLOCK_BYTES},
      {"state 4", [&](RegionClipBlock& b) { cell(b, 1, 0).state = 4; }, REGION_BLOCK_BYTES},
      {"orientation 4", [&](RegionClipBlock& b) { cell(b, 3, 0).orientation = 4; }, REGION_BLOCK_BYTES},
      {"section 1025", [&](RegionClipBlock& b) { cell(b, 0, 0).sectionId = 1025; }, REGION_BLOCK_BYTES},
      {"negative section", [&](RegionClipBlock& b) { cell(b, 2, 0).sectionId2 = -3; }, REGION_BLOCK_BYTES},
  };
  const std::vector<LayoutCell> before(LayoutGrid, LayoutGrid + GRID_CELLS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegionClipBlock spoilt = good;
    c.spoil(spoilt);
    std::vector<BYTE> bytes = Bytes(spoilt);
    bytes.resize(c.size);
    MarkWorkBlock();
    EXPECT_FALSE(ReadRegionBlock(bytes.data(), bytes.size(), RegionWorkBlock));
    EXPECT_TRUE(WorkBlockMarked());
    if (c.size == 0) continue;  // the clipboard keeps no empty block
    PutOnClipboard(bytes);
    EXPECT_FALSE(GetRegionClip());
    EXPECT_TRUE(WorkBlockMarked());
  }
  EXPECT_EQ(std::memcmp(before.data(), LayoutGrid, REGION_GRID_BYTES), 0);
  // A cell outside the rectangle is never pasted: it does not spoil the block.
  RegionClipBlock outside = good;
  cell(outside, 30, 30).elementType = 200;
  const std::vector<BYTE> bytes = Bytes(outside);
  EXPECT_TRUE(ReadRegionBlock(bytes.data(), bytes.size(), RegionWorkBlock));
  EXPECT_TRUE(plat::test::message_boxes().empty());
}

TEST_F(RegionClipboard, CutEmptiesTheCellsAndTheirLabels) {
  DrawLayout({
      "- S - ] ",
      ". . . . ",
  });
  LayoutCell& signal = GridCell(1, 0);
  signal.label = 5;
  signal.labelX = 22;
  signal.labelY = 22;
  GridCell(2, 0).sectionId = 1;
  SectionTable[0].label = 3;
  SectionTable[0].labelX = 44;
  SectionTable[0].labelY = 24;
  Repaint();
  Take(CMD_REGION_CUT, 0, 0, 3, 1);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(std::memcmp(&GridCell(x, 0), &ElementTemplateCell, sizeof(LayoutCell)), 0) << x;
  EXPECT_EQ(GridCell(3, 0).elementType, ET_END);
  EXPECT_EQ(SectionTable[0].label, 0);
  EXPECT_EQ(SectionTable[0].labelX, 0);
  // The block on the clipboard still holds what was cut.
  EXPECT_EQ(RegionWorkBlock->grid[1 * GRID_ROWS + 0].label, 5);
}

TEST_F(RegionClipboard, PasteMovesCellsAndLabelsAndKeepsLabelsUnique) {
  DrawLayout({
      "- S - . . . . . . . ",
      ". . . . . . . . . . ",
      "| | | | | | | | | | ",
  });
  GridCell(1, 0).label = 5;
  GridCell(1, 0).labelX = 45;  // dragged over the next cell
  GridCell(1, 0).labelY = 3;
  GridCell(1, 0).labelRotation = 1;
  GridCell(0, 0).sectionId = 7;
  Take(CMD_REGION_COPY, 0, 0, 3, 1);
  // Over existing track, within the same layout: the signal's label is taken already.
  PasteRegionAt(window, 4, 2);
  EXPECT_EQ(Row(2).substr(0, 20), "| | | | - S0- | | | ");
  const LayoutCell& pasted = GridCell(5, 2);
  EXPECT_EQ(pasted.elementType, ET_SIGNAL);
  EXPECT_EQ(pasted.label, 0);
  EXPECT_EQ(pasted.labelX, 45 + 4 * 20);
  EXPECT_EQ(pasted.labelY, 3 + 2 * 20);
  EXPECT_EQ(pasted.labelRotation, 1);
  EXPECT_EQ(GridCell(4, 2).sectionId, 0);
  // Once the original is gone the label goes with the paste.
  ClearCell(1, 0);
  PasteRegionAt(window, 6, 1);
  EXPECT_EQ(GridCell(7, 1).label, 5);
  // At the grid's edge only the cells that fit are laid; a label that would leave the area is dropped.
  PasteRegionAt(window, 78, 57);
  EXPECT_EQ(GridCell(78, 57).elementType, ET_STRAIGHT);
  EXPECT_EQ(GridCell(79, 57).elementType, ET_SIGNAL);
  EXPECT_EQ(GridCell(79, 57).labelX, 0);
  EXPECT_EQ(RegionWorkBlock->grid[1 * GRID_ROWS + 0].label, 0);
}

TEST_F(RegionClipboard, UndoPutsBackTheCopyOfThisLayoutOnly) {
  DrawLayout({"- T - ] "});
  Take(CMD_REGION_COPY, 0, 0, 2, 1);
  ASSERT_TRUE(GetRegionClip());
  EXPECT_TRUE(RegionUndoOffered());
  PasteRegionAt(window, 2, 0);
  ASSERT_EQ(Row(0).substr(0, 8), "- T0- T0");
  PasteRegion(window, CMD_REGION_UNDO);
  // The sections built after the undo end the open track with a buffer.
  EXPECT_EQ(Row(0).substr(0, 8), "[ T0- ] ");
  // Another layout (as New and Open reset the tables): the block can be pasted,
  // but nothing of the first layout comes back.
  ResetLayoutTables();
  DrawLayout({"| | | | "});
  ASSERT_TRUE(GetRegionClip());
  EXPECT_FALSE(RegionUndoOffered());
  PasteRegion(window, CMD_REGION_UNDO);
  EXPECT_EQ(Row(0).substr(0, 7), "| | | |");
  PasteRegionAt(window, 1, 0);
  EXPECT_EQ(Row(0).substr(0, 7), "| - T0|");
}

TEST_F(RegionClipboard, OwnLayoutPictureIsRefusedAsBackgroundAnyOtherTaken) {
  DrawLayout({"- T - ] "});
  Repaint();
  ASSERT_TRUE(CopyLayoutToClip(window));
  EXPECT_TRUE(IsClipBitmap());
  EXPECT_EQ(BackgroundFromClip(window), nullptr);
  EXPECT_TRUE(plat::test::message_boxes().empty());
  // A picture of another program.
  HDC screen = GetDC(nullptr);
  HBITMAP other = CreateCompatibleBitmap(screen, 120, 60);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, other);
  RECT all{0, 0, 120, 60};
  HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
  FillRect(mem, &all, red);
  DeleteObject(red);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_BITMAP, other);
  CloseClipboard();
  LayoutModified = FALSE;
  HBITMAP taken = BackgroundFromClip(window);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(BackgroundPictureSize.cx, 120);
  EXPECT_EQ(BackgroundPictureSize.cy, 60);
  EXPECT_TRUE(LayoutModified);
  EXPECT_EQ(plat::test::read_bitmap(taken).at(10, 10), RGB(200, 0, 0));
  DeleteObject(taken);
}

}  // namespace
