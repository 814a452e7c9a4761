#include <windows.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/kernel_fixture.h"

namespace {

using ktest::TempDir;

const char kIni[] =
    "; comment\r\n"
    "stray=before any section\r\n"
    "[DLL]\r\n"
    "CTRLCOM = kblk_32n.dll \r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "Inner=a\"b\"\r\n"
    "Empty=\r\n"
    "ctrlcom=second.dll\r\n"
    "garbage line without equals\r\n"
    "\r\n"
    "[Parameters]\n"  // LF alone is accepted
    "Speed=  -42  \n"
    "Hex=0x10\n"
    "Word=abc\n"
    "[dll]\r\n"
    "CTRLCOM=evil.dll\r\n"
    "Extra=1\r\n";

std::string get(const std::string& file, const char* section, const char* key, const char* def = "DEF",
                DWORD size = 256, DWORD* len = nullptr) {
  std::vector<char> buf(size + 1, '#');
  DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), size, file.c_str());
  if (len) *len = n;
  return std::string(buf.data(), n);
}

// A double-NUL list as its items.
std::vector<std::string> items(const char* buf, DWORD n) {
  std::vector<std::string> out;
  for (DWORD i = 0; i < n;) {
    std::string s(buf + i);
    out.push_back(s);
    i += static_cast<DWORD>(s.size()) + 1;
  }
  return out;
}

TEST(Profile, LookupRules) {
  TempDir tmp;
  std::string f = tmp / "kolvane.ini";
  ktest::write_text(f, kIni);
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    std::string expected;
  } cases[] = {
      {"DLL", "CTRLCOM", "DEF", "kblk_32n.dll"},   // blanks trimmed
      {"dll", "ctrlcom", "DEF", "kblk_32n.dll"},   // case; the first duplicate wins over later ones
      {"DLL", "Quoted", "DEF", "  padded  "},      // one pair of quotes removed, inside kept
      {"DLL", "Single", "DEF", "x"},
      {"DLL", "Inner", "DEF", "a\"b\""},           // quotes not around the whole value stay
      {"DLL", "Empty", "DEF", ""},                 // present but empty is not missing
      {"DLL", "Extra", "DEF", "DEF"},              // only the first [DLL] counts
      {"DLL", "garbage line without equals", "DEF", "DEF"},
      {"DLL", "Missing", "NOT FOUND", "NOT FOUND"},
      {"DLL", "Missing", "trailing  ", "trailing"},  // the default loses trailing blanks
      {"DLL", "Missing", nullptr, ""},
      {"None", "CTRLCOM", "DEF", "DEF"},
      {"PARAMETERS", "SPEED", "DEF", "-42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    DWORD len = 0;
    EXPECT_EQ(get(f, c.section, c.key, c.def, 256, &len), c.expected);
    EXPECT_EQ(len, c.expected.size());  // the length copied, also for a default
  }
  EXPECT_EQ(GetPrivateProfileIntA("Parameters", "Speed", 7, f.c_str()), static_cast<UINT>(-42));
  EXPECT_EQ(GetPrivateProfileIntA("Parameters", "Hex", 7, f.c_str()), 0u);  // decimal only: stops at 'x'
  EXPECT_EQ(GetPrivateProfileIntA("Parameters", "Word", 7, f.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileIntA("Parameters", "None", 7, f.c_str()), 7u);
  EXPECT_EQ(GetPrivateProfileIntA("DLL", "Empty", 7, f.c_str()), 7u);
  // A missing file reads as empty.
  EXPECT_EQ(get(tmp / "none.ini", "DLL", "CTRLCOM"), "DEF");
}

TEST(Profile, ListsOfSectionsAndKeys) {
  TempDir tmp;
  std::string f = tmp / "k.ini";
  ktest::write_text(f, kIni);
  char buf[256];
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "DEF", buf, sizeof buf, f.c_str());
  EXPECT_EQ(items(buf, n), (std::vector<std::string>{"DLL", "Parameters", "dll"}));
  EXPECT_EQ(buf[n], 0);
  EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, sizeof buf, f.c_str()), n);
  n = GetPrivateProfileStringA("DLL", nullptr, "DEF", buf, sizeof buf, f.c_str());
  EXPECT_EQ(items(buf, n),
            (std::vector<std::string>{"CTRLCOM", "Quoted", "Single", "Inner", "Empty", "ctrlcom"}));
  n = GetPrivateProfileSectionA("Parameters", buf, sizeof buf, f.c_str());
  EXPECT_EQ(items(buf, n), (std::vector<std::string>{"Speed=-42", "Hex=0x10", "Word=abc"}));
  // No such section: an empty list, two NULs.
  buf[0] = buf[1] = 'x';
  EXPECT_EQ(GetPrivateProfileStringA("None", nullptr, "DEF", buf, sizeof buf, f.c_str()), 0u);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 0);
}

