// The script's statements, turned into resources in the platform's binary
// formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lexer.h"

namespace rc {

struct ResName {
  bool ordinal = true;
  uint16_t id = 0;
  std::string name;  // Windows-1252
};

struct Resource {
  ResName type;
  ResName name;
  uint16_t language = 0;
  std::vector<uint8_t> data;
  Loc loc;
};

// Reads the whole script and gives its resources.
std::vector<Resource> compile_script(Reader& in);

}  // namespace rc
