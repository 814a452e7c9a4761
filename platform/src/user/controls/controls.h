// The predefined control classes (BUTTON, STATIC, EDIT, LISTBOX, COMBOBOX,
// SCROLLBAR and the track bar) and what they share.
#pragma once

#include <windows.h>

#include <string>

namespace plat::ctl {

// Registers every control class once; called before any dialog is made and
// when the layer starts.
void register_controls();

// The colours and brush a control draws with when its parent does not
// answer WM_CTLCOLOR*.
HBRUSH default_ctl_color(UINT msg, HDC dc);
// Asks the parent (WM_CTLCOLOR*), falling back to the default; sets the DC's colours.
HBRUSH ctl_color(HWND ctl, HDC dc, UINT msg);
// WM_COMMAND with a notification code to the parent.
void notify(HWND ctl, int code);
// The font a control draws with: its own or the dialog font.
HFONT font_or_default(HFONT f);

// A control's state object lives at extra byte 0.
constexpr int kExtra = sizeof(void*);
template <class T>
T* state(HWND h) {
  return reinterpret_cast<T*>(GetWindowLongPtrA(h, 0));
}
// Makes (WM_NCCREATE) and frees (WM_NCDESTROY) the state; true when msg was one of them.
template <class T>
bool lifetime(HWND h, UINT msg) {
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrA(h, 0, reinterpret_cast<LONG_PTR>(new T));
    return true;
  }
  if (msg == WM_NCDESTROY) {
    delete state<T>(h);
    SetWindowLongPtrA(h, 0, 0);
    return true;
  }
  return false;
}

// WM_PAINT through BeginPaint and EndPaint with a control's painter.
template <class T>
LRESULT paint_with(HWND h, T* s, void (*painter)(HWND, T*, HDC)) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  painter(h, s, dc);
  EndPaint(h, &ps);
  return 0;
}

std::string window_text(HWND h);
ATOM register_control(const char* name, WNDPROC proc, UINT style, LPCSTR cursor);

LRESULT CALLBACK button_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK static_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK edit_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK listbox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK combo_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK scrollbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK trackbar_proc(HWND, UINT, WPARAM, LPARAM);

}  // namespace plat::ctl
