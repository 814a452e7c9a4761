/*
 * Finds ways over the track grid by turning a cell's type, state, orientation and entry side into
 * an exit side, then moving to the neighbour, where that exit becomes the opposite entry side. The
 * same cells answer queries on sections, train bytes and shape codes, with slot A or B picked by
 * side where a cell carries two rails. Walks write to records owned by the caller, yet they share
 * the grid, and FollowRail and FollowRailRaw can reset a cell's state in it. Path lists and the
 * car index counter are separate helpers with their own order of use.
 */
#include "model/topology.h"

#include "model/catalogue.h"

#include <cstring>

namespace {

// Bounds of the whole grid array, fixed by constants. The stepping functions test InsideUsedGrid
// instead, so a cell accepted here can still be refused as a step target.
bool InsideFullGrid(int x, int y) { return x >= 0 && y >= 0 && x < GRID_COLUMNS && y < GRID_ROWS; }

// Exit for an entry side with the cell's state as it stands; NO_EXIT when the state is out of range.
BYTE ExitWithState(const LayoutCell& c, int side) {
  // All four indexes are checked first because the next line uses them directly as subscripts.
  // State 3 passes here, although FollowWith resets it before it asks.
  if (c.state > 3 || c.orientation > 3 || c.elementType >= ELEMENT_TYPES || !IsSide(side))
    return NO_EXIT;
  return TrackConnectionTable[c.elementType][c.state][c.orientation][side];
}

// Reads bit e of the side mask for this type and orientation: a mask of 0x0A admits sides 1 and 3
// and refuses 0 and 2. The caller must pass e in 0..3.
bool EnterableBy(const LayoutCell& c, int e) {
  if (c.orientation > 3 || c.elementType >= ELEMENT_TYPES)
    return false;
  return (TrackEntrySides[c.elementType][c.orientation] >> e & 1) != 0;
}

// Whether the element has any way through in that state (plain track has only state 0).
bool HasTrackInState(const LayoutCell& c, int state) {
  // The state is not checked here, so the caller must keep it within the table. FollowWith does so
  // by testing for states above 2 first.
  if (c.orientation > 3 || c.elementType >= ELEMENT_TYPES)
    return false;
  for (int e = 0; e < SIDES; ++e)
    if (TrackConnectionTable[c.elementType][state][c.orientation][e] != NO_EXIT)
      return true;
  return false;
}

bool IsEndType(int t) { return t == ET_END || t == ET_END_CURVE || t == ET_END_CURVE_OTHER; }

bool InRange(int t, int lo, int hi) { return t >= lo && t <= hi; }

}  // namespace

namespace {

// The walks take a step per cell: these stay inline in them.
inline bool StepRaw(const WalkRecord& from, WalkRecord& to) {
  // Leaving (5, 5) by side 1 gives (6, 5) entered by side 3. Nothing about the element there is
  // looked at, just the grid limits.
  if (!IsSide(from.side))
    return false;
  int nx = from.x + SideDX[from.side];
  int ny = from.y + SideDY[from.side];
  if (!InsideUsedGrid(nx, ny))
    return false;
  to = WalkRecord{nx, ny, OppositeSide(from.side)};
  return true;
}

// Adds two demands to StepRaw: the starting cell must lie in the used grid, and the target must
// hold an element with an opening on the side we arrive at.
inline bool StepChecked(const WalkRecord& from, WalkRecord& to) {
  if (!IsSide(from.side) || !InsideUsedGrid(from.x, from.y))
    return false;
  // The step goes into a local first, so a refused target leaves the caller's record as it was.
  WalkRecord n;
  if (!StepRaw(from, n))
    return false;
  const LayoutCell& c = GridCell(n.x, n.y);
  if (c.elementType == ET_EMPTY || c.elementType == ET_INDEP_DEVICE || !EnterableBy(c, n.side))
    return false;
  to = n;
  return true;
}

// The step function is a template argument rather than a runtime pointer, so each walk gets its
// own copy in which the step can be inlined.
template <bool (*Next)(const WalkRecord&, WalkRecord&)>
bool FollowWith(const WalkRecord& at, WalkRecord& to) {
  if (!InsideFullGrid(at.x, at.y) || !IsSide(at.side))
    return false;
  LayoutCell& c = GridCell(at.x, at.y);
  // Repairs the stored state before it is used: above 2 it becomes 0, and so does a state without
  // any way through when state 0 has one. The test above 2 must come first, since HasTrackInState
  // subscripts with the state. This writes to the grid, so following a rail is not a pure query.
  if (c.state > 2 || (c.state != 0 && !HasTrackInState(c, c.state) && HasTrackInState(c, 0)))
    c.state = 0;
  BYTE exit = ExitWithState(c, at.side);
  if (exit == NO_EXIT)
    return false;
  // Passes a temporary holding the exit side, because the step functions expect the side being
  // left while this function receives the side entered.
  return Next(WalkRecord{at.x, at.y, exit}, to);
}

}  // namespace

