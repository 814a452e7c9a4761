/*
 * Moves vehicles by sub-steps and plans the head's speed anew at each cell it enters. StepCar
 * counts the sub-steps and hands a finished cell to MoveCarToNextCell, which updates occupation
 * and feedback and calls PlanHeadSpeed for the head. The plan is left in the train record as
 * entrySpeed, ramp and effectiveLimit, from which RampCarSpeed works out the speed at each
 * sub-step. The tail drives the clean-up: its moves count down the sections and signals behind the
 * train, so these are released some cells later.
 */
#include "engine/movement.h"

#include <algorithm>

#include "engine/crossings.h"
#include "engine/devices.h"
#include "engine/engine_hooks.h"
#include "engine/feedback.h"
#include "engine/itinerary_run.h"
#include "engine/lookahead.h"
#include "engine/reservation.h"
#include "engine/speed_commands.h"
#include "engine/train_commands.h"
#include "engine/train_laying.h"
#include "audio/sound_events.h"
#include "model/config.h"
#include "model/tables.h"
#include "model/topology.h"
#include "ui/commands.h"

BOOL PlanFirstStep = TRUE;

void ResetMovementState() { PlanFirstStep = TRUE; }

namespace {

int Clamp(int v, int low, int high) { return std::min(std::max(v, low), high); }

bool IsSignalCell(int x, int y) { return InsideUsedGrid(x, y) && GridCell(x, y).elementKind == EK_SIGNAL; }

// Speed, ramp and entry speed to 0 and the throttle told.
void Halt(TrainRecord& t, int train, bool send) {
  // `send` governs only the speed command; the record and the throttle go to 0 either way. Halt
  // itself leaves targetSpeed alone, so a later plan can start the train again.
  if (send) SetTrainSpeed(train, 0);
  t.speed = t.ramp = t.entrySpeed = 0;
  Hooks.PostThrottleSpeed(train, 0);
}

// The hold flags of a train that stands before the signal at (x, y).
void SignalHoldFlags(TrainRecord& t, int x, int y) {
  const LayoutCell& c = GridCell(x, y);
  if (c.state == 2) {
    if ((c.controlFlags & CONTROL_MODE_MASK) < 2) t.runFlags |= RUN_HELD_FORBIDDEN_SIGNAL;
    if (Parameters.SemiAuto && (c.controlFlags & CONTROL_MANUAL_MARK)) t.runFlags |= RUN_HELD_MANUAL_SIGNAL;
  } else {
    // Only the forbidden-signal hold is lifted here; PlanHeadSpeed clears the manual one.
    t.runFlags &= BYTE(~RUN_HELD_FORBIDDEN_SIGNAL);
  }
}

void CloseCrossingAhead(const LookAheadResult& l, bool strict) {
  if (l.crossingDist < 0) return;
  // LookAheadFromCell reports crossings up to and including LCrossDetect, so `strict` leaves out
  // just the one at exactly that distance.
  if (strict && l.crossingDist >= Parameters.LCrossDetect) return;
  SetCrossingState(l.crossingCell[0], l.crossingCell[1], 2);
}

// The type alone does not prove a dead end: PlanHeadSpeed also checks that the cell has no usable
// exit.
bool IsEndType(BYTE type) { return type == ET_EMPTY || type == ET_END || type == 15 || type == 16 || type == 17; }

// Runs before the head moves on, so the sounds belong to the cell it is leaving.
void CarSounds(const CarRecord* car, int train) {
  if (!AudioEnabled || !TrainSoundsActive) return;
  const LayoutCell& c = GridCell(car->x, car->y);
  if (c.elementKind == EK_HORN && car->entrySide == GetOrientedSideA(c.elementType, c.orientation))
    Hooks.SoundHorn(train, c.label);
  if ((c.elementKind == EK_CROSSING_SHARED && !SideUsesSlotB(c, car->entrySide)) || c.elementType == ET_BRIDGE ||
      c.elementType == ET_BRIDGE_CURVE)
    Hooks.StartTrackSwell(train);
  if (c.elementType == ET_TUNNEL) {
    if (car->entrySide == GetEntrySide(car->x, car->y)) Hooks.EnterTunnelSound(train);
    else Hooks.LeaveTunnelSound(train);
  }
  Hooks.TrainTrackSound(train);
  if (c.elementKind == EK_DETECTOR && !ConnectionActive) Hooks.TriggerDetectorSound(c.label);
}

// The tail's section goes into the tail list when the tail leaves it.
void QueueTailSection(TrainRecord& t, int train, int section) {
  // The countdown is one more than the distance because ReleaseSectionsBehind frees at 1. With
  // SectFreeDist 2 it starts at 3 and the section is freed on the third tail step after this one.
  const BYTE start = BYTE(Parameters.SectFreeDist + 1);
  for (int i = 0; i < TAIL_SLOTS; ++i)
    if (t.tailCountdown[i] == 0) {
      t.tailSections[i] = SHORT(section);
      t.tailCountdown[i] = start;
      return;
    }
  // With all slots in use, slot 0 is made due and released at once, and the others move down to
  // make room. The extra call also takes one off their countdowns.
  t.tailCountdown[0] = 1;
  ReleaseSectionsBehind(train);
  for (int i = 0; i + 1 < TAIL_SLOTS; ++i) {
    t.tailSections[i] = t.tailSections[i + 1];
    t.tailCountdown[i] = t.tailCountdown[i + 1];
  }
  t.tailSections[TAIL_SLOTS - 1] = SHORT(section);
  t.tailCountdown[TAIL_SLOTS - 1] = start;
}

// The low five bits are the size, and the bits 0x80 and 0x40 mark a change of slope. The first
// 0x85 gives +5 and the second -5; 0x40 works with the signs swapped. A plain value changes the
// size of a slope but keeps its sign, and 0 ends it.
void ApplyGrade(TrainRecord& t, int g) {
  const int m = g & 31;
  if (g & 0x80) {
    if (!t.onGrade) t.grade = (signed char)(m), t.onGrade = 1;
    else t.grade = (signed char)(-m), t.onGrade = 0;
  } else if (g & 0x40) {
    if (!t.onGrade) t.grade = (signed char)(-m), t.onGrade = 1;
    else t.grade = (signed char)(m), t.onGrade = 0;
  } else if (g) {
    if (t.grade > 0) t.grade = (signed char)(m);
    else if (t.grade < 0) t.grade = (signed char)(-m);
  } else {
    t.grade = 0, t.onGrade = 0;
  }
}

}  // namespace

