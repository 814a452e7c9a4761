// Popup menus and the menu bar: drawing, and the modal loop that tracks the
// mouse and the keys through them (TrackPopupMenu, the bar's Alt, F10,
// mnemonics and clicks).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "user/controls/draw.h"
#include "user/classes.h"
#include "user/dialog_script.h"
#include "user/menu.h"
#include "user/menu_track.h"
#include "user/nclayout.h"
#include "user/wm.h"

namespace plat::menu {
namespace {

const char kPopupClass[] = "#32768";
constexpr int kCheckW = 18, kArrowW = 16, kGapW = 12, kSepH = 8, kBarPad = 7;

// The menu font; a menu's default item is drawn bold.
HFONT menu_font(bool bold = false) {
  static HFONT f = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, VARIABLE_PITCH | FF_SWISS,
                               "MS Sans Serif");
  static HFONT b = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, VARIABLE_PITCH | FF_SWISS,
                               "MS Sans Serif");
  return bold ? b : f;
}

// Widths of the menu font's characters, measured once on a memory DC (the
// bar's height is asked for under the window manager's lock).
struct Metrics {
  int w[256] = {};
  int h = 13;
};
const Metrics& metrics(bool bold = false) {
  static Metrics m[2];
  static std::once_flag once;
  std::call_once(once, [] {
    HDC dc = CreateCompatibleDC(nullptr);
    for (int b = 0; b < 2; ++b) {
      HGDIOBJ old = SelectObject(dc, menu_font(b));
      GetCharWidth32A(dc, 0, 255, m[b].w);
      TEXTMETRICA tm{};
      GetTextMetricsA(dc, &tm);
      m[b].h = tm.tmHeight;
      SelectObject(dc, old);
    }
    DeleteDC(dc);
  });
  return m[bold];
}

// Text width without the mnemonic marks.
int text_w(const std::string& s, bool bold = false) {
  int w = 0;
  const Metrics& m = metrics(bold);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      ++i;
      if (s[i] != '&') {
        w += m.w[static_cast<unsigned char>(s[i])];
        continue;
      }
    }
    w += m.w[static_cast<unsigned char>(s[i])];
  }
  return w;
}

int mnemonic(const std::string& s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '&') continue;
    if (s[i + 1] == '&') {
      ++i;
      continue;
    }
    return std::tolower(static_cast<unsigned char>(s[i + 1]));
  }
  return 0;
}

bool selectable(const Item& it) { return !(it.flags & MF_SEPARATOR); }
bool usable(const Item& it) { return selectable(it) && !(it.flags & (MF_GRAYED | MF_DISABLED)); }

// ---- The bar -------------------------------------------------------------------------
struct BarCell {
  RECT r;  // relative to the bar's top-left
};

std::vector<BarCell> bar_cells(const std::vector<Item>& items, int width) {
  std::vector<BarCell> out;
  int row_h = GetSystemMetrics(SM_CYMENU);
  int x = 0, y = 0;
  for (auto& it : items) {
    int w = text_w(it.text) + 2 * kBarPad;
    if (x > 0 && (x + w > width || (it.flags & (MF_MENUBREAK | MF_MENUBARBREAK)))) {
      x = 0;
      y += row_h;
    }
    out.push_back(BarCell{RECT{x, y, x + w, y + row_h}});
    x += w;
  }
  return out;
}

int bar_height(HWND, HMENU menu, int width) {
  auto items = items_of(menu);
  int row_h = GetSystemMetrics(SM_CYMENU);
  if (items.empty()) return row_h;
  auto cells = bar_cells(items, std::max(1, width - 2 * GetSystemMetrics(SM_CXFRAME)));
  return cells.back().r.bottom + 1;
}

