// Binding the control driver: the library named in the configuration,
// loaded and bound by name, GetDLLInfo and the driver kind, the failures
// that leave the program in simulation, the connection wrappers and the
// switch when a layout is opened.
#include "engine/driver_binding.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/config.h"
#include "resources/ids.h"
#include "test/testapi.h"
#include "ui/commands.h"
#include "ui/startup.h"

namespace {

// Gives each test a temporary directory for its own pair of ini files. The binding lives in
// globals that outlast a test, so SetUp resets the name, port and kind, and TearDown releases the
// library before the directory is removed.
class DriverBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kolv-bind-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("KOLV_PLATFORM_HOME", dir_.c_str(), 1);
    std::snprintf(MainIniPath, PathSize, "%s/kolvane.ini", dir_.c_str());
    std::snprintf(WorkIniPath, PathSize, "%s/kolvaloc.ini", dir_.c_str());
    ResourceInstance = GetModuleHandleA(nullptr);
    plat::test::clear_message_boxes();
    plat::test::set_message_box_script([](const plat::test::MessageBoxShown&) { return IDOK; });
    CtrlDllName[0] = 0;
    RememberedComPort = -1;
    // Starting at 1 lets a test see that binding the block driver turned it to 0, and that a
    // failed binding left it alone.
    DriverKind = 1;
  }
  void TearDown() override {
    ReleaseCtrlDll();
    plat::test::set_message_box_script({});
    plat::test::clear_message_boxes();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    unsetenv("KOLV_PLATFORM_HOME");
  }
  static void WriteIni(const char* path, const char* text) { std::ofstream(path) << text; }
  static std::string Key(const char* path) {
    char v[128];
    GetPrivateProfileStringA("DLL", "CTRLCOM", "<none>", v, sizeof v, path);
    return v;
  }
  static bool AllBound() {
    const auto& e = DriverEntryPoints;
    return e.OpenCtx && e.WriteCtrlDev && e.WriteLocoSpeed && e.WriteLocoRear && e.WriteLocoSpefct &&
           e.WriteLocoStop && e.GoStop && e.ChkFeedBack && e.GetFeedBack && e.CtrlTrace && e.StopCtx &&
           e.GetDLLInfo;
  }
  // Not the negation of AllBound: a table with some of the twelve pointers set fails both, and
  // that half-bound state is what the failure tests rule out.
  static bool NoneBound() {
    const auto& e = DriverEntryPoints;
    return !e.OpenCtx && !e.WriteCtrlDev && !e.WriteLocoSpeed && !e.WriteLocoRear && !e.WriteLocoSpefct &&
           !e.WriteLocoStop && !e.GoStop && !e.ChkFeedBack && !e.GetFeedBack && !e.CtrlTrace && !e.StopCtx &&
           !e.GetDLLInfo;
  }
  // Finds an export of the library now held in CtrlDllModule, or null if it has none of that name.
  // The cast is unchecked, so T has to match the export's parameters and calling convention
  // exactly. The pointer is good until the library is released.
  template <typename T>
  static T Fake(const char* name) {
    return reinterpret_cast<T>(GetProcAddress(CtrlDllModule, name));
  }
  std::string dir_;
};

TEST_F(DriverBinding, WithoutAKeyTheDefaultDriverIsLoadedAndNoFileChanges) {
  WriteIni(MainIniPath, "[PARAMETERS]\r\n");
  WriteIni(WorkIniPath, "[PARAMETERS]\r\n");
  EXPECT_EQ(DriverKind, 1);
  BindDriverAtStart();
  EXPECT_STREQ(CtrlDllName, "kblk_32n.dll");
  ASSERT_NE(CtrlDllModule, nullptr);
  EXPECT_TRUE(AllBound());
  EXPECT_EQ(DriverInfo, DRIVER_INFO_BLOCKBUS);
  EXPECT_EQ(DriverKindByte, 0x11);
  EXPECT_EQ(DriverHardwareByte, 0x01);
  EXPECT_EQ(DriverKind, 0);
  EXPECT_FALSE(DriverCommandsGreyed);
  EXPECT_EQ(Key(MainIniPath), "<none>");
  EXPECT_EQ(Key(WorkIniPath), "<none>");
  EXPECT_TRUE(plat::test::message_boxes().empty());
}

