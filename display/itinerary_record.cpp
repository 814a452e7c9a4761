// Itinerary recording.
#include "display/itinerary_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/cell_draw.h"
#include "display/graphics.h"
#include "display/itineraries.h"
#include "display/itinerary_view.h"
#include "display/layers.h"
#include "model/catalogue.h"
#include "model/layout_file.h"
#include "model/sections.h"
#include "model/tables.h"
#include "model/topology.h"
#include "resources/ids.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/main_window.h"
#include "ui/menus.h"
#include "ui/messages.h"
#include "ui/parameters_dialog.h"
#include "ui/startup.h"

// Records an itinerary by dragging over the track plan and turns the cells passed into a looped
// list of section steps. ItiRecordClick runs one round through RecordItiStep: ItiTrackPath follows
// the mouse, ItiFindRoute fits each new cell to the rails, and ItiPickElement opens a popup for
// the last cell. ItiPopupCommand stores the chosen option and posts a button press for the next
// round. Loop hands the list to BuildRecordedIti, and the round after that ends in
// FinishRecording. The rounds share Recording and CurrentIti, and BeginItiRecording must come
// first to set the slot and the mode.
BOOL RecordNoWaitPending = TRUE;
// Lives across rounds and owns its heap list, which is released with free. The list is null before
// the first drag and again after the recording is finished or abandoned.
RecordingState Recording;
void (*RedrawGradeCellsHook)() = nullptr;

