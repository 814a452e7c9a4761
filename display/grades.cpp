/*
 * Lets the user drag a gradient along the track, stores it in the cells and draws it as slope
 * marks with a percentage label. A grade byte holds the percentage plus bits for the first cell,
 * the last cell and a turnout's diverging way. CreateGrade collects the dragged path, asks for the
 * percentage, writes the bytes and mends older grades that the path cut. ShowAllGrades then walks
 * from the first marks, clears what does not form a complete grade and draws the rest. Both use
 * gradeMark in the cells as scratch state, so its values last no longer than one operation.
 */
#include "display/grades.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "display/cell_draw.h"
#include "display/graphics.h"
#include "display/itinerary_view.h"
#include "display/labels.h"
#include "display/layers.h"
#include "engine/engine_hooks.h"
#include "engine/train_sprites.h"
#include "model/layout_file.h"
#include "model/tables.h"
#include "model/topology.h"
#include "resources/ids.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/messages.h"
#include "ui/parameters_dialog.h"
#include "ui/startup.h"

namespace {

// Untouched cells have not been reached by a walk. Cells marked for removal, or still untouched,
// lose their grade bytes in the last pass of ShowAllGrades; changed cells are redrawn by
// CreateGrade.
constexpr BYTE MARK_UNTOUCHED = 255, MARK_REMOVE = 254, MARK_CHANGED = 1, MARK_CHECKED = 0;
// Bounds the walks, so a closed ring of track cannot hold them for ever, and sizes the arrays the
// walks fill.
constexpr int GRADE_WALK_LIMIT = 1024;

bool InsideGrid(int x, int y) { return x >= 0 && y >= 0 && x < GRID_COLUMNS && y < GRID_ROWS; }

// Whether a side of the cell is kept in gradeB (else gradeA).
bool UsesSecondByte(const LayoutCell& c, int side) {
  const int o = c.orientation & 3, s = side & 3;
  // Two separate curves share the cell, so each pair of sides has its own byte: at orientation 0
  // sides 0 and 1 use gradeA, 2 and 3 use gradeB; at orientation 1 sides 1 and 2 use gradeA, 0 and
  // 3 use gradeB.
  if (c.elementType == ET_DOUBLE_CURVE) return (o & 1) == 0 ? s >= 2 : (s == 0 || s == 3);
  // Opposite sides share a byte here: at even orientations sides 0 and 2 use gradeB and 1 and 3
  // use gradeA; at odd ones it is the other way round.
  if (c.elementKind == EK_CROSSING_SHARED || c.elementKind == EK_TURNOUT || c.elementType == ET_CROSSING)
    return (o & 1) ? (s == 1 || s == 3) : (s == 0 || s == 2);
  return false;
}

bool HasGradeByte(const LayoutCell& c) { return c.gradeA || c.gradeB; }

// The cell itself, or for a second cell its main cell.
bool MainOf(int& x, int& y) {
  const LayoutCell& c = GridCell(x, y);
  if (c.secondaryCell != 1) return true;
  // The result packs x in the low word and y in the high word, or is -1 when there is no main
  // cell, in which case x and y stay as they were.
  const LONG main = NeighbourCellBack(x, y, c.orientation);
  if (main == -1) return false;
  x = LOWORD(main);
  y = HIWORD(main);
  return InsideGrid(x, y);
}

// The exit of a cell for an entry side, a turnout taken in the state given
// (-1: as it stands); the cell itself is never changed.
int ExitIn(int x, int y, int entry, int state) {
  if (!InsideGrid(x, y) || !IsSide(entry)) return -1;
  const LayoutCell& c = GridCell(x, y);
  if (c.elementType >= ELEMENT_TYPES || c.orientation > 3) return -1;
  // A negative state means the cell's own. Values above 3 fall back to 0 to stay within the table.
  int s = state < 0 ? c.state : state;
  if (s > 3) s = 0;
  BYTE exit = TrackConnectionTable[c.elementType][s][c.orientation][entry];
  // A state without an exit of its own for this side takes the exit of state 0.
  if (exit == NO_EXIT && s != 0) exit = TrackConnectionTable[c.elementType][0][c.orientation][entry];
  return exit == NO_EXIT ? -1 : exit;
}

bool IsTurnout(const LayoutCell& c) { return c.elementKind == EK_TURNOUT; }

// The cell entered when the track leaves (x, y) by `side`: false at the edge of
// the grid, at an empty cell or where the neighbour has no track from that side.
bool StepOut(int x, int y, int side, int& nx, int& ny, int& entry) {
  if (!IsSide(side)) return false;
  nx = x + SideDX[side];
  ny = y + SideDY[side];
  entry = OppositeSide(side);
  if (!InsideGrid(nx, ny)) return false;
  const LayoutCell& n = GridCell(nx, ny);
  if (n.elementType == ET_EMPTY || n.elementType == ET_INDEP_DEVICE) return false;
  // A turnout set against this side still counts as connected when its state 2 gives an exit, so a
  // path does not depend on how the turnout stands at the moment.
  return ExitIn(nx, ny, entry, -1) >= 0 || (IsTurnout(n) && ExitIn(nx, ny, entry, 2) >= 0);
}

const PackedDib* ElementImage(const LayoutCell& c) {
  if (!ElementBitmapTable || c.elementType >= ELEMENT_TYPES || c.state >= ELEMENT_STATES || c.orientation >= ORIENTATIONS)
    return nullptr;
  return ElementBitmapTable[c.elementType][c.state][c.orientation];
}

void ForEachCell(void (*f)(LayoutCell&)) {
  for (LayoutCell& c : LayoutGrid) f(c);
}

void MarkAll(BYTE mark) {
  for (LayoutCell& c : LayoutGrid) c.gradeMark = mark;
}

// ---- Checking and drawing every grade ------------------------------------------------

struct WalkCell {
  int x, y, entrySide, exitSide;
  // The mark the cell had when this step reached it, for Restore after a walk that failed.
  BYTE keptMark;
};

// Follows a grade from its first cell entered by `entry`; the cells met go into
// `cells` (the first included). TRUE when a cell with the last mark ends it.
bool WalkGrade(int x0, int y0, int entry, int percent, WalkCell* cells, int& count) {
  count = 0;
  int x = x0, y = y0, e = entry;
  while (count < GRADE_WALK_LIMIT) {
    LayoutCell& c = GridCell(x, y);
    const int g = GetCellGrade(x, y, e);
    // A turnout is followed the way the grade was drawn, by its diverging bit, and not the way it
    // stands now.
    const int state = IsTurnout(c) ? (g & GRADE_DIVERGING ? 2 : 0) : -1;
    const int exit = ExitIn(x, y, e, state);
    cells[count++] = WalkCell{x, y, e, exit, c.gradeMark};
    // A checked cell is not taken as the start of another grade and is passed over by the final
    // clean-up.
    c.gradeMark = MARK_CHECKED;
    // The starting cell cannot end its own grade, so a complete grade has at least two cells.
    if (count > 1 && (g & GRADE_LAST)) return true;
    int nx, ny, ne;
    if (exit < 0 || !StepOut(x, y, exit, nx, ny, ne)) return false;
    // Back at the start without meeting a last mark: a ring, which does not count as complete.
    if (nx == x0 && ny == y0) return false;
    const int ng = GetCellGrade(nx, ny, ne);
    // The next cell has to carry the same percentage and must not begin another grade; a 3% grade
    // running into a 4% cell ends here as incomplete.
    if ((ng & GRADE_PERCENT) != percent || (ng & GRADE_FIRST)) return false;
    x = nx;
    y = ny;
    e = ne;
  }
  return false;
}

void Restore(const WalkCell* cells, int count) {
  for (int i = 0; i < count; ++i) GridCell(cells[i].x, cells[i].y).gradeMark = cells[i].keptMark;
}

void DrawGrade(const WalkCell* cells, int count) {
  std::unique_ptr<GradeStep[]> steps(new GradeStep[GRADE_PATH_SIZE]);
  for (int i = 0; i < count; ++i) {
    const WalkCell& w = cells[i];
    DrawGradeCell(MainWindow, w.x, w.y, w.entrySide, w.exitSide, TRUE);
    steps[i] = MakeGradeStep(w.x, w.y, w.entrySide, w.exitSide);
  }
  // The label comes after the slope marks, as it is painted over one of these cells.
  DrawGradeLabel(steps.get(), count, GetCellGrade(cells[0].x, cells[0].y, cells[0].entrySide) & GRADE_PERCENT);
}

// A complete grade whose last mark sits at the end of the track has it moved to the cell before.
void MoveLastMarkOffTheEnd(WalkCell* cells, int& count) {
  // Dropping a cell must leave at least two, the shortest grade that WalkGrade accepts.
  if (count < 3) return;
  const WalkCell& last = cells[count - 1];
  int nx, ny, ne;
  const bool onward = last.exitSide >= 0 && StepOut(last.x, last.y, last.exitSide, nx, ny, ne) &&
                      GridCell(nx, ny).elementKind != EK_END;
  if (onward) return;
  const WalkCell& before = cells[count - 2];
  SetCellGrade(before.x, before.y, before.entrySide, BYTE(GetCellGrade(before.x, before.y, before.entrySide) | GRADE_LAST));
  // The final pass of ShowAllGrades clears this cell's bytes because of the mark, and the lower
  // count keeps it from being drawn: a grade of 5 cells becomes one of 4.
  GridCell(last.x, last.y).gradeMark = MARK_REMOVE;
  --count;
}

std::atomic<bool> ShowingGrades{false};

// ---- Writing a grade -------------------------------------------------------------------

void AddBit(int x, int y, int side, BYTE bit) {
  // The bit is added to the byte as it is, so the percentage and the other bits survive.
  SetCellGrade(x, y, side, BYTE(GetCellGrade(x, y, side) | bit));
  GridCell(x, y).gradeMark = MARK_CHANGED;
}

// The grade's neighbours: the cell after its last cell and the cell before its first.
struct Neighbour {
  bool exists;
  int x, y, entrySide;
};

Neighbour After(const GradeStep& last) {
  Neighbour n{};
  n.exists = StepOut(last.x, last.y, last.exitSide, n.x, n.y, n.entrySide);
  return n;
}

Neighbour Before(const GradeStep& first) {
  Neighbour n{};
  // The track is left backwards through the entry side, so entrySide is the neighbour's side that
  // touches the path.
  n.exists = StepOut(first.x, first.y, first.entrySide, n.x, n.y, n.entrySide);
  return n;
}

// Marks in order; a mark without its cell stops the ones after it.
void MarkInOrder(std::initializer_list<std::pair<Neighbour, BYTE>> marks) {
  for (const auto& m : marks) {
    if (!m.first.exists) return;
    AddBit(m.first.x, m.first.y, m.first.entrySide, m.second);
  }
}

// Gives the remains of an older grade new end marks where the path cut it. The flags describe the
// cells as they were before WriteGrade overwrote them. A mark that lands on a cell without a
// percentage does no lasting harm, as ShowAllGrades marks such cells for removal.
void CloseNeighbours(const GradePath* path, bool hadFirst, bool hadLast, bool firstHadGrade) {
  const GradeStep& first = path->steps[0];
  const GradeStep& last = path->steps[path->count - 1];
  if (hadFirst && hadLast) return;
  // The path came in from ungraded track and covered one end of an old grade. What is left lies
  // beyond the path, so the cell after it takes over the mark that was covered.
  if (!firstHadGrade) {
    if (hadLast) MarkInOrder({{After(last), GRADE_LAST}});
    if (hadFirst) MarkInOrder({{After(last), GRADE_FIRST}});
    return;
  }
  // The path began inside the old grade and ran out over one of its ends, so what is left lies
  // before the path and the mark goes there.
  if (hadLast) {
    MarkInOrder({{Before(first), GRADE_LAST}});
    return;
  }
  if (hadFirst) {
    MarkInOrder({{Before(first), GRADE_FIRST}});
    return;
  }
  // Walk on beyond the last cell to see what the track holds there.
  int x = last.x, y = last.y, exit = last.exitSide;
  for (int steps = 0; steps < GRADE_WALK_LIMIT; ++steps) {
    int nx, ny, ne;
    if (!StepOut(x, y, exit, nx, ny, ne)) return;
    const int g = GetCellGrade(nx, ny, ne);
    // The old last mark lies ahead, so the old grade runs the same way as the path: the part
    // behind now ends before the path, and the part ahead begins after it.
    if (g & GRADE_LAST) {
      MarkInOrder({{After(last), GRADE_FIRST}, {Before(first), GRADE_LAST}});
      return;
    }
    // The grade stopped without a last mark, so it runs against the path and the two marks change
    // places.
    if (g == 0) {
      MarkInOrder({{Before(first), GRADE_FIRST}, {After(last), GRADE_LAST}});
      return;
    }
    x = nx;
    y = ny;
    // Without an exit this is -1, which makes StepOut end the walk on the next round.
    exit = ExitIn(nx, ny, ne, -1);
  }
}

// The gradient typed by the user; -1 when the entry dialog cannot be shown.
int AskGradient() {
  for (;;) {
    char prompt[EnterStringSize] = "";
    LoadStringA(ResourceInstance, IDS_ENTER_GRADIENT, prompt, sizeof prompt);
    char answer[EnterStringSize];
    std::memcpy(answer, prompt, sizeof answer);
    // The one buffer carries the prompt in and the user's text out.
    EnterString(answer);
    // Without its template the dialog leaves the buffer as it was: asking again would never end.
    if (std::strcmp(answer, prompt) == 0) return -1;
    int percent = 0;
    char rest = 0;
    // Text after the number is accepted, so "12%" gives 12, while "abc" or a value out of range
    // asks again.
    if (std::sscanf(answer, "%d%c", &percent, &rest) >= 1 && percent >= 0 && percent <= GRADE_MAX_PERCENT)
      return percent;
  }
}

void PaintNow(HWND w) {
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
}

void SetCheck(HWND w, UINT id, BOOL on) {
  if (w && GetMenu(w)) CheckMenuItem(GetMenu(w), id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace

int GradeMarkSlot(int entry, int exit) {
  const int code = DirPairCode(entry, exit);
  if (code == 255) return -1;
  // The low byte of the code picks a group of four and the high byte the place in it: 0x0102 gives
  // 2 * 4 + 1 = 9.
  const int slot = (code & 0xFF) * 4 + (code >> 8);
  return slot >= 0 && slot < SLOPE_SLOTS ? slot : -1;
}

int GetCellGrade(int x, int y, int side) {
  // Outside the grid the result is 255, not 0, so it reads as a grade with its bits set; check the
  // position first where that matters.
  if (!InsideGrid(x, y)) return 255;
  const LayoutCell& c = GridCell(x, y);
  return UsesSecondByte(c, side) ? c.gradeB : c.gradeA;
}

void SetCellGrade(int x, int y, int side, BYTE grade) {
  if (!InsideGrid(x, y)) return;
  LayoutCell& c = GridCell(x, y);
  (UsesSecondByte(c, side) ? c.gradeB : c.gradeA) = grade;
}

void SetCellGradeKeep(int x, int y, int side, BYTE grade) {
  if (!InsideGrid(x, y)) return;
  // A new percentage keeps the diverging bit that MarkGradePath set during the drag; 0 clears the
  // whole byte, that bit included.
  if (grade) grade = BYTE(grade | (GetCellGrade(x, y, side) & GRADE_DIVERGING));
  GridCell(x, y).gradeMark = MARK_CHANGED;
  SetCellGrade(x, y, side, grade);
}

// With highlight, draws the slope mark for the two sides; without it, takes the mark away, and the
// sides are not used, so callers pass -1. A second cell is redirected to its main cell.
void DrawGradeCell(HWND window, int x, int y, int entry, int exit, BOOL highlight) {
  if (!InsideGrid(x, y) || !MainOf(x, y)) return;
  if (!highlight) {
    // A slope mark reaches past the element's own pixels: the cell's whole area is
    // taken back to the labels, then its element and the neighbours reaching into it drawn.
    if (ImageLayer.dc && LabelLayer.dc) {
      // 28 pixels are a 20-pixel cell with a margin of 4 on either side.
      const int left = CellLeft(x) - 4, top = CellTop(y) - 4;
      BitBlt(ImageLayer.dc, left, top, 28, 28, LabelLayer.dc, left, top, SRCCOPY);
    } else {
      EraseCellSymbol(x, y);
    }
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        const int nx = x + dx, ny = y + dy;
        if ((dx || dy) && InsideGrid(nx, ny) && GridCell(nx, ny).elementType != ET_EMPTY)
          DrawCellElement(window, ElementImage(GridCell(nx, ny)), nx, ny);
      }
    // The cell's own element is drawn after its neighbours, so it ends up on top of them.
    DrawCellElement(window, ElementImage(GridCell(x, y)), x, y);
    return;
  }
  const int slot = GradeMarkSlot(entry, exit);
  if (slot < 0 || !SlopeMarks[slot]) return;
  DrawSymbol(window, SlopeMarks[slot], CellLeft(x), CellTop(y));
  ShowCellArea(x, y);
}

void RedrawGradeCells(HWND window) {
  if (ItineraryCreateMode) return;
  for (int x = 0; x < GRID_COLUMNS; ++x)
    for (int y = 0; y < GRID_ROWS; ++y) {
      const LayoutCell& c = GridCell(x, y);
      // Second cells are skipped because drawing them would just repeat their main cell.
      if (c.secondaryCell != 1 && HasGradeByte(c)) DrawGradeCell(window, x, y, -1, -1, FALSE);
    }
}

void EraseAllGrades() {
  ForEachCell([](LayoutCell& c) { c.gradeA = c.gradeB = 0; });
}

// Works in three passes: reset the marks, walk from each first mark that can start a grade, then
// clear the bytes no complete grade accounts for. The bytes are cleaned even when grades are
// hidden; only the drawing depends on GradesShown.
void ShowAllGrades() {
  // One check at a time: a device redraw on the timer thread and a paint may both ask.
  bool idle = false;
  // A caller that finds the check running returns at once; its request is dropped, not queued.
  if (!ShowingGrades.compare_exchange_strong(idle, true)) return;
  std::unique_ptr<WalkCell[]> cells(new WalkCell[GRADE_WALK_LIMIT]), back(new WalkCell[GRADE_WALK_LIMIT]);
  for (LayoutCell& c : LayoutGrid) {
    c.gradeMark = MARK_UNTOUCHED;
    if (c.elementType == ET_EMPTY) c.gradeA = c.gradeB = 0;
    for (BYTE g : {c.gradeA, c.gradeB})
      if ((g & (GRADE_FIRST | GRADE_LAST)) && !(g & GRADE_PERCENT)) c.gradeMark = MARK_REMOVE;
  }
  for (int x = 0; x < GRID_COLUMNS; ++x)
    for (int y = 0; y < GRID_ROWS; ++y) {
      const LayoutCell& c = GridCell(x, y);
      // Cells with more than one way through cannot start a grade, as a single side would not tell
      // which track is meant.
      if (c.gradeMark != MARK_UNTOUCHED || c.elementKind == EK_NONE || c.elementKind == EK_CROSSING_SHARED ||
          c.elementKind == EK_TURNOUT || c.elementType == ET_CROSSING)
        continue;
      const int first = GetExitDir(x, y, -1);
      if (!IsSide(first)) continue;
      const int g = GetCellGrade(x, y, first);
      if (!(g & GRADE_FIRST)) continue;
      const int percent = g & GRADE_PERCENT;
      int count = 0;
      bool complete = WalkGrade(x, y, first, percent, cells.get(), count);
      WalkCell* found = cells.get();
      if (!complete) {
        // The start cell does not record which way its grade leaves it. The marks are put back,
        // and the walk is tried again through the other side.
        Restore(cells.get(), count);
        const int other = cells[0].exitSide;
        int backCount = 0;
        // If there is no other side nothing is walked, and the start cell, untouched again, loses
        // its bytes in the last pass.
        complete = IsSide(other) && WalkGrade(x, y, other, percent, back.get(), backCount);
        found = back.get();
        count = backCount;
        if (!complete) {
          // Neither way closes the grade: its cells lose their bytes.
          for (int i = 0; i < backCount; ++i) {
            LayoutCell& b = GridCell(back[i].x, back[i].y);
            b.gradeA = b.gradeB = 0;
            b.gradeMark = MARK_REMOVE;
          }
          continue;
        }
      }
      MoveLastMarkOffTheEnd(found, count);
      if (GradesShown) DrawGrade(found, count);
    }
  for (int x = 0; x < GRID_COLUMNS; ++x)
    for (int y = 0; y < GRID_ROWS; ++y) {
      LayoutCell& c = GridCell(x, y);
      // Bytes on a cell that no complete grade passed through are stray. The main cell is cleared
      // along with its second cell, so that the pair stays in step.
      if ((c.gradeMark == MARK_REMOVE || c.gradeMark == MARK_UNTOUCHED) && HasGradeByte(c)) {
        int mx = x, my = y;
        if (!MainOf(mx, my)) continue;
        LayoutCell& m = GridCell(mx, my);
        c.gradeA = c.gradeB = 0;
        m.gradeA = m.gradeB = 0;
        if (c.secondaryCell != 1) DrawGradeCell(MainWindow, x, y, -1, -1, FALSE);
      }
    }
  MarkAll(MARK_CHECKED);
  ShowingGrades = false;
}

void DrawGradeLabel(const GradeStep* path, int count, int percent) {
  if (count <= 0 || !ImageLayer.dc) return;
  // Searches from the middle towards the start, then towards the end, to keep the label central:
  // with 7 cells it tries 3, 2, 1, 0 and then 3 to 6. Straight cells are preferred to curves; with
  // neither there is no label.
  auto find = [&](bool (*fits)(BYTE)) -> int {
    for (int i = count / 2; i >= 0; --i)
      if (fits(GridCell(path[i].x, path[i].y).elementType)) return i;
    for (int i = count / 2; i < count; ++i)
      if (fits(GridCell(path[i].x, path[i].y).elementType)) return i;
    return -1;
  };
  int at = find([](BYTE t) { return t == ET_STRAIGHT; });
  if (at < 0) at = find([](BYTE t) { return t == ET_CURVE || t == ET_CURVE_SECOND; });
  if (at < 0) return;
  const int x = path[at].x, y = path[at].y;
  char text[16];
  std::snprintf(text, sizeof text, "%i%%", percent);
  HBITMAP bitmap = MakeTextBitmap(MainWindow, text, RGB(128, 128, 128), RGB(255, 255, 255));
  if (!bitmap) return;
  const LayoutCell& c = GridCell(x, y);
  int left = CellLeft(x), top = CellTop(y) + 5;
  // On a straight at an odd orientation the text is turned, and the 5-pixel offset moves from the
  // top to the left. If turning fails, the unturned text is used.
  if (c.elementType == ET_STRAIGHT && (c.orientation & 1)) {
    HBITMAP turned = RotateBitmap(MainWindow, bitmap, 3);
    if (turned) {
      DeleteObject(bitmap);
      bitmap = turned;
    }
    left = CellLeft(x) + 5;
    top = CellTop(y);
  }
  // Only the text's own pixels, and no more of them than the cell holds.
  const SIZE size = BitmapSize(bitmap);
  // The offset counts against the 20-pixel cell: upright text gets at most 20 by 15 pixels, turned
  // text 15 by 20.
  const int width = std::min<int>(size.cx, CellLeft(x) + 20 - left), height = std::min<int>(size.cy, CellTop(y) + 20 - top);
  HDC mem = CreateCompatibleDC(ImageLayer.dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  if (width > 0 && height > 0) BitBlt(ImageLayer.dc, left, top, width, height, mem, 0, 0, SRCCOPY);
  // The bitmap has to be out of the DC before it can be deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bitmap);
  ShowCellArea(x, y);
}

// Completes the step at index, whose x and y the caller has set, and joins it to the step before.
// That earlier step may change as well: its direction if it is the first, its exit and state if it
// is a turnout. FALSE means the cell cannot continue the path.
BOOL MarkGradePath(HWND window, int index, BOOL highlight, GradePath* path) {
  GradeStep& s = path->steps[index];
  if (!InsideGrid(s.x, s.y)) return FALSE;
  const LayoutCell& c = GridCell(s.x, s.y);
  if (c.elementType == ET_EMPTY || c.elementType == ET_INDEP_DEVICE) return FALSE;
  s.pathType = c.elementType;
  s.state = 0;
  const BYTE kind = c.elementKind;
  if (index == 0) {
    if (kind != EK_TRACK && kind != EK_LEVEL_CROSSING && kind != EK_SEPARATOR && kind != EK_DETECTOR &&
        kind != EK_SIGNAL)
      return FALSE;
    s.entrySide = GetExitDir(s.x, s.y, -1);
    s.exitSide = ExitIn(s.x, s.y, s.entrySide, -1);
    if (!IsSide(s.entrySide) || !IsSide(s.exitSide)) return FALSE;
  } else {
    GradeStep& p = path->steps[index - 1];
    const LayoutCell& pc = GridCell(p.x, p.y);
    auto leadsHere = [&](int side) {
      int nx, ny, ne;
      return IsSide(side) && StepOut(p.x, p.y, side, nx, ny, ne) && nx == s.x && ny == s.y;
    };
    bool found = false;
    if (index == 1) {
      // The first cell may be left by either of its sides.
      for (int side : {p.exitSide, p.entrySide}) {
        if (found || !leadsHere(side)) continue;
        const int other = side == p.exitSide ? p.entrySide : p.exitSide;
        p.entrySide = other;
        p.exitSide = side;
        found = true;
      }
    } else if (IsTurnout(pc)) {
      // The position of the turnout that leads here, found without moving it.
      for (int state : {0, 2}) {
        const int exit = ExitIn(p.x, p.y, p.entrySide, state);
        if (found || !leadsHere(exit)) continue;
        p.exitSide = exit;
        // The step records 1 for the straight way and 2 for the diverging one, unlike the table
        // states 0 and 2 tried here.
        p.state = state == 2 ? 2 : 1;
        const int g = GetCellGrade(p.x, p.y, p.entrySide);
        // The way taken is stored in the grid already during the drag: the diverging bit is set,
        // or the byte cleared for the straight way. WriteGrade later picks the bit up through
        // SetCellGradeKeep.
        SetCellGradeKeep(p.x, p.y, p.entrySide, state == 2 ? BYTE(g | GRADE_DIVERGING) : 0);
        found = true;
      }
    } else {
      found = leadsHere(p.exitSide);
    }
    if (!found) return FALSE;
    s.entrySide = OppositeSide(p.exitSide);
    s.exitSide = ExitIn(s.x, s.y, s.entrySide, -1);
    // A turnout set against the path gets its diverging exit for now; the next cell settles the
    // real one.
    if (!IsSide(s.exitSide) && IsTurnout(c)) s.exitSide = ExitIn(s.x, s.y, s.entrySide, 2);
    if (!IsSide(s.exitSide)) return FALSE;
  }
  // A path may pass a cell more than once, as on a crossing, so the marks of its earlier passes
  // are drawn again too.
  if (highlight)
    for (int i = 0; i <= index; ++i)
      if (path->steps[i].x == s.x && path->steps[i].y == s.y)
        DrawGradeCell(window, s.x, s.y, path->steps[i].entrySide, path->steps[i].exitSide, TRUE);
  return TRUE;
}

// Runs its own message loop until the button is released, filling the path as the mouse crosses
// cells. FALSE means cancelled, with the path emptied; TRUE can still come with a single cell.
BOOL SelectGradeCells(HWND w, GradePath* path) {
  path->count = 0;
  HCURSOR cursor = LoadCursorA(GetModuleHandleA(nullptr), "SLOPECUR");
  SetCapture(w);
  HCURSOR kept = SetCursor(cursor ? cursor : LoadCursorA(nullptr, IDC_CROSS));
  PaintNow(w);
  WaitPumping(100);
  PaintNow(w);
  WaitPumping(50);
  RECT clip;
  GetClientRect(w, &clip);
  // ClipCursor expects screen coordinates, so both corners of the client area are converted.
  MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&clip), 2);
  ClipCursor(&clip);
  bool started = false, done = false, cancelled = false;
  auto cellAt = [&](LPARAM lp, int& x, int& y) {
    // Captured mouse positions can be negative, hence the signed SHORT. With 20-pixel cells,
    // position 45 and scroll 100 give 145 / 20 = column 7.
    x = (SHORT(LOWORD(lp)) + ViewScrollX) / CELL_PIXELS;
    y = (SHORT(HIWORD(lp)) + ViewScrollY) / CELL_PIXELS;
  };
  while (!done) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      WaitMessage();
      continue;
    }
    if (m.message == WM_QUIT) {
      // The quit message is posted again so that the outer message loop sees it too.
      PostQuitMessage(int(m.wParam));
      cancelled = done = true;
      break;
    }
    if (m.message < WM_MOUSEFIRST || m.message > WM_MOUSELAST) {
      // Everything but the keys goes on during the drag.
      if (m.message < WM_KEYFIRST || m.message > WM_KEYLAST) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      continue;
    }
    int x, y;
    cellAt(m.lParam, x, y);
    switch (m.message) {
      case WM_LBUTTONDOWN:
        if (started) break;
        path->steps[0] = MakeGradeStep(x, y, -1, -1);
        if (!MarkGradePath(w, 0, TRUE, path)) {
          cancelled = done = true;
          break;
        }
        path->count = 1;
        started = true;
        break;
      case WM_MOUSEMOVE: {
        if (!started || !InsideGrid(x, y)) break;
        const GradeStep& last = path->steps[path->count - 1];
        if (last.x == x && last.y == y) break;
        const BYTE type = GridCell(x, y).elementType;
        if (type == ET_END || type == ET_END_CURVE || type == ET_END_CURVE_OTHER) break;
        if (path->count >= 2 && path->steps[path->count - 2].x == x && path->steps[path->count - 2].y == y) {
          // Back onto the cell before: the last one is dropped.
          const GradeStep dropped = path->steps[--path->count];
          DrawGradeCell(w, dropped.x, dropped.y, -1, -1, FALSE);
          for (int i = 0; i < path->count; ++i)
            if (path->steps[i].x == dropped.x && path->steps[i].y == dropped.y)
              DrawGradeCell(w, dropped.x, dropped.y, path->steps[i].entrySide, path->steps[i].exitSide, TRUE);
          // Only the first cell left: the path starts over from it, either way open again.
          if (path->count == 1) MarkGradePath(w, 0, TRUE, path);
          break;
        }
        if (path->count >= GRADE_PATH_SIZE) break;
        path->steps[path->count] = MakeGradeStep(x, y, -1, -1);
        // A refused cell is not counted and its slot is reused, so after a jump past a cell the
        // path waits until the mouse reaches a cell that joins its end.
        if (MarkGradePath(w, path->count, TRUE, path)) path->count++;
        break;
      }
      case WM_LBUTTONUP:
        if (started) done = true;
        break;
      case WM_RBUTTONUP:
        cancelled = done = true;
        break;
      default:
        break;
    }
  }
  SetCursor(kept);
  ClipCursor(nullptr);
  ReleaseCapture();
  if (cancelled) path->count = 0;
  return !cancelled;
}

