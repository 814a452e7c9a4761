#include "model/config.h"

#include "audio/audio_play.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << text;
}

class ConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(testing::TempDir()) / (std::string("config_") + std::to_string(getpid()) + "_" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "temp");
    setenv("TEMP", (root_ / "temp").c_str(), 1);
    unsetenv("TMP");
    CtrlDllName[0] = 0;
    savedAudioOn_ = ParametersAudioOn;
    savedAudioOff_ = ParametersAudioOff;
  }
  void TearDown() override {
    ParametersAudioOn = savedAudioOn_;
    ParametersAudioOff = savedAudioOff_;
    AudioEnabled = FALSE;
    fs::remove_all(root_);
  }
  static void Set(char* buffer, const fs::path& p) { snprintf(buffer, PathSize, "%s", p.c_str()); }

  // Master and working file for ReadParameters, each a [PARAMETERS] body.
  void UseFiles(const std::string& master, const std::string& working) {
    Set(MainIniPath, root_ / "kolvane.ini");
    Set(WorkIniPath, root_ / "kolvaloc.ini");
    WriteAll(MainIniPath, "[PARAMETERS]\r\n" + master);
    WriteAll(WorkIniPath, "[PARAMETERS]\r\n" + working);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, MainIniPath);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, WorkIniPath);
  }

  fs::path root_;
  int (*savedAudioOn_)() = nullptr;
  void (*savedAudioOff_)() = nullptr;
};

TEST_F(ConfigTest, MasterFileIsFoundInEachPlaceInTurn) {
  Set(LayoutDir, root_ / "layouts" / "mine");
  Set(ProgramDir, root_ / "install" / "bin");
  const fs::path places[] = {root_ / "layouts" / "mine", root_ / "layouts", root_ / "install" / "bin", root_ / "install"};
  char path[PathSize];
  // None there: the first candidate.
  EXPECT_EQ(std::string(FindIniFile(path)), places[0].string() + "\\kolvane.ini");
  for (int i = 3; i >= 0; i--) {
    WriteAll(places[i] / "kolvane.ini", "[DLL]\r\nCTRLCOM=x\r\n");
    EXPECT_EQ(std::string(FindIniFile(path)), places[i].string() + "\\kolvane.ini") << i;
  }
}

TEST_F(ConfigTest, MasterFileIsCreatedWhenMissingOrTooShortAndKeptOtherwise) {
  strcpy(CtrlDllName, "kolvulni.dll");
  char path[PathSize];
  Set(path, root_ / "kolvane.ini");
  EXPECT_EQ(EnsureMainIni(path), 1);
  EXPECT_EQ(ReadAll(path), "[DLL]\r\nCTRLCOM=kolvulni.dll\r\n");

  WriteAll(path, "[X]\r\n");  // under 10 bytes
  EXPECT_EQ(EnsureMainIni(path), 1);
  EXPECT_EQ(ReadAll(path), "[DLL]\r\nCTRLCOM=kolvulni.dll\r\n");

  WriteAll(path, "[X]\r\nA=123\r\n");
  EXPECT_EQ(EnsureMainIni(path), 1);
  EXPECT_EQ(ReadAll(path), "[X]\r\nA=123\r\n");
}

