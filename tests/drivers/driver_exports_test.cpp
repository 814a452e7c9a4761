// What the shipped driver libraries export: the driver interface only.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "drivers/common/driver_api.h"

namespace {

std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
  std::set<std::string> names;
  // Error output is discarded, so a missing tool or library shows up as an empty set, which the
  // caller checks for first.
  std::string command = "nm -D --defined-only '" + library + "' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return names;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    char type = 0;
    char name[400] = {};
    unsigned long long address = 0;
    // A line counts only with address, type and name all present; the width 399 leaves room for
    // the terminator.
    if (std::sscanf(line, "%llx %c %399s", &address, &type, name) == 3) names.insert(name);
  }
  pclose(p);
  return names;
}

TEST(DriverExports, TheBlockBusDriverExportsOnlyItsInterface) {
  std::set<std::string> expected(std::begin(DRIVER_EXPORT_NAMES), std::end(DRIVER_EXPORT_NAMES));
  expected.insert("DllEntryPoint");
  auto names = DefinedDynamicSymbols(std::string(KOLV_BINARY_DIR) + "/bin/kblk_32n.so");
  ASSERT_FALSE(names.empty()) << "nm found no symbols";
  // Comparing whole sets catches a missing export as well as an extra one.
  EXPECT_EQ(names, expected);
}

}  // namespace
