// The "DYNA" chunk: the trains' running state written and read back, and
// the trains put back on the track.
#include "model/running_state.h"

#include "model/trains.h"
#include "model/layout_file.h"
#include "model/layout_reader.h"
#include "model/layout_stream.h"
#include "model/sections.h"
#include "model/tables.h"
#include "model/topology.h"
#include "resources/ids.h"

#include <initializer_list>
#include <initializer_list>
#include <cstdio>

RunningStateCalls RunningStateHooks;

namespace {

void W8(int v, HANDLE f) { StreamWriteByte(v, f); }
void W16(int v, HANDLE f) { StreamWriteU16(WORD(v), f); }
void W32(DWORD v, HANDLE f) { StreamWriteU32(v, f); }
int R8(HANDLE f) { return StreamReadU8(f); }
int R16(HANDLE f) { return StreamReadU16(f); }
DWORD R32(HANDLE f) { return StreamReadU32(f); }

bool Saved(const TrainRecord& t) { return TrainDefined(t) && TrainPlaced(t); }

void WriteTrain(int n, const TrainRecord& t, HANDLE f) {
  W8(n, f);
  W16(DYNA_TRAIN_MARK, f);
  W32(t.moveTime, f);
  W32(t.lastMoveTime, f);
  W32(t.routeSet, f);
  W32(t.waitUntil, f);
  for (SHORT v : {t.speed, t.targetSpeed, t.speedLimit, t.entrySpeed, t.effectiveLimit, t.ramp}) W16(v, f);
  W16(t.conflictSection, f);
  W8(t.expectedDetector, f);
  W8(t.expectedBlock, f);
  W16(t.itiStep, f);
  W16(t.sectionId, f);
  W8(t.detectorAhead, f);
  W8(t.blockAhead, f);
  W8(t.detectorDistance, f);
  W8(t.blockDistance, f);
  W16(t.waitSectionLabel < 0 ? 0 : t.waitSectionLabel, f);
  W16(t.waitEvent, f);
  for (int b : {int(t.waitFlags), int(t.placed), int(t.special), int(t.runFlags), int(t.itinerary), int(t.grade),
                int(t.onGrade), int(t.reversed)})
    W8(b, f);
  W16(t.minSpeed, f);
  W32(t.spareTime, f);
  for (BYTE b : {t.crossingCountA, t.crossingCountB, t.crossingCellA[0], t.crossingCellA[1], t.crossingCellB[0],
                 t.crossingCellB[1]})
    W8(b, f);
  W16(t.lastSection, f);
  for (SHORT s : t.tailSections) W16(s, f);
  for (BYTE b : t.tailCountdown) W8(b, f);
  for (BYTE b : {t.resetCountA, t.resetCellA[0], t.resetCellA[1], t.resetCountB, t.resetCellB[0], t.resetCellB[1],
                 t.cmdFlags})
    W8(b, f);
  W8(t.carsBehind, f);
}

void WriteCar(const CarRecord& c, HANDLE f) {
  W16(DYNA_CAR_MARK, f);
  W16(c.sectionId, f);
  W16(c.spriteX, f);
  W16(c.spriteY, f);
  for (int b : {int(c.x), int(c.y), int(c.entrySide), int(c.exitSide), int(c.spriteOrient), int(c.subStep)})
    W8(b, f);
  W8(c.next & 0xFF, f);
}

void Reverse(int n) {
  if (RunningStateHooks.ReverseCarList) RunningStateHooks.ReverseCarList(n);
}

}  // namespace

int CountSavedTrains() {
  if (!TrainTable) return 0;
  int count = 0;
  for (int n = 1; n <= MAX_TRAINS; n++)
    if (Saved(TrainTable[n])) count++;
  return count;
}

int WriteDynaChunk(HANDLE file) {
  int count = CountSavedTrains();
  W8(count, file);
  W8(count, file);
  for (int n = 1; n <= MAX_TRAINS && count; n++) {
    TrainRecord& t = TrainTable[n];
    if (!Saved(t)) continue;
    WriteTrain(n, t, file);
    // The records of a reversed train run from the locomotive.
    if (t.reversed) Reverse(n);
    int car = t.headCar;
    for (int k = 0; k <= t.carsBehind && car >= 0 && car < CAR_LIST_SIZE; k++) {
      WriteCar(CarList[car], file);
      car = CarList[car].next;
    }
    if (t.reversed) Reverse(n);
  }
  return 1;
}

