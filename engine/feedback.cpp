/*
 * Matches the driver's detector and block events to trains and corrects the trains' pictures from
 * them. SyncTrainsFeedBack drains the driver into the two tables, then settles the active entries:
 * a train whose picture is already at the spot takes the event without moving, while the nearest
 * one still short of it is pulled forward. Trains and events that miss each other in time meet
 * through expectedDetector and expectedBlock, which SetTrainDetector and SetTrainBlockFb set when
 * no event is waiting yet. The release and clear functions further down withdraw waiting events
 * and expectations.
 */
#include "engine/feedback.h"

#include <atomic>

#include "drivers/common/driver_api.h"
#include "engine/driver_binding.h"
#include "engine/engine_hooks.h"
#include "engine/lookahead.h"
#include "engine/movement.h"
#include "engine/reservation.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/tables.h"
#include "model/topology.h"
#include "ui/commands.h"



DetectorEntry* DetectorTable = nullptr;
BlockFeedbackEntry* BlockFeedbackTable = nullptr;

BOOL AllocFeedbackTables() {
  return AllocTable(DetectorTable, DETECTOR_TABLE_SIZE) && AllocTable(BlockFeedbackTable, BLOCK_TABLE_SIZE);
}

// Unlike ClearEntry, this also wipes the label, section and position, so SyncDetectors passes a
// detector entry over until FileEvent labels it again.
static void ResetFeedbackEntry(DetectorEntry& e) {
  e.eventTime = 0;
  e.waitedMs = 0;
  e.number = 0;
  e.sectionId = 0;
  e.label = 0;
  e.labelWord = 0;
  e.x = 0;
  e.y = 0;
  e.active = 0;
  e.kind = 0;
}

void ResetFeedbackTables() {
  if (DetectorTable)
    for (int i = 0; i < MAX_DETECTORS; ++i) {
      ResetFeedbackEntry(DetectorTable[i]);
      DetectorTable[i].train = 0;
    }
  if (BlockFeedbackTable)
    for (int i = 0; i < MAX_BLOCKS; ++i) {
      ResetFeedbackEntry(BlockFeedbackTable[i]);
      // StampFeedBack wants a label of index plus 1, which this can never be for a block, so the
      // entry does not count there until an event is filed in it.
      BlockFeedbackTable[i].label = 65535;
    }
}

void FreeFeedbackTables() {
  FreeTable(DetectorTable);
  FreeTable(BlockFeedbackTable);
}
int DetectorCount = 0;

FeedbackRecord FeedbackEvent{};

