// The desktop around the program: its clipboard, and answering the common
// dialogs (open, save, print) by script.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace plat::test {

// ---- The desktop's clipboard (headless presenter) --------------------------------
// What the desktop's other programs would see and paste, in UTF-8.
std::string desktop_clipboard_text();
// Another program of the desktop copies text.
void set_desktop_clipboard_text(const std::string& utf8);

// ---- Open and save dialogs -------------------------------------------------------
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
inline FileDialogAnswer answer_file(std::string name, DWORD filter_index = 0) {
  return {true, std::move(name), filter_index};
}
inline FileDialogAnswer cancel_file() { return {}; }
// Answers each dialog, again after each answer it refused. With neither a
// queued answer nor a script the dialog is drawn and left to input (and to
// the dialog script); a scripted dialog whose answers run out fails
// (CDERR_DIALOGFAILURE).
using FileDialogScript = std::function<FileDialogAnswer(const FileDialogShown&)>;
void set_file_dialog_script(FileDialogScript script);  // empty: none
void queue_file_dialog_answers(std::vector<FileDialogAnswer> answers);
// Every showing (each round of a dialog) since the last clear, in order.
std::vector<FileDialogShown> file_dialogs();
// Forgets the record, the queued answers and the script.
void clear_file_dialogs();

// ---- Printer choice and set-up -------------------------------------------------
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
inline PrintDialogAnswer answer_printer(std::string printer = {}, WORD copies = 0) {
  return {true, std::move(printer), copies};
}
inline PrintDialogAnswer cancel_printer() { return {}; }
// As for the file dialogs: unscripted, the dialog is drawn.
using PrintDialogScript = std::function<PrintDialogAnswer(const PrintDialogShown&)>;
void set_print_dialog_script(PrintDialogScript script);
void queue_print_dialog_answers(std::vector<PrintDialogAnswer> answers);
std::vector<PrintDialogShown> print_dialogs();
void clear_print_dialogs();

}  // namespace plat::test
