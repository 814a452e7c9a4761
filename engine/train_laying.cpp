// Laying trains: the walk back from the head, the vehicles laid on it, the
// chain's order and the cells' lengths.
#include "engine/train_laying.h"

#include <cstdio>

#include "engine/engine_hooks.h"
#include "engine/reservation.h"
#include "engine/speed_commands.h"
#include "engine/train_commands.h"
#include "engine/trains.h"
#include "model/layout_file.h"
#include "model/roster.h"
#include "model/topology.h"
#include "resources/ids.h"
#include "ui/commands.h"

// The report of the latest laying, reset at the start of each LayTrainCars. An x of -1 means no
// cell has been named as the cause, and 255 stands for no state.
LayingState Laying{-1, -1, 255, FALSE, FALSE, FALSE};

namespace {

// Each walked cell takes at most one vehicle, so a train of more than 64 vehicles ends as
// LAY_NO_ROOM however much track there is.
constexpr int WALK_CELLS = 64;
// The distance from one vehicle to the next in sub-steps, which is also the length of a straight
// cell.
constexpr int VEHICLE_STEPS = 20;

// One cell of the walk back from the head. `copy` is the cell as it was before the walk or the
// laying changed it, and is what the end of LayTrainCars restores from.
struct WalkCell {
  int x;
  int y;
  int entry;  // the side a car running forward enters by
  int exit;
  LayoutCell copy;
};

bool IsTurnout(const LayoutCell& c) { return c.elementKind == EK_TURNOUT; }

void Fail(int x, int y) {
  // Only the first cell is kept, since later trouble may merely follow from it. The state is read
  // as it stands now, so for a turnout just thrown it is the thrown position.
  if (Laying.x < 0) Laying.x = x, Laying.y = y, Laying.state = GridCell(x, y).state;
}

// The other position of a turnout.
BYTE Thrown(BYTE state) { return state == 2 ? 1 : 2; }

}  // namespace

// Sides are numbered round the cell, so an odd difference means neighbouring sides: a track
// cutting the corner, about 14 long where a straight one is 20. Sides 1 and 3 give 20, sides 0 and
// 1 give 14. An unknown (negative) side counts as straight.
int CellStepCount(int entrySide, int exitSide) {
  if (entrySide < 0 || exitSide < 0) return 20;
  return ((entrySide - exitSide) & 1) ? 14 : 20;
}

// Turns the links round in place, so cars 5, 6, 7 become 7, 6, 5 with headCar = 7. Positions and
// sides stay as they are; the caller has to lay the train again. A second call restores the first
// order.
int ReverseCarList(int train) {
  if (!TrainTable || !CarList || train < 1 || train > MAX_TRAINS) return -1;
  TrainRecord& t = TrainTable[train];
  int previous = -1, car = t.headCar;
  // lengthCells must match the chain: cars beyond that count would no longer be linked to the
  // train.
  for (int k = 0; k < t.lengthCells && car >= 0 && car < CAR_LIST_SIZE; k++) {
    int next = CarList[car].next;
    CarList[car].next = SHORT(previous);
    previous = car;
    car = next;
  }
  if (previous >= 0) t.headCar = SHORT(previous);
  return t.headCar;
}

