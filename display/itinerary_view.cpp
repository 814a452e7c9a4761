// Itinerary display and checking.
#include "display/itinerary_view.h"

#include <cstdio>
#include <cstring>

#include "display/cell_draw.h"
#include "display/dib.h"
#include "display/itineraries.h"
#include "display/itinerary_record.h"
#include "display/layers.h"
#include "engine/devices.h"
#include "engine/engine_hooks.h"
#include "engine/reservation.h"
#include "engine/train_sprites.h"
#include "model/catalogue.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "model/running_state.h"
#include "model/sections.h"
#include "model/tables.h"
#include "model/topology.h"
#include "model/trains.h"
#include "resources/ids.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/menus.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/startup.h"

// Marks an itinerary's path on the layout grid, erases it again, and checks itinerary records
// against the track. Checking settles each step's section, direction and turnout position in the
// record itself, and ShowItinerary then walks those steps rail by rail, so a record should pass
// CheckItinerary before it is shown. The grid cells' routeMark carries the result: a colour index
// while a path is marked, 255 (negative as a signed char) otherwise; HideItineraries and
// TrainOnShownIti read it back. ConnectItineraryView installs the hooks through which other
// modules reach these functions.
const BYTE PathColourTable[PATH_COLOURS] = {
    254, 251, 252, 253, 250, 249, 5, 7, 6, 1, 254, 251, 252, 253, 250, 249, 5, 7, 6, 1,
    254, 251, 252, 253, 250, 249, 5, 7, 6, 1, 254, 251, 252, 253, 250, 249, 5, 7, 6, 1,
    254, 251, 252, 253, 250, 249, 5, 7, 6, 1, 254, 251, 252, 253, 250, 249, 5, 7, 6, 1};

// Cleared by HideItineraries and the reset below; ShowItinerary marks cells without setting it, so
// its callers must keep the flag in step.
BOOL ItineraryShown = FALSE;
std::atomic<BOOL> ItiDisplayBusy{FALSE};
// Number, counted from 1, of the step that last failed a check. A later successful check leaves it
// as it was.
int ItiErrorStep = 0;

// Resets the flags alone: route marks already in the grid stay until HideItineraries clears them.
void ResetItineraryViewState() {
  ItineraryShown = FALSE;
  ItiDisplayBusy = FALSE;
  ItiErrorStep = 0;
}

namespace {

constexpr DWORD ANIMATION_STEP_MS = 20;
// Bounds the walk of one step, so that a closed track which never meets the step's exit cannot
// hold the display for ever.
constexpr int DISPLAY_WALK_LIMIT = 1024;

// Clears the busy flag on every way out of a display or a removal.
struct BusyScope {
  // A plain flag and not a counter: were two scopes nested, the end of the inner one would already
  // clear it.
  BusyScope() { ItiDisplayBusy = TRUE; }
  ~BusyScope() { ItiDisplayBusy = FALSE; }
};

ItineraryRecord* SlotRecord(int slot) {
  if (!ItineraryTable || slot < 0 || slot >= MAX_ITINERARIES) return nullptr;
  return ItineraryTable[slot];
}

// A stored count above the capacity is clamped, so that loops over the step array stay inside it.
int StepsOf(const ItineraryRecord* r) { return r->stepCount > ITI_STEPS ? ITI_STEPS : r->stepCount; }

bool IsTurnoutCell(int x, int y) { return InsideUsedGrid(x, y) && GridCell(x, y).elementKind == EK_TURNOUT; }

// The exit reached from side `entry` with the element in position `state`. The position is a
// parameter and not read from the cell, which lets FitTurnoutStep try positions; a bad cell, type
// or side gives NO_EXIT.
int ConnectionAt(int x, int y, int state, int entry) {
  if (!InsideUsedGrid(x, y) || !IsSide(entry)) return NO_EXIT;
  const LayoutCell& c = GridCell(x, y);
  if (c.elementType >= ELEMENT_TYPES || c.orientation >= ORIENTATIONS || state >= ELEMENT_STATES) return NO_EXIT;
  return ConnectionExit(c.elementType, BYTE(state), c.orientation, BYTE(entry));
}

// The cell one step out of (x, y) by `side`; false when there is none.
bool CellBeyond(int x, int y, int side, int& bx, int& by) {
  WalkRecord to;
  if (!NextCellChecked(WalkRecord{x, y, side}, to)) return false;
  bx = to.x;
  by = to.y;
  return true;
}

bool SameCell(int x, int y, int cx, int cy) { return x == cx && y == cy; }

void SwapEnds(ItineraryStep& s) {
  std::swap(s.entryX, s.exitX);
  std::swap(s.entryY, s.exitY);
  std::swap(s.entrySide, s.exitSide);
}

// The step runs over section n (negative: from its end B) with the section's ends.
}  // namespace

