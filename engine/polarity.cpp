/*
 * Chooses by which end polarity enters a section and stores the choice twice: in the section's
 * polStart and polEnd fields and as entry sides in the cells' polarity bytes. SetPolarity decides:
 * sections with a signal at one end are fixed first, their direction spreads across the joints,
 * seeds fill what stays open, and a repair pass compares neighbouring cells. ApplySectPolarity
 * writes the bytes, and the spreading reads them back to find the next joints, so a section is
 * walked before its neighbours are tried. PolState is filled only while SetPolarity runs, and the
 * propagation helpers depend on it.
 */
#include "engine/polarity.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/engine_hooks.h"
#include "model/layout_file.h"
#include "model/sections.h"
#include "model/tables.h"
#include "model/topology.h"

namespace {

typedef signed char SC;
constexpr PolarityArrows NONE{-1, 0, -1, 0, -1};
// One arrow and no second side: the walk then leaves the cell's high nibble as it was.
constexpr PolarityArrows S(int a, int r) { return {SC(a), SC(r), -1, 0, -1}; }
// Two arrows; a given `side` goes into the high nibble as a second entry side, while the default
// -1 keeps that nibble.
constexpr PolarityArrows D(int a, int r, int b, int q, int side = -1) {
  return {SC(a), SC(r), SC(b), SC(q), SC(side)};
}
constexpr int STR = ARROW_STR, CRV1 = ARROW_CRV1, CRV2 = ARROW_CRV2, DIAG1 = ARROW_DIAG1, DIAG2 = ARROW_DIAG2;

const PolarityArrows kStraight[4] = {S(STR, 3), S(STR, 0), S(STR, 1), S(STR, 2)};
const PolarityArrows kDiagonal[2][4] = {
    {S(DIAG2, 0), S(DIAG1, 0), S(DIAG2, 2), S(DIAG1, 2)},
    {S(DIAG1, 3), S(DIAG2, 1), S(DIAG1, 1), S(DIAG2, 3)}};
// NONE stands at entry sides the curve does not use: in orientation 0 only sides 0 and 1 are
// filled.
const PolarityArrows kCurve[4][4] = {
    {S(CRV2, 0), S(CRV1, 0), NONE, NONE},
    {NONE, S(CRV2, 1), S(CRV1, 1), NONE},
    {NONE, NONE, S(CRV2, 2), S(CRV1, 2)},
    {S(CRV1, 3), NONE, NONE, S(CRV2, 3)}};
// The row is orientation & 1, the column the entry side: row 0, side 0 names second side 3, so the
// cell's byte becomes 0x30.
const PolarityArrows kCrossing[2][4] = {
    {D(STR, 2, STR, 3, 3), D(STR, 0, STR, 1, 2), D(STR, 0, STR, 1, 1), D(STR, 2, STR, 3, 0)},
    {D(STR, 3, STR, 0, 1), D(STR, 3, STR, 0, 0), D(STR, 2, STR, 1, 3), D(STR, 2, STR, 1, 2)}};
const PolarityArrows kTurnout[4][4] = {
    {D(STR, 2, DIAG2, 0, 3), D(STR, 0, DIAG1, 0), NONE, D(STR, 2, DIAG2, 0, 0)},
    {D(STR, 3, DIAG2, 1, 1), D(STR, 3, DIAG2, 1, 0), D(STR, 1, DIAG1, 1), NONE},
    {NONE, D(STR, 0, DIAG2, 2, 2), D(STR, 0, DIAG2, 2, 1), D(STR, 2, DIAG1, 2)},
    {D(STR, 3, DIAG1, 3), NONE, D(STR, 1, DIAG2, 3, 3), D(STR, 1, DIAG2, 3, 2)}};
const PolarityArrows kMirrored[4][4] = {
    {NONE, D(STR, 0, DIAG2, 1), D(STR, 2, DIAG1, 1, 3), D(STR, 2, DIAG1, 1, 2)},
    {D(STR, 3, DIAG1, 2, 3), NONE, D(STR, 1, DIAG2, 2), D(STR, 3, DIAG1, 2, 0)},
    {D(STR, 0, DIAG1, 3, 1), D(STR, 0, DIAG1, 3, 0), NONE, D(STR, 2, DIAG2, 3)},
    {D(STR, 3, DIAG2, 0), D(STR, 1, DIAG1, 0, 2), D(STR, 1, DIAG1, 0, 1), NONE}};

bool In(int t, std::initializer_list<int> list) { return std::find(list.begin(), list.end(), t) != list.end(); }
bool Between(int t, int lo, int hi) { return t >= lo && t <= hi; }

// PolState: 0 no polarity yet, 1 oriented with neighbours to orient, 2 done this pass.
std::vector<BYTE> PolState;

struct Joint {
  int x, y, side;
};

bool InsideGrid(int x, int y) { return x >= 0 && y >= 0 && x < GRID_COLUMNS && y < GRID_ROWS; }

// Reads the exit for device state 0 whatever the present state, so joints do not change when a
// turnout is thrown. A cell or side outside the table's range gives NO_EXIT before the lookup.
int ExitAtStateZero(int x, int y, int side) {
  if (!InsideGrid(x, y) || !IsSide(side)) return NO_EXIT;
  const LayoutCell& c = GridCell(x, y);
  if (c.elementType >= ELEMENT_TYPES || c.orientation > 3) return NO_EXIT;
  return TrackConnectionTable[c.elementType][0][c.orientation][side];
}

SectionRecord& Sect(int n) { return SectionTable[n - 1]; }
const LayoutCell& EndA(const SectionRecord& s) { return GridCell(s.endAX, s.endAY); }
const LayoutCell& EndB(const SectionRecord& s) { return GridCell(s.endBX, s.endBY); }

void SwapEnds(SectionRecord& s) {
  std::swap(s.endAX, s.endBX);
  std::swap(s.endAY, s.endBY);
  std::swap(s.endASide, s.endBSide);
}

// The polarity from end A to end B, walked and marked oriented.
void OrientAToB(int n) {
  SectionRecord& s = Sect(n);
  s.polStartX = s.endAX, s.polStartY = s.endAY, s.polStartSide = s.endASide;
  s.polEndX = s.endBX, s.polEndY = s.endBY, s.polEndSide = s.endBSide;
  // The nibbles have to be in the cells before the state becomes 1, because PassFrom finds the
  // neighbouring joints from them.
  ApplySectPolarity(n, FALSE);
  PolState[n - 1] = 1;
}

// The nibbles of a cell that a walk entered by `side`: the slot's one for
// a shared crossing or a double curve, else both.
void NibblesFor(int x, int y, int side, int& low, int& high) {
  const LayoutCell& c = GridCell(x, y);
  if (c.elementType == ET_CROSSING_SHARED || c.elementType == ET_DOUBLE_CURVE) {
    low = SideUsesSlotB(c, side) ? c.polarity >> 4 : c.polarity & 0x0F;
    // Being above 3, the value fails the callers' side < 4 test, so the other slot's track is left
    // out.
    high = POLARITY_NO_SIDE;
  } else {
    low = c.polarity & 0x0F;
    high = c.polarity >> 4;
  }
}

bool IsCrossOrSlip(const LayoutCell& c) { return c.elementType == ET_CROSSING || c.elementType == ET_DOUBLE_SLIP; }

// Orients section t so that polarity enters it at joint j, which becomes end A. Returns 0 and
// leaves t unoriented when neither end fits the joint, so another neighbour or a later seed can
// still decide it.
int OrientAfter(int t, const Joint& j) {
  SectionRecord& s = Sect(t);
  const bool aIsJoint = s.endAX == j.x && s.endAY == j.y;
  const bool bIsJoint = s.endBX == j.x && s.endBY == j.y;
  const LayoutCell& a = EndA(s);
  // On a crossing or slip the stored sides may belong to the other track, so both ends are put on
  // the joint's cell and the sides rebuilt from the entry.
  if (aIsJoint && IsCrossOrSlip(a)) {
    s.endASide = BYTE(j.side);
    s.endBX = s.endAX, s.endBY = s.endAY;
    s.endBSide = BYTE(ExitAtStateZero(j.x, j.y, j.side));
  } else if (aIsJoint && a.elementType == ET_DOUBLE_CURVE) {
    s.endASide = BYTE(j.side);
    // With more than one cell the far end lies elsewhere and keeps its values.
    if (s.cellCount == 1) {
      s.endBX = s.endAX, s.endBY = s.endAY;
      s.endBSide = BYTE(ExitAtStateZero(j.x, j.y, j.side));
    }
  } else if (aIsJoint && s.endASide == j.side) {
  } else if (bIsJoint && s.endBSide == j.side) {
    SwapEnds(s);
  } else {
    const LayoutCell& b = EndB(s);
    // End B may be a turnout whose other branch meets the joint; that branch's side then becomes
    // the new entry and the old end A the exit.
    int side = b.elementKind == EK_TURNOUT ? MapSwitchSide(s.endBX, s.endBY, s.endBSide, -1) : -1;
    if (!(IsSide(side) && side != s.endBSide && side != s.endASide && bIsJoint && j.side == side)) return 0;
    BYTE oldX = s.endAX, oldY = s.endAY, oldSide = s.endASide;
    s.endAX = s.endBX, s.endAY = s.endBY, s.endASide = BYTE(side);
    s.endBX = oldX, s.endBY = oldY, s.endBSide = oldSide;
  }
  OrientAToB(t);
  return 1;
}

// Mirror of OrientAfter for a section that feeds the joint: the joint becomes end B. A match
// through a turnout's other branch is accepted only in mode 1.
int OrientBefore(int t, const Joint& j, int mode) {
  SectionRecord& s = Sect(t);
  const bool aIsJoint = s.endAX == j.x && s.endAY == j.y;
  const bool bIsJoint = s.endBX == j.x && s.endBY == j.y;
  const LayoutCell& b = EndB(s);
  if (bIsJoint && IsCrossOrSlip(b)) {
    s.endAX = s.endBX, s.endAY = s.endBY;
    s.endBSide = BYTE(j.side);
    s.endASide = BYTE(ExitAtStateZero(j.x, j.y, j.side));
  } else if (bIsJoint && b.elementType == ET_DOUBLE_CURVE) {
    s.endBSide = BYTE(j.side);
    if (s.cellCount == 1) {
      s.endAX = s.endBX, s.endAY = s.endBY;
      s.endASide = BYTE(ExitAtStateZero(j.x, j.y, j.side));
    }
  } else if (bIsJoint && s.endBSide == j.side) {
  } else if (aIsJoint && s.endASide == j.side) {
    SwapEnds(s);
  } else {
    if (mode != 1 || b.elementKind != EK_TURNOUT) return 0;
    int side = MapSwitchSide(s.endBX, s.endBY, s.endBSide, -1);
    if (!(IsSide(side) && side != s.endBSide && side != s.endASide && bIsJoint && j.side == side)) return 0;
    s.endBSide = BYTE(side);
  }
  OrientAToB(t);
  return 1;
}

// The neighbour across `side` of a cell, entered from it; false outside
// the grid or on an empty or independent-device cell.
bool Across(int x, int y, int side, Joint& j) {
  if (!IsSide(side)) return false;
  int nx = x + SideDX[side], ny = y + SideDY[side];
  if (!InsideGrid(nx, ny)) return false;
  BYTE t = GridCell(nx, ny).elementType;
  if (t == ET_EMPTY || t == ET_INDEP_DEVICE) return false;
  j = Joint{nx, ny, OppositeSide(side)};
  return true;
}

// Spreads the direction of oriented section n to unoriented neighbours, forwards over end B and
// backwards over end A, and returns how many it oriented. Sections that already have a state are
// not touched, so the first direction to arrive wins.
int PassFrom(int n, int mode) {
  SectionRecord& s = Sect(n);
  int oriented = 0;
  // A section that starts on a double slip spreads backwards only.
  if (EndA(s).elementType != ET_DOUBLE_SLIP) {
    int low, high;
    NibblesFor(s.endBX, s.endBY, s.endBSide, low, high);
    Joint joints[3];
    int sections[3], count = 0;
    // A nibble is an entry side, so the joint lies across the matching exit. If both nibbles lead
    // to the same section, it is listed once.
    auto add = [&](int entry) {
      if (entry >= 4) return;
      Joint j;
      if (!Across(s.endBX, s.endBY, ExitAtStateZero(s.endBX, s.endBY, entry), j)) return;
      int t = GetCellSect(j.x, j.y, j.side);
      if (count == 1 && t == sections[0]) return;
      joints[count] = j, sections[count++] = t;
    };
    add(low);
    if (high != low) add(high);
    while (count < 2) sections[count] = -1, joints[count++] = Joint{-1, -1, -1};
    // The first two places were padded with -1, so the turnout's other branch has index 2 and the
    // loop below can drop it unless mode is 1.
    if (low < 4 && EndB(s).elementKind == EK_TURNOUT) {
      int x = ExitAtStateZero(s.endBX, s.endBY, low);
      int b = MapSwitchSide(s.endBX, s.endBY, x, low);
      Joint j;
      if (IsSide(b) && b != x && Across(s.endBX, s.endBY, b, j)) joints[2] = j, sections[2] = GetCellSect(j.x, j.y, j.side), count = 3;
    }
    for (int i = 0; i < count; ++i) {
      if (i == 2 && mode != 1) break;
      int t = sections[i];
      if (t >= 1 && t <= SectionCount && PolState[t - 1] == 0) oriented += OrientAfter(t, joints[i]);
    }
  }
  // At end A the nibbles themselves point back to the cells that polarity comes from, so no exit
  // is looked up for this cell.
  int low, high;
  NibblesFor(s.endAX, s.endAY, s.endASide, low, high);
  for (int side : {low, high}) {
    if (side >= 4 || (side == high && high == low)) continue;
    Joint j;
    if (!Across(s.endAX, s.endAY, side, j)) continue;
    int t = GetCellSect(j.x, j.y, ExitAtStateZero(j.x, j.y, j.side));
    if (t >= 1 && t <= SectionCount && PolState[t - 1] == 0) oriented += OrientBefore(t, j, mode);
  }
  PolState[n - 1] = 2;
  return oriented;
}

// Tells whether a section is still without polarity, and turns every 2 back into 1 so that the
// next propagation, perhaps in another mode, starts from all oriented sections again.
int PolarityPending() {
  int pending = 0;
  for (BYTE& p : PolState) {
    if (p == 2) p = 1;
    if (p == 0) pending = 1;
  }
  return pending;
}

// Repeats until a pass orients nothing. SectionCount passes are enough, since each pass that
// continues has oriented at least one section. Returns 1 when none is left open.
int PropagatePolarity(int mode) {
  for (int pass = 0; pass < SectionCount; ++pass) {
    int oriented = 0;
    for (int n = 1; n <= SectionCount; ++n)
      if (PolState[n - 1] == 1) oriented += PassFrom(n, mode);
    if (!oriented) break;
  }
  return PolarityPending() ? 0 : 1;
}

bool NoneLeft() { return std::find(PolState.begin(), PolState.end(), 0) == PolState.end(); }

// Seeds what propagation could not reach. Sections starting at a track end go first, as their
// direction away from it is given; after that the first open section is taken from A to B as it
// stands. Each seed is spread before the next is chosen, so that seeds do not contradict each
// other needlessly.
int ResolvePolarity() {
  for (int n = 1; n <= SectionCount; ++n) {
    if (PolState[n - 1] != 0 || EndA(Sect(n)).elementKind != EK_END) continue;
    OrientAToB(n);
    PropagatePolarity(1);
    if (NoneLeft()) return 1;
  }
  for (int round = 0; round < SectionCount; ++round) {
    auto first = std::find(PolState.begin(), PolState.end(), 0);
    if (first == PolState.end()) return 1;
    OrientAToB(int(first - PolState.begin()) + 1);
    if (NoneLeft() || PropagatePolarity(1)) return 1;
  }
  return 0;
}

bool HasNibble(const LayoutCell& c, int side) { return (c.polarity & 0x0F) == side || (c.polarity >> 4) == side; }

// Polarity leaves one cell and enters the other, so exactly one of the two should hold the shared
// side as an entry. Both or neither is a conflict; beyond the grid edge the neighbour counts as
// holding none.
bool Conflicts(int x, int y, int k) {
  int nx = x + SideDX[k], ny = y + SideDY[k];
  bool mine = HasNibble(GridCell(x, y), k);
  bool theirs = InsideGrid(nx, ny) && HasNibble(GridCell(nx, ny), OppositeSide(k));
  return mine == theirs;
}

bool IsTrackSide(int x, int y, int side) {
  const LayoutCell& c = GridCell(x, y);
  for (int state = 0; state < 3; ++state)
    if (TrackConnectionTable[c.elementType][state][c.orientation][side] != NO_EXIT) return true;
  return false;
}

// Turns single turnouts and crossings that disagree with most of their surroundings, and returns 1
// if it changed one. A change can create or remove conflicts next door, which is why the caller
// repeats it.
int RepairPolarity() {
  int changed = 0;
  for (int n = 1; n <= SectionCount; ++n) {
    SectionRecord& s = Sect(n);
    if (s.sectKind != SK_TURNOUT_NEW && s.sectKind != SK_TURNOUT_KEPT && s.sectKind != SK_CROSSING) continue;
    const LayoutCell& c = EndA(s);
    if (c.elementType >= ELEMENT_TYPES || c.orientation > 3) continue;
    bool turnout = c.elementType == ET_TURNOUT || c.elementType == ET_TURNOUT_MIRRORED;
    int conflicts = 0;
    // A turnout side without rail is left out: neither cell holds it as an entry, which would
    // otherwise count as a conflict.
    for (int k = 0; k < 4; ++k)
      if ((!turnout || IsTrackSide(s.endAX, s.endAY, k)) && Conflicts(s.endAX, s.endAY, k)) ++conflicts;
    if (turnout && conflicts >= 2) {
      std::swap(s.endASide, s.endBSide);
    } else if (!turnout && conflicts >= 3) {
      // Tries the next entry side, 3 being followed by 0; a later round moves on again if the
      // conflicts remain.
      int side = (s.endASide + 1) % 4;
      s.endASide = BYTE(side);
      s.endBSide = BYTE(ExitAtStateZero(s.endAX, s.endAY, side));
    } else {
      continue;
    }
    s.polStartX = s.endAX, s.polStartY = s.endAY, s.polStartSide = s.endASide;
    s.polEndX = s.endBX, s.polEndY = s.endBY, s.polEndSide = s.endBSide;
    ApplySectPolarity(n, FALSE);
    changed = 1;
  }
  return changed;
}

void ClearCellPolarity() {
  for (LayoutCell& c : LayoutGrid) c.polarity = POLARITY_NONE;
}

void WalkAll(BOOL draw) {
  ClearCellPolarity();
  for (int n = 1; n <= SectionCount; ++n) ApplySectPolarity(n, draw);
}

}  // namespace

