#include "shell/host.h"

#include <mutex>

#include "user/classes.h"

namespace plat::shell {
namespace {

thread_local DWORD last_error = 0;
const char kClass[] = "KolvCommonDialog";

struct HookData {
  HookProc hook;
  bool started;
};

LRESULT CALLBACK host_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* d = reinterpret_cast<HookData*>(GetWindowLongPtrA(h, GWLP_USERDATA));
  if (d && d->hook && d->started) {
    if (UINT_PTR r = d->hook(h, msg, wp, lp)) return LRESULT(r);
  }
  if (msg == WM_NCDESTROY && d) {
    SetWindowLongPtrA(h, GWLP_USERDATA, 0);
    delete d;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

void register_class() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = host_proc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClass;
    wm::register_system_class(&wc);
  });
}

}  // namespace

DialogHost::DialogHost(HWND owner, const std::string& title, HookProc hook, LPARAM init) {
  register_class();
  owner_ = owner && IsWindow(owner) ? owner : nullptr;
  hwnd_ = CreateWindowExA(WS_EX_DLGMODALFRAME, kClass, title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                          CW_USEDEFAULT, CW_USEDEFAULT, 400, 300, owner_, nullptr, nullptr, nullptr);
  if (!hwnd_) return;
  auto* d = new HookData{hook, false};
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(d));
  if (owner_) {
    owner_was_enabled_ = IsWindowEnabled(owner_);
    EnableWindow(owner_, FALSE);
  }
  if (hook) {
    d->started = true;
    hook(hwnd_, WM_INITDIALOG, 0, init);
  }
}

DialogHost::~DialogHost() {
  if (owner_ && owner_was_enabled_) EnableWindow(owner_, TRUE);
  if (hwnd_) DestroyWindow(hwnd_);
  if (owner_ && owner_was_enabled_ && IsWindowVisible(owner_)) SetActiveWindow(owner_);
}

void set_error(DWORD code) { last_error = code; }

}  // namespace plat::shell

DWORD WINAPI CommDlgExtendedError(void) { return plat::shell::last_error; }