// Makes a loop step repeat the step it links back to. The link, the reversing mark and the stop
// cell are not copied, since they belong to the loop step itself.
void CopyLoopTarget(ItineraryStep& s, const ItineraryStep& t) {
  s.sectionId = t.sectionId;
  s.entryX = t.entryX, s.entryY = t.entryY, s.exitX = t.exitX, s.exitY = t.exitY;
  s.entrySide = t.entrySide, s.exitSide = t.exitSide;
  s.switchState = t.switchState;
  s.pauseMs = t.pauseMs;
  s.waitEvent = t.waitEvent;
  s.waitSectionLabel = t.waitSectionLabel;
  s.waitTrain = t.waitTrain;
}

// The sign of `found` gives the direction: 7 enters section 7 at end A and leaves at B, while -7
// stores the same section 7 but enters at B. Zero means nothing was found and must be refused
// before the call.
void TakeSectionEnds(ItineraryStep& s, int found) {
  const SectionRecord* r = GetSectRec(found < 0 ? -found : found);
  s.sectionId = SHORT(found < 0 ? -found : found);
  if (found > 0) {
    s.entryX = r->endAX, s.entryY = r->endAY, s.entrySide = r->endASide;
    s.exitX = r->endBX, s.exitY = r->endBY, s.exitSide = r->endBSide;
  } else {
    s.entryX = r->endBX, s.entryY = r->endBY, s.entrySide = r->endBSide;
    s.exitX = r->endAX, s.exitY = r->endAY, s.exitSide = r->endASide;
  }
}

namespace {

int CellCountOf(int section) {
  const SectionRecord* r = section >= 1 && section <= SectionCount ? GetSectRec(section) : nullptr;
  return r ? r->cellCount : 0;
}

}  // namespace

// ---- Path symbols ----------------------------------------------------------------

PackedDib* RecolourSymbolDib(const PackedDib* dib, BYTE colour) {
  // The pixel loop treats one byte as one pixel and counts rows upwards from zero, so other
  // depths, compressed data and top-down bitmaps (negative height) are turned away.
  if (!dib || dib->header.biBitCount != 8 || dib->header.biCompression != BI_RGB || dib->header.biWidth <= 0 ||
      dib->header.biHeight <= 0)
    return nullptr;
  const SIZE_T size = PackedDibSize(dib);
  PackedDib* copy = AllocDib(size);
  if (!copy) return nullptr;
  std::memcpy(copy, dib, sizeof(BITMAPINFOHEADER) + GetColorTableSize(dib));
  const LONG w = dib->header.biWidth, h = dib->header.biHeight;
  const DWORD stride = DibStride(w, 8);
  const BYTE* from = GetDibPixels(dib);
  BYTE* to = GetDibPixels(copy);
  // Index 0 is the symbol's ink and takes the path colour; every other index becomes 255. Rows are
  // addressed by stride because DIB rows are padded to four bytes: 10 pixels take 12 bytes.
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) to[SIZE_T(y) * stride + x] = from[SIZE_T(y) * stride + x] == 0 ? colour : 255;
  return copy;
}