namespace {

bool V10() { return LayoutReadVersion == LAYOUT_V10; }

// A section number of the file: 1.0 numbers go through the id list; a number
// beyond the section table is none.
WORD Section(int stored) {
  int n = V10() ? SectIndexOfId(SHORT(stored)) : SHORT(stored);
  return WORD(n >= 1 && n <= SectionCount ? n : 0);
}

bool CellInGrid(int x, int y) { return x >= 0 && y >= 0 && x < GRID_COLUMNS && y < GRID_ROWS; }

// A saved cell pair outside the grid becomes (0, 0).
void CheckCell(BYTE cell[2]) {
  if (!CellInGrid(cell[0], cell[1])) cell[0] = cell[1] = 0;
}

// The train record after its number and mark; F, the file's carsBehind.
int ReadTrain(TrainRecord& t, HANDLE f) {
  t.moveTime = R32(f);
  t.lastMoveTime = R32(f);
  t.routeSet = R32(f);
  t.waitUntil = R32(f);
  for (SHORT* v : {&t.speed, &t.targetSpeed, &t.speedLimit, &t.entrySpeed, &t.effectiveLimit, &t.ramp})
    *v = SHORT(R16(f));
  t.conflictSection = Section(R16(f));
  if (V10()) {
    t.expectedDetector = BYTE(R16(f));
    t.expectedBlock = -1;
  } else {
    t.expectedDetector = BYTE(R8(f));
    t.expectedBlock = (signed char)R8(f);
  }
  t.itiStep = SHORT(R16(f));
  t.sectionId = Section(R16(f));
  if (V10()) {
    t.detectorAhead = BYTE(R16(f));
    t.detectorDistance = BYTE(R16(f));
    t.blockAhead = -1;
    t.blockDistance = 0;
  } else {
    t.detectorAhead = BYTE(R8(f));
    t.blockAhead = (signed char)R8(f);
    t.detectorDistance = BYTE(R8(f));
    t.blockDistance = BYTE(R8(f));
  }
  t.waitSectionLabel = SHORT(R16(f));
  t.waitEvent = SHORT(R16(f));
  t.waitFlags = BYTE(R8(f));
  t.placed = BYTE(R8(f));
  t.special = BYTE(R8(f));
  t.runFlags = BYTE(R8(f));
  t.itinerary = (signed char)R8(f);
  t.grade = (signed char)R8(f);
  t.onGrade = BYTE(R8(f));
  t.reversed = BYTE(R8(f));
  R16(f);  // the roster sets the minimum speed
  t.spareTime = R32(f);
  t.crossingCountA = BYTE(R8(f));
  t.crossingCountB = BYTE(R8(f));
  for (BYTE* b : {&t.crossingCellA[0], &t.crossingCellA[1], &t.crossingCellB[0], &t.crossingCellB[1]}) *b = BYTE(R8(f));
  t.lastSection = SHORT(R16(f));
  if (t.lastSection > SectionCount || t.lastSection < -1) t.lastSection = -1;
  for (SHORT& s : t.tailSections) s = SHORT(Section(R16(f)));
  for (BYTE& b : t.tailCountdown) b = BYTE(R8(f));
  t.resetCountA = BYTE(R8(f));
  t.resetCellA[0] = BYTE(R8(f));
  t.resetCellA[1] = BYTE(R8(f));
  t.resetCountB = BYTE(R8(f));
  t.resetCellB[0] = BYTE(R8(f));
  t.resetCellB[1] = BYTE(R8(f));
  t.cmdFlags = BYTE(R8(f));
  int carsBehind = R8(f);
  CheckCell(t.crossingCellA);
  CheckCell(t.crossingCellB);
  CheckCell(t.resetCellA);
  CheckCell(t.resetCellB);
  // An itinerary or step the layout does not hold is dropped.
  int steps = RunningStateHooks.ItineraryStepCount && t.itinerary >= 0 && t.itinerary < 80
                  ? RunningStateHooks.ItineraryStepCount(t.itinerary)
                  : -1;
  if (steps < 0) {
    t.itinerary = -1;
    t.itiStep = 0;
  } else if (t.itiStep < 0 || t.itiStep >= steps) {
    t.itiStep = 0;
  }
  return carsBehind;
}

struct SavedCar {
  int mark;
  CarRecord car;
  int last;  // the record's last byte
};

SavedCar ReadCar(HANDLE f) {
  SavedCar s{};
  s.mark = R16(f);
  s.car.sectionId = SHORT(Section(R16(f)));
  s.car.spriteX = WORD(R16(f));
  s.car.spriteY = WORD(R16(f));
  s.car.x = (signed char)R8(f);
  s.car.y = (signed char)R8(f);
  s.car.entrySide = (signed char)R8(f);
  s.car.exitSide = (signed char)R8(f);
  s.car.spriteOrient = BYTE(R8(f));
  s.car.subStep = (signed char)R8(f);
  s.last = R8(f);
  return s;
}

bool Good(const SavedCar& s) { return !StreamError && s.mark == DYNA_CAR_MARK; }

void ClearCar(CarRecord& c) {
  c.sectionId = 0;
  c.spriteX = c.spriteY = SPRITE_NONE;
  c.x = c.y = 0;
  c.entrySide = c.exitSide = -1;
  c.subStep = 0;
}

bool ValidSide(int side) { return side >= -1 && side <= 3; }

// Takes a saved vehicle into the chain; FALSE when the train must be laid again.
bool TakeCar(CarRecord& into, const SavedCar& s) {
  const CarRecord& c = s.car;
  if (!CellInGrid(c.x, c.y) || !ValidSide(c.entrySide) || !ValidSide(c.exitSide) || c.subStep < 0 ||
      c.subStep >= 20) {
    ClearCar(into);
    return false;
  }
  into.sectionId = c.sectionId;
  into.spriteX = c.spriteX;
  into.spriteY = c.spriteY;
  into.x = c.x;
  into.y = c.y;
  into.entrySide = c.entrySide;
  into.exitSide = c.exitSide;
  into.spriteOrient = c.spriteOrient;
  into.subStep = c.subStep;
  return !(c.x == 0 && c.y == 0 && c.subStep == 0);
}

void PlacingFailed(int n) {
  TrainRecord& t = TrainTable[n];
  char train[64], cannot[128], text[256];
  LoadLayoutText(IDS_TRAIN, train, sizeof train);
  LoadLayoutText(IDS_CANNOT_SET_TRAIN, cannot, sizeof cannot);
  char name[sizeof t.name + 1] = {};
  for (size_t i = 0; i < sizeof t.name && t.name[i]; i++) name[i] = t.name[i];
  snprintf(text, sizeof text, "%s %d (%s) %s !", train, n, name, cannot);
  if (LayoutFileHooks.ShowMessage) LayoutFileHooks.ShowMessage(text);
  t.placed = 0;
  t.reversed = 0;
  if (RunningStateHooks.ClearTrainSections) RunningStateHooks.ClearTrainSections(n);
}

int Lay(int x, int y, int n, int subStep, int side, int route) {
  return RunningStateHooks.LayTrainCars ? RunningStateHooks.LayTrainCars(x, y, n, subStep, side, route) : -1;
}

// Lays a reversed train from its head's saved cell, turned round: 0 laid.
int LayTurnedRound(int n, int route) {
  TrainRecord& t = TrainTable[n];
  CarRecord& head = CarList[t.headCar];
  int exit = LookupExit(head.x, head.y, head.entrySide);
  if (exit == NO_EXIT || exit < 0) exit = head.exitSide;
  int steps = RunningStateHooks.CellStepCount ? RunningStateHooks.CellStepCount(head.entrySide, exit) : 20;
  int subStep = steps - head.subStep;
  if (subStep >= steps) subStep = steps - 1;
  return Lay(head.x, head.y, n, subStep < 0 ? 0 : subStep, exit, route);
}

// A reversed train laid again: laid once turned round, reversed, and laid
// once more from its new head.
bool RelayReversed(int n) {
  TrainRecord& t = TrainTable[n];
  int route = 0;
  if (t.itinerary >= 0 && RunningStateHooks.ShowItinerary) route = RunningStateHooks.ShowItinerary(t.itinerary, 0, 0);
  int result = LayTurnedRound(n, route);
  if (result < 0) {
    int fx = -1, fy = -1;
    BOOL reason = TRUE;
    if (RunningStateHooks.LayingFailure) RunningStateHooks.LayingFailure(&fx, &fy, &reason);
    if (reason) return false;
    if (!CellInGrid(fx, fy)) return true;  // left as read
    LayoutCell& turnout = GridCell(fx, fy);
    if (turnout.elementKind != EK_TURNOUT) return false;
    BYTE state = turnout.state;
    turnout.state = state == 2 ? 1 : 2;
    result = LayTurnedRound(n, 0);
    turnout.state = state;
    if (result < 0) return false;
  }
  Reverse(n);
  CarRecord& head = CarList[t.headCar];
  return Lay(head.x, head.y, n, head.subStep, head.entrySide, route) >= 0;
}

void PutBack(int n, bool relay) {
  TrainRecord& t = TrainTable[n];
  if (t.headCar < 0 || t.headCar >= CAR_LIST_SIZE) return;
  const CarRecord& head = CarList[t.headCar];
  // The head must stand where the grid now has the section it was saved in.
  if (!relay && GetCellSect(head.x, head.y, head.entrySide) != head.sectionId) {
    PlacingFailed(n);
    return;
  }
  if (!relay) {
    if (t.reversed) Reverse(n);
    return;
  }
  bool laid;
  if (!t.reversed)
    laid = RunningStateHooks.ReplaceTrainAtHead && RunningStateHooks.ReplaceTrainAtHead(n, 0, 0);
  else
    laid = RelayReversed(n);
  if (!laid) PlacingFailed(n);
}

// Reads and drops the vehicle records of a train the layout does not keep.
// In 1.0 a record whose last byte is 0 ends the train (the leading extra
// record aside).
bool DropCars(int records, bool leadingExtra, HANDLE f) {
  for (int k = 0; k < records; k++) {
    SavedCar s = ReadCar(f);
    if (!Good(s)) return false;
    if (V10() && !(leadingExtra && k == 0) && s.last == 0) break;
  }
  return true;
}

}  // namespace