// Picks the arrows by element type, orientation and entry side. An unlisted type gives NONE, whose
// secondSide of -1 makes the walk write the low nibble only.
PolarityArrows GetPolarityArrow(int type, int o, int s) {
  if (o < 0 || o > 3 || !IsSide(s)) return NONE;
  if (In(type, {1, 2, 3, 5, 25, 27, 28, 46}) || Between(type, 10, 13) || Between(type, 18, 20) || Between(type, 30, 35))
    return kStraight[s];
  if (In(type, {6, 14, 15, 16, 26, 44, 47}) || Between(type, 21, 24) || Between(type, 36, 42))
    return kDiagonal[o & 1][s];
  if (In(type, {29, 43, 45})) return kCurve[o][s];
  if (type == ET_CROSSING || type == ET_DOUBLE_SLIP) return kCrossing[o & 1][s];
  if (type == ET_TURNOUT) return kTurnout[o][s];
  if (type == ET_TURNOUT_MIRRORED) return kMirrored[o][s];
  return NONE;
}

// Walks from polStart, at most cellCount cells, and returns the number of cells written. It ends
// early at the grid edge, at an invalid side or where the rail does not continue.
int ApplySectPolarity(int n, BOOL draw) {
  SectionRecord* s = GetSectRec(n);
  if (!s) return 0;
  WalkRecord at{s->polStartX, s->polStartY, s->polStartSide};
  int steps = 0;
  for (int i = 0; i < s->cellCount; ++i) {
    if (!InsideGrid(at.x, at.y) || !IsSide(at.side)) break;
    LayoutCell& c = GridCell(at.x, at.y);
    PolarityArrows a = GetPolarityArrow(c.elementType, c.orientation, at.side);
    if (c.elementType == ET_CROSSING_SHARED || c.elementType == ET_DOUBLE_CURVE) {
      // Two tracks share this byte, one nibble each, so the nibble of the track not being walked
      // must survive.
      if (SideUsesSlotB(c, at.side))
        c.polarity = BYTE((c.polarity & 0x0F) | (at.side << 4));
      else
        c.polarity = BYTE((c.polarity & 0xF0) | at.side);
    } else {
      // On a cleared straight cell entered by side 2 the high nibble stays 7, giving 0x72.
      int high = a.secondSide >= 0 ? a.secondSide : c.polarity >> 4;
      c.polarity = BYTE((high << 4) | at.side);
    }
    if (draw) {
      for (auto [arrow, turns] : {std::pair{a.arrow1, a.turns1}, std::pair{a.arrow2, a.turns2}})
        if (arrow >= 0)
          Hooks.DrawSymbol(Hooks.mainWindow, Hooks.PolarityArrowImage(arrow, turns), at.x * CELL_PIXELS,
                           at.y * CELL_PIXELS);
      Hooks.ShowCellArea(at.x, at.y);
    }
    ++steps;
    WalkRecord next;
    if (!FollowRail(at, next)) break;
    at = next;
  }
  return steps;
}