// Draws one cell's path symbol and, when `step` is given, notes the symbol in it even if nothing
// can be drawn afterwards. Returns the element type used, or 0 when the position leads to no cell.
int DrawPathMark(HWND window, RecordedStep* step, int x, int y, int entry, int exit, BYTE colour) {
  if (x < 0 || y < 0 || x >= GRID_COLUMNS || y >= GRID_ROWS) return 0;
  // A secondary cell carries no symbol of its own, so the mark moves to the neighbour it belongs
  // to; that position comes packed, with x in the low word and y in the high word.
  if (GridCell(x, y).secondaryCell == 1) {
    const LONG at = NeighbourCellBack(x, y, GridCell(x, y).orientation);
    if (at < 0) return 0;
    x = int(at & 0xFFFF);
    y = int(at >> 16);
    if (x >= GRID_COLUMNS || y >= GRID_ROWS) return 0;
  }
  const LayoutCell& c = GridCell(x, y);
  int type = c.elementType, orientation = c.orientation;
  // The symbol follows the path and not the element, so a turnout shows just the branch taken.
  // Sides 0 and 2 give a straight in orientation 1, sides 1 and 3 one in orientation 0; sides 1
  // and 2 give curve 1. Without two different sides the cell's own symbol is kept.
  if (IsSide(entry) && IsSide(exit) && entry != exit) {
    const int low = entry < exit ? entry : exit, high = entry < exit ? exit : entry;
    if (high - low == 2) {
      type = ET_STRAIGHT;
      orientation = low == 0 ? 1 : 0;
    } else {
      type = c.elementType == ET_CURVE_SECOND ? ET_CURVE_SECOND : ET_CURVE;
      orientation = high - low == 3 ? 3 : low;  // {3, 0} is the fourth curve
    }
  }
  if (step) {
    step->pathOrientation = BYTE(orientation);
    step->pathColour = colour;
    step->pathType = BYTE(type);
  }
  if (type >= ELEMENT_TYPES || orientation >= ORIENTATIONS || !ElementBitmapTable) return type;
  PackedDib* mark = RecolourSymbolDib(ElementBitmapTable[type][0][orientation], colour);
  if (!mark) return type;
  DrawSymbol(window, mark, CellLeft(x), CellTop(y));
  ShowCellArea(x, y);
  FreeDib(mark);
  return type;
}

// ---- Display and removal ----------------------------------------------------------

namespace {

// Marks (and draws) the cells of one step; false when the path runs off the track.
bool ShowStep(HWND window, ItineraryRecord* record, int i, BOOL draw, BOOL animate, int& colour, DWORD& lastDrawn,
              bool& anyDrawn) {
  ItineraryStep* steps = ItiSteps(record);
  ItineraryStep& s = steps[i];
  const int count = StepsOf(record);
  // A turnout's exit is taken from the next step: leaving by one side means entering the neighbour
  // by the opposite one, so a next entry side of 3 gives exit side 1. A reversing next step is
  // left out, its entry side not being where the train comes in.
  if (i < count - 1 && IsTurnoutCell(s.entryX, s.entryY) && steps[i + 1].reversing == 0)
    s.exitSide = BYTE(OppositeSide(steps[i + 1].entrySide));
  const int cells = CellCountOf(s.sectionId);
  const bool loopStep = s.nextStep != ITI_NO_LINK;
  WalkRecord at{s.entryX, s.entryY, s.entrySide};
  int walked = 0;
  bool last = false;
  for (int n = 0; n < DISPLAY_WALK_LIMIT; ++n) {
    if (!InsideUsedGrid(at.x, at.y)) return false;
    LayoutCell& c = GridCell(at.x, at.y);
    if (c.elementType == ET_EMPTY || c.elementType == ET_INDEP_DEVICE) return true;
    // Waits until 20 ms have passed since the previous mark. The time is kept by the caller, so
    // the pace carries over from step to step; the unsigned difference stays right when
    // timeGetTime wraps to zero.
    if (draw && animate) {
      while (anyDrawn && timeGetTime() - lastDrawn < ANIMATION_STEP_MS) Sleep(1);
      lastDrawn = timeGetTime();
      anyDrawn = true;
    }
    // Cells that several routes can share, and the repeated cells of a loop step, take the current
    // colour but never change it.
    const bool plain = c.elementKind != EK_CROSSING_SHARED && c.elementKind != EK_TURNOUT &&
                       c.elementType != ET_CROSSING && c.elementType != ET_DOUBLE_CURVE && !loopStep;
    const int mark = static_cast<signed char>(c.routeMark);
    if (plain) {
      // Marking without drawing adopts the colour already in the cell, so an existing path keeps
      // its colours. Drawing over a marked cell moves on: with colour 0 and mark 0 the path
      // continues in colour 1, and after the last colour it starts again at 0.
      if (!draw && mark >= 0) colour = mark % PATH_COLOURS;
      else if (mark >= colour) colour = mark + 1 >= PATH_COLOURS ? 0 : mark + 1;
    }
    c.routeMark = BYTE(colour);
    // A turnout's exit depends on its position, which the step has settled; other elements have it
    // looked up in state 0 from the side of entry.
    const int exit = c.elementKind == EK_TURNOUT ? s.exitSide : ConnectionAt(at.x, at.y, 0, at.side);
    if (draw) {
      DrawPathMark(window, nullptr, at.x, at.y, at.side, exit, PathColourTable[colour]);
    }
    ++walked;
    // A section number out of range counts as 0 cells, so such a step marks its first cell and
    // ends.
    if (last || walked >= cells) return true;
    const int kind = c.elementKind;
    WalkRecord next;
    if (!FollowRail(at, next)) return false;
    // The exit cell still has to be marked, so reaching it allows one more round. If it is also
    // the entry cell, the track is a ring whose start is already marked, and the step is finished.
    if (SameCell(next.x, next.y, s.exitX, s.exitY) && kind != EK_CROSSING_SHARED) {
      if (SameCell(next.x, next.y, s.entryX, s.entryY)) return true;
      last = true;
    }
    at = next;
  }
  return true;
}

void EnableText(UINT stringId, BOOL on) {
  if (MainWindow) EnableMenuByText(GetMenu(MainWindow), stringId, on ? MF_ENABLED : MF_GRAYED);
}

}  // namespace

