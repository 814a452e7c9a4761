/*
 * Checks that SetCell numbers a new level crossing from CrossingMap once the calls are installed,
 * and that a string resource has its text.
 */
#include "ui/engine_calls.h"

#include "engine/crossings.h"
#include "model/cell_edit.h"
#include "resources/ids.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineCalls, CellEditingHandsOutLevelCrossingNumbersFromTheEnginesMap) {
  ASSERT_TRUE(AllocCrossingMap());
  // Numbers 1 and 2 are taken, so the new crossing gets 3, recorded in entry 2.
  CrossingMap[0].number = 1;
  CrossingMap[1].number = 2;
  InstallCellEditCalls();
  const LayoutCell kept = GridCell(3, 3);
  ReplacedCell = LayoutCell{};
  CellEditBuffer = CellEditRecord{};
  CellEditBuffer.elementType = ET_LEVEL_CROSSING;
  SetCell(nullptr, 3, 3);
  EXPECT_EQ(GridCell(3, 3).secondAddress, 3);
  EXPECT_EQ(CrossingMap[2].number, 3);
  GridCell(3, 3) = kept;
  // The hooks are emptied before the map they draw on is freed.
  CellEditHooks = CellEditCalls{};
  FreeCrossingMap();
}

}  // namespace

namespace {

TEST(EngineCalls, TheDragCursorRefusalHasItsText) {
  char text[64] = {};
  ASSERT_GT(LoadStringA(GetModuleHandleA(nullptr), IDS_CURSOR_NOT_32, text, sizeof text), 0);
  EXPECT_STREQ(text, "Cannot cope with cursor else than 32X32");
}

}  // namespace
