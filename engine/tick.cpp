/*
 * Runs the traffic from a timer callback. TimerTick leads to TrafficTick, which reads the
 * feedback, at longer intervals plans the standing trains, and then moves the running ones. In the
 * scheduling pass ServeItinerary decides whether a train's waits are over and PlanTrain gives it a
 * speed; the movement pass turns elapsed time into car sub-steps, unless SyncHold keeps the train
 * waiting for feedback. The passes share each train's moveTime, the moment up to which its travel
 * is accounted for. The busy flags make an overlapping call return at once instead of waiting.
 */
#include "engine/tick.h"

#include <algorithm>
#include <cstdio>

#include "audio/sound_events.h"
#include "display/itineraries.h"
#include "engine/devices.h"
#include "engine/driver_binding.h"
#include "engine/engine_hooks.h"
#include "engine/feedback.h"
#include "engine/itinerary_run.h"
#include "engine/lookahead.h"
#include "engine/movement.h"
#include "engine/reservation.h"
#include "engine/speed_commands.h"
#include "engine/train_commands.h"
#include "engine/train_laying.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "model/topology.h"
#include "resources/ids.h"
#include "ui/commands.h"

std::atomic<BOOL> TickEnabled{FALSE};
std::atomic<BOOL> TickBusy{FALSE};
std::atomic<BOOL> TrafficBusy{FALSE};
BOOL AudioTickToggle = FALSE;
DWORD LastRefreshTime = 0;
// Cleared before each train is served; if it is set when PlanTrain runs, the train is held instead
// of planned.
BOOL ItiBlocked = FALSE;
std::atomic<BOOL> ClearExpectedDetectors{FALSE};
// Raised only around the AdvanceItinerary call that follows an awaited event.
BOOL ItiRetry = FALSE;

// LastRefreshTime 0 lets the scheduling pass run on one of the first ticks. TickEnabled is left as
// it is.
void ResetTickState() {
  TickBusy = FALSE;
  TrafficBusy = FALSE;
  AudioTickToggle = FALSE;
  LastRefreshTime = 0;
  ItiBlocked = ItiRetry = FALSE;
  ClearExpectedDetectors = FALSE;
}

// A manual signal holds a train only in semi-automatic mode. An invalid train number or a missing
// table answers 0.
int TrainMayMove(int train) {
  if (!TrainTable || train < 1 || train > MAX_TRAINS) return 0;
  const TrainRecord& t = TrainTable[train];
  if (t.targetSpeed == 0 || (t.runFlags & RUN_HELD_FORBIDDEN_SIGNAL)) return 0;
  if (Parameters.SemiAuto && (t.runFlags & RUN_HELD_MANUAL_SIGNAL)) return 0;
  return 1;
}

namespace {

bool Held(const TrainRecord& t) {
  return (t.runFlags & RUN_HELD_FORBIDDEN_SIGNAL) || (Parameters.SemiAuto && (t.runFlags & RUN_HELD_MANUAL_SIGNAL));
}

CarRecord* HeadCar(int train) {
  const int h = TrainTable[train].headCar;
  return h >= 0 && h < CAR_LIST_SIZE ? &CarList[h] : nullptr;
}

SectionRecord* HeadSection(int train) { return GetSectRec(GetTrainSect(train)); }

// A time still to come; wrap-safe for intervals below 24 days.
bool Before(DWORD now, DWORD until) { return LONG(now - until) < 0; }

bool IsRedSignal(int x, int y) {
  if (!InsideUsedGrid(x, y)) return false;
  const LayoutCell& c = GridCell(x, y);
  return c.elementKind == EK_SIGNAL && c.state == 2;
}

// The stopped trains refreshed; answers how many wait to start.
int RefreshStoppedTrains(DWORD now) {
  int candidates = 0;
  for (int n = 1; n <= MAX_TRAINS; ++n) {
    TrainRecord& t = TrainTable[n];
    if (!TrainPlaced(t)) continue;
    if (t.targetSpeed == 0) t.speed = 0;
    if (t.speed != 0) continue;
    // Standing time must not count as travel, or the train would jump ahead when it starts.
    t.moveTime = now;
    if (t.targetSpeed != 0) ++candidates;
    RepairTrainCars(n);
    Hooks.DrawTrain(n);
    // Asked for in every pass, but SetTrainSpeed itself limits how often a repeated stop goes out.
    if (Parameters.StpRfrsh) {
      SetTrainSpeed(n, 0);
    } else if (t.cmdFlags & CMD_RESEND_STOP) {
      SetTrainSpeed(n, 0);
      t.cmdFlags &= BYTE(~CMD_RESEND_STOP);
    }
    t.lastSection = -1;
  }
  return candidates;
}

}  // namespace

