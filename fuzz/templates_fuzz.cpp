// Dialog, menu and accelerator templates as a resource holds them, parsed
// by the layer's readers.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "res/templates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  const uint8_t* p = copy.data();
  plat::res::DialogTemplate dialog;
  plat::res::parse_dialog(p, copy.size(), &dialog);
  std::vector<plat::res::MenuEntry> menu;
  bool extended = false;
  plat::res::parse_menu(p, copy.size(), &menu, &extended);
  std::vector<plat::res::AccelEntry> accel;
  plat::res::parse_accelerators(p, copy.size(), &accel);
  return 0;
}