// Returns 0 for an empty slot or a path that runs off the track; cells marked before that point
// stay marked. Without `draw` it sets the route marks and leaves the screen alone.
int ShowItinerary(HWND window, int slot, BOOL draw, BOOL animate) {
  ItineraryRecord* record = SlotRecord(slot);
  if (!record) return 0;
  BusyScope busy;
  // ShowStep sleeps on the calling thread between cells, so animation is dropped whenever trains
  // may be running.
  animate = draw && animate && !AutoMode && !ManualMode && !TrainsRunning;
  int colour = 0;
  DWORD lastDrawn = 0;
  bool anyDrawn = false;
  const int count = StepsOf(record);
  for (int i = 0; i < count; ++i) {
    if (!ShowStep(window, record, i, draw, animate, colour, lastDrawn, anyDrawn)) return 0;
    // A loop step leads back to cells already walked, so it ends the path and steps stored after
    // it are not shown.
    if (ItiSteps(record)[i].nextStep != ITI_NO_LINK) break;
  }
  if (!draw) return 1;
  DrawAllTrains();
  ShowTimedHint(IDS_HIDE_ITI_HINT);
  InvalidateRect(window, nullptr, FALSE);
  PostMessageA(window, WM_PAINT, 0, 0);
  return 1;
}

void HideItineraries(HWND window) {
  {
    // The inner block ends the busy state before the trains are drawn again; they come last
    // because the redrawn track symbols would cover them.
    BusyScope busy;
    for (int x = 0; x < GridWidth; ++x)
      for (int y = 0; y < GridHeight; ++y) {
        LayoutCell& c = GridCell(x, y);
        if (c.elementKind == EK_NONE) continue;
        if (static_cast<signed char>(c.routeMark) >= 0 && c.secondaryCell != 1 && c.elementType < ELEMENT_TYPES &&
            c.state < ELEMENT_STATES && c.orientation < ORIENTATIONS) {
          EraseCellSymbol(x, y);
          if (ElementBitmapTable) DrawSymbol(window, ElementBitmapTable[c.elementType][c.state][c.orientation], CellLeft(x), CellTop(y));
          ShowCellArea(x, y);
        }
        // Done for secondary cells and unusable elements too, although they are not redrawn;
        // otherwise their stale marks would still count as part of a path.
        c.routeMark = 255;
      }
    ItineraryShown = FALSE;
    EnableText(IDS_MENU_SET_ON_ITI, FALSE);
    if (ManualMode || AutoMode || DeviceEditMode) EnableText(IDS_MENU_PLACE_TRAIN, TRUE);
    if (MainWindow) EnableMenuItem(GetMenu(MainWindow), CMD_HIDE_ALL_ITI, MF_BYCOMMAND | MF_GRAYED);
    if (GradesShown && CellHooks.showAllGrades) CellHooks.showAllGrades();
  }
  DrawAllTrains();
}

// ---- Validation ---------------------------------------------------------------------

