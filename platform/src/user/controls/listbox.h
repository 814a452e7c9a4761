// Between a combo box and its drop-down list.
#pragma once

#include <windows.h>

namespace plat::ctl {
// To the list: wParam is the combo box it serves.
constexpr UINT kListSetCombo = WM_USER + 0x7E0;
// To the combo box: wParam an LBN_ code, or kComboListPicked when the
// mouse was released over the list (lParam the point in list coordinates).
constexpr UINT kComboListNotify = WM_USER + 0x7E1;
constexpr WPARAM kComboListPicked = 0x100;
}  // namespace plat::ctl
