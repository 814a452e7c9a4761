/*
 * Finds and reserves the way ahead of a train in automatic mode, along its itinerary or, without
 * one, along the track. AdvanceItinerary is the guarded entry; it calls NextItiSection, which
 * collects sections until the way can hold the train and ends at a fit place, and CommitWay then
 * reserves them and sets the signals. ItiBlocked tells a way blocked by traffic from other
 * failures and decides whether AdvanceItinerary looks for an alternative step. Trains waiting for
 * each other are found through conflictSection. The rest searches itinerary steps and reports to
 * the user.
 */
#include "engine/itinerary_run.h"

#include <atomic>
#include <cstdio>

#include "display/itineraries.h"
#include "engine/engine_hooks.h"
#include "engine/reservation.h"
#include "engine/devices.h"
#include "engine/lookahead.h"
#include "engine/tick.h"
#include "engine/trains.h"
#include "model/config.h"
#include "resources/ids.h"
#include "ui/commands.h"

namespace {

std::atomic<bool> AdvanceBusy{false};

// Null for a missing itinerary or a step out of range, so a step number from a search can be
// passed in unchecked.
const ItineraryStep* StepOf(const ItineraryRecord* iti, int step) {
  return iti && step >= 0 && step < iti->stepCount ? &ItiSteps(const_cast<ItineraryRecord*>(iti))[step] : nullptr;
}

// Step numbers fall in three ranges: 0 to ITI_LAST_STEP is an exact match, WEAK_STEP and above a
// weak one, and the rest is no match. A weak match is therefore neither ExactStep nor NotFound.
bool ExactStep(int step) { return step >= 0 && step <= ITI_LAST_STEP; }
bool NotFound(int step) { return step < 0 || (step > ITI_LAST_STEP && step < WEAK_STEP); }

// Section numbers start at 1, so the record at index 2 is section 3. The pointer must point into
// SectionTable.
int NumberOf(const SectionRecord* s) { return int(s - SectionTable) + 1; }

bool RedExit(SectionRecord* s) {
  int x, y;
  return GetExitSignal(s, x, y) && GridCell(x, y).state == 2;
}

bool HasExitSignal(SectionRecord* s) {
  int x, y;
  return GetExitSignal(s, x, y) != 0;
}

bool IsCrossingTrack(const SectionRecord* s) { return s->sectKind == SK_SHARED_CROSSING_TRACK; }

// The way is set: the route's sections reserved and its signals green,
// unless a signal the user holds stops it.
int CommitWay(int train, RouteEntry* route, int n, DWORD now) {
  TrainRecord& t = TrainTable[train];
  CommitRouteSections(train, route, n);
  // The section that ends the way is route[n] and is left out. With n = 2 the exit signals of
  // route[0] and route[1] turn green, while that of route[2] was set red by the caller.
  for (int j = 0; j < n; ++j) {
    int x, y;
    if (!GetExitSignal(route[j].section, x, y)) continue;
    LayoutCell& c = GridCell(x, y);
    if (c.state == 1) continue;
    // A signal held by the user stops the way, except on a retry, which takes the mark off and
    // sets the signal.
    if (c.controlFlags & CONTROL_MANUAL_MARK) {
      if (!ItiRetry) return 0;
      c.controlFlags &= BYTE(~CONTROL_MANUAL_MARK);
    }
    SetDevChecked(c.label, 1, x, y);
  }
  t.conflictSection = 0;
  t.lastMoveTime = now;
  return 1;
}

// The walk's next section, as the reservation takes it. Answers 1 with
// `next` filled, 0 or 1 as the call's answer when there is none, or -1.
int NextWaySection(int train, const RouteEntry& previous, RouteEntry& next, bool& reversalHere, DWORD now) {
  TrainRecord& t = TrainTable[train];
  const ItineraryRecord* iti = TrainItinerary(t);
  reversalHere = false;
  // With an itinerary the steps decide the next section, and without one the track beyond end B
  // does. Either way the section found is oriented before it is returned, because the following
  // call leaves it through its end B.
  if (iti) {
    if (const ItineraryStep* p = StepOf(iti, PlainSuccessor(iti, previous.step))) reversalHere = ReversesAtExit(*p);
    int step = StepSuccessor(iti, previous.step);
    const ItineraryStep* s = StepOf(iti, step);
    SectionRecord* rec = s ? GetSectRec(s->sectionId) : nullptr;
    if (!rec) {
      ItiBlocked = TRUE;
      return 0;
    }
    OrientSectionFromStep(*rec, *s);
    next = RouteEntry{s->sectionId, rec, step};
    return -1;
  }
  WalkRecord cell;
  WalkRecord probe;
  // No track follows end B, so there is no way on and the answer is 0. Track that belongs to no
  // section answers 1 further down.
  if (!NextCellChecked(WalkRecord{previous.section->endBX, previous.section->endBY, previous.section->endBSide}, probe)) {
    t.conflictSection = 0;
    t.lastMoveTime = now;
    return 0;
  }
  int number = NextRecPos(previous.section, cell);
  SectionRecord* rec = GetSectRec(number);
  if (!rec) {
    t.conflictSection = 0;
    t.lastMoveTime = now;
    return 1;
  }
  OrientSectionFrom(*rec, cell.x, cell.y, cell.side);
  next = RouteEntry{number, rec, -1};
  return -1;
}

}  // namespace

