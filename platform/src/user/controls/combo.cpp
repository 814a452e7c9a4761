// COMBOBOX: a field (an edit, or for CBS_DROPDOWNLIST the chosen text) and
// a list, dropped down as a popup or, for CBS_SIMPLE, always shown below.
#include <algorithm>
#include <string>

#include "user/controls/controls.h"
#include "user/controls/draw.h"
#include "user/controls/listbox.h"

namespace plat::ctl {
namespace {

// The edit gets its id in each style that has one. The list gets kListId when it is a child; the
// popup list is created without an id.
constexpr int kEditId = 1001, kListId = 1000;
// Names the property on the edit that holds its former window procedure, which edit_hook looks up
// to pass messages on.
const char kEditProp[] = "#kolv.combo.edit";

// State of one combo box. The list window holds the items and the selection; this struct adds the
// handles, the sizes and whether the list is down. Messages come in through combo_proc, and the
// edit's keys through edit_hook, and both lead to drop, step and close_up. While a dropped list is
// open, key and mouse choices stay provisional: close_up copies the choice to the field and
// notifies the parent, or puts sel_at_drop back.
struct Combo {
  HFONT font = nullptr;
  HWND edit = nullptr;
  HWND list = nullptr;
  int field_h = 21;
  int list_h = 100;   // the dropped list's height
  bool dropped = false;
  bool just_dropped = false;  // the press that dropped it is still down
  bool focused = false;
  int sel_at_drop = -1;
};

DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }
UINT kind(HWND h) { return style_of(h) & 3; }

// Adds 8 pixels to the text height for the border and the margins: a 13-pixel font gives 21. The
// default font is measured when none is set.
int field_height(HFONT f) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font_or_default(f));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return tm.tmHeight + 8;
}

LRESULT list(Combo* c, UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageA(c->list, msg, wp, lp); }

// A negative length, as for a bad index, gives an empty string. The buffer has one more byte for
// the terminating zero that LB_GETTEXT writes, cut off again at the end.
std::string item_text(Combo* c, int i) {
  LRESULT n = list(c, LB_GETTEXTLEN, static_cast<WPARAM>(i));
  if (n < 0) return "";
  std::string s(static_cast<size_t>(n) + 1, '\0');
  list(c, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n));
  return s;
}

// The arrow button in client coordinates, kept to the height of the field. A client area of 120 by
// 21 with a 16-pixel scroll bar gives left 102, top 2, right 118, bottom 19.
RECT button_rect(HWND h) {
  RECT r;
  GetClientRect(h, &r);
  r.bottom = std::min<LONG>(r.bottom, r.top + field_height(state<Combo>(h)->font));
  InflateRect(&r, -2, -2);
  r.left = r.right - GetSystemMetrics(SM_CXVSCROLL);
  return r;
}

// The field shows the selection's text.
void sync_field(HWND h, Combo* c) {
  int sel = static_cast<int>(list(c, LB_GETCURSEL));
  if (c->edit) {
    std::string t = sel >= 0 ? item_text(c, sel) : "";
    SetWindowTextA(c->edit, t.c_str());
    SendMessageA(c->edit, EM_SETSEL, 0, -1);
  }
  InvalidateRect(h, nullptr, TRUE);
}

void close_up(HWND h, Combo* c, bool ok) {
  if (!c->dropped) return;
  // Cleared first, so a call that comes back in through the messages and notifications below
  // returns at once.
  c->dropped = false;
  if (GetCapture() == c->list) ReleaseCapture();
  ShowWindow(c->list, SW_HIDE);
  if (ok) {
    int sel = static_cast<int>(list(c, LB_GETCURSEL));
    sync_field(h, c);
    if (sel != c->sel_at_drop) notify(h, CBN_SELCHANGE);
    notify(h, CBN_SELENDOK);
  } else {
    list(c, LB_SETCURSEL, static_cast<WPARAM>(c->sel_at_drop));
    notify(h, CBN_SELENDCANCEL);
  }
  notify(h, CBN_CLOSEUP);
  InvalidateRect(h, nullptr, TRUE);
}