namespace {

constexpr int POPUP_MARGIN = 160;

bool IsTurnout(const LayoutCell& c) { return c.elementKind == EK_TURNOUT; }
// Cells that belong to single-cell sections of their own and take no options.
bool IsJunction(const LayoutCell& c) {
  return c.elementKind == EK_TURNOUT || c.elementKind == EK_CROSSING_SHARED || c.elementType == ET_DOUBLE_CURVE;
}
bool HasPoints(const LayoutCell& c) { return c.elementKind == EK_CROSSING_SHARED || c.elementType == ET_DOUBLE_CURVE; }

// The two low bits. ItiFindRoute treats modes 2 and 3 as turnouts whose position the path may
// choose; with other modes the turnout is taken as it stands.
int ControlMode(const LayoutCell& c) { return c.controlFlags & 3; }

// Moves coordinates from the secondary cell of a two-cell element to its main cell, and leaves
// them alone for other cells or positions outside the grid. The neighbour comes packed with the
// column in the low word and the row in the high word: 0x0003000C gives x 12, y 3.
void MainCell(int& x, int& y) {
  if (x < 0 || y < 0 || x >= GRID_COLUMNS || y >= GRID_ROWS || GridCell(x, y).secondaryCell != 1) return;
  const LONG at = NeighbourCellBack(x, y, GridCell(x, y).orientation);
  if (at < 0) return;
  x = int(at & 0xFFFF);
  y = int(at >> 16);
}

// Takes the state as an argument, so a caller can ask about a turnout position the cell is not in.
// The range checks come before the lookup, and anything out of range answers NO_EXIT.
int Connection(int x, int y, int state, int entry) {
  if (!InsideUsedGrid(x, y) || !IsSide(entry)) return NO_EXIT;
  const LayoutCell& c = GridCell(x, y);
  if (c.elementType >= ELEMENT_TYPES || c.orientation >= ORIENTATIONS || state < 0 || state >= ELEMENT_STATES) return NO_EXIT;
  return ConnectionExit(c.elementType, BYTE(state), c.orientation, BYTE(entry));
}

// Whether the rails from (x, y) entered by `side` lead into (tx, ty); `reached`
// receives the side by which they enter it.
bool Reaches(int x, int y, int side, int tx, int ty, int& reached) {
  // Goes one cell along the rails as the grid now stands, so a caller testing another turnout
  // position must first write it into the cell. On failure `reached` keeps its old value.
  WalkRecord to;
  if (!FollowRail(WalkRecord{x, y, side}, to)) return false;
  int mx = to.x, my = to.y;
  // A two-cell element may be named by either of its cells, so both the cell reached and its main
  // cell count as a hit.
  MainCell(mx, my);
  if ((to.x != tx || to.y != ty) && (mx != tx || my != ty)) return false;
  reached = to.side;
  return true;
}

void RedrawOwnSymbol(int x, int y) {
  MainCell(x, y);
  if (!InsideUsedGrid(x, y) || !ElementBitmapTable) return;
  const LayoutCell& c = GridCell(x, y);
  // The three values index the bitmap table, so a cell with any of them out of range is left
  // undrawn.
  if (c.elementType >= ELEMENT_TYPES || c.state >= ELEMENT_STATES || c.orientation >= ORIENTATIONS) return;
  EraseCellSymbol(x, y);
  DrawSymbol(MainWindow, ElementBitmapTable[c.elementType][c.state][c.orientation], CellLeft(x), CellTop(y));
  ShowCellArea(x, y);
}

void FullRedraw(HWND window) {
  FullRedrawPending = TRUE;
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

// Runs round the palette: after the last index, PATH_COLOURS - 1, comes 0 again.
int NextColour(int index) { return index + 1 >= PATH_COLOURS ? 0 : index + 1; }

// "Sorry" with string 103 and a suffix naming a cell.
void SorryAt(const char* suffix, int x, int y) {
  char element[128] = "", text[300];
  LoadStringA(ResourceInstance, IDS_ELEMENT_ERROR, element, sizeof element);
  std::snprintf(text, sizeof text, " : %s @ %d,%d%s", element, x, y, suffix);
  MsgBoxSorryText(IDS_ITI_NOT_VALID, text);
}

// Redraws the path symbols of the entries before `upTo` on the cell, each in its colour.
void RedrawEarlierOnCell(HWND window, RecordedStep* list, int upTo, int x, int y) {
  // Goes from the oldest entry to the newest, so where a cell was passed several times the latest
  // mark is drawn last.
  for (int k = 0; k < upTo; ++k)
    if (list[k].x == x && list[k].y == y)
      DrawPathMark(window, nullptr, x, y, list[k].entrySide, list[k].exitSide, list[k].pathColour);
}

// Whether the path entering (x, y) by `side` runs through the section towards its end B.
bool HeadsToEndB(const SectionRecord& r, int x, int y, int side) {
  WalkRecord at{x, y, side};
  // The walk is limited to one cell more than the section holds, so a closed ring or a record that
  // does not match the rails cannot keep it going. If neither end is met, the answer is end B.
  for (int n = 0; n <= r.cellCount; ++n) {
    const int exit = Connection(at.x, at.y, GridCell(at.x, at.y).state, at.side);
    // Standing on an end cell is not enough; the path must also leave it by that end's side. This
    // tells the two ends apart in a section of one cell, where both have the same coordinates.
    if (at.x == r.endBX && at.y == r.endBY && exit == r.endBSide) return true;
    if (at.x == r.endAX && at.y == r.endAY && exit == r.endASide) return false;
    WalkRecord next;
    if (!FollowRail(at, next)) break;
    at = next;
  }
  return true;
}

}  // namespace

void ResetItineraryRecordState() {
  RecordNoWaitPending = TRUE;
  // The list must be freed before the fresh state is assigned, which sets the pointer to null.
  std::free(Recording.list);
  Recording = RecordingState{};
}

int FindRecordedCell(int x, int y, int first, int count, const RecordedStep* list) {
  // Searches from `first` up to but not including `count` and returns the lowest match, or -1.
  // Both sides are compared by main cell. ItiPickElement passes r.count - 1 as the end so that the
  // last entry does not find itself.
  if (!list || count < 1 || count <= first) return -1;
  MainCell(x, y);
  for (int i = first < 0 ? 0 : first; i < count; ++i) {
    int cx = list[i].x, cy = list[i].y;
    MainCell(cx, cy);
    if (cx == x && cy == y) return i;
  }
  return -1;
}

// ---- Fitting a cell to the rails ------------------------------------------------------

int ItiFindRoute(HWND window, int index, BYTE colour, RecordedStep* list, BOOL draw) {
  // Fits the cell in list[index] to the entry before it; the caller must have set its x and y. It
  // also changes the previous entry, since a first cell's direction and a turnout's exit are known
  // only once the next cell is. TakeCell calls it twice, first without drawing as a test. Returns
  // 1 on a fit, 0 otherwise.
  RecordedStep& e = list[index];
  const int x = e.x, y = e.y;
  if (!InsideUsedGrid(x, y)) return 0;
  const LayoutCell& c = GridCell(x, y);
  if (c.elementType == ET_EMPTY || c.elementType == ET_INDEP_DEVICE) return 0;
  int entry;
  if (index == 0) {
    // A path can start only on plain track. The entry side found here is provisional, as the
    // second cell may swap it with the exit.
    if (c.elementKind != EK_TRACK) return 0;
    entry = GetExitDir(x, y, -1);
    if (!IsSide(entry)) return 0;
  } else {
    RecordedStep& p = list[index - 1];
    int px = p.x, py = p.y;
    MainCell(px, py);
    LayoutCell& pc = GridCell(px, py);
    if (index == 1) {
      // the first cell's direction is settled by the second
      const int a = GetExitDir(px, py, -1), b = Connection(px, py, pc.state, a);
      int reached;
      // Entered by a, the first cell is left by b, and the reverse. Whichever way leads into the
      // second cell decides which of the two is the entry.
      if (IsSide(a) && Reaches(px, py, a, x, y, reached)) {
        p.entrySide = BYTE(a), p.exitSide = BYTE(b);
      } else if (IsSide(b) && Reaches(px, py, b, x, y, reached)) {
        p.entrySide = BYTE(b), p.exitSide = BYTE(a);
      } else {
        return 0;
      }
    }
    if (IsTurnout(pc)) {
      const int mode = ControlMode(pc);
      const int s1 = Connection(px, py, 1, p.entrySide), s2 = Connection(px, py, 2, p.entrySide);
      // True where the path can choose: a labelled turnout of mode 2 or 3 whose two positions give
      // different exits from this entry. Any other turnout must already lead to the new cell as it
      // stands, or the cell is refused.
      const bool meetsPoints = pc.label && (mode == 2 || mode == 3) && s1 != NO_EXIT && s2 != NO_EXIT && s1 != s2;
      int reached;
      if (!meetsPoints && !Reaches(px, py, p.entrySide, x, y, reached)) return 0;
      // The trial positions are written into the grid cell itself, because Reaches takes no state.
      // The kept value must be put back before any return, or recording would change the turnout's
      // position on the plan.
      const BYTE kept = pc.state;
      int exit = Connection(px, py, kept, p.entrySide);
      if (mode == 2 || mode == 3) {
        bool found = false;
        for (int state = 1; state <= 2 && !found; ++state) {
          pc.state = BYTE(state);
          if (Reaches(px, py, p.entrySide, x, y, reached)) {
            found = true;
            exit = Connection(px, py, state, p.entrySide);
          }
        }
        pc.state = kept;
        if (!found) return 0;
      }
      p.exitSide = BYTE(exit);
      if (draw) {
        // The marks are built up again in order: colour 0 first, then the earlier passes over this
        // cell, then the previous entry's own mark with its new exit on top.
        DrawPathMark(window, nullptr, px, py, p.entrySide, p.exitSide, 0);
        RedrawEarlierOnCell(window, list, index - 1, p.x, p.y);
        DrawPathMark(window, &p, px, py, p.entrySide, p.exitSide, colour);
      }
      // The position is derived from the sides: equal parity of entry and exit gives 1, unequal
      // gives 2, and no exit gives 0. Sides 1 and 5 give 1, sides 1 and 4 give 2.
      p.state = IsSide(exit) ? ((p.entrySide & 1) == (exit & 1) ? 1 : 2) : 0;
    }
    if (!Reaches(px, py, p.entrySide, x, y, entry)) {
      // a turnout set for the path by its control: the way through its new position
      const BYTE kept = pc.state;
      bool ok = false;
      for (int state = 1; state <= 2 && !ok && IsTurnout(pc); ++state) {
        pc.state = BYTE(state);
        // The position must also give the exit already stored for the turnout, so that `entry`
        // belongs to the same way through it.
        ok = Connection(px, py, state, p.entrySide) == p.exitSide && Reaches(px, py, p.entrySide, x, y, entry);
      }
      pc.state = kept;
      if (!ok) return 0;
    }
  }
  e.entrySide = BYTE(entry);
  // Exit and state follow the cell's present position. For a turnout they are provisional and are
  // set again when the next cell is fitted.
  e.exitSide = BYTE(Connection(x, y, c.state, entry));
  e.state = c.state;
  if (draw) DrawPathMark(window, &e, x, y, e.entrySide, e.exitSide, colour);
  return 1;
}

// ---- The drag --------------------------------------------------------------------------

namespace {

POINT CellOfClient(LPARAM lParam) {
  // The words are read as signed, because a captured mouse reports negative positions left of or
  // above the window. Negative sums become -1 explicitly: division rounds towards zero and would
  // turn -1 pixel into cell 0.
  const int px = short(LOWORD(lParam)) + int(ViewScrollX), py = short(HIWORD(lParam)) + int(ViewScrollY);
  return POINT{px < 0 ? -1 : px / CELL_PIXELS, py < 0 ? -1 : py / CELL_PIXELS};
}

void EndDrag(HWND window) {
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  ClipCursor(nullptr);
  // Also called when a start is refused, before the capture was taken, so it is released only if
  // this window holds it.
  if (GetCapture() == window) ReleaseCapture();
  Recording.dragging = FALSE;
}

void ClipToClient(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  // ClipCursor works in screen coordinates while GetClientRect gives client ones, so both corners
  // are converted. EndDrag lifts the limit again.
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ClientToScreen(window, &a);
  ClientToScreen(window, &b);
  RECT clip{a.x, a.y, b.x, b.y};
  ClipCursor(&clip);
}

void RefuseStart(HWND window) {
  EndDrag(window);
  Recording.count = 0;
  // With the mode off, ItiRecordClick sets RecordStartPending again, so the next attempt counts as
  // a start. startRefused keeps ItiPickElement from doing a full redraw.
  ItineraryCreateMode = FALSE;
  Recording.startRefused = TRUE;
}

// The last entry taken back: its cell's colour and symbol as before it was passed.
void TakeBack(HWND window) {
  RecordingState& r = Recording;
  RecordedStep& e = r.list[r.count - 1];
  LayoutCell& c = GridCell(e.x, e.y);
  // TakeCell saved the mark the cell had before this pass in routeMark; it returns here before the
  // cell is redrawn.
  c.gradeMark = c.routeMark;
  DrawPathMark(window, nullptr, e.x, e.y, e.entrySide, e.exitSide, 0);
  RedrawEarlierOnCell(window, r.list, r.count - 1, e.x, e.y);
  // A mark of 255 reads as -1 when signed, meaning no colour. Otherwise the uncovered colour
  // becomes the lower limit for the next cell taken.
  r.lastRemovedColour = static_cast<signed char>(c.gradeMark) >= 0 ? c.gradeMark : -1;
  --r.count;
  // The first cell's direction was settled by the cell just removed, so it is dropped too. With
  // lastX and lastY at -1, the next mouse move over it takes it again as entry 0.
  if (r.count == 1) {  // back on the first cell: the path starts afresh
    RecordedStep& first = r.list[0];
    LayoutCell& f = GridCell(first.x, first.y);
    f.gradeMark = f.routeMark;
    RedrawOwnSymbol(first.x, first.y);
    r.count = 0;
    r.lastX = r.lastY = -1;
    return;
  }
  r.lastX = r.list[r.count - 1].x;
  r.lastY = r.list[r.count - 1].y;
}

void TakeCell(HWND window, int x, int y) {
  RecordingState& r = Recording;
  if (r.count >= RECORDED_STEPS) return;  // the list is full: no more cells
  RecordedStep& e = r.list[r.count];
  // Kept so that a refused cell leaves the list slot as it was.
  const RecordedStep before = e;
  e = RecordedStep{};  // no option of an entry taken back stays on the new one
  e.x = static_cast<signed char>(x);
  e.y = static_cast<signed char>(y);
  // Tested without drawing, because the colour is chosen below and a refused cell must leave no
  // mark.
  if (!ItiFindRoute(window, r.count, 0, r.list, FALSE)) {
    e = before;
    return;
  }
  LayoutCell& c = GridCell(x, y);
  const int earlier = static_cast<signed char>(c.gradeMark);
  // Passing a cell again moves on to the colour after its mark, so the new pass differs from the
  // old: a mark of 2 with index 2 gives 3, or 0 if 2 is the last. Unmarked cells read as -1 and
  // change nothing, and junctions and crossings do not advance the colour.
  if (!IsJunction(c) && c.elementType != ET_CROSSING && earlier >= r.colourIndex) r.colourIndex = NextColour(earlier);
  if (r.colourIndex < r.lastRemovedColour) r.colourIndex = r.lastRemovedColour;
  if (!ItiFindRoute(window, r.count, PathColourTable[r.colourIndex], r.list, TRUE)) {
    e = before;
    return;
  }
  // The old mark must be saved before it is overwritten, since TakeBack restores it from here.
  c.routeMark = c.gradeMark;
  c.gradeMark = BYTE(r.colourIndex);
  ++r.count;
  r.lastX = x;
  r.lastY = y;
}

// Steers the path by the cell under the mouse. A cell that does not fit is ignored and the path
// stays at its last accepted cell, so the user can return there and go on.
void MoveTo(HWND window, POINT cell) {
  RecordingState& r = Recording;
  if (cell.x == r.lastX && cell.y == r.lastY) return;
  if (!InsideUsedGrid(cell.x, cell.y)) return;
  const int type = GridCell(cell.x, cell.y).elementType;
  if (type == ET_END || type == ET_END_CURVE || type == ET_END_CURVE_OTHER) return;
  // Going back to the cell before the last undoes the last entry instead of adding a new one.
  if (r.count >= 2 && cell.x == r.list[r.count - 2].x && cell.y == r.list[r.count - 2].y) {
    TakeBack(window);
    return;
  }
  TakeCell(window, cell.x, cell.y);
}

}  // namespace

int ItiTrackPath(HWND window, BOOL start) {
  // Runs its own mouse loop until the left button is released. With `start` it begins a new list
  // at the cursor; without, it goes on from the last entry. Returns 0 if the start is refused or
  // there is nothing to go on from.
  RecordingState& r = Recording;
  POINT cursor;
  GetCursorPos(&cursor);
  ScreenToClient(window, &cursor);
  if (start) {
    const POINT cell = CellOfClient(MAKELPARAM(cursor.x, cursor.y));
    if (!InsideUsedGrid(cell.x, cell.y) || GridCell(cell.x, cell.y).elementKind != EK_TRACK) {
      RefuseStart(window);
      return 0;
    }
    std::free(r.list);
    r.list = static_cast<RecordedStep*>(std::calloc(RECORDED_STEPS, sizeof(RecordedStep)));
    if (!r.list) {
      MsgBoxMemory(IDS_INSUFFICIENT_MEMORY);
      RefuseStart(window);
      return 0;
    }
    for (int x = 0; x < GridWidth; ++x)
      for (int y = 0; y < GridHeight; ++y) {
        GridCell(x, y).routeMark = 254;
        // 255 reads as -1 when signed, so every cell in use starts as not yet passed and old marks
        // cannot influence the colours.
        GridCell(x, y).gradeMark = 255;
      }
    r.list[0].x = r.list[0].y = -1;
    r.count = 0;
    r.colourIndex = 0;
    r.lastRemovedColour = -1;
    r.lastX = r.lastY = -1;
    SetCapture(window);
    r.dragging = TRUE;
    // The cell under the cursor is taken at once, without waiting for the mouse to move.
    MoveTo(window, cell);
  } else {
    if (r.count < 1) return 0;
    // Turning back adds the same cell a second time with entry and exit swapped. This also makes
    // the entry before the last the same cell, so moving back over the track adds cells rather
    // than undoing them.
    if (r.list[r.count - 1].backward && r.count < RECORDED_STEPS) {
      RecordedStep& last = r.list[r.count - 1];
      RecordedStep& turned = r.list[r.count];
      // Cleared first so that waits and the backward flag stay on the old entry; a copied flag
      // would turn the path again at the next round.
      turned = RecordedStep{};
      turned.x = last.x, turned.y = last.y;
      turned.entrySide = last.exitSide, turned.exitSide = last.entrySide;
      turned.pathOrientation = last.pathOrientation, turned.pathColour = last.pathColour, turned.pathType = last.pathType;
      turned.state = last.state;
      ++r.count;
    }
    const RecordedStep& last = r.list[r.count - 1];
    POINT centre{last.x * CELL_PIXELS + 10 - int(ViewScrollX), last.y * CELL_PIXELS + 10 - int(ViewScrollY)};
    ClientToScreen(window, &centre);
    SetCursorPos(centre.x, centre.y);
    SetCapture(window);
    ClipToClient(window);
    if (ItineraryCursor) SetCursor(ItineraryCursor);
    // The path stands on this cell already, so mouse moves within it are ignored.
    r.lastX = last.x;
    r.lastY = last.y;
    r.dragging = TRUE;
    MSG m;
    for (;;) {  // until the button is pressed
      if (!PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        // Sleeps until something new arrives instead of spinning. It wakes for other messages as
        // well, so the queue is looked at again.
        WaitMessage();
        continue;
      }
      if (m.message == WM_LBUTTONDOWN) break;
    }
  }
  MSG m;
  for (;;) {
    if (!PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
      WaitMessage();
      continue;
    }
    if (m.message == WM_LBUTTONUP) break;
    if (m.message == WM_MOUSEMOVE) {
      POINT p{short(LOWORD(m.lParam)), short(HIWORD(m.lParam))};
      // Mouse positions are relative to the window that got the message, so those of another
      // window are converted by way of the screen.
      if (m.hwnd != window) {
        ClientToScreen(m.hwnd, &p);
        ScreenToClient(window, &p);
      }
      MoveTo(window, CellOfClient(MAKELPARAM(p.x, p.y)));
    }
  }
  EndDrag(window);
  return 1;
}

// ---- After the drag: the popup ------------------------------------------------------------

int ItiPickElement(HWND window, BOOL start) {
  RecordingState& r = Recording;
  // After an option was chosen, the next round skips the drag and opens the popup again for the
  // same path. Continue clears the flag, and the drag resumes.
  if (!r.optionsPending) {
    if (!ItiTrackPath(window, start)) {
      if (!r.startRefused) FullRedraw(window);
      return 0;
    }
  }
  auto notValid = [&] {
    MsgBoxSorry(IDS_ITI_NOT_VALID);
    FullRedraw(window);
    if (r.count < 1) ItineraryCreateMode = FALSE;  // nothing left to go on from
    return 0;
  };
  if (r.count < 2) return notValid();
  while (r.count > 0 && IsJunction(GridCell(r.list[r.count - 1].x, r.list[r.count - 1].y))) --r.count;
  // Junction cells at the end were dropped because they take no options, which may leave too few
  // entries, so the count is tested again.
  if (r.count < 2) return notValid();
  r.recorded = TRUE;
  r.countAtPopup = r.count;
  r.popupIndex = r.count - 1;
  RecordedStep& last = r.list[r.popupIndex];
  // The last cell is looked for among the entries before it. Loop is offered only if the path has
  // been there already.
  r.loopTarget = FindRecordedCell(last.x, last.y, 0, r.count - 1, r.list);
  SectionRecord traced{};
  PathList* path = AllocPathList();
  const int traceResult = path ? TraceRailPath(&traced, path, last.x, last.y, last.entrySide, FALSE) : -1;
  FreePathList(path);
  if (traceResult < 0) {
    SorryAt("", last.x, last.y);
    FullRedraw(window);
    return 0;
  }
  // the section's far end in the direction of the path
  const int section = GetCellSect(last.x, last.y, last.entrySide);
  const SectionRecord* own = section >= 1 && section <= SectionCount ? GetSectRec(section) : nullptr;
  if (own) traced = *own;
  const bool towardsB = HeadsToEndB(traced, last.x, last.y, last.entrySide);
  const int farX = towardsB ? traced.endBX : traced.endAX, farY = towardsB ? traced.endBY : traced.endAY;
  const int farSide = towardsB ? traced.endBSide : traced.endASide;
  bool options = false;
  const LayoutCell& far = GridCell(farX, farY);
  if (far.elementKind == EK_SIGNAL && GetOrientedSideB(far.elementType, far.orientation) == farSide) {
    options = true;
    // Searched from the end, so a cell passed more than once gets the stop mark on its latest
    // pass.
    for (int k = r.count - 1; k >= 0; --k)
      if (r.list[k].x == farX && r.list[k].y == farY) {
        r.list[k].stopMark = 1;
        break;
      }
  }
  if (traced.cellCount == 1) {
    last.stopMark = 1;
    options = false;
  }
  bool backward = traced.cellCount >= 2;
  // Right after turning back in this section, Backward is greyed out and the pause and waits are
  // offered, even without a signal at the far end.
  if (r.backwardSection == section) {
    backward = false;
    options = true;
  }
  // where the popup opens: beside the mouse, kept inside the client area
  POINT mouse;
  GetCursorPos(&mouse);
  ScreenToClient(window, &mouse);
  RECT client;
  GetClientRect(window, &client);
  POINT at{mouse.x + 20, mouse.y + 20};
  // Near the right edge the popup shifts left by the margin: with a client width of 800 and the
  // mouse at 700, 720 exceeds 640 and becomes 560. The next line does the same for the height.
  if (at.x > client.right - POPUP_MARGIN) at.x -= POPUP_MARGIN;
  if (at.y > client.bottom - POPUP_MARGIN) at.y -= POPUP_MARGIN;
  // Reopened for the same cell after an option, the popup stays where it was rather than following
  // the mouse.
  if (last.x == r.popupCellX && last.y == r.popupCellY) at = r.popupPoint;
  r.popupCellX = last.x;
  r.popupCellY = last.y;
  r.popupPoint = at;
  POINT screen = at;
  ClientToScreen(window, &screen);
  SetCursorPos(screen.x, screen.y);
  HMENU menu = CreatePopupMenu();
  auto item = [&](UINT id, UINT text, bool on) {
    char label[64] = "";
    LoadStringA(ResourceInstance, text, label, sizeof label);
    AppendMenuA(menu, MF_STRING | (on ? MF_ENABLED : MF_GRAYED), id, label);
  };
  item(CMD_ITI_CONTINUE, IDS_ITI_CONTINUE, true);
  item(CMD_ITI_PAUSE, IDS_ITI_PAUSE, options);
  item(CMD_ITI_WAIT_TRAIN, IDS_ITI_WAIT_TRAIN, options);
  item(CMD_ITI_WAIT_EVENT, IDS_ITI_WAIT_EVENT, options);
  item(CMD_ITI_LOOP, IDS_ITI_LOOP, r.loopTarget >= 0);
  item(CMD_ITI_BACKWARD, IDS_ITI_BACKWARD, backward);
  item(CMD_ITI_ABANDON, IDS_ITI_ABANDON, true);
  // The return value is not used: Windows delivers the choice to the window as a WM_COMMAND
  // message after this call.
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, screen.x, screen.y, 0, window, nullptr);
  DestroyMenu(menu);
  return 1;
}

