// Tracking popup menus and the menu bar.
#pragma once

#include <windows.h>

namespace plat::menu {
// Runs a popup menu at a screen point; the chosen command, 0 when dismissed.
UINT track_popup(HMENU menu, UINT flags, POINT at, HWND owner);
// The menu bar of hwnd's top-level window, from SC_MOUSEMENU (lp: the
// screen point) or SC_KEYMENU (lp: a mnemonic character, or 0 for Alt / F10).
void track_bar(HWND hwnd, UINT cmd, LPARAM lp);
}  // namespace plat::menu
