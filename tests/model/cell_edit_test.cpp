#include "model/cell_edit.h"

#include "model/layout_file.h"
#include "model/layout_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Call {
  int x, y;
};

SHORT crossingNumbers[LEVEL_CROSSING_NUMBERS];
std::vector<UINT> boxes;
std::vector<Call> erasedSymbols, drawnSymbols, erasedLabels, drawnNumbers;
int arranged, devListsBuilt, placed;

struct CellEdit : LayoutFixture {
  void SetUp() override {
    LayoutFixture::SetUp();
    for (SHORT& n : crossingNumbers)
      n = 0;
    boxes.clear();
    erasedSymbols.clear();
    drawnSymbols.clear();
    erasedLabels.clear();
    drawnNumbers.clear();
    arranged = devListsBuilt = placed = 0;
    CellEditBuffer = CellEditRecord{};
    ReplacedCell = LayoutCell{};
    LayoutModified = FALSE;
    CellEditHooks = CellEditCalls{};
    CellEditHooks.crossingNumber = [](int i) { return &crossingNumbers[i]; };
    CellEditHooks.msgBoxResource = [](UINT id) { boxes.push_back(id); };
    CellEditHooks.eraseCellSymbol = [](int x, int y) { erasedSymbols.push_back({x, y}); };
    CellEditHooks.drawCellElement = [](HWND, PackedDib*, int x, int y) { drawnSymbols.push_back({x, y}); };
    CellEditHooks.eraseNumberLabel = [](HWND, int, int x, int y, int) { erasedLabels.push_back({x, y}); };
    CellEditHooks.drawElementNumber = [](HWND, int, int, int x, int y, int) { drawnNumbers.push_back({x, y}); };
    CellEditHooks.arrangeLevelCrossings = [](HWND) { ++arranged; };
    CellEditHooks.buildDevLists = [] { ++devListsBuilt; };
    CellEditHooks.symbolPlaced = [] { ++placed; };
  }
  void TearDown() override {
    CellEditHooks = CellEditCalls{};
    LayoutFixture::TearDown();
  }
};

// A device with every setting the same-kind rule may keep.
void PutDevice(int x, int y, BYTE type, BYTE state) {
  PutCell(x, y, type, 1, state);
  LayoutCell& c = GridCell(x, y);
  c.address = 12;
  c.secondAddress = 34;
  c.label = 7;
  c.labelX = 100;
  c.labelY = 60;
  c.labelRotation = 2;
  c.commandLetter = 'b';
  c.controlFlags = 1;
}

void Lay(int x, int y, BYTE type, BYTE orientation = 0) {
  CellEditBuffer.orientation = orientation;
  PlaceSymbolAtCell(x, y, type);
}

LPARAM Pixel(int px, int py) { return MAKELPARAM(px, py); }

TEST_F(CellEdit, SameKindReplacementKeepsTheDeviceSettings) {
  struct Case {
    BYTE from, to, state;
    WORD address, secondAddress;
    BYTE letter, flags, cellState, toolState;
  } cases[] = {
      {ET_TURNOUT, ET_TURNOUT_MIRRORED, 2, 12, 34, 'b', 1, 2, 2},
      {ET_TURNOUT_MIRRORED, ET_DOUBLE_SLIP, 1, 12, 34, 'b', 1, 1, 1},
      // a signal keeps its settings but its control mode goes back to 3
      {ET_SIGNAL, ET_SECOND_SIGNAL_FIRST, 1, 12, 34, 'b', 3, 1, 1},
      // a detector keeps its label only; the tool keeps the old state
      {ET_DETECTOR, ET_DETECTOR_CURVE, 1, 65535, 65535, 0, 0, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.from));
    PutDevice(3, 4, k.from, k.state);
    drawnNumbers.clear();
    Lay(3, 4, k.to, 2);
    const LayoutCell& c = GridCell(3, 4);
    EXPECT_EQ(c.elementType, k.to);
    EXPECT_EQ(c.orientation, 2);
    EXPECT_EQ(c.address, k.address);
    EXPECT_EQ(c.secondAddress, k.secondAddress);
    EXPECT_EQ(c.commandLetter, k.letter);
    EXPECT_EQ(c.controlFlags, k.flags);
    EXPECT_EQ(c.state, k.cellState);
    EXPECT_EQ(CellEditBuffer.state, k.toolState);
    EXPECT_EQ(c.label, 7);
    EXPECT_EQ(c.labelX, 100);
    EXPECT_EQ(c.labelY, 60);
    EXPECT_EQ(c.labelRotation, 2);
    EXPECT_EQ(CellEditBuffer.label, 7u);
    // the label erased with the old element is drawn again
    ASSERT_EQ(drawnNumbers.size(), 1u);
    EXPECT_EQ(drawnNumbers[0].x, 100);
  }
}

