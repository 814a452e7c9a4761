// The process's end, which tests may take over.
#pragma once

#include <windows.h>

#include <functional>

namespace plat {

void set_exit_hook(std::function<void(UINT)> hook);

}  // namespace plat
