/*
 * Plans the stretch a train may run into and records it in the sections' reservedBy, reservedBy2
 * and occupiedBy, setting signals and turnouts on the way. ReserveRoute turns the train's own
 * section so that end B is the leaving end, collects the following ones through NextRouteSection
 * and ends at a stop, dead end, reversal or signal far enough ahead; Commit then writes the
 * result. Orientation comes first because exit signals, dead ends and strict itinerary matches are
 * read from the ends. WalkRouteAhead reserves along the signals as they stand, and FreeSection
 * gives a section back.
 */
#include "engine/reservation.h"

#include <algorithm>
#include <atomic>

#include "display/itineraries.h"
#include "engine/devices.h"
#include "engine/itinerary_run.h"
#include "engine/lookahead.h"
#include "model/config.h"
#include "model/tables.h"
#include "ui/commands.h"

namespace {

// Held for the length of one ReserveRouteAhead call; a second call that finds it set gives up
// instead of waiting.
std::atomic<bool> ReserveBusy{false};

bool InGrid(int x, int y) { return x >= 0 && y >= 0 && x < GRID_COLUMNS && y < GRID_ROWS; }

int ControlMode(const LayoutCell& c) { return c.controlFlags & CONTROL_MODE_MASK; }

bool SemiAutoRunning() { return AutoMode && Parameters.SemiAuto; }

// Section numbers start at 1 and 0 means none, so the pointer must point into SectionTable.
int SectionNumberOf(const SectionRecord* s) { return s ? int(s - SectionTable) + 1 : 0; }

const ItineraryStep* StepAt(const ItineraryRecord* iti, int step) {
  return iti && step >= 0 && step < iti->stepCount ? &ItiSteps(const_cast<ItineraryRecord*>(iti))[step] : nullptr;
}

// `off` separates a section that is not on the itinerary from one that is but has no stop; both
// return false.
bool StepOnSectionHasStop(const TrainRecord& t, int sectionNo, bool& off) {
  off = false;
  const ItineraryRecord* iti = TrainItinerary(t);
  if (!iti) return false;
  int step = FindItiStep(iti, sectionNo, t.itiStep, FALSE);
  if (step < 0 || step > ITI_LAST_STEP) {
    off = true;
    return false;
  }
  return StepHasStop(*StepAt(iti, step));
}

// Very short and very long trains are planned as 8 and 24 cells: a length of 3 counts as 8, one of
// 30 as 24.
int LengthForRoute(const TrainRecord& t) { return std::clamp(int(t.lengthCells), 8, 24); }

// Walking back from a blockage: a dead end is the stop, or the first exit
// signal met, which turns red.
bool StopsHere(SectionRecord* s, bool signal, int x, int y) {
  if (SectionIsDeadEnd(s)) return true;
  if (!signal) return false;
  SetDevChecked(GridCell(x, y).label, 2, x, y);
  return true;
}

// The sections behind the blockage: the farthest exit signal red, the
// nearer ones green unless the train pauses there. Nothing is reserved.
void BackOff(int train, RouteEntry* route, int n) {
  const TrainRecord& t = TrainTable[train];
  bool stopFound = false;
  // Going from the blockage back to the train makes the first signal found the farthest one.
  for (int j = n - 1; j >= 0; --j) {
    SectionRecord* s = route[j].section;
    int x, y;
    bool signal = GetExitSignal(s, x, y) != 0;
    if (!stopFound) {
      stopFound = StopsHere(s, signal, x, y);
      continue;
    }
    if (!signal) continue;
    bool off = false;
    bool pauses = t.itinerary >= 0 && StepOnSectionHasStop(t, route[j].number, off);
    // The itinerary no longer covers this section, so the train leaves it and the remaining
    // signals keep their state.
    if (off) {
      DetachFromItinerary(train);
      return;
    }
    if (!pauses) SetDevChecked(GridCell(x, y).label, 1, x, y);
  }
}

// A second holder ahead (a deadlock partner): the route stops at the
// farthest exit signal before it. Answers true when the call ends.
bool HoldBeforePartner(int train, RouteEntry* route, int n) {
  TrainRecord& t = TrainTable[train];
  int stopPosition = -1;
  for (int j = n - 1; j >= 0; --j) {
    SectionRecord* s = route[j].section;
    int x, y;
    bool signal = GetExitSignal(s, x, y) != 0;
    if (stopPosition < 0) {
      if (StopsHere(s, signal, x, y)) stopPosition = j;
      continue;
    }
    if (!signal) continue;
    stopPosition = 0;
    bool off = false;
    bool pauses = t.itinerary >= 0 && StepOnSectionHasStop(t, route[j].number, off);
    if (!pauses) SetDevChecked(GridCell(x, y).label, 1, x, y);
    s->reservedBy = BYTE(train);
  }
  if (stopPosition >= 0) {
    t.conflictSection = WORD(route[n].number);
    // Old reservations go before the kept part of the route is marked again below, otherwise
    // sections beyond the stop would remain held.
    ClearForeignReservations(train);
    for (int j = 0; j <= stopPosition; ++j) {
      route[j].section->reservedBy = route[j].section->occupiedBy = BYTE(train);
      route[j].section->reservedBy2 = 0;
    }
    return true;
  }
  // No place to stop was found, so only the train's own section is claimed and the caller goes on
  // planning.
  route[0].section->reservedBy = route[0].section->occupiedBy = BYTE(train);
  return false;
}

// Reserves route[0] to route[k], then opens the exit signals before the last section. The signal
// of route[k] is where the train must stop and is not touched, nor is one at redX, redY; -1 there
// excludes none.
void Commit(int train, RouteEntry* route, int k, int redX, int redY) {
  CommitRouteSections(train, route, k);
  for (int j = 0; j < k; ++j) {
    int x, y;
    if (!GetExitSignal(route[j].section, x, y) || (x == redX && y == redY)) continue;
    LayoutCell& c = GridCell(x, y);
    if (c.state == 1 || ControlMode(c) < 2) continue;
    // In semi-automatic running a signal with the manual mark is left for the operator to open.
    if (SemiAutoRunning() && (c.controlFlags & CONTROL_MANUAL_MARK)) continue;
    SetDevState(c.label, 1, x, y);
  }
}

// The next section of the route: from the itinerary's successor step, or
// along the present turnout positions. Answers false when there is none;
// `missing` tells a step or joint without a section record.
bool NextRouteSection(const TrainRecord& t, const RouteEntry& previous, RouteEntry& next, bool& reversalHere,
                      bool& missing) {
  missing = false;
  reversalHere = false;
  const ItineraryRecord* iti = TrainItinerary(t);
  if (iti && t.itinerary >= 0) {
    // The reversal is read from the step directly after the previous one, while the route itself
    // goes on with the successor that may follow a link.
    int plain = PlainSuccessor(iti, previous.step);
    if (const ItineraryStep* p = StepAt(iti, plain)) reversalHere = ReversesAtExit(*p);
    int step = StepSuccessor(iti, previous.step);
    const ItineraryStep* s = StepAt(iti, step);
    SectionRecord* rec = s ? GetSectRec(s->sectionId) : nullptr;
    if (!rec) {
      missing = true;
      return false;
    }
    // The step knows by which end it enters, so its ends replace the stored ones in the section
    // record.
    OrientSectionFromStep(*rec, *s);
    next = RouteEntry{s->sectionId, rec, step};
    return true;
  }
  WalkRecord cell;
  int number = NextRecPos(previous.section, cell);
  if (number < 1) return false;
  SectionRecord* rec = GetSectRec(number);
  if (!rec) {
    missing = true;
    return false;
  }
  OrientSectionFrom(*rec, cell.x, cell.y, cell.side);
  next = RouteEntry{number, rec, -1};
  return true;
}

}  // namespace

