// The open and save dialogs answered by script: filters, first folder, the
// hook, name completion and checks, results, errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "kernel_fixture.h"
#include "test/testapi.h"
#include "user_fixture.h"

namespace {

using plat::test::answer_file;
using plat::test::cancel_file;
using plat::test::FileDialogShown;

const char kFilter[] = "Circuit Files (*.DAV)\0*.dav\0All\0*.*\0";

class FileDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    cwd_ = getcwd(buf, sizeof buf);
    mkdir((tmp / "Dav").c_str(), 0755);
    mkdir((tmp / "Dav/sub").c_str(), 0755);
    ktest::write_text(tmp / "Dav/Layout.DAV", "x");
    owner = usertest::make_top("owner");
    memset(file, 0, sizeof file);
    memset(title, 0, sizeof title);
    ofn = OPENFILENAMEA{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    initial = "C:\\" + tmp.path().substr(1) + "\\DAV";  // drive letter, backslashes, other case
    ofn.lpstrInitialDir = initial.c_str();
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  }
  void TearDown() override {
    plat::test::clear_file_dialogs();
    plat::test::clear_message_boxes();
    usertest::cleanup();
    if (chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << cwd_;
  }
  std::string dav() const { return tmp / "Dav"; }

  ktest::TempDir tmp;
  std::string cwd_, initial;
  HWND owner = nullptr;
  char file[260], title[128];
  OPENFILENAMEA ofn{};
};

OPENFILENAMEA* hooked_ofn = nullptr;
HWND hook_dialog = nullptr;
int hook_inits = 0;
BOOL owner_enabled_in_hook = TRUE;
HWND hook_owner = nullptr;

UINT_PTR CALLBACK file_hook(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
  if (msg != WM_INITDIALOG) return 0;
  ++hook_inits;
  hook_dialog = dlg;
  hooked_ofn = reinterpret_cast<OPENFILENAMEA*>(lp);
  owner_enabled_in_hook = IsWindowEnabled(hook_owner);
  return 1;
}

TEST_F(FileDialog, OpenWithHookFindsTheFileWithoutRegardToCase) {
  ofn.Flags |= OFN_ENABLEHOOK;
  ofn.lpfnHook = file_hook;
  ofn.lCustData = 42;
  hook_owner = owner;
  hook_inits = 0;
  plat::test::queue_file_dialog_answers({answer_file("layout.dav")});
  ASSERT_TRUE(GetOpenFileNameA(&ofn));

  EXPECT_EQ(hook_inits, 1);
  EXPECT_EQ(hooked_ofn, &ofn);
  EXPECT_FALSE(owner_enabled_in_hook);  // modal
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(IsWindow(hook_dialog));

  auto shown = plat::test::file_dialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].dialog, hook_dialog);
  EXPECT_EQ(shown[0].owner, owner);
  EXPECT_FALSE(shown[0].save);
  EXPECT_EQ(shown[0].title, "Open");
  EXPECT_EQ(shown[0].folder, dav());
  ASSERT_EQ(shown[0].filters.size(), 2u);
  EXPECT_EQ(shown[0].filters[0].first, "Circuit Files (*.DAV)");
  EXPECT_EQ(shown[0].filters[0].second, "*.dav");
  EXPECT_EQ(shown[0].filters[1].second, "*.*");

  std::string want = dav() + "/Layout.DAV";
  EXPECT_EQ(std::string(file), want);
  EXPECT_EQ(std::string(title), "Layout.DAV");
  EXPECT_EQ(ofn.nFileOffset, want.size() - strlen("Layout.DAV"));
  EXPECT_EQ(ofn.nFileExtension, want.size() - 3);
  EXPECT_EQ(ofn.nFilterIndex, 1u);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(FileDialog, FiltersIndexAndFirstFolder) {
  // The initial file names a folder and a pattern (the sound chooser's form).
  strcpy(file, (dav() + "\\*.*").c_str());
  ofn.lpstrInitialDir = nullptr;
  ofn.nFilterIndex = 7;  // out of range: the first
  ofn.lpstrTitle = "Choose";
  plat::test::queue_file_dialog_answers({answer_file("sub"), answer_file("../Layout.DAV", 2)});
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  auto shown = plat::test::file_dialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "Choose");
  EXPECT_EQ(shown[0].folder, dav());
  EXPECT_EQ(shown[0].name, "*.*");
  EXPECT_EQ(shown[0].filter_index, 1u);
  EXPECT_EQ(shown[1].folder, dav() + "/sub");  // a folder typed is gone into
  EXPECT_EQ(std::string(file), dav() + "/Layout.DAV");
  EXPECT_EQ(ofn.nFilterIndex, 2u);
}

