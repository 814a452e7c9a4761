// Helpers of the kernel tests: a temporary folder that is also the layer's
// settings folder, and small file helpers.
#pragma once

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace ktest {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/kolv-kernel-XXXXXX";
    path_ = mkdtemp(tmpl);
    const char* old = getenv("KOLV_PLATFORM_HOME");
    had_old_ = old != nullptr;
    if (old) old_ = old;
    setenv("KOLV_PLATFORM_HOME", (path_ + "/settings").c_str(), 1);
  }
  ~TempDir() {
    if (had_old_)
      setenv("KOLV_PLATFORM_HOME", old_.c_str(), 1);
    else
      unsetenv("KOLV_PLATFORM_HOME");
    nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::string settings() const { return path_ + "/settings"; }

 private:
  std::string path_, old_;
  bool had_old_ = false;
};

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace ktest
