// The printer dialog over the system profile's printers, answered by script.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "kernel_fixture.h"
#include "test/testapi.h"
#include "user_fixture.h"

namespace {

using plat::test::answer_printer;

struct Names {
  std::string driver, device, port;
  WORD is_default;
};

Names names_of(HGLOBAL h) {
  auto* p = static_cast<const char*>(GlobalLock(h));
  auto* dn = reinterpret_cast<const DEVNAMES*>(p);
  Names n{p + dn->wDriverOffset, p + dn->wDeviceOffset, p + dn->wOutputOffset, dn->wDefault};
  GlobalUnlock(h);
  return n;
}

DEVMODEA mode_of(HGLOBAL h) {
  DEVMODEA dm;
  memcpy(&dm, GlobalLock(h), sizeof dm);
  GlobalUnlock(h);
  return dm;
}

class PrintDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteProfileStringA("devices", nullptr, nullptr);  // without the fresh profile's PDF printer
    WriteProfileStringA("windows", "device", "Office Laser,winspool,LPT1:");
    WriteProfileStringA("devices", "Office Laser", "winspool,LPT1:");
    WriteProfileStringA("devices", "Plotter", "pdf , FILE:");
    owner = usertest::make_top("owner");
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = owner;
  }
  void TearDown() override {
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    plat::test::clear_print_dialogs();
    usertest::cleanup();
  }
  ktest::TempDir tmp;  // the settings folder holding the system profile
  HWND owner = nullptr;
  PRINTDLGA pd{};
};

PRINTDLGA* hooked = nullptr;
UINT_PTR CALLBACK setup_hook(HWND, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) hooked = reinterpret_cast<PRINTDLGA*>(lp);
  return msg == WM_INITDIALOG;
}

TEST_F(PrintDialog, SetupChoosesAPrinterOfTheProfileAndReturnsItsNames) {
  pd.Flags = PD_PRINTSETUP | PD_ENABLESETUPHOOK;
  pd.lpfnSetupHook = setup_hook;
  hooked = nullptr;
  plat::test::queue_print_dialog_answers({answer_printer("PLOTTER")});
  ASSERT_TRUE(PrintDlgA(&pd));
  EXPECT_EQ(hooked, &pd);
  auto shown = plat::test::print_dialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].setup);
  EXPECT_EQ(shown[0].owner, owner);
  EXPECT_EQ(shown[0].printers, (std::vector<std::string>{"Office Laser", "Plotter"}));
  EXPECT_EQ(shown[0].selected, "Office Laser");
  Names n = names_of(pd.hDevNames);
  EXPECT_EQ(n.driver, "pdf");
  EXPECT_EQ(n.device, "Plotter");
  EXPECT_EQ(n.port, "FILE:");
  EXPECT_EQ(n.is_default, 0);
  DEVMODEA dm = mode_of(pd.hDevMode);
  EXPECT_STREQ(reinterpret_cast<const char*>(dm.dmDeviceName), "Plotter");
  EXPECT_EQ(dm.dmSize, sizeof(DEVMODEA));
  EXPECT_TRUE(IsWindowEnabled(owner));

  // Given names select their printer at first; the old blocks are replaced.
  HGLOBAL old_names = pd.hDevNames, old_mode = pd.hDevMode;
  plat::test::queue_print_dialog_answers({answer_printer()});
  ASSERT_TRUE(PrintDlgA(&pd));
  EXPECT_EQ(plat::test::print_dialogs().back().selected, "Plotter");
  EXPECT_EQ(GlobalSize(old_names), 0u);
  EXPECT_EQ(GlobalSize(old_mode), 0u);
  EXPECT_EQ(names_of(pd.hDevNames).device, "Plotter");
}

TEST_F(PrintDialog, PrintDialogCarriesCopies) {
  pd.nCopies = 2;
  plat::test::queue_print_dialog_answers({answer_printer("", 3)});
  ASSERT_TRUE(PrintDlgA(&pd));
  EXPECT_FALSE(plat::test::print_dialogs()[0].setup);
  EXPECT_EQ(plat::test::print_dialogs()[0].copies, 2);
  EXPECT_EQ(pd.nCopies, 3);
  EXPECT_EQ(mode_of(pd.hDevMode).dmCopies, 3);
  EXPECT_EQ(names_of(pd.hDevNames).is_default, DN_DEFAULTPRN);
}

TEST_F(PrintDialog, ReturnDefaultShowsNothing) {
  pd.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlgA(&pd));
  EXPECT_TRUE(plat::test::print_dialogs().empty());
  Names n = names_of(pd.hDevNames);
  EXPECT_EQ(n.device, "Office Laser");
  EXPECT_EQ(n.port, "LPT1:");
  EXPECT_EQ(n.is_default, DN_DEFAULTPRN);
  // Not with blocks given.
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(PDERR_RETDEFFAILURE));
}

TEST_F(PrintDialog, FailuresAndCancel) {
  plat::test::queue_print_dialog_answers({plat::test::cancel_printer(), answer_printer("Nowhere")});
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(PDERR_PRINTERNOTFOUND));
  EXPECT_EQ(pd.hDevNames, nullptr);

  PRINTDLGA small = pd;
  small.lStructSize = 20;
  EXPECT_FALSE(PrintDlgA(&small));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));

  WriteProfileStringA("devices", nullptr, nullptr);
  WriteProfileStringA("windows", "device", nullptr);
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(PDERR_NODEVICES));
}

TEST_F(PrintDialog, ReturnDcGivesThePrintersDeviceContext) {
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
  ASSERT_TRUE(PrintDlgA(&pd));
  ASSERT_NE(pd.hDC, nullptr);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, TECHNOLOGY), DT_RASPRINTER);
  DeleteDC(pd.hDC);
}

}  // namespace
