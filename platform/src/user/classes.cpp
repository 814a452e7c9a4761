// Window classes, keyed by (module, name) without regard to case; system
// classes (the controls) are registered for every module.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "kernel/modules.h"
#include "user/classes.h"
#include "user/wm.h"

namespace plat::wm {
namespace {

std::vector<std::shared_ptr<WndClass>>& classes() {
  static auto* v = new std::vector<std::shared_ptr<WndClass>>;
  return *v;
}
ATOM next_atom = 0xC000;

bool same_name(const WndClass& c, LPCSTR name) {
  if (IS_INTRESOURCE(name)) return c.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  return strcasecmp(c.name.c_str(), name) == 0;
}

HINSTANCE module_or_program(HINSTANCE m) { return m ? m : program_module(); }

std::shared_ptr<WndClass> find_exact(HINSTANCE module, LPCSTR name) {
  for (auto& c : classes())
    if (c->module == module && same_name(*c, name)) return c;
  return nullptr;
}

ATOM add(const WNDCLASSEXA& wc, HINSTANCE module) {
  // A library's classes go with the library.
  static int unload_hook = on_module_unload([](HMODULE m) { drop_module_classes(m); });
  (void)unload_hook;
  if (!wc.lpszClassName || (!IS_INTRESOURCE(wc.lpszClassName) && !*wc.lpszClassName) || wc.cbClsExtra < 0 ||
      wc.cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Lock lock(mu());
  if (find_exact(module, wc.lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WndClass>();
  c->name = IS_INTRESOURCE(wc.lpszClassName) ? std::string("#") +
                                                   std::to_string(reinterpret_cast<uintptr_t>(wc.lpszClassName))
                                             : std::string(wc.lpszClassName);
  c->module = module;
  c->atom = next_atom++;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->cls_extra = wc.cbClsExtra;
  c->wnd_extra = wc.cbWndExtra;
  c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
  c->icon = wc.hIcon;
  c->icon_small = wc.hIconSm;
  c->cursor = wc.hCursor;
  c->brush = wc.hbrBackground;
  if (wc.lpszMenuName && !IS_INTRESOURCE(wc.lpszMenuName)) c->menu_name = wc.lpszMenuName;
  c->menu_ptr = IS_INTRESOURCE(wc.lpszMenuName) ? wc.lpszMenuName : nullptr;
  classes().push_back(c);
  return c->atom;
}

WNDCLASSEXA from_plain(const WNDCLASSA& a) {
  WNDCLASSEXA e{};
  e.cbSize = sizeof e;
  e.style = a.style;
  e.lpfnWndProc = a.lpfnWndProc;
  e.cbClsExtra = a.cbClsExtra;
  e.cbWndExtra = a.cbWndExtra;
  e.hInstance = a.hInstance;
  e.hIcon = a.hIcon;
  e.hCursor = a.hCursor;
  e.hbrBackground = a.hbrBackground;
  e.lpszMenuName = a.lpszMenuName;
  e.lpszClassName = a.lpszClassName;
  return e;
}

}  // namespace

std::shared_ptr<WndClass> find_class(HINSTANCE module, LPCSTR name) {
  if (!name) return nullptr;
  if (auto c = find_exact(module_or_program(module), name)) return c;
  for (auto& c : classes())
    if ((c->style & CS_GLOBALCLASS) && same_name(*c, name)) return c;
  return find_exact(nullptr, name);
}

ATOM register_system_class(const WNDCLASSEXA* wc) { return wc ? add(*wc, nullptr) : 0; }

void drop_module_classes(HINSTANCE module) {
  if (!module) return;
  Exposure e;
  Lock lock(mu());
  // Windows of the module's classes, or run by its code, cannot outlive it.
  std::vector<HWND> doomed;
  for (Window* w : all_windows())
    if (w->parent && ((w->cls && w->cls->module == module) ||
                      (w->proc && module_from_address(reinterpret_cast<const void*>(w->proc)) == module)))
      doomed.push_back(w->self);
  for (HWND h : doomed)
    if (Window* w = win_ref(h).get()) discard_window_locked(w);
  drop_module_procs_locked(module);
  auto& v = classes();
  v.erase(std::remove_if(v.begin(), v.end(), [&](auto& c) { return c->module == module; }), v.end());
  lock.unlock();
  e.commit();
}

}  // namespace plat::wm

using namespace plat::wm;

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) return 0;
  WNDCLASSEXA e = from_plain(*wc);
  return add(e, module_or_program(wc->hInstance));
}

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return add(*wc, module_or_program(wc->hInstance));
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE module) {
  Lock lock(mu());
  auto c = find_exact(module_or_program(module), name);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  auto& v = classes();
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
  return TRUE;
}

BOOL WINAPI GetClassInfoExA(HINSTANCE module, LPCSTR name, LPWNDCLASSEXA out) {
  Lock lock(mu());
  auto c = find_class(module, name);
  if (!c || !out) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->cls_extra;
  out->cbWndExtra = c->wnd_extra;
  out->hInstance = c->module ? c->module : module;
  out->hIcon = c->icon;
  out->hIconSm = c->icon_small;
  out->hCursor = c->cursor;
  out->hbrBackground = c->brush;
  out->lpszMenuName = c->menu_ptr ? c->menu_ptr : (c->menu_name.empty() ? nullptr : c->menu_name.c_str());
  out->lpszClassName = IS_INTRESOURCE(name) ? name : c->name.c_str();
  return c->atom;
}