// ---- Rounds -------------------------------------------------------------------------------

void BeginItiRecording(int slot) {
  // Called before GradesShown is cleared, so the hook still sees the old value.
  if (RedrawGradeCellsHook) RedrawGradeCellsHook();
  GradesShown = FALSE;
  CurrentIti = slot;
  ItineraryCreateMode = TRUE;
  RecordStartPending = TRUE;
  Recording.finished = FALSE;
  if (MainWindow) ClipToClient(MainWindow);
  if (ItineraryCursor) SetCursor(ItineraryCursor);
}

void ItiRecordClick(HWND window, BOOL start) {
  if (!start) {
    RecordItiStep(window, CurrentIti, FALSE);
    return;
  }
  if (RecordItiStep(window, CurrentIti, TRUE) && ItineraryCreateMode) {
    RecordStartPending = FALSE;
  } else {
    RecordStartPending = TRUE;
    ItineraryCreateMode = FALSE;
  }
}

namespace {

// The record goes to the lowest slot whose record bears its name.
int PlaceByName(int slot) {
  // If a lower slot holds a record of the same name, the new record replaces it: recorded in slot
  // 5 with the name of slot 2, it moves to 2 and slot 5 is emptied. Otherwise it stays. Returns
  // the slot it ends in.
  ItineraryRecord* record = ItineraryTable[slot];
  ItineraryRecord* same = nullptr;
  for (int s = 0; s < MAX_ITINERARIES && !same; ++s)
    if (s != slot && ItineraryTable[s] && std::strncmp(ItineraryTable[s]->name, record->name, ITI_NAME_SIZE) == 0)
      same = ItineraryTable[s];
  if (!same || same->slot > slot) return slot;
  const int target = same->slot >= 0 && same->slot < MAX_ITINERARIES ? same->slot : slot;
  if (target == slot) return slot;
  // The old record must be released before its table entry is overwritten, which would lose the
  // pointer.
  ReleaseItinerary(target);
  ItineraryTable[target] = record;
  record->slot = static_cast<signed char>(target);
  ItineraryTable[slot] = nullptr;
  return target;
}

void FinishRecording(HWND window, int slot) {
  RecordingState& r = Recording;
  ItineraryCreateMode = FALSE;
  // The path's cells get their plain symbols back while the list still exists; it is freed just
  // below.
  if (r.recorded && r.list)
    for (int k = 0; k < r.count; ++k) RedrawOwnSymbol(r.list[k].x, r.list[k].y);
  std::free(r.list);
  r.list = nullptr;
  r.count = 0;
  if (ItineraryTable[slot]) slot = PlaceByName(slot);
  PostMessageA(window, WM_PAINT, 0, 0);
  if (ItineraryTable[slot]) {
    BuildItineraryMenus();
    // Posted after the menus are rebuilt, so the new itinerary is shown once this round has
    // returned.
    PostMessageA(window, WM_COMMAND, WPARAM(CMD_SHOW_ITI_DISPLAY + slot), 0);
  }
}

}  // namespace

