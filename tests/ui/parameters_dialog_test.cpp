// The parameters dialog, the About box and the text entry, driven by script.
#include "ui/parameters_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sound_events.h"
#include "display/cell_draw.h"
#include "engine/cell_clicks.h"
#include "engine/driver_binding.h"
#include "model/config.h"
#include "resources/ids.h"
#include "test/testapi.h"
#include "ui/startup.h"
#include "window_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace pt = plat::test;

// Read in binary so that line ends are compared as they stand; a file that cannot be opened gives
// an empty string.
std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ItemText(HWND dlg, int id) {
  char text[300] = {};
  GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}

std::string WindowText(HWND w) {
  char text[300] = {};
  GetWindowTextA(w, text, sizeof text);
  return text;
}

// Gives each test a main window, two ini files in a temporary directory and a known parameter set.
// The dialogs are modal: the call that opens one returns only after it has ended, so a test
// installs a script beforehand, which is handed the dialog and works its controls from inside.
// TearDown destroys the windows, puts the parameters back and removes the audio hooks and the
// directory, so that the next test starts from the same state.
class DialogsTest : public testing::Test {
 protected:
  void SetUp() override {
    ResourceInstance = GetModuleHandleA(nullptr);
    MainWindow = uitest::MakeMainWindow();
    ASSERT_TRUE(MainWindow);
    // The process id keeps test processes that run side by side out of each other's files.
    root_ = fs::path(testing::TempDir()) / ("dialogs_" + std::to_string(getpid()));
    fs::create_directories(root_);
    Set(MainIniPath, root_ / "kolvane.ini");
    Set(WorkIniPath, root_ / "kolvaloc.ini");
    std::ofstream(MainIniPath) << "[DLL]\r\nCTRLCOM=kblk_32n.dll\r\n";
    std::ofstream(WorkIniPath) << "[DLL]\r\nCTRLCOM=kblk_32n.dll\r\n";
    // With all three strings null Windows drops its cached copy of the ini file, so later profile
    // calls read what the streams just wrote.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, MainIniPath);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, WorkIniPath);
    // The driver in use is the one both files name, so a test that picks no other driver expects
    // no restart box.
    strcpy(CtrlDllName, "kblk_32n.dll");
    CreateRegKey();  // as start-up does
    saved_ = Parameters;
    Parameters = ParameterSet{};
    Parameters.LCrossDetect = 10;
    Parameters.LCrossLeave = 2;
    Parameters.SectFreeDist = 3;
    Parameters.SpSmooth = 5;
    Parameters.ForseenDist = 24;
    Parameters.SpeedScaleFactor = 1000;
    Parameters.OpSigCtrlDist = 12;
    Parameters.SlopeIncidence = 4;
    // Held in milliseconds, while the dialog and the ini key use seconds: 20000 here is 20 there.
    Parameters.SyncTimeout = 20000;
    Parameters.DynSynchro = 4;
    Parameters.TunnelAudio = 20;
    Parameters.ActionDist = 6;
    Parameters.Hint = 1;
    AudioEnabled = FALSE;
    TrainSoundsActive = FALSE;
    pt::clear_dialogs();
    pt::clear_message_boxes();
  }
  void TearDown() override {
    pt::clear_dialogs();
    pt::clear_message_boxes();
    uitest::DestroyThreadWindows();
    MainWindow = nullptr;
    Parameters = saved_;
    // The hooks point at functions of a single test and must not outlive it.
    ParametersAudioOn = nullptr;
    ParametersAudioOff = nullptr;
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  static void Set(char* dest, const fs::path& p) { strcpy(dest, p.string().c_str()); }
  // Runs "PARAMETERS" with the script given the dialog.
  void RunParameters(std::function<void(HWND)> script) {
    // The script is set first because the dialog call blocks until a button ends the dialog. OK
    // and Cancel both end it with 1, so the result does not tell them apart.
    pt::set_dialog_script([script](const pt::DialogShown& d) { script(d.dlg); });
    EXPECT_EQ(DialogBoxParamA(ResourceInstance, "PARAMETERS", MainWindow, ParametersDlgProc, 0), 1);
    pt::set_dialog_script(nullptr);
  }
  // The [PARAMETERS] keys of a file, in the order they stand there.
  static std::vector<std::string> Keys(const char* path) {
    std::vector<std::string> keys;
    std::istringstream in(ReadAll(path));
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
      // The files end their lines with CR LF and getline takes off only the LF; without this step
      // the section name would not match.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Each section header switches the collecting on or off, so the keys of [DLL] are left out.
      if (!line.empty() && line[0] == '[') inside = line == "[PARAMETERS]";
      else if (inside && !line.empty()) keys.push_back(line);
    }
    return keys;
  }
  fs::path root_;
  ParameterSet saved_{};
};

