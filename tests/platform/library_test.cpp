#include <windows.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "kernel/modules.h"
#include "platform/kernel_fixture.h"

namespace {

using ktest::TempDir;

std::string hex(HMODULE h) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)));
  return buf;
}

class Library : public ::testing::Test {
 protected:
  void SetUp() override { setenv("KTESTLIB_LOG", (tmp / "log").c_str(), 1); }
  void TearDown() override {
    unsetenv("KTESTLIB_LOG");
    unsetenv("KTESTLIB_FAIL");
    unsetenv("KTESTLIB_DETACH_LOADS");
  }
  std::string log() { return ktest::read_text(tmp / "log"); }
  TempDir tmp;
};

// Loaded by its platform name, whatever the case, from beside the program;
// attach on the first load, detach on the last free, unload callbacks after.
TEST_F(Library, LoadedByItsDllNameGetsAttachAndDetach) {
  std::vector<HMODULE> unloaded;
  int cb = plat::on_module_unload([&](HMODULE m) {
    unloaded.push_back(m);
    // The library's detach has run by now.
    EXPECT_NE(log().find("detach"), std::string::npos);
  });
  HMODULE h = LoadLibraryA("KTestLib.DLL");
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_EQ(log(), "attach " + hex(h) + "\n");
  HMODULE again = LoadLibraryA("ktestlib.dll");
  EXPECT_EQ(again, h);
  EXPECT_EQ(log(), "attach " + hex(h) + "\n");  // once
  EXPECT_EQ(GetModuleHandleA("KTESTLIB.dll"), h);

  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(h, "ktest_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(h, "GetLastError"), nullptr);  // only the library's own exports
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCEA(1)), nullptr);
  auto anchor = reinterpret_cast<const void* (*)()>(GetProcAddress(h, "ktest_anchor"));
  EXPECT_EQ(plat::module_from_address(anchor()), h);

  char path[MAX_PATH], exe[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(h, path, sizeof path), 0u);
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string p(path), e(exe);
  EXPECT_EQ(p.substr(p.rfind('/')), "/ktestlib.so");
  EXPECT_EQ(p.substr(0, p.rfind('/')), e.substr(0, e.rfind('/')));  // beside the program

  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(unloaded.empty());
  EXPECT_EQ(log().find("detach"), std::string::npos);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(log(), "attach " + hex(h) + "\ndetach " + hex(h) + "\n");
  EXPECT_EQ(unloaded, std::vector<HMODULE>{h});
  // The handle is stale now.
  EXPECT_FALSE(FreeLibrary(h));
  EXPECT_EQ(GetProcAddress(h, "ktest_answer"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetModuleFileNameA(h, path, sizeof path), 0u);
  EXPECT_EQ(GetModuleHandleA("ktestlib.dll"), nullptr);
  plat::remove_module_unload(cb);
}

// The entry point runs outside the loader's lock: a detach that waits for a
// thread loading and freeing another library ends.
TEST_F(Library, ADetachMayWaitForAThreadThatLoadsALibrary) {
  setenv("KTESTLIB_DETACH_LOADS", "kresonly.dll", 1);
  HMODULE h = LoadLibraryA("ktestlib.dll");
  ASSERT_NE(h, nullptr);
  std::atomic<bool> freed{false};
  std::thread t([&] {
    FreeLibrary(h);
    freed = true;
  });
  for (int i = 0; i < 1000 && !freed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(freed) << "FreeLibrary deadlocked in the detach";
  t.join();
  EXPECT_NE(log().find("detach"), std::string::npos);
  EXPECT_EQ(GetModuleHandleA("ktestlib.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleA("kresonly.dll"), nullptr);
}

TEST_F(Library, AFailedAttachFailsTheLoad) {
  setenv("KTESTLIB_FAIL", "1", 1);
  EXPECT_EQ(LoadLibraryA("ktestlib.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  EXPECT_EQ(log().substr(0, 7), "attach ");
  EXPECT_NE(log().find("detach"), std::string::npos);
  EXPECT_EQ(GetModuleHandleA("ktestlib.dll"), nullptr);
}

TEST_F(Library, ResourceOnlyLibraryAndPathsAsWritten) {
  HMODULE r = LoadLibraryA("kresonly.dll");
  ASSERT_NE(r, nullptr);
  EXPECT_NE(GetProcAddress(r, "ktest_resource_data"), nullptr);
  EXPECT_TRUE(FreeLibrary(r));

  // A path with a folder is taken as written, found without regard to case.
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string bin(exe);
  bin = bin.substr(0, bin.rfind('/'));
  mkdir((tmp / "Libs").c_str(), 0777);
  ASSERT_TRUE(CopyFileA((bin + "/ktestlib.so").c_str(), (tmp / "Libs/Other.so").c_str(), FALSE));
  HMODULE h = LoadLibraryA((tmp.path() + "\\LIBS\\other.dll").c_str());
  ASSERT_NE(h, nullptr);
  char path[MAX_PATH];
  GetModuleFileNameA(h, path, sizeof path);
  EXPECT_EQ(std::string(path), tmp / "Libs/Other.so");
  EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(Library, MissingOrBrokenLibraries) {
  struct Case {
    std::string name;
    DWORD error;
  } cases[] = {
      {"none.dll", ERROR_MOD_NOT_FOUND},
      {"hhctrl.ocx", ERROR_MOD_NOT_FOUND},
      {tmp / "none/x.dll", ERROR_MOD_NOT_FOUND},
      {tmp / "broken.dll", ERROR_BAD_EXE_FORMAT},
  };
  ktest::write_text(tmp / "broken.so", "not a library");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadLibraryA(c.name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(uintptr_t{0x80012345})));
  EXPECT_EQ(GetModuleHandleA("none.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleA(nullptr), plat::program_module());
}

}  // namespace
