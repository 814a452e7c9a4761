// The common dialogs drawn with the layer's controls, driven through the
// dialog script as a user would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel_fixture.h"
#include "test/testapi.h"
#include "user_fixture.h"

namespace {

std::vector<std::string> list_items(HWND dlg, int id, UINT count_msg, UINT len_msg, UINT text_msg) {
  std::vector<std::string> out;
  LRESULT n = SendDlgItemMessageA(dlg, id, count_msg, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    std::string s(size_t(SendDlgItemMessageA(dlg, id, len_msg, WPARAM(i), 0)) + 1, '\0');
    SendDlgItemMessageA(dlg, id, text_msg, WPARAM(i), reinterpret_cast<LPARAM>(s.data()));
    out.push_back(s.c_str());
  }
  return out;
}

HWND hook_dialog = nullptr;
UINT_PTR CALLBACK hook(HWND dlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) hook_dialog = dlg;
  return msg == WM_INITDIALOG;
}

class Drawn : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir((tmp / "Dav").c_str(), 0755);
    mkdir((tmp / "Dav/sub").c_str(), 0755);
    ktest::write_text(tmp / "Dav/Layout.DAV", "x");
    ktest::write_text(tmp / "Dav/notes.txt", "x");
    ktest::write_text(tmp / "Dav/sub/Other.dav", "x");
    owner = usertest::make_top("owner", 20, 20, 600, 420);
  }
  void TearDown() override {
    plat::test::clear_dialogs();
    usertest::cleanup();
  }
  ktest::TempDir tmp;
  HWND owner = nullptr;
};

TEST_F(Drawn, FileDialogListsTheFolderAndTakesTheNameTyped) {
  char file[260] = "";
  std::string dir = tmp / "Dav";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = "Circuit Files (*.DAV)\0*.dav\0Text\0*.txt\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = dir.c_str();
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_NOCHANGEDIR;
  ofn.lpfnHook = hook;
  std::vector<std::string> files, folders, files_in_sub;
  HWND seen = nullptr;
  plat::test::set_dialog_script([&](const plat::test::DialogShown& s) {
    seen = s.dlg;
    files = list_items(s.dlg, 1120, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
    folders = list_items(s.dlg, 1121, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
    RECT r;
    GetWindowRect(s.dlg, &r);
    EXPECT_TRUE(plat::test::save_screenshot(plat::test::crop(plat::test::read_screen(), r), "file_dialog.bmp"));
    // Into the sub-folder by typing it, then a file there.
    SetDlgItemTextA(s.dlg, 1152, "SUB");
    plat::test::press_button(s.dlg, IDOK);
    files_in_sub = list_items(s.dlg, 1120, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
    SetDlgItemTextA(s.dlg, 1152, "other.dav");
    plat::test::press_button(s.dlg, IDOK);
    PostMessageA(s.dlg, WM_COMMAND, IDCANCEL, 0);
  });
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(hook_dialog, seen);
  EXPECT_EQ(files, (std::vector<std::string>{"Layout.DAV"}));
  EXPECT_EQ(folders, (std::vector<std::string>{"[..]", "[sub]"}));
  EXPECT_EQ(files_in_sub, (std::vector<std::string>{"Other.dav"}));
  EXPECT_EQ(std::string(file), dir + "/sub/Other.dav");
}

TEST_F(Drawn, FileDialogByKeysAndClicks) {
  char file[260] = "";
  std::string dir = tmp / "Dav";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = "Circuit Files (*.DAV)\0*.dav\0Text\0*.txt\0";
  ofn.nFilterIndex = 2;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = dir.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
  plat::test::set_dialog_script([&](const plat::test::DialogShown& s) {
    // A click on the only file puts its name in the field; Enter presses OK.
    plat::test::click_item(s.dlg, 1120, 10, 6);
    plat::test::pump_dialog(s.dlg);
    plat::test::key_press(VK_RETURN);
    plat::test::pump_dialog(s.dlg);
    PostMessageA(s.dlg, WM_COMMAND, IDCANCEL, 0);  // served only when the dialog was not ended: no hang
  });
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(std::string(file), dir + "/notes.txt");
  EXPECT_EQ(ofn.nFilterIndex, 2u);
}

TEST_F(Drawn, FileDialogCancel) {
  char file[260] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  plat::test::set_dialog_script([](const plat::test::DialogShown& s) { plat::test::press_button(s.dlg, IDCANCEL); });
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(Drawn, PrintSetupChoosesFromTheList) {
  WriteProfileStringA("devices", nullptr, nullptr);  // without the fresh profile's PDF printer
  WriteProfileStringA("windows", "device", "Office,winspool,LPT1:");
  WriteProfileStringA("devices", "Office", "winspool,LPT1:");
  WriteProfileStringA("devices", "Plotter", "pdf,FILE:");
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner;
  pd.Flags = PD_PRINTSETUP;
  plat::test::set_dialog_script([](const plat::test::DialogShown& s) {
    RECT r;
    GetWindowRect(s.dlg, &r);
    EXPECT_TRUE(plat::test::save_screenshot(plat::test::crop(plat::test::read_screen(), r), "print_setup.bmp"));
    SendDlgItemMessageA(s.dlg, 1136, CB_SETCURSEL, 1, 0);
    plat::test::press_button(s.dlg, IDOK);
    PostMessageA(s.dlg, WM_COMMAND, IDCANCEL, 0);
  });
  ASSERT_TRUE(PrintDlgA(&pd));
  auto* p = static_cast<const char*>(GlobalLock(pd.hDevNames));
  EXPECT_STREQ(p + reinterpret_cast<const DEVNAMES*>(p)->wDeviceOffset, "Plotter");
  GlobalUnlock(pd.hDevNames);
  GlobalFree(pd.hDevNames);
  GlobalFree(pd.hDevMode);
}

TEST_F(Drawn, PrintDialogTakesCopiesAndRefusesNone) {
  WriteProfileStringA("windows", "device", "Office,winspool,LPT1:");
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner;
  pd.nCopies = 2;
  UINT shown_copies = 0;
  plat::test::queue_message_box_answers({IDOK});
  plat::test::set_dialog_script([&](const plat::test::DialogShown& s) {
    shown_copies = GetDlgItemInt(s.dlg, 1154, nullptr, FALSE);
    SetDlgItemTextA(s.dlg, 1154, "0");
    plat::test::press_button(s.dlg, IDOK);  // refused with a message
    SetDlgItemTextA(s.dlg, 1154, "3");
    plat::test::press_button(s.dlg, IDOK);
    PostMessageA(s.dlg, WM_COMMAND, IDCANCEL, 0);
  });
  ASSERT_TRUE(PrintDlgA(&pd));
  EXPECT_EQ(shown_copies, 2u);
  EXPECT_EQ(pd.nCopies, 3);
  EXPECT_EQ(plat::test::message_boxes().size(), 1u);
  plat::test::clear_message_boxes();
  GlobalFree(pd.hDevNames);
  GlobalFree(pd.hDevMode);
}

}  // namespace
