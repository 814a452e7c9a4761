// Window classes inside the layer. The controls register their classes
// (BUTTON, EDIT, ...) once for every module with register_system_class; a
// module's own classes go when the module is unloaded.
#pragma once

#include <windows.h>

#include <memory>

namespace plat::wm {
struct WndClass;
std::shared_ptr<WndClass> find_class(HINSTANCE module, LPCSTR name);  // callers hold mu()
ATOM register_system_class(const WNDCLASSEXA* wc);
void drop_module_classes(HINSTANCE module);
}  // namespace plat::wm