namespace {

struct CheckError {
  int x, y;
};

// A turnout step: the position that leads to the next step. False: no way on.
bool FitTurnoutStep(ItineraryStep& s, const ItineraryStep& next) {
  LayoutCell& c = GridCell(s.entryX, s.entryY);
  // The trials write their position into the live grid cell, so the original state must be put
  // back on every result, as the single exit below does.
  const BYTE kept = c.state;
  auto tryPosition = [&](int position, int& exit) -> int {  // 1 next entry, 2 next exit, 0 neither
    c.state = BYTE(position);
    exit = ConnectionAt(s.entryX, s.entryY, position, s.entrySide);
    WalkRecord to;
    if (exit == NO_EXIT || !NextCellChecked(WalkRecord{s.entryX, s.entryY, exit}, to)) return 0;
    if (SameCell(to.x, to.y, next.entryX, next.entryY)) return 1;
    if (SameCell(to.x, to.y, next.exitX, next.exitY)) return 2;
    return 0;
  };
  // The stored position comes from the geometry: sides of equal parity face each other and give 1,
  // others give 2. Entry 3 with exit 1 is position 1, entry 3 with exit 0 is position 2.
  auto take = [&](int exit) {
    s.exitSide = BYTE(exit);
    s.switchState = (s.entrySide & 1) == (exit & 1) ? 1 : 2;
  };
  // The recorded position is tried first. Meeting the next step's entry in either position wins
  // over meeting its exit, which means that step is stored the other way round; between two exit
  // matches the recorded position wins.
  const int first = s.switchState;
  int exit = NO_EXIT, notedExit = NO_EXIT;
  bool ok = true;
  const int r1 = tryPosition(first, exit);
  if (r1 == 1) {
    take(exit);
  } else {
    if (r1 == 2) notedExit = exit;
    const int other = first == 2 ? 1 : 2;
    const int r2 = tryPosition(other, exit);
    if (r2 == 1) take(exit);
    else if (notedExit != NO_EXIT) take(notedExit);
    else if (r2 == 2) take(exit);
    else ok = false;
  }
  c.state = kept;
  return ok;
}

// Checks step i; answers false with the failing cell. `done` ends the walk.
bool CheckStep(ItineraryRecord* record, int i, int keepReversal, int& prevExit, int& total, bool& done, CheckError& e) {
  ItineraryStep* steps = ItiSteps(record);
  ItineraryStep& s = steps[i];
  const int count = StepsOf(record);
  const bool lastStep = i == count - 1;
  // With keepReversal 0 the reversing marks are wiped, and directions are worked out afresh from
  // how the steps join.
  if (!keepReversal) s.reversing = 0;
  e = {s.exitX, s.exitY};
  if (s.nextStep != ITI_NO_LINK && s.nextStep == i) {  // loops onto itself
    const int found = FindSectByEnds(s.entryX, s.entryY, s.exitX, s.exitY);
    if (!found) return false;
    s.switchState = ITI_NO_SWITCH;
    TakeSectionEnds(s, found);
    total += CellCountOf(s.sectionId);
    done = true;
    return true;
  }
  if (s.nextStep != ITI_NO_LINK) {  // loop step to L
    const int l = s.nextStep;
    e = {s.entryX, s.entryY};
    if (l > i) return false;  // a link read from a file beyond the loop step itself
    const ItineraryStep& t = steps[l];
    // The copy also restores the target's direction, so the swap below starts from the same ends
    // on every check and does not undo itself when a record is checked again.
    CopyLoopTarget(s, t);
    int bx, by;
    // The loop runs straight on if the cell before the target's entry is the previous step's exit.
    // With entry (10,5) and (9,5) before it, a previous exit at (9,5) continues; any other exit
    // means the target is met from its far end.
    if (i > 0 && CellBeyond(t.entryX, t.entryY, t.entrySide, bx, by) && !SameCell(bx, by, steps[i - 1].exitX, steps[i - 1].exitY))
      s.reversing = BYTE(keepReversal);
    // Both steps get the same stop cell, the target's entry: the loop step is turned to finish
    // there, and the target starts from there marked 2, which the ordinary-step check does not
    // take for a reversal of its own.
    if (s.reversing && keepReversal == 1) {
      ItineraryStep& target = steps[l];
      target.reversing = 2;
      target.stopX = target.entryX, target.stopY = target.entryY;
      SwapEnds(s);
      s.stopX = s.exitX, s.stopY = s.exitY;
    }
    done = true;
    return true;
  }
  if (!InsideUsedGrid(s.entryX, s.entryY) || !InsideUsedGrid(s.exitX, s.exitY)) return false;
  const ItineraryStep* next = lastStep ? nullptr : &steps[i + 1];
  // A one-cell step counts as a turnout step only with a turnout in the cell and a known position;
  // otherwise it is checked as an ordinary step.
  if (s.switchState != ITI_NO_SWITCH && SameCell(s.entryX, s.entryY, s.exitX, s.exitY)) {
    if (!IsTurnoutCell(s.entryX, s.entryY) || s.switchState == 0) s.switchState = ITI_NO_SWITCH;
  }
  if (s.switchState != ITI_NO_SWITCH && SameCell(s.entryX, s.entryY, s.exitX, s.exitY)) {  // a turnout step
    e = {s.entryX, s.entryY};
    int section = 0;
    for (int k = 0; k < SectionCount && !section; ++k)
      if (SectionTable[k].endAX == s.entryX && SectionTable[k].endAY == s.entryY && SectionTable[k].sectKind != SK_WALKED)
        section = k + 1;
    if (!section) return false;
    s.sectionId = SHORT(section);
    // Travel continues from the previous step, so its exit side fixes this entry side. On the
    // first step there is no previous side and the stored one stands.
    if (IsSide(prevExit)) s.entrySide = BYTE(OppositeSide(prevExit));
    if (next && !FitTurnoutStep(s, *next)) return false;
    prevExit = s.exitSide;
    total += 2;
    return true;
  }
  // an ordinary step
  int found = FindSectByEnds(s.entryX, s.entryY, s.exitX, s.exitY);
  if (!found) return false;
  int section = found < 0 ? -found : found;
  const SectionRecord* r = GetSectRec(section);
  const bool oneCell = r->cellCount < 2;
  const bool doubleCurve = GridCell(s.entryX, s.entryY).elementKind == EK_DOUBLE_CURVE;
  // Both tracks of a double curve begin and end in the same cell, so the end cells cannot tell
  // their sections apart. The stored entry side picks the section, and must be saved before the
  // side is recomputed.
  if (oneCell && doubleCurve) {
    const int storedEntry = s.entrySide;
    if (IsSide(prevExit)) s.entrySide = BYTE(OppositeSide(prevExit));
    s.exitSide = BYTE(ConnectionAt(s.entryX, s.entryY, GridCell(s.entryX, s.entryY).state, s.entrySide));
    for (int k = 0; k < SectionCount; ++k) {
      const SectionRecord& q = SectionTable[k];
      if (q.endAX == s.entryX && q.endAY == s.entryY && q.endBX == s.entryX && q.endBY == s.entryY &&
          q.endASide == storedEntry) {
        section = k + 1;
        break;
      }
    }
  }
  s.sectionId = SHORT(section);
  const bool reversing = s.reversing == 1 && keepReversal == 1;
  if (next) {
    int bx, by;
    auto beyondEntryIsNext = [&] {
      return CellBeyond(s.entryX, s.entryY, s.entrySide, bx, by) &&
             (SameCell(bx, by, next->entryX, next->entryY) || SameCell(bx, by, next->exitX, next->exitY));
    };
    if (oneCell && !doubleCurve) {
      if (IsSide(prevExit)) s.entrySide = BYTE(OppositeSide(prevExit));
      s.exitSide = BYTE(ConnectionAt(s.entryX, s.entryY, GridCell(s.entryX, s.entryY).state, s.entrySide));
    } else if (reversing) {
      // A reversing train runs to the exit, stops, and goes back out past the entry, so the next
      // step must lie beyond the entry. If it lies beyond the exit instead, the ends are swapped
      // first.
      if (beyondEntryIsNext()) {
        s.stopX = s.exitX, s.stopY = s.exitY;
      } else if (CellBeyond(s.exitX, s.exitY, s.exitSide, bx, by) &&
                 (SameCell(bx, by, next->entryX, next->entryY) || SameCell(bx, by, next->exitX, next->exitY))) {
        SwapEnds(s);
        s.stopX = s.exitX, s.stopY = s.exitY;
      } else {
        return false;
      }
    } else if (CellBeyond(s.exitX, s.exitY, s.exitSide, bx, by) && SameCell(bx, by, next->entryX, next->entryY)) {
      // in the direction of travel
    } else if (CellBeyond(s.exitX, s.exitY, s.exitSide, bx, by) && SameCell(bx, by, next->exitX, next->exitY)) {
      // The next step is stored backwards and is turned here, before its own check: if the cell
      // beyond this exit is (13,4) and the next step runs from (20,4) to (13,4), it becomes (13,4)
      // to (20,4).
      if (keepReversal == 0) SwapEnds(steps[i + 1]);
    } else if (beyondEntryIsNext()) {
      SwapEnds(s);
    } else {
      return false;
    }
  }
  // After a reversal the train leaves by the side it came in, and the next step has to continue
  // from there.
  prevExit = reversing ? s.entrySide : s.exitSide;
  total += r->cellCount;
  return true;
}

}  // namespace

