// Opening and saving the largest sample layout (the goal: under 50 ms each).
#include "engine/polarity.h"
#include "model/catalogue.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "model/layout_reader.h"
#include "model/tables.h"
#include "ui/layout_file_calls.h"
#include "ui/table_owners.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// A scratch folder with the configuration files and a copy of the layout.
struct Scratch {
  std::string folder;
  std::string layout;
  Scratch() {
    char name[] = "/tmp/layout_file_bench_XXXXXX";
    if (!mkdtemp(name)) abort();
    folder = name;
    layout = folder + "/largest.dav";
    std::filesystem::copy_file(std::string(KOLV_SOURCE_DIR) + "/examples/largest.dav", layout);
    snprintf(MainIniPath, PathSize, "%s/kolvane.ini", name);
    snprintf(WorkIniPath, PathSize, "%s/kolvaloc.ini", name);
    snprintf(LayoutDir, PathSize, "%s", name);
    FILE* f = fopen(MainIniPath, "wb");
    fputs("[DLL]\r\nCTRLCOM=kblk_32n.dll\r\n[PARAMETERS]\r\nSPEEDSCALEFACTOR=100\r\n", f);
    fclose(f);
    RegisterTableOwners();
    if (!AllocGlobalTables()) abort();
    LoadTrackConnections();
    InstallLayoutFileCalls();
    InstallPolarityHook();
    LayoutFileHooks.MsgBoxWarning = nullptr;
    LayoutFileHooks.ShowMessage = nullptr;
    LayoutFileHooks.SwitchDriverForLayout = nullptr;
  }
  ~Scratch() {
    FreeGlobalTables();
    std::filesystem::remove_all(folder);
  }
};

void OpenLargest(benchmark::State& state) {
  Scratch s;
  for (auto _ : state)
    if (ReadLayoutFileAt(s.layout.c_str(), nullptr) != LOAD_OK) state.SkipWithError("not opened");
}
BENCHMARK(OpenLargest)->Unit(benchmark::kMillisecond);

void SaveLargest(benchmark::State& state) {
  Scratch s;
  if (ReadLayoutFileAt(s.layout.c_str(), nullptr) != LOAD_OK) state.SkipWithError("not opened");
  std::string out = s.folder + "/saved.dav";
  for (auto _ : state)
    if (!WriteLayoutFileAt(out.c_str(), nullptr)) state.SkipWithError("not saved");
}
BENCHMARK(SaveLargest)->Unit(benchmark::kMillisecond);

}  // namespace
