// Menus: made at run time or from resources, edited by position or by
// command (searched through submenus), the system menu. Every call takes a
// NULL or stale menu quietly.
#include "user/menu.h"

#include <map>
#include <memory>
#include <mutex>

#include "kernel/handles.h"
#include "res/resources.h"
#include "res/templates.h"

namespace plat::menu {
namespace {

struct MenuObj : Object {
  static constexpr Kind kKind = Kind::User;
  static constexpr uint16_t kType = utype::Menu;
  bool popup = false;
  std::vector<Item> items;
};

std::recursive_mutex& mx() {
  static auto* m = new std::recursive_mutex;
  return *m;
}
using Guard = std::lock_guard<std::recursive_mutex>;

std::shared_ptr<MenuObj> get(HMENU m) {
  auto o = lookup<MenuObj>(m);
  if (!o) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return o;
}

HMENU make(bool popup) {
  auto o = std::make_shared<MenuObj>();
  o->popup = popup;
  return publish<MenuObj, HMENU>(o);
}

void destroy(HMENU m, int depth = 0) {
  auto o = lookup<MenuObj>(m);
  if (!o || depth > 32) return;
  handles(Kind::User).erase(handle_value(m), utype::Menu);
  for (auto& it : o->items)
    if (it.flags & MF_POPUP) destroy(it.sub, depth + 1);
}

// Finds an item by position or by command; by command the search goes
// through submenus. Callers hold mx().
Item* locate(HMENU m, UINT where, UINT flags, std::shared_ptr<MenuObj>* holder = nullptr, int* pos = nullptr,
             int depth = 0) {
  auto o = lookup<MenuObj>(m);
  if (!o || depth > 32) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (where >= o->items.size()) return nullptr;
    if (holder) *holder = o;
    if (pos) *pos = static_cast<int>(where);
    return &o->items[where];
  }
  for (size_t i = 0; i < o->items.size(); ++i) {
    Item& it = o->items[i];
    if (it.flags & MF_POPUP) {
      if (Item* in = locate(it.sub, where, flags, holder, pos, depth + 1)) return in;
      if (handle_value(it.sub) == where) {
        if (holder) *holder = o;
        if (pos) *pos = static_cast<int>(i);
        return &it;
      }
    } else if (!(it.flags & MF_SEPARATOR) && it.id == where) {
      if (holder) *holder = o;
      if (pos) *pos = static_cast<int>(i);
      return &it;
    }
  }
  return nullptr;
}

constexpr UINT kKeep = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_MENUBARBREAK |
                       MF_MENUBREAK | MF_HELP | MF_DEFAULT | MFT_RADIOCHECK | MF_BITMAP | MF_OWNERDRAW | MF_HILITE;

Item make_item(UINT flags, UINT_PTR id, LPCSTR text) {
  Item it;
  it.flags = flags & kKeep;
  if (flags & MF_POPUP) {
    it.sub = reinterpret_cast<HMENU>(id);
    it.id = static_cast<UINT>(handle_value(it.sub));
  } else {
    it.id = static_cast<UINT>(id);
  }
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) it.text = text;
  if (!(flags & (MF_BITMAP | MF_OWNERDRAW)) && !text && !(flags & MF_POPUP)) it.flags |= MF_SEPARATOR;
  if (flags & MF_SEPARATOR) it.text.clear();
  return it;
}

bool insert(HMENU m, UINT where, UINT flags, UINT_PTR id, LPCSTR text, bool append) {
  Guard g(mx());
  auto o = get(m);
  if (!o) return false;
  if ((flags & MF_POPUP) && !lookup<MenuObj>(reinterpret_cast<HMENU>(id))) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return false;
  }
  Item it = make_item(flags, id, text);
  if (append) {
    o->items.push_back(it);
    return true;
  }
  // Before the item named; by position past the end (or -1) appends.
  std::shared_ptr<MenuObj> holder;
  int pos = 0;
  if ((flags & MF_BYPOSITION) && (where == 0xFFFFFFFFu || where >= o->items.size())) {
    o->items.push_back(it);
    return true;
  }
  if (!locate(m, where, flags, &holder, &pos)) {
    if (flags & MF_BYPOSITION) return false;
    // A command that is not there appends, as on the platform.
    o->items.push_back(it);
    return true;
  }
  holder->items.insert(holder->items.begin() + pos, it);
  return true;
}

void build(HMENU m, const std::vector<res::MenuEntry>& entries, int depth) {
  if (depth > 32) return;
  for (const auto& e : entries) {
    if (e.popup) {
      HMENU sub = make(true);
      build(sub, e.items, depth + 1);
      insert(m, 0, (e.flags & kKeep) | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), e.text.c_str(), true);
    } else if (e.separator) {
      insert(m, 0, MF_SEPARATOR, 0, nullptr, true);
    } else {
      UINT f = (e.flags | e.state) & kKeep & ~MF_POPUP;
      insert(m, 0, f, e.id, e.text.c_str(), true);
    }
  }
}

