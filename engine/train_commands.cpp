#include "engine/train_commands.h"

#include "engine/devices.h"
#include "engine/engine_hooks.h"
#include "engine/lookahead.h"
#include "model/config.h"
#include "engine/reservation.h"
#include "engine/speed_commands.h"
#include "engine/train_laying.h"
#include "engine/trains.h"
#include "model/layout_file.h"
#include "model/tables.h"
#include "ui/commands.h"

BYTE SelectedTrain = 0;

BYTE PreviousSelectedTrain = 0;

int ReverseLayError = 0;

void ResetTrainCommandState() {
  SelectedTrain = 0;
  PreviousSelectedTrain = 0;
  ReverseLayError = 0;
}

namespace {

// A cell's route mark, kept while a reversal may mark the itinerary's route.
struct KeptMark {
  BYTE x;
  BYTE y;
  BYTE mark;
};

}  // namespace

int ReverseTrain(int train, BOOL draw, BOOL keepDirection, BOOL noRoute) {
  if (!CarList || !TrainTable || train < 1 || train > MAX_TRAINS) return 0;
  TrainRecord& t = TrainTable[train];
  if (t.headCar < 0 || t.lengthCells == 0) return 0;
  static KeptMark marks[GRID_CELLS];  // one reversal at a time
  int markCount = 0;
  const bool onItinerary = t.itinerary >= 0;
  if (onItinerary)
    for (int x = 0; x < GridWidth; ++x)
      for (int y = 0; y < GridHeight; ++y)
        if (GridCell(x, y).elementType != ET_EMPTY) marks[markCount++] = KeptMark{BYTE(x), BYTE(y), GridCell(x, y).routeMark};
  static CarRecord kept[256];
  static SHORT keptIndex[256];
  const int count = t.lengthCells;
  int n = 0;
  for (int car = t.headCar; car >= 0 && car < CAR_LIST_SIZE && n < count; car = CarList[car].next, ++n) {
    kept[n] = CarList[car];
    keptIndex[n] = SHORT(car);
    SetCellDirByte(CarList[car].x, CarList[car].y, CarList[car].entrySide, 0);
  }
  const SHORT formerHead = t.headCar;
  ReverseCarList(train);
  CarRecord& head = CarList[t.headCar];
  const int length = CellStepCount(head.entrySide, head.exitSide);
  const int entry = head.exitSide;
  int subStep = length - head.subStep;
  if (subStep >= length) subStep = length - 1;
  t.reversed ^= 1;
  if (ManualMode) t.itinerary = -1;
  if (t.itinerary >= 0 && !noRoute) Hooks.ShowItinerary(t.itinerary);
  // The route is heeded only where the itinerary's marks are on the layout.
  const BOOL route = t.itinerary >= 0 && !noRoute && InsideUsedGrid(head.x, head.y) &&
                     GridCell(head.x, head.y).routeMark != 255;
  const int result = LayTrainCars(head.x, head.y, train, subStep, entry, route);
  if (result == LAY_DONE) {
    if (draw) Hooks.DrawTrain(train);
    if (!keepDirection) SendTrainDirection(train);
    const LONG speed = Hooks.TakeThrottleSpeed(train);
    t.targetSpeed = SHORT(speed >= 0 ? speed : 0);
  } else {
    ReverseLayError = result;
    ReverseCarList(train);
    t.headCar = formerHead;
    for (int i = 0; i < n; ++i) {
      CarList[keptIndex[i]] = kept[i];
      SetCellDirByte(kept[i].x, kept[i].y, kept[i].entrySide, BYTE(train));
    }
    t.reversed ^= 1;
    if (draw) Hooks.DrawTrain(train);
    t.targetSpeed = 0;
    Hooks.TakeThrottleSpeed(train);
  }
  for (int i = 0; i < markCount; ++i) GridCell(marks[i].x, marks[i].y).routeMark = marks[i].mark;
  return result == LAY_DONE;
}

void RemoveTrain(HWND window, int train) {
  if (!TrainTable || !CarList || train < 1 || train > MAX_TRAINS) return;
  TrainRecord& t = TrainTable[train];
  ClearTrainSections(train);
  ClearTrainOccupancy(train);
  if (!TrainPlaced(t)) return;
  LayoutModified = 1;
  int k = 0;
  for (int car = t.headCar; car >= 0 && car < CAR_LIST_SIZE && k <= t.carsBehind; car = CarList[car].next, ++k) {
    CarRecord& c = CarList[car];
    c.x = c.y = 0, c.subStep = 0, c.entrySide = -1, c.sectionId = 0;
  }
  if (t.reversed) {
    ReverseCarList(train);
    t.reversed = 0;
  }
  t.placed = 0, t.lastMoveTime = 0, t.grade = 0, t.sectionId = 0;
  if (window) UpdateWindow(window);
}

TrainCommandCalls TrainCommandHooks = {};

namespace {

TrainRecord* SelectedPlaced() {
  if (!TrainTable || SelectedTrain < 1 || SelectedTrain > MAX_TRAINS) return nullptr;
  TrainRecord& t = TrainTable[SelectedTrain];
  return TrainDefined(t) && TrainPlaced(t) ? &t : nullptr;
}

BOOL ThrottleOpen(int train) { return TrainCommandHooks.throttleOpen && TrainCommandHooks.throttleOpen(train); }

int StepSelected(int sign) {
  TrainRecord* t = SelectedPlaced();
  if (!t || !ThrottleOpen(SelectedTrain)) return 0;
  double step = t->maxSpeed / 10.0;
  if (step < Parameters.SpSmooth) step = Parameters.SpSmooth;
  auto moved = [&](SHORT v) {
    double r = double(v) + sign * step;
    if (r > t->maxSpeed) r = t->maxSpeed;
    if (r < 0) r = 0;
    return SHORT(r);
  };
  t->targetSpeed = moved(t->targetSpeed);
  t->entrySpeed = moved(t->entrySpeed);
  t->speed = moved(t->speed);
  if (TrainCommandHooks.tellThrottle) TrainCommandHooks.tellThrottle(SelectedTrain, t->targetSpeed, t->maxSpeed);
  return 1;
}

int FlipDeviceAhead(int (*find)(int, FoundDevice&)) {
  if (!SelectedPlaced()) return 0;
  FoundDevice d{};
  if (!find(SelectedTrain, d)) return 0;
  LayoutCell& cell = GridCell(d.x, d.y);
  const int state = cell.state == 1 ? 2 : 1;
  if (SetDevState(d.label, state, d.x, d.y) != 1) return 0;
  cell.controlFlags |= 0x04;  // manual only
  return 1;
}

}  // namespace

int SelectedTrainFaster() { return StepSelected(+1); }
int SelectedTrainSlower() { return StepSelected(-1); }
int ToggleSignalAhead() { return FlipDeviceAhead(FindSignalAhead); }
int ThrowSwitchAhead() { return FlipDeviceAhead(FindSwitchAhead); }

int SelectNthTrain(int n) {
  int k = 0;
  for (int t = 1; TrainTable && t <= MAX_TRAINS; t++) {
    const TrainRecord& r = TrainTable[t];
    if (!TrainDefined(r) || !TrainPlaced(r) || !ThrottleOpen(t)) continue;
    if (++k != n) continue;
    if (SelectedTrain != t) {
      PreviousSelectedTrain = SelectedTrain;
      SelectedTrain = BYTE(t);
      if (TrainCommandHooks.selectionChanged) TrainCommandHooks.selectionChanged(PreviousSelectedTrain, t);
    }
    return 1;
  }
  return 0;
}
