// What the common dialogs share: the dialog's window while it is up, with
// the caller's hook, and the thread's last error.
#pragma once

#include <windows.h>

#include <string>

namespace plat::shell {

typedef UINT_PTR(CALLBACK* HookProc)(HWND, UINT, WPARAM, LPARAM);

// The window is owned by `owner`, which stays disabled while it exists. The
// hook (may be null) gets WM_INITDIALOG with `init` as lParam, then every
// message of the window before the window's own handling; a non-zero answer
// takes the message.
class DialogHost {
 public:
  DialogHost(HWND owner, const std::string& title, HookProc hook, LPARAM init);
  ~DialogHost();
  DialogHost(const DialogHost&) = delete;
  DialogHost& operator=(const DialogHost&) = delete;
  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
  bool owner_was_enabled_ = false;
};

// CommDlgExtendedError's value for the calling thread.
void set_error(DWORD code);

}  // namespace plat::shell
