/*
 * Turns a train's model speed into driver commands and remembers, per train, the last one sent so
 * that bursts and repeats are held back. SetTrainSpeed takes a step from the train's curve through
 * SpeedStepFor, then sends it to a decoder address when DriverKind is not 0, or else with the
 * block list from BlocksUnderTrain. Building that list also marks sections as occupied, so it is
 * more than a query. StopTrain goes through the same path after clearing the train's speeds, and
 * the order of those two steps decides which blocks get the stop.
 */
#include "engine/speed_commands.h"

#include <algorithm>
#include <cstdlib>

#include "engine/devices.h"
#include "engine/driver_binding.h"
#include "engine/engine_hooks.h"
#include "engine/lookahead.h"
#include "engine/movement.h"
#include "engine/polarity.h"
#include "engine/reservation.h"
#include "engine/trains.h"
#include "model/catalogue.h"
#include "model/config.h"
#include "ui/commands.h"

std::atomic<BOOL> ColdStartActive{FALSE};

namespace {

// The last command sent to each train.
struct TrainSpeedState {
  int lastSpeed[TRAIN_TABLE_SIZE];
  // Signed: negative for a reversed train, so a change of direction at the same speed does not
  // count as a repeat.
  int lastStep[TRAIN_TABLE_SIZE];
  DWORD lastTime[TRAIN_TABLE_SIZE];
  // Kept between commands because a repeated speed alone does not tell which of the two curves
  // applies.
  BYTE braking[TRAIN_TABLE_SIZE];
};
TrainSpeedState SpeedState;
// The tables start as zeros, which would read as a stop already sent; SetTrainSpeed therefore
// fills in SPEED_STATE_NONE before their first use.
bool SpeedStateMade = false;

constexpr int RATE_LIMIT_MS = 150;
constexpr int SAME_STEP_MS = 2000;

int Polarity(int x, int y, int side) { return CellHasSide(x, y, side) ? 0 : 1; }

bool Listed(const BlockListEntry* list, int n, BlockListEntry e) { return std::find(list, list + n, e) != list + n; }

// Duplicates and entries beyond BLOCK_LIST_SIZE are dropped without notice. Entries are compared
// whole, block and polarity together.
void Append(BlockListEntry* list, int& n, BlockListEntry e) {
  if (n < BLOCK_LIST_SIZE && !Listed(list, n, e)) list[n++] = e;
}

bool Connected() { return ConnectionActive && TrainsRunning; }

}  // namespace

void ResetSpeedCommandState() {
  std::fill(std::begin(SpeedState.lastSpeed), std::end(SpeedState.lastSpeed), SPEED_STATE_NONE);
  std::fill(std::begin(SpeedState.lastStep), std::end(SpeedState.lastStep), SPEED_STATE_NONE);
  std::fill(std::begin(SpeedState.lastTime), std::end(SpeedState.lastTime), 0u);
  std::fill(std::begin(SpeedState.braking), std::end(SpeedState.braking), BYTE(0));
  SpeedStateMade = true;
}

// The speed is scaled to a curve index from 0 to 31: 50 of a maximum of 100 gives 16, and full
// speed gives 32, clamped to 31. A grade shifts the index before the curve is read. maxSpeed must
// not be 0 when speed is not; SetTrainSpeed checks that before calling.
int SpeedStepFor(int train, int speed, bool braking) {
  const TrainRecord& t = TrainTable[train];
  if (speed == 0) return 0;
  int i;
  if (t.grade == 0)
    i = speed * 32 / t.maxSpeed;
  else
    i = (speed * 64 / t.maxSpeed + int(Parameters.SlopeIncidence) * t.grade / 2) / 2;
  i = std::clamp(i, 0, 31);
  int step = braking ? t.brakeTable[i] : t.accelTable[i];
  // Half the distance to 31 is added: step 11 becomes 11 + 10 = 21.
  if (ColdStartActive) step += (31 - step) >> 1;
  if (step > 31) step = 31;
  // A train that is not braking must get a step above 0, or it would stand still while the model
  // moves it.
  if (!braking && step == 0) step = t.accelTable[1] ? std::min(int(t.accelTable[1]), 31) : 1;
  return t.reversed ? -step : step;
}

