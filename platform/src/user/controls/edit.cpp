// EDIT: single-line and multi-line text with selection, one level of undo,
// the clipboard messages, scrolling and the EN_ notifications.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "user/controls/controls.h"
#include "user/controls/draw.h"

namespace plat::ctl {
namespace {

constexpr size_t kDefaultLimit = 32767;  // what the user may type before EM_LIMITTEXT
constexpr size_t kMaxLimit = 0x7FFFFFFE;
constexpr int kMargin = 2;

struct Line {
  size_t start = 0, len = 0;  // visible characters, without the line break
};

struct Edit {
  HFONT font = nullptr;
  std::string text;
  size_t anchor = 0, caret = 0;
  size_t limit = kDefaultLimit;
  bool modified = false;
  bool can_undo = false;
  std::string undo_text;
  size_t undo_anchor = 0, undo_caret = 0;
  int first_line = 0;  // multi-line: top visible line
  int xoff = 0;        // pixels scrolled to the left
  std::vector<Line> lines;
  int widths[256] = {};
  int line_h = 13;
  bool focused = false;
  bool dragging = false;
  char password = '*';
  bool vbar = false, hbar = false;  // made with the bars (their style bits go while hidden)
};

DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }
bool multi(HWND h) { return style_of(h) & ES_MULTILINE; }

void measure_font(HWND h, Edit* e) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, font_or_default(e->font));
  GetCharWidth32A(dc, 0, 255, e->widths);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  e->line_h = std::max<int>(1, tm.tmHeight);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  e->widths[int('\t')] = e->widths[int(' ')] * 4;
}

char shown(HWND h, const Edit* e, char c) { return (style_of(h) & ES_PASSWORD) && !multi(h) ? e->password : c; }

int char_w(HWND h, const Edit* e, char c) { return e->widths[static_cast<unsigned char>(shown(h, e, c))]; }

int text_w(HWND h, const Edit* e, size_t from, size_t n) {
  int w = 0;
  for (size_t i = 0; i < n; ++i) w += char_w(h, e, e->text[from + i]);
  return w;
}

RECT text_area(HWND h) {
  RECT c;
  GetClientRect(h, &c);
  InflateRect(&c, -kMargin, multi(h) ? -1 : 0);
  return c;
}

int visible_lines(HWND h, const Edit* e) {
  RECT a = text_area(h);
  return std::max(1, static_cast<int>((a.bottom - a.top) / e->line_h));
}

bool wraps(HWND h) {
  DWORD s = style_of(h);
  return (s & ES_MULTILINE) && !(s & ES_AUTOHSCROLL) && !state<Edit>(h)->hbar;
}

void layout(HWND h, Edit* e) {
  e->lines.clear();
  if (!multi(h)) {
    e->lines.push_back(Line{0, e->text.size()});
    return;
  }
  RECT a = text_area(h);
  int width = std::max<int>(1, a.right - a.left);
  bool wrap = wraps(h);
  const std::string& t = e->text;
  size_t i = 0, n = t.size();
  for (;;) {
    size_t start = i;
    size_t end = i;
    while (end < n && t[end] != '\n' && !(t[end] == '\r' && end + 1 < n && t[end + 1] == '\n')) ++end;
    if (wrap) {
      // Break within [start, end) at the last blank that fits.
      int w = 0;
      size_t k = start, last_blank = std::string::npos;
      for (; k < end; ++k) {
        int cw = char_w(h, e, t[k]);
        if (w + cw > width && k > start) break;
        if (t[k] == ' ' || t[k] == '\t') last_blank = k;
        w += cw;
      }
      if (k < end) {
        size_t cut = last_blank != std::string::npos && last_blank > start ? last_blank + 1 : k;
        e->lines.push_back(Line{start, cut - start});
        i = cut;
        continue;
      }
    }
    e->lines.push_back(Line{start, end - start});
    if (end >= n) break;
    i = end + (t[end] == '\r' ? 2 : 1);
  }
}

int line_of(const Edit* e, size_t pos) {
  int lo = 0, hi = static_cast<int>(e->lines.size()) - 1;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (e->lines[static_cast<size_t>(mid)].start <= pos)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

void update_bars(HWND h, Edit* e) {
  if (e->vbar) {
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0,
                  static_cast<int>(e->lines.size()) - 1, static_cast<UINT>(visible_lines(h, e)), e->first_line, 0};
    SetScrollInfo(h, SB_VERT, &si, TRUE);
  }
  if (e->hbar) {
    int widest = 0;
    for (auto& l : e->lines) widest = std::max(widest, text_w(h, e, l.start, l.len));
    RECT a = text_area(h);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, widest,
                  static_cast<UINT>(std::max<LONG>(1, a.right - a.left)), e->xoff, 0};
    SetScrollInfo(h, SB_HORZ, &si, TRUE);
  }
}

void redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

void scroll_to_caret(HWND h, Edit* e) {
  int line = line_of(e, e->caret);
  if (multi(h)) {
    int vis = visible_lines(h, e);
    if (line < e->first_line) e->first_line = line;
    if (line >= e->first_line + vis) e->first_line = line - vis + 1;
  }
  const Line& l = e->lines[static_cast<size_t>(line)];
  int x = text_w(h, e, l.start, e->caret - l.start);
  RECT a = text_area(h);
  int width = a.right - a.left;
  bool hscroll = !multi(h) ? (style_of(h) & ES_AUTOHSCROLL) : !wraps(h);
  if (hscroll) {
    if (x < e->xoff) e->xoff = std::max(0, x - width / 3);
    if (x > e->xoff + width - 1) e->xoff = x - width + width / 3;
  } else {
    e->xoff = 0;
  }
  update_bars(h, e);
}

size_t sel_lo(const Edit* e) { return std::min(e->anchor, e->caret); }
size_t sel_hi(const Edit* e) { return std::max(e->anchor, e->caret); }

void set_sel(HWND h, Edit* e, size_t a, size_t c) {
  size_t n = e->text.size();
  e->anchor = std::min(a, n);
  e->caret = std::min(c, n);
  redraw(h);
}

void changed(HWND h, Edit* e, bool tell) {
  e->modified = true;
  layout(h, e);
  scroll_to_caret(h, e);
  redraw(h);
  if (tell) {
    notify(h, EN_UPDATE);
    notify(h, EN_CHANGE);
  }
}

// Puts `in` in place of the selection; typed text is held to the limit.
bool replace(HWND h, Edit* e, std::string in, bool undoable, bool typed) {
  DWORD s = style_of(h);
  if (!multi(h)) {
    size_t br = in.find_first_of("\r\n");
    if (br != std::string::npos) in.resize(br);
  }
  if (s & ES_UPPERCASE)
    for (char& c : in) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (s & ES_LOWERCASE)
    for (char& c : in) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  size_t lo = sel_lo(e), hi = sel_hi(e);
  size_t after = e->text.size() - (hi - lo);
  bool full = false;
  if (typed && after + in.size() > e->limit) {
    size_t room = e->limit > after ? e->limit - after : 0;
    if (room < in.size()) {
      in.resize(room);
      full = true;
    }
  }
  if (in.empty() && lo == hi) {
    if (full) notify(h, EN_MAXTEXT);
    return false;
  }
  if (undoable) {
    e->undo_text = e->text;
    e->undo_anchor = e->anchor;
    e->undo_caret = e->caret;
    e->can_undo = true;
  }
  e->text.replace(lo, hi - lo, in);
  e->anchor = e->caret = lo + in.size();
  changed(h, e, true);
  if (full) notify(h, EN_MAXTEXT);
  return true;
}

void copy(HWND h, Edit* e) {
  if (sel_lo(e) == sel_hi(e) || (style_of(h) & ES_PASSWORD)) return;
  std::string s = e->text.substr(sel_lo(e), sel_hi(e) - sel_lo(e));
  if (!OpenClipboard(h)) return;
  EmptyClipboard();
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, s.size() + 1);
  if (g) {
    char* p = static_cast<char*>(GlobalLock(g));
    std::memcpy(p, s.c_str(), s.size() + 1);
    GlobalUnlock(g);
    if (!SetClipboardData(CF_TEXT, g)) GlobalFree(g);
  }
  CloseClipboard();
}

bool read_only(HWND h) { return style_of(h) & ES_READONLY; }

void paste(HWND h, Edit* e) {
  if (read_only(h) || !OpenClipboard(h)) return;
  HANDLE g = GetClipboardData(CF_TEXT);
  std::string s;
  if (g) {
    const char* p = static_cast<const char*>(GlobalLock(g));
    if (p) s.assign(p, strnlen(p, GlobalSize(g)));
    GlobalUnlock(g);
  }
  CloseClipboard();
  if (!s.empty()) replace(h, e, s, true, true);
}

