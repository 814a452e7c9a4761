// Dialogs from templates: creation with the template's font and controls,
// DefDlgProcA, the modal loop and EndDialog.
#include "user/dialog.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <mutex>

#include "res/resources.h"
#include "res/templates.h"
#include "user/controls/controls.h"
#include "user/controls/draw.h"
#include "user/classes.h"
#include "user/dialog_script.h"

namespace plat::dlg {
namespace {

const char kProp[] = "#kolv.dlg";
const char kDialogClass[] = "#32770";

void register_dialog_class() {
  static std::once_flag once;
  std::call_once(once, [] {
    ctl::register_controls();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_SAVEBITS | CS_DBLCLKS;
    wc.lpfnWndProc = DefDlgProcA;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kDialogClass;
    plat::wm::register_system_class(&wc);
  });
}

DLGPROC proc_of(HWND h) { return reinterpret_cast<DLGPROC>(GetWindowLongPtrA(h, DWL_DLGPROC)); }

// Messages whose dialog-procedure answer is the result itself, not DWL_MSGRESULT.
bool returns_directly(UINT msg) {
  switch (msg) {
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: case WM_INITDIALOG:
    case WM_QUERYDRAGICON: case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_COMPAREITEM:
      return true;
    default: return false;
  }
}

HWND first_tab_stop(HWND dlg) {
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    LONG s = GetWindowLongA(c, GWL_STYLE);
    if ((s & WS_TABSTOP) && (s & WS_VISIBLE) && !(s & WS_DISABLED)) return c;
  }
  return nullptr;
}

HWND default_button(HWND dlg, UINT id) {
  HWND b = GetDlgItem(dlg, static_cast<int>(id));
  return b;
}

const char* control_class(const res::NameOrId& c) {
  if (!c.is_id) return c.text.c_str();
  switch (c.id) {
    case 0x80: return "BUTTON";
    case 0x81: return "EDIT";
    case 0x82: return "STATIC";
    case 0x83: return "LISTBOX";
    case 0x84: return "SCROLLBAR";
    case 0x85: return "COMBOBOX";
    default: return nullptr;
  }
}

int dlu_x(const DlgData& d, int v) { return MulDiv(v, d.base_x, 4); }
int dlu_y(const DlgData& d, int v) { return MulDiv(v, d.base_y, 8); }

HFONT template_font(const res::DialogTemplate& t, bool* own) {
  *own = false;
  if (!t.has_font) return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  // Points at 96 pixels an inch; "MS Shell Dlg" is the dialog sans face.
  int height = -MulDiv(t.point_size, 96, 72);
  HFONT f = CreateFontA(height, 0, 0, 0, t.weight ? t.weight : FW_NORMAL, t.italic, 0, 0, t.charset, 0, 0, 0, 0,
                        t.face.c_str());
  if (!f) return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  *own = true;
  return f;
}

}  // namespace

DlgData* dlg_data(HWND dlg) { return dlg ? static_cast<DlgData*>(GetPropA(dlg, kProp)) : nullptr; }

SIZE font_base_units(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SIZE s{};
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  GetTextExtentPoint32A(dc, kAlphabet, 52, &s);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return SIZE{(s.cx / 26 + 1) / 2, tm.tmHeight};
}

