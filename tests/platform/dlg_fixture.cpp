#include "dlg_fixture.h"

#include <mutex>

namespace dlgtest {
namespace {
std::mutex m;
std::vector<DlgSeen> seen;
DlgHandler handler;
}  // namespace

HINSTANCE resources() {
  static HINSTANCE lib = LoadLibraryA("dlg_testres.dll");
  return lib;
}

INT_PTR CALLBACK record_dlg(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  DlgHandler h;
  {
    std::lock_guard<std::mutex> l(m);
    if (msg == WM_INITDIALOG || msg == WM_COMMAND || msg == WM_HSCROLL || msg == WM_VSCROLL)
      seen.push_back(DlgSeen{dlg, msg, wp, lp});
    h = handler;
  }
  INT_PTR r = 0;
  if (h && h(dlg, msg, wp, lp, &r)) return r;
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) && HIWORD(wp) == BN_CLICKED) {
    EndDialog(dlg, LOWORD(wp));
    return TRUE;
  }
  return FALSE;
}

void set_dlg_handler(DlgHandler h) {
  std::lock_guard<std::mutex> l(m);
  handler = std::move(h);
}

std::vector<DlgSeen> dlg_seen() {
  std::lock_guard<std::mutex> l(m);
  return seen;
}

void clear_dlg() {
  std::lock_guard<std::mutex> l(m);
  seen.clear();
  handler = nullptr;
}

std::vector<std::pair<int, int>> commands() {
  std::vector<std::pair<int, int>> out;
  for (auto& s : dlg_seen())
    if (s.msg == WM_COMMAND) out.emplace_back(LOWORD(s.wp), HIWORD(s.wp));
  return out;
}

}  // namespace dlgtest