// Returns null for a record without steps, so callers holding a pointer can rely on step 0 being
// there.
ItineraryRecord* TrainItinerary(const TrainRecord& t) {
  if (!ItineraryTable || t.itinerary < 0 || t.itinerary >= MAX_ITINERARIES) return nullptr;
  ItineraryRecord* iti = ItineraryTable[int(t.itinerary)];
  return iti && iti->stepCount > 0 ? iti : nullptr;
}

// Steps run in a ring: with 5 steps, 4 is followed by 0. A negative step also gives 0.
int PlainSuccessor(const ItineraryRecord* iti, int step) {
  int n = iti->stepCount;
  return step + 1 >= n || step < 0 ? 0 : step + 1;
}

// The link is read from the following step, not from the present one. With 5 steps, step 1 leads
// to 2; if step 2 links to 4, the answer is 4, and if it links to 9, the link is ignored and 2
// remains.
int StepSuccessor(const ItineraryRecord* iti, int step) {
  int next = PlainSuccessor(iti, step);
  WORD link = StepAt(iti, next)->nextStep;
  // A link outside the record counts as none.
  return link != ITI_NO_LINK && link < iti->stepCount ? link : next;
}

bool ReversesAtExit(const ItineraryStep& s) { return s.reversing == 1 && s.stopX == s.exitX && s.stopY == s.exitY; }

