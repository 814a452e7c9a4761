// Layout files of any content: the reader refuses or takes them without
// reading or writing outside a table. An input that is not a layout file
// (no magic) is taken as the body of a current-format file and packed first,
// so that the chunks are reached without the codec in the way. Everything
// runs in a scratch folder, since the reader rewrites the configuration files.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/polarity.h"
#include "model/catalogue.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "model/layout_reader.h"
#include "model/lzhuf.h"
#include "model/running_state.h"
#include "model/tables.h"
#include "ui/layout_file_calls.h"
#include "ui/table_owners.h"

namespace {

std::string Folder;
// One train: the roster's speed tables are the costliest part of a reading.
const char Master[] = "[DLL]\r\nCTRLCOM=kblk_32n.dll\r\n[PARAMETERS]\r\nSPEEDSCALEFACTOR=100\r\n[TRAIN1]\r\nTYPE=STEAM\r\n"
                      "ID=3\r\nWAG1=CAR\r\n";

void Store(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);
}

// Lays every train the laying is asked for, so that the running state is put back.
int Lay(int, int, int, int, int, int) { return 0; }
int Replace(int, int, int) { return 1; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("KOLV_PRESENTER", "headless", 1);
  char folder[] = "/tmp/layout_reader_fuzz_XXXXXX";
  if (!mkdtemp(folder)) abort();
  Folder = folder;
  snprintf(MainIniPath, PathSize, "%s/kolvane.ini", folder);
  snprintf(WorkIniPath, PathSize, "%s/kolvaloc.ini", folder);
  snprintf(LayoutDir, PathSize, "%s", folder);
  snprintf(CtrlDllName, PathSize, "kblk_32n.dll");
  RegisterTableOwners();
  if (!AllocGlobalTables()) abort();
  LoadTrackConnections();
  InstallLayoutFileCalls();
  InstallPolarityHook();
  LayoutFileHooks.MsgBoxYesNo = nullptr;
  LayoutFileHooks.MsgBoxWarning = nullptr;
  LayoutFileHooks.ShowMessage = nullptr;
  LayoutFileHooks.SwitchDriverForLayout = nullptr;
  RunningStateHooks.LayTrainCars = Lay;
  RunningStateHooks.ReplaceTrainAtHead = Replace;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Store(MainIniPath, Master, sizeof Master - 1);
  Store(WorkIniPath, Master, sizeof Master - 1);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, MainIniPath);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, WorkIniPath);
  snprintf(WorkIniPath, PathSize, "%s/kolvaloc.ini", Folder.c_str());
  std::string path = Folder + "/fuzz.dav";
  if (size >= 13 && memcmp(data, "RIVOD OVERUZE", 13) == 0) {
    Store(path, data, size);
  } else {
    std::vector<BYTE> file(17 + size * 2 + 1024);
    memcpy(file.data(), "RIVOD OVERUZE 1.8", 17);
    CodecCursors = {data, 0, DWORD(size), file.data() + 17, 0, DWORD(file.size() - 17)};
    LzhEncode(DWORD(size));
    Store(path, file.data(), 17 + CodecCursors.outCount);
  }
  ResetLayoutTables();
  ReadLayoutFileAt(path.c_str(), nullptr);
  // What was taken can be saved again.
  WriteLayoutFileAt((Folder + "/again.dav").c_str(), nullptr);
  return 0;
}