namespace {

std::atomic<bool> SyncBusy{false};
// Without a bound, a cell the train never reaches would keep PullTrainTo looping.
constexpr int PULL_LIMIT = 1602;

// Keeps the label, section, position and debounce stamp, so the entry stays usable and a bounce
// just after the clearing is still caught.
void ClearEntry(DetectorEntry& e) {
  e.eventTime = 0;
  e.active = 0;
  e.waitedMs = 0;
  e.train = 0;
  e.catchUp = 0;
}

// The debounce time starts here, at the match, not when the event was filed. Train 0 means the
// event was used up without a moving train to match it.
void Consume(DetectorEntry& e, int train, DWORD now) {
  e.active = 0;
  e.waitedMs = 0;
  e.eventTime = 1;
  e.train = BYTE(train);
  e.debounceStamp = now;
}

bool Moving(const TrainRecord& t) { return TrainPlaced(t) && t.speed != 0; }

// File an event in its entry unless it bounces.
void FileEvent(DetectorEntry& e, int number, int label, int kind, DWORD t0) {
  // The unsigned difference stays right when the millisecond clock wraps. With Debounce 500 and a
  // stamp of 1000, an event at 1300 is dropped and moves the stamp to 1300, so the next one counts
  // from 1800 on.
  if (t0 - e.debounceStamp >= DWORD(Parameters.Debounce)) {
    e.eventTime = t0;
    e.label = WORD(label);
    e.number = WORD(number);
    e.active = 1;
    e.kind = BYTE(kind);
    e.waitedMs = 0;
  } else {
    e.debounceStamp = t0;
  }
}

void RefreshSection(int train) {
  TrainTable[train].sectionId = WORD(GetTrainSect(train));
  Hooks.DrawTrain(train);
}

// For each waiting event it looks for a taker, whose picture is at the detector or past it, and
// otherwise for the nearest train approaching it. Only the second kind is moved.
void SyncDetectors(DWORD now) {
  for (int i = 0; i < MAX_DETECTORS; ++i) {
    DetectorEntry& e = DetectorTable[i];
    if (!e.label || !e.active) continue;
    const int label = e.label;
    int taker = 0, candidate = 0, best = 1 << 30, standing = 0;
    for (int n = 1; n <= MAX_TRAINS && !taker; ++n) {
      TrainRecord& t = TrainTable[n];
      if (!Moving(t)) continue;
      // An expectation replaces the search ahead: the picture has already met that detector, so
      // distance 0 makes the train the taker as soon as the label fits.
      if (t.expectedDetector == 0) {
        FoundDevice found;
        const int d = FindDetectorAhead(LocomotiveCar(n), found, !Parameters.SyncDetOverSig);
        t.detectorAhead = d >= 0 ? BYTE(found.label) : 0;
        t.detectorDistance = d >= 0 ? BYTE(d) : 0;
      } else {
        t.detectorAhead = t.expectedDetector;
        t.detectorDistance = 0;
      }
      if (t.detectorAhead == label && t.detectorDistance == 0) {
        taker = n;
      } else if (t.detectorAhead == label && t.detectorDistance < best) {
        // The strict comparison leaves the lower-numbered train as candidate when two are equally
        // far away.
        best = t.detectorDistance;
        candidate = n;
      }
    }
    if (InsideUsedGrid(e.x, e.y) && GridCell(e.x, e.y).trainA) standing = GridCell(e.x, e.y).trainA;
    if (taker) {
      TrainRecord& t = TrainTable[taker];
      t.expectedDetector = 0;
      t.detectorAhead = BYTE(label);
      t.detectorDistance = 0;
      Consume(e, taker, now);
      Hooks.UpdateDetectorSounds();
      // The detector fixes the train's place, so an older block expectation is dropped and the
      // block is read afresh from under its head.
      t.expectedBlock = -1;
      t.blockAhead = (signed char)(BlockUnderHead(taker));
      t.blockDistance = 0;
      continue;
    }
    // In manual mode without ManSynchro a candidate is treated as if there were none. An event on
    // a cell with a train on it is used up for train 0; another one keeps waiting, and is cleared
    // after RtEventLife only if an earlier match left a train number in the entry.
    if (!candidate || (!AutoMode && !Parameters.ManSynchro)) {
      if (standing) Consume(e, 0, now);
      else if (e.train && e.eventTime < now && now - e.eventTime > DWORD(Parameters.RtEventLife)) ClearEntry(e);
      continue;
    }
    // A time later than now would make the unsigned age below huge and drop the event.
    if (e.eventTime > now) e.eventTime = now;
    // An event too old no longer tells where the train is, so it is dropped without a pull. With
    // SyncTimeout 3000, an age of 1500 ms still pulls and 1501 does not.
    if (now - e.eventTime > DWORD(Parameters.SyncTimeout) / 2) {
      e.active = 0;
      e.waitedMs = 0;
      continue;
    }
    PullTrainTo(candidate, e.x, e.y);
    Consume(e, candidate, now);
    TrainRecord& t = TrainTable[candidate];
    t.expectedDetector = 0;
    t.detectorAhead = BYTE(label);
    t.detectorDistance = 0;
    // The pull may have carried the train into another section, so its section number is read
    // again before it is drawn.
    RefreshSection(candidate);
  }
}

// Works in two passes. The first gives events to trains that already expect them, so that the
// second, which searches by position, cannot pull another train for the same event.
void SyncBlocks(DWORD now) {
  for (int i = 0; i < MAX_BLOCKS; ++i) {
    DetectorEntry& e = BlockFeedbackTable[i];
    if (!e.active) continue;
    for (int n = 1; n <= MAX_TRAINS; ++n) {
      TrainRecord& t = TrainTable[n];
      if (!Moving(t) || t.expectedBlock < 0) continue;
      t.blockAhead = t.expectedBlock;
      t.blockDistance = 0;
      if (t.expectedBlock == i) {
        Consume(e, n, now);
        t.expectedBlock = -1;
        break;
      }
    }
  }
  for (int i = 0; i < MAX_BLOCKS; ++i) {
    DetectorEntry& e = BlockFeedbackTable[i];
    if (!e.active) continue;
    int taker = 0, candidate = 0, best = 1 << 30;
    bool inBlock = false;
    // Every search writes to change, so the border cell found for the nearest train is kept apart
    // for the pull.
    FoundBlock change{}, bestChange{};
    for (int n = 1; n <= MAX_TRAINS && !taker; ++n) {
      TrainRecord& t = TrainTable[n];
      if (!Moving(t)) continue;
      const CarRecord* front = LocomotiveCar(n);
      if (!front) continue;
      if (BlockAtCell(front->x, front->y, front->entrySide) == i) {
        taker = n;
        inBlock = true;
        break;
      }
      const int d = FindBlockAhead(n, WalkRecord{front->x, front->y, front->entrySide}, change,
                                   Parameters.ElecBlockDist, !Parameters.SyncBlkOverSig);
      if (d < 0 || change.block != i) continue;
      t.blockAhead = (signed char)(i);
      t.blockDistance = BYTE(d);
      if (d == 0) taker = n;
      else if (d < best) best = d, candidate = n, bestChange = change;
    }
    if (taker) {
      TrainRecord& t = TrainTable[taker];
      t.expectedBlock = -1;
      t.blockAhead = (signed char)(i);
      t.blockDistance = 0;
      continue;
    }
    if (!candidate || (!AutoMode && !Parameters.ManSynchro)) {
      if (!inBlock && e.eventTime > 1 && e.eventTime < now && now - e.eventTime > DWORD(Parameters.RtEventLife))
        ClearEntry(e);
      continue;
    }
    PullTrainTo(candidate, bestChange.x, bestChange.y);
    Consume(e, candidate, now);
    TrainRecord& t = TrainTable[candidate];
    t.expectedBlock = -1;
    t.blockAhead = (signed char)(i);
    t.blockDistance = 0;
    RefreshSection(candidate);
  }
}

// The next detector (or block change) ahead of a standing train's head, not stopping at signals.
int NextDetector(int train, int& distance) {
  FoundDevice found;
  distance = FindDetectorAhead(TrainHead(train), found, FALSE);
  return distance >= 0 ? found.label : 0;
}

// Block 0 is a real block, so "none" is -1 here, while NextDetector can use 0.
int NextBlock(int train, int& distance) {
  const CarRecord* head = TrainHead(train);
  if (!head) return distance = -1;
  FoundBlock found;
  distance = FindBlockAhead(train, WalkRecord{head->x, head->y, head->entrySide}, found, Parameters.ElecBlockDist, FALSE);
  return distance >= 0 ? found.block : -1;
}

}  // namespace

