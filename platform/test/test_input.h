// Injecting mouse and keyboard input; running the message loop in tests.
#pragma once

#include <windows.h>

#include <string>

#include "test/test_gdi.h"

namespace plat::test {

enum class Mouse { Left, Right, Middle };

// The pointer and its buttons at screen points, as a user would use them.
void mouse_move(int x, int y);
void mouse_down(Mouse b = Mouse::Left);
void mouse_up(Mouse b = Mouse::Left);
void click(int x, int y, Mouse b = Mouse::Left);
// The same at a point of a window's client area.
POINT client_point(HWND hwnd, int x, int y);
void click_client(HWND hwnd, int x, int y, Mouse b = Mouse::Left);

// Keys by virtual-key code; press is down then up.
void key_down(UINT vk);
void key_up(UINT vk);
void key_press(UINT vk);

// Runs the calling thread's messages until none is left (sent, posted,
// input, paint, due timers); returns how many were dispatched.
int pump();
// Waits (up to timeout_ms of real time) until every thread that pumps
// messages is blocked waiting for one and nothing is queued for it.
bool wait_idle(DWORD timeout_ms = 10000);
// Waits (up to timeout_ms of real time) until every other thread that pumps
// messages is held until something outside it happens: waiting for messages
// with nothing queued, due or to paint, or in a wait on the clock (Sleep, a
// timed wait) whose deadline is still ahead. Under a manual clock what such a
// thread does next then depends on the clock alone, not on how fast it ran.
bool wait_settled(DWORD timeout_ms = 10000);

// A window's pixels as they are on the screen (client area or whole window).
Pixels read_window(HWND hwnd, bool client = true);
bool write_screen_bmp(const std::string& path);

}  // namespace plat::test