bool NextCellRaw(const WalkRecord& from, WalkRecord& to) { return StepRaw(from, to); }

bool NextCellChecked(const WalkRecord& from, WalkRecord& to) { return StepChecked(from, to); }

// Takes a cell with its entry side and answers the next cell with its entry side, so the result
// can be fed straight back in to walk on.
bool FollowRail(const WalkRecord& at, WalkRecord& to) { return FollowWith<StepChecked>(at, to); }

bool FollowRailRaw(const WalkRecord& at, WalkRecord& to) { return FollowWith<StepRaw>(at, to); }

// Works with exit sides at both ends: it steps out of the given cell first, then looks up the exit
// of the cell reached. Unlike FollowRail it leaves the stored state alone.
bool FollowRailThrough(const WalkRecord& from, WalkRecord& to) {
  WalkRecord r;
  if (!NextCellChecked(from, r))
    return false;
  BYTE exit = ExitWithState(GridCell(r.x, r.y), r.side);
  if (exit == NO_EXIT)
    return false;
  to = WalkRecord{r.x, r.y, exit};
  return true;
}

static bool IsOneWayKind(BYTE kind) { return kind == EK_SIGNAL || kind == EK_SEPARATOR; }

// Walks from a cell to the last plain cell before a turnout, crossing, gap or grid edge, or up to
// a signal, separator or end. Returns true with the starting cell itself when no further cell can
// be taken. On false, the result is left unwritten.
bool StepPath(int x, int y, int side, StepRecord& result) {
  if (!InsideUsedGrid(x, y))
    return false;
  // A negative side asks for the default entry. On a signal that is side B, so the stop at the
  // start, which needs side A, does not apply and the walk goes on.
  if (side < 0) {
    side = GetEntrySide(x, y);
    if (!IsSide(side))
      return false;
  }
  if (!IsSide(side))
    return false;
  const LayoutCell& start = GridCell(x, y);
  StepRecord res{x, y, side, ExitWithState(start, side)};
  // Already standing at a signal or separator on its side A: that cell is the answer, otherwise
  // the walk would run past it.
  if (IsOneWayKind(start.elementKind) && side == GetOrientedSideA(start.elementType, start.orientation)) {
    result = res;
    return true;
  }
  for (int n = 0; n < WALK_LIMIT; ++n) {
    WalkRecord r;
    if (!FollowRail(WalkRecord{res.x, res.y, res.side}, r) || !InsideUsedGrid(r.x, r.y))
      break;
    const LayoutCell& c = GridCell(r.x, r.y);
    BYTE exit = ExitWithState(c, r.side);
    // These cells end the walk without being taken, so the result stays on the cell before them.
    // The shared crossing is not named here and can be walked through.
    if (c.elementKind == EK_TURNOUT || c.elementType == ET_CROSSING || c.elementType == ET_INDEP_DEVICE ||
        c.elementType == ET_EMPTY || exit == NO_EXIT)
      break;
    if (IsOneWayKind(c.elementKind)) {
      // Met on side A, the signal or separator becomes the result; met from the other side, the
      // result stays one cell short. The walk stops in both cases.
      if (r.side == GetOrientedSideA(c.elementType, c.orientation))
        res = StepRecord{r.x, r.y, r.side, exit};
      break;
    }
    if (IsEndType(c.elementType)) {
      // The exit is overwritten with NO_EXIT, so callers see an end here whatever the connection
      // table gave.
      res = StepRecord{r.x, r.y, r.side, NO_EXIT};
      break;
    }
    res = StepRecord{r.x, r.y, r.side, exit};
    // A closed loop stops on returning to the starting cell. Just the position is compared, so
    // arriving by another side counts too.
    if (r.x == x && r.y == y)
      break;
    // A loop that misses the starting cell would go round for good. Accepting the 1000th cell
    // without a stop makes the call fail.
    if (n == WALK_LIMIT - 1)
      return false;
  }
  result = res;
  return true;
}

