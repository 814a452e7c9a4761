// Accelerator tables: from resources or built at run time; a key that
// matches sends WM_COMMAND (high word 1) to the message's own window.
#include <windows.h>

#include <memory>
#include <vector>

#include "kernel/handles.h"
#include "res/resources.h"
#include "res/templates.h"

namespace plat::menu {
namespace {

struct AccelObj : Object {
  static constexpr Kind kKind = Kind::User;
  static constexpr uint16_t kType = utype::Accel;
  std::vector<ACCEL> entries;
};

HACCEL make(std::vector<ACCEL> e) {
  auto o = std::make_shared<AccelObj>();
  o->entries = std::move(e);
  return publish<AccelObj, HACCEL>(o);
}

bool down(int vk) { return GetKeyState(vk) < 0; }

bool matches(const ACCEL& a, const MSG& m) {
  bool alt = m.message == WM_SYSKEYDOWN || m.message == WM_SYSCHAR;
  if (a.fVirt & FVIRTKEY) {
    if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) return false;
    if (a.key != static_cast<WORD>(m.wParam)) return false;
    return ((a.fVirt & FSHIFT) != 0) == down(VK_SHIFT) && ((a.fVirt & FCONTROL) != 0) == down(VK_CONTROL) &&
           ((a.fVirt & FALT) != 0) == (alt || down(VK_MENU));
  }
  // A character entry: the character itself; with FALT only as a system character.
  if (m.message != WM_CHAR && m.message != WM_SYSCHAR) return false;
  if (a.key != static_cast<WORD>(m.wParam & 0xFFFF)) return false;
  return ((a.fVirt & FALT) != 0) == alt;
}

}  // namespace
}  // namespace plat::menu

using namespace plat;
using namespace plat::menu;

HACCEL WINAPI LoadAcceleratorsA(HINSTANCE module, LPCSTR name) {
  res::Data d;
  DWORD err = 0;
  if (!name || !res::find(module, RT_ACCELERATOR, name, &d, &err)) {
    SetLastError(name ? err : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<res::AccelEntry> in;
  if (!res::parse_accelerators(d.bytes, d.size, &in)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  std::vector<ACCEL> e;
  for (auto& a : in) e.push_back(ACCEL{a.flags, a.key, a.cmd});
  return make(std::move(e));
}

HACCEL WINAPI CreateAcceleratorTableA(LPACCEL entries, int n) {
  if (!entries || n <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return make(std::vector<ACCEL>(entries, entries + n));
}

BOOL WINAPI DestroyAcceleratorTable(HACCEL h) {
  return handles(Kind::User).erase(handle_value(h), utype::Accel) != nullptr;
}

int WINAPI TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG m) {
  auto o = lookup<AccelObj>(table);
  if (!o || !m || !hwnd || !IsWindow(hwnd)) return 0;
  if (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN && m->message != WM_CHAR && m->message != WM_SYSCHAR)
    return 0;
  for (const ACCEL& a : o->entries) {
    if (!matches(a, *m)) continue;
    // A command of the window's own menu: the menu is told first, and a
    // greyed item takes the key without a command.
    HMENU bar = GetMenu(hwnd);
    if (bar) {
      SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
      UINT state = GetMenuState(bar, a.cmd, MF_BYCOMMAND);
      if (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED))) return 1;
    }
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}
