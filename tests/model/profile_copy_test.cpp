#include "model/profile_copy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Every key the copy answers must read as the profile call reads it: the
// same text and the same length, for present, absent, duplicated, quoted,
// blank-padded and over-long values, with small and large buffers.
TEST(ProfileSectionCopyTest, AnswersEveryKeyAsTheProfileCallDoes) {
  fs::path file = fs::path(testing::TempDir()) / ("profile_copy_" + std::to_string(getpid()) + ".ini");
  std::ofstream(file, std::ios::binary)
      << "[other]\r\nTYPE=wrong\r\n"
         "[Train7]\r\n"
         "; TYPE=comment\r\n"
         "  type = Diesel  \r\n"
         "TYPE=second\r\n"
         "NAME=\"quoted name\"\r\n"
         "half='open\r\n"
         "EMPTY=\r\n"
         "=nameless\r\n"
         "no equals sign\r\n"
         "WAG1 = car=with=equals\r\n"
         "LONG=0123456789012345678901234567890123456789\r\n"
         "Q=''\r\n"
         "\xe9t\xe9=accent\r\n"
         "[TRAIN7]\r\nTYPE=later duplicate section\r\n";
  const std::string path = file.string();
  ProfileSectionCopy copy;
  ASSERT_TRUE(copy.Take("TRAIN7", path.c_str()));
  EXPECT_TRUE(copy.Holds("train7"));
  EXPECT_FALSE(copy.Holds("TRAIN70"));

  const char* keys[] = {"TYPE", "type", "NAME", "half", "EMPTY", "", "WAG1", "LONG", "Q", "\xc9T\xc9", "MISSING",
                        "no equals sign", "; TYPE"};
  const char* defaults[] = {"", "def", "padded  \t", "01234567890123456789"};
  const DWORD sizes[] = {1, 2, 5, 32, 256};
  for (const char* key : keys)
    for (const char* def : defaults)
      for (DWORD size : sizes) {
        char want[256] = "x", got[256] = "y";
        DWORD wantLength = GetPrivateProfileStringA("TRAIN7", key, def, want, size, path.c_str());
        DWORD gotLength = copy.Get(key, def, got, size);
        EXPECT_EQ(gotLength, wantLength) << key << " / " << def << " / " << size;
        EXPECT_STREQ(got, want) << key << " / " << def << " / " << size;
      }

  // A section that is not there: every key takes its default.
  ASSERT_TRUE(copy.Take("TRAIN8", path.c_str()));
  char got[32];
  EXPECT_EQ(copy.Get("TYPE", "none ", got, sizeof got), 4u);
  EXPECT_STREQ(got, "none");
  fs::remove(file);
}

}  // namespace