// Section numbers start at 1, so number 1 is record 0. The limit is the table size, not
// SectionCount, and 0, the miss value of FindSectByNo, gives null.
SectionRecord* GetSectRec(int n) {
  if (n < 1 || n > MAX_SECTIONS)
    return nullptr;
  return &SectionTable[n - 1];
}

// Tells which of two rails in one cell a side belongs to. A double curve with even orientation
// keeps sides 2 and 3 in slot B and 0 and 1 in slot A. A side outside 0..3 matches nothing and
// falls to slot A.
bool SideUsesSlotB(const LayoutCell& c, int side) {
  bool even = (c.orientation & 1) == 0;
  if (c.elementType == ET_DOUBLE_CURVE)
    return even ? (side == 2 || side == 3) : (side == 0 || side == 3);
  if (c.elementType == ET_CROSSING_SHARED)
    return even ? (side == 0 || side == 2) : (side == 1 || side == 3);
  return false;
}

// Returns -1 outside the used grid, otherwise the stored number as it is, so callers must still
// test for at least 1 before using it as a section.
int GetCellSect(int x, int y, int side) {
  if (!InsideUsedGrid(x, y))
    return -1;
  const LayoutCell& c = GridCell(x, y);
  return SideUsesSlotB(c, side) ? c.sectionId2 : c.sectionId;
}

int GetCarSect(const CarRecord* car) {
  if (!car)
    return -1;
  return GetCellSect(car->x, car->y, car->entrySide);
}

int GetTrainSect(int train) {
  // The train number indexes the table directly, hence the upper limit is inclusive. The head
  // index is checked separately below, which also catches -1 for a train without vehicles.
  if (!TrainTable || !CarList || train < 1 || train > MAX_TRAINS)
    return -1;
  int head = TrainTable[train].headCar;
  if (head < 0 || head >= CAR_LIST_SIZE)
    return -1;
  return GetCarSect(&CarList[head]);
}

// Steps out of end B of a section and names the section met there. The record must not be null.
int NextRecPos(const SectionRecord* record, WalkRecord& next) {
  WalkRecord r;
  if (!NextCellChecked(WalkRecord{record->endBX, record->endBY, record->endBSide}, r))
    return -1;
  // Written before the section number is judged: with -1 as the answer, next may still hold a cell
  // that was reached but carries no section.
  next = r;
  int n = GetCellSect(r.x, r.y, r.side);
  return n >= 1 ? n : -1;
}

// Turns a label into a section number for GetSectRec, one above the table index. With duplicate
// labels the lowest record wins, and 0 means not found.
int FindSectByNo(int label) {
  for (int i = 0; i < SectionCount && i < MAX_SECTIONS; ++i)
    if (SectionTable[i].label == label)
      return i + 1;
  return 0;
}

// Must choose the slot just as SetCellDirByte does, or a value written for one rail of a shared
// cell would be read back from the other.
int GetCellDirByte(int x, int y, int side) {
  if (!InsideFullGrid(x, y))
    return -1;
  const LayoutCell& c = GridCell(x, y);
  return SideUsesSlotB(c, side) ? c.trainB : c.trainA;
}

void SetCellDirByte(int x, int y, int side, BYTE train) {
  if (!InsideFullGrid(x, y))
    return;
  LayoutCell& c = GridCell(x, y);
  (SideUsesSlotB(c, side) ? c.trainB : c.trainA) = train;
}

// Has two kinds of failure: -1 for a bad position, side or orientation, and NO_EXIT when the cell
// is valid but offers no way from that side.
int LookupExit(int x, int y, int side) {
  if (!InsideUsedGrid(x, y) || !IsSide(side))
    return -1;
  const LayoutCell& c = GridCell(x, y);
  if (c.orientation > 3)
    return -1;
  return ExitWithState(c, side);
}