HMENU from_template(const uint8_t* data, size_t size) {
  std::vector<res::MenuEntry> entries;
  bool extended = false;
  if (!data || !res::parse_menu(data, size, &entries, &extended)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  HMENU m = make(false);
  build(m, entries, 0);
  return m;
}

std::map<HWND, HMENU>& system_menus() {
  static auto* v = new std::map<HWND, HMENU>;
  return *v;
}

HMENU default_system_menu() {
  HMENU m = make(true);
  insert(m, 0, MF_STRING, SC_RESTORE, "&Restore", true);
  insert(m, 0, MF_STRING, SC_MOVE, "&Move", true);
  insert(m, 0, MF_STRING, SC_SIZE, "&Size", true);
  insert(m, 0, MF_STRING, SC_MINIMIZE, "Mi&nimize", true);
  insert(m, 0, MF_STRING, SC_MAXIMIZE, "Ma&ximize", true);
  insert(m, 0, MF_SEPARATOR, 0, nullptr, true);
  insert(m, 0, MF_STRING | MF_DEFAULT, SC_CLOSE, "&Close\tAlt+F4", true);
  return m;
}

}  // namespace

std::vector<Item> items_of(HMENU m) {
  Guard g(mx());
  auto o = lookup<MenuObj>(m);
  return o ? o->items : std::vector<Item>{};
}

bool is_menu(HMENU m) { return lookup<MenuObj>(m) != nullptr; }

bool find_command(HMENU m, UINT id, HMENU* holder, int* pos) {
  Guard g(mx());
  std::shared_ptr<MenuObj> h;
  if (!locate(m, id, MF_BYCOMMAND, &h, pos)) return false;
  // The holder's handle: the menu itself or the submenu that matched.
  if (holder) {
    *holder = nullptr;
    std::vector<HMENU> todo{m};
    while (!todo.empty() && !*holder) {
      HMENU c = todo.back();
      todo.pop_back();
      auto o = lookup<MenuObj>(c);
      if (!o) continue;
      if (o == h) *holder = c;
      for (auto& it : o->items)
        if (it.flags & MF_POPUP) todo.push_back(it.sub);
    }
  }
  return true;
}

void hilite(HMENU m, int pos) {
  Guard g(mx());
  auto o = lookup<MenuObj>(m);
  if (!o) return;
  for (size_t i = 0; i < o->items.size(); ++i) {
    if (static_cast<int>(i) == pos)
      o->items[i].flags |= MF_HILITE;
    else
      o->items[i].flags &= ~MF_HILITE;
  }
}

}  // namespace plat::menu

using namespace plat::menu;

HMENU WINAPI CreateMenu(void) { return make(false); }
HMENU WINAPI CreatePopupMenu(void) { return make(true); }

BOOL WINAPI DestroyMenu(HMENU m) {
  Guard g(mx());
  if (!get(m)) return FALSE;
  destroy(m);
  return TRUE;
}

BOOL WINAPI IsMenu(HMENU m) { return is_menu(m); }