// ---- Text entry ------------------------------------------------------------------

TEST_F(DialogsTest, EnterStringSplitsTitleAndTextAndReturnsWhatWasTyped) {
  // One buffer serves both ways: it brings the title and the old text, parted by a newline, and
  // takes back the text alone. An empty typed leaves the field as it was shown.
  struct Case {
    std::string buffer, title, field, typed, result;
  };
  const std::string longTitle(80, 'T');
  // Without a newline the whole buffer is the title and the field starts empty. A title of 80
  // letters is cut to 63, and of 300 typed letters 253 come back.
  const Case cases[] = {
      {"Itinerary name\nOld name", "Itinerary name", "Old name", "", "Old name"},
      {"Grade only", "Grade only", "", "12", "12"},
      {longTitle + "\nx", longTitle.substr(0, 63), "x", "", "x"},
      {"Title\n", "Title", "", std::string(300, 'a'), std::string(253, 'a')},
  };
  for (const Case& c : cases) {
    char buffer[EnterStringSize] = {};
    strcpy(buffer, c.buffer.c_str());
    std::string title, field;
    pt::set_dialog_script([&](const pt::DialogShown& d) {
      title = WindowText(d.dlg);
      field = ItemText(d.dlg, ENTER_STRING_TEXT);
      // Neither Escape nor the close box ends it.
      SendMessageA(d.dlg, WM_COMMAND, IDCANCEL, 0);
      SendMessageA(d.dlg, WM_CLOSE, 0, 0);
      EXPECT_TRUE(IsWindow(d.dlg));
      if (!c.typed.empty()) {
        SetFocus(GetDlgItem(d.dlg, ENTER_STRING_TEXT));
        // The old text is selected first, so what follows replaces it instead of being added to
        // it.
        SendDlgItemMessageA(d.dlg, ENTER_STRING_TEXT, EM_SETSEL, 0, -1);
        SendDlgItemMessageA(d.dlg, ENTER_STRING_TEXT, EM_REPLACESEL, FALSE, (LPARAM)c.typed.c_str());
      }
      pt::press_button(d.dlg, IDOK);
    });
    EnterString(buffer);
    EXPECT_EQ(pt::dialogs().size(), 1u) << c.buffer;
    pt::clear_dialogs();
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(std::string(buffer), c.result);
  }
}

TEST_F(DialogsTest, EnterStringWithoutItsTemplateSaysSoAndKeepsTheBuffer) {
  // A driver library carries no dialogs.
  HMODULE driver = LoadLibraryA("kblk_32n.dll");
  ASSERT_TRUE(driver);
  ResourceInstance = driver;
  char buffer[EnterStringSize] = "Title\nText";
  // The failure is reported in a message box, whose answer has to be queued beforehand.
  pt::queue_message_box_answers({IDOK});
  EnterString(buffer);
  ResourceInstance = GetModuleHandleA(nullptr);
  FreeLibrary(driver);
  EXPECT_TRUE(pt::dialogs().empty());
  EXPECT_EQ(pt::message_boxes().size(), 1u);
  EXPECT_STREQ(buffer, "Title\nText");
}