int ReadDynaChunk(HANDLE file, int count) {
  if (!TrainTable || !CarList) return 0;
  bool fits = true;
  int extra = V10() ? 1 : 0;
  for (int i = 0; i < count; i++) {
    int n = R8(file);
    int mark = R16(file);
    if (StreamError || mark != DYNA_TRAIN_MARK || n < 1 || n > MAX_TRAINS) return 0;
    TrainRecord& t = TrainTable[n];
    if (!TrainDefined(t)) {
      TrainRecord scratch = t;
      int F = ReadTrain(scratch, file);
      if (StreamError || !DropCars(F + 1 + extra, extra, file)) return 0;
      fits = false;
      continue;
    }
    int F = ReadTrain(t, file);
    if (StreamError) return 0;
    if (t.placed && t.itinerary >= 0 && (t.waitSectionLabel || t.waitEvent)) t.routeSet = 1;
    int R = t.carsBehind;
    // A train whose vehicles cannot be read whole is not left on the track.
    auto broken = [&t] {
      t.placed = 0;
      t.reversed = 0;
      return 0;
    };
    if (extra && !Good(ReadCar(file))) return broken();
    bool relay = false, ended = false;
    int take = (F < R ? F : R) + 1, read = 0;
    int car = t.headCar;
    for (; read < take && car >= 0 && car < CAR_LIST_SIZE; read++) {
      SavedCar s = ReadCar(file);
      if (!Good(s)) return broken();
      if (!TakeCar(CarList[car], s)) relay = true;
      car = CarList[car].next;
      if (V10() && s.last == 0) {
        ended = true;
        read++;
        break;
      }
    }
    if (!ended && read < F + 1 && !DropCars(F + 1 - read, false, file)) return broken();
    if (F < R) {
      for (int k = read; k <= R && car >= 0 && car < CAR_LIST_SIZE; k++) {
        ClearCar(CarList[car]);
        car = CarList[car].next;
      }
      relay = true;
    }
    if (F == R && read != F + 1) fits = false;
    if (!t.placed) continue;
    PutBack(n, relay);
  }
  return fits ? 1 : 0;
}