TEST_F(CellEdit, ANewElementTakesTheDefaultsOfItsKind) {
  struct Case {
    BYTE type, orientation;
    BYTE cellOrientation, state, flags, toolState;
  } cases[] = {
      {ET_TURNOUT, 3, 3, 1, 3, 1},
      {ET_SIGNAL, 1, 1, 2, 3, 2},
      {ET_STRAIGHT, 1, 1, 0, 0, 0},
      {ET_EMPTY, 2, 0, 0, 0, 0},
      // an independent device keeps the cleared cell's orientation
      {ET_INDEP_DEVICE, 2, 0, 2, 3, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.type));
    PutDevice(5, 5, ET_STRAIGHT, 0);  // another kind: nothing is kept
    Lay(5, 5, k.type, k.orientation);
    const LayoutCell& c = GridCell(5, 5);
    EXPECT_EQ(c.elementType, k.type);
    EXPECT_EQ(c.elementKind, GetElemKind(k.type));
    EXPECT_EQ(c.orientation, k.cellOrientation);
    EXPECT_EQ(c.state, k.state);
    EXPECT_EQ(c.controlFlags, k.flags);
    EXPECT_EQ(c.address, 65535);
    EXPECT_EQ(c.label, 0);
    EXPECT_EQ(CellEditBuffer.state, k.toolState);
    EXPECT_EQ(CellEditBuffer.orientation, k.type == ET_EMPTY ? 0 : k.orientation);
  }
  EXPECT_TRUE(LayoutModified);
  EXPECT_EQ(placed, 5);
  // the old element's label was erased each time, the new one has none to draw
  EXPECT_EQ(erasedLabels.size(), 5u);
  EXPECT_TRUE(drawnNumbers.empty());
}

TEST_F(CellEdit, LevelCrossingsTakeTheSmallestFreeNumberAndKeepItWhenTurned) {
  crossingNumbers[0] = 1;
  crossingNumbers[1] = 2;
  crossingNumbers[3] = 4;
  Lay(2, 2, ET_LEVEL_CROSSING_DOUBLE);
  EXPECT_EQ(GridCell(2, 2).elementType, ET_LEVEL_CROSSING);
  EXPECT_EQ(GridCell(2, 2).secondAddress, 3);
  EXPECT_EQ(GridCell(2, 2).state, 1);
  EXPECT_EQ(GridCell(2, 2).controlFlags, 3);
  EXPECT_EQ(crossingNumbers[2], 3);
  Lay(2, 3, ET_LEVEL_CROSSING_MIDDLE);
  EXPECT_EQ(GridCell(2, 3).elementType, ET_LEVEL_CROSSING);
  EXPECT_EQ(GridCell(2, 3).secondAddress, 5);
  EXPECT_EQ(crossingNumbers[4], 5);

  GridCell(2, 2).state = 2;
  RotateSymbolAtPoint(nullptr, Pixel(2 * 20 + 5, 2 * 20 + 19));
  EXPECT_EQ(GridCell(2, 2).orientation, 1);
  EXPECT_EQ(GridCell(2, 2).secondAddress, 3);
  EXPECT_EQ(GridCell(2, 2).state, 2);
  EXPECT_EQ(crossingNumbers[5], 0);  // no new number taken
  EXPECT_EQ(arranged, 1);
  EXPECT_EQ(devListsBuilt, 1);
}