void draw_item_text(HDC dc, const std::string& text, RECT r, UINT fmt, COLORREF colour, bool grey) {
  SetBkMode(dc, TRANSPARENT);
  if (grey) {
    RECT s = r;
    OffsetRect(&s, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextA(dc, text.c_str(), -1, &s, fmt);
    colour = GetSysColor(COLOR_GRAYTEXT);
  }
  SetTextColor(dc, colour);
  DrawTextA(dc, text.c_str(), -1, &r, fmt);
}

void bar_draw(HWND, HMENU menu, HDC dc, const RECT& bar) {
  auto items = items_of(menu);
  ctl::fill(dc, bar, GetSysColor(COLOR_MENU));
  HGDIOBJ old = SelectObject(dc, menu_font());
  auto cells = bar_cells(items, bar.right - bar.left);
  for (size_t i = 0; i < items.size(); ++i) {
    RECT r = cells[i].r;
    OffsetRect(&r, bar.left, bar.top);
    bool hot = items[i].flags & MF_HILITE;
    if (hot) ctl::fill(dc, r, GetSysColor(COLOR_HIGHLIGHT));
    draw_item_text(dc, items[i].text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                   GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT), !hot && !usable(items[i]));
  }
  SelectObject(dc, old);
}

// The bar's rectangle on the screen, or empty.
RECT bar_rect(HWND hwnd) {
  wm::Lock lock(wm::mu());
  wm::Window* w = wm::win(hwnd);
  if (!w) return RECT{};
  wm::NcLayout l = wm::nc_layout(w);
  POINT o = wm::window_origin(w);
  RECT r = l.menu;
  OffsetRect(&r, o.x, o.y);
  return r;
}

int bar_item_at(HWND hwnd, HMENU menu, POINT screen, RECT* cell) {
  RECT bar = bar_rect(hwnd);
  if (!PtInRect(&bar, screen)) return -1;
  auto items = items_of(menu);
  auto cells = bar_cells(items, bar.right - bar.left);
  for (size_t i = 0; i < cells.size(); ++i) {
    RECT r = cells[i].r;
    OffsetRect(&r, bar.left, bar.top);
    if (PtInRect(&r, screen)) {
      if (cell) *cell = r;
      return static_cast<int>(i);
    }
  }
  return -1;
}

RECT bar_cell(HWND hwnd, HMENU menu, int i) {
  RECT bar = bar_rect(hwnd);
  auto cells = bar_cells(items_of(menu), bar.right - bar.left);
  if (i < 0 || i >= static_cast<int>(cells.size())) return RECT{};
  RECT r = cells[static_cast<size_t>(i)].r;
  OffsetRect(&r, bar.left, bar.top);
  return r;
}

// ---- Popups --------------------------------------------------------------------------
struct Cell {
  RECT r;
  int column;
};

struct Level {
  HMENU menu = nullptr;
  HWND wnd = nullptr;
  std::vector<Item> items;
  std::vector<Cell> cells;
  SIZE size{};
  int sel = -1;
};

int item_h() { return std::max(metrics().h + 5, 17); }

void layout(Level& lv) {
  lv.cells.clear();
  int x = 2, y = 2, col_w = 0, col = 0, bottom = 0;
  std::vector<size_t> col_items;
  auto close_column = [&](int width) {
    for (size_t k : col_items) lv.cells[k].r.right = lv.cells[k].r.left + width;
  };
  for (size_t i = 0; i < lv.items.size(); ++i) {
    const Item& it = lv.items[i];
    if (i > 0 && (it.flags & (MF_MENUBREAK | MF_MENUBARBREAK))) {
      close_column(col_w);
      col_items.clear();
      x += col_w + ((it.flags & MF_MENUBARBREAK) ? 4 : 0);
      y = 2;
      col_w = 0;
      ++col;
    }
    int h = (it.flags & MF_SEPARATOR) ? kSepH : item_h();
    std::string left = it.text, right;
    size_t tab = left.find('\t');
    if (tab != std::string::npos) {
      right = left.substr(tab + 1);
      left.resize(tab);
    }
    const bool bold = it.flags & MF_DEFAULT;
    int w = kCheckW + text_w(left, bold) + (right.empty() ? 0 : kGapW + text_w(right, bold)) + kArrowW;
    col_w = std::max(col_w, w);
    lv.cells.push_back(Cell{RECT{x, y, x, y + h}, col});
    col_items.push_back(i);
    y += h;
    bottom = std::max(bottom, y);
  }
  close_column(col_w);
  lv.size = SIZE{x + col_w + 2, bottom + 2};
  if (lv.items.empty()) lv.size = SIZE{60, item_h() + 4};
}

