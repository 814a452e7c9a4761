#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

std::string fmt(const char* f, ...) {
  char buf[1100];
  std::memset(buf, '#', sizeof buf);
  va_list ap;
  va_start(ap, f);
  int n = wvsprintfA(buf, f, ap);
  va_end(ap);
  EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
  return buf;
}

TEST(Strings, FormatSubset) {
  LONG neg = -42;
  DWORD big = 0xDEADBEEF;
  struct Case {
    std::string got, expected;
  } cases[] = {
      {fmt("%d|%i|%u", -5, 7, 4000000000u), "-5|7|4000000000"},
      {fmt("%ld|%lu|%lx|%lX", neg, big, big, big), "-42|3735928559|deadbeef|DEADBEEF"},
      {fmt("%5d|%-5d|%05d|%.3d|%-05d", 42, 42, -42, 7, 3), "   42|42   |-0042|007|3    "},
      {fmt("%#x|%#X|%#x|%08lX", 255, 255, 0, 0xABCu), "0xff|0XFF|0|00000ABC"},
      {fmt("%hd|%hu", 70000, 70000), "4464|4464"},
      {fmt("[%s][%6s][%-6s][%.2s]", "abc", "abc", "abc", "abc"), "[abc][   abc][abc   ][ab]"},
      {fmt("%c%c|%3c", 'o', 'k', 'x'), "ok|  x"},
      {fmt("%s", static_cast<const char*>(nullptr)), "(null)"},
      {fmt("100%% %q %"), "100% q "},  // an unknown conversion copies its text
      {fmt("Courbevoie %s", "\xe9t\xe9"), "Courbevoie \xe9t\xe9"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
  // At most 1024 characters with the terminator.
  std::string longer(2000, 'a');
  char buf[1100];
  EXPECT_EQ(wsprintfA(buf, "%s", longer.c_str()), 1023);
  EXPECT_EQ(std::strlen(buf), 1023u);
  EXPECT_EQ(wsprintfA(buf, "x=%d y=%s", 3, "z"), 7);
  EXPECT_STREQ(buf, "x=3 y=z");
}

TEST(Strings, CopiesAndComparisons) {
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(lstrcpynA(buf, "abcdefghij", 5), buf);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(buf[5], '#');
  lstrcpynA(buf, "xy", 1);
  EXPECT_STREQ(buf, "");
  lstrcpyA(buf, "ab");
  lstrcatA(buf, "cd");
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(lstrlenA(buf), 4);
  EXPECT_EQ(lstrlenA(nullptr), 0);

  struct Cmp {
    const char *a, *b;
    int cs, ci;
  } cmps[] = {
      {"abc", "abc", 0, 0},   {"abc", "ABC", -1, 0},  {"ABC", "abc", 1, 0},   {"a", "B", -1, -1},
      {"b", "A", 1, 1},       {"ab", "abc", -1, -1},  {"", "a", -1, -1},      {"\xe9t\xe9", "\xc9T\xc9", -1, 0},
  };
  for (const Cmp& c : cmps) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(lstrcmpA(c.a, c.b), c.cs);
    EXPECT_EQ(lstrcmpiA(c.a, c.b), c.ci);
  }
}

// Letters of Windows-1252, not of the C locale.
TEST(Strings, CaseOfWindows1252) {
  char s[] = "abc\xe9\xe8\xe7\xf6\xff\x9c\xdf xyz 123";
  CharUpperA(s);
  EXPECT_STREQ(s, "ABC\xc9\xc8\xc7\xd6\x9f\x8c\xdf XYZ 123");  // sharp s has no capital here
  CharLowerBuffA(s, 3);
  EXPECT_STREQ(s, "abc\xc9\xc8\xc7\xd6\x9f\x8c\xdf XYZ 123");
  CharLowerA(s);
  EXPECT_STREQ(s, "abc\xe9\xe8\xe7\xf6\xff\x9c\xdf xyz 123");
  // A character passed in place of the address.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t{0xE9}))), 0xC9u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharLowerA(reinterpret_cast<LPSTR>(uintptr_t{'Q'}))), uintptr_t{'q'});

  struct Class {
    char c;
    bool alpha, upper, lower;
  } classes[] = {
      {'a', true, false, true},       {'Z', true, true, false},       {'5', false, false, false},
      {'\xe9', true, false, true},    {'\xc9', true, true, false},    {'\xdf', true, false, false},
      {'\xd7', false, false, false},  {'\xa0', false, false, false},  {'\x8a', true, true, false},
  };
  for (const Class& c : classes) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
    EXPECT_EQ(IsCharAlphaA(c.c) != 0, c.alpha);
    EXPECT_EQ(IsCharUpperA(c.c) != 0, c.upper);
    EXPECT_EQ(IsCharLowerA(c.c) != 0, c.lower);
  }
  EXPECT_TRUE(IsCharAlphaNumericA('7'));
  const char* t = "ab";
  EXPECT_EQ(CharNextA(t), t + 1);
  EXPECT_EQ(CharNextA(t + 2), t + 2);  // stays on the terminator
  EXPECT_EQ(CharPrevA(t, t + 1), t);
  EXPECT_EQ(CharPrevA(t, t), t);
}