// Corrects the record while checking it, so even a failed check can leave earlier steps changed. A
// null record or one of fewer than three steps returns 0 without a message; other failures report
// the step's element and cell.
int CheckItinerary(ItineraryRecord* record, int keepReversal) {
  if (!record || record->stepCount < 3) return 0;
  char name[ITI_NAME_SIZE + 1] = {};
  std::memcpy(name, record->name, ITI_NAME_SIZE);
  char format[128] = "", title[1100];
  if (LoadStringA(ResourceInstance, IDS_ITI_NOT_VALID_NAMED, format, sizeof format) <= 0) std::strcpy(format, "%s");
  wsprintfA(title, format, name);
  record->totalCells = 0;
  // Cleared before the walk, so a check that stops half way leaves the record marked invalid.
  record->valid = 0;
  int total = 0, prevExit = SIDE_NONE;
  const int count = StepsOf(record);
  for (int i = 0; i < count; ++i) {
    bool done = false;
    CheckError e{0, 0};
    if (!CheckStep(record, i, keepReversal, prevExit, total, done, e)) {
      ItiErrorStep = i + 1;
      char element[128] = "", text[1400];
      LoadStringA(ResourceInstance, IDS_ELEMENT_ERROR, element, sizeof element);
      std::snprintf(text, sizeof text, "%s : %s @ %d,%d", title, element, e.x, e.y);
      MsgBoxSorryText(0, text);
      return 0;
    }
    if (done) break;
  }
  record->totalCells = record->totalCellsCopy = WORD(total);
  record->valid = 1;
  ItineraryStep* steps = ItiSteps(record);
  for (int i = 0; i < count; ++i) {
    ItineraryStep& s = steps[i];
    // A reversal needs some standing time, so a step without a pause gets the configured minimum.
    if (s.reversing && s.pauseMs == 0) s.pauseMs = DWORD(Parameters.MiniRevWait);
    // Position 0 marks a turnout whose setting is unknown; SetItiTurnouts leaves such a step
    // alone.
    if (IsTurnoutCell(s.entryX, s.entryY) && s.switchState == ITI_NO_SWITCH) s.switchState = 0;
  }
  return 1;
}

