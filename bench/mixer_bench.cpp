// Rendering one output buffer (64 frames, about 1.45 ms of sound) with
// 1, 16 and 256 active clips, half of them train run clips being stretched.
#include <benchmark/benchmark.h>

#include <cmath>

#include "audio/audio_play.h"
#include "audio/sound_events.h"
#include "model/trains.h"
#include "model/tables.h"
#include "ui/table_owners.h"
#include "ui/crossing_dialogs.h"

// The test fixture's access to the engine's device and buffers.
#include "tests/audio/audio_play_fixture.cpp"

namespace {

int Tone(DWORD i) { return static_cast<int>(9000 * std::sin(i * 0.0628)); }

void BM_MixBlock(benchmark::State& state) {
  RegisterTableOwners();
  AllocGlobalTables();
  CAudioPlay a;
  if (!AudioTestAccess::OpenForMixing(a)) {
    state.SkipWithError("no wave device");
    return;
  }
  TrainSoundsActive = TRUE;
  GridWidth = 80;
  int clips = static_cast<int>(state.range(0));
  for (int i = 0; i < clips; ++i) {
    int t = 1 + i % 80;
    TrainRecord& tr = TrainTable[t];
    tr.placed = 1;
    tr.cmdFlags = 0x08;
    tr.speed = tr.targetSpeed = static_cast<SHORT>(5 + 7 * t);
    tr.headCar = 0;
    TrainSoundTable[t].runModulation = static_cast<BYTE>(t % 101);
    int id = i % 2 ? TrainClipId(t, TRAIN_CLIP_RUN) : 1 + i;
    if (i >= 160) id = 27000 + i;
    AddClip(a, MakeClip(id, 20000, Tone, CLIP_LOOP, 200, static_cast<BYTE>(i)));
  }
  for (auto _ : state) benchmark::DoNotOptimize(AudioTestAccess::Mix(a, 0));
  state.counters["buffer_ms"] = 1000.0 * AUDIO_BUFFER_FRAMES / AUDIO_RATE;
  AudioTestAccess::Close(a);
  TrainSoundsActive = FALSE;
  FreeGlobalTables();
}
BENCHMARK(BM_MixBlock)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