// Recomputes all directions from the section ends, so flips made by FlipPolarityAt, which live
// only in polStart and polEnd, are replaced.
void SetPolarity() {
  LayoutModified = TRUE;
  try {
    PolState.assign(size_t(SectionCount), 0);
  } catch (const std::bad_alloc&) {
    return;  // without its working table nothing changes
  }
  ClearCellPolarity();
  for (int n = 1; n <= SectionCount; ++n) {
    SectionRecord& s = Sect(n);
    if (EndB(s).elementKind == EK_SIGNAL) s.sectFlags |= SECT_SIGNAL_CLOSED;
    if (!(s.sectFlags & SECT_SIGNAL_CLOSED)) continue;
    bool a = EndA(s).elementKind == EK_SIGNAL, b = EndB(s).elementKind == EK_SIGNAL;
    // With a signal at both ends or at neither, the signals do not settle a direction and the
    // section is left to the propagation.
    if (a == b) continue;
    if (a) SwapEnds(s);
    OrientAToB(n);
  }
  for (int n = 1; n <= SectionCount; ++n) {
    SectionRecord& s = Sect(n);
    // Only the ends are swapped here, not oriented: ResolvePolarity looks for its first seeds at
    // end A.
    if (PolState[n - 1] == 0 && EndB(s).elementKind == EK_END && EndA(s).elementKind != EK_END) SwapEnds(s);
  }
  // The stricter mode runs first; turnout branches are admitted, and seeds set, only if sections
  // remain open.
  if (!NoneLeft() && !PropagatePolarity(0) && !PropagatePolarity(1)) ResolvePolarity();
  for (int i = 0; i < 10 && RepairPolarity(); ++i) {
  }
  PolState.clear();
  PolState.shrink_to_fit();
  // Sections that stayed open also get a start here, so the later walks of WalkAll have a place to
  // begin.
  for (int n = 1; n <= SectionCount; ++n) {
    SectionRecord& s = Sect(n);
    s.polStartX = s.endAX, s.polStartY = s.endAY, s.polStartSide = s.endASide;
    s.polEndX = s.endBX, s.polEndY = s.endBY, s.polEndSide = s.endBSide;
  }
}

