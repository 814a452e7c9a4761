// The simulated bus as a program: its options, and the COM mapping it puts
// back when it ends.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class KblkSim : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kolv-kblksim-XXXXXX";
    home = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
  // Runs kblk_sim with `args` and `input`; its exit status.
  int Run(const std::string& args, const std::string& input = "quit\n") {
    // The input goes through printf inside single quotes, so it must contain no quote or percent
    // sign. Output and errors both land in "out", which each run overwrites.
    std::string command = "printf '" + input + "' | KOLV_PLATFORM_HOME='" + home + "' " + KOLV_BINARY_DIR +
                          "/bin/kblk_sim " + args + " > '" + home + "/out' 2>&1";
    int status = std::system(command.c_str());
    // A pipeline's status is that of its last command, here kblk_sim. The -1 cannot be mistaken
    // for an exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(home + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string home;
};

TEST_F(KblkSim, BadOptionsAreRefusedBeforeAnySettingIsTouched) {
  // Help ends with 0 and a refused line with 2, and both print the usage. The last case has a
  // valid option first: the missing value after it must still refuse the whole line.
  struct Case {
    const char* args;
    int status;
  } cases[] = {{"--help", 0}, {"-h", 0},       {"--com x", 2},  {"--com 0", 2},  {"--com 25", 2},
               {"--com", 2},  {"--pwm", 2},    {"--pwm 28", 2}, {"--det -1", 2}, {"--dev 3:4", 2},
               {"--dev", 2},  {"--bogus 1", 2}, {"--pwm 1 --det", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Run(c.args), c.status);
    EXPECT_NE(Read("out").find("usage: kblk_sim"), std::string::npos);
    // The run would record its port mapping in this file, so its absence shows that the options
    // were checked first.
    EXPECT_FALSE(std::filesystem::exists(home + "/win.ini"));
  }
}

TEST_F(KblkSim, TheMappingItReplacedIsPutBack) {
  {
    std::ofstream ini(home + "/win.ini", std::ios::binary);
    ini << "[ports]\r\nCOM4=/dev/ttyUSB7\r\n";
  }
  EXPECT_EQ(Run("--com 4 --pwm 1 --dev 3:2"), 0);
  // The output proves that the port was mapped during the run; without it, an untouched win.ini
  // would pass the next check too.
  EXPECT_NE(Read("out").find("COM4 is /dev/"), std::string::npos);
  EXPECT_NE(Read("win.ini").find("COM4=/dev/ttyUSB7"), std::string::npos);
  // Without a mapping before, none is left behind.
  EXPECT_EQ(Run("--com 6"), 0);
  EXPECT_EQ(Read("win.ini").find("COM6="), std::string::npos);
}

}  // namespace