// In cells: wFactor 2 and Visibility 3 give 8.
int BrakingWindow(const TrainRecord& t) { return t.wFactor * (Parameters.Visibility + 1); }

// Used as a divisor in the speed plan, so it must not fall below 1.
int AccelerationLength(const TrainRecord& t) {
  if (t.runFlags & RUN_NO_RAMP) return 1;
  return std::max(1, BrakingWindow(t) - 1);
}

void StepCar(CarRecord* car, int train, BOOL isHead, BOOL isTail, BOOL ramp, BOOL withFeedback) {
  // The speed is set before the sub-step is counted, so the first sub-step in a cell runs at the
  // entry speed.
  if (isHead && ramp) RampCarSpeed(car, train, ramp);
  car->subStep++;
  if (car->subStep >= CellStepCount(car->entrySide, car->exitSide)) {
    car->subStep = 0;
    MoveCarToNextCell(car, train, isHead, isTail, withFeedback);
  }
}

// The speed runs in a straight line from entrySpeed to entrySpeed plus ramp across the cell. Entry
// speed 40, ramp 8 and 4 sub-steps give 44 at sub-step 2. Without `send` only the record changes.
void RampCarSpeed(CarRecord* car, int train, BOOL send) {
  TrainRecord& t = TrainTable[train];
  const int n = CellStepCount(car->entrySide, car->exitSide);
  int v = (t.entrySpeed * n + car->subStep * t.ramp) / n;
  v = std::min({v, int(t.targetSpeed), int(t.effectiveLimit)});
  if (v < 5) v = 0;
  if (!send) {
    t.speed = SHORT(v);
    return;
  }
  if (v == 0) {
    t.speed = 0;
    Hooks.PostThrottleSpeed(train, 0);
    return;
  }
  // An unchanged speed is sent again only at the first sub-step of a cell.
  if (t.speed == v && car->subStep != 0) return;
  SetTrainSpeed(train, v);
  t.speed = SHORT(v);
}

