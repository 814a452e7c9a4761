/*
 * Walks start from a vehicle's cell and entry side and step on with FollowRail until a visitor is
 * satisfied, the track ends or the cell limit is reached. The small queries mostly share WalkAhead
 * and differ in their visitor, while LookAheadFromCell gathers several findings in one pass. That
 * one is more than a query: it also throws turnouts on its way, so calling it changes the layout.
 * Distances count cells from the start, which is cell 0, and negative answers are reason codes
 * whose meaning differs from one function to the next. Signal state 2 is the one trains must stop
 * at.
 */
#include "engine/lookahead.h"

#include <algorithm>

#include "display/itineraries.h"
#include "engine/devices.h"
#include "engine/reservation.h"
#include "model/catalogue.h"
#include "model/config.h"
#include "model/sections.h"
#include "ui/commands.h"

namespace {

bool InGrid(int x, int y) { return x >= 0 && y >= 0 && x < GRID_COLUMNS && y < GRID_ROWS; }

int ExitOf(const WalkRecord& at) { return LookupExit(at.x, at.y, at.side); }

bool IsEndOrEmpty(const LayoutCell& c) { return c.elementKind == EK_END || c.elementType == ET_EMPTY; }

bool RedFacingSignal(const WalkRecord& at) {
  const LayoutCell& c = GridCell(at.x, at.y);
  return c.elementKind == EK_SIGNAL && c.state == 2 && SignalFacesTravel(at.x, at.y, at.side);
}

// Null when the tables are not there, the train number is outside 1 to MAX_TRAINS or the head
// index is outside the list, so callers must test the answer.
const CarRecord* HeadOf(int train) {
  if (!TrainTable || !CarList || train < 1 || train > MAX_TRAINS) return nullptr;
  int head = TrainTable[train].headCar;
  return head >= 0 && head < CAR_LIST_SIZE ? &CarList[head] : nullptr;
}

const CarRecord* LastVehicleOf(int train) {
  // The counter bounds the walk to CAR_LIST_USED links, so a chain that loops back on itself still
  // ends.
  const CarRecord* car = HeadOf(train);
  for (int i = 0; car && car->next >= 0 && car->next < CAR_LIST_SIZE && i < CAR_LIST_USED; ++i)
    car = &CarList[car->next];
  return car;
}

WalkRecord StartOf(const CarRecord* car) { return WalkRecord{car->x, car->y, car->entrySide}; }

const SectionRecord* SectionAt(const WalkRecord& at) { return GetSectRec(GetCellSect(at.x, at.y, at.side)); }

// The itinerary step of the cell's section, or false when the train's walk
// must end here (off the itinerary or not reached yet).
bool ItineraryStepAt(const TrainRecord& t, const WalkRecord& at, const ItineraryStep*& step) {
  // True with a null step means that no itinerary applies, so callers test both the answer and the
  // step.
  step = nullptr;
  if (!AutoMode || t.itinerary < 0) return true;
  ItineraryRecord* iti = TrainItinerary(t);
  if (!iti) return true;
  // The search is given the train's present step, so the answer depends on how far the train has
  // come. An index outside 0 to ITI_LAST_STEP counts as not found.
  int found = FindItiStep(iti, GetCellSect(at.x, at.y, at.side), t.itiStep, FALSE);
  if (found < 0 || found > ITI_LAST_STEP) return false;
  step = &ItiSteps(iti)[found];
  return true;
}

// A walk for one thing ahead: `visit` answers a result to stop with, or
// `more` to go on; the walk ends at a dead end with `deadEnd`.
constexpr int MORE = 1 << 20;

// The limit counts visited cells with the start included, and -1 means it ran out. MORE is far
// above the distances and reason codes the visitors return, so it cannot be mistaken for a result.
template <typename Visit>
int WalkAhead(WalkRecord at, int limit, int deadEnd, Visit visit) {
  for (int n = 0; n < limit; ++n) {
    int r = visit(at, n);
    if (r != MORE) return r;
    WalkRecord next;
    if (!FollowRail(at, next)) return deadEnd;
    at = next;
  }
  return -1;
}

// Returns the distance to the first usable turnout or signal, -3 at another train, -2 at the end
// of the track and -1 otherwise. `out` is written only on success. A reversed train is searched
// from its last vehicle.
int FindDeviceAhead(int train, FoundDevice& out, bool signal) {
  const CarRecord* start = TrainTable && TrainTable[train].reversed ? LastVehicleOf(train) : HeadOf(train);
  if (!start) return -1;
  return WalkAhead(StartOf(start), Parameters.ForseenDist, -1, [&](const WalkRecord& at, int n) {
    const LayoutCell& c = GridCell(at.x, at.y);
    // Tested before the device, so a turnout or signal under another train is not reported.
    if (OtherTrainOn(at.x, at.y, at.side, train)) return -3;
    bool kind = signal ? c.elementKind == EK_SIGNAL : c.elementKind == EK_TURNOUT;
    // A device counts only with a label, a state that is set and some control flag besides the
    // manual mark.
    if (kind && c.label && c.state && (c.controlFlags & ~CONTROL_MANUAL_MARK)) {
      out = FoundDevice{at.x, at.y, c.label};
      return n;
    }
    if (IsEndOrEmpty(c)) return -2;
    return MORE;
  });
}

}  // namespace