// Sorts by time since the last movement, longest first, one pick per round; a held train counts as
// 1 ms and so comes late. With train 2 waiting 300 ms, train 5 waiting 900 ms and train 7 held,
// the order is 5, 2, 7. The rounds also refresh section marks, so sections are given up before the
// first train is served. The order array needs room for MAX_TRAINS entries.
int OrderStandingTrains(int candidates, DWORD now, BYTE* order) {
  BYTE marked[TRAIN_TABLE_SIZE] = {};
  int count = 0;
  for (int round = 0; round < candidates; ++round) {
    DWORD best = 0;
    // Used when no unmarked train has a wait above 0; SchedulingPass tests TrainPlaced again
    // before serving the pick.
    int pick = round + 1;
    for (int n = 1; n <= MAX_TRAINS; ++n) {
      TrainRecord& t = TrainTable[n];
      if (!TrainPlaced(t) || t.speed != 0) continue;
      if (t.targetSpeed == 0) {
        RemarkTrainSections(n);
        continue;
      }
      const bool held = Held(t);
      const DWORD wait = held ? 1 : now - t.lastMoveTime;
      if (wait > best && !marked[n]) best = wait, pick = n;
      if (held || t.effectiveLimit == 0) {
        ReleaseSectionsBehind(n);
        RemarkTrainSections(n);
      }
    }
    if (pick <= MAX_TRAINS && !marked[pick]) {
      order[count++] = BYTE(pick);
      marked[pick] = 1;
    }
  }
  return count;
}

