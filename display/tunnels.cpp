// Tunnel shading.
#include "display/tunnels.h"

#include <vector>

#include "display/layers.h"
#include "model/catalogue.h"
#include "model/tables.h"
#include "model/topology.h"
#include "ui/startup.h"

// Darkens the track that runs out of each tunnel by ANDing a half-tone mask over its cells on the
// screen. ShadeAllTunnels wipes the shade marks and starts a depth-first search at every tunnel
// cell; each walk follows the track until it ends, reaches another tunnel or meets a turnout with
// a further branch, from which a later walk sets out. Turnout positions tried on the way live in a
// private override list, while the grid only receives the mark that a cell is done.
// LoadFuzzBitmaps must have filled the mask table first, since a cell without a mask is marked but
// not drawn.
HBITMAP FuzzMaskTable[FUZZ_SLOTS] = {};

namespace {

constexpr int RUN_CELLS = 64;
constexpr int MAX_LEVELS = 254;
constexpr int MAX_REMEMBERED = 255;
constexpr int MAX_RETURNS = 256;

// Turnout positions the depth-first walk assumes, kept apart from the grid so
// that the cells the engine reads are never changed by the shading.
struct Override {
  int column, row;
  BYTE state;
};
typedef std::vector<Override> Overrides;

// An overridden turnout gets its exit computed from the assumed state; any other cell goes through
// LookupExit. Both ways turn NO_EXIT into -1, which IsSide in FollowRun then has to reject.
int ExitFor(const Overrides& overrides, int column, int row, int side) {
  for (const Override& o : overrides)
    if (o.column == column && o.row == row) {
      const LayoutCell& c = GridCell(column, row);
      if (!IsSide(side) || c.orientation > 3 || c.elementType >= ELEMENT_TYPES) return -1;
      BYTE x = ConnectionExit(c.elementType, o.state, c.orientation, BYTE(side));
      return x == NO_EXIT ? -1 : x;
    }
  const int x = LookupExit(column, row, side);
  return x == NO_EXIT ? -1 : x;
}

void Shade(HDC screen, int column, int row, int entry, int exit) {
  LayoutCell& c = GridCell(column, row);
  // A cell is darkened once per pass, even when a later walk crosses it by another exit, because a
  // second, different mask would darken it further.
  if (c.shadeMark & SHADE_MARK) return;
  DrawFuzzCell(screen, column, row, entry, exit);
  c.shadeMark |= SHADE_MARK;
}

// The starting cell itself is not shaded, only those after it. The result is 1 only for a stop at
// a branching turnout, and then out is filled; a walk that runs off the track or uses up its 64
// cells leaves out untouched.
int FollowRun(int column, int row, FuzzRunEnd* out, const Overrides& overrides) {
  int side = GetEntrySide(column, row);
  int exit = ExitFor(overrides, column, row, side);
  HDC screen = GetDC(MainWindow);
  int result = 0;
  auto record = [&](int x, int y, int entry, int e) {
    if (out) *out = FuzzRunEnd{x, y, entry, e};
  };
  // The bound also ends a walk that circles in a closed loop.
  for (int n = 0; n < RUN_CELLS; ++n) {
    WalkRecord next;
    if (!IsSide(exit) || !NextCellChecked(WalkRecord{column, row, exit}, next)) break;
    const int entered = next.side;
    const int nextExit = ExitFor(overrides, next.x, next.y, entered);
    const LayoutCell& c = GridCell(next.x, next.y);
    if (c.elementKind == EK_TURNOUT) {
      const int third = MapSwitchSide(next.x, next.y, entered, nextExit);
      // The walk stops only if the third side differs from both sides in use. Otherwise the
      // turnout is passed like plain track.
      if (third >= 0 && third != nextExit && third != entered) {
        record(next.x, next.y, entered, nextExit);
        Shade(screen, next.x, next.y, entered, nextExit);
        result = 1;
        break;
      }
    }
    if (c.elementKind == EK_END) {
      record(next.x, next.y, entered, nextExit);
      Shade(screen, next.x, next.y, entered, nextExit);
      break;
    }
    // The tunnel or empty cell that closes the run is recorded but not shaded.
    if (c.elementKind == EK_NONE || c.elementType == ET_TUNNEL) {
      record(next.x, next.y, entered, nextExit);
      break;
    }
    Shade(screen, next.x, next.y, entered, nextExit);
    column = next.x;
    row = next.y;
    exit = nextExit;
  }
  if (screen) ReleaseDC(MainWindow, screen);
  return result;
}

struct Level {
  int column, row;
  bool explored;
};

// Example: the first walk stops at turnout A, which becomes a level; the next walk starts from A
// with an assumed position and may stop at B, which is then explored before any older level. The
// search ends when no unexplored level is left.
void ShadeFromTunnel(int column, int row) {
  std::vector<Level> levels;  // levels 1..254: the turnouts where a walk stopped
  Overrides overrides;        // at most 255 turnouts, with the position the walk gives them
  int returns = 0;
  int startColumn = column, startRow = row;
  for (;;) {
    FuzzRunEnd end{};
    if (FollowRun(startColumn, startRow, &end, overrides) == 1) {
      bool known = false;
      // A turnout already listed is not added again, so track that leads back to it cannot restart
      // the search there.
      for (const Level& l : levels) known = known || (l.column == end.column && l.row == end.row);
      if (!known && int(levels.size()) < MAX_LEVELS) levels.push_back({end.column, end.row, false});
    }
    int deepest = -1;
    for (int i = int(levels.size()) - 1; i >= 0 && deepest < 0; --i)
      if (!levels[size_t(i)].explored) deepest = i;
    if (deepest < 0 || returns >= MAX_RETURNS) break;
    ++returns;
    Level& l = levels[size_t(deepest)];
    bool remembered = false;
    for (const Override& o : overrides) remembered = remembered || (o.column == l.column && o.row == l.row);
    if (!remembered && int(overrides.size()) < MAX_REMEMBERED) {
      const BYTE before = GridCell(l.column, l.row).state;
      // State 2 is kept and any other state is assumed to be 1, so ExitFor gives the next walk the
      // exit for that position.
      overrides.push_back({l.column, l.row, BYTE(before == 2 ? 2 : 1)});
    }
    l.explored = true;
    startColumn = l.column;
    startRow = l.row;
  }
}

}  // namespace

