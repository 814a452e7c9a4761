// Resource lookup inside the layer: the raw data that the loaders of menus,
// dialogs, accelerators, bitmaps, cursors and icons parse.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace plat::res {

struct Data {
  const uint8_t* bytes = nullptr;  // valid while the module stays loaded
  size_t size = 0;
  HMODULE module = nullptr;        // the module that holds it
};

// Finds a resource as FindResourceA does (NULL module: the program). On
// failure gives false and the error FindResourceA would set:
// ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND,
// ERROR_RESOURCE_DATA_NOT_FOUND (a module without resources) or
// ERROR_INVALID_HANDLE (no such module).
bool find(HMODULE module, LPCSTR type, LPCSTR name, Data* out, DWORD* error);

// Bytes from p to the end of the resource that holds it; 0 when p is in no
// resource (memory of the caller's own).
size_t bytes_after(const void* p);

// A bitmap resource's data (a packed DIB) as a device bitmap, as LoadBitmapA
// gives it; null with ERROR_INVALID_DATA for a damaged one.
HBITMAP bitmap_from_dib(const Data& d);

// The loaded module whose file is path ("x.dll" also names "x.so"), or null.
HMODULE module_for_file(const std::string& path);

}  // namespace plat::res