// The element kind is not checked here, which lets WalkToSignal use the same test for separators.
// A side without an exit never faces the travel.
bool SignalFacesTravel(int x, int y, int side) {
  const LayoutCell& c = GridCell(x, y);
  int exit = LookupExit(x, y, side);
  return exit != NO_EXIT && exit == GetOrientedSideB(c.elementType, c.orientation);
}

int OtherTrainOn(int x, int y, int side, int train) {
  int holder = GetCellDirByte(x, y, side);
  return holder > 0 && holder != train ? holder : 0;
}

// Fields for things not met keep their defaults, and every early return hands back what was
// gathered so far. Braking points come in two kinds: stopDist goes with the speed in `limit`,
// endDist is where the train has to stand.
LookAheadResult LookAheadFromCell(const CarRecord* car, int train) {
  LookAheadResult r;
  if (!car || !TrainTable || train < 1 || train > MAX_TRAINS) return r;
  const TrainRecord& t = TrainTable[train];
  WalkRecord at = StartOf(*&car);
  const int b0 = BlockAtCell(at.x, at.y, at.side);
  // A limit below 310 settles the matter, while a higher one can still be replaced further on. At
  // speed 500, limits of 400 at cell 3 and 350 at cell 6 give 350 at 6, but 300 at cell 3 stays
  // whatever follows.
  bool limitTaken = false;
  for (int n = 0; n < Parameters.ForseenDist;) {
    if (!InGrid(at.x, at.y)) return r;
    LayoutCell& c = GridCell(at.x, at.y);
    // The other train's speed becomes the limit to reach at its cell. stopFound stays 0, so
    // PlanHeadSpeed treats this as slowing down and not as a stop.
    if (int other = OtherTrainOn(at.x, at.y, at.side, train)) {
      r.stopDist = (signed char)(n);
      r.limit = TrainTable[other].speed;
      return r;
    }
    const ItineraryStep* step = nullptr;
    if (c.elementKind == EK_TURNOUT) {
      // When SwitchLeadsTo answers 0, the turnout is thrown to its other state, unless its exit
      // already leads back to this side or another train is on it.
      if (SwitchLeadsTo(at.x, at.y, at.side) == 0) {
        int exit = ExitOf(at);
        bool leadsBack = exit != NO_EXIT && LookupExit(at.x, at.y, exit) == at.side;
        if (!leadsBack && (c.trainA == 0 || c.trainA == train))
          SetSwitchIfFree(c.label, c.state == 1 ? 2 : 1, at.x, at.y);
      } else {
        if (!ItineraryStepAt(t, at, step)) return r;
        // Only 1 and 2 in the step are positions to set; with other values the turnout stays as it
        // is.
        if (step && (step->switchState == 1 || step->switchState == 2) && step->switchState != c.state)
          SetDevChecked(c.label, step->switchState, at.x, at.y);
      }
    }
    if (c.elementKind == EK_LEVEL_CROSSING && n <= Parameters.LCrossDetect) {
      r.crossingCell[0] = BYTE(at.x), r.crossingCell[1] = BYTE(at.y);
      r.crossingDist = (signed char)(n);
    }
    // The first labelled detector is kept and later ones are passed over.
    if (c.elementKind == EK_DETECTOR && c.label && r.detector == 0) {
      r.detector = c.label;
      r.detectorCell[0] = BYTE(at.x), r.detectorCell[1] = BYTE(at.y);
      r.detectorDist = BYTE(n);
    }
    const bool facing = c.elementKind == EK_SIGNAL && SignalFacesTravel(at.x, at.y, at.side);
    if (c.elementKind == EK_SIGNAL && !facing && r.opposite == 0) {
      r.opposite = c.label;
      r.oppositeCell[0] = BYTE(at.x), r.oppositeCell[1] = BYTE(at.y);
      r.oppositeDist = BYTE(n);
    }
    // Turnouts and crossings are left out, so speed limits and reversing stops are taken from the
    // other elements of a section.
    if (c.elementKind != EK_NONE && c.elementKind != EK_CROSSING && c.elementKind != EK_TURNOUT) {
      if (const SectionRecord* s = SectionAt(at)) {
        int limit = s->maxSpeed10 * 10;
        if (!limitTaken && limit < t.speed) {
          r.limit = SHORT(limit);
          r.stopDist = (signed char)(n);
          limitTaken = limit < 310;
        }
        if (!ItineraryStepAt(t, at, step)) return r;
        if (step && step->reversing) {
          WalkRecord end{};
          int d = WalkToSignal(train, at.x, at.y, at.side, end);
          // The stop counts only when the walk ends on the very cell named in the step and within
          // the look-ahead range.
          if (n + d <= Parameters.ForseenDist && end.x == step->stopX && end.y == step->stopY) {
            const LayoutCell& stop = GridCell(end.x, end.y);
            bool atBuffer = stop.elementKind == EK_END || stop.elementKind == EK_SIGNAL;
            r.stopCell[0] = BYTE(end.x), r.stopCell[1] = BYTE(end.y);
            // The distance is one cell shorter unless the stop cell is an end or a signal. With n
            // 4 and d 3 the train stops after 7 cells at a signal, else after 6.
            r.stopDist = r.endDist = (signed char)(n + d - (atBuffer ? 0 : 1));
            r.stopSide = BYTE(at.side);
            r.itiStop = 1;
            return r;
          }
        }
      }
    }
    int exit = ExitOf(at);
    if (facing && c.state == 2) {
      r.stopCell[0] = BYTE(at.x), r.stopCell[1] = BYTE(at.y);
      r.stopSignal = c.label;
      r.stopSide = exit == NO_EXIT ? BYTE(at.side) : ConnectionExit(c.elementType, 2, c.orientation, BYTE(exit));
      r.stopType = c.elementType;
      // The train stops one cell short of the signal: 5 cells away gives 4, while 0 and 1 both
      // give 0. stopDist is left alone, so a speed limit found earlier still applies.
      r.endDist = (signed char)(std::max(n, 1) - 1);
      r.stopFound = 1;
      return r;
    }
    if (exit == NO_EXIT || c.elementKind == EK_END || c.elementType == ET_EMPTY) {
      // At the start cell itself this gives -1, which makes PlanHeadSpeed halt at once.
      r.endDist = r.stopDist = (signed char)(n - 1);
      r.stopType = c.elementType;
      r.stopCell[0] = BYTE(at.x), r.stopCell[1] = BYTE(at.y);
      r.stopSide = BYTE(at.side);
      r.stopFound = 1;
      return r;
    }
    WalkRecord next;
    if (!FollowRail(at, next)) return r;
    at = next;
    ++n;
    int block = BlockAtCell(at.x, at.y, at.side);
    // Only the first block that differs from the starting one is kept. Cells without a block
    // answer -1 and are skipped.
    if (block >= 0 && block != b0 && r.block == -1) {
      r.block = SHORT(block);
      r.blockDist = BYTE(n);
    }
  }
  return r;
}