TEST_F(DriverBinding, TheRetiredNameBecomesTheDefaultInBothFiles) {
  WriteIni(MainIniPath, "[DLL]\r\nCTRLCOM=kblk_32n.dll\r\n");
  // The retired name is recognised whatever its case: it stands here in capitals and is replaced
  // in the working file, while the main file already holds the default.
  WriteIni(WorkIniPath, "[DLL]\r\nCTRLCOM=KBLK_32M.DLL\r\n");
  BindDriverAtStart();
  EXPECT_STREQ(CtrlDllName, "kblk_32n.dll");
  EXPECT_TRUE(AllBound());
  EXPECT_EQ(Key(MainIniPath), "kblk_32n.dll");
  EXPECT_EQ(Key(WorkIniPath), "kblk_32n.dll");
}

TEST_F(DriverBinding, AMissingLibraryLeavesTheProgramInSimulation) {
  WriteIni(WorkIniPath, "[DLL]\r\nCTRLCOM=nosuch.dll\r\n");
  BindDriverAtStart();
  auto boxes = plat::test::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Cannot Load DLL nosuch.dll");
  EXPECT_EQ(boxes[0].caption, "DLL");
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
  EXPECT_STREQ(CtrlDllName, "");
  EXPECT_EQ(CtrlDllModule, nullptr);
  EXPECT_TRUE(NoneBound());
  EXPECT_TRUE(DriverCommandsGreyed);
  // With no library bound the wrapper answers 0, the same as for a failed connection, so it can be
  // called without a look at the table.
  SHORT com = -1;
  EXPECT_EQ(CallOpenCtx(&com), 0);
}

TEST_F(DriverBinding, ALibraryWithElevenNamesIsNotBound) {
  WriteIni(WorkIniPath, "[DLL]\r\nCTRLCOM=kfakedrv11.dll\r\n");
  BindDriverAtStart();
  auto boxes = plat::test::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Cannot Load one or several Train Control DLL Functions");
  EXPECT_EQ(boxes[0].caption, "Warning");
  EXPECT_STREQ(CtrlDllName, "");
  // One missing name empties the whole table, including the entries whose names were found. The
  // module itself stays loaded, and that is what lets Fake ask it for its call counts below.
  EXPECT_TRUE(NoneBound());
  EXPECT_TRUE(DriverCommandsGreyed);
  EXPECT_EQ(DriverKind, 1);
  ASSERT_NE(CtrlDllModule, nullptr);  // it stays loaded
  auto calls = Fake<int(WINAPI*)(int*, int*, int*)>("FakeDriverCalls");
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(calls(nullptr, nullptr, nullptr), 0);  // nothing of it was called
}

TEST_F(DriverBinding, TheInfoWordGivesTheDriverKind) {
  struct Case {
    DWORD info;
    int kind;
  } cases[] = {{DRIVER_INFO_BLOCKBUS, 0}, {DRIVER_INFO_LOCONET, 1}, {0x01000010, 0}, {0x0100000F, 1}};
  WriteIni(WorkIniPath, "[DLL]\r\nCTRLCOM=kfakedrv.dll\r\n");
  for (const auto& c : cases) {
    // Loading and binding are done separately because the info word must be set after the library
    // is loaded and before BindCtrlDll asks for it. The last two cases sit on the border: low byte
    // 0x10 gives kind 0, 0x0F gives kind 1.
    CtrlDllModule = LoadCtrlDll("kfakedrv.dll");
    ASSERT_NE(CtrlDllModule, nullptr);
    Fake<void(WINAPI*)(DWORD, DWORD)>("FakeDriverSetup")(c.info, OPENCTX_FAILED);
    int infoCalls = 0;
    ASSERT_EQ(BindCtrlDll(), 1);
    Fake<int(WINAPI*)(int*, int*, int*)>("FakeDriverCalls")(&infoCalls, nullptr, nullptr);
    EXPECT_EQ(DriverKind, c.kind) << std::hex << c.info;
    EXPECT_EQ(DriverInfo, c.info);
    EXPECT_EQ(infoCalls, 1);  // once per binding
    ReleaseCtrlDll();
  }
}