TEST_F(DialogsTest, TheFrenchLibraryHasTheSameDialogs) {
  HMODULE french = LoadLibraryA("kolv_fra.dll");
  ASSERT_TRUE(french);
  ResourceInstance = french;
  char buffer[EnterStringSize] = "Nom\nA";
  std::string caption;
  // One script serves the three dialogs that follow: the parameters are cancelled, while the text
  // entry and the About box end with OK.
  pt::set_dialog_script([&](const pt::DialogShown& d) {
    if (d.name == "PARAMETERS") {
      caption = WindowText(d.dlg);
      EXPECT_EQ(ItemText(d.dlg, PAR_NAME_SPSMOOTH), "Arrondi de l'affichage de vitesse");
      pt::press_button(d.dlg, IDCANCEL);
    } else {
      pt::press_button(d.dlg, IDOK);
    }
  });
  EnterString(buffer);
  EXPECT_STREQ(buffer, "A");
  EXPECT_EQ(DialogBoxParamA(french, "PARAMETERS", MainWindow, ParametersDlgProc, 0), 1);
  // The caption is in the Windows Western code page, where e with a grave accent is the single
  // byte E8.
  EXPECT_EQ(caption, "Param\xe8tres de configuration");
  EXPECT_EQ(DialogBoxParamA(french, "ABOUTBOX", MainWindow, AboutDlgProc, 0), 1);
  pt::set_dialog_script(nullptr);
  // Put back before the library is freed, since its handle is no longer valid afterwards.
  ResourceInstance = GetModuleHandleA(nullptr);
  FreeLibrary(french);
}

// ---- Parameters -----------------------------------------------------------------

TEST_F(DialogsTest, ParametersShowTheCurrentValuesAndNames) {
  Parameters.Mph = 1;
  Parameters.SpeedScaleFactor = 625;  // the key 1000 read with MPH on
  // The field must show the key's 1000 and not the 625 held in memory, which is 1000 * 0.625. If
  // OK wrote the value from memory instead, the factor would shrink again each time the dialog was
  // confirmed.
  WritePrivateProfileStringA("PARAMETERS", "SPEEDSCALEFACTOR", "1000", WorkIniPath);
  AudioEnabled = TRUE;
  RunParameters([](HWND dlg) {
    EXPECT_EQ(WindowText(dlg), "Configuration Parameters");
    EXPECT_EQ(ItemText(dlg, PAR_NAME_SPSMOOTH), "Speed Display rounding");
    EXPECT_EQ(ItemText(dlg, PAR_NAME_TUNNELAUDIO), "Audio Level inside the tunnels (%)");
    EXPECT_EQ(ItemText(dlg, PAR_SYNCTIMEOUT), "20");
    EXPECT_EQ(ItemText(dlg, PAR_SCALEFACTOR), "1000");
    EXPECT_EQ(ItemText(dlg, PAR_LCROSSDETECT), "10");
    EXPECT_EQ(IsDlgButtonChecked(dlg, PAR_HINT), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, PAR_MPH), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, PAR_AUDIO), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, PAR_COLDSTART), BST_UNCHECKED);
    HWND list = GetDlgItem(dlg, PAR_DLL_LIST);
    ASSERT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 2);
    char entry[200];
    SendMessageA(list, CB_GETLBTEXT, 0, (LPARAM)entry);
    EXPECT_STREQ(entry, "kblk_32n.dll (for Kolvane modules)");
    SendMessageA(list, CB_GETLBTEXT, 1, (LPARAM)entry);
    EXPECT_STREQ(entry, "kolvulni.dll (for Uhlenbrock)");
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 0);
    pt::press_button(dlg, IDOK);
  });
  // OK with MPH on keeps the key and the setting.
  EXPECT_EQ(GetPrivateProfileIntA("PARAMETERS", "SPEEDSCALEFACTOR", 0, WorkIniPath), 1000);
  EXPECT_EQ(GetPrivateProfileIntA("PARAMETERS", "SPEEDSCALEFACTOR", 0, MainIniPath), 1000);
  EXPECT_EQ(Parameters.SpeedScaleFactor, 625);
}

