// BUTTON: push and default buttons, check boxes (also 3-state), radio
// buttons, group boxes, owner-drawn and bitmap buttons.
#include <vector>

#include "user/controls/controls.h"
#include "user/controls/draw.h"

namespace plat::ctl {
namespace {

// Holds what one button window remembers between messages. button_proc fetches it, changes it and
// asks for a repaint, and paint turns it into pixels. A press by mouse or space bar sets pushed,
// and a release that still counts goes to clicked, which changes the mark of the auto types and
// then tells the parent. Check changes travel as BM_SETCHECK messages, so the limits on the value,
// the tab stop and the repaint are handled in one place. The font and image handles are borrowed:
// nothing here deletes them.
struct Button {
  HFONT font = nullptr;
  UINT check = BST_UNCHECKED;
  bool pushed = false;    // shown pressed
  bool tracking = false;  // mouse held down on it
  bool space = false;     // space bar held down on it
  bool focused = false;
  HANDLE image = nullptr;
};

// The type is a number in the low four bits of the style, not a set of flags, so it has to be
// compared with ==; BS_AUTORADIOBUTTON, for example, is 9.
UINT type_of(HWND h) { return static_cast<UINT>(GetWindowLongA(h, GWL_STYLE)) & BS_TYPEMASK; }

bool is_check(UINT t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool is_radio(UINT t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }
bool is_push(UINT t) { return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_OWNERDRAW || t == BS_USERBUTTON; }

// Unchecks the other auto radio buttons of this one's group.
void uncheck_group(HWND h) {
  HWND parent = GetParent(h);
  std::vector<HWND> all;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) all.push_back(c);
  size_t at = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == h) at = i;
  // The group runs from the nearest sibling at or before h with WS_GROUP, or from the first child
  // if there is none, up to the next WS_GROUP. With WS_GROUP on children 2 and 5 and h at 3, first
  // becomes 2 and the loop below covers 2 to 4.
  size_t first = at;
  while (first > 0 && !(GetWindowLongA(all[first], GWL_STYLE) & WS_GROUP)) --first;
  for (size_t i = first; i < all.size(); ++i) {
    if (i > first && (GetWindowLongA(all[i], GWL_STYLE) & WS_GROUP)) break;
    if (all[i] != h && type_of(all[i]) == BS_AUTORADIOBUTTON) SendMessageA(all[i], BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// Manual types keep their mark and just notify. The auto types change it first, so a parent that
// asks in its BN_CLICKED handler gets the new state. The notification comes last, and b is not
// used after it.
void clicked(HWND h) {
  UINT t = type_of(h);
  Button* b = state<Button>(h);
  if (t == BS_AUTOCHECKBOX) SendMessageA(h, BM_SETCHECK, b->check ? BST_UNCHECKED : BST_CHECKED, 0);
  if (t == BS_AUTO3STATE) SendMessageA(h, BM_SETCHECK, (b->check + 1) % 3, 0);
  if (t == BS_AUTORADIOBUTTON) {
    SendMessageA(h, BM_SETCHECK, BST_CHECKED, 0);
    uncheck_group(h);
  }
  notify(h, BN_CLICKED);
}

void draw_label(HDC dc, HWND h, Button* b, RECT r, UINT fmt, bool enabled) {
  DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
  if ((style & BS_BITMAP) && b->image) {
    BITMAP bm{};
    GetObjectA(b->image, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, b->image);
    // Centres the bitmap whatever fmt says: a 32-pixel bitmap in a rectangle 75 wide starts (75 -
    // 32) / 2 = 21 pixels in.
    int x = r.left + (r.right - r.left - bm.bmWidth) / 2, y = r.top + (r.bottom - r.top - bm.bmHeight) / 2;
    BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    return;
  }
  std::string text = window_text(h);
  draw_text(dc, text.c_str(), r, fmt | (style & BS_MULTILINE ? DT_WORDBREAK : DT_SINGLELINE), enabled);
}

void paint(HWND h, Button* b, HDC dc) {
  RECT c;
  GetClientRect(h, &c);
  UINT t = type_of(h);
  DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
  bool enabled = IsWindowEnabled(h);
  HGDIOBJ old_font = SelectObject(dc, font_or_default(b->font));
  if (t == BS_OWNERDRAW) {
    DRAWITEMSTRUCT di{ODT_BUTTON, static_cast<UINT>(GetDlgCtrlID(h)), 0, ODA_DRAWENTIRE,
                      (b->pushed ? ODS_SELECTED : 0u) | (b->focused ? ODS_FOCUS : 0u) | (enabled ? 0u : ODS_DISABLED),
                      h, dc, c, 0};
    SendMessageA(GetParent(h), WM_DRAWITEM, static_cast<WPARAM>(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(&di));
  } else if (is_push(t)) {
    HBRUSH br = ctl_color(h, dc, WM_CTLCOLORBTN);
    (void)br;
    fill(dc, c, GetSysColor(COLOR_BTNFACE));
    button_edge(dc, c, b->pushed, t == BS_DEFPUSHBUTTON);
    RECT r = c;
    if (b->pushed) OffsetRect(&r, 1, 1);
    draw_label(dc, h, b, r, DT_CENTER | DT_VCENTER, enabled);
    if (b->focused) {
      RECT f = c;
      InflateRect(&f, -4, -4);
      focus_rect(dc, f);
    }
  } else if (t == BS_GROUPBOX) {
    HBRUSH br = ctl_color(h, dc, WM_CTLCOLORSTATIC);
    // The inside is the dialog's background, except where the controls it
    // holds lie: they draw themselves.
    int saved = SaveDC(dc);
    RECT me;
    GetWindowRect(h, &me);
    for (HWND s = GetWindow(GetParent(h), GW_CHILD); s; s = GetWindow(s, GW_HWNDNEXT)) {
      if (s == h || !IsWindowVisible(s)) continue;
      RECT r, in;
      GetWindowRect(s, &r);
      if (!IntersectRect(&in, &r, &me)) continue;
      MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&in), 2);
      ExcludeClipRect(dc, in.left, in.top, in.right, in.bottom);
    }
    FillRect(dc, &c, br);
    // Drops the clipping set above, so the frame and the caption can be drawn across the siblings'
    // rectangles.
    RestoreDC(dc, saved);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    RECT fr = c;
    // The top line runs through the middle of the caption: with a text height of 16 it is drawn 8
    // pixels down.
    fr.top += tm.tmHeight / 2;
    etched_frame(dc, fr);
    std::string text = window_text(h);
    if (!text.empty()) {
      RECT m{0, 0, 0, 0};
      DrawTextA(dc, text.c_str(), -1, &m, DT_CALCRECT | DT_SINGLELINE);
      // A patch of background breaks the frame behind the caption. Text 40 pixels wide clears 8 to
      // 52 and starts at 10, which leaves a 2-pixel gap on both sides.
      RECT tr{c.left + 8, c.top, c.left + 8 + m.right + 4, c.top + tm.tmHeight};
      FillRect(dc, &tr, br);
      tr.left += 2;
      draw_text(dc, text.c_str(), tr, DT_LEFT | DT_SINGLELINE, enabled);
    }
  } else {
    HBRUSH br = ctl_color(h, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &c, br);
    const int box = 13;
    bool left_text = style & BS_LEFTTEXT;
    int by = c.top + (c.bottom - c.top - box) / 2;
    int bx = left_text ? c.right - box : c.left;
    RECT br_r{bx, by, bx + box, by + box};
    COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    if (is_radio(t)) {
      radio_field(dc, bx, by, GetSysColor(b->pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW), b->check, ink);
    } else {
      fill(dc, br_r, GetSysColor(b->pushed || !enabled || b->check == BST_INDETERMINATE ? COLOR_BTNFACE : COLOR_WINDOW));
      sunken_edge(dc, br_r);
      if (b->check) {
        COLORREF c2 = b->check == BST_INDETERMINATE ? GetSysColor(COLOR_BTNSHADOW) : ink;
        // The tick: a short stroke down and a long one up, three pixels thick.
        for (int i = 0; i < 7; ++i) {
          int x = bx + 3 + i;
          // i = 0 to 2 goes down from by + 5 to by + 7, and i = 3 to 6 climbs from by + 6 to by +
          // 3. With the thickness the tick stays within rows 3 to 9 of the 13-pixel box.
          int y = i < 3 ? by + 5 + i : by + 7 - (i - 2);
          for (int k = 0; k < 3; ++k) SetPixel(dc, x, y + k, c2);
        }
      }
    }
    RECT tr = c;
    if (left_text)
      tr.right = bx - 4;
    else
      tr.left = bx + box + 4;
    draw_label(dc, h, b, tr, DT_LEFT | DT_VCENTER, enabled);
    if (b->focused) {
      std::string text = window_text(h);
      RECT m{0, 0, 0, 0};
      DrawTextA(dc, text.c_str(), -1, &m, DT_CALCRECT | DT_SINGLELINE);
      int th = m.bottom;
      RECT f{tr.left - 1, tr.top + (tr.bottom - tr.top - th) / 2 - 1, tr.left + m.right + 2,
             tr.top + (tr.bottom - tr.top - th) / 2 + th + 1};
      focus_rect(dc, f);
    }
  }
  SelectObject(dc, old_font);
}

// No erase is asked for, because WM_ERASEBKGND does nothing here and paint fills the background
// itself.
void redraw(HWND h) { InvalidateRect(h, nullptr, FALSE); }

}  // namespace

LRESULT CALLBACK button_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (lifetime<Button>(h, msg)) return DefWindowProcA(h, msg, wp, lp);
  Button* b = state<Button>(h);
  if (!b) return DefWindowProcA(h, msg, wp, lp);
  // Read again for every message, since BM_SETSTYLE can change the type of a living button.
  UINT t = type_of(h);
  switch (msg) {
    case WM_GETDLGCODE:
      if (t == BS_GROUPBOX) return DLGC_STATIC;
      if (is_radio(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (t == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return DLGC_BUTTON;
    case WM_NCHITTEST:
      // Lets the mouse through to the controls inside the frame, which are siblings and not
      // children.
      if (t == BS_GROUPBOX) return HTTRANSPARENT;
      break;
    case WM_SETFONT:
      b->font = reinterpret_cast<HFONT>(wp);
      if (lp) redraw(h);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(b->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paint_with(h, b, paint);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(h, msg, wp, lp);
      redraw(h);
      return r;
    }
    case WM_ENABLE: redraw(h); return 0;
    case WM_SETFOCUS:
      b->focused = true;
      redraw(h);
      if (GetWindowLongA(h, GWL_STYLE) & BS_NOTIFY) notify(h, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      b->focused = false;
      // The key release will go to another window, so the press is dropped here without a click.
      if (b->space) {
        b->space = false;
        b->pushed = false;
      }
      redraw(h);
      if (GetWindowLongA(h, GWL_STYLE) & BS_NOTIFY) notify(h, BN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    // A double-click counts as another press; otherwise every second one of a fast series would be
    // lost.
    case WM_LBUTTONDBLCLK:
      if (t == BS_GROUPBOX) return 0;
      SetFocus(h);
      SetCapture(h);
      b->tracking = true;
      b->pushed = true;
      redraw(h);
      return 0;
    case WM_MOUSEMOVE:
      if (b->tracking) {
        RECT c;
        GetClientRect(h, &c);
        bool in = PtInRect(&c, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        if (in != b->pushed) {
          b->pushed = in;
          redraw(h);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (b->tracking) {
        bool in = b->pushed;
        // tracking is cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that
        // case then finds nothing to cancel. The local copy keeps the pressed state for the click
        // decision.
        b->tracking = false;
        b->pushed = false;
        ReleaseCapture();
        redraw(h);
        if (in) clicked(h);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // The mouse was taken away in the middle of a press, so it ends without a click.
      if (b->tracking) {
        b->tracking = false;
        b->pushed = false;
        redraw(h);
      }
      return 0;
    case WM_KEYDOWN:
      // The test of b->space skips the auto-repeat of a held key; the click comes on release.
      if (wp == VK_SPACE && t != BS_GROUPBOX && !b->space) {
        b->space = true;
        b->pushed = true;
        redraw(h);
      }
      return 0;
    case WM_KEYUP:
      if (wp == VK_SPACE && b->space) {
        b->space = false;
        b->pushed = false;
        redraw(h);
        clicked(h);
      }
      return 0;
    case WM_CHAR: return 0;
    case BM_GETCHECK: return is_check(t) || is_radio(t) ? b->check : 0;
    case BM_SETCHECK:
      if (!is_check(t) && !is_radio(t)) return 0;
      b->check = static_cast<UINT>(wp) & 3;
      if (b->check == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) b->check = BST_CHECKED;
      // A checked radio button takes the tab stop of its group.
      if (is_radio(t)) {
        LONG s = GetWindowLongA(h, GWL_STYLE);
        SetWindowLongA(h, GWL_STYLE, b->check ? s | WS_TABSTOP : s & ~WS_TABSTOP);
      }
      redraw(h);
      return 0;
    // The parts use separate bits: checked 1, pressed 4 and focused 8 together give 13.
    case BM_GETSTATE: return b->check | (b->pushed ? BST_PUSHED : 0) | (b->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      b->pushed = wp != 0;
      redraw(h);
      return 0;
    case BM_SETSTYLE: {
      LONG s = GetWindowLongA(h, GWL_STYLE);
      // The low word holds the button styles and is replaced; the window styles above it stay.
      // 0x50010000 with wp 1 becomes 0x50010001.
      SetWindowLongA(h, GWL_STYLE, (s & ~0xFFFF) | static_cast<LONG>(wp & 0xFFFF));
      if (lp) redraw(h);
      return 0;
    }
    case BM_CLICK:
      if (IsWindowEnabled(h) && t != BS_GROUPBOX) clicked(h);
      return 0;
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(b->image);
    case BM_SETIMAGE: {
      // The old handle goes back to the caller, and nothing is deleted here.
      HANDLE old = b->image;
      b->image = reinterpret_cast<HANDLE>(lp);
      redraw(h);
      return reinterpret_cast<LRESULT>(old);
    }
    default: break;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace plat::ctl
