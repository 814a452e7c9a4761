// Where the test API answers the common dialogs: each asks here, once shown,
// whether a script answers it. The test API (a library of its own, which
// only tests load) fills the slots of ScriptHooks when it is loaded; left
// empty, every dialog is drawn and left to input.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plat::shell {

struct FileDialogShown {
  HWND dialog = nullptr;  // the dialog window its hook saw
  HWND owner = nullptr;
  bool save = false;
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters;  // (text, patterns)
  DWORD filter_index = 0;                                    // 1-based
  std::string folder;  // the folder shown, as on disk
  std::string name;    // the name field
  DWORD flags = 0;
  // The message the dialog showed after the previous answer (file not
  // found, path does not exist, replace refused), else empty.
  std::string complaint;
};
struct FileDialogAnswer {
  bool ok = false;
  std::string name;       // typed into the name field: absolute or relative to the folder
  DWORD filter_index = 0; // 0: keep
};
struct PrintDialogShown {
  HWND dialog = nullptr;
  HWND owner = nullptr;
  bool setup = false;
  std::vector<std::string> printers;  // device names, the system profile's order
  std::string selected;               // the device selected at first
  WORD copies = 1;
};
struct PrintDialogAnswer {
  bool ok = false;
  std::string printer;  // a device name (without regard to case); empty: keep
  WORD copies = 0;      // 0: keep
};

struct ScriptHooks {
  bool (*file_dialog_scripted)() = nullptr;
  bool (*print_dialog_scripted)() = nullptr;
  std::optional<FileDialogAnswer> (*file_dialog_shown)(const FileDialogShown&) = nullptr;
  std::optional<PrintDialogAnswer> (*print_dialog_shown)(const PrintDialogShown&) = nullptr;
};
ScriptHooks& script_hooks();

// Whether a queued answer or a script is there to answer the next dialog.
bool file_dialog_scripted();
bool print_dialog_scripted();
// Records the showing; the answer, or none when no script gives one.
std::optional<FileDialogAnswer> file_dialog_shown(const FileDialogShown& shown);
std::optional<PrintDialogAnswer> print_dialog_shown(const PrintDialogShown& shown);

}  // namespace plat::shell