void paint_level(HWND h, const Level& lv) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT c;
  GetClientRect(h, &c);
  ctl::fill(dc, c, GetSysColor(COLOR_MENU));
  ctl::button_edge(dc, c, false, false);
  HGDIOBJ old = SelectObject(dc, menu_font());
  for (size_t i = 0; i < lv.items.size(); ++i) {
    const Item& it = lv.items[i];
    RECT r = lv.cells[i].r;
    if (i > 0 && (it.flags & MF_MENUBARBREAK)) {
      ctl::fill(dc, RECT{r.left - 3, 2, r.left - 2, c.bottom - 2}, GetSysColor(COLOR_BTNSHADOW));
      ctl::fill(dc, RECT{r.left - 2, 2, r.left - 1, c.bottom - 2}, GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    if (it.flags & MF_SEPARATOR) {
      int y = (r.top + r.bottom) / 2 - 1;
      ctl::fill(dc, RECT{r.left + 1, y, r.right - 1, y + 1}, GetSysColor(COLOR_BTNSHADOW));
      ctl::fill(dc, RECT{r.left + 1, y + 1, r.right - 1, y + 2}, GetSysColor(COLOR_BTNHIGHLIGHT));
      continue;
    }
    bool hot = static_cast<int>(i) == lv.sel;
    if (hot) ctl::fill(dc, r, GetSysColor(COLOR_HIGHLIGHT));
    COLORREF ink = GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    bool grey = !usable(it);
    if (grey && hot) ink = GetSysColor(COLOR_GRAYTEXT);
    if (it.flags & MF_CHECKED) {
      int cx = r.left + 8, cy = (r.top + r.bottom) / 2;
      COLORREF ck = grey ? GetSysColor(COLOR_GRAYTEXT) : ink;
      if (it.flags & MFT_RADIOCHECK) {
        ctl::fill(dc, RECT{cx - 2, cy - 2, cx + 3, cy + 3}, ck);
      } else {
        for (int k = 0; k < 7; ++k) {
          int y = k < 3 ? cy - 1 + k : cy + 1 - (k - 2);
          ctl::fill(dc, RECT{cx - 3 + k, y, cx - 2 + k, y + 3}, ck);
        }
      }
    }
    std::string left = it.text, right;
    size_t tab = left.find('\t');
    if (tab != std::string::npos) {
      right = left.substr(tab + 1);
      left.resize(tab);
    }
    RECT t{r.left + kCheckW, r.top, r.right - kArrowW, r.bottom};
    SelectObject(dc, menu_font(it.flags & MF_DEFAULT));
    draw_item_text(dc, left, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE, ink, grey && !hot);
    if (!right.empty()) draw_item_text(dc, right, t, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, ink, grey && !hot);
    SelectObject(dc, menu_font());
    if (it.flags & MF_POPUP) {
      int ax = r.right - 10, ay = (r.top + r.bottom) / 2;
      for (int k = 0; k < 4; ++k) ctl::fill(dc, RECT{ax + k, ay - 3 + k, ax + k + 1, ay + 4 - k}, ink);
    }
  }
  SelectObject(dc, old);
  EndPaint(h, &ps);
}

LRESULT CALLBACK popup_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* lv = reinterpret_cast<Level*>(GetWindowLongPtrA(h, GWLP_USERDATA));
  switch (msg) {
    case WM_PAINT:
      if (lv) {
        paint_level(h, *lv);
        return 0;
      }
      break;
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    default: break;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

void register_popup_class() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_SAVEBITS | CS_DBLCLKS;
    wc.lpfnWndProc = popup_proc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kPopupClass;
    wm::register_system_class(&wc);
  });
}

struct Tracker {
  HWND owner = nullptr;
  UINT flags = 0;
  std::vector<Level*> levels;
  UINT chosen = 0;
  bool done = false;
  int bar_move = 0;       // -1 / +1: the bar's neighbour asked for by Left / Right
  HWND bar_window = nullptr;
  HMENU bar_menu = nullptr;
  int bar_index = -1;
  int bar_switch = -1;    // a bar item the mouse moved onto

  bool notify() const { return !(flags & TPM_NONOTIFY); }
};