int CheckItiByIndex(int slot, int keepReversal) {
  ItineraryRecord* record = SlotRecord(slot);
  return record ? CheckItinerary(record, keepReversal) : 0;
}

void CheckAllItineraries(int keepReversal) {
  if (!TrainTable) return;
  // An empty roster slot (no locomotive, no name) follows no itinerary; a defined
  // train keeps its length even without a name.
  for (int t = 1; t <= MAX_TRAINS; ++t)
    if (!TrainTable[t].name[0] && !TrainDefined(TrainTable[t])) {
      TrainTable[t].itinerary = -1;
      TrainTable[t].lengthCells = 0;
    }
  bool released = false;
  for (int slot = 0; slot < MAX_ITINERARIES; ++slot) {
    ItineraryRecord* record = SlotRecord(slot);
    if (!record || CheckItinerary(record, keepReversal)) continue;
    for (int t = 1; t <= MAX_TRAINS; ++t) {
      TrainRecord& train = TrainTable[t];
      // An itinerary that fails its check is taken from the placed trains following it, with a
      // message for each; the trains are redrawn once at the end.
      if (!TrainPlaced(train) || train.itinerary != slot) continue;
      MsgBoxTrainOffIti(t, slot);
      train.itinerary = -1;
      released = true;
    }
  }
  if (released) DrawAllTrains();
}

// ---- Turnouts and trains on the shown itinerary --------------------------------------