int RecordItiStep(HWND window, int slot, BOOL start) {
  // Runs one round: a start resets the recording and drags, a later round goes on from the list,
  // and a finished recording is closed.
  BuildSectList(FALSE);
  WaitPumping(100);
  if (MainWindow) CheckMenuItem(GetMenu(MainWindow), CMD_SHOW_GRADES, MF_BYCOMMAND | MF_UNCHECKED);
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  if (slot < 0 || slot >= MAX_ITINERARIES) return 0;
  CurrentIti = slot;
  RecordingState& r = Recording;
  if (start) {
    r.recorded = r.finished = r.optionsPending = r.startRefused = FALSE;
    // Lies outside 1 to SectionCount, so no valid section matches it until Backward stores one.
    r.backwardSection = -100;
    r.popupCellX = r.popupCellY = 0;
    r.popupPoint = POINT{0, 0};
    ItiPickElement(window, TRUE);
  } else if (!r.finished) {
    ItiPickElement(window, FALSE);
  } else {
    FinishRecording(window, slot);
  }
  LayoutModified = TRUE;
  return 1;
}

// ---- The popup's commands --------------------------------------------------------------------

namespace {

// Asks with the string as title and an empty answer; false when the dialog cannot
// be shown (the buffer then comes back as it went).
bool AskText(UINT title, char (&answer)[EnterStringSize]) {
  char prompt[128] = "";
  LoadStringA(ResourceInstance, title, prompt, sizeof prompt);
  std::snprintf(answer, sizeof answer, "%s\n", prompt);
  EnterString(answer);
  // The prompt goes in with a newline at its end. If the newline is still there afterwards, the
  // dialog did not replace the text with an answer.
  return std::strchr(answer, '\n') == nullptr;
}

// The answer read as a decimal number; `number` false for anything else.
bool Ask(UINT title, long& value, bool& number) {
  char buffer[EnterStringSize];
  if (!AskText(title, buffer)) return false;
  char* end = nullptr;
  value = std::strtol(buffer, &end, 10);
  // The whole text must be digits with an optional sign. An empty answer and "12a" both fail, and
  // a limit of nine characters keeps the value within a 32-bit long.
  number = end != buffer && *end == 0 && std::strlen(buffer) < 10;
  return true;
}

// Asks until the answer is a number the test accepts; false when the dialog fails.
template <typename Accept>
bool AskUntil(UINT title, long& value, Accept accept) {
  for (;;) {
    bool number = false;
    if (!Ask(title, value, number)) return false;
    if (number && accept(value)) return true;
  }
}

void PostNextRound() {
  // Posted rather than sent, so the current command returns before the press is handled.
  if (MainWindow) PostMessageA(MainWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(128, 128));
}

void CloseAndLoop() {
  RecordingState& r = Recording;
  char name[EnterStringSize] = "";
  do {
    if (!AskText(IDS_ASK_ITI_NAME, name)) return;  // no dialog: nothing done
  } while (!name[0]);
  if (CurrentIti < 0 || CurrentIti >= MAX_ITINERARIES) return;
  ReleaseItinerary(CurrentIti);
  ItineraryRecord* record = AllocItiRecord(ITI_STEPS + 1);
  if (!record) {
    MsgBoxMemory(IDS_INSUFFICIENT_MEMORY);
    if (MainWindow) FullRedraw(MainWindow);
    return;
  }
  const int result = BuildRecordedIti(r.list, r.count, record);
  // The table does not hold the record yet, so it is freed here. A result of -1 has already shown
  // its message, while 0, a path that does not close, gets one here.
  if (result <= 0) {
    FreeItiRecord(record);
    if (result == 0) MsgBoxSorryText(IDS_ITI_NOT_VALID, " (null)");
    if (MainWindow) FullRedraw(MainWindow);
    return;
  }
  record->slot = static_cast<signed char>(CurrentIti);
  std::memset(record->name, 0, ITI_NAME_SIZE);
  // Cut to leave at least one zero at the end. PlaceByName compares this field to find records of
  // the same name.
  std::memcpy(record->name, name, strnlen(name, ITI_NAME_SIZE - 1));
  record->valid = 1;
  record->totalCells = record->totalCellsCopy = WORD(r.count);
  ItineraryTable[CurrentIti] = record;
  // Makes the next round go to FinishRecording instead of another drag.
  r.finished = TRUE;
  PostNextRound();
}

}  // namespace

