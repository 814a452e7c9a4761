#include "engine/tick.h"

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
