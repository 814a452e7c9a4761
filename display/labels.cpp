// Number labels and small text bitmaps.
#include "display/labels.h"

#include <cstring>

#include "display/graphics.h"

HBITMAP MakeRoundLabelBitmap(HWND window, const char* text, COLORREF fill, COLORREF textColour) {
  HFONT font = LabelFont ? LabelFont : CreateLabelFont();
  if (!font || !text) return nullptr;
  HDC wdc = GetDC(window);
  HDC mem = CreateCompatibleDC(wdc);
  HGDIOBJ oldFont = SelectObject(mem, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(mem, &tm);
  const int len = static_cast<int>(strlen(text));
  const int w = len * tm.tmAveCharWidth + 12, h = tm.tmHeight;
  HBITMAP bitmap = CreateCompatibleBitmap(wdc, w, h);
  if (bitmap) {
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, w, h, wdc, 0, 0, SRCCOPY);
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ oldBrush = SelectObject(mem, brush);
    HGDIOBJ oldPen = SelectObject(mem, GetStockObject(BLACK_PEN));
    RoundRect(mem, 0, 0, w, h, h, h);
    SelectObject(mem, oldPen);
    SelectObject(mem, oldBrush);
    DeleteObject(brush);
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, textColour);
    TextOutA(mem, 6, -1, text, len);
    SelectObject(mem, oldBitmap);
  }
  SelectObject(mem, oldFont);
  DeleteDC(mem);
  ReleaseDC(window, wdc);
  return bitmap;
}