void undo(HWND h, Edit* e) {
  if (!e->can_undo) return;
  std::swap(e->text, e->undo_text);
  std::swap(e->anchor, e->undo_anchor);
  std::swap(e->caret, e->undo_caret);
  // Undo itself can be undone, as on the platform.
  changed(h, e, true);
}

size_t pos_in_line(HWND h, Edit* e, int line, int x);

size_t pos_at(HWND h, Edit* e, POINT p) {
  RECT a = text_area(h);
  int line = 0;
  if (multi(h)) {
    line = e->first_line + static_cast<int>((p.y - a.top) / e->line_h);
    if (p.y < a.top) line = e->first_line - 1;
  }
  return pos_in_line(h, e, line, p.x - a.left + e->xoff);
}

int text_top(HWND h, const Edit* e) {
  RECT a = text_area(h);
  if (multi(h)) return a.top;
  int room = a.bottom - a.top;
  return a.top + std::max(0, (room - e->line_h) / 2);
}

void paint(HWND h, Edit* e, HDC dc) {
  RECT c;
  GetClientRect(h, &c);
  bool enabled = IsWindowEnabled(h);
  HBRUSH br = ctl_color(h, dc, read_only(h) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  COLORREF fg = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT), bg = GetBkColor(dc);
  FillRect(dc, &c, br);
  HGDIOBJ old = SelectObject(dc, font_or_default(e->font));
  RECT a = text_area(h);
  HRGN clip = CreateRectRgnIndirect(&a);
  SelectClipRgn(dc, clip);
  DeleteObject(clip);
  bool show_sel = e->focused || (style_of(h) & ES_NOHIDESEL);
  size_t lo = sel_lo(e), hi = sel_hi(e);
  int y = text_top(h, e);
  int vis = multi(h) ? visible_lines(h, e) + 1 : 1;
  for (int li = e->first_line; li < static_cast<int>(e->lines.size()) && li < e->first_line + vis; ++li) {
    const Line& l = e->lines[static_cast<size_t>(li)];
    int x = a.left - e->xoff;
    for (size_t i = 0; i < l.len; ++i) {
      size_t at = l.start + i;
      char ch = shown(h, e, e->text[at]);
      int cw = e->widths[static_cast<unsigned char>(ch)];
      if (x + cw >= a.left && x < a.right) {
        bool sel = show_sel && at >= lo && at < hi;
        if (sel) fill(dc, RECT{x, y, x + cw, y + e->line_h}, GetSysColor(COLOR_HIGHLIGHT));
        if (ch != '\t') {
          SetBkMode(dc, TRANSPARENT);
          SetTextColor(dc, sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : fg);
          TextOutA(dc, x, y, &ch, 1);
        }
      }
      x += cw;
    }
    y += e->line_h;
  }
  (void)bg;
  if (e->focused) {
    int line = line_of(e, e->caret);
    if (line >= e->first_line && line < e->first_line + vis) {
      const Line& l = e->lines[static_cast<size_t>(line)];
      int cx = a.left - e->xoff + text_w(h, e, l.start, e->caret - l.start);
      int cy = text_top(h, e) + (line - e->first_line) * e->line_h;
      fill(dc, RECT{cx, cy, cx + 1, cy + e->line_h}, GetSysColor(COLOR_WINDOWTEXT));
    }
  }
  SelectClipRgn(dc, nullptr);
  SelectObject(dc, old);
}

// The caret moved by a key; shift keeps the anchor.
void move_caret(HWND h, Edit* e, size_t to, bool extend) {
  e->caret = std::min(to, e->text.size());
  if (!extend) e->anchor = e->caret;
  scroll_to_caret(h, e);
  redraw(h);
}

size_t prev_pos(const Edit* e, size_t p) {
  if (p == 0) return 0;
  if (p >= 2 && e->text[p - 1] == '\n' && e->text[p - 2] == '\r') return p - 2;
  return p - 1;
}
size_t next_pos(const Edit* e, size_t p) {
  if (p >= e->text.size()) return p;
  if (e->text[p] == '\r' && p + 1 < e->text.size() && e->text[p + 1] == '\n') return p + 2;
  return p + 1;
}

size_t pos_in_line(HWND h, Edit* e, int line, int x) {
  line = std::clamp(line, 0, static_cast<int>(e->lines.size()) - 1);
  const Line& l = e->lines[static_cast<size_t>(line)];
  int w = 0;
  for (size_t i = 0; i < l.len; ++i) {
    int cw = char_w(h, e, e->text[l.start + i]);
    if (x < w + cw / 2) return l.start + i;
    w += cw;
  }
  return l.start + l.len;
}