RECT dropped_rect(HWND h, Combo* c) {
  RECT w;
  GetWindowRect(h, &w);
  return RECT{w.left, w.top, w.right, w.top + c->field_h + c->list_h};
}

void drop(HWND h, Combo* c) {
  if (c->dropped || kind(h) == CBS_SIMPLE) return;
  // Sent before the list is measured, so a parent can fill it in the handler, and the count and
  // selection read below include that.
  notify(h, CBN_DROPDOWN);
  c->dropped = true;
  c->sel_at_drop = static_cast<int>(list(c, LB_GETCURSEL));
  RECT r = dropped_rect(h, c);
  int count = static_cast<int>(list(c, LB_GETCOUNT));
  int item_h = static_cast<int>(list(c, LB_GETITEMHEIGHT));
  // Whole rows, at least one and at most what list_h holds, plus 2 for the border. With list_h
  // 100, rows of 16 and 20 items: 100 / 16 = 6 rows, and 6 * 16 + 2 = 98. An empty list gets one
  // row.
  int want = std::max(1, std::min(count, std::max(1, c->list_h / std::max(1, item_h)))) * item_h + 2;
  int y = r.top + c->field_h;
  if (y + want > GetSystemMetrics(SM_CYSCREEN)) y = r.top - want;  // no room below: above
  // SWP_NOACTIVATE keeps the focus where it is; losing it would run the focus-loss path, which
  // closes the list.
  SetWindowPos(c->list, HWND_TOPMOST, r.left, y, r.right - r.left, want, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  if (c->sel_at_drop >= 0) list(c, LB_SETTOPINDEX, static_cast<WPARAM>(c->sel_at_drop));
  // With the capture the list gets the mouse outside its own area as well, which lets a click
  // elsewhere close it.
  SetCapture(c->list);
  InvalidateRect(h, nullptr, TRUE);
}

void step(HWND h, Combo* c, int by) {
  int count = static_cast<int>(list(c, LB_GETCOUNT));
  if (!count) return;
  int sel = static_cast<int>(list(c, LB_GETCURSEL));
  // With no selection the first item is taken in either direction; otherwise the result stops at
  // the ends. From index 3 of 5 items, +10 gives 4, and a further step down changes nothing and
  // sends nothing.
  int to = std::clamp(sel < 0 ? 0 : sel + by, 0, count - 1);
  if (to == sel) return;
  list(c, LB_SETCURSEL, static_cast<WPARAM>(to));
  if (!c->dropped) {
    sync_field(h, c);
    notify(h, CBN_SELCHANGE);
  }
}

// Keys of the combo box and of its edit field; true when taken.
bool combo_key(HWND h, Combo* c, WPARAM vk, bool sys) {
  // Alt with an arrow arrives as WM_SYSKEYDOWN and opens or closes the list instead of moving the
  // selection.
  if ((vk == VK_DOWN || vk == VK_UP) && sys) {
    if (c->dropped) close_up(h, c, true); else drop(h, c);
    return true;
  }
  switch (vk) {
    case VK_F4:
      if (c->dropped) close_up(h, c, true); else drop(h, c);
      return true;
    case VK_UP: case VK_LEFT: step(h, c, -1); return true;
    case VK_DOWN: case VK_RIGHT: step(h, c, 1); return true;
    case VK_PRIOR: step(h, c, -10); return true;
    case VK_NEXT: step(h, c, 10); return true;
    case VK_RETURN:
      if (!c->dropped) return false;
      close_up(h, c, true);
      return true;
    case VK_ESCAPE:
      if (!c->dropped) return false;
      close_up(h, c, false);
      return true;
    default: return false;
  }
}

// Stands in front of the edit's own procedure. It takes the keys that work the list and hands on
// the rest, or everything when the combo box has no state. Left and right are not taken, so they
// still move the caret.
LRESULT CALLBACK edit_hook(HWND e, UINT msg, WPARAM wp, LPARAM lp) {
  auto old = reinterpret_cast<WNDPROC>(GetPropA(e, kEditProp));
  HWND h = GetParent(e);
  Combo* c = state<Combo>(h);
  if (c) {
    if (msg == WM_GETDLGCODE) {
      LRESULT code = CallWindowProcA(old, e, msg, wp, lp);
      // Asks for Enter and Escape while the list is down; a dialog would otherwise act on them
      // itself and the list would not close.
      return c->dropped ? code | DLGC_WANTALLKEYS : code;
    }
    if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && kind(h) != CBS_SIMPLE &&
        (wp == VK_UP || wp == VK_DOWN || wp == VK_F4 || wp == VK_RETURN || wp == VK_ESCAPE || wp == VK_PRIOR ||
         wp == VK_NEXT))
      if (combo_key(h, c, wp, msg == WM_SYSKEYDOWN)) return 0;
  }
  return CallWindowProcA(old, e, msg, wp, lp);
}