// Gives a default entry side from type and orientation, without looking at the state. A straight
// with orientation 0 gives 1, with orientation 3 it gives 0. The signal cases agree with
// GetOrientedSideB.
int GetEntrySide(int x, int y) {
  if (!InsideUsedGrid(x, y))
    return NO_EXIT;
  const LayoutCell& c = GridCell(x, y);
  int o = c.orientation;
  if (o > 3)
    return NO_EXIT;
  switch (int t = c.elementType) {
    case ET_END: case ET_TURNOUT: case ET_TURNOUT_MIRRORED: case ET_END_CURVE_OTHER:
    case ET_STRAIGHT: case ET_DETECTOR: case ET_LEVEL_CROSSING: case ET_LEVEL_CROSSING_DOUBLE:
    case ET_LEVEL_CROSSING_MIDDLE: case ET_BRIDGE:
      return (o + 1) % 4;
    case ET_SIGNAL: case ET_SIGNAL_VARIANT_1: case ET_SIGNAL_VARIANT_2: case ET_SIGNAL_VARIANT_3:
    case ET_SIGNAL_CURVE_BOTTOM: case ET_SIGNAL_CURVE_BOTTOM_2: case ET_SEPARATOR: case ET_HORN:
    case ET_HORN_CURVE:
      return (o + 3) % 4;
    case ET_CROSSING: case ET_CROSSING_SHARED: case ET_DOUBLE_SLIP: case ET_DOUBLE_CURVE:
      return 1;
    case ET_END_CURVE: case ET_SIGNAL_CURVE_TOP: case ET_SIGNAL_CURVE_TOP_2:
      return o;
    case ET_TUNNEL:
      return (o + 2) % 4;
    case ET_CURVE: case ET_BRIDGE_CURVE: case ET_CURVE_SECOND: case ET_DETECTOR_CURVE:
    case ET_DETECTOR_CURVE_OTHER: case ET_EMPTY: case ET_INDEP_DEVICE: case ET_HORN_EXTERNAL:
      // A curve joins sides o and o + 1, so side 1 belongs to orientations 0 and 1, and side 3 to
      // orientations 2 and 3.
      return o < 2 ? 1 : 3;
    default:
      if (InRange(t, ET_SECOND_SIGNAL_FIRST, ET_SECOND_SIGNAL_LAST))
        return (o + 3) % 4;
      if (InRange(t, ET_SECOND_SIGNAL_CURVE_FIRST, ET_SEPARATOR_CURVE_OTHER))
        return o;
      return NO_EXIT;
  }
}

namespace {

// Entries are sides, but the column is a direction of travel: direction 0 is +x and leaves by side
// 1. In the crossing rows this is plainly (direction + 1) mod 4.
typedef BYTE DirRow[4][4];  // [orientation][direction]
// Fills the straight rows for directions at right angles to the rail. It differs from NO_EXIT, so
// a caller of GetExitDir has to reject both; IsSide does.
constexpr BYTE Q = 254;
constexpr BYTE Z = NO_EXIT;
constexpr DirRow kDirStraight = {{1, Q, 3, Q}, {Q, 2, Q, 0}, {1, Q, 3, Q}, {Q, 2, Q, 0}};
// The straight table moved by one orientation, as a tunnel's orientation is a quarter turn off
// that of a straight.
constexpr DirRow kDirTunnel = {{Q, 2, Q, 0}, {1, Q, 3, Q}, {Q, 2, Q, 0}, {1, Q, 3, Q}};
constexpr DirRow kDirCrossing = {{1, 2, 3, 0}, {1, 2, 3, 0}, {1, 2, 3, 0}, {1, 2, 3, 0}};
constexpr DirRow kDirCurve = {{1, 0, 1, 0}, {1, 2, 1, 2}, {3, 2, 3, 2}, {3, 0, 3, 0}};
// The curve table moved by two orientations: row 0 here is row 2 there, joining sides 2 and 3.
constexpr DirRow kDirCurveOther = {{3, 2, 3, 2}, {3, 0, 3, 0}, {1, 0, 1, 0}, {1, 2, 1, 2}};
constexpr DirRow kDirTurnout = {{1, 0, 1, 0}, {Q, 2, Q, 0}, {3, 2, 3, 2}, {Q, 2, Q, 0}};
constexpr DirRow kDirTurnoutTurned = {{1, 0, 1, 0}, {Q, 2, Q, 0}, {3, 2, 3, 2}, {3, 0, 3, 0}};
constexpr DirRow kDirMirrored = {{1, 2, 1, 2}, {Q, 2, Q, 0}, {3, 0, 3, 0}, {Q, 2, Q, 0}};
constexpr DirRow kDirMirroredTurned = {{1, 2, 1, 2}, {Q, 2, Q, 0}, {3, 0, 3, 0}, {1, 0, 1, 0}};
// An end answers for the single direction equal to its orientation; the other three give NO_EXIT.
constexpr DirRow kDirEnd = {{1, Z, Z, Z}, {Z, 2, Z, Z}, {Z, Z, 3, Z}, {Z, Z, Z, 0}};

const DirRow* DirRowOf(int t, int state) {
  switch (t) {
    case ET_STRAIGHT: case ET_DETECTOR: case ET_LEVEL_CROSSING: case ET_LEVEL_CROSSING_DOUBLE:
    case ET_LEVEL_CROSSING_MIDDLE: case ET_BRIDGE:
    case ET_SIGNAL: case ET_SIGNAL_VARIANT_1: case ET_SIGNAL_VARIANT_2: case ET_SIGNAL_VARIANT_3:
    case ET_SEPARATOR: case ET_HORN:
      return &kDirStraight;
    case ET_TUNNEL:
      return &kDirTunnel;
    case ET_CROSSING: case ET_CROSSING_SHARED: case ET_DOUBLE_SLIP: case ET_DOUBLE_CURVE:
      return &kDirCrossing;
    case ET_CURVE: case ET_BRIDGE_CURVE: case ET_CURVE_SECOND: case ET_DETECTOR_CURVE:
    case ET_DETECTOR_CURVE_OTHER: case ET_SIGNAL_CURVE_TOP: case ET_SIGNAL_CURVE_TOP_2:
      return &kDirCurve;
    case ET_SIGNAL_CURVE_BOTTOM: case ET_SIGNAL_CURVE_BOTTOM_2: case ET_HORN_CURVE:
      return &kDirCurveOther;
    case ET_TURNOUT:
      return state == 2 ? &kDirTurnoutTurned : &kDirTurnout;
    case ET_TURNOUT_MIRRORED:
      return state == 2 ? &kDirMirroredTurned : &kDirMirrored;
    case ET_END: case ET_END_CURVE: case ET_END_CURVE_OTHER:
      return &kDirEnd;
    default:
      if (InRange(t, ET_SECOND_SIGNAL_FIRST, ET_SECOND_SIGNAL_LAST))
        return &kDirStraight;
      if (InRange(t, ET_SECOND_SIGNAL_CURVE_FIRST, ET_SEPARATOR_CURVE_OTHER))
        return &kDirCurve;
      return nullptr;
  }
}

}  // namespace

