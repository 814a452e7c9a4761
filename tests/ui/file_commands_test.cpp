// The file commands of the running program: a layout opened from the command
// line and through the Open dialog, a bad file refused, a new layout, and a
// changed layout whose save fails kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/layout_file.h"
#include "model/tables.h"
#include "program_fixture.h"
#include "test/testapi.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/startup.h"

namespace {

namespace fs = std::filesystem;
namespace pt = plat::test;
using uitest::ProgramRun;
using uitest::Settle;
using uitest::WindowText;

std::string Bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

int UsedCells() {
  int n = 0;
  for (const LayoutCell& c : LayoutGrid) n += c.elementType != 0;
  return n;
}

void Command(WORD id) {
  PostMessageA(MainWindow, WM_COMMAND, id, 0);
  Settle(1500);
}

bool BoxShown(const std::string& text) {
  for (const auto& b : pt::message_boxes())
    if (b.text == text) return true;
  return false;
}

struct State {
  std::string title;
  int cells;
  BOOL design;
};
State Now() {
  State s{WindowText(MainWindow), UsedCells(), DesignMode};
  return s;
}

TEST(FileCommandsTest, TheLayoutNamedOnTheCommandLineOpensAndNewEmptiesIt) {
  ProgramRun run;
  const fs::path demo = fs::path(run.work) / "demo.dav";
  fs::copy_file(fs::path(KOLV_SOURCE_DIR) / "examples" / "demo.dav", demo);
  const std::string line = "\"" + demo.string() + "\"";
  State opened{}, fresh{};
  run.Run(line.c_str(), [&] {
    Settle(1500);
    opened = Now();
    Command(CMD_FILE_NEW);
    fresh = Now();
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  EXPECT_NE(opened.title.find("demo.dav"), std::string::npos) << opened.title;
  EXPECT_GT(opened.cells, 20);
  EXPECT_EQ(fresh.title, "Kolvane: Layout Design Mode: NONAME.DAV");
  EXPECT_EQ(fresh.cells, 0);
  EXPECT_TRUE(fresh.design);
  EXPECT_TRUE(pt::file_dialogs().empty());  // the named file opens without a dialog
}

TEST(FileCommandsTest, ABadFileIsRefusedLeftUntouchedAndANewLayoutBegins) {
  // A file of the right magic but a body that does not unpack, and one that is not a layout.
  const struct {
    std::string content;
    const char* message;  // "" for the opening error that names the file
  } cases[] = {
      {std::string("RIVOD OVERUZE 1.8") + std::string("\x10\x00\x00\x00\x08\x00\x00\x00garbage!", 16), ""},
      {"this is not a layout", ""},
  };
  for (const auto& c : cases) {
    ProgramRun run;
    const fs::path bad = fs::path(run.work) / "bad.dav";
    { std::ofstream(bad, std::ios::binary) << c.content; }
    pt::clear_file_dialogs();
    pt::queue_file_dialog_answers({pt::answer_file(bad.string())});
    State after{};
    run.Run("", [&] {
      Command(CMD_FILE_OPEN);
      after = Now();
      PostMessageA(MainWindow, WM_CLOSE, 0, 0);
    });
    bool refused = BoxShown("Incoherent Circuit File !") || BoxShown("Error while opening File " + bad.string());
    EXPECT_TRUE(refused);
    EXPECT_EQ(Bytes(bad), c.content);
    EXPECT_EQ(after.title, "Kolvane: Layout Design Mode: NONAME.DAV");
    EXPECT_EQ(after.cells, 0);
    EXPECT_TRUE(after.design);
  }
}

TEST(FileCommandsTest, AChangedLayoutWhoseSaveFailsStopsOpenAndNew) {
  // Yes to "save?", then the Save As dialog cancelled: nothing is lost.
  for (WORD command : {CMD_FILE_OPEN, CMD_FILE_NEW}) {
    ProgramRun run;
    pt::set_message_box_script([](const pt::MessageBoxShown& b) { return (b.type & MB_YESNO) ? IDYES : IDOK; });
    pt::clear_file_dialogs();
    pt::queue_file_dialog_answers({pt::cancel_file()});
    BOOL modified = FALSE;
    int cells = 0;
    size_t dialogs = 0;
    run.Run("", [&] {
      ProgramRun::OnUi([] {
        GridCell(3, 3).elementType = 1;
        LayoutModified = TRUE;
      });
      Command(command);
      modified = LayoutModified;
      cells = UsedCells();
      dialogs = pt::file_dialogs().size();
      pt::set_message_box_script([](const pt::MessageBoxShown&) { return IDNO; });
      PostMessageA(MainWindow, WM_CLOSE, 0, 0);
    });
    EXPECT_TRUE(modified) << command;
    EXPECT_EQ(cells, 1) << command;
    EXPECT_EQ(dialogs, 1u) << command;  // the Save As dialog only, no Open dialog after it
  }
}

}  // namespace