// Stores the choice in the entry the popup was opened for, then posts the next round. Loop and
// Abandon return early: CloseAndLoop posts its own round when it succeeds, and Abandon ends the
// recording.
void ItiPopupCommand(int command) {
  RecordingState& r = Recording;
  if (!r.list || r.popupIndex < 0 || r.popupIndex >= r.count) return;
  RecordedStep& e = r.list[r.popupIndex];
  long value = 0;
  switch (command) {
    case CMD_ITI_CONTINUE: r.optionsPending = FALSE; break;
    case CMD_ITI_WAIT_TRAIN: {
      long train = 0;
      if (!AskUntil(IDS_ASK_TRAIN, train, [](long v) { return v >= 0 && v <= MAX_TRAINS; })) break;
      if (!AskUntil(IDS_ASK_TRAIN_SECTION, value, [](long v) { return v >= 1 && v <= 0xFFFF; })) break;
      // Both answers are asked for before either is stored, so a failed second dialog leaves the
      // entry unchanged.
      e.waitTrain = BYTE(train);
      e.waitSectionLabel = WORD(value);
      r.optionsPending = TRUE;
      break;
    }
    case CMD_ITI_WAIT_EVENT: {
      bool number = false;
      // Asked once, unlike the train and pause questions. An answer outside 1 to 255 changes
      // nothing, and a valid one replaces a wait for a train.
      if (Ask(IDS_ASK_EVENT, value, number) && number && value >= 1 && value <= 255) {
        e.waitEvent = SHORT(value);
        e.waitTrain = 0;
        e.waitSectionLabel = 0;
      }
      r.optionsPending = TRUE;
      break;
    }
    case CMD_ITI_PAUSE:
      // Entered in whole seconds and kept in milliseconds: 15 becomes 15000.
      if (AskUntil(IDS_ASK_PAUSE, value, [](long v) { return v >= 0 && v <= 60; })) e.pauseMs = DWORD(value) * 1000;
      r.optionsPending = TRUE;
      break;
    case CMD_ITI_LOOP: CloseAndLoop(); return;
    case CMD_ITI_BACKWARD:
      e.backward = 1;
      // Remembered so that the popup, reopened at once, offers waits in this section. The turn
      // itself is added when Continue resumes the drag.
      r.backwardSection = GetCellSect(e.x, e.y, e.entrySide);
      r.optionsPending = TRUE;
      break;
    case CMD_ITI_ABANDON:
      r.finished = TRUE;
      if (CurrentIti >= 0 && CurrentIti < MAX_ITINERARIES) ReleaseItinerary(CurrentIti);
      std::free(r.list);
      r.list = nullptr;
      r.count = 0;
      if (MainWindow) {
        HideItineraries(MainWindow);
        InvalidateRect(MainWindow, nullptr, FALSE);
        FullRedraw(MainWindow);
      }
      ItineraryCreateMode = FALSE;
      return;
    default: return;
  }
  PostNextRound();
}

