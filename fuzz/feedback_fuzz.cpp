// Driver events of any content drained into the feedback tables while two
// trains run past detectors: numbers out of range, any state and kind, and
// expectations of any value, never reach outside a table.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "drivers/common/driver_api.h"
#include "engine/driver_binding.h"
#include "engine/feedback.h"
#include "engine/train_laying.h"
#include "engine/trains.h"
#include "model/catalogue.h"
#include "model/config.h"
#include "model/sections.h"
#include "model/topology.h"
#include "ui/commands.h"
#include "ui/table_owners.h"

namespace {

const uint8_t* Input = nullptr;
size_t Left = 0;

// Five bytes an event: number (2), state, kind, and one spare for the stream's pace.
DWORD WINAPI Events(FeedbackRecord* r) {
  if (Left < 5) return 0;
  std::memcpy(&r->number, Input, 2);
  r->state = Input[2];
  r->kind = Input[3];
  Input += 5, Left -= 5;
  return 1;
}

void DrawLine() {
  ResetLayoutTables();
  for (int x = 0; x < 30; ++x) {
    LayoutCell& c = GridCell(x, 0);
    c = ElementTemplateCell;
    c.elementType = x == 0 ? ET_END : x == 29 ? ET_END : x % 6 == 3 ? ET_DETECTOR : ET_STRAIGHT;
    c.orientation = x == 29 ? 2 : 0;
    c.elementKind = GetElemKind(c.elementType);
    if (c.elementType == ET_DETECTOR) c.label = BYTE(x / 6 + 1);
  }
  GridWidth = 30;
  GridHeight = 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("KOLV_PRESENTER", "headless", 1);
  RegisterTableOwners();
  if (!AllocGlobalTables()) abort();
  LoadTrackConnections();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DrawLine();
  if (BuildSectList(FALSE) != BUILD_OK) return 0;
  ResetFeedBackTables();
  Parameters = ParameterSet{};
  Parameters.ForseenDist = 24;
  Parameters.Debounce = 400;
  Parameters.SyncTimeout = 20000;
  Parameters.ElecBlockDist = 12;
  DriverEntryPoints = {};
  DriverEntryPoints.GetFeedBack = Events;
  ConnectionActive = TRUE;
  AutoMode = TRUE;
  DriverKind = size & 1 ? 0 : 1;
  for (int n = 1; n <= 2; ++n) {
    TrainRecord& t = TrainTable[n];
    t = TrainRecord{};
    t.locoAddress = BYTE(n);
    t.headCar = SHORT(n * 4);
    t.carsBehind = BYTE(n - 1);
    t.lengthCells = BYTE(n);
    for (int k = 0; k < n; ++k) CarList[n * 4 + k] = CarRecord{}, CarList[n * 4 + k].next = k + 1 < n ? SHORT(n * 4 + k + 1) : -1;
    t.placed = 1;
    if (LayTrainCars(n * 10, 0, n, 0, 3, FALSE) != LAY_DONE) return 0;
    t.speed = t.targetSpeed = 50;
    if (size > size_t(n) + 2) t.expectedDetector = data[n], t.expectedBlock = (signed char)(data[n + 2]);
  }
  Input = data, Left = size;
  while (Left >= 5) {
    SyncTrainsFeedBack();
    if (Left >= 5) Input += 1, Left -= 1;  // the next tick's events
  }
  return 0;
}