TEST_F(CellEdit, NoFreeCrossingNumberShowsTheBoxAndLeavesTheCellWithout) {
  for (int i = 0; i < LEVEL_CROSSING_NUMBERS; ++i)
    crossingNumbers[i] = SHORT(i + 1);
  Lay(4, 4, ET_LEVEL_CROSSING_DOUBLE);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], 192u);
  const LayoutCell& c = GridCell(4, 4);
  EXPECT_EQ(c.elementType, ET_LEVEL_CROSSING_DOUBLE);
  EXPECT_EQ(c.secondAddress, 65535);
  EXPECT_EQ(c.state, 1);
  EXPECT_EQ(c.controlFlags, 3);
}

TEST_F(CellEdit, TheDraggedSymbolsCornerPicksTheCell) {
  struct Case {
    int px, py, x, y;
  } cases[] = {{0, 0, 0, 0}, {5, 5, 0, 0}, {6, 25, 1, 1}, {1585, 1145, 79, 57}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.px);
    CellEditBuffer.elementType = ET_STRAIGHT;
    PlaceSymbolAtPoint(nullptr, Pixel(k.px, k.py));
    EXPECT_EQ(GridCell(k.x, k.y).elementType, ET_STRAIGHT);
    ASSERT_FALSE(drawnSymbols.empty());
    EXPECT_EQ(drawnSymbols.back().x, k.x);
    EXPECT_EQ(drawnSymbols.back().y, k.y);
    EXPECT_EQ(erasedSymbols.back().x, k.x);
    EXPECT_EQ(erasedSymbols.back().y, k.y);
  }
  // beyond the last cell nothing happens
  drawnSymbols.clear();
  LayoutModified = FALSE;
  for (LPARAM p : {Pixel(1586, 0), Pixel(0, 1146), Pixel(1586, 1146)})
    PlaceSymbolAtPoint(nullptr, p);
  EXPECT_TRUE(drawnSymbols.empty());
  EXPECT_FALSE(LayoutModified);
  EXPECT_EQ(placed, 4);
}

TEST_F(CellEdit, TurningLaysTheElementAnewAQuarterOn) {
  PutDevice(6, 6, ET_TURNOUT, 2);
  GridCell(6, 6).orientation = 3;
  RotateSymbolAtPoint(nullptr, Pixel(6 * 20, 6 * 20));
  const LayoutCell& c = GridCell(6, 6);
  EXPECT_EQ(c.orientation, 0);
  EXPECT_EQ(c.elementType, ET_TURNOUT);
  EXPECT_EQ(c.address, 12);
  EXPECT_EQ(c.label, 7);
  EXPECT_EQ(c.state, 2);
  EXPECT_EQ(c.controlFlags, 1);

  // empty cells, independent devices, external-event sound generators and
  // points past the grid do not turn
  PutCell(1, 1, ET_INDEP_DEVICE, 2, 2);
  PutCell(2, 1, ET_HORN_EXTERNAL, 1);
  LayoutModified = FALSE;
  for (LPARAM p : {Pixel(0, 0), Pixel(20, 20), Pixel(40, 20), Pixel(1600, 20), Pixel(20, 1160)})
    RotateSymbolAtPoint(nullptr, p);
  EXPECT_FALSE(LayoutModified);
  EXPECT_EQ(GridCell(1, 1).orientation, 2);
  EXPECT_EQ(GridCell(2, 1).orientation, 1);
  EXPECT_EQ(arranged, 1);
}

TEST_F(CellEdit, ASecondCellIsReadAsItsMainCellAndTurnedAsAnOrdinaryOne) {
  PutDevice(5, 5, ET_SIGNAL, 1);
  GridCell(5, 5).orientation = 0;
  PutCell(6, 5, ET_SIGNAL, 0, 0);
  GridCell(6, 5).secondaryCell = 1;
  LayoutCell record = {};
  ReadCell(6, 5, &record);
  EXPECT_EQ(record.address, 12);
  EXPECT_EQ(record.label, 7);
  EXPECT_EQ(record.secondaryCell, 0);

  RotateSymbolAtPoint(nullptr, Pixel(6 * 20 + 1, 5 * 20 + 1));
  const LayoutCell& c = GridCell(6, 5);
  EXPECT_EQ(c.secondaryCell, 0);
  EXPECT_EQ(c.orientation, 1);
  EXPECT_EQ(c.address, 12);
  EXPECT_EQ(c.controlFlags, 3);
}

