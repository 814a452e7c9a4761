// The platform's named constants that scripts use in styles, flags and
// keys, with their documented values.
#pragma once

#include <string>

namespace rc {

bool builtin_constant(const std::string& name, long long* value);

}  // namespace rc