// Turns a direction of travel into the side by which it leaves the cell. Types without a table
// give NO_EXIT.
int GetExitDir(int x, int y, int direction) {
  if (!InsideUsedGrid(x, y))
    return NO_EXIT;
  const LayoutCell& c = GridCell(x, y);
  int o = c.orientation;
  if (o > 3)
    return NO_EXIT;
  // Direction -1 asks for a side without a direction. Ends need their own answers because
  // GetEntrySide names a different side for them: ET_END with orientation 0 gives 3 here and 1
  // there.
  if (direction == -1) {
    switch (c.elementType) {
      case ET_END: return (o + 3) % 4;
      case ET_END_CURVE: return (o + 1) % 4;
      case ET_END_CURVE_OTHER: return o;
      default: return GetEntrySide(x, y);
    }
  }
  if (direction < 0 || direction > 3)
    return NO_EXIT;
  const DirRow* row = DirRowOf(c.elementType, c.state);
  return row ? (*row)[o][direction] : NO_EXIT;
}

namespace {

// Turnout shapes per [orientation][side]: type 7 and 8, states 0/1 and 2.
constexpr WORD kCode7[4][4] = {{0x006, 0x002, 0x006, 0x002}, {0x102, 0x106, 0x102, 0x106},
                               {0x206, 0x202, 0x206, 0x202}, {0x302, 0x306, 0x302, 0x306}};
// In state 2 the side common to both ways changes shape as well: orientation 0, side 1 is 0x002 in
// the table above and 0x006 here.
constexpr WORD kCode7Turned[4][4] = {{0x006, 0x006, 0x006, 0x002}, {0x102, 0x106, 0x106, 0x106},
                                     {0x206, 0x202, 0x206, 0x206}, {0x306, 0x306, 0x302, 0x306}};
constexpr WORD kCode8[4][4] = {{0x106, 0x002, 0x106, 0x002}, {0x102, 0x206, 0x102, 0x206},
                               {0x306, 0x202, 0x306, 0x202}, {0x302, 0x006, 0x302, 0x006}};
constexpr WORD kCode8Turned[4][4] = {{0x106, 0x106, 0x106, 0x002}, {0x102, 0x206, 0x206, 0x206},
                                     {0x306, 0x202, 0x306, 0x306}, {0x006, 0x006, 0x302, 0x006}};

bool IsStraightShape(int t) {
  switch (t) {
    case ET_STRAIGHT: case ET_SIGNAL: case ET_DETECTOR: case ET_LEVEL_CROSSING:
    case ET_LEVEL_CROSSING_DOUBLE: case ET_LEVEL_CROSSING_MIDDLE: case ET_SIGNAL_VARIANT_1:
    case ET_SIGNAL_VARIANT_2: case ET_SIGNAL_VARIANT_3: case ET_BRIDGE: case ET_SEPARATOR: case ET_HORN:
      return true;
    default:
      return InRange(t, ET_SECOND_SIGNAL_FIRST, ET_SECOND_SIGNAL_LAST);
  }
}

bool IsCurveShape(int t) {
  switch (t) {
    case ET_CURVE: case ET_DOUBLE_CURVE: case ET_SIGNAL_CURVE_TOP: case ET_SIGNAL_CURVE_TOP_2:
    case ET_BRIDGE_CURVE: case ET_CURVE_SECOND:
      return true;
    default:
      return InRange(t, ET_SECOND_SIGNAL_CURVE_FIRST, ET_DETECTOR_CURVE_OTHER);
  }
}

}  // namespace