int AdvanceItinerary(SectionRecord* section, int train) {
  if (AdvanceBusy.exchange(true)) return 0;
  // Clears the busy flag on every return path; a return that missed it would block all later
  // calls.
  struct Release {
    ~Release() { AdvanceBusy = false; }
  } release;
  ItiBlocked = FALSE;
  if (!AutoMode) return 1;
  if (!section || !TrainTable || train < 1 || train > MAX_TRAINS) return 0;
  TrainRecord& t = TrainTable[train];
  int number = GetTrainSect(train);
  if (number >= 1) t.sectionId = WORD(number);
  const ItineraryRecord* iti = TrainItinerary(t);
  if (!iti) return NextItiSection(section, train);
  if (!OrientOwnSection(*section, train)) return 0;
  int step = FindItiStep(iti, NumberOf(section), t.itiStep, TRUE);
  if (!TrainMayMove(train) || !ExactStep(step)) return 0;
  // NextItiSection writes the step it finds into the train, so the old one is kept for the case
  // that no alternative exists.
  const SHORT keptStep = t.itiStep;
  const DWORD keptRouteSet = t.routeSet;
  if (NextItiSection(section, train)) return 1;
  // Another step is sought only when traffic blocked the way, EnhancedTraf is on and the train had
  // no route set before the first try.
  if (keptRouteSet || !ItiBlocked || !Parameters.EnhancedTraf || iti->stepCount == 0) return 0;
  ItiBlocked = FALSE;
  // A second try comes first, as the way may be free by now, and it counts only if it ends
  // unblocked.
  if (NextItiSection(section, train) && !ItiBlocked) return 1;
  int alternative = FindAltItiStep(iti, step);
  if (alternative < 0) {
    t.itiStep = keptStep;
    return 0;
  }
  // Only the step is changed here. The way along it is not set by this call, though the answer is
  // 1.
  t.itiStep = SHORT(alternative);
  return 1;
}