bool StepHasStop(const ItineraryStep& s) { return s.pauseMs || s.waitSectionLabel || s.waitEvent; }

const CarRecord* TrainHead(int train) {
  if (!TrainTable || !CarList || train < 1 || train > MAX_TRAINS) return nullptr;
  int head = TrainTable[train].headCar;
  return head >= 0 && head < CAR_LIST_SIZE ? &CarList[head] : nullptr;
}

// The report needs the itinerary number, so it comes before the number is cleared.
void DetachFromItinerary(int train) {
  TrainRecord& t = TrainTable[train];
  ReportOffItinerary(train, t.itinerary);
  t.itinerary = -1;
  t.runFlags &= BYTE(~RUN_ON_ITINERARY);
}

// Turns the section so that a train entering the given cell by `side` leaves at end B. Longer
// sections are walked from that cell, and the ends are swapped if the walk does not finish at end
// B.
void OrientSectionFrom(SectionRecord& s, int x, int y, int side) {
  // In a one-cell section both ends share the cell, so swapping could not tell the directions
  // apart; the sides are rebuilt from the entry.
  if (s.cellCount <= 1) {
    s.endAX = s.endBX = BYTE(x);
    s.endAY = s.endBY = BYTE(y);
    s.endASide = BYTE(side);
    s.endBSide = BYTE(LookupExit(x, y, side));
    return;
  }
  WalkRecord end{};
  WalkToSignal(0, x, y, side, end);
  if (end.x == s.endBX && end.y == s.endBY) return;
  std::swap(s.endAX, s.endBX);
  std::swap(s.endAY, s.endBY);
  std::swap(s.endASide, s.endBSide);
}

bool OrientOwnSection(SectionRecord& s, int train) {
  const CarRecord* car = TrainHead(train);
  if (!car) return false;
  // The head may already be past a one-cell section, so the car standing in it has to supply the
  // entry side. If none stands there, the direction is unknown and false is returned.
  if (s.cellCount <= 1) {
    for (int i = 0; car && i <= TrainTable[train].carsBehind; ++i) {
      if (car->x == s.endAX && car->y == s.endAY) {
        OrientSectionFrom(s, car->x, car->y, car->entrySide);
        return true;
      }
      car = car->next >= 0 && car->next < CAR_LIST_SIZE ? &CarList[car->next] : nullptr;
    }
    return false;
  }
  OrientSectionFrom(s, car->x, car->y, car->entrySide);
  return true;
}

void OrientSectionFromStep(SectionRecord& s, const ItineraryStep& step) {
  s.endAX = step.entryX, s.endAY = step.entryY, s.endASide = step.entrySide;
  s.endBX = step.exitX, s.endBY = step.exitY, s.endBSide = step.exitSide;
}

