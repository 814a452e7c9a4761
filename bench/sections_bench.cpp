// The section builder on a full grid of track, and a walk of 1000 cells.
#include "bench/bench_layout.h"
#include "model/catalogue.h"
#include "model/sections.h"
#include "model/topology.h"
#include "ui/table_owners.h"

#include <benchmark/benchmark.h>

namespace {

// A ring winding over every row of the full grid; with `separators`, one in every row,
// so that every row is a section of its own.
void LayRing(bool separators) {
  ResetLayoutTables();
  const int w = GRID_COLUMNS, h = GRID_ROWS;
  for (int y = 0; y < h; ++y) {
    for (int x = 2; x < w - 1; ++x)
      PutBenchCell(x, y, separators && x == w / 2 ? ET_SEPARATOR : ET_STRAIGHT, 0);
    bool down = y % 2 == 0;
    PutBenchCell(w - 1, y, ET_CURVE, down ? 2 : 3);
    if (y == 0 || y == h - 1)
      PutBenchCell(1, y, ET_STRAIGHT, 0);
    else
      PutBenchCell(1, y, ET_CURVE, down ? 0 : 1);
  }
  PutBenchCell(0, 0, ET_CURVE, 1);
  for (int y = 1; y < h - 1; ++y)
    PutBenchCell(0, y, ET_STRAIGHT, 1);
  PutBenchCell(0, h - 1, ET_CURVE, 0);
  GridWidth = BYTE(w);
  GridHeight = BYTE(h);
}

struct Setup {
  Setup() {
    RegisterTableOwners();
    AllocGlobalTables();
    LoadTrackConnections();
  }
} setup;

void BM_BuildSectListFullGrid(benchmark::State& state) {
  LayRing(true);
  for (auto _ : state) {
    int r = BuildSectList(FALSE);
    if (r != BUILD_OK || SectionCount != GRID_ROWS)
      state.SkipWithError("unexpected build");
    benchmark::DoNotOptimize(r);
  }
  state.counters["sections"] = SectionCount;
}
BENCHMARK(BM_BuildSectListFullGrid)->Unit(benchmark::kMicrosecond);

void BM_Walk1000Cells(benchmark::State& state) {
  LayRing(false);
  for (auto _ : state) {
    WalkRecord at{2, 0, 3};
    for (int i = 0; i < 1000; ++i) {
      WalkRecord r;
      FollowRail(at, r);
      at = r;
    }
    benchmark::DoNotOptimize(at);
  }
}
BENCHMARK(BM_Walk1000Cells)->Unit(benchmark::kMicrosecond);

void BM_StepPathToTheWalkLimit(benchmark::State& state) {
  LayRing(false);
  for (auto _ : state) {
    StepRecord r;
    benchmark::DoNotOptimize(StepPath(2, 0, 3, r));
  }
}
BENCHMARK(BM_StepPathToTheWalkLimit)->Unit(benchmark::kMicrosecond);

}  // namespace