// Starts at the cell after the car. A signal facing the travel ends the walk whatever it shows,
// but stopFound is set only for state 2 or a track end. When nothing is met, stopDist is -1.
LookAheadResult FindSignalOrEndAhead(const CarRecord* car) {
  LookAheadResult r;
  if (!car) return r;
  WalkRecord at;
  auto stopAt = [&r](const WalkRecord& cell, int n, bool found) {
    r.stopDist = (signed char)(n);
    r.stopCell[0] = BYTE(cell.x), r.stopCell[1] = BYTE(cell.y);
    r.stopType = GridCell(cell.x, cell.y).elementType;
    r.stopFound = found;
    r.limit = found ? 0 : -1;
  };
  // With no way out of the car's own cell, the stop is right here at distance 0.
  if (!FollowRail(StartOf(car), at)) {
    stopAt(StartOf(car), 0, true);
    return r;
  }
  for (int n = 1; n < Parameters.ForseenDist; ++n) {
    const LayoutCell& c = GridCell(at.x, at.y);
    if (c.elementKind == EK_SIGNAL && SignalFacesTravel(at.x, at.y, at.side)) {
      stopAt(at, n, c.state == 2);
      return r;
    }
    if (IsEndOrEmpty(c)) {
      stopAt(at, n, true);
      return r;
    }
    WalkRecord next;
    if (!FollowRail(at, next)) {
      stopAt(at, n, true);
      return r;
    }
    at = next;
  }
  r.stopDist = -1;
  return r;
}

