/*
 * Builds and tears down the surroundings in which the train dialogs are tested: global tables, a
 * main window, the palette, the sprites and two configuration files in a folder named by process
 * id. The fixture's methods forward to free functions that take the folder as an argument. A train
 * gets in through the working file: its section is replaced on disk and ReadAllTrains then loads
 * the roster from there. The other helpers read texts, positions and pictures from an open dialog.
 */
#include "train_dialogs_fixture.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "display/dib.h"
#include "display/graphics.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/roster.h"
#include "model/tables.h"
#include "test/testapi.h"
#include "ui/startup.h"
#include "program_fixture.h"
#include "window_fixture.h"

namespace traintest {

namespace fs = std::filesystem;
namespace pt = plat::test;

std::string ItemText(HWND dlg, int id) {
  char text[300] = {};
  GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

POINT ItemCentre(HWND dlg, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(dlg, id), &r);
  // With a null source window the points count as screen coordinates; the rectangle is passed as
  // its two corner points.
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void Screenshot(HWND dlg, const std::string& name) {
  // A paint posts the redraw of the type buttons: two rounds.
  pt::pump_dialog(dlg);
  pt::pump_dialog(dlg);
  RECT r;
  GetWindowRect(dlg, &r);
  EXPECT_TRUE(pt::save_screenshot(pt::crop(pt::read_screen(), r), name));
}

void TrainDialogsTest::SetUp() {
  root_ = fs::path(testing::TempDir()) / ("traindlg_" + std::to_string(getpid()));
  StartTrainDialogs(root_);
}

void StartTrainDialogs(const fs::path& root) {
  ResourceInstance = GetModuleHandleA(nullptr);
  ASSERT_TRUE(AllocGlobalTables());
  MainWindow = uitest::MakeMainWindow();
  ASSERT_TRUE(MainWindow);
  LoadSymbolPalette();
  LoadTrainSprites();
  fs::create_directories(root);
  strcpy(WorkIniPath, (root / "kolvaloc.ini").string().c_str());
  strcpy(MainIniPath, (root / "kolvane.ini").string().c_str());
  std::ofstream(WorkIniPath) << "[DLL]\r\nCTRLCOM=kblk_32n.dll\r\n";
  std::ofstream(MainIniPath) << "[DLL]\r\nCTRLCOM=kblk_32n.dll\r\n";
  // The all-null call flushes the cached profile, so the next read sees what the stream wrote.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, WorkIniPath);
  ReadAllTrains();
  LoadTypeAndColourNames();
  pt::clear_dialogs();
  pt::clear_message_boxes();
}

void TrainDialogsTest::TearDown() { EndTrainDialogs(root_); }

void EndTrainDialogs(const fs::path& root) {
  pt::clear_dialogs();
  pt::clear_message_boxes();
  pt::clear_popup_menus();
  uitest::DestroyThreadWindows();
  MainWindow = nullptr;
  FreeTrainSprites();
  FreeGlobalTables();
  // With an error code, a folder that can't be removed throws nothing out of the teardown.
  std::error_code ec;
  fs::remove_all(root, ec);
}

void TrainDialogsTest::DefineTrain(int n, const char* text) { DefineTrainSection(n, text); }

void DefineTrainSection(int n, const char* text) {
  // A null key deletes the whole section. It is flushed before the append, or the file could hold
  // two sections of the same name.
  WritePrivateProfileStringA(("TRAIN" + std::to_string(n)).c_str(), nullptr, nullptr, WorkIniPath);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, WorkIniPath);
  std::ofstream(WorkIniPath, std::ios::app) << "[TRAIN" << n << "]\r\n" << text;
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, WorkIniPath);
  ReadAllTrains();
}

}  // namespace traintest
