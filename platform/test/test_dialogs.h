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

}  // namespace plat::test