// Marks the cells and sections under the train, and takes sectionId from the head. The walk goes
// from the last car forward to the head, because entry sides lead in the running direction, with
// at most carsBehind steps.
void MarkTrainSections(int train) {
  const CarRecord* head = TrainHead(train);
  if (!head) return;
  TrainRecord& t = TrainTable[train];
  auto mark = [train](const WalkRecord& at) {
    SetCellDirByte(at.x, at.y, at.side, BYTE(train));
    SectionRecord* s = GetSectRec(GetCellSect(at.x, at.y, at.side));
    if (s) s->reservedBy = s->occupiedBy = BYTE(train);
    return s;
  };
  WalkRecord h{head->x, head->y, head->entrySide};
  if (SectionRecord* s = mark(h)) t.sectionId = WORD(SectionNumberOf(s));
  const CarRecord* last = head;
  for (int i = 0; i <= t.carsBehind && last->next >= 0 && last->next < CAR_LIST_SIZE; ++i) last = &CarList[last->next];
  WalkRecord at{last->x, last->y, last->entrySide};
  mark(at);
  for (int i = 0; i < t.carsBehind; ++i) {
    if (at.x == h.x && at.y == h.y) break;
    WalkRecord next;
    if (!FollowRail(at, next)) break;
    at = next;
    mark(at);
  }
}

// A section reserved by the train loses all three marks; where it is only the second holder, the
// first holder's marks stay.
void ClearTrainSections(int train) {
  for (int i = 0; i < SectionCount; ++i) {
    SectionRecord& s = SectionTable[i];
    if (s.reservedBy == train) s.reservedBy = s.reservedBy2 = s.occupiedBy = 0;
    if (s.reservedBy2 == train) s.reservedBy2 = 0;
  }
}

// Drops the train's own reservations on sections it does not occupy; those of other trains are not
// touched.
void ClearForeignReservations(int train) {
  for (int i = 0; i < SectionCount; ++i) {
    SectionRecord& s = SectionTable[i];
    if (s.reservedBy == train && s.occupiedBy != train) s.reservedBy = s.reservedBy2 = 0;
  }
}

// Also gives up what was reserved ahead, as only sections under the train are marked again.
void RemarkTrainSections(int train) {
  ClearTrainSections(train);
  MarkTrainSections(train);
}

// Sets a device only where that cannot disturb a train: a signal does not go to red under a moving
// one, and a turnout is not thrown while a train is on its cell. A refusal returns 0.
int SetDevChecked(int label, int state, int x, int y) {
  if (!InGrid(x, y)) return 0;
  MainCellOf(x, y);
  const LayoutCell& c = GridCell(x, y);
  if (ControlMode(c) < 2) return 0;
  if (c.elementKind == EK_SIGNAL) {
    if (state == 1 && SemiAutoRunning() && (c.controlFlags & CONTROL_MANUAL_MARK)) return 0;
    if (state == 2 && c.trainA && TrainTable && TrainTable[c.trainA].speed > 0) return 0;
  }
  if (c.elementKind == EK_TURNOUT && c.trainA) return 0;
  return SetDevState(label, state, x, y);
}

int SetSwitchIfFree(int label, int state, int x, int y) {
  if (!InGrid(x, y)) return 0;
  const LayoutCell& c = GridCell(x, y);
  if (c.elementKind != EK_TURNOUT || c.trainA || ControlMode(c) < 2) return 0;
  return SetDevState(label, state, x, y);
}

// Returns -1 if the cell is no turnout. Otherwise 1 means `side` is the one after the orientation,
// so orientation 3 answers 1 for side 0; a double slip gives 1 for every side.
int SwitchLeadsTo(int x, int y, int side) {
  if (!InGrid(x, y)) return -1;
  const LayoutCell& c = GridCell(x, y);
  if (c.elementKind != EK_TURNOUT) return -1;
  if (c.elementType == ET_DOUBLE_SLIP) return 1;
  return side == (c.orientation + 1) % 4 ? 1 : 0;
}

// Looks at end B only, so the section must be oriented first. A return of 0 may still leave x and
// y on the end cell, which is why callers test the result before using them.
int GetExitSignal(SectionRecord* s, int& x, int& y) {
  x = y = 0;
  if (!s) return 0;
  if (!InGrid(s->endBX, s->endBY)) return 0;
  x = s->endBX, y = s->endBY;
  const LayoutCell& c = GridCell(x, y);
  if (c.elementKind != EK_SIGNAL) return 0;
  // The flag is set before the tests below, so it also marks sections whose signal cannot be used
  // as a stop; FreeSection relies on it.
  s->sectFlags |= SECT_SIGNAL_CLOSED;
  if (!(ControlMode(c) >= 2 || c.state == 2) || c.label == 0) return 0;
  // Both ends of a one-cell section are the same signal, so its facing side must be the entry
  // side, or it is meant for the opposite direction.
  if (s->cellCount <= 1 && GetOrientedSideA(c.elementType, c.orientation) != s->endASide) return 0;
  return 1;
}