TEST_F(ConfigTest, UnwritableMasterFallsBackWithoutWipingAnything) {
  // A readable master that cannot be written is kept as it is.
  char path[PathSize] = "/proc/version";
  EXPECT_EQ(EnsureMainIni(path), 1);
  EXPECT_STREQ(path, "/proc/version");

  // A master that cannot be created goes to the temporary folder...
  Set(path, root_ / "missing" / "folder" / "kolvane.ini");
  EXPECT_EQ(EnsureMainIni(path), 1);
  EXPECT_EQ(std::string(path), (root_ / "temp").string() + "\\kolvane.ini");
  EXPECT_EQ(ReadAll(root_ / "temp" / "kolvane.ini"), "[DLL]\r\nCTRLCOM=\r\n");
  // ...and a fallback kept from an earlier start is not wiped the next time.
  WriteAll(root_ / "temp" / "kolvane.ini", "[PARAMETERS]\r\nHINT=0\r\n");
  Set(path, root_ / "missing" / "folder" / "kolvane.ini");
  EXPECT_EQ(EnsureMainIni(path), 1);
  EXPECT_EQ(ReadAll(root_ / "temp" / "kolvane.ini"), "[PARAMETERS]\r\nHINT=0\r\n");

  // Without TEMP and TMP: the current folder.
  unsetenv("TEMP");
  fs::path cwd = fs::current_path();
  fs::current_path(root_);
  Set(path, root_ / "missing" / "folder" / "kolvane.ini");
  EXPECT_EQ(EnsureMainIni(path), 1);
  EXPECT_STREQ(path, ".\\kolvane.ini");
  EXPECT_TRUE(fs::exists(root_ / "kolvane.ini"));
  fs::current_path(cwd);
}

TEST_F(ConfigTest, WorkingFileIsRebuiltBesideTheMaster) {
  char master[PathSize], working[PathSize];
  Set(master, root_ / "inst" / "kolvane.ini");
  Set(working, root_ / "elsewhere" / "kolvaloc.ini");
  WriteAll(master, "[DLL]\nCTRLCOM=kblk_32n.dll\r\n[TRAIN1]\nTYPE=STEAM\n");
  EXPECT_EQ(RefreshLocalIni(master, working), 1);
  EXPECT_EQ(std::string(working), (root_ / "inst").string() + "\\kolvaloc.ini");
  EXPECT_EQ(ReadAll(root_ / "inst" / "kolvaloc.ini"), "[DLL]\r\nCTRLCOM=kblk_32n.dll\r\n[TRAIN1]\r\nTYPE=STEAM\r\n");

  // A long master gives its first 32,000 characters.
  std::string line = "[S]\nKEY=" + std::string(90, 'v') + "\n";  // 100 characters
  std::string text;
  while (text.size() < 40000) text += line;
  WriteAll(master, text);
  EXPECT_EQ(RefreshLocalIni(master, working), 1);
  std::string copy = ReadAll(root_ / "inst" / "kolvaloc.ini");
  std::string expected;
  for (char c : text.substr(0, 32000)) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(copy, expected);
}

TEST_F(ConfigTest, WorkingFileFallsBackWhenItsFolderIsNotWritable) {
  char master[PathSize] = "/proc/version", working[PathSize] = "x/kolvaloc.ini";
  EXPECT_EQ(RefreshLocalIni(master, working), 1);
  EXPECT_EQ(std::string(working), (root_ / "temp").string() + "\\kolvaloc.ini");
  EXPECT_EQ(ReadAll(root_ / "temp" / "kolvaloc.ini").substr(0, 5), "Linux");
}