TEST_F(CellEdit, ClearingEmptiesTheElementAndLeavesTheTrackData) {
  PutDevice(8, 9, ET_TURNOUT, 2);
  LayoutCell& c = GridCell(8, 9);
  c.sectionId = 5;
  c.sectionId2 = 6;
  c.polarity = 0x12;
  c.gradeMark = 3;
  c.gradeA = 4;
  c.trainA = 2;
  c.shadeMark = 0x80;
  c.routeMark = 9;
  c.relayState = 1;
  ClearCellAndLabel(nullptr, 8, 9);
  EXPECT_TRUE(LayoutModified);
  EXPECT_EQ(c.elementType, 0);
  EXPECT_EQ(c.elementKind, 0);
  EXPECT_EQ(c.orientation, 0);
  EXPECT_EQ(c.state, 0);
  EXPECT_EQ(c.address, 65535);
  EXPECT_EQ(c.secondAddress, 65535);
  EXPECT_EQ(c.label, 0);
  EXPECT_EQ(c.labelX, 0);
  EXPECT_EQ(c.controlFlags, 0);
  EXPECT_EQ(c.relayState, 0);
  EXPECT_EQ(c.routeMark, 255);
  EXPECT_EQ(c.sectionId, 5);
  EXPECT_EQ(c.sectionId2, 6);
  EXPECT_EQ(c.polarity, 0x12);
  EXPECT_EQ(c.gradeMark, 3);
  EXPECT_EQ(c.gradeA, 4);
  EXPECT_EQ(c.trainA, 2);
  EXPECT_EQ(c.shadeMark, 0x80);
  ASSERT_EQ(erasedLabels.size(), 1u);
  EXPECT_EQ(erasedLabels[0].x, 100);
  EXPECT_EQ(erasedLabels[0].y, 60);

  // a label never placed is not erased
  PutDevice(8, 9, ET_TURNOUT, 2);
  c.labelX = c.labelY = 0;
  ClearCellAndLabel(nullptr, 8, 9);
  EXPECT_EQ(erasedLabels.size(), 1u);
}

TEST_F(CellEdit, LayingASectionElementKeepsOnlyTheSecondSlotOfTwoSlotKinds) {
  PutCell(3, 3, ET_CROSSING_SHARED, 0);
  GridCell(3, 3).sectionId2 = 9;
  Lay(3, 3, ET_CROSSING_SHARED);
  EXPECT_EQ(GridCell(3, 3).sectionId2, 9);
  Lay(3, 3, ET_STRAIGHT);
  EXPECT_EQ(GridCell(3, 3).sectionId2, 0);
}

// An 8-bit bitmap of a background colour (0) with black (1) and white (2) pixels,
// stored bottom-up.
struct Dib {
  std::vector<BYTE> bytes;
  int width, height;
  Dib(int w, int h) : width(w), height(h) {
    const int stride = (w + 3) & ~3;
    bytes.assign(sizeof(BITMAPINFOHEADER) + 3 * sizeof(RGBQUAD) + size_t(stride * h), 0);
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biClrUsed = 3;
    std::memcpy(bytes.data(), &header, sizeof(header));
    const RGBQUAD colours[3] = {{255, 0, 255, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}};
    std::memcpy(bytes.data() + sizeof(header), colours, sizeof(colours));
  }
  void Set(int x, int y, BYTE index) {
    const int stride = (width + 3) & ~3;
    bytes[sizeof(BITMAPINFOHEADER) + 3 * sizeof(RGBQUAD) + size_t((height - 1 - y) * stride + x)] = index;
  }
  const PackedDib* get() const { return reinterpret_cast<const PackedDib*>(bytes.data()); }
};