// ---- The record ----------------------------------------------------------------------------

namespace {

// Collects the options of several cells for one step. A later non-zero value replaces an earlier
// one, and zeros leave it alone.
struct Options {
  DWORD pause = 0;
  WORD section = 0;
  SHORT event = 0;
  BYTE train = 0, backward = 0;
  void Add(const RecordedStep& e) {
    if (e.pauseMs) pause = e.pauseMs;
    if (e.waitSectionLabel) section = e.waitSectionLabel;
    if (e.waitEvent) event = e.waitEvent;
    if (e.waitTrain) train = e.waitTrain;
    if (e.backward) backward = e.backward;
  }
  void Into(ItineraryStep& s) const {
    s.pauseMs = pause;
    s.waitEvent = event;
    if (section >= 1) {  // a train wait only with the section it waits on
      s.waitSectionLabel = SHORT(section);
      s.waitTrain = train;
    }
    s.reversing = backward ? 1 : 0;
  }
};

// The step over section n from its end at (x, y) to the other.
bool StepFromEnd(ItineraryStep& s, int n, int x, int y, int side) {
  const SectionRecord* r = GetSectRec(n);
  if (!r) return false;
  // If both ends lie on the same cell, the side decides whether it is end A. The sign passed on
  // gives the direction: section 7 entered at A is 7, entered at B is -7.
  const bool fromA = r->endAX == x && r->endAY == y && (r->endBX != x || r->endBY != y || r->endASide == side);
  const bool fromB = r->endBX == x && r->endBY == y;
  if (!fromA && !fromB) return false;
  TakeSectionEnds(s, fromA ? n : -n);
  return true;
}

}  // namespace