void select(Tracker& t, Level& lv, int i) {
  if (lv.sel == i) return;
  lv.sel = i;
  InvalidateRect(lv.wnd, nullptr, TRUE);
  if (t.notify() && i >= 0) {
    const Item& it = lv.items[static_cast<size_t>(i)];
    UINT f = (it.flags & (MF_POPUP | MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR)) | MF_HILITE;
    UINT idpos = (it.flags & MF_POPUP) ? static_cast<UINT>(i) : it.id;
    SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(idpos, f), reinterpret_cast<LPARAM>(lv.menu));
  }
}

void open_level(Tracker& t, HMENU menu, POINT at, int pos_in_parent, const RECT* avoid) {
  if (t.notify())
    SendMessageA(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(pos_in_parent, FALSE));
  auto* lv = new Level;
  lv->menu = menu;
  lv->items = items_of(menu);
  layout(*lv);
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  int x = at.x, y = at.y;
  if (t.levels.empty()) {
    if (t.flags & TPM_RIGHTALIGN) x -= lv->size.cx;
    else if (t.flags & TPM_CENTERALIGN) x -= lv->size.cx / 2;
    if (t.flags & TPM_BOTTOMALIGN) y -= lv->size.cy;
    else if (t.flags & TPM_VCENTERALIGN) y -= lv->size.cy / 2;
  }
  if (x + lv->size.cx > sw) x = avoid ? avoid->left - lv->size.cx : sw - lv->size.cx;
  if (y + lv->size.cy > sh) y = sh - lv->size.cy;
  x = std::max(0, x);
  y = std::max(0, y);
  lv->wnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPopupClass, "", WS_POPUP, x, y, lv->size.cx,
                            lv->size.cy, t.owner, nullptr, nullptr, nullptr);
  SetWindowLongPtrA(lv->wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(lv));
  ShowWindow(lv->wnd, SW_SHOWNOACTIVATE);
  UpdateWindow(lv->wnd);
  t.levels.push_back(lv);
}

void close_from(Tracker& t, size_t depth) {
  while (t.levels.size() > depth) {
    Level* lv = t.levels.back();
    t.levels.pop_back();
    DestroyWindow(lv->wnd);
    delete lv;
  }
}

