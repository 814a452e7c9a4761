// Modules inside the layer: the program and every shared library loaded
// through it are modules with an HMODULE. Other areas (resources, window
// classes) key their data by module.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace plat {

// The module that holds this address (code or data), registering it on first
// sight; the program's own module for an address of the executable.
HMODULE module_from_address(const void* address);
// The program's module (GetModuleHandleA(NULL)).
HMODULE program_module();
// Full path of a module's file, empty for an unknown handle.
std::string module_path(HMODULE module);

// Called by FreeLibrary for a library that is being unloaded: after its
// DllEntryPoint saw DLL_PROCESS_DETACH, before its code goes away. The
// window manager drops the library's window classes here. Callbacks run in
// registration order, on the thread that calls FreeLibrary, with no lock of
// the layer held. Returns an id for remove_module_unload.
int on_module_unload(std::function<void(HMODULE)> callback);
void remove_module_unload(int id);

}  // namespace plat