// The old cell's data are saved first because the tail's work needs them after the car has moved.
// The order is tail clean-up, move, head planning, then cell marks.
int MoveCarToNextCell(CarRecord* car, int train, BOOL isHead, BOOL isTail, BOOL withFeedback) {
  TrainRecord& t = TrainTable[train];
  const int oldX = car->x, oldY = car->y, oldEntry = car->entrySide;
  const int present = GetCellSect(oldX, oldY, oldEntry);
  car->sectionId = SHORT(present);
  if (isHead) {
    LayoutCell& c = GridCell(oldX, oldY);
    if (c.elementKind == EK_TURNOUT || c.elementKind == EK_SIGNAL) c.controlFlags &= BYTE(~CONTROL_MANUAL_MARK);
    CarSounds(car, train);
  }
  WalkRecord next;
  // Nothing of the tail's work has been done yet, so a car that cannot go on keeps its cell and
  // its sections.
  if (!FollowRail(WalkRecord{oldX, oldY, oldEntry}, next) || !InsideUsedGrid(next.x, next.y)) return 0;
  const int section = GetCellSect(next.x, next.y, next.side);
  if (section <= 0) return 0;
  const bool feedback = ConnectionActive && withFeedback;
  const LayoutCell& nc = GridCell(next.x, next.y);
  if (isTail) {
    // The countdowns run before the section just left is queued, so that section does not lose a
    // count in the same step.
    TrainCrossingTrigger(train, oldX, oldY);
    TickSignalResets(train, oldX, oldY);
    ReleaseSectionsBehind(train);
    if (section != present) QueueTailSection(t, train, present);
    // Block and detector feedback is reported by the tail car of a reversed train and by the head
    // otherwise, so each change is reported once.
    if (t.reversed && feedback) {
      const int block = BlockAtCell(next.x, next.y, next.side);
      if (block != BlockAtCell(oldX, oldY, oldEntry)) SetTrainBlockFb(train, block);
    }
  }
  car->x = (signed char)(next.x), car->y = (signed char)(next.y);
  car->entrySide = (signed char)(next.side);
  car->sectionId = SHORT(section);
  if (isTail && t.reversed && feedback && nc.elementKind == EK_DETECTOR) SetTrainDetector(car, train);
  int mustStop = 0;
  if (isHead) {
    car->exitSide = (signed char)(LookupExit(next.x, next.y, next.side));
    // Called for its effect on the turnouts, not for its result.
    if (nc.elementKind == EK_TURNOUT) LookAheadFromCell(car, train);
    const int former = t.sectionId;
    t.sectionId = WORD(section);
    if (section != former) {
      t.lastSection = SHORT(section);
      t.runFlags &= BYTE(~RUN_STOP_SERVED);
      // The route is reserved before PlanHeadSpeed runs, so the plan works with the signals and
      // turnouts as the reservation leaves them.
      ReserveRouteAhead(car, train, GetSectRec(section), section);
      if (!t.reversed && feedback) {
        const int block = BlockAtCell(next.x, next.y, next.side);
        if (block != BlockAtCell(oldX, oldY, oldEntry)) SetTrainBlockFb(train, block);
      }
    }
    mustStop = PlanHeadSpeed(car, train);
    if (!t.reversed && feedback && nc.elementKind == EK_DETECTOR) SetTrainDetector(car, train);
  }
  // Each car marks its new cell, but only the tail clears the one it left, so the whole length of
  // the train stays marked.
  SetCellDirByte(next.x, next.y, next.side, BYTE(train));
  if (isTail) SetCellDirByte(oldX, oldY, oldEntry, 0);
  if (isHead) ApplyGrade(t, Hooks.GetCellGrade(next.x, next.y, next.side) & 0xFF);
  // Looked up again because the look-ahead or the planning may have thrown the turnout under the
  // car.
  const int exit = LookupExit(next.x, next.y, next.side);
  // The car has already moved by now, so an answer of 0 does not always mean that it stayed where
  // it was.
  if (exit < 0 || exit > 3) return 0;
  car->exitSide = (signed char)(exit);
  // The head has reached the reversing point of its itinerary. The train is stopped and its
  // itinerary advanced before it is turned round.
  if (mustStop && AutoMode) {
    StopTrain(train);
    if (SectionRecord* s = GetSectRec(GetTrainSect(train))) {
      t.lastMoveTime = timeGetTime();
      AdvanceItinerary(s, train);
    }
    ReverseTrain(train, FALSE, TRUE, FALSE);
    t.cmdFlags |= CMD_SEND_DIRECTION;
  }
  return 1;
}