// Lays the whole train with its head at (x, y), entered by `side`. It first walks back along the
// track to collect enough cells, throwing turnouts for the trial where needed, then puts the
// vehicles on those cells, and finally restores the turnouts. On failure the cells return to their
// former contents but the car records do not, so the caller must restore the cars or take the
// train off.
int LayTrainCars(int x, int y, int train, int subStep, int side, BOOL route) {
  Laying = LayingState{-1, -1, 255, FALSE, FALSE, FALSE};
  if (side < 0 || side > 3 || train < 1 || train > MAX_TRAINS || subStep < 0 || !TrainTable || !CarList ||
      !InsideUsedGrid(x, y))
    return LAY_NO_WAY;
  TrainRecord& t = TrainTable[train];
  if (ManualMode) {
    route = FALSE;
    t.itinerary = -1;
  }
  // The chain, ended at its last vehicle.
  int count = 0, last = -1;
  // The chain is the head plus carsBehind cars. If the links end sooner, both length fields are
  // corrected to the number really found.
  for (int car = t.headCar; car >= 0 && car < CAR_LIST_SIZE && count <= t.carsBehind; car = CarList[car].next)
    last = car, ++count;
  if (count == 0) return LAY_NO_WAY;
  CarList[last].next = -1;
  t.carsBehind = BYTE(count - 1);
  t.lengthCells = BYTE(count);
  int exit = LookupExit(x, y, side);
  if (exit < 0 || exit > 3) return LAY_NO_WAY;

  bool noWay = false, held = false, forIti = false, moved = false, outside = false, wrong = false, noRoom = false;
  static WalkCell walk[WALK_CELLS];  // the laying runs on one thread at a time
  int cells = 0;
  walk[cells++] = WalkCell{x, y, side, exit, GridCell(x, y)};
  const int needed = count * VEHICLE_STEPS;
  // Three vehicles need 60 steps. With the head at sub-step 15 the sum opens at 25, and two
  // straight cells bring it to 65, which ends the walk.
  int found = subStep + 10;
  while (found < needed && cells < WALK_CELLS) {
    const WalkCell& from = walk[cells - 1];
    WalkRecord r;
    // A raw step: a turnout set against the walk is looked at below.
    if (!NextCellRaw(WalkRecord{from.x, from.y, from.entry}, r) || !InsideUsedGrid(r.x, r.y)) break;
    LayoutCell& c = GridCell(r.x, r.y);
    if (c.elementType == ET_EMPTY) break;
    const LayoutCell copy = c;
    // The cell behind is not on the itinerary. Either the turnout just walked over points the
    // wrong way, or the train really reaches beyond the route.
    if (route && c.routeMark == 255) {
      WalkCell& left = walk[cells - 1];
      LayoutCell& turnout = GridCell(left.x, left.y);
      // The head's own cell is never thrown here, and a turnout is tried only while it still has
      // its first state; without that test the walk could throw it to and fro for ever.
      if (cells > 1 && IsTurnout(turnout) && turnout.state == left.copy.state) {
        // The itinerary runs through the turnout's other way: thrown for the walk.
        found -= CellStepCount(left.entry, left.exit);
        turnout.state = Thrown(turnout.state);
        const int entry = LookupExit(left.x, left.y, left.exit);
        WalkRecord other;
        if (entry < 0 || entry > 3 || LookupExit(left.x, left.y, entry) != left.exit ||
            !NextCellChecked(WalkRecord{left.x, left.y, entry}, other) || !InsideUsedGrid(other.x, other.y) ||
            GridCell(other.x, other.y).routeMark == 255) {
          forIti = true;
          Fail(left.x, left.y);
          break;
        }
        left.entry = entry;
        found += CellStepCount(left.entry, left.exit);
        // The same cell now leads out by another side, so the step back is taken again from it.
        continue;
      }
      outside = true;
      Fail(r.x, r.y);
    }
    int back = LookupExit(r.x, r.y, r.side);  // the car's entry side, seen walking back
    // The track must join both sides in both directions. A turnout may give an exit for a branch
    // it is not set for, but the way back then leads elsewhere.
    const bool leads = back >= 0 && back <= 3 && LookupExit(r.x, r.y, back) == r.side;
    if (!IsTurnout(c) && (back < 0 || back > 3)) break;
    if (IsTurnout(c) && !leads) {
      // A turnout reached from a branch it is not set for.
      c.state = Thrown(c.state);
      back = LookupExit(r.x, r.y, r.side);
      if (back < 0 || back > 3 || LookupExit(r.x, r.y, back) != r.side) {
        wrong = true;
        Fail(r.x, r.y);
        // This cell never enters the walk list, so the restoring loop at the end would miss it.
        c = copy;
        break;
      }
      // The walk goes on past this turnout, but the laying will still fail: the flag alone rules
      // out LAY_DONE, and the turnout gets its old position back.
      moved = true;
      Fail(r.x, r.y);
    }
    walk[cells++] = WalkCell{r.x, r.y, back, r.side, copy};
    found += CellStepCount(back, r.side);
  }

  // Lay the vehicles.
  auto heldByOther = [&](int cx, int cy, int s) {
    // A holder byte counts only for another train that is placed; one left by an unplaced train
    // does not block the laying.
    int h = GetCellDirByte(cx, cy, s);
    return h > 0 && h != train && h <= MAX_TRAINS && TrainPlaced(TrainTable[h]);
  };
  CarRecord* car = &CarList[t.headCar];
  car->x = (signed char)(x), car->y = (signed char)(y);
  car->subStep = (signed char)(subStep);
  car->entrySide = (signed char)(side);
  car->exitSide = (signed char)(exit);
  car->sectionId = SHORT(GetCellSect(x, y, side));
  t.grade = 0, t.onGrade = 0;
  if (heldByOther(x, y, side)) held = true;
  else SetCellDirByte(x, y, side, BYTE(train));
  // `running` is the sub-step of the vehicle due next. Vehicles stand 20 steps apart, so it stays
  // the same from one straight cell to the next.
  int vehicle = car->next, running = subStep;
  for (int i = 1; i < cells && vehicle >= 0 && !held; ++i) {
    const WalkCell& w = walk[i];
    if (GridCell(w.x, w.y).elementType == ET_EMPTY) {
      noRoom = true;
      break;
    }
    if (heldByOther(w.x, w.y, w.entry)) {
      held = true;
      Fail(w.x, w.y);
      break;
    }
    // Written before the test for a short cell, so a corner cell between two vehicles is held too
    // although no vehicle has its position there.
    SetCellDirByte(w.x, w.y, w.entry, BYTE(train));
    if (CellStepCount(w.entry, w.exit) == 14) {
      // A corner cell is 6 steps short. From sub-step 10 the next vehicle stands at 4 in it. From
      // sub-step 4 it falls beyond the corner, so the cell is passed and the vehicle stands at 18
      // in the following straight cell.
      if (running < 6) {
        running += 14;
        continue;
      }
      running -= 6;
    }
    CarRecord& v = CarList[vehicle];
    v.x = (signed char)(w.x), v.y = (signed char)(w.y);
    v.subStep = (signed char)(running);
    v.entrySide = (signed char)(w.entry);
    v.exitSide = (signed char)(w.exit);
    v.sectionId = SHORT(GetCellSect(w.x, w.y, w.entry));
    vehicle = v.next;
  }
  // The walk ran out of cells before the chain ran out of vehicles.
  if (vehicle >= 0 && !held) noRoom = true;
  (void)noWay;
  Laying.switchForIti = forIti, Laying.switchMoved = moved, Laying.switchWrong = wrong;
  // Several causes may hold at once and only the first in this order is reported; another train in
  // the way comes before any turnout trouble.
  int result = held ? LAY_TRAIN_HERE
             : forIti ? LAY_SWITCH_FOR_ITI
             : moved ? LAY_SWITCH_MOVED
             : outside ? LAY_OUTSIDE_ITI
             : wrong ? LAY_SWITCH_WRONG
             : noRoom ? LAY_NO_ROOM
             : LAY_DONE;
  // Every cell the walk touched as it was: the turnouts thrown for the walk
  // and, after a failure, the holder bytes too.
  for (int i = cells - 1; i >= 0; --i) {
    // The list is gone through backwards because a loop of track may put the same cell in it
    // twice: the earliest copy, the one from before any change, is then written last and stays.
    LayoutCell& c = GridCell(walk[i].x, walk[i].y);
    if (result != LAY_DONE) {
      c = walk[i].copy;
    } else {
      c.state = walk[i].copy.state;
    }
  }
  return result;
}