TEST_F(ConfigTest, LineEndsAreFixedOnlyWhereABareLineFeedIs) {
  fs::path p = root_ / "kolvane.ini";
  struct Case {
    std::string before, after;
  } cases[] = {
      {"[DLL]\nCTRLCOM=a\n", "[DLL]\r\nCTRLCOM=a\r\n"},
      {"[DLL]\r\nCTRLCOM=a\n", "[DLL]\r\nCTRLCOM=a\r\n"},
      {"[DLL]\r\nX=\r\r\n", "[DLL]\r\nX=\r\r\n"},  // every line feed after a CR: untouched
      {"\n", "\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    WriteAll(p, c.before);
    FixIniLineEnds(p.c_str());
    EXPECT_EQ(ReadAll(p), c.after) << c.before;
  }
  // A long file is converted whole, never cut.
  std::string big;
  while (big.size() < 100000) big += "[S]\nK=0123456789\n";
  WriteAll(p, big);
  FixIniLineEnds(p.c_str());
  std::string fixed = ReadAll(p);
  EXPECT_EQ(fixed.size(), big.size() + big.size() / 17 * 2);
  EXPECT_EQ(fixed.substr(fixed.size() - 6), "6789\r\n");
  FixIniLineEnds((root_ / "absent.ini").c_str());
  EXPECT_FALSE(fs::exists(root_ / "absent.ini"));
}

// Every key at its default and at both ends of its range.
TEST_F(ConfigTest, EveryParameterIsClampedAtBothEnds) {
  struct Key {
    const char* key;
    bool master;
    const char* low;
    LONG lowValue;
    const char* high;
    LONG highValue;
    LONG defaultValue;
    LONG (*get)();
  };
#define G(field) [] { return (LONG)Parameters.field; }
  const Key keys[] = {
      {"ENHANCEDTRAF", false, "0", 0, "9", 1, 1, G(EnhancedTraf)},
      {"DYNSYNCHRO", false, "-1", 0, "9", 8, 4, G(DynSynchro)},
      {"FORSEENDIST", true, "10", 16, "100", 64, 24, G(ForseenDist)},
      {"ACTIONDIST", true, "-3", -3, "50", 8, 8, G(ActionDist)},
      {"TUNNELAUDIO", true, "-5", 0, "300", 100, 20, G(TunnelAudio)},
      {"SEMIAUTO", false, "0", 0, "-2", 1, 0, G(SemiAuto)},
      {"MPH", false, "0", 0, "5", 1, 0, G(Mph)},
      {"SPEEDSCALEFACTOR", false, "50", 100, "9000", 5000, 1000, G(SpeedScaleFactor)},
      {"SWITCHSETDIST", false, "1", 8, "65", 64, 16, G(SwitchSetDist)},
      {"OPSIGCTRLDIST", false, "5", 6, "65", 64, 12, G(OpSigCtrlDist)},
      {"LCROSSLEAVE", false, "0", 1, "17", 16, 1, G(LCrossLeave)},
      {"LCROSSDETECT", false, "5", 6, "65", 64, 10, G(LCrossDetect)},
      {"SECTFREEDIST", false, "0", 1, "17", 16, 2, G(SectFreeDist)},
      {"SETOPSIGGREEN", false, "0", 0, "3", 1, 1, G(SetOpSigGreen)},
      {"SLOPEINCIDENCE", false, "0", 1, "11", 10, 2, G(SlopeIncidence)},
      {"SYNCTIMEOUT", false, "0", 1000, "90", 60000, 20000, G(SyncTimeout)},
      {"BACK_EMF", false, "0", 0, "1", 1, 0, G(BackEmf)},
      {"SHADETUNNELS", false, "0", 0, "1", 1, 0, G(ShadeTunnels)},
      {"SLIDEPOTS", false, "0", 0, "1", 1, 0, G(SlidePots)},
      {"SIGNALS", false, "GENERIC", 0, "FRANCE", 1, 0, G(FrenchSymbols)},
      {"RFRSHLOC", true, "0", 0, "1", 1, 1, G(RfrshLoc)},
      {"SPSMOOTH", true, "0", 1, "21", 20, 5, G(SpSmooth)},
      {"WAITRFRESHTIME", true, "99", 100, "5001", 5000, 250, G(WaitRfreshTime)},
      {"STPRFRSH", true, "0", 0, "1", 1, 0, G(StpRfrsh)},
      {"VISIBILITY", true, "1", 1, "9", 4, 2, G(Visibility)},
      {"ELECBLOCKDIST", true, "7", 8, "65", 64, 16, G(ElecBlockDist)},
      {"CONTEXTLOAD", true, "0", 0, "1", 1, 1, G(ContextLoad)},
      {"DEBOUNCE", true, "399", 400, "30001", 30000, 5000, G(Debounce)},
      {"CTRLPERIOD", true, "-1", 0, "1001", 1000, 216, G(CtrlPeriod)},
      {"MINIREVWAIT", true, "49", 50, "10001", 10000, 200, G(MiniRevWait)},
      {"RTEVENTLIFE", true, "49", 50, "5001", 5000, 200, G(RtEventLife)},
      {"MANSYNCHRO", true, "0", 0, "1", 1, 1, G(ManSynchro)},
      {"SYNCBLKOVERSIG", true, "0", 0, "1", 1, 0, G(SyncBlkOverSig)},
      {"SYNCDETOVERSIG", true, "0", 0, "1", 1, 0, G(SyncDetOverSig)},
      {"HINT", true, "0", 0, "1", 1, 1, G(Hint)},
      {"COLDSTART", true, "0", 0, "1", 1, 0, G(ColdStart)},
      {"REPEATCMD", true, "-1", 1, "40", 16, 1, G(RepeatCmd)},
      {"ITIINSTANRUN", true, "0", 0, "1", 1, 0, G(ItiInstanRun)},
      {"DYNLCREFRESH", true, "0", 0, "1", 1, 1, G(DynLcRefresh)},
      {"ASKTOSAVE", true, "0", 0, "1", 1, 1, G(AskToSave)},
  };
#undef G
  EXPECT_EQ(sizeof keys / sizeof keys[0], 40u);  // and AUDIO below
  UseFiles("", "");
  ReadParameters();
  for (const Key& k : keys) EXPECT_EQ(k.get(), k.defaultValue) << k.key << " default";
  EXPECT_EQ(Parameters.GenericSymbols, 1);
  for (const Key& k : keys) {
    for (int end = 0; end < 2; end++) {
      std::string line = std::string(k.key) + "=" + (end ? k.high : k.low) + "\r\n";
      UseFiles(k.master ? line : "", k.master ? "" : line);
      ReadParameters();
      EXPECT_EQ(k.get(), end ? k.highValue : k.lowValue) << line;
    }
  }
}

TEST_F(ConfigTest, ParameterConversionsAndCarryOver) {
  struct Case {
    const char* master;
    const char* working;
    LONG (*get)();
    LONG expected;
  } cases[] = {
      {"", "MPH=1\r\nSPEEDSCALEFACTOR=1000\r\n", [] { return Parameters.SpeedScaleFactor; }, 625},
      {"", "MPH=1\r\nSPEEDSCALEFACTOR=101\r\n", [] { return Parameters.SpeedScaleFactor; }, 63},
      {"", "MPH=1\r\nSPEEDSCALEFACTOR=50\r\n", [] { return Parameters.SpeedScaleFactor; }, 62},
      {"VISIBILITY=3\r\n", "", [] { return (LONG)Parameters.Visibility; }, 2},
      {"REPEATCMD=0\r\n", "", [] { return (LONG)Parameters.RepeatCmd; }, 1},
      {"", "SIGNALS=france\r\n", [] { return Parameters.GenericSymbols; }, 1},
      {"", "SIGNALS=FRANCE\r\n", [] { return Parameters.GenericSymbols; }, 0},
      // A text without a number takes what the key before it left, in its own range.
      {"", "LCROSSDETECT=40\r\nSECTFREEDIST=abc\r\n", [] { return Parameters.SectFreeDist; }, 16},
      {"", "SECTFREEDIST=abc\r\n", [] { return Parameters.SectFreeDist; }, 10},
      {"FORSEENDIST=20\r\nACTIONDIST=\r\n", "", [] { return Parameters.ActionDist; }, 8},
      {"ACTIONDIST=5\r\n", "", [] { return Parameters.ActionDist; }, 5},
      {"VISIBILITY=9\r\nELECBLOCKDIST=x\r\n", "", [] { return Parameters.ElecBlockDist; }, 8},
      {"", "ENHANCEDTRAF=x\r\n", [] { return Parameters.EnhancedTraf; }, 1},
      // SIGNALS leaves a flag for RFRSHLOC.
      {"RFRSHLOC=x\r\n", "SIGNALS=0\r\n", [] { return Parameters.RfrshLoc; }, 0},
      {"RFRSHLOC=x\r\n", "AUDIO=0\r\nSIGNALS=GENERIC\r\n", [] { return Parameters.RfrshLoc; }, 0},
      {"RFRSHLOC=x\r\n", "SIGNALS=GENERIC\r\n", [] { return Parameters.RfrshLoc; }, 1},
      {"", "SYNCTIMEOUT= -7 s\r\n", [] { return Parameters.SyncTimeout; }, 1000},
      {"", "SYNCTIMEOUT=+33\r\n", [] { return Parameters.SyncTimeout; }, 33000},
      {"", "DYNSYNCHRO=99999999999999999999\r\n", [] { return Parameters.DynSynchro; }, 8},
  };
  for (const Case& c : cases) {
    UseFiles(c.master, c.working);
    ReadParameters();
    EXPECT_EQ(c.get(), c.expected) << c.master << " | " << c.working;
  }
}

TEST_F(ConfigTest, AudioKeySwitchesTheSoundOutput) {
  static int ons, offs, onResult;
  ons = offs = 0;
  ParametersAudioOn = [] { ons++; return onResult; };
  ParametersAudioOff = [] { offs++; };
  struct Step {
    const char* audio;
    int onResult;
    BOOL enabledAfter;
    int ons, offs;
  } steps[] = {
      {"1", 0, FALSE, 1, 0},  // switching on fails: stays off
      {"1", 1, TRUE, 2, 0},
      {"1", 1, TRUE, 2, 0},   // already on: nothing
      {"0", 1, FALSE, 2, 1},
      {"0", 1, FALSE, 2, 1},
  };
  for (const Step& s : steps) {
    onResult = s.onResult;
    UseFiles("", std::string("AUDIO=") + s.audio + "\r\n");
    ReadParameters();
    EXPECT_EQ(AudioEnabled, s.enabledAfter);
    EXPECT_EQ(ons, s.ons);
    EXPECT_EQ(offs, s.offs);
  }
}

TEST_F(ConfigTest, DamagedFilesGiveDefaults) {
  std::string garbage;
  for (int i = 0; i < 5000; i++) garbage += (char)(i * 37 % 256);
  std::string hugeLine = "[PARAMETERS]\r\nDEBOUNCE=" + std::string(1 << 20, '7') + "\r\n";
  for (const std::string& text : {garbage, hugeLine, std::string("[OTHER]\r\nDEBOUNCE=999\r\n")}) {
    Set(MainIniPath, root_ / "kolvane.ini");
    Set(WorkIniPath, root_ / "kolvaloc.ini");
    WriteAll(MainIniPath, text);
    WriteAll(WorkIniPath, text);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, MainIniPath);
    ReadParameters();
    EXPECT_GE(Parameters.Debounce, 400);
    EXPECT_LE(Parameters.Debounce, 30000);
    EXPECT_EQ(Parameters.ForseenDist, 24);
    char master[PathSize], working[PathSize];
    Set(master, root_ / "kolvane.ini");
    Set(working, root_ / "kolvaloc.ini");
    EXPECT_EQ(RefreshLocalIni(master, working), 1);
    FixIniLineEnds(master);
  }
  EXPECT_EQ(Parameters.Debounce, 5000);  // the key in another section is not a parameter
}

