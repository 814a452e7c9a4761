#include "test/test_process.h"

#include "kernel/process.h"

namespace plat::test {

void on_exit_process(std::function<void(UINT)> hook) { plat::set_exit_hook(std::move(hook)); }

}  // namespace plat::test
