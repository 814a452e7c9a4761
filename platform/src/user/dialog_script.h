// Where the test API plugs into message boxes, dialogs and popup menus:
// each asks here, once it is on the screen, whether a script answers it.
// The test API (a library of its own, which only tests load) fills the
// slots of ScriptHooks when it is loaded; left empty, every showing is left
// to input.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "user/menu.h"

namespace plat::dlg {

struct BoxSeen {
  HWND box = nullptr;
  HWND owner = nullptr;
  std::string text, caption;
  UINT type = 0;
  DWORD thread = 0;
};
// Records the box and gives the script's answer: a button id, or 0 to leave
// the box to input.
int message_box_shown(const BoxSeen& seen);
void message_box_closed(HWND box);

struct DialogSeen {
  HWND dlg = nullptr;
  std::string name;  // the template's name, "#id" for an id; empty for an indirect one
  DWORD thread = 0;
};
// A modal dialog is on the screen, after WM_INITDIALOG: the script may fill
// it and press its buttons.
void dialog_shown(const DialogSeen& seen);

}  // namespace plat::dlg

namespace plat::menu {
struct Item;
struct PopupSeen {
  HMENU menu = nullptr;
  HWND owner = nullptr;
  HWND window = nullptr;
  std::vector<Item> items;
  bool from_bar = false;
};
// A popup menu is on the screen: the script's choice (a command, 0 to
// dismiss) or -1 to leave it to input.
int popup_menu_shown(const PopupSeen& seen);
}  // namespace plat::menu

namespace plat::dlg {
struct ScriptHooks {
  int (*message_box_shown)(const BoxSeen&) = nullptr;
  void (*message_box_closed)(HWND) = nullptr;
  void (*dialog_shown)(const DialogSeen&) = nullptr;
  int (*popup_menu_shown)(const menu::PopupSeen&) = nullptr;
};
ScriptHooks& script_hooks();
}  // namespace plat::dlg
