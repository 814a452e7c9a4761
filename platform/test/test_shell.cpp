#include "test/test_shell.h"

#include <deque>
#include <mutex>

#include "present/presenter.h"
#include "shell/script.h"

namespace plat::test {

std::string desktop_clipboard_text() { return present::headless_clipboard_text(); }
void set_desktop_clipboard_text(const std::string& utf8) { present::set_headless_clipboard_text(utf8); }

namespace {

// One kind of dialog's script, queued answers and record.
template <class Shown, class Answer>
struct Scripted {
  std::mutex m;
  std::function<Answer(const Shown&)> script;
  std::deque<Answer> queued;
  std::vector<Shown> seen;

  std::optional<Answer> shown(const Shown& s) {
    std::function<Answer(const Shown&)> run;
    {
      std::lock_guard<std::mutex> l(m);
      seen.push_back(s);
      if (!queued.empty()) {
        Answer a = queued.front();
        queued.pop_front();
        return a;
      }
      run = script;
    }
    if (!run) return std::nullopt;
    return run(s);  // not under the lock: the script may look at the record
  }
  bool scripted() {
    std::lock_guard<std::mutex> l(m);
    return !queued.empty() || bool(script);
  }
  void set(std::function<Answer(const Shown&)> s) {
    std::lock_guard<std::mutex> l(m);
    script = std::move(s);
  }
  void queue(std::vector<Answer> a) {
    std::lock_guard<std::mutex> l(m);
    for (auto& x : a) queued.push_back(std::move(x));
  }
  std::vector<Shown> record() {
    std::lock_guard<std::mutex> l(m);
    return seen;
  }
  void clear() {
    std::lock_guard<std::mutex> l(m);
    seen.clear();
    queued.clear();
    script = nullptr;
  }
};

Scripted<FileDialogShown, FileDialogAnswer>& files() {
  static auto* s = new Scripted<FileDialogShown, FileDialogAnswer>;
  return *s;
}
Scripted<PrintDialogShown, PrintDialogAnswer>& prints() {
  static auto* s = new Scripted<PrintDialogShown, PrintDialogAnswer>;
  return *s;
}

}  // namespace

void set_file_dialog_script(FileDialogScript script) { files().set(std::move(script)); }
void queue_file_dialog_answers(std::vector<FileDialogAnswer> answers) { files().queue(std::move(answers)); }
std::vector<FileDialogShown> file_dialogs() { return files().record(); }
void clear_file_dialogs() { files().clear(); }

void set_print_dialog_script(PrintDialogScript script) { prints().set(std::move(script)); }
void queue_print_dialog_answers(std::vector<PrintDialogAnswer> answers) { prints().queue(std::move(answers)); }
std::vector<PrintDialogShown> print_dialogs() { return prints().record(); }
void clear_print_dialogs() { prints().clear(); }

}  // namespace plat::test

namespace plat::test {
namespace {

// Loaded, the test API answers the common dialogs.
[[maybe_unused]] const bool installed = [] {
  auto& h = shell::script_hooks();
  h.file_dialog_scripted = [] { return files().scripted(); };
  h.print_dialog_scripted = [] { return prints().scripted(); };
  h.file_dialog_shown = [](const FileDialogShown& s) { return files().shown(s); };
  h.print_dialog_shown = [](const PrintDialogShown& s) { return prints().shown(s); };
  return true;
}();

}  // namespace
}  // namespace plat::test