void paint(HWND h, Combo* c, HDC dc) {
  RECT r;
  GetClientRect(h, &r);
  r.bottom = std::min<LONG>(r.bottom, c->field_h);
  fill(dc, r, GetSysColor(COLOR_BTNFACE));
  if (kind(h) == CBS_SIMPLE) {
    sunken_edge(dc, r);
    return;
  }
  sunken_edge(dc, r);
  RECT in = r;
  InflateRect(&in, -2, -2);
  bool enabled = IsWindowEnabled(h);
  if (kind(h) == CBS_DROPDOWNLIST) {
    HBRUSH br = ctl_color(h, dc, WM_CTLCOLORLISTBOX);
    // Read after ctl_color, so a text colour set in the DC by then is kept for enabled text that
    // is not highlighted.
    COLORREF fg = GetTextColor(dc);
    FillRect(dc, &in, br);
    RECT t = in;
    t.right = button_rect(h).left - 1;
    int sel = static_cast<int>(list(c, LB_GETCURSEL));
    std::string text = sel >= 0 ? item_text(c, sel) : "";
    HGDIOBJ old = SelectObject(dc, font_or_default(c->font));
    SetBkMode(dc, TRANSPARENT);
    // While the list is down it shows the selection itself, so the field drops its highlight.
    bool hilite = c->focused && !c->dropped;
    RECT f{t.left + 1, t.top + 1, t.right - 1, t.bottom - 1};
    if (hilite) fill(dc, f, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, !enabled ? GetSysColor(COLOR_GRAYTEXT) : hilite ? GetSysColor(COLOR_HIGHLIGHTTEXT) : fg);
    RECT tt = f;
    tt.left += 2;
    DrawTextA(dc, text.c_str(), -1, &tt, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (hilite) focus_rect(dc, f);
    SelectObject(dc, old);
  }
  RECT b = button_rect(h);
  fill(dc, b, GetSysColor(COLOR_BTNFACE));
  button_edge(dc, b, c->dropped, false);
  // The arrow: a small triangle pointing down.
  int cx = (b.left + b.right) / 2 + (c->dropped ? 1 : 0), cy = (b.top + b.bottom) / 2 - 1 + (c->dropped ? 1 : 0);
  COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  // Rows of 7, 5, 3 and 1 pixels centred on cx: i = 0 covers cx - 3 to cx + 3, and i = 3 just cx.
  for (int i = 0; i < 4; ++i) fill(dc, RECT{cx - 3 + i, cy + i - 1, cx + 4 - i, cy + i}, ink);
}

void create(HWND h, Combo* c, const CREATESTRUCTA* cs) {
  c->field_h = field_height(nullptr);
  UINT k = cs->style & 3;
  if (k != CBS_DROPDOWNLIST) {
    DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ((cs->style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0);
    c->edit = CreateWindowExA(0, "EDIT", cs->lpszName ? cs->lpszName : "", es, 3, 3, 10, 10, h,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(kEditId)), cs->hInstance, nullptr);
    if (c->edit) {
      SetPropA(c->edit, kEditProp,
               reinterpret_cast<HANDLE>(SetWindowLongPtrA(c->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(edit_hook))));
    }
  }
  // The combo box sizes its list itself.
  DWORD ls = WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | ((cs->style & CBS_SORT) ? LBS_SORT : 0);
  if (k == CBS_SIMPLE) {
    c->list = CreateWindowExA(0, "LISTBOX", "", ls | WS_CHILD | WS_VISIBLE | WS_BORDER, 0, c->field_h, cs->cx,
                              std::max(0, cs->cy - c->field_h), h,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(kListId)), cs->hInstance, nullptr);
  } else {
    c->list_h = std::max(cs->cy - c->field_h, 0);
    // A popup is not clipped to the parent, so the list can reach outside the dialog. It starts
    // hidden, and drop gives it its place and size.
    c->list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "LISTBOX", "", ls | WS_POPUP | WS_BORDER, 0, 0, 10,
                              10, GetAncestor(cs->hwndParent, GA_ROOT), nullptr, cs->hInstance, nullptr);
  }
  if (c->list) SendMessageA(c->list, kListSetCombo, reinterpret_cast<WPARAM>(h), 0);
}

