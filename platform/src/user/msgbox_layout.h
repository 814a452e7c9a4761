// Where a message box puts its icon, text and buttons.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace plat::dlg {

struct BoxButton {
  int id = 0;
  const char* label = "";
  RECT rect{};
};

struct BoxLayout {
  SIZE client{};
  UINT icon = 0;  // MB_ICON* or 0
  POINT icon_pos{};
  RECT text{};
  std::vector<BoxButton> buttons;
  size_t default_index = 0;
  int escape = 0;  // what Esc and the close box give; 0: they do nothing
};

// The buttons of an MB_ type (OK when the set is unknown).
std::vector<BoxButton> box_buttons(UINT type);
// Lays out a box whose text is measured in dc (the dialog font selected);
// the text wraps at a width set by the screen's.
BoxLayout layout_box(HDC dc, const std::string& text, UINT type, int screen_width);
// The same box, wider (a long caption); the buttons stay centred.
BoxLayout widen_box(BoxLayout lay, int client_width);
// The id of the button whose mnemonic is ch, or 0.
int mnemonic_button(const BoxLayout& lay, char ch);
// Width of a caption text in the caption font.
int caption_width(const std::string& caption);

int run_message_box(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace plat::dlg