// Covers distances 0 to FOLLOWING_DISTANCE, hence the limit of one more. The visitor fills the
// result directly, so the answer of WalkAhead is not needed.
LookAheadResult FindTrainAhead(const CarRecord* car, int train) {
  LookAheadResult r;
  if (!car || !TrainTable) return r;
  WalkAhead(StartOf(car), FOLLOWING_DISTANCE + 1, -1, [&](const WalkRecord& at, int n) {
    const LayoutCell& c = GridCell(at.x, at.y);
    // A stop signal hides a train beyond it, because the signal already holds this one back.
    if (IsEndOrEmpty(c) || RedFacingSignal(at)) return -1;
    if (int other = OtherTrainOn(at.x, at.y, at.side, train)) {
      // In automatic mode a train standing on a signal cell is not reported as one to follow.
      if (c.elementKind == EK_SIGNAL && AutoMode && TrainTable[other].speed == 0) return -1;
      r.trainFound = 1;
      r.stopDist = (signed char)(n);
      r.limit = TrainTable[other].speed;
      return n;
    }
    return MORE;
  });
  return r;
}

int FindSwitchAhead(int train, FoundDevice& out) { return FindDeviceAhead(train, out, false); }

int FindSignalAhead(int train, FoundDevice& out) { return FindDeviceAhead(train, out, true); }

// Gives the cell where a run from here ends, with its exit side, and returns the cells walked.
// `out` stays untouched when the rail or grid runs out, so callers preset it.
int WalkToSignal(int, int x, int y, int side, WalkRecord& out) {
  WalkRecord at{x, y, side}, previous{x, y, side};
  for (int n = 0; n < 999; ++n) {
    if (!InGrid(at.x, at.y)) return n;
    const LayoutCell& c = GridCell(at.x, at.y);
    int exit = ExitOf(at);
    bool oneWay = c.elementKind == EK_SIGNAL || c.elementKind == EK_SEPARATOR;
    if (oneWay && SignalFacesTravel(at.x, at.y, at.side)) {
      out = WalkRecord{at.x, at.y, exit};
      return n;
    }
    // The run ends in the cell before a turnout, a crossing or a signal for the other direction.
    // Such a signal is ignored at n 0, or a train standing on one could not leave it.
    if (c.elementType == ET_CROSSING || c.elementKind == EK_TURNOUT || (oneWay && n > 0)) {
      out = WalkRecord{previous.x, previous.y, ExitOf(previous)};
      return n;
    }
    if (c.elementKind == EK_END) {
      // An end piece under the start is passed if it has an exit other than the entry side.
      if (n > 0 || exit == NO_EXIT || exit == at.side) {
        out = WalkRecord{at.x, at.y, exit == NO_EXIT ? OppositeSide(at.side) : exit};
        return n;
      }
    }
    if (c.elementType == ET_EMPTY) {
      out = WalkRecord{previous.x, previous.y, ExitOf(previous)};
      return n;
    }
    WalkRecord next;
    if (!FollowRail(at, next)) return n;
    previous = at;
    at = next;
  }
  return 999;
}