namespace {

// An itinerary's external event in the detector table; null outside it.
DetectorEntry* EventEntry(int event) {
  // Events count from 1, so event 1 is entry 0.
  return DetectorTable && event >= 1 && event <= MAX_DETECTORS ? &DetectorTable[event - 1] : nullptr;
}

// The itinerary part of serving one train: true when the train goes on to its planning.
bool ServeItinerary(int n, DWORD now) {
  TrainRecord& t = TrainTable[n];
  // Result of an early AdvanceItinerary; when it is not 0, neither freeRunning nor the section
  // wait advances a second time.
  int adv = 0;
  auto freeRunning = [&] {
    if (t.targetSpeed != 0 && !Held(t) && HeadSection(n) && adv == 0) AdvanceItinerary(HeadSection(n), n);
    return true;
  };
  if (t.itinerary < 0) return freeRunning();
  ItineraryRecord* iti = TrainItinerary(t);
  if (!iti) {
    // The index leads to no itinerary, so the train is detached and runs freely from the next
    // pass.
    t.itinerary = -1;
    return false;
  }
  const CarRecord* head = HeadCar(n);
  const int stepIndex = t.itiStep >= 0 && t.itiStep < iti->stepCount ? t.itiStep : 0;
  const ItineraryStep& step = ItiSteps(iti)[stepIndex];
  StepRecord ahead;
  if (!head || !StepPath(head->x, head->y, head->entrySide, ahead)) return false;
  const bool reversing = step.reversing == 1;
  if (!reversing) {
    // Waits matter only with a red signal in the next cell; until then the train is planned as
    // usual.
    if (!IsRedSignal(ahead.x, ahead.y)) return freeRunning();
  } else {
    const LookAheadResult l = FindSignalOrEndAhead(head);
    if (l.stopDist == 0 || l.stopDist == 1) return freeRunning();
  }
  const DWORD pause = step.pauseMs;
  SectionRecord* section = HeadSection(n);
  // A wait on an event the feedback does not file (above 240) waits for nothing.
  const bool eventWait = EventEntry(t.waitEvent) && ConnectionActive;
  if (t.waitEvent == 0 || !EventEntry(t.waitEvent)) adv = section ? AdvanceItinerary(section, n) : 0;
  // A started pause goes this way even if a section label is still set, so the section condition
  // is not tested again while the pause runs.
  if (t.waitSectionLabel < 1 || (t.waitFlags & WAIT_PAUSE_STARTED)) {
    if (!eventWait) {
      if (pause == 0 || t.waitUntil == 0) return freeRunning();
      t.routeSet = 0;
      if (Before(now, t.waitUntil)) {
        RemarkTrainSections(n);
        return false;
      }
      if (reversing) SetSignalAheadGreen(n, head->x, head->y, head->entrySide);
      if (TrainMayMove(n) && HeadSection(n)) {
        const DWORD until = t.waitUntil;
        // Cleared for the call and put back if the itinerary does not advance, so an expired pause
        // is tried again in the next pass rather than begun anew.
        t.waitUntil = 0;
        if (AdvanceItinerary(HeadSection(n), n) == 0) {
          t.waitUntil = until;
          return false;
        }
        t.waitFlags &= BYTE(~WAIT_PAUSE_STARTED);
        t.runFlags |= RUN_STOP_SERVED;
      }
      if (t.waitSectionLabel == 0 && t.waitEvent == 0 && t.waitUntil == 0) t.routeSet = 0;
      return false;
    }
    DetectorEntry& e = *EventEntry(t.waitEvent);
    if (e.active) Hooks.UpdateDetectorSounds();
    else if (!(t.waitFlags & WAIT_PAUSE_STARTED)) return false;
    if (pause != 0) {
      // Set once, when the event is first seen: at 10000 with a pause of 5000 the train waits
      // until 15000, and later passes keep that time because the flag is set.
      if (!(t.waitFlags & WAIT_PAUSE_STARTED)) t.waitUntil = now + pause;
      if (Before(now, t.waitUntil)) {
        RemarkTrainSections(n);
        t.waitFlags |= WAIT_PAUSE_STARTED;
        return false;
      }
    }
    if (TrainMayMove(n) && HeadSection(n)) {
      const DWORD routeSet = t.routeSet;
      const SHORT event = t.waitEvent;
      // Both are restored if the advance fails. The event also stays active then, so the next pass
      // can retry; it is used up only on success.
      t.routeSet = 0, t.waitEvent = 0;
      ItiRetry = TRUE;
      const int r = AdvanceItinerary(HeadSection(n), n);
      ItiRetry = FALSE;
      if (r == 0) {
        t.routeSet = routeSet, t.waitEvent = event;
      } else {
        e.active = 0;
        t.waitUntil = 0;
        t.waitFlags &= BYTE(~WAIT_PAUSE_STARTED);
        t.runFlags |= RUN_STOP_SERVED;
      }
    }
    return false;
  }
  const int waited = FindSectByNo(t.waitSectionLabel);
  SectionRecord* target = GetSectRec(waited);
  if (!target) {
    t.waitSectionLabel = 0;
    return false;
  }
  const int awaited = t.waitFlags & WAIT_TRAIN_MASK;
  const int occupant = target->occupiedBy;
  bool met = false;
  // An awaited train of 0 accepts any train in the section.
  if (occupant >= 1 && occupant <= MAX_TRAINS && (awaited == 0 || awaited == occupant)) {
    const SectionRecord* at = GetSectRec(TrainTable[occupant].lastSection);
    // Occupancy alone is not enough: the occupant's own last section must carry the awaited label
    // too.
    met = at && at->label == t.waitSectionLabel;
  }
  if (met && TrainMayMove(n) && HeadSection(n)) {
    t.routeSet = 0;
    if (adv || AdvanceItinerary(HeadSection(n), n)) {
      t.waitSectionLabel = 0;
      // With a pause the stop is not served yet; the flag is then set when the pause ends.
      if (pause == 0) t.runFlags |= RUN_STOP_SERVED;
    }
    if (pause != 0) {
      t.waitUntil = now + pause;
      t.waitFlags |= WAIT_PAUSE_STARTED;
    }
  }
  return false;
}

// Gives a standing train its speed, or holds it when its itinerary is blocked. A held train keeps
// its target speed, so it stays a candidate for the next scheduling pass.
void PlanTrain(int n) {
  TrainRecord& t = TrainTable[n];
  CarRecord* head = HeadCar(n);
  if (!head) return;
  if (!ItiBlocked) {
    const SHORT entry = t.entrySpeed;
    const int mustStop = PlanHeadSpeed(head, n);
    if (entry == 0 && t.entrySpeed > 0) {
      const int holder = GetCellDirByte(head->x, head->y, head->entrySide);
      // On a start from rest the head cell's direction byte is taken out during the look-ahead,
      // then put back unchanged.
      SetCellDirByte(head->x, head->y, head->entrySide, 0);
      LookAheadFromCell(head, n);
      SetCellDirByte(head->x, head->y, head->entrySide, BYTE(holder));
    }
    if (mustStop && AutoMode) {
      StopTrain(n);
      ReverseTrain(n, FALSE, FALSE, FALSE);
    }
  } else if (InsideUsedGrid(head->x, head->y) && GridCell(head->x, head->y).elementKind == EK_SIGNAL) {
    LayoutCell& c = GridCell(head->x, head->y);
    if (c.state != 2) SetDevState(c.label, 2, head->x, head->y);
    t.speed = t.ramp = 0;
  }
}

void SchedulingPass(DWORD now) {
  const int candidates = RefreshStoppedTrains(now);
  BYTE order[MAX_TRAINS];
  const int count = OrderStandingTrains(candidates, now, order);
  for (int i = 0; i < count; ++i) {
    const int n = order[i];
    ItiBlocked = FALSE;
    TrainRecord& t = TrainTable[n];
    if (!TrainPlaced(t)) continue;
    t.moveTime = now;
    // A false answer means the train is still waiting or was dealt with in this pass, so it must
    // not be planned as well.
    if (AutoMode && !ServeItinerary(n, now)) continue;
    PlanTrain(n);
  }
}

// Loss of synchronisation: the power off and the box, from the timer thread.
void LoseSync(int n, DetectorEntry& e) {
  // With the counters at 0, a train that still waits gets the full timeout again before the next
  // notice.
  e.waitedMs = 0;
  e.catchUp = 0;
  Hooks.PowerOff();
  char prefix[96], text[160];
  if (Hooks.LoadText(IDS_LOSS_OF_SYNC, prefix, sizeof prefix) <= 0) prefix[0] = 0;
  std::snprintf(text, sizeof text, "%s %d (%s)!", prefix, n, TrainTable[n].name);
  Hooks.MsgBoxText(text, FALSE);
}

// The synchronisation hold: true when the train does not move in this tick.
bool SyncHold(int n, DWORD now, DWORD elapsed) {
  if (!ConnectionActive || !(Parameters.ManSynchro || AutoMode)) return false;
  TrainRecord& t = TrainTable[n];
  DetectorEntry* e = nullptr;
  bool detector = false;
  if (t.expectedDetector != 0) {
    t.detectorAhead = t.expectedDetector;
    t.detectorDistance = 0;
    e = EventEntry(t.expectedDetector);
    detector = true;
    if (!e) {
      t.expectedDetector = 0;
      return false;
    }
  } else if (DriverKind == 0 && t.expectedBlock != -1) {
    if (t.expectedBlock < 0 || t.expectedBlock >= MAX_BLOCKS || !BlockFeedbackTable) {
      t.expectedBlock = -1;
      return false;
    }
    t.blockAhead = t.expectedBlock;
    t.blockDistance = 0;
    e = &BlockFeedbackTable[t.expectedBlock];
  } else {
    return false;
  }
  if (e->active) {
    if (detector) {
      e->train = BYTE(n);
      Hooks.UpdateDetectorSounds();
    }
    e->active = 0;
    e->waitedMs = 0, e->catchUp = 0;
    if (!detector) e->train = 0;
    if (detector) t.expectedDetector = 0;
    else t.expectedBlock = -1;
    return true;
  }
  // A timeout of 0 waits without end. Otherwise waitedMs adds up the time between ticks; moving
  // moveTime to now keeps the wait from turning into travel.
  if (Parameters.SyncTimeout == 0 || e->waitedMs <= DWORD(Parameters.SyncTimeout)) {
    t.moveTime = now;
    RemarkTrainSections(n);
    e->waitedMs += elapsed;
    if (t.targetSpeed != 0) {
      if (Parameters.DynSynchro < 1) {
        SetTrainSpeed(n, t.speed);
      } else {
        // Speeds up a train whose feedback is late: with DynSynchro 5 the sum reaches 25 on the
        // fifth tick, passes 24 and adds 1 to the speed, within the target speed and the limit
        // ahead.
        e->catchUp += DWORD(Parameters.DynSynchro);
        if (e->catchUp > 24) {
          const CarRecord* head = HeadCar(n);
          int v = std::min(t.speed + 1, int(t.targetSpeed));
          if (head) v = std::min(v, SpeedLimitAhead(GetTrainSect(n), head->x, head->y, head->entrySide));
          if (v <= t.speed) {
            SetTrainSpeed(n, t.speed);
          } else {
            t.speed = t.entrySpeed = SHORT(v);
            SetTrainSpeed(n, v);
            Hooks.PostThrottleSpeed(n, v);
          }
          e->catchUp = 0;
        }
      }
    }
    return true;
  }
  LoseSync(n, *e);
  return true;
}

// One car's sub-step in the movement pass; false when the train stopped or turned round meanwhile.
bool MoveTrainOnce(int n) {
  TrainRecord& t = TrainTable[n];
  const SHORT headIndex = t.headCar;
  CarRecord* car = HeadCar(n);
  if (!car) return false;
  const bool single = t.carsBehind == 0;
  RampCarSpeed(car, n, TRUE);
  // Each car counts its own sub-steps, because the number needed to cross a cell depends on the
  // sides it enters and leaves by.
  if (++car->subStep >= CellStepCount(car->entrySide, car->exitSide)) {
    car->subStep = 0;
    MoveCarToNextCell(car, n, TRUE, single, TRUE);
  }
  if (t.headCar != headIndex) return false;  // reversed at an itinerary stop
  // Followers move only after the head, one sub-step each, which keeps the spacing. Both the car
  // count and the index range end the loop.
  for (int i = 0; !single && i < t.carsBehind && car->next >= 0 && car->next < CAR_LIST_SIZE; ++i) {
    car = &CarList[car->next];
    if (++car->subStep >= CellStepCount(car->entrySide, car->exitSide)) {
      car->subStep = 0;
      MoveCarToNextCell(car, n, FALSE, i + 1 == t.carsBehind, TRUE);
    }
  }
  return t.speed != 0 && t.headCar == headIndex;
}

void MovementPass(DWORD now) {
  for (int n = 1; n <= MAX_TRAINS; ++n) {
    TrainRecord& t = TrainTable[n];
    if (!TrainPlaced(t) || t.targetSpeed == 0 || t.speed == 0) continue;
    if (t.cmdFlags & CMD_SEND_DIRECTION) {
      t.cmdFlags &= BYTE(~CMD_SEND_DIRECTION);
      SendTrainDirection(n);
    }
    // A move time of 0 starts counting now, not from the clock's origin.
    DWORD elapsed = 0;
    if (t.moveTime == 0) t.moveTime = now;
    else if (Before(t.moveTime, now)) elapsed = now - t.moveTime;
    // A second pass within the same millisecond does not move the train again.
    if (t.lastMoveTime == now) continue;
    t.lastMoveTime = now;
    CarRecord* head = HeadCar(n);
    if (!head) continue;
    SectionRecord* section = GetSectRec(GetCellSect(head->x, head->y, head->entrySide));
    if (!section) continue;
    if (t.runFlags & (RUN_HELD_FORBIDDEN_SIGNAL | RUN_HELD_MANUAL_SIGNAL)) {
      if (IsRedSignal(head->x, head->y)) {
        t.speed = 0;
        continue;
      }
      // The signal is no longer red, so the hold is lifted before the itinerary is asked. If that
      // refuses, the train stops and the signal in its cell, or else the section's exit signal,
      // goes back to red.
      t.runFlags &= BYTE(~(RUN_HELD_FORBIDDEN_SIGNAL | RUN_HELD_MANUAL_SIGNAL));
      if (AdvanceItinerary(section, n) == 0) {
        t.speed = 0;
        int x = head->x, y = head->y;
        if (InsideUsedGrid(x, y) && GridCell(x, y).elementKind == EK_SIGNAL && GridCell(x, y).state != 2)
          SetDevState(GridCell(x, y).label, 2, x, y);
        else if (GetExitSignal(section, x, y) && GridCell(x, y).state != 2)
          SetDevState(GridCell(x, y).label, 2, x, y);
        continue;
      }
    }
    if (SyncHold(n, now, elapsed)) continue;
    // 64-bit products: a long section at full speed after a long pause does not wrap.
    const uint64_t num = uint64_t(section->cellCount) * uint64_t(t.speed);
    const uint64_t den = uint64_t(section->length) * uint64_t(std::max<LONG>(Parameters.SpeedScaleFactor, 0));
    if (num == 0 || den == 0) continue;
    // With 10 cells, speed 50, length 100 and a scale factor of 100, num is 500 and den 10000, so
    // 50 ms give 2 whole steps. If the result is 0, moveTime stays and the time adds up over the
    // next ticks.
    uint64_t steps = num * elapsed / den;
    if (steps == 0) continue;
    if (steps > MAX_STEPS_PER_TICK) {
      steps = MAX_STEPS_PER_TICK;
      // Time beyond the cap is dropped, so a long pause does not lead to a string of catch-up
      // ticks.
      t.moveTime = now;
    } else {
      // Only the time used by whole steps is booked: 2 steps in the example above take 40 ms, and
      // the other 10 ms count in the next tick.
      t.moveTime += DWORD(steps * den / num);
    }
    LayoutModified = 1;
    for (uint64_t k = 0; k < steps; ++k)
      if (!MoveTrainOnce(n)) {
        // Stopped or turned round inside the tick: the rest of the time is not carried on.
        t.moveTime = now;
        break;
      }
    Hooks.DrawTrain(n);
    Hooks.PostThrottleSpeed(n, std::min(t.speed, t.targetSpeed));
  }
}

}  // namespace