// Answers 0 where there is nothing to tell the user: success and a cancelled drop.
UINT PlaceErrorText(int code) {
  switch (code) {
    case LAY_DONE: case LAY_CANCEL: return 0;
    case LAY_NO_ROOM: return IDS_NO_ROOM;
    case LAY_SWITCH_MOVED: return IDS_SWITCH_UNDER_TRAIN;
    case LAY_OUTSIDE_ITI: return IDS_PARTLY_OUTSIDE_ITI;
    case LAY_SWITCH_FOR_ITI: return IDS_SWITCH_FOR_ITI;
    case LAY_TRAIN_HERE: return IDS_TRAIN_ALREADY_HERE;
    default: return IDS_CANNOT_SET_TRAIN;
  }
}

void ShowPlaceError(int code) {
  // -8 is the callers' cancel; one that shows it anyway gets string 176.
  const UINT id = code == LAY_CANCEL ? IDS_CANNOT_SET_TRAIN : PlaceErrorText(code);
  if (!id) return;
  char text[256];
  // Without the string the box shows the bare identifier, so that a failure is never silent.
  if (Hooks.LoadText(id, text, sizeof text) <= 0) std::snprintf(text, sizeof text, "%u", id);
  Hooks.MsgBoxText(text, TRUE);
}

// Searches the whole grid instead of following the cars, because a passed corner cell carries the
// train's number without any car having its position there.
void ClearTrainOccupancy(int train) {
  for (int x = 0; x < GridWidth; ++x)
    for (int y = 0; y < GridHeight; ++y) {
      LayoutCell& c = GridCell(x, y);
      if (c.trainA == train) c.trainA = 0;
      if (c.trainB == train) c.trainB = 0;
    }
}