// Returns the distance, 0 for a detector under the car, -2 at the end of the track, -3 at a stop
// signal when asked to heed it, and -1 when nothing is found.
int FindDetectorAhead(const CarRecord* car, FoundDevice& out, BOOL stopAtRed) {
  if (!car) return -1;
  return WalkAhead(StartOf(car), Parameters.ForseenDist, -1, [&](const WalkRecord& at, int n) {
    const LayoutCell& c = GridCell(at.x, at.y);
    if (c.elementKind == EK_DETECTOR && c.label) {
      out = FoundDevice{at.x, at.y, c.label};
      return n;
    }
    if (IsEndOrEmpty(c)) return -2;
    if (stopAtRed && RedFacingSignal(at)) return -3;
    return MORE;
  });
}

// Codes: -10 bad start, -2 end or empty cell, -3 stop signal, -4 the new block's section is
// occupied by another train, -5 next cell held by another train or without a section, -1 nothing
// found in n cells.
int FindBlockAhead(int train, const WalkRecord& position, FoundBlock& out, int n, BOOL stopAtRed) {
  if (!InsideUsedGrid(position.x, position.y) || position.side < 0 || position.side > 3) return -10;
  const int b0 = BlockAtCell(position.x, position.y, position.side);
  WalkRecord at = position;
  for (int d = 0; d < n; ++d) {
    const LayoutCell& c = GridCell(at.x, at.y);
    if (IsEndOrEmpty(c)) return -2;
    if (stopAtRed && RedFacingSignal(at)) return -3;
    const SectionRecord* s = SectionAt(at);
    if (s && s->electricBlock >= 0 && s->electricBlock != b0) {
      if (s->occupiedBy && s->occupiedBy != train) return -4;
      out = FoundBlock{at.x, at.y, s->electricBlock, at.side};
      return d;
    }
    WalkRecord next;
    if (!FollowRail(at, next)) return -1;
    // The next cell is tested before stepping on, so the starting cell is not checked for another
    // train.
    if (OtherTrainOn(next.x, next.y, next.side, train) || !SectionAt(next)) return -5;
    at = next;
  }
  return -1;
}

// Takes the lowest section limit under the head and the carsBehind vehicles after it, or -1 if
// none is set. Limits are stored in tens, so 30 means 300, and 0 means no limit.
int MinSpeedLimitUnderTrain(int train) {
  const CarRecord* car = HeadOf(train);
  int lowest = 1024;
  for (int i = 0; car && i <= TrainTable[train].carsBehind; ++i) {
    WalkAhead(StartOf(car), Parameters.ForseenDist, -1, [&](const WalkRecord& at, int) {
      BYTE k = GridCell(at.x, at.y).elementKind;
      bool counted = k == EK_TRACK || k == EK_SIGNAL || k == EK_CROSSING_SHARED || k == EK_DOUBLE_CURVE ||
                     k == EK_SEPARATOR || k == EK_LEVEL_CROSSING || k == EK_DETECTOR;
      // A vehicle on a turnout or plain crossing takes its limit from the first counted cell
      // further along.
      if (!counted) return MORE;
      if (const SectionRecord* s = SectionAt(at))
        if (s->maxSpeed10) lowest = std::min(lowest, s->maxSpeed10 * 10);
      return 0;
    });
    car = car->next >= 0 && car->next < CAR_LIST_SIZE ? &CarList[car->next] : nullptr;
  }
  return lowest < 1024 ? lowest : -1;
}

int BlockAtCell(int x, int y, int side) {
  const SectionRecord* s = GetSectRec(GetCellSect(x, y, side));
  return s ? s->electricBlock : -1;
}

int BlockUnderHead(int train) {
  const CarRecord* head = HeadOf(train);
  return head ? BlockAtCell(head->x, head->y, head->entrySide) : -1;
}

// Looks past turnouts and crossings for the section that follows and returns its limit. Three in a
// row are crossed; a fourth, a broken rail or an unknown section gives 50.
int SpeedLimitAhead(int section, int x, int y, int side) {
  WalkRecord at{x, y, side};
  for (int crossed = 0; InGrid(at.x, at.y);) {
    BYTE k = GridCell(at.x, at.y).elementKind;
    if (k != EK_TURNOUT && k != EK_CROSSING) break;
    WalkRecord next;
    if (!FollowRail(at, next) || ++crossed == 4) return 50;
    at = next;
    section = GetCellSect(at.x, at.y, at.side);
    if (!GetSectRec(section)) return 50;
  }
  const SectionRecord* s = GetSectRec(section);
  return s ? s->maxSpeed10 * 10 : 50;
}