TEST_F(DriverBinding, CallOpenCtxRemembersTheComNumber) {
  WriteIni(WorkIniPath, "[DLL]\r\nCTRLCOM=kfakedrv.dll\r\n");
  BindDriverAtStart();
  ASSERT_TRUE(AllBound());
  auto setup = Fake<void(WINAPI*)(DWORD, DWORD)>("FakeDriverSetup");
  auto calls = Fake<int(WINAPI*)(int*, int*, int*)>("FakeDriverCalls");
  Parameters.RepeatCmd = 3;  // REPEATCMD=2 as read
  int port = 0, retries = 0;

  // 0xFFFF and 0 in the low half of the result both mean failure and make CallOpenCtx return 0;
  // after 0xFFFF the remembered port is still -1. The result 0x00010005 gives port 5, and the call
  // after it hands 5 to the driver in place of -1.
  setup(DRIVER_INFO_BLOCKBUS, 0xFFFF);
  EXPECT_EQ(CallOpenCtx(&RememberedComPort), 0);
  calls(nullptr, &port, &retries);
  EXPECT_EQ(port, -1);
  EXPECT_EQ(retries, 3);  // the setting as it stands, not one more
  EXPECT_EQ(RememberedComPort, -1);

  setup(DRIVER_INFO_BLOCKBUS, 0);
  EXPECT_EQ(CallOpenCtx(&RememberedComPort), 0);

  setup(DRIVER_INFO_BLOCKBUS, 0x00010005);  // only the low 16 bits count
  EXPECT_EQ(CallOpenCtx(&RememberedComPort), 1);
  EXPECT_EQ(RememberedComPort, 5);
  EXPECT_EQ(CallOpenCtx(&RememberedComPort), 1);
  calls(nullptr, &port, nullptr);
  EXPECT_EQ(port, 5);

  ConnectionActive = TRUE;
  CallStopCtx();
  EXPECT_FALSE(ConnectionActive);
}

TEST_F(DriverBinding, OpeningALayoutKeepsTheDriverUnlessItWasSavedConnected) {
  struct Case {
    const char* layoutName;
    BOOL connected;
  } cases[] = {{"kolvulni.dll", FALSE}, {"other.dll", TRUE}, {"undef", TRUE}, {"KBLK_32N.DLL", TRUE}};
  // Four ways to stay with the current driver: a layout saved unconnected, two names that lead to
  // no other driver, and the current name in capitals. The last is left out of the check on the
  // written name, since the file already names this driver.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layoutName);
    WriteIni(MainIniPath, "[DLL]\r\nCTRLCOM=kblk_32n.dll\r\n");
    WriteIni(WorkIniPath, "");
    BindDriverAtStart();
    ASSERT_TRUE(AllBound());
    HMODULE before = CtrlDllModule;
    std::string work = std::string("[DLL]\r\nCTRLCOM=") + c.layoutName + "\r\n";
    WriteIni(WorkIniPath, work.c_str());
    SwitchDriverForLayout(c.connected);
    EXPECT_EQ(CtrlDllModule, before);
    EXPECT_TRUE(AllBound());
    EXPECT_STREQ(CtrlDllName, "kblk_32n.dll");
    if (std::string(c.layoutName) != "KBLK_32N.DLL") {
      EXPECT_EQ(Key(WorkIniPath), "kblk_32n.dll");  // the current name written back
    }
    ReleaseCtrlDll();
  }
}

