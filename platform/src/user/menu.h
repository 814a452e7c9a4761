// Menus inside the layer: the items the menu calls edit, read by the menu
// bar, the popup menus and the accelerators.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace plat::menu {

struct Item {
  UINT flags = 0;  // MF_ type and state bits (MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, ...)
  UINT id = 0;
  HMENU sub = nullptr;
  std::string text;
};

// A copy of a menu's items (empty for a bad handle).
std::vector<Item> items_of(HMENU m);
bool is_menu(HMENU m);
// The menu holding command id (searched through submenus) and its position.
bool find_command(HMENU m, UINT id, HMENU* holder, int* pos);
// Sets MF_HILITE on one item of a menu (or clears it on all with pos -1).
void hilite(HMENU m, int pos);

}  // namespace plat::menu