TEST_F(DialogsTest, ABadValueIsRefusedWithItsBoxAndRepairedAndNothingIsWritten) {
  struct Case {
    int field;
    const char* typed;
    const char* message;
    const char* repaired;
  };
  // Two kinds of repair are expected. In the first four cases the field goes back to the current
  // value, so 65 becomes 10 and 12x becomes 1000. In the last four it goes to a limit: 9 becomes
  // 5, -1 becomes 100, and a text without a number becomes 0. That 0 lies inside both ranges, yet
  // abc and the empty text are still refused.
  const Case cases[] = {
      {PAR_SPSMOOTH, "0", "Parameter \"Speed Display rounding\" is out of range (1-20)", "5"},
      {PAR_LCROSSDETECT, "65", "Parameter \"Level Cross. closing dist.\" is out of range (6-64)", "10"},
      {PAR_SYNCTIMEOUT, "61", "Parameter \"Desynchronization Tempo. (s)\" is out of range (1-60)", "20"},
      {PAR_SCALEFACTOR, "12x", "Parameter \"Scale factor (100-5000)\" is out of range (100-5000)", "1000"},
      {PAR_DYNSYNCHRO, "9", "Parameter \"Lagging train acceleration\" is out of range (0-5)", "5"},
      {PAR_DYNSYNCHRO, "abc", "Parameter \"Lagging train acceleration\" is out of range (0-5)", "0"},
      {PAR_TUNNELAUDIO, "-1", "Parameter \"Audio Level inside the tunnels (%)\" is out of range (0-100)", "100"},
      {PAR_TUNNELAUDIO, "", "Parameter \"Audio Level inside the tunnels (%)\" is out of range (0-100)", "0"},
  };
  // Both files are compared byte for byte after all the cases, since a refused OK followed by
  // Cancel must not write.
  const std::string mainBefore = ReadAll(MainIniPath), workBefore = ReadAll(WorkIniPath);
  for (const Case& c : cases) {
    pt::queue_message_box_answers({IDOK});
    std::string repaired;
    bool open = false;
    RunParameters([&](HWND dlg) {
      SetDlgItemTextA(dlg, c.field, c.typed);
      pt::press_button(dlg, IDOK);
      open = IsWindow(dlg);
      repaired = ItemText(dlg, c.field);
      pt::press_button(dlg, IDCANCEL);
    });
    EXPECT_TRUE(open) << c.typed;
    EXPECT_EQ(repaired, c.repaired) << c.message;
    auto boxes = pt::message_boxes();
    ASSERT_EQ(boxes.size(), 1u) << c.message;
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].caption, "Sorry");
    pt::clear_message_boxes();
  }
  EXPECT_EQ(ReadAll(MainIniPath), mainBefore);
  EXPECT_EQ(ReadAll(WorkIniPath), workBefore);
  EXPECT_EQ(Parameters.SpSmooth, 5);
}

