// Preparing a clip from a sound file, as a first use in the engine's tick
// would: one second of a WAV file (16-bit PCM) and of an MP3 file, mono.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "audio/audio_wav.h"

namespace {

void BM_PrepareClip(benchmark::State& state, const char* name) {
  std::string path = std::string(KOLV_SOURCE_DIR) + "/Audio/" + name;
  CAudioWav loader;
  for (auto _ : state) {
    ClipSlot r{};
    if (!loader.PrepareClip(path.c_str(), &r, 0)) {
      state.SkipWithError("cannot decode");
      return;
    }
    benchmark::DoNotOptimize(r.samples);
    std::free(r.samples);
  }
}
BENCHMARK_CAPTURE(BM_PrepareClip, wav_1s, "DieselDefault.wav")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PrepareClip, mp3_1s, "HonkDefault.mp3")->Unit(benchmark::kMicrosecond);

}  // namespace