TEST_F(FileDialog, DefaultExtensionIsAddedToANameWithout) {
  ofn.lpstrDefExt = "dav";
  struct Case {
    const char* typed;
    const char* name;
    bool different;
  } cases[] = {{"new", "new.dav", false}, {"new.", "new.", true}, {"new.txt", "new.txt", true}, {"Sub/x.DAV", "sub/x.DAV", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    memset(file, 0, sizeof file);
    plat::test::queue_file_dialog_answers({answer_file(c.typed)});
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(std::string(file), dav() + "/" + c.name);
    EXPECT_EQ(bool(ofn.Flags & OFN_EXTENSIONDIFFERENT), c.different);
  }
}

TEST_F(FileDialog, ExtensionOffsetsWithoutExtensionAndAfterATrailingDot) {
  plat::test::queue_file_dialog_answers({answer_file("plain"), answer_file("dot.")});
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(ofn.nFileExtension, strlen(file));  // the terminator
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(ofn.nFileExtension, 0u);
}

TEST_F(FileDialog, OverwritePromptAsksAndNoKeepsTheDialogUp) {
  ofn.Flags |= OFN_OVERWRITEPROMPT;
  plat::test::queue_message_box_answers({IDNO, IDYES});
  plat::test::queue_file_dialog_answers({answer_file("Layout.DAV"), answer_file("Layout.DAV")});
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  auto shown = plat::test::file_dialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "Save As");
  EXPECT_EQ(shown[1].complaint, "Layout.DAV already exists.\nDo you want to replace it?");
  auto boxes = plat::test::message_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Save As");
  EXPECT_EQ(boxes[0].type & 0xF, UINT(MB_YESNO));
  EXPECT_EQ(std::string(file), dav() + "/Layout.DAV");

  // A new name asks nothing.
  plat::test::clear_message_boxes();
  plat::test::queue_file_dialog_answers({answer_file("fresh.dav")});
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_TRUE(plat::test::message_boxes().empty());
}

TEST_F(FileDialog, MissingFileOrPathIsRefusedWithAMessage) {
  struct Case {
    DWORD flags;
    const char* typed;
    const char* complaint;
  } cases[] = {
      {OFN_FILEMUSTEXIST, "none.dav", "none.dav\nFile not found.\nPlease verify the correct file name was given."},
      {OFN_PATHMUSTEXIST, "nothere/x.dav", "nothere/x.dav\nPath does not exist.\nPlease verify the correct path was given."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    plat::test::clear_file_dialogs();
    ofn.Flags = c.flags | OFN_NOCHANGEDIR;
    plat::test::queue_message_box_answers({IDOK});
    plat::test::queue_file_dialog_answers({answer_file(c.typed), cancel_file()});
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);  // cancelled
    auto shown = plat::test::file_dialogs();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].complaint, c.complaint);
  }
  // Without the flags a missing file and folder are returned as typed.
  ofn.Flags = OFN_NOCHANGEDIR;
  plat::test::queue_file_dialog_answers({answer_file("nothere/x.dav")});
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(std::string(file), dav() + "/nothere/x.dav");
}

TEST_F(FileDialog, ErrorsTellWhatFailed) {
  plat::test::queue_file_dialog_answers({answer_file("Layout.DAV")});
  ofn.nMaxFile = 10;
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
  WORD need;
  memcpy(&need, file, sizeof need);
  EXPECT_EQ(need, dav().size() + strlen("/Layout.DAV") + 1);
  ofn.nMaxFile = sizeof file;

  OPENFILENAMEA bad = ofn;
  bad.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameA(&bad));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
  bad = ofn;
  bad.Flags |= OFN_ENABLEHOOK;
  EXPECT_FALSE(GetOpenFileNameA(&bad));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_NOHOOK));
  bad = ofn;
  bad.lpstrFile = nullptr;
  EXPECT_FALSE(GetOpenFileNameA(&bad));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_INITIALIZATION));
}

TEST_F(FileDialog, ChoosingMovesTheCurrentFolderUnlessAskedNot) {
  plat::test::queue_file_dialog_answers({answer_file("sub/../Layout.DAV"), answer_file("Layout.DAV")});
  ASSERT_TRUE(GetOpenFileNameA(&ofn));  // OFN_NOCHANGEDIR
  char buf[4096];
  EXPECT_EQ(std::string(getcwd(buf, sizeof buf)), cwd_);
  ofn.Flags &= ~DWORD(OFN_NOCHANGEDIR);
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(std::string(getcwd(buf, sizeof buf)), dav());
}

TEST(Help, TheHelpViewerDoesNotLoad) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("hhctrl.ocx"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

}  // namespace