// Decided by the cell the train leaves by: the builder's bit 1 says only that
// one of the two ends is a buffer, which may lie behind the train.
int SectionIsDeadEnd(SectionRecord* s) {
  if (!s || !InGrid(s->endBX, s->endBY) || GridCell(s->endBX, s->endBY).elementKind != EK_END) return 0;
  s->sectFlags |= SECT_END_OF_TRACK;
  return 1;
}

void SetExitSignalRed(SectionRecord* s, int train) {
  int x, y;
  if (!GetExitSignal(s, x, y)) return;
  LayoutCell& c = GridCell(x, y);
  if (c.state != 2 && (c.trainA == 0 || c.trainA == train)) SetDevChecked(c.label, 2, x, y);
}

// Searches along the successors from `start` and returns the step's index, -1 for no match or -2
// for no section record. In strict mode the step must also enter at the section's end A or be
// reversing; if only the section number matched, WEAK_STEP is added to the index, so callers have
// to test for that range.
int FindItiStep(const ItineraryRecord* iti, int sectionNo, int start, BOOL strict) {
  const SectionRecord* s = GetSectRec(sectionNo);
  if (!s) return -2;
  if (!iti || iti->stepCount == 0) return -1;
  // A start outside the record (a corrupt running state) counts as step 0.
  int i = start >= 0 && start < iti->stepCount ? start : 0;
  int weak = -1;
  for (int visited = 0; visited < iti->stepCount; ++visited) {
    const ItineraryStep& step = *StepAt(iti, i);
    if (step.sectionId == sectionNo) {
      if (!strict || (step.entryX == s->endAX && step.entryY == s->endAY) || step.reversing) return i;
      if (weak < 0) weak = i;
    }
    i = StepSuccessor(iti, i);
  }
  // A single-step itinerary answers with that step, whether or not its section matched.
  if (iti->stepCount == 1) return i;
  if (weak >= 0) return weak + WEAK_STEP;
  return -1;
}

// Throws the turnouts an itinerary asks for, then moves the train's reservations to route[0]
// through route[k]. Without an itinerary the turnouts stay as they lie.
void CommitRouteSections(int train, RouteEntry* route, int k) {
  const TrainRecord& t = TrainTable[train];
  const ItineraryRecord* iti = TrainItinerary(t);
  if (iti && t.itinerary >= 0) {
    struct Thrown {
      int x, y, state;
    } thrown[ROUTE_SECTIONS];
    int count = 0, total = 0, step = route[0].step;
    for (int j = 1; j < k; ++j) {
      step = route[j].step >= 0 ? route[j].step : StepSuccessor(iti, step);
      SectionRecord* s = route[j].section;
      total += s->cellCount;
      const ItineraryStep* st = StepAt(iti, step);
      SHORT kind = (signed char)(s->sectKind);
      // The first section ahead is always near enough; farther ones count while the summed cells
      // are below SwitchSetDist. With a limit of 40 and sections of 15, 20 and 10 cells the sums
      // are 15, 35 and 45, so the third is left for later.
      if (!st || kind <= 0 || !(j < 2 || total < Parameters.SwitchSetDist) || !(st->switchState == 1 || st->switchState == 2) ||
          s->occupiedBy)
        continue;
      int x = s->endBX, y = s->endBY;
      bool conflict = false, known = false;
      for (int i = 0; i < count; ++i)
        if (thrown[i].x == x && thrown[i].y == y) {
          known = true;
          conflict = thrown[i].state != st->switchState;
        }
      // The route needs one turnout in two positions, so throwing stops here and the first passage
      // keeps its setting.
      if (conflict) break;
      if (!known) thrown[count++] = Thrown{x, y, st->switchState};
      const LayoutCell& c = GridCell(x, y);
      if (c.state != st->switchState) SetDevChecked(c.label, st->switchState, x, y);
    }
  }
  ClearForeignReservations(train);
  for (int j = 0; j <= k; ++j) {
    route[j].section->reservedBy = BYTE(train);
    // Occupation is wiped along the route and restored by MarkTrainSections below for sections the
    // train really stands on.
    route[j].section->reservedBy2 = route[j].section->occupiedBy = 0;
  }
  route[0].section->occupiedBy = BYTE(train);
  MarkTrainSections(train);
}

