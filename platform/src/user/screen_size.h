// The size of the virtual desktop; the presenter changes it when its window
// is resized.
#pragma once

#include <windows.h>

namespace plat::wm {
SIZE screen_size();
// Resizes the desktop window and the screen surface, then repaints.
void set_screen_size(int width, int height);
}  // namespace plat::wm
