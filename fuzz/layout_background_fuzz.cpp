// Background pictures of any content beside a layout: LoadBackgroundBmp
// refuses them or makes a bitmap without reading outside the file.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "model/layout_reader.h"

namespace {
std::string Path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("KOLV_PRESENTER", "headless", 1);
  char folder[] = "/tmp/layout_background_fuzz_XXXXXX";
  if (!mkdtemp(folder)) abort();
  Path = std::string(folder) + "/picture.bmp";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fopen(Path.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  HANDLE file = CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) abort();
  HBITMAP bitmap = LoadBackgroundBmp(nullptr, file);
  if (bitmap) DeleteObject(bitmap);
  CloseHandle(file);
  return 0;
}