// Has its own busy flag besides TimerTick's, so a direct call cannot overlap a tick. Planning
// comes before movement, so a train given a speed here can move in the same call.
void TrafficTick() {
  if (TrafficBusy.exchange(TRUE)) return;
  if (TrainTable && CarList) {
    const DWORD now = timeGetTime();
    SyncTrainsFeedBack();
    if (now - LastRefreshTime > DWORD(Parameters.WaitRfreshTime)) {
      LastRefreshTime = now;
      SchedulingPass(now);
    }
    // The request is carried out between the passes, before SyncHold reads the expected detectors.
    if (ClearExpectedDetectors) {
      for (int n = 1; n <= MAX_TRAINS; ++n) TrainTable[n].expectedDetector = 0;
      ClearExpectedDetectors = FALSE;
    }
    MovementPass(now);
  }
  TrafficBusy = FALSE;
}

void CALLBACK TimerTick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  if (!Hooks.LayersExist()) return;  // the main window and its layers
  if (TickBusy.exchange(TRUE)) return;
  Hooks.ExpireNotices(timeGetTime());
  if (!Hooks.DisplayBusy() && CarList && TrainTable) {
    if (!TrainsRunning) {
      for (int n = 1; n <= MAX_TRAINS; ++n)
        if (TrainPlaced(TrainTable[n])) TrainTable[n].speed = 0;
      TrainSoundsActive = FALSE;
    } else if (TickEnabled) {
      // The toggle lets the sounds update on every second tick only.
      if (!AudioTickToggle) {
        if (AudioEnabled && TrainSoundsActive) {
          Hooks.UpdateTrainSounds();
          Hooks.UpdateDetectorSounds();
        }
        AudioTickToggle = TRUE;
      } else {
        AudioTickToggle = FALSE;
      }
      TrafficTick();
    }
  }
  TickBusy = FALSE;
}
