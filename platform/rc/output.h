// The compiled resources as a blob, and the blob as a C++ source that
// registers it with the layer when its module loads.
#pragma once

#include <string>
#include <vector>

#include "script.h"

namespace rc {

std::vector<uint8_t> make_blob(const std::vector<Resource>& resources);
std::string make_source(const std::vector<uint8_t>& blob, const std::string& script_name);

}  // namespace rc
