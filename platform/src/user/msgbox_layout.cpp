#include "user/msgbox_layout.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace plat::dlg {
namespace {
constexpr int kMargin = 12, kButtonW = 75, kButtonH = 23, kGap = 6, kIcon = 32;

void place_buttons(BoxLayout& lay) {
  int n = static_cast<int>(lay.buttons.size());
  int total = n * kButtonW + (n - 1) * kGap;
  int x = (lay.client.cx - total) / 2;
  int y = lay.client.cy - kMargin - kButtonH;
  for (auto& b : lay.buttons) {
    b.rect = RECT{x, y, x + kButtonW, y + kButtonH};
    x += kButtonW + kGap;
  }
}
}  // namespace

std::vector<BoxButton> box_buttons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK", {}}, {IDCANCEL, "Cancel", {}}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort", {}}, {IDRETRY, "&Retry", {}}, {IDIGNORE, "&Ignore", {}}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes", {}}, {IDNO, "&No", {}}, {IDCANCEL, "Cancel", {}}};
    case MB_YESNO: return {{IDYES, "&Yes", {}}, {IDNO, "&No", {}}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Retry", {}}, {IDCANCEL, "Cancel", {}}};
    default: return {{IDOK, "OK", {}}};
  }
}

BoxLayout layout_box(HDC dc, const std::string& text, UINT type, int screen_width) {
  BoxLayout lay;
  lay.buttons = box_buttons(type);
  size_t def = ((type & MB_DEFMASK) >> 8);
  lay.default_index = def < lay.buttons.size() ? def : 0;
  for (auto& b : lay.buttons)
    if (b.id == IDCANCEL) lay.escape = IDCANCEL;
  if (lay.buttons.size() == 1) lay.escape = lay.buttons[0].id;
  UINT icon = type & MB_ICONMASK;
  if (icon == MB_ICONHAND || icon == MB_ICONQUESTION || icon == MB_ICONEXCLAMATION || icon == MB_ICONASTERISK)
    lay.icon = icon;

  int text_left = kMargin + (lay.icon ? kIcon + kMargin : 0);
  int wrap = std::max(200, screen_width * 5 / 8 - text_left - kMargin);
  RECT t{0, 0, wrap, 0};
  if (!text.empty())
    DrawTextA(dc, text.c_str(), -1, &t, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  int tw = t.right - t.left, th = t.bottom - t.top;
  int body = std::max(th, lay.icon ? kIcon : 0);
  int n = static_cast<int>(lay.buttons.size());
  int buttons_w = n * kButtonW + (n - 1) * kGap + 2 * kMargin;
  lay.client.cx = std::max(text_left + tw + kMargin, buttons_w);
  lay.client.cy = kMargin + body + kMargin + kButtonH + kMargin;
  lay.icon_pos = POINT{kMargin, kMargin};
  int ty = kMargin + (body - th) / 2;
  lay.text = RECT{text_left, ty, text_left + tw, ty + th};
  place_buttons(lay);
  return lay;
}

BoxLayout widen_box(BoxLayout lay, int client_width) {
  if (client_width <= lay.client.cx) return lay;
  lay.client.cx = client_width;
  place_buttons(lay);
  return lay;
}

int mnemonic_button(const BoxLayout& lay, char ch) {
  int want = std::tolower(static_cast<unsigned char>(ch));
  for (auto& b : lay.buttons) {
    const char* amp = b.label;
    while ((amp = std::strchr(amp, '&')) && amp[1] == '&') amp += 2;
    if (amp && amp[1] && std::tolower(static_cast<unsigned char>(amp[1])) == want) return b.id;
  }
  return 0;
}

int caption_width(const std::string& caption) {
  static HFONT f = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, f);
  SIZE s{};
  GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &s);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return s.cx;
}

}  // namespace plat::dlg
