#include "user/dialog_script.h"

namespace plat::dlg {

ScriptHooks& script_hooks() {
  static ScriptHooks hooks;
  return hooks;
}

int message_box_shown(const BoxSeen& seen) {
  auto f = script_hooks().message_box_shown;
  return f ? f(seen) : 0;
}

void message_box_closed(HWND box) {
  if (auto f = script_hooks().message_box_closed) f(box);
}

void dialog_shown(const DialogSeen& seen) {
  if (auto f = script_hooks().dialog_shown) f(seen);
}

}  // namespace plat::dlg

namespace plat::menu {

int popup_menu_shown(const PopupSeen& seen) {
  auto f = dlg::script_hooks().popup_menu_shown;
  return f ? f(seen) : -1;
}

}  // namespace plat::menu