// Opens the submenu of the selected item of the deepest level.
void open_selected(Tracker& t, bool select_first) {
  Level& lv = *t.levels.back();
  if (lv.sel < 0) return;
  const Item& it = lv.items[static_cast<size_t>(lv.sel)];
  if (!(it.flags & MF_POPUP) || !usable(it)) return;
  RECT r = lv.cells[static_cast<size_t>(lv.sel)].r;
  MapWindowPoints(lv.wnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  open_level(t, it.sub, POINT{r.right - 2, r.top - 2}, lv.sel, &r);
  if (select_first) {
    Level& sub = *t.levels.back();
    for (size_t i = 0; i < sub.items.size(); ++i)
      if (selectable(sub.items[i])) {
        select(t, sub, static_cast<int>(i));
        break;
      }
  }
}

void choose(Tracker& t, Level& lv, int i) {
  const Item& it = lv.items[static_cast<size_t>(i)];
  if (!usable(it)) return;
  if (it.flags & MF_POPUP) {
    select(t, lv, i);
    open_selected(t, true);
    return;
  }
  t.chosen = it.id;
  t.done = true;
}

int next_selectable(const Level& lv, int from, int step) {
  int n = static_cast<int>(lv.items.size());
  if (!n) return -1;
  int i = from;
  for (int k = 0; k < n; ++k) {
    i = (i + step + n) % n;
    if (i < 0) i = n - 1;
    if (selectable(lv.items[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

void key(Tracker& t, WPARAM vk) {
  Level& lv = *t.levels.back();
  switch (vk) {
    case VK_UP: select(t, lv, next_selectable(lv, lv.sel < 0 ? 0 : lv.sel, -1)); break;
    case VK_DOWN: select(t, lv, next_selectable(lv, lv.sel, 1)); break;
    case VK_RIGHT:
      if (lv.sel >= 0 && (lv.items[static_cast<size_t>(lv.sel)].flags & MF_POPUP))
        open_selected(t, true);
      else if (t.bar_window) {
        t.bar_move = 1;
        t.done = true;
      }
      break;
    case VK_LEFT:
      if (t.levels.size() > 1)
        close_from(t, t.levels.size() - 1);
      else if (t.bar_window) {
        t.bar_move = -1;
        t.done = true;
      }
      break;
    case VK_RETURN:
      if (lv.sel >= 0) choose(t, lv, lv.sel);
      break;
    case VK_ESCAPE:
      if (t.levels.size() > 1)
        close_from(t, t.levels.size() - 1);
      else
        t.done = true;
      break;
    case VK_MENU:
    case VK_F10: t.done = true; break;
    default: break;
  }
}

void character(Tracker& t, int ch) {
  Level& lv = *t.levels.back();
  ch = std::tolower(ch);
  for (size_t i = 0; i < lv.items.size(); ++i)
    if (selectable(lv.items[i]) && mnemonic(lv.items[i].text) == ch) {
      select(t, lv, static_cast<int>(i));
      choose(t, lv, static_cast<int>(i));
      return;
    }
}

// The level and item under a screen point; false when outside every level.
bool hit(Tracker& t, POINT p, size_t* depth, int* item) {
  for (size_t d = t.levels.size(); d-- > 0;) {
    Level& lv = *t.levels[d];
    RECT w;
    GetWindowRect(lv.wnd, &w);
    if (!PtInRect(&w, p)) continue;
    *depth = d;
    *item = -1;
    POINT c = p;
    ScreenToClient(lv.wnd, &c);
    for (size_t i = 0; i < lv.cells.size(); ++i)
      if (PtInRect(&lv.cells[i].r, c) && selectable(lv.items[i])) *item = static_cast<int>(i);
    return true;
  }
  return false;
}

void mouse(Tracker& t, const MSG& m) {
  POINT p = m.pt;
  size_t depth = 0;
  int i = -1;
  bool inside = hit(t, p, &depth, &i);
  if (!inside) {
    if (m.message == WM_MOUSEMOVE && t.bar_window) {
      int b = bar_item_at(t.bar_window, t.bar_menu, p, nullptr);
      if (b >= 0 && b != t.bar_index) {
        t.bar_switch = b;
        t.done = true;
      }
      return;
    }
    if (m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_NCLBUTTONDOWN ||
        m.message == WM_NCRBUTTONDOWN) {
      // A press on the bar item that opened the menu closes it; elsewhere too.
      t.done = true;
    }
    return;
  }
  Level& lv = *t.levels[depth];
  if (m.message == WM_MOUSEMOVE) {
    if (i >= 0 && i != lv.sel) {
      close_from(t, depth + 1);
      select(t, lv, i);
      if (lv.items[static_cast<size_t>(i)].flags & MF_POPUP) open_selected(t, false);
    }
    return;
  }
  bool release = m.message == WM_LBUTTONUP || (m.message == WM_RBUTTONUP && (t.flags & TPM_RIGHTBUTTON));
  if (release && i >= 0) {
    close_from(t, depth + 1);
    choose(t, lv, i);
  }
}

bool is_mouse(UINT msg) {
  return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK);
}

// Runs the menu; the levels are closed on return.
void run(Tracker& t) {
  HWND capture = t.levels.front()->wnd;
  SetCapture(capture);
  for (Level* lv : t.levels) UpdateWindow(lv->wnd);  // the script sees the menu as drawn
  PopupSeen seen{t.levels.front()->menu, t.owner, t.levels.front()->wnd, t.levels.front()->items,
                 t.bar_window != nullptr};
  int answer = popup_menu_shown(seen);
  if (answer >= 0) {
    t.done = true;
    t.chosen = static_cast<UINT>(answer);
  }
  bool idle_told = false;
  while (!t.done && !t.levels.empty()) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!idle_told && t.notify())
        SendMessageA(t.owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(t.levels.back()->wnd));
      idle_told = true;
      if (!t.done) WaitMessage();
      continue;
    }
    idle_told = false;
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (is_mouse(m.message)) {
      if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP ||
          m.message == WM_RBUTTONDOWN || m.message == WM_RBUTTONUP || m.message == WM_NCLBUTTONDOWN ||
          m.message == WM_NCRBUTTONDOWN || m.message == WM_NCMOUSEMOVE)
        mouse(t, m);
      continue;
    }
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      key(t, m.wParam);
      if (m.wParam != VK_MENU && m.wParam != VK_F10) TranslateMessage(&m);
      continue;
    }
    if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
      character(t, static_cast<int>(m.wParam));
      continue;
    }
    if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
    if (GetCapture() != capture && !t.levels.empty()) capture = t.levels.front()->wnd, SetCapture(capture);
  }
  if (GetCapture() == capture) ReleaseCapture();
  close_from(t, 0);
  if (t.notify()) SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
}

}  // namespace

