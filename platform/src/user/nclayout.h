// Where the parts of a window's non-client area lie, in coordinates relative
// to the window's top-left corner. Shared by hit-testing, drawing and the
// scroll-bar tracking.
#pragma once

#include <windows.h>

namespace plat::wm {

struct Window;

struct NcLayout {
  int frame = 0;
  bool thick = false;
  RECT window{}, client{};
  RECT caption{};  // empty without a caption
  RECT sys_icon{}, min_btn{}, max_btn{}, close_btn{};
  RECT menu{};
  RECT vscroll{}, hscroll{}, corner{};
};

NcLayout nc_layout(const Window* w);  // callers hold mu()

// A scroll bar's parts along its length (pixels from the bar's start).
struct BarParts {
  int length = 0;     // whole bar
  int arrow = 0;      // each arrow button
  int thumb_pos = 0;  // thumb start, from the bar's start
  int thumb_len = 0;  // 0: no thumb
};
struct ScrollBar;
BarParts bar_parts(const ScrollBar& sb, int length, int thickness);
// The part under an offset: SB_LINEUP, SB_PAGEUP, SB_THUMBTRACK, SB_PAGEDOWN, SB_LINEDOWN, or -1.
int bar_part_at(const BarParts& p, int offset);
// The scroll position for a thumb whose start is at `thumb_start`.
int bar_pos_for(const ScrollBar& sb, const BarParts& p, int thumb_start);

}  // namespace plat::wm