// Packs an orientation into the high byte and a shape into the low byte, 2 for straight and 6 for
// curved. Different types thus share codes: a tunnel with orientation 3 gives 0x002, the same as a
// straight with orientation 0.
int GetExitCode(int x, int y, int side) {
  if (!InsideFullGrid(x, y))
    return 0;
  const LayoutCell& c = GridCell(x, y);
  // Masked rather than rejected, so the table rows below stay in range for whatever the cell
  // holds.
  int o = c.orientation & 3;
  int t = c.elementType;
  if (GetElemKind(BYTE(t)) == EK_NONE)
    return o << 8;
  if (t == ET_END)
    return (o << 8) | 1;
  if (t == ET_END_CURVE || t == ET_END_CURVE_OTHER)
    return (o << 8) | t;
  if (IsStraightShape(t))
    return (o << 8) | 2;
  if (t == ET_TUNNEL)
    return (((o + 1) % 4) << 8) | 2;
  if (IsCurveShape(t))
    return (o << 8) | 6;
  if (t == ET_SIGNAL_CURVE_BOTTOM || t == ET_SIGNAL_CURVE_BOTTOM_2 || t == ET_HORN_CURVE)
    return (((o + 2) % 4) << 8) | 6;
  if (t == ET_CROSSING || t == ET_CROSSING_SHARED)
    return (side == 0 || side == 2) ? 0x102 : 0x002;
  if (t == ET_DOUBLE_SLIP)
    return (o << 8) | (c.state == 2 ? 6 : 2);
  if ((t == ET_TURNOUT || t == ET_TURNOUT_MIRRORED) && IsSide(side)) {
    bool turned = c.state == 2;
    if (t == ET_TURNOUT)
      return (turned ? kCode7Turned : kCode7)[o][side];
    return (turned ? kCode8Turned : kCode8)[o][side];
  }
  return o << 8;
}

// Codes a passage from side a to side b. For opposite sides the low byte is 0 and the high byte
// the direction: 1 to 3 gives 0x200, which is -x. For a bend the high byte is the curve
// orientation, and the low byte is 1 going from side s to s + 1, 2 going back. Since 3 to 1 gives
// 0, failure must be tested as 255.
int DirPairCode(int a, int b) {
  static const WORD kCodes[4][4] = {{255, 0x001, 0x100, 0x302},
                                    {0x002, 255, 0x101, 0x200},
                                    {0x300, 0x102, 255, 0x201},
                                    {0x301, 0x000, 0x202, 255}};
  if (!IsSide(a) || !IsSide(b))
    return 255;
  return kCodes[a][b];
}