void track_bar(HWND hwnd, UINT cmd, LPARAM lp);

namespace {

thread_local bool skip_alt_up = false;  // Alt+letter used the Alt press already

// The system menu below its box; its command goes back as WM_SYSCOMMAND.
// The system menu's commands as the window's state allows them: Restore only
// for a minimised or maximised window, Move and Size not while maximised, the
// boxes the style has.
void enable_system_commands(HWND top, HMENU m) {
  const LONG style = GetWindowLongA(top, GWL_STYLE);
  const bool iconic = IsIconic(top), zoomed = IsZoomed(top);
  auto set = [&](UINT cmd, bool on) { EnableMenuItem(m, cmd, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
  set(SC_RESTORE, iconic || zoomed);
  set(SC_MOVE, !zoomed);
  set(SC_SIZE, !zoomed && !iconic && (style & WS_THICKFRAME));
  set(SC_MINIMIZE, !iconic && (style & WS_MINIMIZEBOX));
  set(SC_MAXIMIZE, !zoomed && (style & WS_MAXIMIZEBOX));
}

void system_menu(HWND hwnd) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  HMENU m = GetSystemMenu(top, FALSE);
  if (!m) return;
  enable_system_commands(top, m);
  RECT w;
  GetWindowRect(top, &w);
  UINT id = track_popup(m, TPM_RETURNCMD, POINT{w.left + 4, w.top + GetSystemMetrics(SM_CYCAPTION) + 4}, top);
  if (id) SendMessageA(top, WM_SYSCOMMAND, id, 0);
}

void pressed(HWND hwnd, int hit, POINT screen) {
  if (hit == HTSYSMENU) {
    system_menu(hwnd);
    return;
  }
  track_bar(hwnd, SC_MOUSEMENU, MAKELPARAM(screen.x, screen.y));
}

bool key_hook(HWND hwnd, UINT msg, WPARAM wp, LPARAM) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  if (msg == WM_SYSCHAR) {
    if (wp == ' ')
      system_menu(top);
    else if (GetMenu(top))
      track_bar(top, SC_KEYMENU, static_cast<LPARAM>(wp));
    else
      return false;
    // The Alt release still to come is part of this key, not a press of its own.
    skip_alt_up = GetKeyState(VK_MENU) < 0;
    return true;
  }
  if (msg == WM_SYSKEYUP && (wp == VK_MENU || wp == VK_F10)) {
    if (wp == VK_MENU && skip_alt_up) {
      skip_alt_up = false;
      return true;
    }
    if (!GetMenu(top)) return false;
    track_bar(top, SC_KEYMENU, 0);
    return true;
  }
  return false;
}

struct AtStart {
  AtStart() {
    wm::menu_bar_hooks.height = bar_height;
    wm::menu_bar_hooks.draw = bar_draw;
    wm::menu_bar_hooks.track = pressed;
    wm::menu_bar_hooks.key = key_hook;
  }
} at_start;
}  // namespace

UINT track_popup(HMENU menu, UINT flags, POINT at, HWND owner) {
  register_popup_class();
  if (!is_menu(menu) || !IsWindow(owner)) return 0;
  Tracker t;
  t.owner = owner;
  t.flags = flags;
  SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
  open_level(t, menu, at, 0, nullptr);
  run(t);
  SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
  return t.chosen;
}

