// Reading the full roster: 80 trains of 32 vehicles each from the working
// configuration file (about 92 KB, 8,480 profile reads).
#include "model/config.h"
#include "model/roster.h"
#include "model/tables.h"
#include "ui/table_owners.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string FullRoster() {
  static const char* const types[] = {"DIESEL", "CAR", "TRUCK", "TANK"};
  static const char* const colours[] = {"RED", "BLUE", "GREEN", "BROWN"};
  std::string text;
  for (int n = 1; n <= 80; ++n) {
    text += "[TRAIN" + std::to_string(n) + "]\r\n";
    text += "TYPE=ELECTRIC\r\nNAME=Train number " + std::to_string(n) + "\r\nID=" + std::to_string(n) +
            "\r\nLOCOCOLOR=RED\r\nMAXSPEED=200\r\nSPECIAL=0\r\nSPECIAL2=0\r\n"
            "SPEEDCRV=1,2,3,4,5,6,7,8,9,10,11,12,13,14\r\n"
            "ACCELDECEL=8,0,48,64,112,128,248,248,8,0,56,64,120,128,248,248\r\nWFACTOR=4\r\nLENGTH=33\r\n";
    for (int k = 1; k <= 32; ++k) {
      text += "WAG" + std::to_string(k) + "=" + types[k % 4] + "\r\n";
      text += "WAG" + std::to_string(k) + "COLOR=" + colours[(n + k) % 4] + "\r\n";
    }
  }
  return text;
}

void BM_ReadAllTrainsFullRoster(benchmark::State& state) {
  RegisterTableOwners();
  AllocGlobalTables();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kolv_roster_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string text = FullRoster();
  snprintf(WorkIniPath, PathSize, "%s", (dir / "kolvaloc.ini").c_str());
  std::ofstream(WorkIniPath, std::ios::binary) << text;
  for (auto _ : state)
    if (ReadAllTrains() != 80)
      state.SkipWithError("the roster did not read back");
  state.counters["file_kb"] = double(text.size()) / 1024;
  FreeGlobalTables();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReadAllTrainsFullRoster)->Unit(benchmark::kMillisecond);

}  // namespace