void set_default_id(HWND dlg, UINT id) {
  DlgData* d = dlg_data(dlg);
  if (!d) return;
  HWND old = default_button(dlg, d->def_id);
  if (old && (SendMessageA(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
    SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  d->def_id = id;
  HWND now = default_button(dlg, id);
  if (now && (SendMessageA(now, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
    SendMessageA(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void focus_control(HWND dlg, HWND ctl, bool select_text) {
  if (!ctl) return;
  LRESULT code = SendMessageA(ctl, WM_GETDLGCODE, 0, 0);
  // A push button that takes the focus shows as the default one meanwhile.
  DlgData* d = dlg_data(dlg);
  if (d) {
    HWND def = default_button(dlg, d->def_id);
    if (code & (DLGC_UNDEFPUSHBUTTON | DLGC_DEFPUSHBUTTON)) {
      for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (c != ctl && (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
          SendMessageA(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      if (code & DLGC_UNDEFPUSHBUTTON) SendMessageA(ctl, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    } else if (def && def != ctl && (SendMessageA(def, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)) {
      for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (c != def && (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
          SendMessageA(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      SendMessageA(def, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    }
  }
  SetFocus(ctl);
  if (select_text && (code & DLGC_HASSETSEL)) SendMessageA(ctl, EM_SETSEL, 0, -1);
}

HWND create_from_template(HINSTANCE module, const uint8_t* data, size_t size, HWND owner, DLGPROC proc,
                          LPARAM param, bool modal, const std::string& name) {
  register_dialog_class();
  res::DialogTemplate t;
  if (!data || !res::parse_dialog(data, size, &t)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  auto* d = new DlgData;
  d->modal = modal;
  d->name = name;
  d->font = template_font(t, &d->own_font);
  SIZE bu = font_base_units(d->font);
  d->base_x = std::max<int>(1, bu.cx);
  d->base_y = std::max<int>(1, bu.cy);

  DWORD style = t.style;
  DWORD ex = t.exstyle;
  if (style & DS_MODALFRAME) ex |= WS_EX_DLGMODALFRAME;
  if (modal) style &= ~WS_CHILD;
  bool visible = style & WS_VISIBLE;
  style &= ~WS_VISIBLE;
  if (t.menu.is_id || !t.menu.text.empty())
    d->menu = LoadMenuA(module, t.menu.is_id ? MAKEINTRESOURCEA(t.menu.id) : t.menu.text.c_str());

  RECT r{0, 0, dlu_x(*d, t.cx), dlu_y(*d, t.cy)};
  AdjustWindowRectEx(&r, style, d->menu != nullptr && !(style & WS_CHILD), ex);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = dlu_x(*d, t.x), y = dlu_y(*d, t.y);
  if (!(style & WS_CHILD)) {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    if (style & DS_CENTER) {
      if (top) GetWindowRect(top, &area);
      x = area.left + (area.right - area.left - w) / 2;
      y = area.top + (area.bottom - area.top - h) / 2;
    } else if (top && !(style & DS_ABSALIGN)) {
      // Placed from the owner's client area.
      POINT o{0, 0};
      ClientToScreen(top, &o);
      x += o.x;
      y += o.y;
    }
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    x = std::clamp(x, 0, std::max(0, sw - w));
    y = std::clamp(y, 0, std::max(0, sh - h));
  }

  const char* cls = t.cls.empty() ? kDialogClass : (t.cls.is_id ? nullptr : t.cls.text.c_str());
  if (!cls) cls = kDialogClass;
  HMENU menu_arg = (style & WS_CHILD) ? nullptr : d->menu;
  HWND dlg = CreateWindowExA(ex, cls, t.title.c_str(), style, x, y, w, h, owner, menu_arg, module, nullptr);
  if (!dlg) {
    if (d->own_font) DeleteObject(d->font);
    if (d->menu) DestroyMenu(d->menu);
    delete d;
    return nullptr;
  }
  SetPropA(dlg, kProp, d);
  SetWindowLongPtrA(dlg, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  if (t.has_font) SendMessageA(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(d->font), FALSE);

  for (const auto& it : t.items) {
    const char* ccls = control_class(it.cls);
    if (!ccls) continue;
    std::string title = it.title.is_id ? "#" + std::to_string(it.title.id) : it.title.text;
    DWORD cstyle = it.style | WS_CHILD;
    DWORD cex = it.exstyle | WS_EX_NOPARENTNOTIFY;
    // Fields in dialogs have the sunken 3-D edge in place of a flat border.
    if ((cstyle & WS_BORDER) && (!strcasecmp(ccls, "EDIT") || !strcasecmp(ccls, "LISTBOX"))) {
      cstyle &= ~WS_BORDER;
      cex |= WS_EX_CLIENTEDGE;
    }
    HWND c = CreateWindowExA(cex, ccls, title.c_str(), cstyle, dlu_x(*d, it.x),
                             dlu_y(*d, it.y), dlu_x(*d, it.cx), dlu_y(*d, it.cy), dlg,
                             reinterpret_cast<HMENU>(static_cast<uintptr_t>(it.id & 0xFFFF)), module,
                             it.creation_data.empty() ? nullptr : const_cast<uint8_t*>(it.creation_data.data()));
    if (!c) {
      if (t.style & DS_NOFAILCREATE) continue;
      DestroyWindow(dlg);
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // Tab order is template order.
    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(d->font), FALSE);
    if ((SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) && d->def_id == IDOK)
      d->def_id = static_cast<UINT>(it.id & 0xFFFF);
  }

  HWND first = first_tab_stop(dlg);
  INT_PTR give_focus = proc ? proc(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) : TRUE;
  if (!IsWindow(dlg)) return nullptr;  // destroyed by its own procedure
  if (give_focus) {
    first = first_tab_stop(dlg);
    if (first) focus_control(dlg, first, true);
  }
  if (visible) {
    ShowWindow(dlg, SW_SHOWNORMAL);
    UpdateWindow(dlg);
  }
  return dlg;
}

INT_PTR run_modal(HWND dlg, HWND owner) {
  DlgData* d = dlg_data(dlg);
  if (!d) return -1;
  HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  bool disabled = false;
  if (top && IsWindowEnabled(top)) {
    EnableWindow(top, FALSE);
    disabled = true;
  }
  bool same_thread_owner = top && GetWindowThreadProcessId(top, nullptr) == GetCurrentThreadId();
  bool no_idle = GetWindowLongA(dlg, GWL_STYLE) & DS_NOIDLEMSG;
  bool shown_to_script = false;
  bool quit = false;
  int quit_code = 0;
  while (!d->ended && IsWindow(dlg)) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // A modal dialog shows once its queue first runs dry, even without WS_VISIBLE.
      if (!IsWindowVisible(dlg)) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        UpdateWindow(dlg);
        continue;
      }
      if (!shown_to_script) {
        shown_to_script = true;
        UpdateWindow(dlg);
        dialog_shown(DialogSeen{dlg, d->name, GetCurrentThreadId()});
        continue;
      }
      if (same_thread_owner && !no_idle) SendMessageA(top, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dlg));
      if (!d->ended && !PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
      continue;
    }
    if (m.message == WM_QUIT) {
      quit = true;
      quit_code = static_cast<int>(m.wParam);
      break;
    }
    if (!IsDialogMessageA(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  INT_PTR result = d->ended ? d->result : 0;
  // The owner comes back before the dialog goes, so that it takes the activation.
  if (disabled) EnableWindow(top, TRUE);
  if (IsWindow(dlg)) {
    ShowWindow(dlg, SW_HIDE);
    DestroyWindow(dlg);
  }
  if (quit) PostQuitMessage(quit_code);
  return result;
}

namespace {

bool find_template(HINSTANCE module, LPCSTR name, const uint8_t** data, size_t* size, std::string* label) {
  HRSRC r = FindResourceA(module, name, RT_DIALOG);
  if (!r) return false;  // the error is FindResourceA's
  HGLOBAL g = LoadResource(module, r);
  const void* p = g ? LockResource(g) : nullptr;
  if (!p) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  *data = static_cast<const uint8_t*>(p);
  *size = SizeofResource(module, r);
  *label = IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : std::string(name);
  return true;
}

// The template of an indirect call has no size: a resource's own size when
// it lies in one, else the largest template the format can describe.
size_t indirect_size(const void* tpl) {
  size_t n = res::bytes_after(tpl);
  return n ? n : 0x10000;
}

}  // namespace
}  // namespace plat::dlg

using namespace plat::dlg;

INT_PTR WINAPI DialogBoxParamA(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  const uint8_t* data;
  size_t size;
  std::string label;
  if (!find_template(module, name, &data, &size, &label)) return -1;
  HWND dlg = create_from_template(module, data, size, owner, proc, param, true, label);
  if (!dlg) return -1;
  return run_modal(dlg, owner);
}

INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE module, LPCDLGTEMPLATEA tpl, HWND owner, DLGPROC proc,
                                       LPARAM param) {
  HWND dlg = create_from_template(module, reinterpret_cast<const uint8_t*>(tpl), indirect_size(tpl), owner, proc, param,
                                  true, "");
  if (!dlg) return -1;
  return run_modal(dlg, owner);
}

HWND WINAPI CreateDialogParamA(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  const uint8_t* data;
  size_t size;
  std::string label;
  if (!find_template(module, name, &data, &size, &label)) return nullptr;
  return create_from_template(module, data, size, owner, proc, param, false, label);
}

HWND WINAPI CreateDialogIndirectParamA(HINSTANCE module, LPCDLGTEMPLATEA tpl, HWND owner, DLGPROC proc,
                                       LPARAM param) {
  return create_from_template(module, reinterpret_cast<const uint8_t*>(tpl), indirect_size(tpl), owner, proc, param,
                              false, "");
}

BOOL WINAPI EndDialog(HWND dlg, INT_PTR result) {
  DlgData* d = dlg_data(dlg);
  if (!d) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  d->ended = true;
  d->result = result;
  PostMessageA(dlg, WM_NULL, 0, 0);
  return TRUE;
}

LRESULT WINAPI DefDlgProcA(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  DLGPROC proc = proc_of(dlg);
  if (proc) {
    LONG_PTR saved = GetWindowLongPtrA(dlg, DWL_MSGRESULT);
    SetWindowLongPtrA(dlg, DWL_MSGRESULT, 0);
    INT_PTR r = proc(dlg, msg, wp, lp);
    if (!IsWindow(dlg)) return r;
    if (r) {
      if (returns_directly(msg)) return r;
      return GetWindowLongPtrA(dlg, DWL_MSGRESULT);
    }
    SetWindowLongPtrA(dlg, DWL_MSGRESULT, saved);
  }
  DlgData* d = dlg_data(dlg);
  switch (msg) {
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_GETFONT: return d ? reinterpret_cast<LRESULT>(d->font) : 0;
    case DM_GETDEFID: return d ? MAKELRESULT(d->def_id, DC_HASDEFID) : 0;
    case DM_SETDEFID: set_default_id(dlg, static_cast<UINT>(wp)); return TRUE;
    case WM_NEXTDLGCTL: {
      HWND to;
      if (LOWORD(lp))
        to = reinterpret_cast<HWND>(wp);
      else
        to = GetNextDlgTabItem(dlg, GetFocus(), wp != 0);
      focus_control(dlg, to, !LOWORD(lp));
      return 0;
    }
    case WM_ACTIVATE:
      if (!d) break;
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND f = GetFocus();
        if (f && IsChild(dlg, f)) d->saved_focus = f;
      } else {
        HWND f = d->saved_focus && IsWindow(d->saved_focus) && IsChild(dlg, d->saved_focus) ? d->saved_focus
                                                                                            : first_tab_stop(dlg);
        if (f) SetFocus(f);
      }
      return 0;
    case WM_SETFOCUS: {
      if (!d) break;
      HWND f = d->saved_focus && IsWindow(d->saved_focus) && IsChild(dlg, d->saved_focus) ? d->saved_focus
                                                                                          : first_tab_stop(dlg);
      if (f) SetFocus(f);
      return 0;
    }
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(plat::ctl::default_ctl_color(msg, reinterpret_cast<HDC>(wp)));
    case WM_NCDESTROY: {
      LRESULT r = DefWindowProcA(dlg, msg, wp, lp);
      if (d) {
        RemovePropA(dlg, kProp);
        if (d->own_font) DeleteObject(d->font);
        if (d->menu) DestroyMenu(d->menu);
        delete d;
      }
      return r;
    }
    default: break;
  }
  return DefWindowProcA(dlg, msg, wp, lp);
}