TEST_F(DialogsTest, OkWritesEveryKeyToBothFilesInOrder) {
  Parameters.ActionDist = 25;  // above the new supervision distance
  PlaceLabelRequest = TRUE;
  // Cleared first, so the check at the end shows that OK asked for the redraw.
  FullRedrawPending = FALSE;
  RunParameters([](HWND dlg) {
    SetDlgItemTextA(dlg, PAR_FORSEENDIST, "20");
    SetDlgItemTextA(dlg, PAR_SYNCTIMEOUT, "7");
    SetDlgItemTextA(dlg, PAR_SPSMOOTH, "3");
    CheckDlgButton(dlg, PAR_COLDSTART, BST_CHECKED);
    CheckDlgButton(dlg, PAR_HINT, BST_UNCHECKED);
    CheckDlgButton(dlg, PAR_SETOPSIGGREEN, BST_CHECKED);
    pt::press_button(dlg, IDOK);
  });
  // Whole lines in file order, so a missing, extra or moved key fails. Three values come from the
  // fields typed above and three from the check boxes; the others are the fixture's. SYNCTIMEOUT
  // is in seconds, and ActionDist has no key among them.
  const std::vector<std::string> expected = {
      "SLOPEINCIDENCE=4", "SPSMOOTH=3",     "FORSEENDIST=20", "SYNCTIMEOUT=7",    "DYNSYNCHRO=4",
      "TUNNELAUDIO=20",   "HINT=0",         "COLDSTART=1",    "BACK_EMF=0",       "MANSYNCHRO=0",
      "SLIDEPOTS=0",      "SHADETUNNELS=0", "AUDIO=0",        "ENHANCEDTRAF=0",   "LCROSSDETECT=10",
      "LCROSSLEAVE=2",    "SPEEDSCALEFACTOR=1000", "SECTFREEDIST=3", "OPSIGCTRLDIST=12", "MPH=0",
      "SETOPSIGGREEN=1"};
  EXPECT_EQ(Keys(MainIniPath), expected);
  EXPECT_EQ(Keys(WorkIniPath), expected);
  EXPECT_EQ(Parameters.SyncTimeout, 7000);
  EXPECT_EQ(Parameters.ForseenDist, 20);
  // One below the new supervision distance of 20, down from 25.
  EXPECT_EQ(Parameters.ActionDist, 19);
  EXPECT_EQ(Parameters.ColdStart, 1);
  EXPECT_EQ(Parameters.Hint, 0);
  EXPECT_EQ(Parameters.SpSmooth, 3);
  // The same driver: no [DLL] key written, no box.
  EXPECT_TRUE(pt::message_boxes().empty());
  EXPECT_EQ(GetPrivateProfileIntA("DLL", "CTRLCOM", 0, MainIniPath), 0);
  EXPECT_TRUE(PlaceLabelRequest);  // only Cancel clears the label requests
  EXPECT_TRUE(FullRedrawPending);
}

TEST_F(DialogsTest, CancelWritesNothingAndClearsTheLabelRequests) {
  const std::string before = ReadAll(MainIniPath);
  PlaceLabelRequest = TRUE;
  // Both requests are raised, because Cancel must clear each of them.
  HideLabelRequest = TRUE;
  RunParameters([](HWND dlg) {
    SetDlgItemTextA(dlg, PAR_SPSMOOTH, "9");
    pt::press_button(dlg, IDCANCEL);
  });
  EXPECT_EQ(ReadAll(MainIniPath), before);
  EXPECT_EQ(Parameters.SpSmooth, 5);
  EXPECT_FALSE(PlaceLabelRequest);
  EXPECT_FALSE(HideLabelRequest);
}

TEST_F(DialogsTest, AnotherDriverIsWrittenForTheNextStartWithItsBox) {
  pt::queue_message_box_answers({IDOK});
  RunParameters([](HWND dlg) {
    // Entry 1 is kolvulni.dll; the driver in use is entry 0.
    SendDlgItemMessageA(dlg, PAR_DLL_LIST, CB_SETCURSEL, 1, 0);
    pt::press_button(dlg, IDOK);
  });
  auto boxes = pt::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Restart Kolvane");
  EXPECT_EQ(boxes[0].text, "The new control DLL will be used at next Kolvane restart");
  EXPECT_EQ(boxes[0].type, UINT(MB_OK | MB_ICONINFORMATION));
  char name[64];
  GetPrivateProfileStringA("DLL", "CTRLCOM", "", name, sizeof name, MainIniPath);
  EXPECT_STREQ(name, "kolvulni.dll");
  GetPrivateProfileStringA("DLL", "CTRLCOM", "", name, sizeof name, WorkIniPath);
  EXPECT_STREQ(name, "kolvulni.dll");
  EXPECT_STREQ(CtrlDllName, "kblk_32n.dll");  // the driver in use stays
}

