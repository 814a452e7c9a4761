#include <windows.h>

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "kernel/kobject.h"
#include "kernel/paths.h"
#include "platform/kernel_fixture.h"

namespace {

using ktest::TempDir;

HANDLE open(const std::string& path, DWORD access, DWORD disposition, DWORD share = FILE_SHARE_READ) {
  return CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// `\` and `/` both separate, a drive letter is dropped, and every component
// is found in another letter case when it does not exist as written.
TEST(Paths, ExistingFilesAreFoundWhateverTheCaseAndSeparator) {
  TempDir tmp;
  mkdir((tmp / "Layouts").c_str(), 0777);
  mkdir((tmp / "Layouts/Bmp").c_str(), 0777);
  ktest::write_text(tmp / "Layouts/Bmp/Train.BMP", "x");
  const std::string t = tmp.path();
  std::string backslashed = t;
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  const std::string cases[] = {
      t + "/Layouts/Bmp/Train.BMP",        t + "/layouts/bmp/train.bmp",
      t + "\\LAYOUTS\\BMP\\TRAIN.bmp",     "C:" + backslashed + "\\Layouts\\bmp\\Train.bmp",
      "c:" + t + "/layouts\\Bmp/train.BMP", t + "/./layouts/../Layouts/BMP/train.bmp",
  };
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GetFileAttributesA(name.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    HANDLE h = open(name, GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char c = 0;
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(h, &c, 1, &n, nullptr));
    EXPECT_EQ(c, 'x');
    CloseHandle(h);
  }
  char buf[MAX_PATH];
  ASSERT_GT(GetLongPathNameA((t + "\\LAYOUTS\\bmp\\train.bmp").c_str(), buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, (t + "/Layouts/Bmp/Train.BMP").c_str());
  // A folder is exactly FILE_ATTRIBUTE_DIRECTORY.
  EXPECT_EQ(GetFileAttributesA((t + "\\layouts\\BMP").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesA((t + "\\layouts\\none.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA((t + "\\none\\x.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Paths, NewFilesGoIntoTheExistingFolderOfAnotherCase) {
  TempDir tmp;
  mkdir((tmp / "Dav").c_str(), 0777);
  HANDLE h = open(tmp.path() + "\\DAV\\New.dav", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(ktest::exists(tmp / "Dav/New.dav"));
  EXPECT_FALSE(ktest::exists(tmp / "DAV"));
  // Creating it again in yet another case finds the same file.
  h = open(tmp.path() + "/dav/NEW.DAV", GENERIC_WRITE, CREATE_NEW);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
}

TEST(Files, DispositionsAndTheirErrors) {
  TempDir tmp;
  ktest::write_text(tmp / "old.txt", "12345");
  struct Case {
    const char* name;
    DWORD disposition;
    bool opens;
    DWORD error;  // the last error after the call
    size_t size_after;
  } cases[] = {
      {"old.txt", CREATE_NEW, false, ERROR_FILE_EXISTS, 5},
      {"old.txt", OPEN_EXISTING, true, ERROR_SUCCESS, 5},
      {"old.txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, 5},
      {"old.txt", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, 0},
      {"missing.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, 0},
      {"missing.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, 0},
      {"nofolder/x.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, 0},
      {"fresh.txt", OPEN_ALWAYS, true, ERROR_SUCCESS, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.disposition));
    HANDLE h = open(tmp / c.name, GENERIC_READ | GENERIC_WRITE, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.error);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetFileSize(h, nullptr), c.size_after);
      CloseHandle(h);
    }
  }
  // A folder does not open as a file.
  EXPECT_EQ(open(tmp.path(), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(Files, ReadWriteSeekAndTruncate) {
  TempDir tmp;
  HANDLE h = open(tmp / "data.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  char buf[16] = {};
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buf, "world");
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // end of file: TRUE, nothing read
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_END), 5u);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  LONG high = 0;
  EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_CURRENT), 5u);
  EXPECT_TRUE(FlushFileBuffers(h));
  FILETIME written{};
  EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
  SYSTEMTIME st{};
  EXPECT_TRUE(FileTimeToSystemTime(&written, &st));
  EXPECT_GE(st.wYear, 2020);
  CloseHandle(h);
  EXPECT_EQ(ktest::read_text(tmp / "data.bin"), "hello");

  // A handle opened for reading does not write, and the other way round.
  h = open(tmp / "data.bin", GENERIC_READ, OPEN_EXISTING);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);
  h = open(tmp / "data.bin", GENERIC_WRITE, OPEN_EXISTING);
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  CloseHandle(h);
  // Stale file handles fail.
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
  EXPECT_FALSE(CloseHandle(h));
}

TEST(Files, ShareModesAreHonoured) {
  TempDir tmp;
  ktest::write_text(tmp / "f", "x");
  struct Case {
    DWORD first_access, first_share, second_access, second_share;
    bool second_opens;
  } cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
      {GENERIC_WRITE, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},  // second must share writing
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_WRITE, true},
  };
  for (const Case& c : cases) {
    HANDLE a = open(tmp / "f", c.first_access, OPEN_EXISTING, c.first_share);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    HANDLE b = open(tmp / "f", c.second_access, OPEN_EXISTING, c.second_share);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.second_opens);
    if (b == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    } else {
      CloseHandle(b);
    }
    CloseHandle(a);
  }
  // Closing releases the file.
  HANDLE a = open(tmp / "f", GENERIC_WRITE, OPEN_EXISTING, 0);
  EXPECT_FALSE(DeleteFileA((tmp / "f").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(a);
  EXPECT_TRUE(DeleteFileA((tmp / "F").c_str()));
}

// The program saves by writing beside the old file and renaming over it.
TEST(Files, MoveCopyDeleteAndReadOnly) {
  TempDir tmp;
  ktest::write_text(tmp / "Layout.dav", "old");
  ktest::write_text(tmp / "layout.tmp", "new");
  EXPECT_FALSE(MoveFileExA((tmp / "layout.tmp").c_str(), (tmp / "layout.dav").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExA((tmp / "layout.tmp").c_str(), (tmp / "layout.dav").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ktest::read_text(tmp / "Layout.dav"), "new");  // replaced in place, whatever the case
  EXPECT_FALSE(ktest::exists(tmp / "layout.tmp"));

  EXPECT_TRUE(CopyFileA((tmp / "LAYOUT.DAV").c_str(), (tmp / "copy.dav").c_str(), TRUE));
  EXPECT_FALSE(CopyFileA((tmp / "layout.dav").c_str(), (tmp / "copy.dav").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(ktest::read_text(tmp / "copy.dav"), "new");

  EXPECT_TRUE(SetFileAttributesA((tmp / "copy.dav").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA((tmp / "copy.dav").c_str()),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(open(tmp / "copy.dav", GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileA((tmp / "copy.dav").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(MoveFileExA((tmp / "layout.dav").c_str(), (tmp / "copy.dav").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_TRUE(SetFileAttributesA((tmp / "copy.dav").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA((tmp / "COPY.dav").c_str()));
  EXPECT_FALSE(DeleteFileA((tmp / "copy.dav").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Renaming to another case of the same name changes the case.
  EXPECT_TRUE(MoveFileA((tmp / "Layout.dav").c_str(), (tmp / "LAYOUT.DAV").c_str()));
  EXPECT_TRUE(ktest::exists(tmp / "LAYOUT.DAV"));
  EXPECT_FALSE(ktest::exists(tmp / "Layout.dav"));
}

TEST(Files, Folders) {
  TempDir tmp;
  EXPECT_TRUE(CreateDirectoryA((tmp / "Sub").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA((tmp / "sub").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryA((tmp / "none/sub").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ktest::write_text(tmp / "Sub/f", "");
  EXPECT_FALSE(RemoveDirectoryA((tmp / "SUB").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  DeleteFileA((tmp / "sub/F").c_str());
  EXPECT_TRUE(RemoveDirectoryA((tmp / "SUB").c_str()));

  char old_cwd[MAX_PATH], cwd[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof old_cwd, old_cwd), 0u);
  EXPECT_EQ(GetCurrentDirectoryA(2, cwd), strlen(old_cwd) + 1);  // too small: the size needed
  CreateDirectoryA((tmp / "Work").c_str(), nullptr);
  EXPECT_TRUE(SetCurrentDirectoryA((tmp.path() + "\\WORK").c_str()));
  GetCurrentDirectoryA(sizeof cwd, cwd);
  EXPECT_EQ(std::string(cwd), tmp / "Work");
  char full[MAX_PATH];
  LPSTR part = nullptr;
  EXPECT_GT(GetFullPathNameA("..\\x\\y.ini", sizeof full, full, &part), 0u);
  EXPECT_EQ(std::string(full), tmp / "x/y.ini");
  EXPECT_STREQ(part, "y.ini");
  SetCurrentDirectoryA(old_cwd);
  EXPECT_FALSE(SetCurrentDirectoryA((tmp / "none").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Files, FindFilesByPatternWithoutRegardToCase) {
  TempDir tmp;
  for (const char* n : {"b.BMP", "a.bmp", "c.txt", "d.bmp.txt"}) ktest::write_text(tmp / n, "");
  mkdir((tmp / "Folder").c_str(), 0777);
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  } cases[] = {
      {tmp.path() + "\\*.bmp", {"a.bmp", "b.BMP"}},
      {tmp.path() + "/?.TXT", {"c.txt"}},
      {tmp.path() + "/FOLDER", {"Folder"}},
      {tmp.path() + "/*.*", {".", "..", "a.bmp", "b.BMP", "c.txt", "d.bmp.txt", "Folder"}},
      {tmp.path() + "/*.wav", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(c.pattern.c_str(), &fd);
    std::vector<std::string> got;
    if (h != INVALID_HANDLE_VALUE) {
      do {
        got.push_back(fd.cFileName);
        if (got.back() == "Folder") {
          EXPECT_EQ(fd.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
        }
      } while (FindNextFileA(h, &fd));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
      EXPECT_TRUE(FindClose(h));
      EXPECT_FALSE(FindClose(h));
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
    EXPECT_EQ(got, c.names);
  }
  WIN32_FIND_DATAA fd;
  EXPECT_EQ(FindFirstFileA((tmp / "none/*.*").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Files, OpenFileAndTheOlderCalls) {
  TempDir tmp;
  OFSTRUCT ofs;
  std::string trace = tmp.path() + "\\Trace.trc";
  EXPECT_EQ(OpenFile(trace.c_str(), &ofs, OF_EXIST), HFILE_ERROR);
  EXPECT_EQ(ofs.nErrCode, ERROR_FILE_NOT_FOUND);
  HFILE f = OpenFile(trace.c_str(), &ofs, OF_CREATE | OF_WRITE);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(std::string(ofs.szPathName), tmp / "Trace.trc");
  EXPECT_EQ(_lwrite(f, "line\r\n", 6), 6u);
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(_lclose(f), HFILE_ERROR);
  EXPECT_NE(OpenFile((tmp / "TRACE.TRC").c_str(), &ofs, OF_EXIST), HFILE_ERROR);
  f = _lopen((tmp / "trace.trc").c_str(), OF_READ);
  char buf[8] = {};
  EXPECT_EQ(_lread(f, buf, sizeof buf), 6u);
  EXPECT_EQ(_llseek(f, 2, FILE_BEGIN), 2);
  EXPECT_EQ(_lread(f, buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "ne");
  _lclose(f);
  EXPECT_EQ(OpenFile(trace.c_str(), &ofs, OF_DELETE), 1);
  EXPECT_FALSE(ktest::exists(tmp / "Trace.trc"));
}

TEST(Files, TemporaryFolderAndNames) {
  TempDir tmp;
  char dir[MAX_PATH];
  DWORD n = GetTempPathA(sizeof dir, dir);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(dir[n - 1], '/');
  char name[MAX_PATH];
  UINT u = GetTempFileNameA(tmp.path().c_str(), "kolv", 0, name);
  EXPECT_NE(u, 0u);
  EXPECT_TRUE(ktest::exists(name));  // created, so that it stays unique
  EXPECT_EQ(std::string(name).rfind(tmp / "kol", 0), 0u);
  EXPECT_EQ(GetTempFileNameA(tmp.path().c_str(), "kolv", 0x1F, name), 0x1Fu);
  EXPECT_EQ(std::string(name), tmp / "kol1F.tmp");
  EXPECT_EQ(GetTempFileNameA((tmp / "none").c_str(), "k", 0, name), 0u);
}

TEST(Files, ModuleFileNameIsTheProgram) {
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  ASSERT_GT(n, 0u);
  EXPECT_NE(std::string(buf).find("platform_tests"), std::string::npos);
  char small[4];
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 4u);  // cut: the buffer's size
  EXPECT_EQ(small[3], 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Files, SystemTimeRoundTrip) {
  SYSTEMTIME st = {2024, 2, 0, 29, 23, 59, 58, 999};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  SYSTEMTIME back;
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(back.wYear, 2024);
  EXPECT_EQ(back.wMonth, 2);
  EXPECT_EQ(back.wDay, 29);
  EXPECT_EQ(back.wDayOfWeek, 4);  // a Thursday
  EXPECT_EQ(back.wMilliseconds, 999);
  st.wYear = 2023;
  EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));  // no 29 February in 2023
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_GE(now.wYear, 2020);
}

}  // namespace

namespace devtest {

struct Echo : plat::FileLike {
  static constexpr plat::Kind kKind = plat::Kind::Kernel;
  static constexpr uint16_t kType = plat::ktype::CommPort;
  std::string data;
  int* closes;
  BOOL read(void* buf, DWORD n, DWORD* done, OVERLAPPED*) override {
    DWORD k = std::min<DWORD>(n, static_cast<DWORD>(data.size()));
    std::memcpy(buf, data.data(), k);
    data.erase(0, k);
    *done = k;
    return TRUE;
  }
  BOOL write(const void* buf, DWORD n, DWORD* done, OVERLAPPED*) override {
    data.append(static_cast<const char*>(buf), n);
    *done = n;
    return TRUE;
  }
  void close() override { ++*closes; }
};

int closes = 0;

HANDLE open_echo(LPCSTR name, DWORD, DWORD, DWORD, bool* claimed) {
  if (!plat::equal_nocase(name, "\\\\.\\ECHO1")) return INVALID_HANDLE_VALUE;
  *claimed = true;
  auto e = std::make_shared<Echo>();
  e->closes = &closes;
  return plat::publish<Echo, HANDLE>(e);
}

// A device area claims its names before the file system is asked; ReadFile,
// WriteFile and CloseHandle reach its object, and close() runs once, when
// the last handle goes.
TEST(Files, DeviceOpenersClaimTheirNames) {
  plat::register_device_opener(open_echo);
  HANDLE h = CreateFileA("\\\\.\\echo1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "abc", 3, &n, nullptr));
  char buf[4] = {};
  EXPECT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);  // no file
  HANDLE dup = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(CloseHandle(dup));
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(CloseHandle(dup));
  EXPECT_EQ(closes, 1);
  // Other names still reach the file system.
  EXPECT_EQ(CreateFileA("\\\\.\\ECHO2", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

}  // namespace devtest

namespace {

// A folder this process may not read or write: the calls fail with the
// platform's error, never crash.
// Permissions do not bind root: as root, this thread checks files with the
// file-system identity of an unprivileged user, which also drops its
// file-system capabilities, until the scope ends.
class AsUnprivilegedUser {
 public:
  AsUnprivilegedUser() : root_(geteuid() == 0) {
    if (!root_) return;
    setfsgid(kNobody);
    setfsuid(kNobody);
  }
  ~AsUnprivilegedUser() {
    if (!root_) return;
    setfsuid(0);
    setfsgid(0);
  }
  bool active() const { return !root_ || setfsuid(uid_t(-1)) == kNobody; }

 private:
  static constexpr uid_t kNobody = 65534;
  bool root_;
};

TEST(Files, UnreadableFolder) {
  ktest::TempDir tmp;
  chmod(tmp.path().c_str(), 0755);
  mkdir((tmp / "Locked").c_str(), 0777);
  ktest::write_text(tmp / "Locked/in.ini", "[A]\r\nb=c\r\n");
  chmod((tmp / "Locked").c_str(), 0);
  {
    AsUnprivilegedUser user;
    ASSERT_TRUE(user.active());
    WIN32_FIND_DATAA fd;
    EXPECT_EQ(FindFirstFileA((tmp / "Locked/*.*").c_str(), &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(CreateFileA((tmp / "Locked/in.ini").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    char buf[16];
    EXPECT_EQ(GetPrivateProfileStringA("A", "b", "none", buf, sizeof buf, (tmp / "Locked/in.ini").c_str()), 4u);
    EXPECT_FALSE(WritePrivateProfileStringA("A", "b", "d", (tmp / "Locked/in.ini").c_str()));
  }
  chmod((tmp / "Locked").c_str(), 0777);
}

}  // namespace