// Returns 1 only when the head has to stop here for a reversal on its itinerary; MoveCarToNextCell
// then carries it out. `cap` is the highest speed allowed, `v` the present speed, P the braking
// window and d the acceleration length.
int PlanHeadSpeed(CarRecord* car, int train) {
  TrainRecord& t = TrainTable[train];
  t.speed = std::min(t.speed, t.maxSpeed);
  t.targetSpeed = std::min(t.targetSpeed, t.maxSpeed);
  int v = t.speed;
  if (t.targetSpeed == 0) {
    t.speed = t.ramp = t.entrySpeed = t.effectiveLimit = 0;
    return 0;
  }
  t.speedLimit = std::min(t.speedLimit, t.maxSpeed);
  // A speedLimit of 0 means none, and the target speed takes its place.
  int cap = t.speedLimit ? t.speedLimit : t.targetSpeed;
  t.effectiveLimit = SHORT(cap);
  bool armAhead = true, noRamp = false;
  const int hx = car->x, hy = car->y;
  const LayoutCell& head = GridCell(hx, hy);
  const int P = BrakingWindow(t), d = AccelerationLength(t);
  bool plan = true;  // steps 4 and 5 still to run
  if (head.elementKind == EK_SIGNAL && SignalFacesTravel(hx, hy, car->entrySide)) {
    const int mode = head.controlFlags & CONTROL_MODE_MASK;
    if (head.state != 2) {
      t.runFlags &= BYTE(~(RUN_HELD_FORBIDDEN_SIGNAL | RUN_HELD_MANUAL_SIGNAL));
    } else if (mode < 2) {
      t.runFlags |= RUN_HELD_FORBIDDEN_SIGNAL;
      if (t.entrySpeed != 0) Halt(t, train, false);
      return 0;
    } else if (Parameters.SemiAuto && (head.controlFlags & CONTROL_MANUAL_MARK)) {
      t.runFlags |= RUN_HELD_MANUAL_SIGNAL;
      if (t.speed != 0) Halt(t, train, false);
      return 0;
    } else {
      if (Parameters.StpRfrsh) SetTrainSpeed(train, 0);
      // A train already at rest keeps `plan` true and goes through the remaining steps. One still
      // moving is halted, and the flags keep the later steps from speeding it up again.
      if (!(v == 0 && t.ramp <= 0 && t.entrySpeed == 0)) {
        Halt(t, train, true);
        armAhead = false, noRamp = true, plan = false;
        v = 0;
      }
    }
  }
  if (plan && IsEndType(head.elementType)) {
    const int exit = LookupExit(hx, hy, car->entrySide);
    if (exit < 0 || exit > 3 || exit == car->entrySide) {
      if (Parameters.StpRfrsh) SetTrainSpeed(train, 0);
      if (v != 0 || t.ramp > 0 || t.entrySpeed != 0) {
        Halt(t, train, true);
        armAhead = false;
        v = 0;
      }
      noRamp = true, plan = false;
    }
  }
  if (plan) {
    const int m = MinSpeedLimitUnderTrain(train);
    // A negative answer means no limit under the train, so the present one stays.
    cap = std::min(cap, m < 0 ? int(t.effectiveLimit) : m);
    t.effectiveLimit = SHORT(cap);
    const LookAheadResult ahead = FindTrainAhead(car, train);
    if (ahead.trainFound && ahead.stopDist >= 0 && ahead.stopDist <= FOLLOWING_DISTANCE) {
      FoundDevice sig;
      // The signal ahead is put to stop while another train is close in front.
      if (FindSignalAhead(train, sig) >= 0 && GridCell(sig.x, sig.y).state != 2) SetDevChecked(sig.label, 2, sig.x, sig.y);
      // The train follows at three quarters of the other's speed. Behind one running at 80 the cap
      // is 60, and from 100 at a distance of 4 cells the ramp is -10 per cell.
      cap = ahead.limit * 3 / 4;
      t.effectiveLimit = SHORT(cap);
      if (ahead.stopDist < 3) {
        Halt(t, train, true);
        t.effectiveLimit = 0;
        return 0;
      }
      t.ramp = SHORT(Clamp((cap - v) / ahead.stopDist, -64, 64));
      t.entrySpeed = SHORT(v);
      noRamp = true;
    }
    if (v == 0) {
      const LookAheadResult l = LookAheadFromCell(car, train);
      bool starts = false;
      if (head.elementKind == EK_SIGNAL && head.state != 2 && !l.itiStop) {
        t.runFlags &= BYTE(~RUN_HELD_MANUAL_SIGNAL);
        // RampCarSpeed turns speeds below 5 into 0, so a train starting slower would never get
        // away.
        int s = Parameters.SpSmooth + 1;
        if (s < 5) {
          s = 5;
          CloseCrossingAhead(l, true);
        }
        // The route is asked for first, since the reservation can change the signal under the
        // head. The check below therefore reads its state again.
        if (SectionRecord* own = GetSectRec(GetTrainSect(train))) ReserveRoute(own, train, 1);
        FoundDevice sig;
        // The head's own signal, wherever the walk starts: a reversed train's
        // walk begins at its last vehicle.
        const int at = FindSignalAhead(train, sig);
        if (at >= 0 && sig.x == hx && sig.y == hy && GridCell(hx, hy).state == 2) {
          t.speed = t.ramp = 0;
        } else {
          starts = true;
          t.speed = SHORT(s);
          Hooks.PostThrottleSpeed(train, std::min(s, int(t.targetSpeed)));
          t.ramp = SHORT(std::min(t.maxSpeed / d, 64));
          t.entrySpeed = SHORT(s);
          t.effectiveLimit = SHORT(cap);
          return 0;
        }
      }
      if (!starts && !FindSignalOrEndAhead(car).stopFound) t.runFlags &= BYTE(~RUN_HELD_MANUAL_SIGNAL);
    }
  }
  // Taken afresh, since the steps above may have changed signals or turnouts.
  const LookAheadResult l = LookAheadFromCell(car, train);
  if (armAhead) {
    if (l.opposite && l.oppositeDist < Parameters.OpSigCtrlDist) ArmSignalReset(train, l.oppositeCell[0], l.oppositeCell[1]);
    CloseCrossingAhead(l, false);
  }
  t.detectorAhead = BYTE(l.detector);
  t.detectorDistance = l.detector ? l.detectorDist : 0;
  t.blockAhead = (signed char)(l.block);
  t.blockDistance = l.block >= 0 ? l.blockDist : 0;
  int q = 0;
  // The ramp that reaches the lower speed at its cell: from 60 to 40 over 5 cells is -4 per cell.
  // Beyond the braking window it stays 0.
  if (l.stopDist > 0 && l.stopDist <= P) {
    const int limit = l.limit < 0 ? cap : std::min(int(l.limit), cap);
    q = Clamp((limit - v) / l.stopDist, -64, 64);
  }
  const int e2 = l.endDist;
  const bool stopIsSignal = IsSignalCell(l.stopCell[0], l.stopCell[1]);
  SectionRecord* own = GetSectRec(GetTrainSect(train));
  // Whether endDist is a stop to brake for. Near a stop signal in automatic mode the route is
  // requested first, and if the signal clears, braking is dropped.
  bool tier;
  if (!l.stopFound) {
    tier = l.itiStop;
  } else if (l.itiStop || e2 > Parameters.ActionDist || !stopIsSignal || l.opposite || !AutoMode || !own || !armAhead) {
    tier = true;
  } else {
    ReserveRoute(own, train, 0);
    tier = GridCell(l.stopCell[0], l.stopCell[1]).state == 2;
    if (!tier) q = 0, noRamp = false;
  }
  int tr = 0;
  if (tier) {
    // A standing train counts as arrived from two cells away, a moving one only in the stop cell
    // itself.
    if (l.itiStop && ((t.speed == 0 && e2 < 3) || (t.speed != 0 && e2 < 1))) return 1;
    if (e2 <= P) {
      if (e2 < 2) Hooks.SoundBrake(train);
      if (e2 < 0) {
        Halt(t, train, true);
        if (l.itiStop) return 1;
        if (stopIsSignal && !l.opposite) SignalHoldFlags(t, l.stopCell[0], l.stopCell[1]);
        return 0;
      }
      // Braking by distance, at speed 60: 2 cells away gives -30, 5 cells -6 and 10 cells -2. Far
      // off and slow the result is 0 or 1, which means no braking yet.
      if (e2 < 3) tr = v < 21 ? -3 : -(v / 2);
      else if (e2 < 7) tr = -((v / e2) / 2);
      else tr = 1 - ((v / e2) / 2);
    }
  }
  if (q < 0 || tr < 0) {
    // Of the slowdown for a limit and the braking for a stop, the stronger one is used.
    t.ramp = SHORT(std::min(q, tr));
    t.entrySpeed = SHORT(v);
    if (stopIsSignal && !l.opposite && t.speed == 0) SignalHoldFlags(t, l.stopCell[0], l.stopCell[1]);
    return 0;
  }
  // Within 3 of the cap the speed is set straight to it, which avoids tiny ramps around the goal.
  if (std::abs(cap - v) < 4) {
    t.speed = t.entrySpeed = t.effectiveLimit = SHORT(cap);
    t.ramp = 0;
    return 0;
  }
  const int E = t.effectiveLimit;
  // Keeps the ramp set for following a train, or the halt made above.
  if (noRamp) return 0;
  if (E <= v) {
    // Slows by at least 2 per cell: from 100 to 60 with d 7 the ramp is -5.
    t.ramp = SHORT(Clamp((E - v) / d, -64, -2));
    t.entrySpeed = t.speed = SHORT(v);
    if (stopIsSignal && !l.opposite) SignalHoldFlags(t, l.stopCell[0], l.stopCell[1]);
    return 0;
  }
  // Aims halfway between the top speed and the limit. With 120, 80, v 20 and d 8 the ramp is 10;
  // effectiveLimit still caps the speed in RampCarSpeed.
  const int r = Clamp(((t.maxSpeed + E) / 2 - v) / d, 2, 64);
  // The starting speed lies above the cut-off of 5 in RampCarSpeed, and a crossing close ahead is
  // closed first.
  if (v < 6) {
    v = 6;
    CloseCrossingAhead(l, true);
  }
  t.ramp = SHORT(r);
  t.entrySpeed = t.speed = SHORT(v);
  return 0;
}