// The train's running fields as a newly placed train has them.
static void InitPlacedTrain(TrainRecord& t) {
  t.moveTime = 0;
  t.speed = t.targetSpeed = t.entrySpeed = t.effectiveLimit = t.ramp = 0;
  // Clears the flag only. The cars must already be in unreversed order, or the flag and the chain
  // disagree from here on.
  t.reversed = 0;
  t.placed = 1;
  // The train's time starts now, so the wait before the placing does not count as time to move.
  t.lastMoveTime = timeGetTime();
  t.conflictSection = 0;
  t.expectedDetector = 0;
  t.expectedBlock = -1;
  t.speedLimit = 320;
  t.runFlags &= BYTE(~RUN_STOP_SERVED);
  t.routeSet = 0, t.waitSectionLabel = 0, t.waitEvent = 0, t.waitFlags = 0, t.waitUntil = 0, t.spareTime = 0;
  t.crossingCountA = t.crossingCountB = 0;
  t.crossingCellA[0] = t.crossingCellA[1] = t.crossingCellB[0] = t.crossingCellB[1] = 0;
  t.resetCountA = t.resetCountB = 0;
  t.resetCellA[0] = t.resetCellA[1] = t.resetCellB[0] = t.resetCellB[1] = 0;
  t.lastSection = -1;
  for (int i = 0; i < TAIL_SLOTS; ++i) t.tailSections[i] = 0, t.tailCountdown[i] = 0;
  t.cmdFlags &= BYTE(~(CMD_PLACED_CLEAR | CMD_RESEND_STOP | CMD_SEND_DIRECTION));
  t.grade = 0, t.onGrade = 0;
}

// Takes the train off the layout: no vehicle on a cell, no holder byte, no section.
static void TakeOffLayout(int train) {
  TrainRecord& t = TrainTable[train];
  int k = 0;
  for (int car = t.headCar; car >= 0 && car < CAR_LIST_SIZE && k <= t.carsBehind; car = CarList[car].next, ++k) {
    CarRecord& c = CarList[car];
    // Cuts the chain after the last counted car, which also ends this loop.
    if (k == t.carsBehind) c.next = -1;
    c.x = c.y = 0, c.subStep = 0, c.entrySide = -1, c.sectionId = 0;
  }
  t.placed = 0, t.lastMoveTime = 0, t.grade = 0, t.sectionId = 0;
  ClearTrainSections(train);
  ClearTrainOccupancy(train);
}