HMENU WINAPI LoadMenuA(HINSTANCE module, LPCSTR name) {
  plat::res::Data d;
  DWORD err = 0;
  if (!name || !plat::res::find(module, RT_MENU, name, &d, &err)) {
    SetLastError(name ? err : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return from_template(d.bytes, d.size);
}

// The template has no size: a resource's own size when it lies in one, else
// the largest template the format can describe.
HMENU WINAPI LoadMenuIndirectA(const void* tpl) {
  size_t n = plat::res::bytes_after(tpl);
  return from_template(static_cast<const uint8_t*>(tpl), n ? n : 0x10000);
}

BOOL WINAPI AppendMenuA(HMENU m, UINT flags, UINT_PTR id, LPCSTR text) { return insert(m, 0, flags, id, text, true); }

BOOL WINAPI InsertMenuA(HMENU m, UINT where, UINT flags, UINT_PTR id, LPCSTR text) {
  return insert(m, where, flags, id, text, false);
}

BOOL WINAPI ModifyMenuA(HMENU m, UINT where, UINT flags, UINT_PTR id, LPCSTR text) {
  Guard g(mx());
  Item* it = locate(m, where, flags);
  if (!it) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  HMENU old_sub = (it->flags & MF_POPUP) ? it->sub : nullptr;
  *it = make_item(flags, id, text);
  if (old_sub && old_sub != it->sub) destroy(old_sub);
  return TRUE;
}

namespace {
BOOL take_out(HMENU m, UINT where, UINT flags, bool destroy_sub) {
  Guard g(mx());
  std::shared_ptr<MenuObj> holder;
  int pos = 0;
  if (!locate(m, where, flags, &holder, &pos)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  Item it = holder->items[static_cast<size_t>(pos)];
  holder->items.erase(holder->items.begin() + pos);
  if (destroy_sub && (it.flags & MF_POPUP)) destroy(it.sub);
  return TRUE;
}
}  // namespace

BOOL WINAPI RemoveMenu(HMENU m, UINT where, UINT flags) { return take_out(m, where, flags, false); }
BOOL WINAPI DeleteMenu(HMENU m, UINT where, UINT flags) { return take_out(m, where, flags, true); }

BOOL WINAPI EnableMenuItem(HMENU m, UINT where, UINT how) {
  Guard g(mx());
  Item* it = locate(m, where, how);
  if (!it) return -1;
  UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (how & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}

DWORD WINAPI CheckMenuItem(HMENU m, UINT where, UINT how) {
  Guard g(mx());
  Item* it = locate(m, where, how);
  if (!it) return static_cast<DWORD>(-1);
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (how & MF_CHECKED);
  return old;
}

BOOL WINAPI CheckMenuRadioItem(HMENU m, UINT first, UINT last, UINT check, UINT flags) {
  Guard g(mx());
  bool found = false;
  if (flags & MF_BYPOSITION) {
    for (UINT p = first; p <= last; ++p) {
      Item* it = locate(m, p, MF_BYPOSITION);
      if (!it) continue;
      found = true;
      it->flags = p == check ? (it->flags | MF_CHECKED | MFT_RADIOCHECK) : (it->flags & ~MF_CHECKED);
    }
  } else {
    for (UINT id = first; id <= last && id >= first; ++id) {
      Item* it = locate(m, id, MF_BYCOMMAND);
      if (!it) continue;
      found = true;
      it->flags = id == check ? (it->flags | MF_CHECKED | MFT_RADIOCHECK) : (it->flags & ~MF_CHECKED);
      if (id == 0xFFFFFFFFu) break;
    }
  }
  return found;
}

UINT WINAPI GetMenuState(HMENU m, UINT where, UINT flags) {
  Guard g(mx());
  Item* it = locate(m, where, flags);
  if (!it) return static_cast<UINT>(-1);
  UINT state = it->flags & ~MF_POPUP & 0xFFFF;
  if (it->flags & MF_POPUP) {
    auto sub = plat::lookup<MenuObj>(it->sub);
    UINT n = sub ? static_cast<UINT>(sub->items.size()) : 0;
    return (n << 8) | (state & 0xFF) | MF_POPUP;
  }
  return state;
}

int WINAPI GetMenuItemCount(HMENU m) {
  Guard g(mx());
  auto o = get(m);
  return o ? static_cast<int>(o->items.size()) : -1;
}

UINT WINAPI GetMenuItemID(HMENU m, int pos) {
  Guard g(mx());
  Item* it = pos < 0 ? nullptr : locate(m, static_cast<UINT>(pos), MF_BYPOSITION);
  if (!it || (it->flags & MF_POPUP)) return static_cast<UINT>(-1);
  return (it->flags & MF_SEPARATOR) ? 0 : it->id;
}

HMENU WINAPI GetSubMenu(HMENU m, int pos) {
  Guard g(mx());
  Item* it = pos < 0 ? nullptr : locate(m, static_cast<UINT>(pos), MF_BYPOSITION);
  return it && (it->flags & MF_POPUP) ? it->sub : nullptr;
}

int WINAPI GetMenuStringA(HMENU m, UINT where, LPSTR out, int max, UINT flags) {
  Guard g(mx());
  Item* it = locate(m, where, flags);
  if (!it) {
    if (out && max > 0) out[0] = 0;
    return 0;
  }
  int n = static_cast<int>(it->text.size());
  if (!out) return n;
  if (max <= 0) return 0;
  n = std::min(n, max - 1);
  it->text.copy(out, static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) return nullptr;
  Guard g(mx());
  auto& all = system_menus();
  // Windows that are gone leave their menus behind: drop those first.
  for (auto it = all.begin(); it != all.end();) {
    if (!IsWindow(it->first)) {
      destroy(it->second);
      it = all.erase(it);
    } else {
      ++it;
    }
  }
  auto it = all.find(hwnd);
  if (revert) {
    if (it != all.end()) {
      destroy(it->second);
      all.erase(it);
    }
    return nullptr;
  }
  if (it != all.end() && is_menu(it->second)) return it->second;
  HMENU m = default_system_menu();
  all[hwnd] = m;
  return m;
}