void layout(HWND h, Combo* c) {
  RECT r;
  GetClientRect(h, &r);
  if (c->edit) {
    // The edit ends just before the arrow button: with a client width of 120 and the button at
    // 102, it is 101 - 3 = 98 wide.
    int right = kind(h) == CBS_SIMPLE ? r.right - 3 : button_rect(h).left - 1;
    MoveWindow(c->edit, 3, 3, std::max(1, right - 3), std::max(1, c->field_h - 6), TRUE);
  }
  if (kind(h) == CBS_SIMPLE && c->list) MoveWindow(c->list, 0, c->field_h, r.right, std::max<LONG>(0, r.bottom - c->field_h), TRUE);
}

}  // namespace

LRESULT CALLBACK combo_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCDESTROY) {
    // The popup list is not a child of this window, so it is destroyed here; a simple list is a
    // child and goes with it. This comes before lifetime because the handle is in the state.
    if (Combo* c = state<Combo>(h); c && c->list && kind(h) != CBS_SIMPLE) DestroyWindow(c->list);
  }
  if (msg == WM_NCCREATE) {
    // The bars belong to the list; the field clips its edit.
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
    cs->style = (cs->style & ~(WS_VSCROLL | WS_HSCROLL | WS_BORDER)) | WS_CLIPCHILDREN;
    SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(cs->style));
  }
  if (lifetime<Combo>(h, msg)) return DefWindowProcA(h, msg, wp, lp);
  Combo* c = state<Combo>(h);
  if (!c) return DefWindowProcA(h, msg, wp, lp);
  // Creation sends messages before WM_CREATE has made the list. With those sent to the default,
  // the cases below can use c->list without a test.
  if (!c->list && msg != WM_CREATE) return DefWindowProcA(h, msg, wp, lp);
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      create(h, c, cs);
      if (!c->list) return -1;
      // The window is the field; the height given was the dropped extent.
      if (kind(h) != CBS_SIMPLE) SetWindowPos(h, nullptr, 0, 0, cs->cx, c->field_h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      layout(h, c);
      return 0;
    }
    case WM_SIZE: layout(h, c); return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      if (c->dropped) code |= DLGC_WANTALLKEYS;
      if (c->edit) code |= DLGC_HASSETSEL;
      return code;
    }
    case WM_SETFONT:
      c->font = reinterpret_cast<HFONT>(wp);
      c->field_h = field_height(c->font);
      if (c->edit) SendMessageA(c->edit, WM_SETFONT, wp, lp);
      list(c, WM_SETFONT, wp, lp);
      if (kind(h) != CBS_SIMPLE) {
        RECT r;
        GetWindowRect(h, &r);
        SetWindowPos(h, nullptr, 0, 0, r.right - r.left, c->field_h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      layout(h, c);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(c->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paint_with(h, c, paint);
    case WM_ENABLE:
      if (c->edit) EnableWindow(c->edit, static_cast<BOOL>(wp));
      EnableWindow(c->list, static_cast<BOOL>(wp));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      // The edit takes the focus, and its EN_SETFOCUS produces CBN_SETFOCUS, so nothing is sent
      // from here.
      if (c->edit) {
        SetFocus(c->edit);
        return 0;
      }
      c->focused = true;
      InvalidateRect(h, nullptr, TRUE);
      notify(h, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (c->edit) return 0;
      c->focused = false;
      close_up(h, c, false);
      InvalidateRect(h, nullptr, TRUE);
      notify(h, CBN_KILLFOCUS);
      return 0;
    case WM_COMMAND:
      // The second test matters when there is no edit: a command with lp 0 would otherwise match
      // the null handle.
      if (reinterpret_cast<HWND>(lp) == c->edit && c->edit) {
        switch (HIWORD(wp)) {
          case EN_CHANGE: notify(h, CBN_EDITCHANGE); break;
          case EN_UPDATE: notify(h, CBN_EDITUPDATE); break;
          case EN_SETFOCUS: c->focused = true; notify(h, CBN_SETFOCUS); break;
          case EN_KILLFOCUS:
            c->focused = false;
            close_up(h, c, false);
            notify(h, CBN_KILLFOCUS);
            break;
          default: break;
        }
      } else if (reinterpret_cast<HWND>(lp) == c->list && HIWORD(wp) == LBN_SELCHANGE && kind(h) == CBS_SIMPLE) {
        sync_field(h, c);
        notify(h, CBN_SELCHANGE);
      } else if (reinterpret_cast<HWND>(lp) == c->list && HIWORD(wp) == LBN_DBLCLK) {
        notify(h, CBN_DBLCLK);
      }
      return 0;
    case kComboListNotify:
      if (wp == kComboListPicked) {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        RECT lr;
        GetClientRect(c->list, &lr);
        bool inside = PtInRect(&lr, p);
        // The release of the press that opened the list often falls on the field and must not
        // close it. If it falls inside the list, the item is taken in one drag. After that, inside
        // accepts and outside cancels.
        if (c->just_dropped) {
          c->just_dropped = false;
          if (!inside) return 0;  // the press that opened it ends
        }
        close_up(h, c, inside);
      } else if (wp == LBN_SELCHANGE && kind(h) == CBS_SIMPLE) {
        sync_field(h, c);
        notify(h, CBN_SELCHANGE);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!c->edit) SetFocus(h);
      if (c->dropped) {
        close_up(h, c, true);
        return 0;
      }
      RECT b = button_rect(h);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // In a drop-down list the whole field opens it; with an edit, just the arrow button does.
      if (kind(h) == CBS_DROPDOWNLIST || PtInRect(&b, p)) {
        c->just_dropped = true;
        drop(h, c);
      }
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (combo_key(h, c, wp, msg == WM_SYSKEYDOWN)) return 0;
      break;
    case WM_CHAR:
      if (!c->edit && static_cast<unsigned char>(wp) >= 32) {
        char s[2] = {static_cast<char>(wp), 0};
        int sel = static_cast<int>(list(c, LB_GETCURSEL));
        // The search starts after the current item, so the same key pressed again goes to the next
        // match.
        LRESULT i = list(c, LB_FINDSTRING, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(s));
        if (i != LB_ERR && i != sel) {
          list(c, LB_SETCURSEL, static_cast<WPARAM>(i));
          if (!c->dropped) {
            sync_field(h, c);
            notify(h, CBN_SELCHANGE);
          }
        }
      }
      return 0;
    case WM_SETTEXT:
      if (c->edit) return SendMessageA(c->edit, WM_SETTEXT, wp, lp);
      {
        // Without an edit the text has to be that of an item, so setting it selects the exact
        // match. The parent is not notified.
        LRESULT i = list(c, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lp);
        if (i == LB_ERR) return CB_ERR;
        list(c, LB_SETCURSEL, static_cast<WPARAM>(i));
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      if (c->edit) return SendMessageA(c->edit, msg, wp, lp);
      int sel = static_cast<int>(list(c, LB_GETCURSEL));
      std::string t = sel >= 0 ? item_text(c, sel) : "";
      if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(t.size());
      if (!wp || !lp) return 0;
      // Leaves room for the terminating zero: 6 characters into a buffer of 4 copies 3 and returns
      // 3. The test above keeps wp - 1 from wrapping at 0.
      size_t k = std::min(t.size(), static_cast<size_t>(wp) - 1);
      t.copy(reinterpret_cast<char*>(lp), k);
      reinterpret_cast<char*>(lp)[k] = 0;
      return static_cast<LRESULT>(k);
    }
    case EM_SETSEL: return c->edit ? SendMessageA(c->edit, EM_SETSEL, wp, lp) : 0;
    case CB_ADDSTRING: return list(c, LB_ADDSTRING, wp, lp);
    case CB_INSERTSTRING: return list(c, LB_INSERTSTRING, wp, lp);
    case CB_DELETESTRING: {
      LRESULT r = list(c, LB_DELETESTRING, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case CB_RESETCONTENT:
      list(c, LB_RESETCONTENT);
      if (c->edit) SetWindowTextA(c->edit, "");
      InvalidateRect(h, nullptr, TRUE);
      return CB_OKAY;
    case CB_GETCOUNT: return list(c, LB_GETCOUNT);
    case CB_GETCURSEL: return list(c, LB_GETCURSEL);
    case CB_SETCURSEL: {
      // A selection set by the program updates the field without sending CBN_SELCHANGE from here.
      LRESULT r = list(c, LB_SETCURSEL, wp);
      sync_field(h, c);
      return r;
    }
    case CB_GETLBTEXT: return list(c, LB_GETTEXT, wp, lp);
    case CB_GETLBTEXTLEN: return list(c, LB_GETTEXTLEN, wp);
    case CB_GETITEMDATA: return list(c, LB_GETITEMDATA, wp);
    case CB_SETITEMDATA: return list(c, LB_SETITEMDATA, wp, lp);
    case CB_FINDSTRING: return list(c, LB_FINDSTRING, wp, lp);
    case CB_FINDSTRINGEXACT: return list(c, LB_FINDSTRINGEXACT, wp, lp);
    case CB_SELECTSTRING: {
      LRESULT i = list(c, LB_FINDSTRING, wp, lp);
      if (i == LB_ERR) return CB_ERR;
      list(c, LB_SETCURSEL, static_cast<WPARAM>(i));
      sync_field(h, c);
      return i;
    }
    case CB_LIMITTEXT: return c->edit ? SendMessageA(c->edit, EM_LIMITTEXT, wp, 0), TRUE : TRUE;
    case CB_GETEDITSEL: return c->edit ? SendMessageA(c->edit, EM_GETSEL, wp, lp) : CB_ERR;
    case CB_SETEDITSEL:
      if (!c->edit) return CB_ERR;
      // The SHORT casts keep the sign: a high word of 0xFFFF becomes -1, so lp 0xFFFF0000 selects
      // from 0 to the end.
      SendMessageA(c->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lp))),
                   static_cast<LPARAM>(static_cast<SHORT>(HIWORD(lp))));
      return TRUE;
    case CB_SHOWDROPDOWN:
      if (wp) drop(h, c); else close_up(h, c, true);
      return TRUE;
    case CB_GETDROPPEDSTATE: return c->dropped;
    case CB_GETDROPPEDCONTROLRECT:
      if (lp) *reinterpret_cast<RECT*>(lp) = dropped_rect(h, c);
      return TRUE;
    // Item -1 stands for the field; other values give the height of a list row.
    case CB_GETITEMHEIGHT: return static_cast<int>(wp) == -1 ? c->field_h : list(c, LB_GETITEMHEIGHT);
    case CB_SETITEMHEIGHT: return list(c, LB_SETITEMHEIGHT, 0, lp);
    default: break;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace plat::ctl