// Answers 1 when the way is set or the train needs none yet, and 0 when it must wait or cannot go
// on. ItiBlocked is set as well where other traffic stands in the way.
int NextItiSection(SectionRecord* section, int train) {
  if (!AutoMode || !section || !TrainTable || train < 1 || train > MAX_TRAINS || !TrainMayMove(train)) return 0;
  ItiBlocked = FALSE;
  const DWORD now = timeGetTime();
  TrainRecord& t = TrainTable[train];
  const ItineraryRecord* iti = TrainItinerary(t);
  if (!iti) {
    t.waitEvent = t.waitSectionLabel = 0;
    t.waitUntil = 0;
    t.waitFlags = 0;
  }
  RemarkTrainSections(train);
  const CarRecord* head = TrainHead(train);
  if ((section->occupiedBy && section->occupiedBy != train) || !head) {
    ItiBlocked = TRUE;
    return 0;
  }
  // Entry 0 is the train's own section; the walk below fills the rest from entry 1.
  RouteEntry route[ROUTE_SECTIONS];
  route[0] = RouteEntry{NumberOf(section), section, -1};
  int number = GetTrainSect(train);
  if (number >= 1) t.sectionId = WORD(number);
  if (!OrientOwnSection(*section, train)) {
    ItiBlocked = TRUE;
    return 0;
  }
  WalkRecord end{};
  int d = section->cellCount > 1 ? WalkToSignal(train, head->x, head->y, head->entrySide, end) : 0;
  if (iti) {
    int step = FindItiStep(iti, route[0].number, t.itiStep, TRUE);
    // The train stands in a section its itinerary does not contain, so it is taken off it.
    if (NotFound(step)) {
      DetachFromItinerary(train);
      return 0;
    }
    if (!ExactStep(step)) return 0;  // not reached yet
    t.itiStep = SHORT(step);
    const ItineraryStep& st = *StepOf(iti, step);
    SectionRecord* own = GetSectRec(st.sectionId);
    if (!own) return 0;
    route[0] = RouteEntry{st.sectionId, own, step};
    section = own;
    const bool hasStop = StepHasStop(st);
    // The train takes over the step's wait conditions while its route is set. A pause of 1500 ms
    // at time 10000 gives waitUntil 11500; without a pause it is 0. A step with a stop ends the
    // search here.
    if (t.routeSet) {
      t.waitFlags = st.waitTrain;
      t.waitSectionLabel = st.waitSectionLabel;
      t.waitEvent = st.waitEvent;
      t.waitUntil = st.pauseMs ? now + st.pauseMs : 0;
      if (hasStop) return 0;
    }
    if (st.waitEvent == 0 && hasStop && t.waitUntil) return 1;
  }
  // Still well inside its own section: that one alone is held.
  if (d > t.lengthCells && (RedExit(section) || SectionIsDeadEnd(section)) &&
      GridCell(section->endAX, section->endAY).elementKind != EK_END && d > 3) {
    // With a train of 4 cells, 6 cells to go are enough to stay within this section, while 4 are
    // not, and the way ahead must then be found.
    section->reservedBy = BYTE(train);
    section->reservedBy2 = section->occupiedBy = 0;
    t.conflictSection = 0;
    t.lastMoveTime = now;
    return 1;
  }
  // Counts the cells from the head to the end of the way, which must exceed the train's length.
  // With d = 2, a length of 6 and sections of 3 and 5 cells, the sums are 5 and 10, so only the
  // second section can end the way.
  int covered = d;
  // Set once a section on the way belongs to another train. From then on nothing is committed; the
  // walk only looks for how far to put second reservations.
  bool marking = false;
  for (int n = 1; n < ROUTE_SECTIONS - 1; ++n) {
    bool reversalHere;
    int none = NextWaySection(train, route[n - 1], route[n], reversalHere, now);
    if (none >= 0) return none;
    SectionRecord* s = route[n].section;
    covered += s->cellCount;
    const bool mayEnd = covered > t.lengthCells && (HasExitSignal(s) || SectionIsDeadEnd(s) || reversalHere);
    if (!s->reservedBy || s->reservedBy == train || IsCrossingTrack(s)) {
      if (!marking) {
        // Another train's second reservation is respected only while that train is moving, so a
        // standing one does not block the way.
        int second = s->reservedBy2;
        if (second && second != train && TrainTable[second].speed != 0 && !IsCrossingTrack(s)) {
          t.conflictSection = WORD(route[n].number);
          ItiBlocked = TRUE;
          return 0;
        }
        t.conflictSection = 0;
        if (mayEnd) {
          // The train has to stop at the end of its way. The signal is left alone when the way has
          // led back to the train's own section.
          if (route[n].number != route[0].number) SetExitSignalRed(s, train);
          return CommitWay(train, route, n, now);
        }
      }
    } else {
      int other = s->reservedBy;
      // Each train wants what the other holds: train 1 in section 5 needs section 7, reserved by
      // train 2, whose conflictSection is 5. Waiting would never end this.
      if (TrainTable[other].conflictSection == route[0].number) {
        t.conflictSection = WORD(route[n].number);
        if (!Parameters.EnhancedTraf) {
          ReportDeadlock(train, other);
          return 0;
        }
        if (iti) {
          // A later visit to the same section may lead on by another way, so the train goes on
          // from that step.
          int later = NextItiStepAfter(iti, route[0].number, t.itiStep, train);
          if (later >= 0) {
            t.itiStep = SHORT(later);
            return 1;
          }
          ReportDeadlock(train, other);
          ItiBlocked = TRUE;
          return 0;
        }
        SectionRecord* tried[ROUTE_SECTIONS];
        for (int j = 0; j < n; ++j) tried[j] = route[j].section;
        SetRouteSwitch(tried, n);
        return 0;
      }
      // Recorded so that the other train's own search can recognise a deadlock by the test above.
      t.conflictSection = WORD(route[n].number);
      // A section has room for one second reservation, so a third train can only wait.
      if (s->reservedBy2 && s->reservedBy2 != train) {
        ItiBlocked = TRUE;
        return 0;
      }
      marking = true;
    }
    if (marking && covered > t.lengthCells && (HasExitSignal(s) || SectionIsDeadEnd(s))) {
      // Starts at 1 because the own section needs no second mark. Shared crossing tracks are left
      // out, as they are passed whoever has reserved them.
      for (int j = 1; j <= n; ++j)
        if (!IsCrossingTrack(route[j].section)) route[j].section->reservedBy2 = BYTE(train);
      SetExitSignalRed(route[0].section, train);
      ItiBlocked = TRUE;
      return 0;
    }
    // The way has come round to where it began, so walking on would only repeat it.
    if (route[n].number == route[0].number && s->endAX == route[0].section->endAX &&
        s->endAY == route[0].section->endAY)
      return 1;
  }
  return 0;
}