TEST(Profile, TruncationAndReturnedLengths) {
  TempDir tmp;
  std::string f = tmp / "k.ini";
  ktest::write_text(f, "[S]\r\nKey=abcdef\r\nLonger=1\r\n");
  struct Case {
    const char* key;  // nullptr: the key list "Key\0Longer\0\0"
    DWORD size;
    DWORD len;
    std::string content;  // the first len + 2 characters
  } cases[] = {
      {"Key", 7, 6, std::string("abcdef\0", 7)},
      {"Key", 4, 3, std::string("abc\0", 4)},  // a value is cut at nSize - 1
      {"Key", 1, 0, std::string("\0", 1)},
      {nullptr, 12, 11, std::string("Key\0Longer\0\0", 12)},
      {nullptr, 11, 9, std::string("Key\0Longe\0\0", 11)},  // a list is cut at nSize - 2, two NULs
      {nullptr, 5, 3, std::string("Key\0\0", 5)},
      {nullptr, 2, 0, std::string("\0\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key ? c.key : "(list)") + " " + std::to_string(c.size));
    std::vector<char> buf(c.size + 4, '#');
    DWORD n = GetPrivateProfileStringA("S", c.key, "DEF", buf.data(), c.size, f.c_str());
    EXPECT_EQ(n, c.len);
    EXPECT_EQ(std::string(buf.data(), c.content.size()), c.content);
    EXPECT_EQ(buf[c.size], '#');  // nothing written past the buffer
  }
  EXPECT_EQ(GetPrivateProfileStringA("S", "Key", "DEF", nullptr, 10, f.c_str()), 0u);
}

TEST(Profile, WritesDeletesAndFlush) {
  TempDir tmp;
  std::string f = tmp / "work.ini";
  // Writing creates the file, in CR LF.
  EXPECT_TRUE(WritePrivateProfileStringA("DLL", "CTRLCOM", "kblk_32n.dll", f.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA("PARAMETERS", "SEMIAUTO", "1", f.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA("dll", "CtrlLang", "kolv_fra.dll", f.c_str()));
  EXPECT_EQ(ktest::read_text(f),
            "[DLL]\r\nCTRLCOM=kblk_32n.dll\r\nCtrlLang=kolv_fra.dll\r\n[PARAMETERS]\r\nSEMIAUTO=1\r\n");
  // Replacing keeps the key's place and spelling.
  EXPECT_TRUE(WritePrivateProfileStringA("Dll", "ctrlcom", "kolvulni.dll", f.c_str()));
  EXPECT_EQ(get(f, "DLL", "CTRLCOM"), "kolvulni.dll");
  EXPECT_EQ(ktest::read_text(f).rfind("[DLL]\r\nCTRLCOM=kolvulni.dll\r\n", 0), 0u);
  // A NULL value deletes the key; a NULL key deletes the section.
  EXPECT_TRUE(WritePrivateProfileStringA("DLL", "CTRLLANG", nullptr, f.c_str()));
  EXPECT_EQ(get(f, "DLL", "CtrlLang"), "DEF");
  EXPECT_TRUE(WritePrivateProfileStringA("parameters", nullptr, nullptr, f.c_str()));
  EXPECT_EQ(get(f, "PARAMETERS", "SEMIAUTO"), "DEF");
  EXPECT_EQ(ktest::read_text(f), "[DLL]\r\nCTRLCOM=kolvulni.dll\r\n");
  // Deleting what is not there succeeds and creates nothing.
  EXPECT_TRUE(WritePrivateProfileStringA("None", "x", nullptr, (tmp / "never.ini").c_str()));
  EXPECT_FALSE(ktest::exists(tmp / "never.ini"));
  // The flush call: nothing to do, FALSE as documented; the data is on disk.
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, f.c_str()));
  EXPECT_EQ(get(f, "DLL", "CTRLCOM"), "kolvulni.dll");
  // A value is one line: a line break cannot add keys or sections.
  EXPECT_TRUE(WritePrivateProfileStringA("DLL", "Name", "a\r\n[Evil]\r\nX=1", f.c_str()));
  EXPECT_EQ(get(f, "DLL", "Name"), "a");
  EXPECT_EQ(get(f, "Evil", "X"), "DEF");
}

TEST(Profile, EditsKeepTheRestOfTheFile) {
  TempDir tmp;
  std::string f = tmp / "k.ini";
  ktest::write_text(f, kIni);
  EXPECT_TRUE(WritePrivateProfileStringA("DLL", "New", "v", f.c_str()));
  std::string text = ktest::read_text(f);
  // Added after the section's last line, before the blank line; comments,
  // stray lines and the duplicate section are kept; every line now ends in CR LF.
  EXPECT_NE(text.find("garbage line without equals\r\nNew=v\r\n\r\n[Parameters]\r\nSpeed=  -42  \r\n"),
            std::string::npos);
  EXPECT_EQ(text.rfind("; comment\r\nstray=before any section\r\n", 0), 0u);
  EXPECT_NE(text.find("[dll]\r\nCTRLCOM=evil.dll\r\n"), std::string::npos);
  // Deleting a duplicated section removes every copy, so none takes its place.
  EXPECT_TRUE(WritePrivateProfileStringA("DLL", nullptr, nullptr, f.c_str()));
  EXPECT_EQ(get(f, "DLL", "CTRLCOM"), "DEF");
  EXPECT_EQ(get(f, "Parameters", "Word"), "abc");
}

TEST(Profile, WholeSections) {
  TempDir tmp;
  std::string f = tmp / "k.ini";
  ktest::write_text(f, "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
  EXPECT_TRUE(WritePrivateProfileSectionA("a", "p=7\0q = 8\0", f.c_str()));
  EXPECT_EQ(ktest::read_text(f), "[A]\r\np=7\r\nq = 8\r\n[B]\r\nz=3\r\n");
  EXPECT_EQ(get(f, "A", "q"), "8");
  EXPECT_TRUE(WritePrivateProfileSectionA("C", "k=v\0", f.c_str()));
  EXPECT_EQ(get(f, "C", "K"), "v");
  EXPECT_TRUE(WritePrivateProfileSectionA("B", nullptr, f.c_str()));
  char buf[64];
  DWORD n = GetPrivateProfileSectionNamesA(buf, sizeof buf, f.c_str());
  EXPECT_EQ(items(buf, n), (std::vector<std::string>{"A", "C"}));
}

// Bad input never crashes: a file without sections, garbage, NUL bytes,
// very long lines, an unterminated header.
TEST(Profile, MalformedFiles) {
  TempDir tmp;
  std::string f = tmp / "bad.ini";
  std::string bad = "no section=1\n===\n[]\nk=v\n[Open\nkey=ok\n";
  bad += std::string("nul=a\0b\n", 8);
  bad += "long=" + std::string(100000, 'x') + "\n";
  bad += std::string(5000, '[') + "\n\xff\xfe\r\r\n=novalue\n";
  ktest::write_text(f, bad);
  EXPECT_EQ(get(f, "Open", "key"), "ok");
  EXPECT_EQ(get(f, "", "k"), "v");  // "[]" is a section with an empty name
  EXPECT_EQ(get(f, "Open", "nul"), "a");  // a NUL ends the line
  DWORD len = 0;
  std::string v = get(f, "Open", "long", "DEF", 1000, &len);
  EXPECT_EQ(len, 999u);
  EXPECT_EQ(GetPrivateProfileIntA("x", "no section", 5, f.c_str()), 5u);
  EXPECT_TRUE(WritePrivateProfileStringA("Open", "key", "new", f.c_str()));
  EXPECT_EQ(get(f, "Open", "key"), "new");
  EXPECT_EQ(get(f, "Open", "long", "DEF", 200000).size(), 100000u);
  // A profile that is a folder reads as empty and cannot be written.
  mkdir((tmp / "dir.ini").c_str(), 0777);
  EXPECT_EQ(get(tmp / "dir.ini", "A", "b"), "DEF");
  EXPECT_FALSE(WritePrivateProfileStringA("A", "b", "c", (tmp / "dir.ini").c_str()));
  // A file in a folder that does not exist cannot be written.
  EXPECT_FALSE(WritePrivateProfileStringA("A", "b", "c", (tmp / "none/x.ini").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Profile, BareNamesAndTheSystemProfileLiveInTheSettingsFolder) {
  TempDir tmp;
  EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v", "Kolvane.INI"));
  EXPECT_TRUE(ktest::exists(tmp.settings() + "/Kolvane.INI"));
  EXPECT_EQ(get("kolvane.ini", "s", "K"), "v");  // the same file, found in another case
  // win.ini starts with its [windows], [devices] and [ports] sections, the
  // PDF printer as the default.
  char buf[128];
  DWORD n = GetProfileStringA(nullptr, nullptr, "", buf, sizeof buf);
  EXPECT_EQ(items(buf, n), (std::vector<std::string>{"windows", "devices", "ports"}));
  EXPECT_EQ(get("win.ini", "devices", "PDF"), "pdf,FILE:");
  EXPECT_TRUE(WriteProfileStringA("windows", "device", "PDF,pdf,FILE:"));
  EXPECT_EQ(GetProfileStringA("Windows", "Device", "", buf, 65), 13u);
  EXPECT_STREQ(buf, "PDF,pdf,FILE:");
  EXPECT_EQ(GetProfileIntA("windows", "none", 3), 3u);
  EXPECT_EQ(get(tmp.settings() + "/WIN.INI", "windows", "device"), "PDF,pdf,FILE:");
  // A folder name in the file name is taken as written, relative to the
  // current folder.
  EXPECT_EQ(get(tmp.path() + "\\Settings\\win.ini", "windows", "device"), "PDF,pdf,FILE:");
}

}  // namespace

namespace {

// The layer keeps each file parsed; what another program does to the file must
// still show at the next call.
TEST(Profile, ChangesByAnotherProgramAreSeen) {
  TempDir tmp;
  std::string f = tmp / "kolvaloc.ini";
  ktest::write_text(f, "[A]\r\nk=1\r\n");
  EXPECT_EQ(get(f, "A", "k"), "1");

  // Replaced by a new file (another inode), of the same size.
  std::string other = tmp / "other.ini";
  ktest::write_text(other, "[A]\r\nk=2\r\n");
  ASSERT_EQ(rename(other.c_str(), f.c_str()), 0);
  EXPECT_EQ(get(f, "A", "k"), "2");

  // Rewritten in place with another size.
  ktest::write_text(f, "[A]\r\nk=33\r\n");
  EXPECT_EQ(get(f, "A", "k"), "33");

  // Rewritten in place, same size, same modification time (within one tick of the
  // clock): only the flush call makes the next read look at the bytes.
  struct stat before;
  ASSERT_EQ(stat(f.c_str(), &before), 0);
  ktest::write_text(f, "[A]\r\nk=44\r\n");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  EXPECT_EQ(get(f, "A", "k"), "33");
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, f.c_str()));
  EXPECT_EQ(get(f, "A", "k"), "44");

  // Removed: the file reads as empty.
  ASSERT_EQ(remove(f.c_str()), 0);
  EXPECT_EQ(get(f, "A", "k"), "DEF");
}

}  // namespace
