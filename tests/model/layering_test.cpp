// The model stands below every other module: nothing in model/ includes from above.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

TEST(Layering, NoModelFileIncludesAHigherFolder) {
  const std::filesystem::path model = std::filesystem::path(KOLV_SOURCE_DIR) / "model";
  // The folder name must open the quoted or bracketed path and end in a slash, so "ui/commands.h"
  // matches while "model/config.h" does not.
  const std::regex upward(R"(^\s*#\s*include\s*[<"](ui|display|engine|audio)/)");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(model)) {
    if (!entry.is_regular_file())
      continue;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
      EXPECT_FALSE(std::regex_search(line, upward)) << entry.path().filename().string() << ":" << n << ": " << line;
  }
  // A walk that met no files would pass without checking a line, so the count has to exceed ten.
  EXPECT_GT(files, 10);
}

}  // namespace