void key_down(HWND h, Edit* e, WPARAM vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  int line = line_of(e, e->caret);
  const Line& l = e->lines[static_cast<size_t>(line)];
  int x = text_w(h, e, l.start, e->caret - l.start);
  switch (vk) {
    case VK_LEFT:
      move_caret(h, e, !shift && sel_lo(e) != sel_hi(e) ? sel_lo(e) : prev_pos(e, e->caret), shift);
      break;
    case VK_RIGHT:
      move_caret(h, e, !shift && sel_lo(e) != sel_hi(e) ? sel_hi(e) : next_pos(e, e->caret), shift);
      break;
    case VK_UP: if (multi(h)) move_caret(h, e, pos_in_line(h, e, line - 1, x), shift); break;
    case VK_DOWN: if (multi(h)) move_caret(h, e, pos_in_line(h, e, line + 1, x), shift); break;
    case VK_PRIOR: if (multi(h)) move_caret(h, e, pos_in_line(h, e, line - visible_lines(h, e), x), shift); break;
    case VK_NEXT: if (multi(h)) move_caret(h, e, pos_in_line(h, e, line + visible_lines(h, e), x), shift); break;
    case VK_HOME: move_caret(h, e, ctrl ? 0 : l.start, shift); break;
    case VK_END: move_caret(h, e, ctrl ? e->text.size() : l.start + l.len, shift); break;
    case VK_DELETE:
      if (read_only(h)) break;
      if (shift) {
        copy(h, e);
        replace(h, e, "", true, false);
        break;
      }
      if (sel_lo(e) == sel_hi(e)) e->caret = next_pos(e, e->caret);
      replace(h, e, "", true, false);
      break;
    case VK_INSERT:
      if (ctrl) copy(h, e);
      if (shift) paste(h, e);
      break;
    default: break;
  }
}

void char_typed(HWND h, Edit* e, char ch) {
  switch (static_cast<unsigned char>(ch)) {
    case 3: copy(h, e); return;
    case 22: paste(h, e); return;
    case 24:
      if (!read_only(h)) {
        copy(h, e);
        replace(h, e, "", true, false);
      }
      return;
    case 26: undo(h, e); return;
    default: break;
  }
  if (read_only(h)) {
    MessageBeep(0);
    return;
  }
  if (ch == '\b') {
    if (sel_lo(e) == sel_hi(e)) e->anchor = prev_pos(e, e->caret);
    replace(h, e, "", true, false);
    return;
  }
  std::string in;
  if (ch == '\r' || ch == '\n') {
    if (!multi(h)) return;
    in = "\r\n";
  } else if (ch == '\t') {
    if (!multi(h)) return;
    in = "\t";
  } else if (static_cast<unsigned char>(ch) < 32) {
    return;
  } else {
    if ((style_of(h) & ES_NUMBER) && (ch < '0' || ch > '9')) {
      MessageBeep(0);
      return;
    }
    in.assign(1, ch);
  }
  replace(h, e, in, true, true);
}

void scroll_lines(HWND h, Edit* e, int n) {
  int max_first = std::max(0, static_cast<int>(e->lines.size()) - 1);
  int to = std::clamp(e->first_line + n, 0, max_first);
  if (to == e->first_line) return;
  e->first_line = to;
  update_bars(h, e);
  redraw(h);
}

void on_scroll(HWND h, Edit* e, int bar, int code) {
  if (bar == SB_VERT) {
    int vis = visible_lines(h, e);
    switch (code) {
      case SB_LINEUP: scroll_lines(h, e, -1); break;
      case SB_LINEDOWN: scroll_lines(h, e, 1); break;
      case SB_PAGEUP: scroll_lines(h, e, -vis); break;
      case SB_PAGEDOWN: scroll_lines(h, e, vis); break;
      case SB_TOP: scroll_lines(h, e, -e->first_line); break;
      case SB_BOTTOM: scroll_lines(h, e, static_cast<int>(e->lines.size())); break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: {
        SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(h, SB_VERT, &si);
        scroll_lines(h, e, si.nTrackPos - e->first_line);
        break;
      }
      default: return;
    }
    notify(h, EN_VSCROLL);
  } else {
    RECT a = text_area(h);
    int page = a.right - a.left, step = e->widths[int('x')] ? e->widths[int('x')] * 4 : 20;
    int to = e->xoff;
    switch (code) {
      case SB_LINELEFT: to -= step; break;
      case SB_LINERIGHT: to += step; break;
      case SB_PAGELEFT: to -= page; break;
      case SB_PAGERIGHT: to += page; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: {
        SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(h, SB_HORZ, &si);
        to = si.nTrackPos;
        break;
      }
      default: return;
    }
    e->xoff = std::max(0, to);
    update_bars(h, e);
    redraw(h);
    notify(h, EN_HSCROLL);
  }
}

