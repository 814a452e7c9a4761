// Answering message boxes, file dialogs, popup menus and modal dialogs by script.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace plat::test {

// ---- Message boxes ------------------------------------------------------------------
struct MessageBoxShown {
  HWND box = nullptr;
  HWND owner = nullptr;  // the top-level window that owns it, or null
  std::string text, caption;
  UINT type = 0;  // MB_ flags as given
  DWORD thread = 0;
};
// Answers each box once it is on the screen (drawn): a button id (IDOK,
// IDYES, ...), or 0 to leave the box to input. An id the box has no button
// for presses its default button.
using MessageBoxScript = std::function<int(const MessageBoxShown&)>;
void set_message_box_script(MessageBoxScript script);  // empty: no script
// The next boxes are answered with these ids in turn, before the script.
void queue_message_box_answers(std::vector<int> ids);
// Every box shown since the last clear, in order.
std::vector<MessageBoxShown> message_boxes();
// Forgets the record, the queued answers and the script.
void clear_message_boxes();
// Waits (real time) until a box is on the screen; its window, or null.
HWND wait_message_box(DWORD timeout_ms = 10000);

// ---- Modal dialogs ------------------------------------------------------------------
struct DialogShown {
  HWND dlg = nullptr;
  std::string name;  // template name as asked for ("#12" for an id, "" for an indirect template)
  DWORD thread = 0;
};
// Sees each modal dialog once it is on the screen, after WM_INITDIALOG, on
// the dialog's thread: it may fill fields and press buttons (press_button,
// click_item, keys) or leave the dialog to input.
using DialogScript = std::function<void(const DialogShown&)>;
void set_dialog_script(DialogScript script);  // empty: no script
// Every modal dialog shown since the last clear, in order.
std::vector<DialogShown> dialogs();
void clear_dialogs();  // the record and the script

// Runs the calling thread's queued messages as a dialog's loop does, through
// IsDialogMessageA (for scripts that check the state between keys).
int pump_dialog(HWND dlg);
// A button pressed as the user would (BM_CLICK on the control).
void press_button(HWND dlg, int id);
// A click at a point of a control (its centre when x and y are -1), by injected input.
void click_item(HWND dlg, int id, int x = -1, int y = -1);

// ---- Popup menus -------------------------------------------------------------------
struct MenuItemShown {
  std::string text;
  UINT id = 0;     // the submenu's handle value for a popup item
  UINT flags = 0;  // MF_ flags: MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, MF_MENUBREAK, MF_MENUBARBREAK
};
struct PopupMenuShown {
  HMENU menu = nullptr;
  HWND owner = nullptr;
  HWND window = nullptr;  // the popup on the screen
  std::vector<MenuItemShown> items;
  bool from_bar = false;  // dropped down from a menu bar
};
// Answers each popup menu (TrackPopupMenu, and menus dropped from a bar)
// once it is on the screen: a command id to choose, 0 to dismiss it, or -1
// to leave it to input. Without a script menus wait for input.
using PopupMenuScript = std::function<int(const PopupMenuShown&)>;
void set_popup_menu_script(PopupMenuScript script);
std::vector<PopupMenuShown> popup_menus();
void clear_popup_menus();  // the record and the script

}  // namespace plat::test
