#include <mutex>
#include <vector>

#include "user/controls/controls.h"
#include "user/classes.h"
#include "user/controls/draw.h"

namespace plat::ctl {

ATOM register_control(const char* name, WNDPROC proc, UINT style, LPCSTR cursor) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = kExtra;
  wc.hCursor = LoadCursorA(nullptr, cursor);
  wc.lpszClassName = name;
  return plat::wm::register_system_class(&wc);
}

void register_controls() {
  static std::once_flag once;
  std::call_once(once, [] {
    register_control("BUTTON", button_proc, CS_DBLCLKS, IDC_ARROW);
    register_control("STATIC", static_proc, 0, IDC_ARROW);
    register_control("EDIT", edit_proc, CS_DBLCLKS, IDC_IBEAM);
    register_control("LISTBOX", listbox_proc, CS_DBLCLKS, IDC_ARROW);
    register_control("COMBOBOX", combo_proc, CS_DBLCLKS, IDC_ARROW);
    register_control("SCROLLBAR", scrollbar_proc, CS_DBLCLKS, IDC_ARROW);
    register_control(TRACKBAR_CLASSA, trackbar_proc, CS_DBLCLKS, IDC_ARROW);
  });
}

HBRUSH default_ctl_color(UINT msg, HDC dc) {
  bool field = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
  if (dc) {
    SetTextColor(dc, GetSysColor(field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE));
  }
  if (msg == WM_CTLCOLORSCROLLBAR) return GetSysColorBrush(COLOR_SCROLLBAR);
  return GetSysColorBrush(field ? COLOR_WINDOW : COLOR_BTNFACE);
}

HBRUSH ctl_color(HWND ctl, HDC dc, UINT msg) {
  HBRUSH def = default_ctl_color(msg, dc);
  HWND parent = GetParent(ctl);
  if (!parent) return def;
  auto r = reinterpret_cast<HBRUSH>(SendMessageA(parent, msg, reinterpret_cast<WPARAM>(dc),
                                                 reinterpret_cast<LPARAM>(ctl)));
  return r ? r : def;
}

void notify(HWND ctl, int code) {
  HWND parent = GetParent(ctl);
  if (!parent) return;
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ctl), code), reinterpret_cast<LPARAM>(ctl));
}

HFONT font_or_default(HFONT f) { return f ? f : dialog_font(); }

std::string window_text(HWND h) {
  int n = GetWindowTextLengthA(h);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  n = GetWindowTextA(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(n > 0 ? n : 0));
  return s;
}

// The controls exist from the start, as the platform's predefined classes do.
namespace {
struct AtStart {
  AtStart() { register_controls(); }
} at_start;
}  // namespace

}  // namespace plat::ctl

void WINAPI InitCommonControls(void) { plat::ctl::register_controls(); }
