#include "shell/script.h"

namespace plat::shell {

ScriptHooks& script_hooks() {
  static ScriptHooks hooks;
  return hooks;
}

bool file_dialog_scripted() {
  auto f = script_hooks().file_dialog_scripted;
  return f && f();
}

bool print_dialog_scripted() {
  auto f = script_hooks().print_dialog_scripted;
  return f && f();
}

std::optional<FileDialogAnswer> file_dialog_shown(const FileDialogShown& shown) {
  auto f = script_hooks().file_dialog_shown;
  return f ? f(shown) : std::nullopt;
}

std::optional<PrintDialogAnswer> print_dialog_shown(const PrintDialogShown& shown) {
  auto f = script_hooks().print_dialog_shown;
  return f ? f(shown) : std::nullopt;
}

}  // namespace plat::shell
