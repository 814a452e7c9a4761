#include "test/test_dialogs.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "test/test_input.h"
#include "user/dialog_script.h"

namespace plat::test {
namespace {

struct State {
  std::mutex m;
  std::condition_variable cv;
  MessageBoxScript box_script;
  std::deque<int> box_answers;
  std::vector<MessageBoxShown> boxes;
  std::vector<HWND> showing;
  DialogScript dialog_script;
  std::vector<DialogShown> dialogs;
  PopupMenuScript menu_script;
  std::vector<PopupMenuShown> menus;
};
State& st() {
  static State* s = new State;
  return *s;
}

}  // namespace

void set_message_box_script(MessageBoxScript script) {
  std::lock_guard<std::mutex> l(st().m);
  st().box_script = std::move(script);
}

void queue_message_box_answers(std::vector<int> ids) {
  std::lock_guard<std::mutex> l(st().m);
  for (int id : ids) st().box_answers.push_back(id);
}

std::vector<MessageBoxShown> message_boxes() {
  std::lock_guard<std::mutex> l(st().m);
  return st().boxes;
}

void clear_message_boxes() {
  std::lock_guard<std::mutex> l(st().m);
  st().boxes.clear();
  st().box_answers.clear();
  st().box_script = nullptr;
}

HWND wait_message_box(DWORD timeout_ms) {
  std::unique_lock<std::mutex> l(st().m);
  st().cv.wait_for(l, std::chrono::milliseconds(timeout_ms), [] { return !st().showing.empty(); });
  return st().showing.empty() ? nullptr : st().showing.back();
}

void set_dialog_script(DialogScript script) {
  std::lock_guard<std::mutex> l(st().m);
  st().dialog_script = std::move(script);
}

std::vector<DialogShown> dialogs() {
  std::lock_guard<std::mutex> l(st().m);
  return st().dialogs;
}

void clear_dialogs() {
  std::lock_guard<std::mutex> l(st().m);
  st().dialogs.clear();
  st().dialog_script = nullptr;
}

int pump_dialog(HWND dlg) {
  int n = 0;
  MSG m;
  for (int idle = 0; idle < 3; ++idle) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      idle = 0;
      ++n;
      if (m.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m.wParam));
        return n;
      }
      if (!IsWindow(dlg) || !IsDialogMessageA(dlg, &m)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
    }
  }
  return n;
}

void set_popup_menu_script(PopupMenuScript script) {
  std::lock_guard<std::mutex> l(st().m);
  st().menu_script = std::move(script);
}

std::vector<PopupMenuShown> popup_menus() {
  std::lock_guard<std::mutex> l(st().m);
  return st().menus;
}

void clear_popup_menus() {
  std::lock_guard<std::mutex> l(st().m);
  st().menus.clear();
  st().menu_script = nullptr;
}

void press_button(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  if (c) SendMessageA(c, BM_CLICK, 0, 0);
}

void click_item(HWND dlg, int id, int x, int y) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return;
  RECT r;
  GetClientRect(c, &r);
  click_client(c, x < 0 ? r.right / 2 : x, y < 0 ? r.bottom / 2 : y);
}

}  // namespace plat::test

namespace plat::test {
namespace {

using dlg::BoxSeen;
using dlg::DialogSeen;
using menu::PopupSeen;

void dialog_shown(const DialogSeen& seen) {
  DialogShown shown{seen.dlg, seen.name, seen.thread};
  DialogScript script;
  {
    std::lock_guard<std::mutex> l(st().m);
    st().dialogs.push_back(shown);
    script = st().dialog_script;
  }
  if (script) script(shown);
}

int message_box_shown(const BoxSeen& seen) {
  MessageBoxShown shown{seen.box, seen.owner, seen.text, seen.caption, seen.type, seen.thread};
  MessageBoxScript script;
  {
    std::lock_guard<std::mutex> l(st().m);
    st().boxes.push_back(shown);
    st().showing.push_back(seen.box);
    st().cv.notify_all();
    if (!st().box_answers.empty()) {
      int id = st().box_answers.front();
      st().box_answers.pop_front();
      return id;
    }
    script = st().box_script;
  }
  return script ? script(shown) : 0;
}

void message_box_closed(HWND box) {
  std::lock_guard<std::mutex> l(st().m);
  std::erase(st().showing, box);
}

int popup_menu_shown(const PopupSeen& seen) {
  PopupMenuShown shown{seen.menu, seen.owner, seen.window, {}, seen.from_bar};
  for (auto& it : seen.items) shown.items.push_back(MenuItemShown{it.text, it.id, it.flags});
  PopupMenuScript script;
  {
    std::lock_guard<std::mutex> l(st().m);
    st().menus.push_back(shown);
    script = st().menu_script;
  }
  return script ? script(shown) : -1;
}

// Loaded, the test API answers what the layer shows.
[[maybe_unused]] const bool installed = [] {
  auto& h = dlg::script_hooks();
  h.message_box_shown = message_box_shown;
  h.message_box_closed = message_box_closed;
  h.dialog_shown = dialog_shown;
  h.popup_menu_shown = popup_menu_shown;
  return true;
}();

}  // namespace
}  // namespace plat::test