TEST_F(ConfigTest, DriverAndLanguageNames) {
  UseFiles("", "");
  EXPECT_STREQ(GetCtrlComName(), "kblk_32n.dll");
  EXPECT_EQ(ReadAll(MainIniPath).find("CTRLCOM"), std::string::npos);  // the default is not written

  WritePrivateProfileStringA("DLL", "CTRLCOM", "kolvulni.dll", MainIniPath);
  EXPECT_STREQ(GetCtrlComName(), "kolvulni.dll");
  WritePrivateProfileStringA("DLL", "CTRLCOM", "KBLK_32M.DLL", WorkIniPath);
  EXPECT_STREQ(GetCtrlComName(), "kblk_32n.dll");
  char text[64];
  GetPrivateProfileStringA("DLL", "CTRLCOM", "", text, sizeof text, MainIniPath);
  EXPECT_STREQ(text, "kblk_32n.dll");
  GetPrivateProfileStringA("DLL", "CTRLCOM", "", text, sizeof text, WorkIniPath);
  EXPECT_STREQ(text, "kblk_32n.dll");

  SetCtrlComName("kolvulni.dll");
  EXPECT_STREQ(GetCtrlComName(), "kolvulni.dll");
  EXPECT_STREQ(GetCtrlLang(), "");
  WritePrivateProfileStringA("DLL", "CTRLLANG", "kolv_fra.dll", MainIniPath);
  EXPECT_STREQ(GetCtrlLang(), "kolv_fra.dll");
}