// Turns a drop point in layout pixels into a head cell, entry side and sub-step, then lays the
// train there. The train is taken off first, so every failure after that point leaves it off the
// layout. On success it stands with speed 0 and an open throttle.
int PlaceTrainAt(HWND window, int px, int py, int train, int direction, BOOL route) {
  Hooks.WaitPumping(60);
  if (!CarList || !TrainTable) return 0;
  if (train < 1 || train > MAX_TRAINS || direction < 0 || direction > 3) return LAY_NO_WAY;
  TrainRecord& t = TrainTable[train];
  if (t.headCar < 0) return LAY_NO_WAY;
  TakeOffLayout(train);
  if (window) UpdateWindow(window);
  int x = px / 20, y = py / 20;
  // Tested on the pixels, because division rounds towards zero: -1 / 20 is 0 and would pass for
  // the first cell.
  if (px < 0 || py < 0) return LAY_CANCEL;  // a drag ended off the layout
  if (!InsideUsedGrid(x, y) || GridCell(x, y).elementType == ET_EMPTY) return LAY_CANCEL;
  // Step in the drag direction to a cell that lets the train through.
  const int dx = SideDX[(direction + 1) & 3], dy = SideDY[(direction + 1) & 3];
  // `steps` counts the cells passed in the drag direction before one lets the train through; the
  // walk below goes back as many.
  int sx = x, sy = y, steps = 0, exit = -1;
  for (; steps <= t.lengthCells; ++steps) {
    if (!InsideUsedGrid(sx, sy) || GridCell(sx, sy).elementType == ET_EMPTY) return LAY_SWITCH_WRONG;
    exit = GetExitDir(sx, sy, direction);
    // -2 ends the search at once, while other negative answers let it try the next cell, up to the
    // train's length.
    if (exit == -2) return LAY_NO_WAY;
    if (exit >= 0 && exit <= 3) break;
    sx += dx, sy += dy;
  }
  if (exit < 0 || exit > 3) return LAY_SWITCH_WRONG;
  // The side a train that runs against the drag enters by.
  int side = exit;
  WalkRecord at{sx, sy, side};
  // Follows the rail back towards the drop point, so the head ends near where the user let go even
  // if the rail bends.
  for (int i = 0; i < steps; ++i) {
    WalkRecord next;
    if (!FollowRail(at, next)) return LAY_TRAIN_HERE;
    at = next;
  }
  // Measured from the cell that let the train through, not from the drop cell, so after some steps
  // it can lie outside 0 to 19; the limits below deal with that.
  const int r = (direction == 0 || direction == 2) ? px - 20 * sx : py - 20 * sy;
  const int cellExit = LookupExit(at.x, at.y, at.side);
  int subStep;
  switch (direction) {
    // The head enters by the side the drag points to. Dragging right it comes in from the right
    // edge, so pixel 85 in cell 4 (r = 5) gives sub-step 14.
    case 0: subStep = 19 - r; break;
    case 1: subStep = cellExit == 2 ? 19 - r : cellExit == 0 ? 20 - r : -1; break;
    default: subStep = r; break;
  }
  const int length = CellStepCount(at.side, cellExit);
  // The last sub-step is 19 in a straight cell and 13 in a corner. With px = 85 but the passable
  // cell at 6, r is -35 and the sub-step 54, which becomes 19.
  if (subStep > length - 1) subStep = length - 1;
  if (subStep < 0) subStep = 0;
  InitPlacedTrain(t);
  const int result = LayTrainCars(at.x, at.y, train, subStep, at.side, route);
  if (result < 0) {
    // Left off the layout, as a failure leaves it.
    TakeOffLayout(train);
    return result;
  }
  LayoutModified = 1;
  RemarkTrainSections(train);
  if (SectionRecord* s = GetSectRec(GetTrainSect(train))) {
    const CarRecord& head = CarList[t.headCar];
    OrientSectionFrom(*s, head.x, head.y, head.entrySide);
  }
  Hooks.DrawTrain(train);
  SetTrainSpeed(train, 0);
  Hooks.OpenThrottle(train);
  char text[128];
  if (Hooks.LoadText(IDS_USE_THROTTLE, text, sizeof text) > 0) Hooks.ShowPopHint(text);
  return LAY_DONE;
}

// Brings a train in line with the layout as it is now: its speed goes to the throttle and its
// holder bytes are written again. Answers 1 if the train still stands, 0 if it is not placed or
// had to be removed.
int CheckPlacedTrain(int train) {
  if (train < 1 || train > MAX_TRAINS || !TrainTable || !CarList) return 0;
  TrainRecord& t = TrainTable[train];
  if (!TrainPlaced(t)) {
    Hooks.CloseThrottle(train, FALSE);
    return 0;
  }
  Hooks.PostThrottleSpeed(train, t.speed);
  int k = 0;
  for (int car = t.headCar; car >= 0 && car < CAR_LIST_SIZE && k <= t.carsBehind; car = CarList[car].next, ++k) {
    const CarRecord& c = CarList[car];
    if (!InsideUsedGrid(c.x, c.y)) continue;
    if (GridCell(c.x, c.y).elementType == ET_EMPTY) {
      const CarRecord& head = CarList[t.headCar];
      // The track under this car is gone, so the whole train is laid again from its head. That
      // also writes the holder bytes, which is why success returns at once.
      const int result = LayTrainCars(head.x, head.y, train, head.subStep, head.entrySide, FALSE);
      if (result == LAY_DONE) return 1;
      ShowPlaceError(result);
      RemoveTrain(Hooks.mainWindow, train);
      Hooks.CloseThrottle(train, TRUE);
      return 0;
    }
    SetCellDirByte(c.x, c.y, c.entrySide, BYTE(train));
  }
  return 1;
}