// Expects one call for each cell the tail moves. A countdown of 0 marks a free slot, and 1 means
// due now.
void ReleaseSectionsBehind(int train) {
  TrainRecord& t = TrainTable[train];
  for (int i = 0; i < TAIL_SLOTS; ++i) {
    if (t.tailCountdown[i] == 1) {
      if (t.tailSections[i] > 0) {
        FreeSection(train, GetSectRec(t.tailSections[i]));
        if (ConnectionActive) ClearTrainFeedBack(t.tailSections[i]);
      }
      t.tailCountdown[i] = 0;
    } else if (t.tailCountdown[i] > 1) {
      t.tailCountdown[i]--;
    }
  }
}

// Clears a signal of the opposite direction for the train's passage and notes its cell, so that
// TickSignalResets can set it back. A negative secondAddress selects the signal itself, otherwise
// its bypass relay is used.
void ArmSignalReset(int train, int x, int y) {
  if (!InsideUsedGrid(x, y)) return;
  LayoutCell& c = GridCell(x, y);
  const SectionRecord* s = GetSectRec(GetCellSect(x, y, GetEntrySide(x, y)));
  // The signal is left alone if another train occupies its section.
  if (!s || (s->occupiedBy != 0 && s->occupiedBy != train) || c.state == 1) return;
  if (SHORT(c.secondAddress) < 0) {
    if (!Parameters.SetOpSigGreen) return;
    SetDevState(c.label, 1, x, y);
  } else {
    if (c.relayState == 1) return;
    SetBypassRelay(1, x, y);
  }
  TrainRecord& t = TrainTable[train];
  // The cell 0,0 marks a free slot.
  if (t.resetCellA[0] == 0 && t.resetCellA[1] == 0) t.resetCellA[0] = BYTE(x), t.resetCellA[1] = BYTE(y);
  else if (t.resetCellB[0] == 0 && t.resetCellB[1] == 0) t.resetCellB[0] = BYTE(x), t.resetCellB[1] = BYTE(y);
}

