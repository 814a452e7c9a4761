#include "test/test_input.h"

#include <chrono>
#include <thread>

#include "test/test_wait.h"
#include "user/input.h"

namespace plat::test {

namespace {
wm::Button button(Mouse b) {
  return b == Mouse::Left ? wm::Button::Left : b == Mouse::Right ? wm::Button::Right : wm::Button::Middle;
}
}  // namespace

void mouse_move(int x, int y) { wm::input_mouse_move(x, y); }
void mouse_down(Mouse b) { wm::input_mouse_button(button(b), true); }
void mouse_up(Mouse b) { wm::input_mouse_button(button(b), false); }

void click(int x, int y, Mouse b) {
  mouse_move(x, y);
  mouse_down(b);
  mouse_up(b);
}

POINT client_point(HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  return p;
}

void click_client(HWND hwnd, int x, int y, Mouse b) {
  POINT p = client_point(hwnd, x, y);
  click(p.x, p.y, b);
}

void key_down(UINT vk) { wm::input_key(vk, true); }
void key_up(UINT vk) { wm::input_key(vk, false); }
void key_press(UINT vk) {
  key_down(vk);
  key_up(vk);
}

int pump() {
  int n = 0;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
    ++n;
  }
  return n;
}

bool wait_idle(DWORD timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int calm = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (wm::queues_idle()) {
      if (++calm >= 3) return true;
    } else {
      calm = 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool wait_settled(DWORD timeout_ms) { return wait_until(wm::queues_settled, static_cast<int>(timeout_ms)); }

Pixels read_window(HWND hwnd, bool client) {
  RECT r;
  if (client) {
    GetClientRect(hwnd, &r);
    POINT o{0, 0};
    ClientToScreen(hwnd, &o);
    OffsetRect(&r, o.x, o.y);
  } else {
    GetWindowRect(hwnd, &r);
  }
  return crop(read_screen(), r);
}

bool write_screen_bmp(const std::string& path) { return write_bmp(read_screen(), path); }

}  // namespace plat::test
