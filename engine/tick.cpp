#include "engine/tick.h"

#include "engine/trains.h"
#include "model/config.h"

std::atomic<BOOL> TickEnabled{FALSE};
std::atomic<BOOL> TickBusy{FALSE};
std::atomic<BOOL> TrafficBusy{FALSE};
BOOL ItiBlocked = FALSE;
BOOL ClearExpectedDetectors = FALSE;
BOOL ItiRetry = FALSE;

void ResetTickState() {
  TickBusy = FALSE;
  TrafficBusy = FALSE;
  ItiBlocked = ClearExpectedDetectors = ItiRetry = FALSE;
}

int TrainMayMove(int train) {
  if (!TrainTable || train < 1 || train > MAX_TRAINS) return 0;
  const TrainRecord& t = TrainTable[train];
  if (t.targetSpeed == 0 || (t.runFlags & RUN_HELD_FORBIDDEN_SIGNAL)) return 0;
  if (Parameters.SemiAuto && (t.runFlags & RUN_HELD_MANUAL_SIGNAL)) return 0;
  return 1;
}