TEST(PathHelpersTest, PartsOfPaths) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
    const char* extension;
  } cases[] = {
      {"C:\\dir\\file.dav", "file.dav", "C:\\dir", "dav"},
      {"C:\\dir\\", "", "C:\\dir", ""},
      {"noname.dav", "", "", "dav"},
      {"C:file.dav", "file.dav", "", "dav"},
      {"/home/u/a.b.dav", "a.b.dav", "/home/u", "dav"},
      {"C:\\dir/sub\\x", "x", "C:\\dir/sub", ""},
      {"C:\\dir\\ x", "", "C:\\dir", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(FileNamePart(c.path), c.name) << c.path;
    EXPECT_STREQ(DirectoryPart(c.path), c.folder) << c.path;
    EXPECT_STREQ(ExtensionPart(c.path), c.extension) << c.path;
  }
  EXPECT_STREQ(DirectoryPart(nullptr), "");
  std::string longPath = "C:\\" + std::string(700, 'd') + "\\" + std::string(600, 'n');
  EXPECT_EQ(strlen(FileNamePart(longPath.c_str())), 511u);
  EXPECT_EQ(strlen(DirectoryPart(longPath.c_str())), 511u);
}

TEST(PathHelpersTest, CollapseDotDot) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"C:\\a\\b\\..\\c", "C:\\a\\c"},
      {"C:\\x\\y\\..\\..\\z", "C:\\z"},
      {"/u/v/../w", "/u/w"},
      {"a\\..\\b", "a"},  // nothing before it to remove: cut there
      {"\\..\\b", ""},
      {"C:\\a\\..b\\c", "C:\\a\\..b\\c"},
  };
  for (const Case& c : cases) {
    char path[64];
    strcpy(path, c.before);
    CollapseDotDot(path);
    EXPECT_STREQ(path, c.after) << c.before;
  }
}

