// The dialog manager's keyboard: Tab and arrows through the controls, Enter
// to the default button, Esc to IDCANCEL, mnemonics; IsDialogMessageA.
#include <windows.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "user/dialog.h"

namespace plat::dlg {
namespace {

bool usable(HWND c) {
  LONG s = GetWindowLongA(c, GWL_STYLE);
  return (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

std::vector<HWND> controls(HWND dlg) {
  std::vector<HWND> v;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) v.push_back(c);
  return v;
}

// The direct child of dlg that holds h (h itself for a control).
HWND control_of(HWND dlg, HWND h) {
  while (h && GetParent(h) != dlg) h = GetParent(h);
  return h;
}

LRESULT dlg_code(HWND c, MSG* m) {
  return SendMessageA(c, WM_GETDLGCODE, m ? m->wParam : 0, reinterpret_cast<LPARAM>(m));
}

// The letter after the single '&' of a control's text, lower case; 0 if none.
int mnemonic_of(HWND c) {
  char buf[256];
  GetWindowTextA(c, buf, sizeof buf);
  for (const char* p = buf; (p = std::strchr(p, '&'));) {
    if (p[1] == '&') {
      p += 2;
      continue;
    }
    return p[1] ? std::tolower(static_cast<unsigned char>(p[1])) : 0;
  }
  return 0;
}

void send_command(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  if (c && !IsWindowEnabled(c)) return;
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
}

bool is_button_kind(HWND c, LRESULT code) {
  (void)c;
  return code & (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON);
}

// A mnemonic pressed: the control with that letter (a label hands it to the
// next control); a button is clicked.
bool do_mnemonic(HWND dlg, HWND from, int ch) {
  ch = std::tolower(ch);
  auto all = controls(dlg);
  if (all.empty()) return false;
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == from) start = i + 1;
  for (size_t k = 0; k < all.size(); ++k) {
    HWND c = all[(start + k) % all.size()];
    if (!usable(c) && !(GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE)) continue;
    LRESULT code = dlg_code(c, nullptr);
    if ((code & DLGC_STATIC) && (GetWindowLongA(c, GWL_STYLE) & SS_NOPREFIX)) continue;
    if (mnemonic_of(c) != ch) continue;
    if (code & DLGC_STATIC) {
      // The label's control is the next one that takes the focus.
      HWND next = GetNextDlgTabItem(dlg, c, FALSE);
      if (!next) return true;
      c = next;
      code = dlg_code(c, nullptr);
    }
    if (!usable(c)) return true;
    if (is_button_kind(c, code)) {
      LONG type = GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK;
      if (type != BS_GROUPBOX) {
        if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) focus_control(dlg, c, false);
        SendMessageA(c, BM_CLICK, 0, 0);
      }
    } else {
      focus_control(dlg, c, true);
    }
    return true;
  }
  return false;
}

}  // namespace
}  // namespace plat::dlg

using namespace plat::dlg;

HWND WINAPI GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
  auto all = controls(dlg);
  if (all.empty()) return nullptr;
  ctl = control_of(dlg, ctl);
  size_t n = all.size(), at = n - 1;
  if (previous) at = 0;
  for (size_t i = 0; i < n; ++i)
    if (all[i] == ctl) at = i;
  for (size_t k = 1; k <= n; ++k) {
    size_t i = previous ? (at + n - k) % n : (at + k) % n;
    HWND c = all[i];
    if ((GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP) && usable(c)) return c;
  }
  return ctl;
}

HWND WINAPI GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
  auto all = controls(dlg);
  ctl = control_of(dlg, ctl);
  size_t n = all.size(), at = n;
  for (size_t i = 0; i < n; ++i)
    if (all[i] == ctl) at = i;
  if (at == n) return n ? all[0] : nullptr;
  // The group: from the control at or before ctl with WS_GROUP up to the next WS_GROUP.
  size_t first = at;
  while (first > 0 && !(GetWindowLongA(all[first], GWL_STYLE) & WS_GROUP)) --first;
  size_t last = at + 1;
  while (last < n && !(GetWindowLongA(all[last], GWL_STYLE) & WS_GROUP)) ++last;
  size_t len = last - first, pos = at - first;
  for (size_t k = 1; k <= len; ++k) {
    size_t i = first + (previous ? (pos + len - k) % len : (pos + k) % len);
    if (usable(all[i])) return all[i];
  }
  return ctl;
}

BOOL WINAPI IsDialogMessageA(HWND dlg, LPMSG m) {
  if (!dlg || !m || !IsWindow(dlg)) return FALSE;
  if (m->hwnd != dlg && !IsChild(dlg, m->hwnd)) return FALSE;
  HWND focus = m->hwnd;
  switch (m->message) {
    case WM_KEYDOWN: {
      LRESULT code = dlg_code(focus, m);
      if (code & DLGC_WANTMESSAGE) break;
      switch (m->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          focus_control(dlg, GetNextDlgTabItem(dlg, focus, GetKeyState(VK_SHIFT) < 0), true);
          return TRUE;
        case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          HWND to = GetNextDlgGroupItem(dlg, focus, m->wParam == VK_LEFT || m->wParam == VK_UP);
          if (!to) return TRUE;
          LRESULT to_code = dlg_code(to, nullptr);
          focus_control(dlg, to, true);
          if ((to_code & DLGC_RADIOBUTTON) &&
              (GetWindowLongA(to, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            SendMessageA(to, BM_CLICK, 0, 0);
          return TRUE;
        }
        case VK_RETURN: {
          HWND c = control_of(dlg, focus);
          LRESULT cc = c ? dlg_code(c, nullptr) : 0;
          if (cc & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            if (IsWindowEnabled(c)) SendMessageA(c, BM_CLICK, 0, 0);
          } else {
            LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
            send_command(dlg, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
          }
          return TRUE;
        }
        case VK_ESCAPE:
          send_command(dlg, IDCANCEL);
          return TRUE;
        default: break;
      }
      break;
    }
    case WM_CHAR: {
      LRESULT code = dlg_code(focus, m);
      if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) break;
      if (m->wParam == '\t' || m->wParam == '\r' || m->wParam == 0x1B) return TRUE;
      if (do_mnemonic(dlg, control_of(dlg, focus), static_cast<int>(m->wParam))) return TRUE;
      break;
    }
    case WM_SYSCHAR:
      if (do_mnemonic(dlg, control_of(dlg, focus), static_cast<int>(m->wParam))) return TRUE;
      break;
    default: break;
  }
  TranslateMessage(m);
  DispatchMessageA(m);
  return TRUE;
}

LONG WINAPI GetDialogBaseUnits(void) {
  static SIZE s = font_base_units(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  return MAKELONG(s.cx, s.cy);
}

BOOL WINAPI MapDialogRect(HWND dlg, LPRECT r) {
  DlgData* d = dlg_data(dlg);
  if (!d || !r) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  r->left = MulDiv(r->left, d->base_x, 4);
  r->right = MulDiv(r->right, d->base_x, 4);
  r->top = MulDiv(r->top, d->base_y, 8);
  r->bottom = MulDiv(r->bottom, d->base_y, 8);
  return TRUE;
}