// Lays the train again from where its head stands, for instance after a change of route or track.
// Answers 1 also when there is nothing to lay, so 0 for a valid train means it has just been taken
// off.
int ReplaceTrainAtHead(int train, BOOL walkRoute, BOOL route) {
  if (!CarList || !TrainTable) return 0;
  if (train < 1 || train > MAX_TRAINS) return 0;
  TrainRecord& t = TrainTable[train];
  if (!TrainPlaced(t) || t.headCar < 0) return 1;
  // A copy, because the laying writes to the head's record while it works.
  const CarRecord head = CarList[t.headCar];
  // Position (0, 0) is what taking a train off leaves in its cars, so it counts as no position.
  if (head.x == 0 && head.y == 0) return 1;
  const int result = LayTrainCars(head.x, head.y, train, head.subStep, head.entrySide, route);
  if (result != LAY_DONE) {
    // A train that cannot be laid again is taken off the layout, not left half laid.
    TakeOffLayout(train);
    return 0;
  }
  RemarkTrainSections(train);
  if (TrainsRunning && walkRoute) WalkRouteAhead(train);
  return 1;
}

// Looks for a car that faces away from the one in front of it, which shows the chain folded back
// on itself. Only then are the cars reloaded and laid again from the head's cell in the opposite
// direction; a sound train is left untouched.
void RepairTrainCars(int train) {
  if (train < 1 || train > MAX_TRAINS || !TrainTable || !CarList) return;
  TrainRecord& t = TrainTable[train];
  if (!TrainPlaced(t) || t.headCar < 0) return;
  const CarRecord* previous = &CarList[t.headCar];
  bool folded = false;
  int k = 0;
  for (int car = previous->next; car >= 0 && car < CAR_LIST_SIZE && k < t.carsBehind; car = CarList[car].next, ++k) {
    const CarRecord& c = CarList[car];
    WalkRecord behind, ahead;
    const bool backIsPrevious = NextCellChecked(WalkRecord{c.x, c.y, c.entrySide}, behind) &&
                                behind.x == previous->x && behind.y == previous->y;
    const bool aheadIsPrevious = c.exitSide >= 0 && NextCellChecked(WalkRecord{c.x, c.y, c.exitSide}, ahead) &&
                                 ahead.x == previous->x && ahead.y == previous->y;
    // The car in front should lie beyond this car's exit side. Finding it only beyond the entry
    // side proves the fold. Cars with a passed corner cell between them match neither side and are
    // not taken for a fold.
    if (backIsPrevious && !aheadIsPrevious) {
      folded = true;
      break;
    }
    previous = &c;
  }
  if (!folded) return;
  // Kept because ReverseTrain replaces the target speed with the throttle's setting or 0, and a
  // repair should not change how the train runs.
  const SHORT target = t.targetSpeed, limit = t.effectiveLimit;
  const CarRecord head = CarList[t.headCar];
  ClearTrainOccupancy(train);
  ReloadTrainCars(train);
  const int length = CellStepCount(head.entrySide, head.exitSide);
  const int subStep = length - head.subStep < 0 ? 0 : length - head.subStep;
  if (LayTrainCars(head.x, head.y, train, subStep, head.exitSide, FALSE) == LAY_DONE && t.reversed) {
    // Cleared first because ReverseTrain flips the flag: the reloaded chain is turned round and
    // the flag ends at 1 again, matching it.
    t.reversed = 0;
    ReverseTrain(train, FALSE, FALSE, TRUE);
  }
  t.targetSpeed = target, t.effectiveLimit = limit;
}
