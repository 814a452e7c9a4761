// The window manager's line to the presenter: which screen parts changed.
#pragma once

#include <windows.h>

namespace plat::wm {
void presenter_screen_changed(const RECT& r);
}  // namespace plat::wm
