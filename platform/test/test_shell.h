// The desktop around the program: its clipboard, and answering the common
// dialogs (open, save, print) by script.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/script.h"

namespace plat::test {

// ---- The desktop's clipboard (headless presenter) --------------------------------
// What the desktop's other programs would see and paste, in UTF-8.
std::string desktop_clipboard_text();
// Another program of the desktop copies text.
void set_desktop_clipboard_text(const std::string& utf8);

// ---- Open and save dialogs -------------------------------------------------------
using FileDialogShown = shell::FileDialogShown;
using FileDialogAnswer = shell::FileDialogAnswer;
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
using PrintDialogShown = shell::PrintDialogShown;
using PrintDialogAnswer = shell::PrintDialogAnswer;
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
