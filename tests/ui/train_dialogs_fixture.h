// The train dialogs' tests: the shared tables, the sprites, a main window
// and a working configuration file of their own.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "program_fixture.h"

namespace traintest {

using uitest::WindowText;

std::string ItemText(HWND dlg, int id);
std::string ReadAll(const char* path);
// The centre of a dialog control in the dialog's client coordinates.
POINT ItemCentre(HWND dlg, int id);
// A picture of the dialog when screenshots are asked for.
void Screenshot(HWND dlg, const std::string& name);

// What the train dialogs' tests start from, in a folder of their own, and
// its end.
void StartTrainDialogs(const std::filesystem::path& root);
void EndTrainDialogs(const std::filesystem::path& root);
// A train written to the working file and read back.
void DefineTrainSection(int n, const char* text);

class TrainDialogsTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A train written to the working file and read back.
  void DefineTrain(int n, const char* text);

  std::filesystem::path root_;
};

}  // namespace traintest
