// Input as the presenter and the test API give it: the pointer moved or a
// button or key changed, at a screen point. The layer routes it to a thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace plat::wm {

enum class Button { Left, Right, Middle };

void input_mouse_move(int x, int y);  // clipped by ClipCursor and the screen
void input_mouse_button(Button b, bool down);
void input_key(UINT vk, bool down, bool extended = false);

// The cursor as the presenter draws it over the screen.
struct CursorShot {
  bool visible = false;
  POINT pos{};
  POINT hotspot{};
  int width = 0, height = 0;
  std::vector<uint8_t> and_mask, xor_mask;  // 1 bit per pixel, rows of width/8 bytes
};
CursorShot cursor_shot();
// Called when the cursor changes shape, visibility or place.
using CursorChanged = void (*)();
void set_cursor_changed(CursorChanged fn);

// Filled by the resource code: a cursor from a module's resources.
using ResourceCursorLoader = HCURSOR (*)(HINSTANCE module, LPCSTR name);
void set_resource_cursor_loader(ResourceCursorLoader fn);

// All queues idle: nothing posted, sent, input or paint waiting, and every
// thread that has windows blocked waiting for messages.
bool queues_idle();
// Every thread that pumps held until something outside it happens: waiting
// for messages with nothing queued, no timer due and nothing to paint, or in
// a wait on the clock (Sleep, a timed wait) whose deadline is still ahead.
bool queues_settled();

}  // namespace plat::wm
