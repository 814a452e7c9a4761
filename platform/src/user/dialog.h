// The dialog manager inside the layer: what a dialog keeps beside its
// window, shared by the dialog calls, the keyboard handling and the controls.
#pragma once

#include <windows.h>

#include <string>

namespace plat::dlg {

struct DlgData {
  HFONT font = nullptr;
  bool own_font = false;
  int base_x = 0, base_y = 0;  // dialog base units of the font
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  UINT def_id = IDOK;
  HWND saved_focus = nullptr;
  HMENU menu = nullptr;  // from the template, destroyed with the dialog
  std::string name;      // the template's name, for the test API
};

DlgData* dlg_data(HWND dlg);  // null for a window that is not a dialog

// Base units of a font: average character width and height, as the
// platform computes them.
SIZE font_base_units(HFONT font);

// The button set as default: BS_DEFPUSHBUTTON moved to it.
void set_default_id(HWND dlg, UINT id);

// Focus to a control the way the dialog manager gives it (an edit's text
// selected when it came by the keyboard).
void focus_control(HWND dlg, HWND ctl, bool select_text);

}  // namespace plat::dlg