TEST_F(DriverBinding, ASwitchBindsTheLayoutsDriverOrLeavesNoEntryPoint) {
  WriteIni(MainIniPath, "[DLL]\r\nCTRLCOM=kblk_32n.dll\r\n");
  WriteIni(WorkIniPath, "");
  BindDriverAtStart();
  ASSERT_TRUE(AllBound());
  // Set by hand, so the FALSE after the switch shows that the old connection was given up,
  // whichever way the binding goes.
  ConnectionActive = TRUE;
  WriteIni(WorkIniPath, "[DLL]\r\nCTRLCOM=kolvulni.dll\r\n");  // saved connected with LocoNet
  SwitchDriverForLayout(TRUE);
  EXPECT_FALSE(ConnectionActive);
  // Two outcomes are accepted but nothing between them: a full table under the new name, which the
  // main file then holds too, or an empty table with both files naming the block driver.
  if (AllBound()) {  // the LocoNet driver binds: it is the driver now
    EXPECT_STREQ(CtrlDllName, "kolvulni.dll");
    EXPECT_EQ(DriverKind, 1);
    EXPECT_EQ(Key(MainIniPath), "kolvulni.dll");
    return;
  }
  // It cannot be bound: the block driver is gone and nothing points into it.
  EXPECT_TRUE(NoneBound());
  EXPECT_STREQ(CtrlDllName, "");
  EXPECT_TRUE(DriverCommandsGreyed);
  EXPECT_EQ(Key(MainIniPath), "kblk_32n.dll");
  EXPECT_EQ(Key(WorkIniPath), "kblk_32n.dll");
  SHORT com = -1;
  EXPECT_EQ(CallOpenCtx(&com), 0);
  CallStopCtx();  // harmless without a driver
}

}  // namespace

namespace {

// A main window whose menu holds the connection and tracing commands.
struct MenuWindow {
  MenuWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "BindingTestMain";
    RegisterClassA(&wc);
    menu = CreateMenu();
    HMENU sub = CreatePopupMenu();
    // Both commands start out checked and enabled, so a grey or unchecked state later comes from
    // the driver code.
    AppendMenuA(sub, MF_STRING | MF_CHECKED, CMD_CONNECT, "&Activate the connection with the layout");
    AppendMenuA(sub, MF_STRING | MF_CHECKED, CMD_TRACING, "&Tracing");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&Control");
    window = CreateWindowExA(0, "BindingTestMain", "main", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, menu,
                             GetModuleHandleA(nullptr), nullptr);
    // BindDriverAtStart takes no window, so the menu is reached through this global. The
    // destructor clears it before the window goes, and DestroyWindow takes the attached menu with
    // it.
    MainWindow = window;
  }
  ~MenuWindow() {
    MainWindow = nullptr;
    DestroyWindow(window);
  }
  UINT State(UINT id) const { return GetMenuState(menu, id, MF_BYCOMMAND); }
  HWND window = nullptr;
  HMENU menu = nullptr;
};

TEST_F(DriverBinding, FailuresGreyAndUncheckTheConnectionCommands) {
  MenuWindow w;
  ASSERT_NE(w.window, nullptr);
  WriteIni(WorkIniPath, "[DLL]\r\nCTRLCOM=nosuch.dll\r\n");
  BindDriverAtStart();
  for (UINT id : {UINT(CMD_CONNECT), UINT(CMD_TRACING)}) EXPECT_TRUE(w.State(id) & MF_GRAYED) << id;

  // A layout saved without a connection that names the other driver unchecks both.
  EnableMenuItem(w.menu, CMD_CONNECT, MF_BYCOMMAND | MF_ENABLED);
  WriteIni(WorkIniPath, "[DLL]\r\nCTRLCOM=kblk_32n.dll\r\n");
  BindDriverAtStart();
  WriteIni(WorkIniPath, "[DLL]\r\nCTRLCOM=kolvulni.dll\r\n");
  // FALSE keeps the block driver, as the name check after the loop shows, yet both check marks are
  // removed: the layout was not saved with a live connection.
  SwitchDriverForLayout(FALSE);
  for (UINT id : {UINT(CMD_CONNECT), UINT(CMD_TRACING)}) EXPECT_FALSE(w.State(id) & MF_CHECKED) << id;
  EXPECT_STREQ(CtrlDllName, "kblk_32n.dll");
}

}  // namespace