TEST_F(DialogsTest, TheAudioBoxSwitchesSoundAndAFailedStartLeavesItOff) {
  // Static, so that the lambdas below need no capture and can serve as plain function pointers.
  // They are reset at once, because statics keep their values when the test is repeated in one
  // process.
  static int ons, offs, onResult;
  ons = offs = 0;
  ParametersAudioOn = [] { ons++; return onResult; };
  ParametersAudioOff = [] { offs++; };
  const auto toggle = [](HWND dlg) {
    CheckDlgButton(dlg, PAR_AUDIO, IsDlgButtonChecked(dlg, PAR_AUDIO) ? BST_UNCHECKED : BST_CHECKED);
    pt::press_button(dlg, IDOK);
  };
  onResult = 1;
  RunParameters(toggle);
  EXPECT_EQ(ons, 1);
  EXPECT_TRUE(AudioEnabled);
  EXPECT_TRUE(TrainSoundsActive);
  EXPECT_EQ(GetPrivateProfileIntA("PARAMETERS", "AUDIO", -1, MainIniPath), 1);
  RunParameters(toggle);
  EXPECT_EQ(offs, 1);
  EXPECT_FALSE(AudioEnabled);
  EXPECT_FALSE(TrainSoundsActive);
  // The start now fails. AudioEnabled stays off, but TrainSoundsActive and the AUDIO key still
  // follow the box, so the two flags differ here.
  onResult = 0;  // no output device
  RunParameters(toggle);
  EXPECT_EQ(ons, 2);
  EXPECT_FALSE(AudioEnabled);
  EXPECT_TRUE(TrainSoundsActive);
  // The choice is kept for the next start.
  EXPECT_EQ(GetPrivateProfileIntA("PARAMETERS", "AUDIO", -1, WorkIniPath), 1);
  // Unchanged: no switching at all.
  RunParameters([](HWND dlg) { pt::press_button(dlg, IDOK); });
  EXPECT_EQ(ons, 2);
  EXPECT_EQ(offs, 1);
}

// Returns an empty string when the key or value is missing or is not text. The buffer is zeroed
// because the registry does not promise a terminator; a value longer than its 16 bytes fails the
// query and also reads as empty.
std::string ReadOutPermute() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\ZQ\\Kolvane", 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char value[16] = {};
  DWORD size = sizeof value, type = 0;
  LONG r = RegQueryValueExA(key, "OutPermute", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS && type == REG_SZ ? value : "";
}