// Called with the cell the tail is leaving. A noted signal waits with count 0 until the tail
// passes it, then its countdown starts, and the reset comes SectFreeDist + 1 further cells on.
void TickSignalResets(int train, int x, int y) {
  TrainRecord& t = TrainTable[train];
  BYTE* cells[2] = {t.resetCellA, t.resetCellB};
  BYTE* counts[2] = {&t.resetCountA, &t.resetCountB};
  // On a signal cell a countdown may start, but none runs down.
  if (IsSignalCell(x, y)) {
    for (int i = 0; i < 2; ++i)
      if (*counts[i] == 0 && cells[i][0] == x && cells[i][1] == y) {
        *counts[i] = BYTE(Parameters.SectFreeDist + 1);
        return;
      }
    return;
  }
  for (int i = 0; i < 2; ++i) {
    // At most one signal is reset in a call. Clearing the cell to 0,0 frees the slot for
    // ArmSignalReset.
    if (*counts[i] == 1) {
      ResetSignal(cells[i][0], cells[i][1]);
      cells[i][0] = cells[i][1] = 0;
      *counts[i] = 0;
      return;
    }
    if (*counts[i] > 1) --*counts[i];
  }
}

void ResetSignal(int x, int y) {
  if (!InsideUsedGrid(x, y)) return;
  const LayoutCell& c = GridCell(x, y);
  if (c.elementKind != EK_SIGNAL) return;
  if (SHORT(c.secondAddress) < 0) {
    // A signal without a relay goes back to stop only when no train is on its cell.
    if (Parameters.SetOpSigGreen && c.state != 2 && c.trainA == 0) SetDevState(c.label, 2, x, y);
  } else if (c.relayState != 2) {
    SetBypassRelay(2, x, y);
  }
}
