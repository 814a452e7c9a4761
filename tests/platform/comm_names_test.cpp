// How COM numbers fall to the USB serial devices present.
#include <gtest/gtest.h>

#include "comm/ports.h"

namespace {

using plat::comm::auto_device;

TEST(CommNames, DevicesInNameOrderWithNumbersByValue) {
  std::vector<std::string> n = {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyUSB1", "ttyACM11", "ttyACM3"};
  plat::comm::sort_device_names(n);
  EXPECT_EQ(n, (std::vector<std::string>{"ttyACM0", "ttyACM3", "ttyACM11", "ttyUSB1", "ttyUSB2", "ttyUSB10"}));
}

TEST(CommNames, UnmappedDevicesTakeTheFreeNumbersFromCom3) {
  std::vector<std::string> present = {"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1"};
  struct Case {
    std::set<int> mapped;
    int com;
    const char* want;
  } cases[] = {
      {{}, 3, "/dev/ttyACM0"}, {{}, 4, "/dev/ttyUSB0"}, {{}, 5, "/dev/ttyUSB1"}, {{}, 6, ""},
      {{}, 1, ""},             {{}, 2, ""},             {{3, 5}, 4, "/dev/ttyACM0"}, {{3, 5}, 6, "/dev/ttyUSB0"},
      {{3, 5}, 7, "/dev/ttyUSB1"}, {{3, 5}, 3, ""},     {{3, 5}, 8, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(auto_device(c.com, c.mapped, present), c.want) << "COM" << c.com;
  EXPECT_EQ(auto_device(3, {}, {}), "");
}

}  // namespace