BOOL WINAPI GetClassInfoA(HINSTANCE module, LPCSTR name, LPWNDCLASSA out) {
  WNDCLASSEXA e{};
  e.cbSize = sizeof e;
  if (!out || !GetClassInfoExA(module, name, &e)) return FALSE;
  out->style = e.style;
  out->lpfnWndProc = e.lpfnWndProc;
  out->cbClsExtra = e.cbClsExtra;
  out->cbWndExtra = e.cbWndExtra;
  out->hInstance = e.hInstance;
  out->hIcon = e.hIcon;
  out->hCursor = e.hCursor;
  out->hbrBackground = e.hbrBackground;
  out->lpszMenuName = e.lpszMenuName;
  out->lpszClassName = e.lpszClassName;
  return TRUE;
}

namespace {

bool class_value(WndClass& c, int index, ULONG_PTR* out) {
  if (index >= 0) {
    LONG_PTR v;
    if (!extra_get(c.extra, index, false, &v)) return false;
    *out = static_cast<ULONG_PTR>(static_cast<DWORD>(v));
    return true;
  }
  switch (index) {
    case GCL_MENUNAME: *out = reinterpret_cast<ULONG_PTR>(c.menu_ptr ? c.menu_ptr : c.menu_name.c_str()); return true;
    case GCL_HBRBACKGROUND: *out = reinterpret_cast<ULONG_PTR>(c.brush); return true;
    case GCL_HCURSOR: *out = reinterpret_cast<ULONG_PTR>(c.cursor); return true;
    case GCL_HICON: *out = reinterpret_cast<ULONG_PTR>(c.icon); return true;
    case GCL_HICONSM: *out = reinterpret_cast<ULONG_PTR>(c.icon_small); return true;
    case GCL_HMODULE: *out = reinterpret_cast<ULONG_PTR>(c.module); return true;
    case GCL_CBWNDEXTRA: *out = static_cast<ULONG_PTR>(c.wnd_extra); return true;
    case GCL_CBCLSEXTRA: *out = static_cast<ULONG_PTR>(c.cls_extra); return true;
    case GCL_WNDPROC: *out = reinterpret_cast<ULONG_PTR>(c.proc); return true;
    case GCL_STYLE: *out = c.style; return true;
    case GCW_ATOM: *out = c.atom; return true;
    default: return false;
  }
}

bool set_class_value(WndClass& c, int index, LONG_PTR v, bool wide) {
  if (index >= 0) {
    LONG_PTR old;
    return extra_set(c.extra, index, wide, v, &old);
  }
  switch (index) {
    case GCL_HBRBACKGROUND: c.brush = reinterpret_cast<HBRUSH>(v); return true;
    case GCL_HCURSOR: c.cursor = reinterpret_cast<HCURSOR>(v); return true;
    case GCL_HICON: c.icon = reinterpret_cast<HICON>(v); return true;
    case GCL_HICONSM: c.icon_small = reinterpret_cast<HICON>(v); return true;
    case GCL_WNDPROC: c.proc = reinterpret_cast<WNDPROC>(v); return true;
    case GCL_STYLE: c.style = static_cast<UINT>(v); return true;
    case GCL_CBWNDEXTRA: c.wnd_extra = static_cast<int>(v); return true;
    default: return false;
  }
}

ULONG_PTR get_class(HWND hwnd, int index) {
  Lock lock(mu());
  Window* w = win(hwnd);
  ULONG_PTR v = 0;
  if (!w || !w->cls || !class_value(*w->cls, index, &v)) {
    if (w) SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return v;
}

ULONG_PTR set_class(HWND hwnd, int index, LONG_PTR value, bool wide) {
  Lock lock(mu());
  Window* w = win(hwnd);
  ULONG_PTR old = 0;
  if (!w || !w->cls || !class_value(*w->cls, index, &old) || !set_class_value(*w->cls, index, value, wide)) {
    if (w) SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return old;
}

}  // namespace

DWORD WINAPI GetClassLongA(HWND hwnd, int index) { return static_cast<DWORD>(get_class(hwnd, index)); }
DWORD WINAPI SetClassLongA(HWND hwnd, int index, LONG v) { return static_cast<DWORD>(set_class(hwnd, index, v, false)); }
ULONG_PTR WINAPI GetClassLongPtrA(HWND hwnd, int index) {
  if (index >= 0) {
    Lock lock(mu());
    Window* w = win(hwnd);
    LONG_PTR v = 0;
    if (!w || !w->cls || !extra_get(w->cls->extra, index, true, &v)) return 0;
    return static_cast<ULONG_PTR>(v);
  }
  return get_class(hwnd, index);
}
ULONG_PTR WINAPI SetClassLongPtrA(HWND hwnd, int index, LONG_PTR v) { return set_class(hwnd, index, v, true); }

int WINAPI GetClassNameA(HWND hwnd, LPSTR out, int max) {
  Lock lock(mu());
  Window* w = win(hwnd);
  if (!w || !w->cls || !out || max <= 0) return 0;
  int n = std::min<int>(static_cast<int>(w->cls->name.size()), max - 1);
  memcpy(out, w->cls->name.data(), static_cast<size_t>(n));
  out[n] = 0;
  return n;
}