void WriteGrade(const GradePath* path, int percent) {
  if (!path || path->count < 1) return;
  const GradeStep& first = path->steps[0];
  const GradeStep& last = path->steps[path->count - 1];
  // Read before the loop below overwrites the byte; CloseNeighbours needs to know whether the path
  // began on an older grade.
  const bool firstHadGrade = GetCellGrade(first.x, first.y, first.entrySide) != 0;
  bool hadFirst = false, hadLast = false;
  for (int i = 0; i < path->count; ++i) {
    const GradeStep& s = path->steps[i];
    const int old = GetCellGrade(s.x, s.y, s.entrySide);
    hadFirst |= (old & GRADE_FIRST) != 0;
    hadLast |= (old & GRADE_LAST) != 0;
    SetCellGradeKeep(s.x, s.y, s.entrySide, BYTE(percent));
  }
  // With 0 percent the path is erased, so it gets no end marks.
  if (percent) {
    AddBit(first.x, first.y, first.entrySide, GRADE_FIRST);
    AddBit(last.x, last.y, last.entrySide, GRADE_LAST);
  }
  // Comes last, because it walks the grid beyond the path with the new bytes in place.
  CloseNeighbours(path, hadFirst, hadLast, firstHadGrade);
}

void CreateGrade(HWND w) {
  LayoutModified = TRUE;
  GradesShown = TRUE;
  MarkAll(MARK_UNTOUCHED);
  PaintNow(w);
  std::unique_ptr<GradePath> path(new (std::nothrow) GradePath());
  if (!path) {
    MsgBoxMemory(IDS_INSUFFICIENT_MEMORY);
    return;
  }
  if (!SelectGradeCells(w, path.get())) {
    PostMessageA(w, WM_COMMAND, CMD_SHOW_GRADES, 0);
    return;
  }
  // One cell has no direction: the second cell fixes which way the grade runs.
  if (path->count < 2) {
    MsgBoxSorry(IDS_GRADE_TOO_SHORT);
    GradeCreateMode = FALSE;
    return;
  }
  const int percent = AskGradient();
  // -1 leaves the grid as the drag left it, but the display below is still brought up to date.
  if (percent >= 0) WriteGrade(path.get(), percent);
  for (int x = 0; x < GRID_COLUMNS; ++x)
    for (int y = 0; y < GRID_ROWS; ++y)
      if (GridCell(x, y).gradeMark == MARK_CHANGED && GridCell(x, y).secondaryCell != 1)
        DrawGradeCell(w, x, y, -1, -1, FALSE);
  MarkAll(MARK_UNTOUCHED);
  ShowAllGrades();
  GradeCreateMode = FALSE;
}

void ConnectGrades() {
  CellHooks.showAllGrades = ShowAllGrades;
  ViewHooks.refreshGradeDisplay = [] {
    // While grades are shown their marks stay; once hidden, the graded cells are redrawn without
    // them and the menu item loses its check.
    if (GradesShown) return;
    RedrawGradeCells(MainWindow);
    SetCheck(MainWindow, CMD_SHOW_GRADES, FALSE);
  };
}
