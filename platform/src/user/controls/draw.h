// Classic-look drawing shared by the message box, the dialogs and the
// controls: 3-D edges, focus rectangles, the message-box icons and the
// dialog font.
#pragma once

#include <windows.h>

namespace plat::ctl {

// The dialog font (8-point sans) that message boxes and dialogs without a
// font of their own use.
HFONT dialog_font();

void fill(HDC dc, const RECT& r, COLORREF c);
void frame(HDC dc, const RECT& r, COLORREF c);
// Push-button edges (raised, or sunken when pressed); the default button
// gets a black frame around them.
void button_edge(HDC dc, RECT r, bool pressed, bool is_default);
// The sunken field of edits, list boxes and combo boxes.
void sunken_edge(HDC dc, RECT r);
// An etched line frame (group boxes, etched statics).
void etched_frame(HDC dc, const RECT& r);
// A dotted focus rectangle.
void focus_rect(HDC dc, const RECT& r);
// A one-pixel checkerboard of two colours (the track of a scroll bar).
void checker(HDC dc, const RECT& r, COLORREF a, COLORREF b);
// A radio button's round sunken field, 12 x 12 at (x, y), with its dot when
// checked.
void radio_field(HDC dc, int x, int y, COLORREF field, bool checked, COLORREF dot);
// One of the message-box icons (MB_ICONHAND, QUESTION, EXCLAMATION,
// ASTERISK), 32 x 32 at (x, y).
void draw_box_icon(HDC dc, int x, int y, UINT icon);
// Text in the dialog's colours, grey (etched) when disabled.
void draw_text(HDC dc, const char* text, RECT r, UINT fmt, bool enabled);

}  // namespace plat::ctl