size_t sel_arg(WPARAM v, size_t n) {
  auto s = static_cast<intptr_t>(static_cast<int>(v));
  return s < 0 ? n : std::min(static_cast<size_t>(s), n);
}

}  // namespace

LRESULT CALLBACK edit_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (lifetime<Edit>(h, msg)) {
    if (msg == WM_NCCREATE) {
      Edit* e = state<Edit>(h);
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      if (cs->lpszName) e->text = cs->lpszName;
      e->vbar = cs->style & WS_VSCROLL;
      e->hbar = cs->style & WS_HSCROLL;
      measure_font(h, e);
    }
    return DefWindowProcA(h, msg, wp, lp);
  }
  Edit* e = state<Edit>(h);
  if (!e) return DefWindowProcA(h, msg, wp, lp);
  size_t n = e->text.size();
  switch (msg) {
    case WM_CREATE:
      layout(h, e);
      update_bars(h, e);
      return 0;
    case WM_SIZE:
      layout(h, e);
      scroll_to_caret(h, e);
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (multi(h)) {
        code |= DLGC_WANTALLKEYS;
        auto* m = reinterpret_cast<MSG*>(lp);
        if (m && m->message == WM_KEYDOWN &&
            ((m->wParam == VK_RETURN && !(style_of(h) & ES_WANTRETURN)) || m->wParam == VK_ESCAPE ||
             (m->wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0)))
          code &= ~DLGC_WANTALLKEYS;
      }
      return code;
    }
    case WM_SETFONT:
      e->font = reinterpret_cast<HFONT>(wp);
      measure_font(h, e);
      layout(h, e);
      if (lp) redraw(h);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(e->font);
    case WM_SETTEXT: {
      e->text = lp ? reinterpret_cast<const char*>(lp) : "";
      e->anchor = e->caret = 0;
      e->first_line = 0;
      e->xoff = 0;
      e->can_undo = false;
      e->modified = false;
      layout(h, e);
      update_bars(h, e);
      redraw(h);
      if (!multi(h)) {
        notify(h, EN_UPDATE);
        notify(h, EN_CHANGE);
      }
      return TRUE;
    }
    case WM_GETTEXT: {
      if (!lp || wp == 0) return 0;
      size_t k = std::min(n, static_cast<size_t>(wp) - 1);
      std::memcpy(reinterpret_cast<char*>(lp), e->text.data(), k);
      reinterpret_cast<char*>(lp)[k] = 0;
      return static_cast<LRESULT>(k);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(n);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paint_with(h, e, paint);
    case WM_ENABLE: redraw(h); return 0;
    case WM_SETFOCUS:
      e->focused = true;
      redraw(h);
      notify(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      e->focused = false;
      e->dragging = false;
      redraw(h);
      notify(h, EN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN: key_down(h, e, wp); return 0;
    case WM_CHAR: char_typed(h, e, static_cast<char>(wp)); return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      size_t p = pos_at(h, e, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      move_caret(h, e, p, wp & MK_SHIFT);
      e->dragging = true;
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (e->dragging) move_caret(h, e, pos_at(h, e, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}), true);
      return 0;
    case WM_LBUTTONUP:
      if (e->dragging) {
        e->dragging = false;
        ReleaseCapture();
      }
      return 0;
    case WM_LBUTTONDBLCLK: {
      size_t p = pos_at(h, e, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      auto word = [&](size_t i) { return i < n && !isspace(static_cast<unsigned char>(e->text[i])); };
      size_t a = p, b = p;
      while (a > 0 && word(a - 1)) --a;
      while (word(b)) ++b;
      set_sel(h, e, a, b);
      return 0;
    }
    case WM_CAPTURECHANGED: e->dragging = false; return 0;
    case WM_VSCROLL: on_scroll(h, e, SB_VERT, LOWORD(wp)); return 0;
    case WM_HSCROLL: on_scroll(h, e, SB_HORZ, LOWORD(wp)); return 0;
    case EM_GETSEL: {
      auto lo = static_cast<DWORD>(sel_lo(e)), hi = static_cast<DWORD>(sel_hi(e));
      if (wp) *reinterpret_cast<DWORD*>(wp) = lo;
      if (lp) *reinterpret_cast<DWORD*>(lp) = hi;
      return MAKELRESULT(std::min<DWORD>(lo, 0xFFFF), std::min<DWORD>(hi, 0xFFFF));
    }
    case EM_SETSEL: {
      // -1 as the start takes the selection away (caret stays).
      if (static_cast<int>(wp) == -1) {
        set_sel(h, e, e->caret, e->caret);
        return 0;
      }
      size_t a = sel_arg(wp, n), c = sel_arg(static_cast<WPARAM>(lp), n);
      set_sel(h, e, a, c);
      return 0;
    }
    case EM_REPLACESEL: replace(h, e, lp ? reinterpret_cast<const char*>(lp) : "", wp != 0, false); return 0;
    case EM_LIMITTEXT:
      e->limit = wp ? std::min<size_t>(wp, kMaxLimit) : kMaxLimit;
      return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(e->limit);
    case EM_CANUNDO: return e->can_undo;
    case EM_UNDO:
    case WM_UNDO:
      if (!e->can_undo) return FALSE;
      undo(h, e);
      return TRUE;
    case EM_EMPTYUNDOBUFFER:
      e->can_undo = false;
      e->undo_text.clear();
      return 0;
    case EM_GETMODIFY: return e->modified;
    case EM_SETMODIFY: e->modified = wp != 0; return 0;
    case EM_SETREADONLY: {
      LONG s = GetWindowLongA(h, GWL_STYLE);
      SetWindowLongA(h, GWL_STYLE, wp ? s | ES_READONLY : s & ~ES_READONLY);
      redraw(h);
      return TRUE;
    }
    case EM_SETPASSWORDCHAR: e->password = static_cast<char>(wp); redraw(h); return 0;
    case WM_CUT:
      if (!read_only(h)) {
        copy(h, e);
        replace(h, e, "", true, false);
      }
      return 0;
    case WM_COPY: copy(h, e); return 0;
    case WM_PASTE: paste(h, e); return 0;
    case WM_CLEAR:
      if (!read_only(h)) replace(h, e, "", true, false);
      return 0;
    case EM_GETLINECOUNT: return static_cast<LRESULT>(e->lines.size());
    case EM_GETFIRSTVISIBLELINE: return multi(h) ? e->first_line : 0;
    case EM_LINEINDEX: {
      int line = static_cast<int>(wp) == -1 ? line_of(e, e->caret) : static_cast<int>(wp);
      if (line < 0 || line >= static_cast<int>(e->lines.size())) return -1;
      return static_cast<LRESULT>(e->lines[static_cast<size_t>(line)].start);
    }
    case EM_LINEFROMCHAR:
      return line_of(e, static_cast<int>(wp) == -1 ? e->caret : std::min(static_cast<size_t>(wp), n));
    case EM_LINELENGTH: {
      if (static_cast<int>(wp) == -1) return 0;
      return static_cast<LRESULT>(e->lines[static_cast<size_t>(line_of(e, std::min(static_cast<size_t>(wp), n)))].len);
    }
    case EM_GETLINE: {
      if (wp >= e->lines.size() || !lp) return 0;
      const Line& l = e->lines[wp];
      auto* buf = reinterpret_cast<char*>(lp);
      size_t room = *reinterpret_cast<WORD*>(buf);
      size_t k = std::min(room, l.len);
      std::memcpy(buf, e->text.data() + l.start, k);
      return static_cast<LRESULT>(k);
    }
    case EM_LINESCROLL:
      if (!multi(h)) return FALSE;
      scroll_lines(h, e, static_cast<int>(lp));
      if (static_cast<int>(wp)) on_scroll(h, e, SB_HORZ, -1);
      return TRUE;
    case EM_SCROLL: {
      int before = e->first_line;
      on_scroll(h, e, SB_VERT, static_cast<int>(wp));
      return MAKELRESULT(e->first_line - before, TRUE);
    }
    case EM_SCROLLCARET:
      scroll_to_caret(h, e);
      redraw(h);
      return TRUE;
    case EM_GETRECT:
      if (lp) *reinterpret_cast<RECT*>(lp) = text_area(h);
      return 0;
    default: break;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace plat::ctl
