// Kernel objects that the file calls act on. A device area (serial ports)
// claims names in CreateFileA through an opener and hands back a FileLike of
// its own type tag; ReadFile, WriteFile and CloseHandle reach it here.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "kernel/handles.h"

typedef struct _OVERLAPPED OVERLAPPED;

namespace plat {

struct FileLike : Object {
  virtual BOOL read(void* buffer, DWORD count, DWORD* done, OVERLAPPED* ov) = 0;
  virtual BOOL write(const void* buffer, DWORD count, DWORD* done, OVERLAPPED* ov) = 0;
  // Called once when the last handle is closed.
  virtual void close() {}
};

// Returns a handle when the name is the opener's (then *claimed is true),
// INVALID_HANDLE_VALUE with the last error set when it is but cannot be
// opened, and leaves *claimed false for names that are not its own.
using DeviceOpener = HANDLE (*)(LPCSTR name, DWORD access, DWORD share, DWORD flags, bool* claimed);
void register_device_opener(DeviceOpener opener);

// The FileLike behind a kernel handle of any file-like type, else null.
std::shared_ptr<FileLike> lookup_file_like(HANDLE h);

}  // namespace plat

namespace plat {
// The registered openers, in registration order.
std::vector<DeviceOpener> device_openers();
}  // namespace plat