TEST_F(DialogsTest, ARightClickOnTheDriverGroupWithLocoNetAsksForOutPermute) {
  // The click is sent to the dialog itself, with a point in its client coordinates that lies 4
  // pixels inside the group's corner or 20 outside it. It is thus the dialog that has to tell
  // whether the group was hit.
  const auto rightClick = [](HWND dlg, bool onGroup) {
    RECT r;
    GetWindowRect(GetDlgItem(dlg, PAR_DLL_GROUP), &r);
    POINT at = {onGroup ? r.left + 4 : r.left - 20, onGroup ? r.top + 4 : r.top - 20};
    ScreenToClient(dlg, &at);
    SendMessageA(dlg, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
  };
  CreateRegKey();  // as the program's start does
  // One answer is queued for three clicks: only the last, with the second driver chosen and the
  // point in the group, may ask.
  pt::queue_message_box_answers({IDYES});
  RunParameters([&](HWND dlg) {
    rightClick(dlg, true);  // the block driver chosen: nothing
    SendDlgItemMessageA(dlg, PAR_DLL_LIST, CB_SETCURSEL, 1, 0);
    rightClick(dlg, false);  // outside the group: nothing
    rightClick(dlg, true);
    // The answer goes into the registry when it is given, so Cancel does not take it back.
    pt::press_button(dlg, IDCANCEL);
  });
  auto boxes = pt::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Do you want permute Red/Green ?");
  EXPECT_EQ(boxes[0].caption, "Personal");
  EXPECT_EQ(boxes[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(ReadOutPermute(), "yes");
  pt::clear_message_boxes();
  pt::queue_message_box_answers({IDNO});
  RunParameters([&](HWND dlg) {
    SendDlgItemMessageA(dlg, PAR_DLL_LIST, CB_SETCURSEL, 1, 0);
    rightClick(dlg, true);
    pt::press_button(dlg, IDCANCEL);
  });
  EXPECT_EQ(ReadOutPermute(), "no");
}

// ---- About ----------------------------------------------------------------------

TEST_F(DialogsTest, AboutShowsTheDriverLine) {
  HMODULE savedModule = CtrlDllModule;
  DriverInfoWord savedInfo = DriverInfo;
  struct Case {
    bool loaded;
    DriverInfoWord info;
    const char* line;
  };
  // The driver is named only with both a loaded module and a fitting info word. The first case has
  // the word without a module, the second a module with another word, and both give the simulation
  // line. The last three show that the word also picks the suffix.
  const Case cases[] = {
      {false, DRIVER_INFO_BLOCKBUS, "Simulation Only"},
      {true, 0x01000011, "Simulation Only"},
      {true, DRIVER_INFO_BLOCKBUS, "With kblk_32n.dll"},
      {true, 0x01000110, "With kblk_32n.dll  (BLOCKS)"},
      {true, 0x01000101, "With kblk_32n.dll  (MARKLIN)"},
      {true, 0x01000102, "With kblk_32n.dll  (TRIX)"},
  };
  for (const Case& c : cases) {
    // The line depends on whether a module is loaded, so the test program's own handle can stand
    // for the driver.
    CtrlDllModule = c.loaded ? GetModuleHandleA(nullptr) : nullptr;
    DriverInfo = c.info;
    std::string line, caption;
    pt::set_dialog_script([&](const pt::DialogShown& d) {
      line = ItemText(d.dlg, ABOUT_DRIVER_LINE);
      caption = WindowText(d.dlg);
      pt::press_button(d.dlg, IDOK);
    });
    EXPECT_EQ(DialogBoxParamA(ResourceInstance, "ABOUTBOX", MainWindow, AboutDlgProc, 0), 1);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(caption, "About Kolvane");
  }
  pt::set_dialog_script(nullptr);
  CtrlDllModule = savedModule;
  DriverInfo = savedInfo;
}

// Each dialog in each language, as a picture (when screenshots are asked for).
TEST_F(DialogsTest, ScreenshotsInBothLanguages) {
  HMODULE french = LoadLibraryA("kolv_fra.dll");
  ASSERT_TRUE(french);
  const struct {
    const char* tag;
    HINSTANCE module;
  } languages[] = {{"en", GetModuleHandleA(nullptr)}, {"fr", french}};
  for (const auto& l : languages) {
    ResourceInstance = l.module;
    pt::set_dialog_script([&](const pt::DialogShown& d) {
      RECT r;
      GetWindowRect(d.dlg, &r);
      // The text entry arrives with an empty name and gets one here, as in
      // dialog_ENTERSTRING_en.bmp.
      std::string name = "dialog_" + std::string(d.name.empty() ? "ENTERSTRING" : d.name) + "_" + l.tag + ".bmp";
      EXPECT_TRUE(pt::save_screenshot(pt::crop(pt::read_screen(), r), name));
      // The parameters are cancelled so that taking a picture writes no ini file.
      pt::press_button(d.dlg, d.name == "PARAMETERS" ? IDCANCEL : IDOK);
    });
    // Filled anew for each language, as EnterString leaves only the text in it, without the title.
    char buffer[EnterStringSize] = "Itinerary name\nMorning shuttle";
    EnterString(buffer);
    DialogBoxParamA(l.module, "PARAMETERS", MainWindow, ParametersDlgProc, 0);
    DialogBoxParamA(l.module, "ABOUTBOX", MainWindow, AboutDlgProc, 0);
  }
  pt::set_dialog_script(nullptr);
  ResourceInstance = GetModuleHandleA(nullptr);
  FreeLibrary(french);
}

}  // namespace