// Returns 1 after planning, 0 outside automatic mode, -1 if busy, invalid or not matched to the
// itinerary, and -2 if another train occupies the section.
int ReserveRouteAhead(const CarRecord*, int train, SectionRecord* section, int sectionNo) {
  if (ReserveBusy.exchange(true)) return -1;
  // The destructor clears the busy flag on each of the returns below.
  struct Release {
    ~Release() { ReserveBusy = false; }
  } release;
  if (!section || !TrainTable || train < 1 || train > MAX_TRAINS) return -1;
  // A one-cell shared crossing is exempt from the occupation test. Elsewhere the section is taken
  // over by this train and -2 reports the clash.
  if (section->occupiedBy && section->occupiedBy != train &&
      !(section->sectKind == SK_SHARED_CROSSING_TRACK && section->cellCount == 1)) {
    section->reservedBy = section->occupiedBy = BYTE(train);
    return -2;
  }
  if (!AutoMode) return 0;
  TrainRecord& t = TrainTable[train];
  if (const ItineraryRecord* iti = TrainItinerary(t)) {
    int step = FindItiStep(iti, sectionNo, t.itiStep, TRUE);
    if (step < 0 || (step > ITI_LAST_STEP && step < WEAK_STEP)) {
      DetachFromItinerary(train);
      return -1;
    }
    if (step >= WEAK_STEP) return -1;
  }
  ReserveRoute(section, train, 1);
  return 1;
}