const CarRecord* LocomotiveCar(int train) {
  const CarRecord* car = TrainHead(train);
  if (!car || !TrainTable[train].reversed) return car;
  // A link outside the car list ends the walk early, and the last vehicle reached is the answer.
  for (int i = 0; i < TrainTable[train].carsBehind && car->next >= 0 && car->next < CAR_LIST_SIZE; ++i)
    car = &CarList[car->next];
  return car;
}

// Moves the whole train one sub-step per round, head first and then each vehicle behind it, so the
// train stays coupled. The test comes before the step, so a train already on the cell is not
// moved.
bool PullTrainTo(int train, int x, int y) {
  TrainRecord& t = TrainTable[train];
  for (int k = 0; k < PULL_LIMIT; ++k) {
    const CarRecord* front = LocomotiveCar(train);
    if (!front) return false;
    if (front->x == x && front->y == y) return true;
    CarRecord* car = const_cast<CarRecord*>(TrainHead(train));
    // A single vehicle is both first and last of its train, so both flags are set in one call. In
    // a longer train the head gets the first flag and the last vehicle the second.
    if (t.carsBehind == 0) {
      StepCar(car, train, TRUE, TRUE, FALSE, FALSE);
      continue;
    }
    StepCar(car, train, TRUE, FALSE, FALSE, FALSE);
    for (int i = 0; i < t.carsBehind && car->next >= 0 && car->next < CAR_LIST_SIZE; ++i) {
      car = &CarList[car->next];
      StepCar(car, train, FALSE, i + 1 == t.carsBehind, FALSE, FALSE);
    }
  }
  // The loop ends after a step, so the place reached by that last step still has to be tested.
  const CarRecord* front = LocomotiveCar(train);
  return front && front->x == x && front->y == y;
}

void ReadFeedBackQueue() {
  if (!DriverEntryPoints.GetFeedBack || !DetectorTable || !BlockFeedbackTable) return;
  const DWORD t0 = timeGetTime();
  // Only the low byte of the answer tells whether an event was delivered. All events of one drain
  // share the time t0, and those with state 0 are not filed.
  while (DriverEntryPoints.GetFeedBack(&FeedbackEvent) & 0xFF) {
    if (FeedbackEvent.state == 0) continue;
    FeedbackEvent.eventTime = t0;
    const int number = FeedbackEvent.number;
    if (FeedbackEvent.kind == 0) {
      if (number < 1 || number > MAX_DETECTORS) return;
      FileEvent(DetectorTable[number - 1], number, number, 0, t0);
    } else {
      if (number < 0 || number >= MAX_BLOCKS) return;
      // A block entry keeps its label: its number plus 1, as the reset gives it.
      FileEvent(BlockFeedbackTable[number], number, number + 1, FeedbackEvent.kind, t0);
    }
  }
}