void track_bar(HWND hwnd, UINT cmd, LPARAM lp) {
  register_popup_class();
  HWND top = GetAncestor(hwnd, GA_ROOT);
  HMENU bar = GetMenu(top);
  if (!bar || !IsWindowEnabled(top)) return;
  auto items = items_of(bar);
  if (items.empty()) return;
  int index = -1;
  bool by_mouse = (cmd & 0xFFF0) == SC_MOUSEMENU;
  if (by_mouse) {
    index = bar_item_at(top, bar, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, nullptr);
    if (index < 0) return;
  } else if (lp) {
    int ch = std::tolower(static_cast<int>(lp));
    for (size_t i = 0; i < items.size(); ++i)
      if (mnemonic(items[i].text) == ch) index = static_cast<int>(i);
    if (index < 0) {
      MessageBeep(0);
      return;
    }
  }
  SendMessageA(top, WM_ENTERMENULOOP, FALSE, 0);
  SendMessageA(top, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  bool open = by_mouse || lp;
  if (index < 0) index = 0;
  UINT chosen = 0;
  for (;;) {
    hilite(bar, index);
    DrawMenuBar(top);
    UpdateWindow(top);
    const Item& it = items[static_cast<size_t>(index)];
    SendMessageA(top, WM_MENUSELECT,
                 MAKEWPARAM((it.flags & MF_POPUP) ? static_cast<UINT>(index) : it.id, (it.flags & 0xFF) | MF_HILITE),
                 reinterpret_cast<LPARAM>(bar));
    if (!open) {
      // The bar alone has the keys: arrows move, Down or Enter open, Esc and Alt leave.
      MSG m;
      bool leave = false;
      while (!open && !leave) {
        if (!GetMessageA(&m, nullptr, 0, 0)) {
          PostQuitMessage(static_cast<int>(m.wParam));
          leave = true;
          break;
        }
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
          if (m.wParam == VK_LEFT || m.wParam == VK_RIGHT) {
            index = (index + (m.wParam == VK_RIGHT ? 1 : -1) + static_cast<int>(items.size())) %
                    static_cast<int>(items.size());
            break;
          }
          if (m.wParam == VK_DOWN || m.wParam == VK_RETURN || m.wParam == VK_UP) open = true;
          else if (m.wParam == VK_ESCAPE || m.wParam == VK_MENU || m.wParam == VK_F10) leave = true;
          else TranslateMessage(&m);
          continue;
        }
        if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
          int ch = std::tolower(static_cast<int>(m.wParam));
          for (size_t i = 0; i < items.size(); ++i)
            if (mnemonic(items[i].text) == ch) {
              index = static_cast<int>(i);
              open = true;
            }
          continue;
        }
        if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) continue;
        if (m.message == WM_LBUTTONDOWN || m.message == WM_NCLBUTTONDOWN) {
          int b = bar_item_at(top, bar, m.pt, nullptr);
          if (b >= 0) {
            index = b;
            open = true;
          } else {
            leave = true;
          }
          continue;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      if (leave) break;
      if (!open) continue;
    }
    const Item& cur = items[static_cast<size_t>(index)];
    if (!(cur.flags & MF_POPUP)) {
      if (usable(cur)) chosen = cur.id;
      break;
    }
    if (!usable(cur)) {
      open = false;
      continue;
    }
    RECT cell = bar_cell(top, bar, index);
    Tracker t;
    t.owner = top;
    t.bar_window = top;
    t.bar_menu = bar;
    t.bar_index = index;
    open_level(t, cur.sub, POINT{cell.left, cell.bottom}, index, nullptr);
    if (!by_mouse) {
      Level& lv = *t.levels.back();
      select(t, lv, next_selectable(lv, -1, 1));
    }
    run(t);
    if (t.chosen) {
      chosen = t.chosen;
      break;
    }
    if (t.bar_switch >= 0) {
      index = t.bar_switch;
      continue;
    }
    if (t.bar_move) {
      index = (index + t.bar_move + static_cast<int>(items.size())) % static_cast<int>(items.size());
      continue;
    }
    break;
  }
  hilite(bar, -1);
  DrawMenuBar(top);
  SendMessageA(top, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  SendMessageA(top, WM_EXITMENULOOP, FALSE, 0);
  if (chosen) PostMessageA(top, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
}

}  // namespace plat::menu

BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  UINT id = plat::menu::track_popup(menu, flags, POINT{x, y}, owner);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
  if (id) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  return id != 0 || plat::menu::is_menu(menu);
}

BOOL WINAPI TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS) {
  return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

BOOL WINAPI EndMenu(void) { return FALSE; }
