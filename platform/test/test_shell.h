// The desktop around the program: its clipboard, and answering the common
// dialogs (open, save, print) by script.
#pragma once

#include <windows.h>

#include <string>

namespace plat::test {

// ---- The desktop's clipboard (headless presenter) --------------------------------
// What the desktop's other programs would see and paste, in UTF-8.
std::string desktop_clipboard_text();
// Another program of the desktop copies text.
void set_desktop_clipboard_text(const std::string& utf8);

}  // namespace plat::test
