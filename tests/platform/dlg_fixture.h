// Helpers for the dialog, control and menu tests: the library that holds
// their resources, and a dialog procedure that records and lets a test answer.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "dlg_ids.h"

namespace dlgtest {

// dlg_testres loaded once per process.
HINSTANCE resources();

struct DlgSeen {
  HWND dlg;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};
// Answers a dialog message; return true when handled (then *result is the answer).
using DlgHandler = std::function<bool(HWND, UINT, WPARAM, LPARAM, INT_PTR*)>;

// Records WM_INITDIALOG, WM_COMMAND, WM_HSCROLL and WM_VSCROLL; ends the
// dialog on IDOK and IDCANCEL with that id (modal) unless the handler took it.
INT_PTR CALLBACK record_dlg(HWND, UINT, WPARAM, LPARAM);
void set_dlg_handler(DlgHandler h);
std::vector<DlgSeen> dlg_seen();
void clear_dlg();
// WM_COMMAND notifications seen: (control id, code) pairs.
std::vector<std::pair<int, int>> commands();

}  // namespace dlgtest
