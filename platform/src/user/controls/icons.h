// Icons: from resources (the best 32 x 32 image of a group) or the
// built-in ones, drawn through their masks.
#pragma once

#include <windows.h>

namespace plat::ctl {
void draw_icon(HDC dc, int x, int y, HICON icon);
SIZE icon_size(HICON icon);  // 0 x 0 for a bad handle
}  // namespace plat::ctl