namespace {

enum class OneWay { None, Straight, CurveOther, Curve };

// Sorts types by how their two rail sides follow from the orientation, so that both side functions
// below work from one classification and cannot disagree about it.
OneWay OneWayOf(int t) {
  switch (t) {
    case ET_SIGNAL: case ET_SIGNAL_VARIANT_1: case ET_SIGNAL_VARIANT_2: case ET_SIGNAL_VARIANT_3:
    case ET_SEPARATOR: case ET_HORN:
      return OneWay::Straight;
    case ET_SIGNAL_CURVE_BOTTOM: case ET_SIGNAL_CURVE_BOTTOM_2: case ET_HORN_CURVE:
      return OneWay::CurveOther;
    case ET_SIGNAL_CURVE_TOP: case ET_SIGNAL_CURVE_TOP_2:
      return OneWay::Curve;
    default:
      if (InRange(t, ET_SECOND_SIGNAL_FIRST, ET_SECOND_SIGNAL_LAST))
        return OneWay::Straight;
      if (InRange(t, ET_SECOND_SIGNAL_CURVE_FIRST, ET_SEPARATOR_CURVE_OTHER))
        return OneWay::Curve;
      return OneWay::None;
  }
}

}  // namespace

// The side on which StepPath stops at a signal or separator. With orientation 0 it is 1 for a
// straight, 2 for CurveOther and 1 for Curve; -1 means the type has no such side.
int GetOrientedSideA(int type, int o) {
  switch (OneWayOf(type)) {
    case OneWay::Straight: return (o + 1) % 4;
    case OneWay::CurveOther: return (o + 2) % 4;
    case OneWay::Curve: return (o + 1) % 4;
    default: return -1;
  }
}

// The other rail end of the same element. With orientation 0 that is 3, 3 and 0 for the three
// shapes.
int GetOrientedSideB(int type, int o) {
  switch (OneWayOf(type)) {
    case OneWay::Straight: return (o + 3) % 4;
    case OneWay::CurveOther: return (o + 3) % 4;
    case OneWay::Curve: return o % 4;
    default: return -1;
  }
}

// Answers the partner of a side within a pair, or -1 when the side is in no pair. A turnout with
// orientation 0 swaps 0 and 3 and refuses 1 and 2; the second side matters just for the double
// slip.
int MapSwitchSide(int x, int y, int side, int second) {
  if (!InsideFullGrid(x, y))
    return -1;
  const LayoutCell& c = GridCell(x, y);
  int o = c.orientation;
  auto pair = [side](int a, int b) { return side == a ? b : side == b ? a : -1; };
  switch (c.elementType) {
    case ET_TURNOUT: {
      static const int kHeels[4][2] = {{0, 3}, {0, 1}, {1, 2}, {2, 3}};
      return o > 3 ? -1 : pair(kHeels[o][0], kHeels[o][1]);
    }
    case ET_TURNOUT_MIRRORED: {
      static const int kHeels[4][2] = {{2, 3}, {0, 3}, {0, 1}, {1, 2}};
      return o > 3 ? -1 : pair(kHeels[o][0], kHeels[o][1]);
    }
    case ET_DOUBLE_SLIP:
      if (o > 3)
        return -1;
      // A double slip has two pairs, and the second side must lie in the pair that side is not in.
      // With even orientation, side 0 and second 2 give 3, while side 0 and second 3 give -1.
      if ((o & 1) == 0) {
        if ((side == 0 || side == 3) && (second == 1 || second == 2))
          return pair(0, 3);
        if ((side == 1 || side == 2) && (second == 0 || second == 3))
          return pair(1, 2);
      } else {
        if ((side == 0 || side == 1) && (second == 2 || second == 3))
          return pair(0, 1);
        if ((side == 2 || side == 3) && (second == 0 || second == 1))
          return pair(2, 3);
      }
      return -1;
    default:
      return -1;
  }
}

// Rewrites a plain track cell in place as an end facing the given entry side, and returns 1 once
// type and orientation are set. Cells of another kind are refused untouched.
int AdjustCellForDir(int x, int y, int side) {
  if (!InsideFullGrid(x, y) || !IsSide(side))
    return 0;
  LayoutCell& c = GridCell(x, y);
  if (c.elementKind != EK_TRACK)
    return 0;
  c.state = 0;
  c.elementKind = EK_END;
  switch (c.elementType) {
    case ET_STRAIGHT:
      c.elementType = ET_END;
      // Matches GetExitDir with direction -1, which gets the side back as orientation + 3: side 3
      // becomes orientation 0, and 0 + 3 is side 3.
      c.orientation = BYTE((side + 1) % 4);
      return 1;
    case ET_CURVE:
    case ET_CURVE_SECOND: {
      // [odd orientation][entry side] -> type, orientation
      static const BYTE kType[2][4] = {{16, 15, 16, 15}, {15, 16, 15, 16}};
      // For a side the curve has, its orientation is kept: curve 1 joins sides 1 and 2, and both
      // entries are 1. A side it lacks gives the opposite orientation.
      static const BYTE kOrient[2][4] = {{0, 0, 2, 2}, {3, 1, 1, 3}};
      int odd = c.orientation & 1;
      c.elementType = kType[odd][side];
      c.orientation = kOrient[odd][side];
      return 1;
    }
    default:
      return 0;
  }
}

