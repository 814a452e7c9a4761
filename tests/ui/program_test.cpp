// The program through its own entry point: start-up, language, driver, tick and shut-down.
#include <gtest/gtest.h>
#include <mmsystem.h>

#include <cstring>
#include <strings.h>
#include <fstream>
#include <string>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/driver_binding.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "model/tables.h"
#include "model/trains.h"
#include "program_fixture.h"
#include "resources/ids.h"
#include "test/testapi.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/startup.h"

namespace {

using uitest::MenuState;
using uitest::MenuText;
using uitest::ProgramRun;
using uitest::RegistryValue;
using uitest::WindowText;

void Close() { PostMessageA(MainWindow, WM_CLOSE, 0, 0); }

std::string IniValue(const char* section, const char* key, const char* path) {
  char text[256] = "";
  GetPrivateProfileStringA(section, key, "", text, sizeof text, path);
  return text;
}

TEST(ProgramTest, StartsInLayoutDesignAndClosesInOrder) {
  ProgramRun run;
  HWND main = nullptr;
  RECT window{}, client{};
  std::string title, firstPopup;
  DWORD ticksBefore = 0, ticksAfter = 0;
  int code = run.Run("", [&] {
    main = MainWindow;
    title = WindowText(main);
    GetWindowRect(main, &window);
    GetClientRect(main, &client);
    firstPopup = MenuText(GetMenu(main), 0);
    ticksBefore = PeriodicTicks;
    plat::test::clock_advance(150);
    ticksAfter = PeriodicTicks;
    Close();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(title, "Kolvane: Layout Design Mode: noname.dav");
  EXPECT_EQ(firstPopup, "&File");
  EXPECT_EQ(window.right - window.left, 648);
  EXPECT_EQ(window.bottom - window.top, 448 + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(ticksAfter - ticksBefore, 10u);  // 15 ms each
  EXPECT_EQ(LanguageCode, 9);
  EXPECT_EQ(ResourceInstance, GetModuleHandleA(nullptr));
  // First start: the layout folder is the current one, dav_path the program's.
  EXPECT_STREQ(LayoutDir, run.work.c_str());
  EXPECT_EQ(RegistryValue("dav_path"), std::string(ProgramDir) + "\\dav\\");
  EXPECT_EQ(RegistryValue("Language"), "English");
  EXPECT_EQ(IniValue("DLL", "CTRLLANG", MainIniPath), "kolv_enu.dll");
  EXPECT_EQ(std::string(WorkIniPath), run.work + "\\kolvaloc.ini");
  EXPECT_TRUE(DesignMode);
  // Shut down: no timer, tables released.
  EXPECT_EQ(PeriodicTimer.load(), 0u);
  EXPECT_EQ(TrainTable, nullptr);
}

// Real time, for the steps of a start that do not wait on the clock.
bool Within(std::function<bool()> condition, int ms) {
  for (int i = 0; i < ms / 10; i++) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

TEST(ProgramTest, TheStartPictureWaitsThreeSecondsUnlessALayoutIsNamed) {
  // The clock stands still: without a layout the start waits for it.
  ProgramRun plain;
  plain.advanceClockAtStart = false;
  bool waitedShown = false, startedAfter = false;
  std::thread watcher([&] {
    Within([] { return MainWindow && IsWindowVisible(MainWindow); }, 60000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    waitedShown = PeriodicTimer == 0;
    plat::test::clock_advance(3000);
    startedAfter = Within([] { return PeriodicTimer != 0; }, 60000);
  });
  plain.Run("", [&] { Close(); });
  watcher.join();
  EXPECT_TRUE(waitedShown);
  EXPECT_TRUE(startedAfter);
  // A layout named: no wait (the clock never moves until the program runs).
  ProgramRun named;
  named.advanceClockAtStart = false;
  const std::string path = named.work + "/missing.dav";
  { std::ofstream(path) << "x"; }
  const std::string line = "\"" + path + "\"";
  // Closed at once, while the layout is being opened: the close follows the opening.
  EXPECT_EQ(named.Run(line.c_str(), [&] { Close(); }), 0);
}

TEST(ProgramTest, ChangedLayoutIsOfferedForSavingOnClose) {
  ProgramRun run;
  int code = run.Run("", [&] {
    ProgramRun::OnUi([] { LayoutModified = TRUE; });
    Close();
  });
  EXPECT_EQ(code, 0);
  bool asked = false;
  for (const auto& b : plat::test::message_boxes()) asked |= b.text == "Do you want to save File ?" || (b.type & MB_YESNO);
  EXPECT_TRUE(asked);
}

struct LanguageCase {
  const char* lang;
  const char* registryLanguage;  // null: none stored
  WORD code;
  bool french;                   // the French library's resources
  const char* written;           // the registry's Language afterwards
  const char* ctrlLang;
};

TEST(ProgramTest, LanguageFromRegistryAndLocale) {
  const LanguageCase cases[] = {
      {"fr_FR.UTF-8", nullptr, 12, true, "French", "kolv_fra.dll"},
      {"fr_CA.UTF-8", nullptr, 12, true, "French", "kolv_fra.dll"},
      {"en_US.UTF-8", "french", 12, true, "french", "kolv_fra.dll"},  // the registry is not written
      // German has no library: its code stays while the English resources are used.
      {"en_US.UTF-8", "German", 7, false, "German", "kolv_deu.dll"},
      {"de_CH.UTF-8", nullptr, 7, false, "German", "kolv_deu.dll"},
      {"de_DE.UTF-8", "Spanish", 7, false, "German", "kolv_deu.dll"},
      {"es_ES.UTF-8", nullptr, 9, false, "English", "kolv_enu.dll"},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " / " + (c.registryLanguage ? c.registryLanguage : "-"));
    std::vector<std::pair<std::string, std::string>> reg;
    if (c.registryLanguage) reg.push_back({"language", c.registryLanguage});
    ProgramRun run(c.lang, reg);
    std::string title, firstPopup;
    run.Run("", [&] {
      title = WindowText(MainWindow);
      firstPopup = MenuText(GetMenu(MainWindow), 0);
      Close();
    });
    EXPECT_EQ(LanguageCode, c.code);
    EXPECT_EQ(ResourceInstance != GetModuleHandleA(nullptr), c.french);
    EXPECT_EQ(firstPopup, c.french ? "&Fichier" : "&File");
    EXPECT_EQ(title, c.french ? "Kolvane: Mode dessin du r\xE9seau: noname.dav" : "Kolvane: Layout Design Mode: noname.dav");
    EXPECT_EQ(RegistryValue("language"), c.written);
    EXPECT_EQ(IniValue("DLL", "CTRLLANG", MainIniPath), c.ctrlLang);
  }
}

TEST(ProgramTest, ControlDllHonouredOnlyForTheDeliveredDrivers) {
  // The block-module driver binds; the LocoNet library is honoured (named in
  // both files) whether or not it binds.
  const struct {
    const char* value;
    bool honoured;
  } cases[] = {{"kblk_32n.dll", true}, {"KOLVULNI.DLL", true}, {"other.dll", false}, {"x\\kblk_32n.dll", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ProgramRun run("en_US.UTF-8", {{"Control_DLL", c.value}});
    std::string name;
    UINT connect = 0;
    run.Run("", [&] {
      name = CtrlDllName;
      connect = MenuState(MainWindow, 822);
      Close();
    });
    const std::string work = IniValue("DLL", "CTRLCOM", WorkIniPath), master = IniValue("DLL", "CTRLCOM", MainIniPath);
    EXPECT_EQ(strcasecmp(work.c_str(), c.value) == 0, c.honoured) << work;
    EXPECT_EQ(strcasecmp(master.c_str(), c.value) == 0, c.honoured) << master;
    // Greyed exactly when nothing was bound.
    EXPECT_EQ((connect & MF_GRAYED) != 0, name.empty());
    if (strcasecmp(c.value, "kblk_32n.dll") == 0) {
      EXPECT_STRCASEEQ(name.c_str(), "kblk_32n.dll");
    }
    EXPECT_EQ(CtrlDllModule, nullptr);  // released at the end
  }
}

TEST(ProgramTest, VersionWordCarriesTheLanguage) {
  // The product version of the resources linked in, then the language code.
  const DWORD version = KOLV_VERSION_MAJOR << 24 | KOLV_VERSION_MINOR << 16 | KOLV_VERSION_THIRD << 8;
  for (WORD code : {9, 7, 12}) {
    LanguageCode = code;
    EXPECT_EQ(GetVersionLang(), version | code);
  }
}

}  // namespace