// The exchange turns away a second call while one is running, since both would settle the same
// entries. The answer is also 1 when there is no connection and nothing was done.
int SyncTrainsFeedBack() {
  if (SyncBusy.exchange(true)) return 0;
  if (ConnectionActive && TrainTable && CarList && DetectorTable && BlockFeedbackTable) {
    ReadFeedBackQueue();
    // Read after the drain, so that the events just filed are not later than now.
    const DWORD now = timeGetTime();
    bool detectors = false, blocks = false;
    for (int i = 0; i < MAX_DETECTORS; ++i) detectors |= DetectorTable[i].active != 0;
    for (int i = 0; i < MAX_BLOCKS; ++i) blocks |= BlockFeedbackTable[i].active != 0;
    if (detectors) SyncDetectors(now);
    if (blocks) SyncBlocks(now);
  }
  SyncBusy = false;
  return 1;
}

// For a picture that has come to a detector: if its event is already waiting nothing needs to be
// expected, otherwise the label is kept for the event to come. A cell without a detector label
// leaves the expectation as it was.
void SetTrainDetector(const CarRecord* car, int train) {
  if (!car || !DetectorTable) return;
  const int label = GridCell(car->x, car->y).label;
  if (label < 1 || label > MAX_DETECTORS) return;
  TrainTable[train].expectedDetector = DetectorTable[label - 1].active ? 0 : BYTE(label);
}

void SetTrainBlockFb(int train, int block) {
  if (block < 0 || block >= MAX_BLOCKS || !BlockFeedbackTable) return;
  TrainTable[train].expectedBlock = BlockFeedbackTable[block].active ? -1 : (signed char)(block);
}

// Leaves the entries labelled, where ResetFeedbackTables wipes or blanks the labels. One loop
// bound serves both tables, so their sizes must stay equal.
void ResetFeedBackTables() {
  for (DetectorEntry* table : {DetectorTable, BlockFeedbackTable}) {
    if (!table) continue;
    for (int k = 0; k < DETECTOR_TABLE_SIZE; ++k) {
      table[k].label = WORD(k + 1);
      ClearEntry(table[k]);
    }
  }
  ResetTrainExpectations();
}

void ResetTrainExpectations() {
  if (TrainTable)
    for (int n = 1; n <= MAX_TRAINS; ++n) TrainTable[n].expectedDetector = 0, TrainTable[n].expectedBlock = -1;
}

// Restarts the age of waiting events, so the timeouts in the two sync functions count from now.
void StampFeedBack() {
  const DWORD now = timeGetTime();
  for (DetectorEntry* table : {DetectorTable, BlockFeedbackTable}) {
    if (!table) continue;
    for (int k = 0; k < DETECTOR_TABLE_SIZE; ++k)
      if (table[k].active && table[k].label == k + 1) table[k].eventTime = now, table[k].waitedMs = 0;
  }
}

// Clears the next detector ahead of the train, unless another placed train would reach it as soon
// or sooner; the event may then belong to that one. Standing trains count too.
void ReleaseTrainDetector(int train) {
  int distance;
  const int label = NextDetector(train, distance);
  if (label < 1 || label > MAX_DETECTORS) return;
  for (int n = 1; n <= MAX_TRAINS; ++n) {
    if (n == train || !TrainPlaced(TrainTable[n])) continue;
    int other;
    if (NextDetector(n, other) == label && other <= distance) return;
  }
  DetectorTable[label - 1].label = WORD(label);
  ClearEntry(DetectorTable[label - 1]);
}

void ReleaseTrainBlockFb(int train) {
  int distance;
  const int block = NextBlock(train, distance);
  if (block < 0 || block >= MAX_BLOCKS) return;
  for (int n = 1; n <= MAX_TRAINS; ++n) {
    if (n == train || !TrainPlaced(TrainTable[n])) continue;
    int other;
    if (NextBlock(n, other) == block && other <= distance) return;
  }
  ClearEntry(BlockFeedbackTable[block]);
}

// The count includes matching entries that held no event.
int ClearTrainFeedBack(int sectionNo) {
  if (!DetectorTable) return 0;
  int count = 0;
  for (int i = 0; i < MAX_DETECTORS; ++i)
    if (DetectorTable[i].sectionId == sectionNo) {
      ClearEntry(DetectorTable[i]);
      ++count;
    }
  return count;
}

// Gives up the expected detector and its event, for driver kind 0 only. An answer of 0 can mean
// that none was expected or that the distance was 0.
int FreeTrainDetector(int train) {
  if (DriverKind != 0) return -1;
  TrainRecord& t = TrainTable[train];
  const int label = t.expectedDetector;
  if (label < 1 || label > MAX_DETECTORS) return 0;
  ClearEntry(DetectorTable[label - 1]);
  t.expectedDetector = t.detectorAhead = 0;
  return t.detectorDistance;
}

int FreeTrainBlockFb(int train) {
  if (DriverKind != 0) return -1;
  TrainRecord& t = TrainTable[train];
  const int b = t.expectedBlock;
  if (b < 0 || b >= MAX_BLOCKS) return 0;
  ClearEntry(BlockFeedbackTable[b]);
  t.expectedBlock = t.blockAhead = -1;
  return t.blockDistance;
}