// Plans from the train's own section. Mode 1 first drops the earlier route; other modes keep it
// and return at some conflicts and stops instead of acting on them.
void ReserveRoute(SectionRecord*, int train, int mode) {
  if (!TrainTable || train < 1 || train > MAX_TRAINS) return;
  if (!AutoMode) {
    RemarkTrainSections(train);
    return;
  }
  TrainRecord& t = TrainTable[train];
  const CarRecord* head = TrainHead(train);
  SectionRecord* own = GetSectRec(t.sectionId);
  if (!own || !head) return;
  own->occupiedBy = BYTE(train);
  if (GridCell(head->x, head->y).elementKind == EK_SIGNAL) GridCell(head->x, head->y).trainA = BYTE(train);
  if (!OrientOwnSection(*own, train)) return;
  WalkRecord end{};
  // `covered` adds up the cells ahead, beginning with those from the head to the end of its own
  // section.
  int covered = own->cellCount <= 1 ? 1 : WalkToSignal(train, head->x, head->y, head->entrySide, end);
  RouteEntry route[ROUTE_SECTIONS];
  route[0] = RouteEntry{t.sectionId, own, -1};
  bool reversalPending = false;
  const ItineraryRecord* iti = TrainItinerary(t);
  if (iti) {
    t.waitFlags = 0;
    t.waitSectionLabel = t.waitEvent = 0;
    t.waitUntil = 0;
    int step = FindItiStep(iti, t.sectionId, t.itiStep, TRUE);
    if (step < 0 || (step > ITI_LAST_STEP && step < WEAK_STEP)) {
      DetachFromItinerary(train);
      return;
    }
    if (step >= WEAK_STEP) return;
    t.itiStep = SHORT(step);
    route[0].step = step;
    const ItineraryStep& st = *StepAt(iti, step);
    // A stop already served no longer holds the train: its pause starts once.
    const bool stops = StepHasStop(st) && !(t.runFlags & RUN_STOP_SERVED);
    if (!st.reversing && (stops || SectionIsDeadEnd(own))) {
      int x, y;
      if (stops && GetExitSignal(own, x, y)) {
        t.waitUntil = timeGetTime() + st.pauseMs;
        SetExitSignalRed(own, train);
      }
      own->occupiedBy = BYTE(train);
      t.routeSet = 1;
      RemarkTrainSections(train);
      return;
    }
    // At the reversing point the train is held here; if that point is still ahead, the itinerary
    // stops of later sections are ignored during this planning.
    if (st.reversing) {
      if (own->endBX == st.stopX && own->endBY == st.stopY) {
        SetExitSignalRed(own, train);
        t.routeSet = 1;
        RemarkTrainSections(train);
        return;
      }
      reversalPending = true;
    }
  }
  // If the search below ends without a commit, the train is left holding only the sections under
  // it.
  if (mode == 1) {
    t.routeSet = 0;
    own->occupiedBy = BYTE(train);
    RemarkTrainSections(train);
  }
  const int length = LengthForRoute(t);
  // stopIndex remembers the first exit signal that was too near to end the route, as a fallback
  // when something farther on blocks it.
  int stopIndex = -1, redX = -1, redY = -1;
  for (int n = 1; n < ROUTE_SECTIONS; ++n) {
    bool reversalHere, missing;
    // A missing record still allows the fallback to be committed; a plain end of the route commits
    // nothing.
    if (!NextRouteSection(t, route[n - 1], route[n], reversalHere, missing)) {
      if (missing && stopIndex >= 0) Commit(train, route, stopIndex, redX, redY);
      return;
    }
    SectionRecord* s = route[n].section;
    covered += s->cellCount;
    if (s->reservedBy && s->reservedBy != train) {
      if (stopIndex >= 0)
        Commit(train, route, stopIndex, redX, redY);
      else
        BackOff(train, route, n);
      return;
    }
    if (s->reservedBy2 && s->reservedBy2 != train) {
      if (mode == 1) {
        if (stopIndex >= 0) {
          Commit(train, route, stopIndex, redX, redY);
          return;
        }
        // If no signal lies before the partner's section, planning goes on into it.
        if (HoldBeforePartner(train, route, n)) return;
      } else if (s->reservedBy2 != own->reservedBy2) {
        if (stopIndex >= 0) Commit(train, route, stopIndex, redX, redY);
        return;
      }
    }
    bool stepStop = false;
    int x, y;
    if (iti && !reversalPending && stopIndex < 0 && route[n].step >= 0) {
      const ItineraryStep& st = *StepAt(iti, route[n].step);
      if (StepHasStop(st) && st.reversing != 2 && GetExitSignal(s, x, y)) {
        if (s->occupiedBy != train) {
          SetExitSignalRed(s, train);
          // Kept so that Commit does not reopen the signal just set to red.
          redX = x, redY = y;
        }
        stepStop = true;
        if (mode == 0) return;
      }
    }
    t.conflictSection = 0;
    if (reversalHere || SectionIsDeadEnd(s)) {
      Commit(train, route, n, redX, redY);
      return;
    }
    if (GetExitSignal(s, x, y)) {
      // Take a 12-cell train and an ActionDist of 15. A 7-cell section with 9 cells covered is too
      // short and becomes the fallback; the next, of 11 cells, raises the sum to 20 and ends the
      // route.
      if (stepStop || s->cellCount >= length || (covered >= length && covered >= Parameters.ActionDist)) {
        Commit(train, route, n, redX, redY);
        return;
      }
      if (stopIndex < 0) stopIndex = n;
    }
    // The route has closed a circle back to the train's own section, so it can only end at the
    // fallback.
    if (route[n].number == route[0].number && s->endAX == own->endAX && s->endAY == own->endAY) {
      if (stopIndex >= 0) Commit(train, route, stopIndex, redX, redY);
      return;
    }
  }
}