// Finds another visit to the section later in the itinerary. The search starts at the step's own
// link if that is valid, otherwise at its successor, and finding the same step again counts as
// none.
int NextItiStepAfter(const ItineraryRecord* iti, int sectionNo, int step, int) {
  if (!iti || iti->stepCount < 2 || !StepOf(iti, step)) return -1;
  WORD link = StepOf(iti, step)->nextStep;
  int start = link != ITI_NO_LINK && link < iti->stepCount ? link : StepSuccessor(iti, step);
  int found = FindItiStep(iti, sectionNo, start, TRUE);
  return ExactStep(found) && found != step ? found : -1;
}

// Looks for another step with the same entry, exit and reversing flag as the reference, which is
// the linked step if there is one. Meeting the reference again ends the search, and the visit
// count bounds it in case the successors circle without it.
int FindAltItiStep(const ItineraryRecord* iti, int step) {
  if (!iti || iti->stepCount < 2 || !StepOf(iti, step)) return -1;
  WORD link = StepOf(iti, step)->nextStep;
  int reference = link != ITI_NO_LINK && link < iti->stepCount ? link : step;
  const ItineraryStep& r = *StepOf(iti, reference);
  int i = reference;
  for (int visited = 0; visited < iti->stepCount; ++visited) {
    i = StepSuccessor(iti, i);
    if (i == reference) return -1;
    const ItineraryStep& s = *StepOf(iti, i);
    if (s.entryX == r.entryX && s.entryY == r.entryY && s.exitX == r.exitX && s.exitY == r.exitY &&
        s.reversing == r.reversing)
      return i;
  }
  return -1;
}

void ReportOffItinerary(int train, int slot) {
  char format[128], text[256];
  Hooks.LoadText(IDS_TRAIN_OFF_ITI, format, sizeof format);
  const char* name = TrainTable ? TrainTable[train].name : "";
  // The name field may lack a terminator, so it is copied by its size into a buffer one byte
  // longer.
  char trainName[sizeof TrainTable[0].name + 1] = {};
  std::snprintf(trainName, sizeof trainName, "%.*s", int(sizeof TrainTable[0].name), name);
  // The language string must take the train number first and then the name.
  wsprintfA(text, format, train, trainName);
  if (slot >= 0 && slot < MAX_ITINERARIES && ItineraryTable && ItineraryTable[slot]) {
    char line[400];
    char itiName[ITI_NAME_SIZE + 1] = {};
    std::snprintf(itiName, sizeof itiName, "%.*s", ITI_NAME_SIZE, ItineraryTable[slot]->name);
    wsprintfA(line, "%s %d '%s'", text, slot + 1, itiName);
    Hooks.ShowPopHint(line);
    return;
  }
  Hooks.ShowPopHint(text);
}

void ReportDeadlock(int train, int other) {
  char word[128], text[200];
  Hooks.LoadText(IDS_TRAFFIC_DEADLOCK, word, sizeof word);
  wsprintfA(text, "%s %d, %d", word, train, other);
  Hooks.ShowPopHint(text);
}

// The name goes into the caller's buffer, cut to size if necessary. On null the buffer is
// untouched.
const char* ValidItineraryName(int slot, char* name, int size) {
  if (slot < 0 || slot >= MAX_ITINERARIES || !ItineraryTable || !ItineraryTable[slot] || !ItineraryTable[slot]->valid)
    return nullptr;
  std::snprintf(name, size_t(size), "%.*s", ITI_NAME_SIZE, ItineraryTable[slot]->name);
  return name;
}

// Answers 1 with the step when the section is left as the itinerary has it, 0 when it occurs only
// with another exit, and -1 when it does not occur. The section must be oriented first, since its
// end B is compared with the step's exit; a reversing step fits either way.
int PlacedOnItinerary(int slot, int sectionNo, const SectionRecord& section, int& step) {
  step = -1;
  if (slot < 0 || slot >= MAX_ITINERARIES || !ItineraryTable || !ItineraryTable[slot]) return -1;
  ItineraryRecord* iti = ItineraryTable[slot];
  int answer = -1;
  for (int i = 0; i < iti->stepCount && i <= ITI_LAST_STEP; ++i) {
    const ItineraryStep& s = ItiSteps(iti)[i];
    if (s.sectionId != sectionNo) continue;
    if (s.reversing || (s.exitX == section.endBX && s.exitY == section.endBY)) {
      step = i;
      return 1;
    }
    answer = 0;
  }
  return answer;
}
