#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "test/testapi.h"

namespace {

class Lang : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* v = getenv("LANG");
    had_ = v != nullptr;
    if (v) old_ = v;
  }
  void TearDown() override {
    if (had_)
      setenv("LANG", old_.c_str(), 1);
    else
      unsetenv("LANG");
  }
  static std::string info(DWORD type, LCID lcid = LOCALE_USER_DEFAULT) {
    char buf[64] = {};
    int n = GetLocaleInfoA(lcid, type, buf, sizeof buf);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)) + 1);
    return buf;
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST_F(Lang, LanguageFollowsLang) {
  struct Case {
    const char* lang;
    LANGID id;
    const char* abbrev;
    const char* ilanguage;
  } cases[] = {
      {"fr_FR.UTF-8", 0x040C, "FRA", "040c"}, {"fr_CH.UTF-8", 0x100C, "FRS", "100c"},
      {"fr", 0x040C, "FRA", "040c"},          {"de_DE@euro", 0x0407, "DEU", "0407"},
      {"de_CH", 0x0807, "DES", "0807"},       {"en_US.UTF-8", 0x0409, "ENU", "0409"},
      {"en_GB", 0x0809, "ENG", "0809"},       {"C", 0x0409, "ENU", "0409"},
      {"", 0x0409, "ENU", "0409"},            {"ja_JP.UTF-8", 0x0409, "ENU", "0409"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(GetUserDefaultLangID(), c.id);
    EXPECT_EQ(GetSystemDefaultLangID(), c.id);
    EXPECT_EQ(info(LOCALE_SABBREVLANGNAME), c.abbrev);
    EXPECT_EQ(info(LOCALE_ILANGUAGE), c.ilanguage);
    EXPECT_EQ(info(LOCALE_IDEFAULTLANGUAGE, LOCALE_SYSTEM_DEFAULT), c.ilanguage);
  }
  setenv("LANG", "fr_FR.UTF-8", 1);
  EXPECT_EQ(info(LOCALE_SLANGUAGE), "French (France)");
  EXPECT_EQ(info(LOCALE_SNATIVELANGNAME), "fran\xe7" "ais");
  EXPECT_EQ(info(LOCALE_SDECIMAL), ",");
  EXPECT_EQ(info(LOCALE_SABBREVLANGNAME, MAKELCID(0x0407, SORT_DEFAULT)), "DEU");  // a given locale
}

TEST_F(Lang, LocaleInfoSizes) {
  setenv("LANG", "en_US", 1);
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME, nullptr, 0), 4);
  char small[3];
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME, small, sizeof small), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  char buf[16];
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, 0x7777, buf, sizeof buf), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(Version, OneFixedVersion) {
  OSVERSIONINFOA v = {};
  EXPECT_FALSE(GetVersionExA(&v));  // the size must be set
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwMajorVersion, 6u);
  EXPECT_EQ(v.dwMinorVersion, 1u);
  EXPECT_EQ(v.dwBuildNumber, 7601u);
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  OSVERSIONINFOEXA ex = {};
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex)));
  EXPECT_EQ(ex.wServicePackMajor, 1);
  EXPECT_EQ(LOBYTE(LOWORD(GetVersion())), 6);
}

TEST(ErrorTexts, SystemMessages) {
  struct Case {
    DWORD code;
    const char* text;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
      {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
      {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
      {WAIT_TIMEOUT, "The wait operation timed out.\r\n"},
      {ERROR_OPERATION_ABORTED,
       "The I/O operation has been aborted because of either a thread exit or an application request.\r\n"},
      {ERROR_IO_PENDING, "Overlapped I/O operation is in progress.\r\n"},
      {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    LPSTR text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, c.code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(n, std::strlen(c.text));
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(LocalFree(text), nullptr);
  }
  char buf[128];
  // Inserts kept as written when ignored, filled when given.
  EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_BAD_EXE_FORMAT,
                           0, buf, sizeof buf, nullptr),
            0u);
  EXPECT_STREQ(buf, "%1 is not a valid Win32 application.\r\n");
  DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>("x.so")};
  EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr, ERROR_BAD_EXE_FORMAT,
                           0, buf, sizeof buf, reinterpret_cast<va_list*>(args)),
            0u);
  EXPECT_STREQ(buf, "x.so is not a valid Win32 application.\r\n");
  // An unknown code, and a buffer too small, fail.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, buf, sizeof buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buf, 5, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace

namespace {

struct Exited {
  UINT code;
};

TEST(Process, TestsCanTakeOverExitProcess) {
  plat::test::on_exit_process([](UINT code) { throw Exited{code}; });
  try {
    ExitProcess(static_cast<UINT>(-1));
  } catch (const Exited& e) {
    EXPECT_EQ(e.code, static_cast<UINT>(-1));
  }
  plat::test::on_exit_process(nullptr);
  char buf[8];
  EXPECT_EQ(GetEnvironmentVariableA("KOLV_SURELY_UNSET_VARIABLE", buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  ASSERT_TRUE(SetEnvironmentVariableA("KOLV_TEST_VAR", "value"));
  EXPECT_EQ(GetEnvironmentVariableA("KOLV_TEST_VAR", buf, 3), 6u);  // too small: the size needed
  EXPECT_EQ(GetEnvironmentVariableA("KOLV_TEST_VAR", buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "value");
  SetEnvironmentVariableA("KOLV_TEST_VAR", nullptr);
  EXPECT_NE(std::string(GetCommandLineA()).find("platform_tests"), std::string::npos);
  EXPECT_NE(GetCurrentProcessId(), 0u);
}

}  // namespace