// Old bitmaps are freed first, so loading again does not leak them. Slots 0 to 3 share one handle,
// as do 8 with 10 and 9 with 11.
void LoadFuzzBitmaps() {
  FreeFuzzBitmaps();
  HINSTANCE self = GetModuleHandleA(nullptr);
  HBITMAP straight = LoadBitmapA(self, "FUZZSTR0BMP");
  for (int i = 0; i < 4; ++i) FuzzMaskTable[i] = straight;
  const char* curves[4] = {"FUZZCRV0BMP", "FUZZCRV1BMP", "FUZZCRV2BMP", "FUZZCRV3BMP"};
  for (int i = 0; i < 4; ++i) FuzzMaskTable[4 + i] = LoadBitmapA(self, curves[i]);
  FuzzMaskTable[8] = FuzzMaskTable[10] = LoadBitmapA(self, "FUZZBRI0BMP");
  FuzzMaskTable[9] = FuzzMaskTable[11] = LoadBitmapA(self, "FUZZBRI1BMP");
}

void FreeFuzzBitmaps() {
  // One slot for each separate handle: 1 to 3, 10 and 11 repeat handles listed here and must not
  // be deleted twice.
  for (int slot : {0, 4, 5, 6, 7, 8, 9})
    if (FuzzMaskTable[slot]) DeleteObject(FuzzMaskTable[slot]);
  for (HBITMAP& b : FuzzMaskTable) b = nullptr;
}

int FuzzMaskSlot(int column, int row, int entry, int exit) {
  if (column < 0 || row < 0 || column >= GRID_COLUMNS || row >= GRID_ROWS) return -1;
  const int code = DirPairCode(entry, exit);
  if (code == 255) return -1;
  // The low byte is the class and the high byte the variant: 0x0201 gives class 1, variant 2 and
  // so slot 1 * 4 + 2 = 6.
  int cls = code & 0xFF, variant = code >> 8;
  cls = cls == 0 ? 0 : 1;
  const LayoutCell& c = GridCell(column, row);
  if (c.elementKind == EK_TURNOUT || c.elementType == ET_CURVE_SECOND || c.elementKind == EK_DOUBLE_CURVE) cls = 0;
  if (c.elementKind == EK_CROSSING_SHARED) {
    if (c.elementType != ET_CROSSING_SHARED) return -1;
    cls = 2;
    // When entry and orientation have the same parity the two crossing masks change places:
    // variant 2 becomes 1, which is slot 9 instead of 10.
    if ((entry & 1) == (c.orientation & 1)) variant = variant == 0 || variant == 2 ? 1 : 0;
  }
  return cls * 4 + variant;
}

void DrawFuzzCell(HDC screen, int column, int row, int entry, int exit) {
  const int slot = FuzzMaskSlot(column, row, entry, exit);
  if (slot < 0 || !FuzzMaskTable[slot] || !screen) return;
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, FuzzMaskTable[slot]);
  // a black mask pixel takes the text colour, a white one the background colour
  COLORREF text = SetTextColor(screen, RGB(0, 0, 0)), back = SetBkColor(screen, RGB(255, 255, 255));
  // Cells are 20 pixels wide: column 5 with a scroll of 30 lands at x = 70. Under SRCAND black
  // mask pixels blacken the screen and white ones leave it alone.
  BitBlt(screen, 20 * column - ViewScrollX, 20 * row - ViewScrollY, 20, 20, mem, 0, 0, SRCAND);
  SetTextColor(screen, text);
  SetBkColor(screen, back);
  // The mask must leave the memory DC before the DC goes, or a later DeleteObject on it could
  // fail.
  SelectObject(mem, old);
  DeleteDC(mem);
}

int FollowFuzzRun(int column, int row, FuzzRunEnd* out) { return FollowRun(column, row, out, Overrides{}); }

void ClearShadeMarks() {
  // Only bit 7 is cleared; the other bits of the mark keep their values.
  for (int x = 0; x < GridWidth; ++x)
    for (int y = 0; y < GridHeight; ++y) GridCell(x, y).shadeMark &= BYTE(~SHADE_MARK);
}

void ShadeAllTunnels() {
  ClearShadeMarks();
  for (int x = 0; x < GridWidth; ++x)
    for (int y = 0; y < GridHeight; ++y)
      if (GridCell(x, y).elementType == ET_TUNNEL) ShadeFromTunnel(x, y);
}