// Directions are not sides: direction 0 here is the move out by side 1. From (4, 3), direction 1
// gives (4, 4), packed as 0x40004. Valid answers are not negative, so -1 stays distinct.
LONG NeighbourCell(int x, int y, int direction) {
  static const int kDX[4] = {1, 0, -1, 0};
  static const int kDY[4] = {0, 1, 0, -1};
  if (direction < 0 || direction > 3)
    return -1;
  int nx = x + kDX[direction];
  int ny = y + kDY[direction];
  if (!InsideFullGrid(nx, ny))
    return -1;
  return LONG((ny << 16) | nx);
}

LONG NeighbourCellBack(int x, int y, int direction) {
  // Checked before the turn, because adding 2 would make a valid direction out of -1.
  if (direction < 0 || direction > 3)
    return -1;
  return NeighbourCell(x, y, (direction + 2) % 4);
}

LONG NeighbourByOrient(int x, int y) {
  if (!InsideFullGrid(x, y))
    return -1;
  const LayoutCell& c = GridCell(x, y);
  // The secondary cell looks against its orientation and the main cell along it, so two cells of
  // one element with equal orientation lead to each other.
  return c.secondaryCell == 1 ? NeighbourCellBack(x, y, c.orientation) : NeighbourCell(x, y, c.orientation);
}

// Unused entries are filled with (-1, -1) because FindInPathList takes that pair as the end of the
// list. Returns null when the block cannot be had.
PathList* AllocPathList() {
  PathList* list = static_cast<PathList*>(AllocTableBlock(sizeof(PathList)));
  if (list)
    for (PathCell& c : list->cells)
      c = PathCell{-1, -1};
  return list;
}

void FreePathList(PathList* list) { FreeTableBlock(list); }

// Entries from count on are always (-1, -1): only the used ones need clearing.
void ClearPathList(PathList* list) {
  if (!list)
    return;
  for (int i = 0; i < list->count && i < PATH_LIST_SIZE; ++i)
    list->cells[i] = PathCell{-1, -1};
  list->count = 0;
}

// Returns the index of the new entry. The list must not be null, and (-1, -1) must not be added,
// as a search would stop there.
int AppendPathList(PathList* list, int x, int y) {
  if (list->count >= PATH_LIST_SIZE)
    return -1;
  int i = list->count++;
  list->cells[i] = PathCell{x, y};
  return i;
}

int FindInPathList(const PathList* list, int x, int y) {
  if (!list || list->count == 0)
    return -1;
  // Runs to the end marker instead of count. A full list has no marker, so the array size has to
  // bound the loop. For repeated cells the first index is returned.
  for (int i = 0; i < PATH_LIST_SIZE; ++i) {
    const PathCell& c = list->cells[i];
    if (c.x == -1 && c.y == -1)
      return -1;
    if (c.x == x && c.y == y)
      return i;
  }
  return -1;
}

void PopPathList(PathList* list) {
  if (list && list->count > 0) {
    // Lowering count first makes it the index of the last used entry, which is then wiped to
    // restore the marker. The test above keeps the unsigned count from wrapping on an empty list.
    --list->count;
    list->cells[list->count] = PathCell{-1, -1};
  }
}

// The next free index, shared by the whole program. Indexes run from 0 to CAR_LIST_USED - 1 and
// come back into use solely through ResetCarIndex.
static int CarIndexCounter = 0;

int NextCarIndex() {
  if (CarIndexCounter >= CAR_LIST_USED)
    return -1;
  return CarIndexCounter++;
}

// Restarts the numbering without touching CarList, so the next indexes handed out repeat those of
// records that may still be filled.
void ResetCarIndex() { CarIndexCounter = 0; }

// Copies the next link too, so the destination continues with the same following vehicle as the
// source. Both pointers must be valid.
void CopyCarRec(CarRecord* destination, const CarRecord* source) { *destination = *source; }