void SetTrainSpeed(int train, int speed) {
  if (!SpeedStateMade) ResetSpeedCommandState();
  if (train < 1 || train > MAX_TRAINS || !TrainTable) return;
  if (!Connected()) return;
  TrainRecord& t = TrainTable[train];
  const DWORD now = timeGetTime();
  int& lastSpeed = SpeedState.lastSpeed[train];
  // A stop after a nonzero speed skips the rate limit, so it is not lost behind a command sent
  // just before. The unsigned difference stays right when the clock wraps.
  if ((lastSpeed == 0 || speed != 0) && now - SpeedState.lastTime[train] < RATE_LIMIT_MS) return;
  const bool digital = DriverKind != 0;
  if (!digital && Parameters.BackEmf)
    t.special |= SPECIAL_BACK_EMF;
  else
    t.special &= BYTE(~SPECIAL_BACK_EMF);
  if (digital && t.locoAddress > MAX_TRAINS) return;
  t.special = BYTE((t.special & ~SPECIAL_REVERSE) | (t.reversed ? SPECIAL_REVERSE : 0));
  // A train without a maximum speed has no curve to take a step from.
  if (t.maxSpeed <= 0) return;
  BYTE& braking = SpeedState.braking[train];
  int step;
  if (speed == 0) {
    step = 0;
    braking = lastSpeed > 0;
  } else {
    // An unchanged speed keeps the flag as it was, unless the ramp is zero or rising. The
    // comparison is with the last speed sent, since the returns above and below leave lastSpeed
    // alone.
    if (speed < lastSpeed)
      braking = 1;
    else if (speed > lastSpeed || t.ramp >= 0)
      braking = 0;
    step = SpeedStepFor(train, speed, braking != 0);
  }
  // The same step is sent again only after SAME_STEP_MS, which still refreshes the driver now and
  // then.
  if (step == SpeedState.lastStep[train] && now - SpeedState.lastTime[train] < SAME_STEP_MS) return;
  lastSpeed = speed;
  SpeedState.lastStep[train] = step;
  SpeedState.lastTime[train] = now;
  // At most 31 * 4 = 124, so it fits a byte. The sign is dropped here; direction travels in
  // SPECIAL_REVERSE.
  const int speedByte = BYTE(std::abs(step) * 4);
  if (digital) {
    int flags = t.special2 * 256 + t.special;
    if (speed == 0) {
      if (DriverEntryPoints.WriteLocoStop) DriverEntryPoints.WriteLocoStop(t.locoAddress, flags, 0, nullptr);
    } else if (DriverEntryPoints.WriteLocoSpeed) {
      DriverEntryPoints.WriteLocoSpeed(t.locoAddress, speedByte, flags, 0, nullptr);
    }
    return;
  }
  BlockListEntry list[BLOCK_LIST_SIZE], copy[BLOCK_LIST_SIZE];
  int n = BlocksUnderTrain(train, list);
  if (n == 0) return;
  for (int i = 0; i < n; ++i) copy[i] = speed == 0 ? (list[i] & 0xFF) : list[i];
  if (speed == 0) {
    if (DriverEntryPoints.WriteLocoStop) DriverEntryPoints.WriteLocoStop(train, t.special, n, copy);
  } else if (DriverEntryPoints.WriteLocoSpeed) {
    DriverEntryPoints.WriteLocoSpeed(train, speedByte, t.special, n, copy);
  }
}

void SendTrainDirection(int train) {
  if (!Connected() || train < 1 || train > MAX_TRAINS || !TrainTable || !DriverEntryPoints.WriteLocoRear) return;
  TrainRecord& t = TrainTable[train];
  if (DriverKind != 0) {
    if (t.locoAddress > MAX_TRAINS) return;  // no decoder address
    t.special = BYTE((t.special & ~SPECIAL_REVERSE) | (t.reversed ? SPECIAL_REVERSE : 0));
    DriverEntryPoints.WriteLocoRear(t.locoAddress, t.special, 0, nullptr);
    return;
  }
  BlockListEntry list[BLOCK_LIST_SIZE];
  int n = BlocksUnderTrain(train, list);
  DriverEntryPoints.WriteLocoRear(t.locoAddress, t.special, n, list);
}