struct Masks {
  BYTE andMask[DRAG_MASK_BYTES], xorMask[DRAG_MASK_BYTES];
  POINT move;
  bool Opaque(int x, int y) const { return !(andMask[y * 4 + x / 8] & (0x80 >> (x % 8))); }
  bool Light(int x, int y) const { return xorMask[y * 4 + x / 8] & (0x80 >> (x % 8)); }
  int OpaqueCount() const {
    int n = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        n += Opaque(x, y);
    return n;
  }
};

TEST(DragCursor, TheSymbolIsCopiedIntoTheMasksWithItsBackgroundTransparent) {
  struct Case {
    int width, height, orientation;
    int px, py;          // a black pixel of the bitmap
    int cx, cy;          // where it lands in the cursor; -1 when dropped
    LONG moveX, moveY;
    int opaque;          // opaque pixels besides the white one: the black one and the hot-spot cross
  } cases[] = {
      {20, 20, 0, 3, 2, 3, 2, 0, 0, 1},
      {20, 20, 3, 3, 2, 3, 2, 0, 0, 1},      // a small symbol never moves
      {40, 20, 1, 31, 0, 31, 0, 0, 0, 1},
      {40, 20, 0, 35, 0, -1, -1, 0, 0, 0},   // beyond 32 is dropped
      {40, 20, 2, 35, 5, 27, 5, -8, 0, 6},   // the far side, with the cross
      {20, 40, 3, 5, 39, 5, 31, 8, -8, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.width << "x" << k.height << " at " << k.orientation);
    Dib dib(k.width, k.height);
    dib.Set(k.px, k.py, 1);
    dib.Set(10, 10, 2);  // a white pixel, inside every window
    Masks m;
    ASSERT_TRUE(BuildDragMasks(dib.get(), k.orientation, m.andMask, m.xorMask, &m.move));
    if (k.cx >= 0) {
      EXPECT_TRUE(m.Opaque(k.cx, k.cy));
      EXPECT_FALSE(m.Light(k.cx, k.cy));
    }
    const int wx = k.width > 32 && k.orientation >= 2 ? 10 - (k.width - 32) : 10;
    const int wy = k.height > 32 && k.orientation >= 2 ? 10 - (k.height - 32) : 10;
    if (wx >= 0 && wy >= 0) {
      EXPECT_TRUE(m.Opaque(wx, wy));
      EXPECT_TRUE(m.Light(wx, wy));
    }
    EXPECT_EQ(m.OpaqueCount(), k.opaque + (wx >= 0 && wy >= 0 ? 1 : 0));
    EXPECT_EQ(m.move.x, k.moveX);
    EXPECT_EQ(m.move.y, k.moveY);
  }
  Dib notEight(20, 20);
  reinterpret_cast<BITMAPINFOHEADER*>(notEight.bytes.data())->biBitCount = 4;
  Masks m;
  EXPECT_FALSE(BuildDragMasks(notEight.get(), 0, m.andMask, m.xorMask, &m.move));
}

TEST(DragCursor, ALargeSymbolTurnedBackMovesThePointerToStayUnderIt) {
  Dib dib(40, 20);
  dib.Set(1, 1, 1);
  const BYTE kept = CellEditBuffer.orientation;
  ASSERT_TRUE(SetCursorPos(200, 150));
  CellEditBuffer.orientation = 2;
  HCURSOR cursor = MakeDragCursor(dib.get());
  ASSERT_NE(cursor, nullptr);
  POINT at;
  ASSERT_TRUE(GetCursorPos(&at));
  EXPECT_EQ(at.x, 192);
  EXPECT_EQ(at.y, 150);
  DestroyCursor(cursor);
  CellEditBuffer.orientation = 0;
  cursor = MakeDragCursor(dib.get());
  EXPECT_NE(cursor, nullptr);
  ASSERT_TRUE(GetCursorPos(&at));
  EXPECT_EQ(at.x, 192);
  DestroyCursor(cursor);
  CellEditBuffer.orientation = kept;
}

}  // namespace
