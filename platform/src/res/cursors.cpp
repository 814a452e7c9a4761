// Cursors from a module's resources, for LoadCursorA: the group's 32 x 32
// image becomes a cursor through CreateCursor.
#include <windows.h>

#include "res/images.h"
#include "res/resources.h"
#include "user/input.h"

namespace {

HCURSOR load_resource_cursor(HINSTANCE module, LPCSTR name) {
  if (!module) {
    // A NULL module names the system's cursors, which are ids.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  plat::res::Data group, image;
  DWORD error = 0;
  if (!plat::res::find(module, RT_GROUP_CURSOR, name, &group, &error)) {
    SetLastError(error);
    return nullptr;
  }
  uint16_t id = plat::res::pick_image(group.bytes, group.size, true, 32, 32);
  plat::res::MonoCursor c;
  if (!id || !plat::res::find(group.module, RT_CURSOR, MAKEINTRESOURCEA(id), &image, &error) ||
      !plat::res::mono_cursor(image.bytes, image.size, &c)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return CreateCursor(module, c.hot.x, c.hot.y, c.width, c.height, c.and_plane.data(), c.xor_plane.data());
}

[[maybe_unused]] const bool registered = (plat::wm::set_resource_cursor_loader(&load_resource_cursor), true);

}  // namespace
