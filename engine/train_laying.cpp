// Laying trains: car chain order and cell lengths.
#include "engine/train_laying.h"

#include "engine/trains.h"

int ReverseCarList(int train) {
  if (!TrainTable || !CarList || train < 1 || train > MAX_TRAINS) return -1;
  TrainRecord& t = TrainTable[train];
  int previous = -1, car = t.headCar;
  for (int k = 0; k < t.lengthCells && car >= 0 && car < CAR_LIST_SIZE; k++) {
    int next = CarList[car].next;
    CarList[car].next = SHORT(previous);
    previous = car;
    car = next;
  }
  if (previous >= 0) t.headCar = SHORT(previous);
  return t.headCar;
}

int CellStepCount(int entrySide, int exitSide) {
  if (entrySide < 0 || exitSide < 0) return 20;
  return ((entrySide - exitSide) & 1) ? 14 : 20;
}