// Follows the route as signals and turnouts now stand and reserves the free sections on it.
// Returns 0 when the walk ends normally, -7 when ROUTE_SECTIONS runs out, and -8, -1 or -2 when
// the own section, the itinerary step or its record cannot be found.
int WalkRouteAhead(int train) {
  if (!AutoMode || !TrainTable || train < 1 || train > MAX_TRAINS) return 0;
  TrainRecord& t = TrainTable[train];
  int number = GetTrainSect(train);
  SectionRecord* own = GetSectRec(number);
  if (!own) return -8;
  t.sectionId = WORD(number);
  if (!OrientOwnSection(*own, train)) return 0;
  int x, y;
  auto redExit = [&x, &y](SectionRecord* s) {
    return GetExitSignal(s, x, y) && GridCell(x, y).state == 2;
  };
  if (SectionIsDeadEnd(own) || redExit(own)) return 0;
  RouteEntry start{number, own, -1};
  const ItineraryRecord* iti = TrainItinerary(t);
  if (iti) {
    int step = FindItiStep(iti, number, t.itiStep, TRUE);
    if (step < 0 || (step > ITI_LAST_STEP && step < WEAK_STEP)) {
      DetachFromItinerary(train);
      return -1;
    }
    if (step >= WEAK_STEP) return -1;
    t.itiStep = SHORT(step);
    start.step = step;
    // The start is taken from the step itself, since a single-step itinerary can answer with
    // another section.
    start.section = GetSectRec(StepAt(iti, step)->sectionId);
    if (!start.section) return -2;
    start.number = StepAt(iti, step)->sectionId;
  }
  RemarkTrainSections(train);
  RouteEntry previous = start;
  for (int n = 1; n < ROUTE_SECTIONS; ++n) {
    RouteEntry next;
    bool reversalHere, missing;
    if (!NextRouteSection(t, previous, next, reversalHere, missing)) return 0;
    SectionRecord* s = next.section;
    // A section held by another train keeps its holder, but the walk goes on past it.
    if (s->reservedBy == 0 || s->reservedBy == train) s->reservedBy = BYTE(train);
    if (SectionIsDeadEnd(previous.section) || redExit(s) || reversalHere) return 0;
    if (next.number == start.number && s->endAX == start.section->endAX && s->endAY == start.section->endAY)
      return 0;
    previous = next;
  }
  return -7;
}

// Returns 1 when freed, -1 for no section or an end outside the used grid, -2 when another train
// occupies it. The signals at both ends are turned red before that last test.
int FreeSection(int train, SectionRecord* s) {
  if (!s) return -1;
  if (AutoMode && (s->sectFlags & SECT_SIGNAL_CLOSED)) {
    for (auto [x, y] : {std::pair{s->endBX, s->endBY}, std::pair{s->endAX, s->endAY}}) {
      if (!InsideUsedGrid(x, y)) return -1;
      const LayoutCell& c = GridCell(x, y);
      if (c.elementKind == EK_SIGNAL && c.state != 2 && (c.trainA == 0 || c.trainA == train))
        SetDevChecked(c.label, 2, x, y);
    }
  }
  if (s->occupiedBy && s->occupiedBy != train) return -2;
  if (s->reservedBy == train) s->reservedBy = 0;
  if (s->reservedBy2 == train) s->reservedBy2 = 0;
  s->occupiedBy = 0;
  // If part of the train still stands in the section, this marks it again, so an early call does
  // not leave it unprotected.
  MarkTrainSections(train);
  return 1;
}

// Throws at most one turnout per call, the first free one entered at end A by its branch side, and
// returns its index in `sections`, or -1. State 2 is changed to 1 and any other state to 2.
int SetRouteSwitch(SectionRecord* const* sections, int count) {
  for (int i = 0; i < count; ++i) {
    SectionRecord* s = sections[i];
    if (!s || (signed char)(s->sectKind) <= 0 || !InGrid(s->endAX, s->endAY)) continue;
    const LayoutCell& c = GridCell(s->endAX, s->endAY);
    if (c.elementKind != EK_TURNOUT || c.trainA || (c.controlFlags & ~CONTROL_MANUAL_MARK) != 3) continue;
    if (SwitchLeadsTo(s->endAX, s->endAY, s->endASide) != 1) continue;
    SetDevChecked(c.label, c.state == 2 ? 1 : 2, s->endAX, s->endAY);
    return i;
  }
  return -1;
}