TEST(Strings, MulDivRoundsAndRefuses) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {10, 3, 4, 8},  // 7.5 rounds up
      {-10, 3, 4, -8},
      {10, 3, -4, -8},
      {7, 1, 3, 2},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // the product is 64 bits wide
      {INT_MAX, 2, 1, -1},                   // overflow
      {5, 5, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Memory, MoveableBlocksLockAndGrow) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(HANDLE_TO_DWORD(h), reinterpret_cast<uintptr_t>(h));  // fits in 32 bits
  EXPECT_EQ(GlobalSize(h), 100u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
  p[99] = 7;
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(static_cast<unsigned char*>(GlobalLock(h)), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_TRUE(GlobalUnlock(h));   // still locked once
  EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  ASSERT_EQ(GlobalReAlloc(h, 200, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 200u);
  p = static_cast<unsigned char*>(GlobalLock(h));
  EXPECT_EQ(p[99], 7);
  EXPECT_EQ(p[150], 0);
  // Locked, it grows only when allowed to move.
  EXPECT_EQ(GlobalReAlloc(h, 4000, 0), nullptr);
  EXPECT_EQ(GlobalReAlloc(h, 4000, GMEM_MOVEABLE), h);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
  // Stale handles fail without harm.
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_EQ(GlobalReAlloc(h, 10, 0), nullptr);
  // GMEM_FIXED is a handle as well.
  HGLOBAL f = GlobalAlloc(GPTR, 16);
  EXPECT_NE(GlobalLock(f), nullptr);
  GlobalFree(f);
}

TEST(Memory, GlobalHandleFollowsTheBlockWhereverItMoves) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  void* p = GlobalLock(h);
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(GlobalHandle(static_cast<char*>(p) + 1), nullptr) << "only the block's start";
  ASSERT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE), h);
  void* moved = GlobalLock(h);
  EXPECT_EQ(GlobalHandle(moved), h);
  if (moved != p) {
    EXPECT_EQ(GlobalHandle(p), nullptr);
  }
  GlobalUnlock(h);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalHandle(moved), nullptr);
  EXPECT_EQ(GlobalHandle(nullptr), nullptr);
}

TEST(Memory, LocalBlocks) {
  HLOCAL fixed = LocalAlloc(LPTR, 32);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(LocalLock(fixed), fixed);
  static_cast<char*>(fixed)[31] = 1;
  EXPECT_EQ(LocalFree(fixed), nullptr);
  HLOCAL moveable = LocalAlloc(LHND, 8);
  EXPECT_NE(LocalLock(moveable), nullptr);
  EXPECT_EQ(LocalFree(moveable), nullptr);
  int on_stack = 0;
  EXPECT_EQ(LocalFree(&on_stack), &on_stack);  // not a block of ours: refused
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
