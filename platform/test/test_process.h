// Ending the process in tests: with a hook set, ExitProcess calls it in place
// of ending the process. The hook must not return (it throws, or ends a
// thread); if it does, the process ends as usual.
#pragma once

#include <windows.h>

#include <functional>

namespace plat::test {

// An empty function removes the hook.
void on_exit_process(std::function<void(UINT code)> hook);

}  // namespace plat::test