int BuildRecordedIti(const RecordedStep* list, int count, ItineraryRecord* record) {
  // Condenses the cells into one step per section run and links the last step back to an earlier
  // one. Returns a positive number on success, 0 if the path does not close, -1 after an error
  // message, and -2 for bad arguments or no memory.
  if (!list || !record || count < 1) return -2;
  int i = 0;
  while (i < count && HasPoints(GridCell(list[i].x, list[i].y))) ++i;
  if (i >= count) return 0;
  const RecordedStep& start = list[i];
  SectionRecord traced{};
  PathList* path = AllocPathList();
  if (!path) return -2;
  const int traceResult = TraceRailPath(&traced, path, start.x, start.y, start.entrySide, FALSE);
  FreePathList(path);
  if (traceResult < 0) {
    SorryAt("", start.x, start.y);
    return -1;
  }
  const int first = GetCellSect(start.x, start.y, start.entrySide);
  const SectionRecord* firstRecord = first >= 1 && first <= SectionCount ? GetSectRec(first) : nullptr;
  if (!firstRecord) {
    SorryAt(" (start)", start.x, start.y);
    return -1;
  }
  ItineraryStep* steps = ItiSteps(record);
  // the first section: its direction is the path's, found by following it to an end
  Options options;
  int k = i;
  for (; k < count; ++k) {
    int x = list[k].x < 0 ? 0 : list[k].x, y = list[k].y < 0 ? 0 : list[k].y;
    if (x >= GridWidth) x = GridWidth - 1;
    if (y >= GridHeight) y = GridHeight - 1;
    const LayoutCell& c = GridCell(x, y);
    if (HasPoints(c)) continue;
    // Stops at the first cell of another section; k is kept, and the main loop goes on from there.
    if (GetCellSect(x, y, list[k].entrySide) != first) break;
    options.Add(list[k]);
  }
  ItineraryStep& s0 = steps[0];
  s0 = ItineraryStep{};
  TakeSectionEnds(s0, HeadsToEndB(*firstRecord, start.x, start.y, start.entrySide) ? first : -first);
  s0.switchState = IsTurnout(GridCell(start.x, start.y)) ? start.state : ITI_NO_SWITCH;
  options.Into(s0);
  s0.nextStep = ITI_NO_LINK;
  int total = firstRecord->cellCount;
  int n = 0;  // steps after step 0
  int current = first;
  for (; k < count; ++k) {
    const RecordedStep& e = list[k];
    if (!InsideUsedGrid(e.x, e.y)) continue;
    const LayoutCell& c = GridCell(e.x, e.y);
    const int section = GetCellSect(e.x, e.y, e.entrySide);
    // Further cells of the current section add no step; their options go into the step already
    // made. Junction cells are excluded and always go on to the code below.
    if (section == current && !IsJunction(c)) {
      Options more;
      more.Add(e);
      ItineraryStep& s = steps[n];
      if (more.pause) s.pauseMs = more.pause;
      if (more.event) s.waitEvent = more.event;
      if (more.section) s.waitSectionLabel = SHORT(more.section), s.waitTrain = more.train;
      if (more.backward) s.reversing = 1;
      continue;
    }
    const SectionRecord* r = section >= 1 && section <= SectionCount ? GetSectRec(section) : nullptr;
    if (!r) {
      SorryAt(" (ident)", e.x, e.y);
      return -1;
    }
    // Keeps n at ITI_STEPS - 1 or less; the rest of the path is left out.
    if (n + 1 >= ITI_STEPS) break;  // no room for more steps
    ItineraryStep s{};
    if (r->cellCount < 2 && c.elementType != ET_DOUBLE_CURVE) {
      s.sectionId = SHORT(section);
      s.entryX = s.exitX = BYTE(e.x);
      s.entryY = s.exitY = BYTE(e.y);
      s.entrySide = e.entrySide;
      // A turnout's exit comes from the position recorded for the path, not from the one it has on
      // the plan now.
      s.exitSide = BYTE(Connection(e.x, e.y, IsTurnout(c) ? e.state : c.state, e.entrySide));
    } else if (!StepFromEnd(s, section, e.x, e.y, e.entrySide)) {
      continue;  // an inner cell of a section
    }
    s.switchState = IsTurnout(c) ? e.state : ITI_NO_SWITCH;
    s.nextStep = ITI_NO_LINK;
    if (!IsJunction(c)) {
      Options o;
      o.Add(e);
      o.Into(s);
    }
    steps[++n] = s;
    current = section;
    total += r->cellCount;
  }
  // Step 0 follows itself. The copy in steps[1] is not counted in stepCount.
  if (n == 0) {  // the path never left its first section
    steps[1] = steps[0];
    steps[0].nextStep = steps[1].nextStep = 0;
    record->stepCount = 1;
    return 1;
  }
  record->stepCount = WORD(n + 1);
  ItineraryStep& last = steps[n];
  int target = -1;
  for (int j = 0; j < n && target < 0; ++j) {
    // Looks for the earliest step over the same section as the last one, since closing the loop
    // means coming back to a section already used.
    const ItineraryStep& t = steps[j];
    if (t.sectionId != last.sectionId) continue;
    if (t.entryX == last.entryX && t.entryY == last.entryY && t.entrySide == last.entrySide) {
      target = j;
    } else if (t.exitX == last.entryX && t.exitY == last.entryY && t.exitSide == last.entrySide) {
      // The last step enters where this one left, so it runs the section the other way. If step j
      // went from A to B and the last enters at B, its exit becomes A and it is marked as
      // reversing.
      target = j;
      last.exitX = t.entryX, last.exitY = t.entryY, last.exitSide = t.entrySide;
      last.reversing = 1;
    }
  }
  if (target < 0) return 0;
  ItineraryStep& t = steps[target];
  last.nextStep = WORD(target);
  last.switchState = t.switchState;
  // The last step and its target cover the same section, so both get the same options. The longer
  // pause wins, 5000 over 2000 for instance; for waits the target's own value comes first, and the
  // last step's is used where the target has none.
  last.pauseMs = t.pauseMs = last.pauseMs > t.pauseMs ? last.pauseMs : t.pauseMs;
  if (t.waitSectionLabel) {
    last.waitSectionLabel = t.waitSectionLabel, last.waitTrain = t.waitTrain;
  } else {
    t.waitSectionLabel = last.waitSectionLabel, t.waitTrain = last.waitTrain;
  }
  if (t.waitEvent) last.waitEvent = t.waitEvent;
  else t.waitEvent = last.waitEvent;
  return total;
}
