#include "test/test_shell.h"

#include "present/presenter.h"

namespace plat::test {

std::string desktop_clipboard_text() { return present::headless_clipboard_text(); }
void set_desktop_clipboard_text(const std::string& utf8) { present::set_headless_clipboard_text(utf8); }

}  // namespace plat::test
