// The engine's tick with 80 trains running on a full 80 x 58 layout, and the
// scheduling pass alone. The goal for the tick: under 5% of its 15 ms period.
#include "engine/feedback.h"
#include "engine/reservation.h"
#include "engine/tick.h"
#include "engine/train_laying.h"
#include "engine/trains.h"
#include "bench/bench_layout.h"
#include "model/catalogue.h"
#include "model/config.h"
#include "model/sections.h"
#include "model/topology.h"
#include "test/test_clock.h"
#include "ui/commands.h"
#include "ui/table_owners.h"

#include <benchmark/benchmark.h>

namespace {

// One ring over the whole grid, cut into sections of about ten cells by separators.
void DrawFullRing() {
  ResetLayoutTables();
  const int w = GRID_COLUMNS, h = GRID_ROWS;
  for (int y = 0; y < h; ++y) {
    const bool down = y % 2 == 0;
    for (int x = 2; x < w - 1; ++x) PutBenchCell(x, y, x % 10 == 5 ? ET_SEPARATOR : ET_STRAIGHT, 0);
    PutBenchCell(w - 1, y, ET_CURVE, down ? 2 : 3);
    if (y == 0 || y == h - 1) PutBenchCell(1, y, ET_STRAIGHT, 0);
    else PutBenchCell(1, y, ET_CURVE, down ? 0 : 1);
  }
  PutBenchCell(0, 0, ET_CURVE, 1);
  for (int y = 1; y < h - 1; ++y) PutBenchCell(0, y, ET_STRAIGHT, 1);
  PutBenchCell(0, h - 1, ET_CURVE, 0);
  GridWidth = BYTE(w);
  GridHeight = BYTE(h);
}

// 80 trains of three vehicles, one every 58 cells along the ring, running automatically.
bool LayEightyTrains() {
  DrawFullRing();
  if (BuildSectList(FALSE) != BUILD_OK) return false;
  ResetFeedBackTables();
  ResetTickState();
  Parameters = ParameterSet{};
  Parameters.ForseenDist = 24;
  Parameters.ActionDist = 8;
  Parameters.SectFreeDist = 1;
  Parameters.SwitchSetDist = 64;
  Parameters.WaitRfreshTime = 250;
  Parameters.SpeedScaleFactor = 200;
  Parameters.Visibility = 2;
  Parameters.SpSmooth = 5;
  AutoMode = TRUE;
  TrainsRunning = TRUE;
  WalkRecord at{2, 0, 3};
  for (int n = 1; n <= MAX_TRAINS; ++n) {
    for (int k = 0; k < 58; ++k) {
      WalkRecord next;
      if (!FollowRail(at, next)) return false;
      at = next;
    }
    TrainRecord& t = TrainTable[n];
    t = TrainRecord{};
    t.locoAddress = BYTE(n);
    t.headCar = SHORT(n * 3);
    t.carsBehind = 2;
    t.lengthCells = 3;
    for (int k = 0; k < 3; ++k) CarList[n * 3 + k] = CarRecord{}, CarList[n * 3 + k].next = k < 2 ? SHORT(n * 3 + k + 1) : -1;
    t.placed = 1;
    t.itinerary = -1;
    t.expectedBlock = t.blockAhead = -1;
    t.lastSection = -1;
    if (LayTrainCars(at.x, at.y, n, 0, at.side, FALSE) != LAY_DONE) return false;
    t.wFactor = 4;
    t.maxSpeed = 200;
    t.speedLimit = 320;
    t.targetSpeed = 100;
    t.sectionId = WORD(GetTrainSect(n));
  }
  for (int n = 1; n <= MAX_TRAINS; ++n) RemarkTrainSections(n);
  // Run for a while so that every train is under way.
  for (int i = 0; i < 400; ++i) {
    plat::test::clock_advance(15);
    TrafficTick();
  }
  return true;
}

struct Setup {
  Setup() {
    RegisterTableOwners();
    AllocGlobalTables();
    LoadTrackConnections();
    plat::test::clock_manual(1000000);
  }
} setup;

void BM_TickEightyTrains(benchmark::State& state) {
  if (!LayEightyTrains()) state.SkipWithError("the trains could not be laid");
  for (auto _ : state) {
    plat::test::clock_advance(15);
    TrafficTick();
  }
  int moving = 0;
  for (int n = 1; n <= MAX_TRAINS; ++n) moving += TrainTable[n].speed != 0;
  state.counters["moving"] = moving;
}
BENCHMARK(BM_TickEightyTrains)->Unit(benchmark::kMicrosecond);

// The worst case of the pass: all 80 trains stand and are ordered, served and planned.
void BM_SchedulingPassEightyTrains(benchmark::State& state) {
  if (!LayEightyTrains()) state.SkipWithError("the trains could not be laid");
  for (auto _ : state) {
    state.PauseTiming();
    for (int n = 1; n <= MAX_TRAINS; ++n) TrainTable[n].speed = TrainTable[n].entrySpeed = TrainTable[n].ramp = 0;
    plat::test::clock_advance(15);
    LastRefreshTime = timeGetTime() - DWORD(Parameters.WaitRfreshTime) - 1;
    state.ResumeTiming();
    TrafficTick();
  }
}
BENCHMARK(BM_SchedulingPassEightyTrains)->Unit(benchmark::kMicrosecond);

}  // namespace
