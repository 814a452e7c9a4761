// Profile files as the program reads and writes them: the file is the input;
// its sections and keys are listed, a value read and one written back.
#include <windows.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    std::string d = "/tmp/kolv-fuzz-profile-" + std::to_string(getpid());
    mkdir(d.c_str(), 0700);
    setenv("KOLV_PLATFORM_HOME", d.c_str(), 1);
    return d;
  }();
  const std::string path = folder + "/fuzz.ini";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  // The cache must see a new file each time: drop what it holds.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());

  std::vector<char> sections(4096), keys(4096);
  char value[64];
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", sections.data(), DWORD(sections.size()), path.c_str());
  if (n >= sections.size()) __builtin_trap();
  const char* first = sections[0] ? sections.data() : "A";
  n = GetPrivateProfileStringA(first, nullptr, "", keys.data(), DWORD(keys.size()), path.c_str());
  if (n >= keys.size()) __builtin_trap();
  const char* key = keys[0] ? keys.data() : "k";
  GetPrivateProfileStringA(first, key, "none", value, sizeof value, path.c_str());
  GetPrivateProfileStringA(first, key, "none", value, 3, path.c_str());
  GetPrivateProfileIntA(first, key, 7, path.c_str());
  WritePrivateProfileStringA(first, key, "new value", path.c_str());
  WritePrivateProfileStringA(first, "added", "1", path.c_str());
  WritePrivateProfileStringA(first, nullptr, nullptr, path.c_str());
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
  return 0;
}