int BlocksUnderTrain(int train, BlockListEntry* list) {
  const CarRecord* head = TrainHead(train);
  if (!head) return 0;
  TrainRecord& t = TrainTable[train];
  int n = 0;
  // A moving train covers one cell more, as its tail may still be leaving the cell behind.
  const int behind = t.speed != 0 ? t.lengthCells : t.lengthCells - 1;
  WalkRecord at{head->x, head->y, head->entrySide};
  int number = GetCellSect(at.x, at.y, at.side);
  SectionRecord* s = GetSectRec(number);
  if (s && s->electricBlock >= 0) Append(list, n, MakeBlockListEntry(s->electricBlock, Polarity(at.x, at.y, at.side)));
  if (!s) return 0;
  t.sectionId = WORD(number);
  s->occupiedBy = BYTE(train);
  if (t.effectiveLimit >= 1) {
    const int dist = Parameters.ElecBlockDist;
    // Searches after the first reach at least 6 cells and at most ElecBlockDist: with a distance
    // of 15, a train of 4 cells gives 6 and one of 20 gives 15.
    const int length = std::clamp(int(t.lengthCells), 6, std::max(6, dist));
    WalkRecord from = at;
    int total = 0, signals = 0;
    for (int k = 0; k < 4; ++k) {
      FoundBlock b{};
      int d = FindBlockAhead(train, from, b, k == 0 ? dist : length, TRUE);
      if (d < 0) break;
      total += d;
      if (total >= dist) break;
      // The third signal found ends the search, so blocks beyond it are not powered.
      if (GridCell(b.x, b.y).elementKind == EK_SIGNAL && ++signals > 2) break;
      BlockListEntry e = MakeBlockListEntry(b.block, Polarity(b.x, b.y, b.side));
      if (Listed(list, n, e)) break;
      Append(list, n, e);
      from = WalkRecord{b.x, b.y, b.side};
    }
  }
  WalkRecord back = at;
  int current = number;
  for (int i = 0; i < behind; ++i) {
    WalkRecord to;
    if (!FollowRailThrough(back, to)) break;
    back = to;
    int m = GetCellSect(back.x, back.y, back.side);
    SectionRecord* r = GetSectRec(m);
    if (!r) break;
    if (m != current) {
      // Another train's section ends the walk, so its occupancy is never overwritten from here.
      if (r->occupiedBy && r->occupiedBy != train) break;
      r->occupiedBy = BYTE(train);
      current = m;
    }
    if (r->electricBlock >= 0)
      Append(list, n, MakeBlockListEntry(r->electricBlock, t.effectiveLimit == 0 ? 1 : Polarity(back.x, back.y, back.side)));
  }
  return n;
}

void StopTrain(int train) {
  if (!TrainsRunning || train < 1 || train > MAX_TRAINS || !TrainTable) return;
  TrainRecord& t = TrainTable[train];
  // Must come before the next line, which clears the target speed handed over here.
  Hooks.KeepThrottleSpeed(train, t.targetSpeed);
  // Cleared before the stop is sent: with effectiveLimit 0, BlocksUnderTrain skips the search
  // ahead and lists only blocks under the train.
  t.speed = t.targetSpeed = t.entrySpeed = t.effectiveLimit = t.ramp = 0;
  SetTrainSpeed(train, 0);
  RemarkTrainSections(train);
  // Count and cell are cleared after the reset, so a pending signal reset is carried out once.
  auto fire = [](BYTE& count, BYTE* cell) {
    if (count == 0) return;
    ResetSignal(cell[0], cell[1]);
    count = 0;
    cell[0] = cell[1] = 0;
  };
  fire(t.resetCountA, t.resetCellA);
  fire(t.resetCountB, t.resetCellB);
}

void SetSignalAheadGreen(int train, int x, int y, int side) {
  if (!InsideUsedGrid(x, y) || !IsSide(side)) return;
  // The walk leaves the train's own cell by its way through in state 0: a
  // red signal under the head has no way on in its present state.
  const LayoutCell& own = GridCell(x, y);
  WalkRecord next;
  if (!NextCellChecked(WalkRecord{x, y, ConnectionExit(own.elementType, 0, own.orientation, BYTE(side))}, next)) return;
  WalkRecord end{next.x, next.y, next.side};
  WalkToSignal(train, next.x, next.y, next.side, end);
  if (!InsideUsedGrid(end.x, end.y)) return;
  const LayoutCell& c = GridCell(end.x, end.y);
  if (c.elementKind != EK_SIGNAL || c.state == 1) return;
  // A signal with a negative second address is itself set to green, if the parameters allow;
  // another keeps its state and gets its bypass relay set.
  if (SHORT(c.secondAddress) < 0) {
    if (Parameters.SetOpSigGreen) SetDevState(c.label, 1, end.x, end.y);
  } else if (c.relayState != 1) {
    SetBypassRelay(1, end.x, end.y);
  }
}
