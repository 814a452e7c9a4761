#include <windows.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "platform/kernel_fixture.h"

namespace {

using ktest::TempDir;

const char kKey[] = "Software\\ZQ\\Kolvane";

LONG set_sz(HKEY k, const char* name, const char* value) {
  return RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>(std::strlen(value) + 1));
}

std::string get_sz(HKEY k, const char* name, LONG* result = nullptr) {
  char buf[256] = {};
  DWORD size = sizeof buf, type = 0;
  LONG r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  if (result) *result = r;
  return r == ERROR_SUCCESS && type == REG_SZ ? std::string(buf) : std::string("<none>");
}

TEST(Registry, ValuesByTypeSizeAndCase) {
  TempDir tmp;
  HKEY k = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &k, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  EXPECT_EQ(set_sz(k, "dav_path", "C:\\x\\dav\\"), ERROR_SUCCESS);
  DWORD n = 15;
  EXPECT_EQ(RegSetValueExA(k, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4), ERROR_SUCCESS);
  const BYTE blob[] = {0, 1, 0xFF, '\n', '"'};
  EXPECT_EQ(RegSetValueExA(k, "Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
  // A string stored without its NUL is kept terminated.
  EXPECT_EQ(RegSetValueExA(k, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), ERROR_SUCCESS);

  EXPECT_EQ(get_sz(k, "DAV_PATH"), "C:\\x\\dav\\");  // names without regard to case
  EXPECT_EQ(get_sz(k, "bare"), "abc");
  DWORD type = 0, size = sizeof n;
  n = 0;
  EXPECT_EQ(RegQueryValueExA(k, "count", nullptr, &type, reinterpret_cast<BYTE*>(&n), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(n, 15u);
  // The size alone; a buffer too small gives ERROR_MORE_DATA and the size needed.
  size = 0;
  EXPECT_EQ(RegQueryValueExA(k, "Dav_Path", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 10u);
  char small[4];
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(k, "dav_path", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 10u);
  BYTE got[8];
  size = sizeof got;
  EXPECT_EQ(RegQueryValueExA(k, "BLOB", nullptr, &type, got, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(size, sizeof blob);
  EXPECT_EQ(std::memcmp(got, blob, sizeof blob), 0);

  LONG r;
  EXPECT_EQ(get_sz(k, "missing", &r), "<none>");
  EXPECT_EQ(r, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueA(k, "BARE"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(k, "bare"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegFlushKey(k), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);

  // The key opens again in another case; a missing key does not.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\zq\\KOLVANE", 0, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(get_sz(k, "dav_path"), "C:\\x\\dav\\");
  RegCloseKey(k);
  HKEY none = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\None", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(none, nullptr);
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\ZQ\\kolvane", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(k);
}

TEST(Registry, StaleHandlesAndDeletedKeys) {
  TempDir tmp;
  HKEY k;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\T\\Sub", &k), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
  EXPECT_EQ(set_sz(k, "a", "b"), ERROR_INVALID_HANDLE);
  LONG r;
  get_sz(k, "a", &r);
  EXPECT_EQ(r, ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegFlushKey(k), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExA(k, "x", 0, KEY_READ, &k), ERROR_INVALID_HANDLE);
  // A registry key is not closed by CloseHandle, nor a file by RegCloseKey.
  ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\T\\Sub", &k), ERROR_SUCCESS);
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(k)));
  HKEY parent;
  ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\T", &parent), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\T"), static_cast<LONG>(ERROR_KEY_HAS_CHILDREN));
  EXPECT_EQ(RegDeleteKeyA(parent, "SUB"), ERROR_SUCCESS);
  EXPECT_EQ(set_sz(k, "a", "b"), static_cast<LONG>(ERROR_KEY_DELETED));
  RegCloseKey(k);
  RegCloseKey(parent);
}

// A corrupt file loses its bad lines only.
TEST(Registry, MalformedFileKeepsWhatItCanRead) {
  TempDir tmp;
  mkdir(tmp.settings().c_str(), 0700);
  ktest::write_text(tmp.settings() + "/registry.txt",
                    "garbage\n[HKEY_CURRENT_USER\\Software\\ZQ\\Kolvane]\n\"bad\"=dword:12\n\"x\"=hex(3):0g\n"
                    "\"open=sz:\"\n\"good\"=sz:\"yes\"\n\"t\\x0\"=sz:\"\"\n[unterminated\n\"also\"=sz:\"ok\"\n");
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(get_sz(k, "good"), "yes");
  EXPECT_EQ(get_sz(k, "also"), "ok");
  EXPECT_EQ(get_sz(k, "bad"), "<none>");
  RegCloseKey(k);
}

// A second process sees what the first wrote, and its changes are seen here.
TEST(Registry, ValuesSurviveARestartOfTheProcess) {
  if (const char* step = getenv("KOLV_REGISTRY_CHILD")) {
    // Run as the child: check the parent's value and write one back.
    HKEY k;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\zq\\kolvane", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    ASSERT_EQ(get_sz(k, "LANGUAGE"), "French");
    ASSERT_EQ(set_sz(k, "OutPermute", step), ERROR_SUCCESS);
    RegCloseKey(k);
    return;
  }
  TempDir tmp;
  HKEY k;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kKey, &k), ERROR_SUCCESS);
  ASSERT_EQ(set_sz(k, "Language", "French"), ERROR_SUCCESS);
  char exe[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, exe, sizeof exe), 0u);
  std::string cmd = std::string("KOLV_REGISTRY_CHILD=yes '") + exe +
                    "' --gtest_filter=Registry.ValuesSurviveARestartOfTheProcess > /dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(get_sz(k, "outpermute"), "yes");  // the handle opened before sees the change
  RegCloseKey(k);
}

TEST(Registry, UnwritableSettingsFolder) {
  TempDir tmp;
  ktest::write_text(tmp.settings(), "a file where the folder should be");
  HKEY k = reinterpret_cast<HKEY>(1);
  EXPECT_NE(RegCreateKeyA(HKEY_CURRENT_USER, kKey, &k), ERROR_SUCCESS);
  EXPECT_EQ(k, nullptr);
  EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kKey, &k), ERROR_FILE_NOT_FOUND);
}

}  // namespace
