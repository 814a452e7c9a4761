// LISTBOX: strings with item data, sorted or not, single or multiple
// selection, scrolling, keyboard and mouse, LBN_ notifications. A combo
// box's drop-down list is one of these too.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "user/controls/controls.h"
#include "user/controls/draw.h"
#include "user/controls/listbox.h"

namespace plat::ctl {
namespace {

struct Item {
  std::string text;
  ULONG_PTR data = 0;
  bool sel = false;
};

struct ListBox {
  HFONT font = nullptr;
  std::vector<Item> items;
  int cur = -1;    // single selection: the selected item; multiple: the caret
  int anchor = -1;
  int top = 0;
  int item_h = 13;
  bool focused = false;
  bool tracking = false;
  HWND combo = nullptr;  // the combo box this list drops down for
  bool vbar = false;     // made with WS_VSCROLL (the style bit goes while the bar is hidden)
  bool fitting = false;  // shrinking itself to whole items
};

DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }
bool multiple(HWND h) { return style_of(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }
int count(const ListBox* l) { return static_cast<int>(l->items.size()); }

void measure(HWND h, ListBox* l) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, font_or_default(l->font));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  l->item_h = std::max<int>(1, tm.tmHeight);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
}

int page(HWND h, const ListBox* l) {
  RECT c;
  GetClientRect(h, &c);
  return std::max(1, static_cast<int>((c.bottom - c.top) / l->item_h));
}

// Without LBS_NOINTEGRALHEIGHT the box shows no partial last item: it
// shrinks to a whole number of items.
void fit_height(HWND h, ListBox* l) {
  if (l->fitting || l->combo || (style_of(h) & LBS_NOINTEGRALHEIGHT)) return;
  RECT c, wr;
  GetClientRect(h, &c);
  const int extra = c.bottom % l->item_h;
  if (extra == 0 || c.bottom < l->item_h) return;
  GetWindowRect(h, &wr);
  l->fitting = true;
  SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top - extra,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  l->fitting = false;
}