void SetItiTurnouts(int slot) {
  ItineraryRecord* record = SlotRecord(slot);
  if (!record) return;
  const ItineraryStep* steps = ItiSteps(record);
  // Goes from the last step to the first, so for a turnout passed twice the earlier passage is
  // handled last. A step without a usable section ends the work, leaving the steps before it
  // unset.
  for (int i = StepsOf(record) - 1; i >= 0; --i) {
    const ItineraryStep& s = steps[i];
    if (s.sectionId < 1 || s.sectionId > SectionCount) break;
    if (CellCountOf(s.sectionId) >= 2 || !IsTurnoutCell(s.entryX, s.entryY)) continue;
    const LayoutCell& c = GridCell(s.entryX, s.entryY);
    const int mode = c.controlFlags & ~CONTROL_MANUAL_MARK;
    // 0 and 255: no position known, nothing to set
    if (!c.label || mode < 2 || c.state == s.switchState || s.switchState == 0 || s.switchState == ITI_NO_SWITCH)
      continue;
    // A turnout must not move under a train; it is reported and skipped, and the remaining ones
    // are still set.
    if (c.trainA) {
      MsgBoxSorry(IDS_SWITCH_UNDER_TRAIN);
      continue;
    }
    SetDevState(c.label, s.switchState, s.entryX, s.entryY);
  }
}

// Answers 1 when the train's head stands on a marked cell and a step of the shown itinerary uses
// its section in the train's direction.
int TrainOnShownIti(int train) {
  if (!TrainTable || !CarList || train < 1 || train > MAX_TRAINS) return 0;
  const TrainRecord& t = TrainTable[train];
  ItineraryRecord* record = SlotRecord(CurrentIti);
  if (!TrainPlaced(t) || !ItineraryShown || !record) return 0;
  if (t.headCar < 0 || t.headCar >= CAR_LIST_SIZE) return 0;
  const CarRecord& head = CarList[t.headCar];
  if ((head.x == 0 && head.y == 0) || head.x < 0 || head.y < 0 || head.x >= GRID_COLUMNS || head.y >= GRID_ROWS) return 0;
  if (static_cast<signed char>(GridCell(head.x, head.y).routeMark) < 0) return 0;
  const int section = GetCellSect(head.x, head.y, head.entrySide);
  const SectionRecord* r = section >= 1 && section <= SectionCount ? GetSectRec(section) : nullptr;
  if (!r) return 0;
  // Works on a copy, because orienting it to the train would otherwise turn the ends of the shared
  // section table.
  SectionRecord oriented = *r;  // end B ahead of the train
  if (!OrientOwnSection(oriented, train)) return 0;
  r = &oriented;
  const ItineraryStep* steps = ItiSteps(record);
  for (int i = 0; i < StepsOf(record); ++i) {
    const ItineraryStep& s = steps[i];
    if (s.sectionId != section) continue;
    // A reversing step covers its section both ways, so direction matters just for the others,
    // whose exit must be the end ahead of the train.
    if (s.reversing || SameCell(s.exitX, s.exitY, r->endBX, r->endBY)) return 1;
  }
  return 0;
}

// ---- Connections ------------------------------------------------------------------------

void ConnectItineraryView() {
  LayoutFileHooks.CheckAllItineraries = [](int, int keepReversing) { CheckAllItineraries(keepReversing); };
  RunningStateHooks.ShowItinerary = [](int slot, int draw, int animate) {
    return ShowItinerary(MainWindow, slot, draw, animate);
  };
  ViewHooks.showItinerary = [](int slot) { ShowItinerary(MainWindow, slot, TRUE, FALSE); };
  ViewHooks.itiRecordWaiting = []() -> BOOL {
    return Recording.count > 0 && !Recording.finished && !Recording.optionsPending && !RecordStartPending;
  };
  ViewHooks.itiRecordClick = [](int start) { ItiRecordClick(MainWindow, start); };
  CellHooks.pathColour = [](int index) -> COLORREF {
    // An index outside the table falls back to the first colour. PALETTEINDEX keeps the palette
    // index in the low byte, 254 becoming 0x010000FE, and the drawPathMark hook below takes that
    // byte out again.
    return PALETTEINDEX(PathColourTable[index >= 0 && index < PATH_COLOURS ? index : 0]);
  };
  CellHooks.drawPathMark = [](HWND window, int, int x, int y, int entry, int exit, COLORREF colour) {
    DrawPathMark(window, nullptr, x, y, entry, exit, BYTE(colour & 0xFF));
  };
}