TEST_F(ConfigTest, FoldersAndFiles) {
  char folder[PathSize];
  fs::path cwd = fs::current_path();
  fs::current_path(root_);
  EXPECT_GT(GetCurrentDir(folder, sizeof folder), 0u);
  EXPECT_TRUE(fs::equivalent(folder, root_));
  fs::current_path("/");
  GetCurrentDir(folder, sizeof folder);
  EXPECT_STREQ(folder, "");  // the root loses its one separator
  fs::current_path(cwd);

  EXPECT_GT(GetProgramDir(folder, sizeof folder), 0u);
  EXPECT_TRUE(fs::exists(std::string(folder) + "/model_tests"));
  char small[8];
  GetProgramDir(small, sizeof small);
  EXPECT_EQ(strlen(small), 7u);

  WriteAll(root_ / "f.ini", "x");
  EXPECT_TRUE(FileExists((root_ / "f.ini").c_str()));
  EXPECT_FALSE(FileExists((root_ / "g.ini").c_str()));
  EXPECT_FALSE(FileExists(root_.c_str()));
  EXPECT_TRUE(DirectoryExists(root_.c_str()));
  EXPECT_FALSE(DirectoryExists((root_ / "f.ini").c_str()));
  EXPECT_FALSE(DirectoryExists((root_ / "none").c_str()));
}

}  // namespace