void ShowPolarity() { WalkAll(TRUE); }

void ComputeCellPolarity() { WalkAll(FALSE); }

// Reverses the one section under a pixel position; its neighbours keep their direction. Cells
// shared by two tracks are refused.
void FlipPolarityAt(LPARAM point) {
  int x = LOWORD(point) / CELL_PIXELS, y = HIWORD(point) / CELL_PIXELS;
  LayoutModified = TRUE;
  if (!InsideGrid(x, y)) return;
  BYTE kind = GridCell(x, y).elementKind;
  if (kind == EK_NONE || kind == EK_CROSSING_SHARED || kind == EK_DOUBLE_CURVE) return;
  int n = GetCellSect(x, y, GetEntrySide(x, y));
  if (n < 1 || n > SectionCount) return;
  // The swap has already written the nibbles without drawing; the second walk is there for the
  // arrows.
  SwapSectionEnds(n);
  ApplySectPolarity(n, TRUE);
}

// Swaps the polarity ends only; end A and end B, which the route planning uses, stay as they are.
void SwapSectionEnds(int n) {
  SectionRecord* s = GetSectRec(n);
  if (!s) return;
  std::swap(s->polStartX, s->polEndX);
  std::swap(s->polStartY, s->polEndY);
  std::swap(s->polStartSide, s->polEndSide);
  ApplySectPolarity(n, FALSE);
}

// An unset nibble holds 7 and so matches none of the sides 0 to 3.
int CellHasSide(int x, int y, int side) {
  if (!InsideGrid(x, y)) return 0;
  BYTE p = GridCell(x, y).polarity;
  return (p & 0x0F) == side || (p >> 4) == side ? 1 : 0;
}

void InstallPolarityHook() { SectionHooks.computePolarity = ComputeCellPolarity; }