void update_bar(HWND h, ListBox* l) {
  if (!l->vbar) return;
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | ((style_of(h) & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0u),
                0, std::max(0, count(l) - 1), static_cast<UINT>(page(h, l)), l->top, 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

void redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

void set_top(HWND h, ListBox* l, int top) {
  top = std::clamp(top, 0, std::max(0, count(l) - page(h, l)));
  if (top == l->top) return;
  l->top = top;
  update_bar(h, l);
  redraw(h);
}

void show_item(HWND h, ListBox* l, int i) {
  if (i < 0) return;
  if (i < l->top)
    set_top(h, l, i);
  else if (i >= l->top + page(h, l))
    set_top(h, l, i - page(h, l) + 1);
}

void tell(HWND h, ListBox* l, int code) {
  if (l->combo) {
    SendMessageA(l->combo, kComboListNotify, static_cast<WPARAM>(code), 0);
    return;
  }
  if (style_of(h) & LBS_NOTIFY) notify(h, code);
}

int insert_at(HWND h, ListBox* l, int at, const char* text, bool sorted) {
  Item it;
  it.text = text ? text : "";
  if (sorted) {
    at = 0;
    while (at < count(l) && strcasecmp(l->items[static_cast<size_t>(at)].text.c_str(), it.text.c_str()) <= 0) ++at;
  } else if (at < 0 || at > count(l)) {
    at = count(l);
  }
  l->items.insert(l->items.begin() + at, it);
  if (l->cur >= at) ++l->cur;
  update_bar(h, l);
  redraw(h);
  return at;
}

int find(const ListBox* l, int after, const char* s, bool exact) {
  if (!s) return LB_ERR;
  size_t n = std::strlen(s);
  int c = count(l);
  if (c == 0) return LB_ERR;
  int start = after < -1 || after >= c ? -1 : after;
  for (int k = 1; k <= c; ++k) {
    int i = (start + k) % c;
    const std::string& t = l->items[static_cast<size_t>(i)].text;
    if (exact ? strcasecmp(t.c_str(), s) == 0 : strncasecmp(t.c_str(), s, n) == 0) return i;
  }
  return LB_ERR;
}

void select_single(HWND h, ListBox* l, int i) {
  l->cur = i;
  show_item(h, l, i);
  redraw(h);
}

// The user picked an item (mouse or key).
void user_select(HWND h, ListBox* l, int i, bool toggle) {
  if (i < 0 || i >= count(l)) return;
  if (multiple(h)) {
    if (toggle || (style_of(h) & LBS_MULTIPLESEL))
      l->items[static_cast<size_t>(i)].sel = !l->items[static_cast<size_t>(i)].sel;
    else {
      for (auto& it : l->items) it.sel = false;
      l->items[static_cast<size_t>(i)].sel = true;
    }
    l->cur = i;
    show_item(h, l, i);
    redraw(h);
    tell(h, l, LBN_SELCHANGE);
    return;
  }
  if (l->cur == i) return;
  select_single(h, l, i);
  tell(h, l, LBN_SELCHANGE);
}

int item_at(HWND h, ListBox* l, int y) {
  (void)h;
  int i = l->top + (y >= 0 ? y / l->item_h : -1);
  return i;
}

void paint(HWND h, ListBox* l, HDC dc) {
  RECT c;
  GetClientRect(h, &c);
  HBRUSH br = ctl_color(h, dc, WM_CTLCOLORLISTBOX);
  COLORREF fg = GetTextColor(dc);
  FillRect(dc, &c, br);
  HGDIOBJ old = SelectObject(dc, font_or_default(l->font));
  SetBkMode(dc, TRANSPARENT);
  bool enabled = IsWindowEnabled(h);
  for (int i = l->top, y = 0; i < count(l) && y < c.bottom; ++i, y += l->item_h) {
    const Item& it = l->items[static_cast<size_t>(i)];
    RECT r{c.left, y, c.right, y + l->item_h};
    bool sel = multiple(h) ? it.sel : i == l->cur;
    if (sel) fill(dc, r, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, !enabled ? GetSysColor(COLOR_GRAYTEXT) : sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : fg);
    RECT t = r;
    t.left += 2;
    UINT fmt = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | ((style_of(h) & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0u);
    DrawTextA(dc, it.text.c_str(), -1, &t, fmt);
    if (l->focused && i == l->cur && !l->combo) focus_rect(dc, r);
  }
  SelectObject(dc, old);
}

void key(HWND h, ListBox* l, WPARAM vk) {
  int c = count(l);
  if (!c) return;
  int at = l->cur < 0 ? 0 : l->cur, to = at;
  switch (vk) {
    case VK_UP: case VK_LEFT: to = at - 1; break;
    case VK_DOWN: case VK_RIGHT: to = l->cur < 0 ? 0 : at + 1; break;
    case VK_PRIOR: to = at - page(h, l) + 1; break;
    case VK_NEXT: to = at + page(h, l) - 1; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = c - 1; break;
    case VK_SPACE:
      if (multiple(h)) user_select(h, l, at, true);
      return;
    default: return;
  }
  to = std::clamp(to, 0, c - 1);
  if (multiple(h) && (style_of(h) & LBS_MULTIPLESEL)) {
    l->cur = to;
    show_item(h, l, to);
    redraw(h);
    return;
  }
  user_select(h, l, to, false);
}

}  // namespace

LRESULT CALLBACK listbox_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (lifetime<ListBox>(h, msg)) {
    if (msg == WM_NCCREATE) {
      measure(h, state<ListBox>(h));
      state<ListBox>(h)->vbar = reinterpret_cast<CREATESTRUCTA*>(lp)->style & WS_VSCROLL;
    }
    return DefWindowProcA(h, msg, wp, lp);
  }
  ListBox* l = state<ListBox>(h);
  if (!l) return DefWindowProcA(h, msg, wp, lp);
  bool sorted = style_of(h) & LBS_SORT;
  int c = count(l);
  auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < c; };
  switch (msg) {
    case WM_CREATE:
      fit_height(h, l);
      update_bar(h, l);
      return 0;
    case WM_SIZE:
      fit_height(h, l);
      update_bar(h, l);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      l->font = reinterpret_cast<HFONT>(wp);
      measure(h, l);
      fit_height(h, l);
      update_bar(h, l);
      if (lp) redraw(h);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(l->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paint_with(h, l, paint);
    case WM_ENABLE: redraw(h); return 0;
    case WM_SETFOCUS:
      l->focused = true;
      redraw(h);
      tell(h, l, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      l->focused = false;
      redraw(h);
      tell(h, l, LBN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN: key(h, l, wp); return 0;
    case WM_CHAR: {
      char s[2] = {static_cast<char>(wp), 0};
      if (static_cast<unsigned char>(wp) < 32) return 0;
      int i = find(l, l->cur, s, false);
      if (i != LB_ERR) user_select(h, l, i, false);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (l->combo) {
        RECT cr;
        GetClientRect(h, &cr);
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        int i = item_at(h, l, p.y);
        if (!PtInRect(&cr, p))
          SendMessageA(l->combo, kComboListNotify, kComboListPicked, lp);
        else if (i >= 0 && i < c)
          select_single(h, l, i);
        return 0;
      }
      SetFocus(h);
      int i = item_at(h, l, GET_Y_LPARAM(lp));
      if (i >= 0 && i < c) user_select(h, l, i, (wp & MK_CONTROL) != 0);
      l->tracking = true;
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE:
      if ((l->tracking || l->combo) && !multiple(h)) {
        RECT cr;
        GetClientRect(h, &cr);
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (PtInRect(&cr, p)) {
          int i = item_at(h, l, p.y);
          if (i >= 0 && i < c && i != l->cur) {
            if (l->combo)
              select_single(h, l, i);
            else
              user_select(h, l, i, false);
          }
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (l->tracking) {
        l->tracking = false;
        ReleaseCapture();
      }
      if (l->combo) SendMessageA(l->combo, kComboListNotify, kComboListPicked, lp);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (!l->combo) tell(h, l, LBN_DBLCLK);
      return 0;
    case WM_CAPTURECHANGED: l->tracking = false; return 0;
    case WM_VSCROLL:
      switch (LOWORD(wp)) {
        case SB_LINEUP: set_top(h, l, l->top - 1); break;
        case SB_LINEDOWN: set_top(h, l, l->top + 1); break;
        case SB_PAGEUP: set_top(h, l, l->top - page(h, l)); break;
        case SB_PAGEDOWN: set_top(h, l, l->top + page(h, l)); break;
        case SB_TOP: set_top(h, l, 0); break;
        case SB_BOTTOM: set_top(h, l, c); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
          SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
          GetScrollInfo(h, SB_VERT, &si);
          set_top(h, l, si.nTrackPos);
          break;
        }
        default: break;
      }
      return 0;
    case LB_ADDSTRING: return insert_at(h, l, -1, reinterpret_cast<const char*>(lp), sorted);
    case LB_INSERTSTRING: return insert_at(h, l, static_cast<int>(wp), reinterpret_cast<const char*>(lp), false);
    case LB_DELETESTRING: {
      if (!valid(wp)) return LB_ERR;
      int i = static_cast<int>(wp);
      l->items.erase(l->items.begin() + i);
      if (l->cur == i)
        l->cur = -1;
      else if (l->cur > i)
        --l->cur;
      set_top(h, l, l->top);
      update_bar(h, l);
      redraw(h);
      return count(l);
    }
    case LB_RESETCONTENT:
      l->items.clear();
      l->cur = -1;
      l->top = 0;
      update_bar(h, l);
      redraw(h);
      return 0;
    case LB_GETCOUNT: return c;
    case LB_GETCURSEL: return multiple(h) ? l->cur : l->cur;
    case LB_SETCURSEL:
      if (multiple(h)) return LB_ERR;
      if (static_cast<int>(wp) == -1) {
        select_single(h, l, -1);
        return LB_ERR;
      }
      if (!valid(wp)) return LB_ERR;
      select_single(h, l, static_cast<int>(wp));
      return static_cast<int>(wp);
    case LB_GETTEXT: {
      if (!valid(wp) || !lp) return LB_ERR;
      const std::string& t = l->items[wp].text;
      std::memcpy(reinterpret_cast<char*>(lp), t.c_str(), t.size() + 1);
      return static_cast<LRESULT>(t.size());
    }
    case LB_GETTEXTLEN: return valid(wp) ? static_cast<LRESULT>(l->items[wp].text.size()) : LB_ERR;
    case LB_GETITEMDATA: return valid(wp) ? static_cast<LRESULT>(l->items[wp].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid(wp)) return LB_ERR;
      l->items[wp].data = static_cast<ULONG_PTR>(lp);
      return TRUE;
    case LB_FINDSTRING: return find(l, static_cast<int>(wp), reinterpret_cast<const char*>(lp), false);
    case LB_FINDSTRINGEXACT: return find(l, static_cast<int>(wp), reinterpret_cast<const char*>(lp), true);
    case LB_SELECTSTRING: {
      int i = find(l, static_cast<int>(wp), reinterpret_cast<const char*>(lp), false);
      if (i == LB_ERR) return LB_ERR;
      if (multiple(h))
        l->items[static_cast<size_t>(i)].sel = true;
      else
        select_single(h, l, i);
      return i;
    }
    case LB_GETTOPINDEX: return l->top;
    case LB_SETTOPINDEX:
      if (!valid(wp) && c) return LB_ERR;
      set_top(h, l, static_cast<int>(wp));
      return 0;
    case LB_GETITEMHEIGHT: return l->item_h;
    case LB_SETITEMHEIGHT:
      if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return LB_ERR;
      l->item_h = LOWORD(lp);
      fit_height(h, l);
      update_bar(h, l);
      redraw(h);
      return 0;
    case LB_GETITEMRECT: {
      if (!valid(wp) || !lp) return LB_ERR;
      RECT cr;
      GetClientRect(h, &cr);
      int y = (static_cast<int>(wp) - l->top) * l->item_h;
      *reinterpret_cast<RECT*>(lp) = RECT{cr.left, y, cr.right, y + l->item_h};
      return 0;
    }
    case LB_ITEMFROMPOINT: {
      int i = item_at(h, l, GET_Y_LPARAM(lp));
      bool outside = i < 0 || i >= c;
      return MAKELRESULT(std::clamp(i, 0, std::max(0, c - 1)), outside ? 1 : 0);
    }
    case LB_SETSEL: {
      if (!multiple(h)) return LB_ERR;
      if (static_cast<int>(lp) == -1) {
        for (auto& it : l->items) it.sel = wp != 0;
      } else {
        if (static_cast<int>(lp) < 0 || static_cast<int>(lp) >= c) return LB_ERR;
        l->items[static_cast<size_t>(lp)].sel = wp != 0;
      }
      redraw(h);
      return 0;
    }
    case LB_GETSEL:
      if (!valid(wp)) return LB_ERR;
      return multiple(h) ? l->items[wp].sel : static_cast<int>(wp) == l->cur;
    case LB_GETSELCOUNT: {
      if (!multiple(h)) return LB_ERR;
      return std::count_if(l->items.begin(), l->items.end(), [](const Item& it) { return it.sel; });
    }
    case LB_GETSELITEMS: {
      if (!multiple(h) || !lp) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lp);
      int n = 0;
      for (int i = 0; i < c && n < static_cast<int>(wp); ++i)
        if (l->items[static_cast<size_t>(i)].sel) out[n++] = i;
      return n;
    }
    case LB_SETCARETINDEX:
      if (!valid(wp)) return LB_ERR;
      l->cur = static_cast<int>(wp);
      show_item(h, l, l->cur);
      redraw(h);
      return 0;
    case LB_GETCARETINDEX: return l->cur;
    case kListSetCombo: l->combo = reinterpret_cast<HWND>(wp); return 0;
    default: break;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace plat::ctl
