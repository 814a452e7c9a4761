// The printer choice and set-up dialog over the printers of the system
// profile: [devices] name=driver,port, the default in [windows]
// device=name,driver,port. The choice comes back as DEVNAMES and DEVMODEA
// global blocks.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kernel/paths.h"
#include "print/queues.h"
#include "shell/dlgtemplate.h"
#include "shell/host.h"
#include "shell/script.h"

namespace plat::shell {
namespace {

struct Printer {
  std::string device, driver, port;
};

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// "a,b,c" in up to `n` fields, the last taking the rest.
std::vector<std::string> fields(const std::string& s, size_t n) {
  std::vector<std::string> out;
  size_t at = 0;
  while (out.size() + 1 < n) {
    size_t c = s.find(',', at);
    if (c == std::string::npos) break;
    out.push_back(trim(s.substr(at, c - at)));
    at = c + 1;
  }
  out.push_back(trim(s.substr(at)));
  return out;
}

std::string profile(LPCSTR section, LPCSTR key) {
  std::vector<char> buf(32768);
  DWORD n = GetProfileStringA(section, key, "", buf.data(), DWORD(buf.size()));
  return std::string(buf.data(), n);
}

std::optional<Printer> default_printer() {
  auto f = fields(profile("windows", "device"), 3);
  if (f.size() < 3 || f[0].empty()) return std::nullopt;
  return Printer{f[0], f[1], f[2]};
}

// The [devices] printers in their order, the default first when it is not among them.
std::vector<Printer> printers() {
  plat::print::offer_system_queues();
  std::vector<Printer> out;
  std::string keys = profile("devices", nullptr);
  for (size_t at = 0; at < keys.size();) {
    std::string key = keys.c_str() + at;
    at += key.size() + 1;
    if (key.empty()) break;
    auto f = fields(profile("devices", key.c_str()), 2);
    out.push_back({key, f[0], f.size() > 1 ? f[1] : std::string()});
  }
  if (auto d = default_printer()) {
    bool listed = false;
    for (auto& p : out) listed = listed || equal_nocase(p.device, d->device);
    if (!listed) out.insert(out.begin(), *d);
  }
  return out;
}

int find_printer(const std::vector<Printer>& list, const std::string& device) {
  for (size_t i = 0; i < list.size(); ++i)
    if (equal_nocase(list[i].device, device)) return int(i);
  return -1;
}

// The device named by the caller's DEVNAMES, else by its DEVMODEA, else empty.
std::string device_given(const PRINTDLGA& pd) {
  std::string out;
  if (pd.hDevNames && GlobalSize(pd.hDevNames) > sizeof(DEVNAMES)) {
    SIZE_T n = GlobalSize(pd.hDevNames);
    auto* p = static_cast<const char*>(GlobalLock(pd.hDevNames));
    WORD at = reinterpret_cast<const DEVNAMES*>(p)->wDeviceOffset;
    if (at < n) out.assign(p + at, strnlen(p + at, n - at));
    GlobalUnlock(pd.hDevNames);
  }
  if (out.empty() && pd.hDevMode && GlobalSize(pd.hDevMode) >= sizeof(DEVMODEA)) {
    auto* dm = static_cast<const DEVMODEA*>(GlobalLock(pd.hDevMode));
    out.assign(reinterpret_cast<const char*>(dm->dmDeviceName), strnlen(reinterpret_cast<const char*>(dm->dmDeviceName), CCHDEVICENAME));
    GlobalUnlock(pd.hDevMode);
  }
  return out;
}

// The caller's device settings, else the defaults.
DEVMODEA settings_given(const PRINTDLGA& pd) {
  DEVMODEA dm{};
  if (pd.hDevMode && GlobalSize(pd.hDevMode) >= sizeof(DEVMODEA)) {
    memcpy(&dm, GlobalLock(pd.hDevMode), sizeof dm);
    GlobalUnlock(pd.hDevMode);
  } else {
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = DMPAPER_A4;
    dm.dmCopies = 1;
  }
  if (dm.dmOrientation != DMORIENT_LANDSCAPE) dm.dmOrientation = DMORIENT_PORTRAIT;
  if (dm.dmCopies < 1) dm.dmCopies = 1;
  return dm;
}

HGLOBAL devnames_block(const Printer& p, bool is_default) {
  std::string body = p.driver + '\0' + p.device + '\0' + p.port + '\0';
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVNAMES) + body.size());
  if (!h) return nullptr;
  auto* b = static_cast<char*>(GlobalLock(h));
  DEVNAMES dn{};
  dn.wDriverOffset = WORD(sizeof(DEVNAMES));
  dn.wDeviceOffset = WORD(dn.wDriverOffset + p.driver.size() + 1);
  dn.wOutputOffset = WORD(dn.wDeviceOffset + p.device.size() + 1);
  dn.wDefault = is_default ? DN_DEFAULTPRN : 0;
  memcpy(b, &dn, sizeof dn);
  memcpy(b + sizeof dn, body.data(), body.size());
  GlobalUnlock(h);
  return h;
}

HGLOBAL devmode_block(const Printer& p, DEVMODEA dm) {
  memset(dm.dmDeviceName, 0, sizeof dm.dmDeviceName);
  memcpy(dm.dmDeviceName, p.device.data(), std::min(p.device.size(), size_t(CCHDEVICENAME - 1)));
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEA);
  dm.dmDriverExtra = 0;
  dm.dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof dm);
  if (!h) return nullptr;
  memcpy(GlobalLock(h), &dm, sizeof dm);
  GlobalUnlock(h);
  return h;
}

BOOL fail(DWORD code) {
  set_error(code);
  return FALSE;
}

// ---- The dialog drawn with the layer's controls ----
enum : WORD { kPrinters = 1136, kWhere = 1088, kCopies = 1154, kNoId = 0xFFFF };

struct Drawn {
  const std::vector<Printer>* list;
  const PrintDialogShown* shown;
  PRINTDLGA* pd;
  HookProc hook;
  int chosen = -1;
  WORD copies = 1;
};

void show_where(HWND d, const Drawn& s) {
  LRESULT i = SendDlgItemMessageA(d, kPrinters, CB_GETCURSEL, 0, 0);
  if (i < 0 || size_t(i) >= s.list->size()) return;
  const Printer& p = (*s.list)[size_t(i)];
  SetDlgItemTextA(d, kWhere, (p.driver + " on " + p.port).c_str());
}

INT_PTR CALLBACK drawn_proc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(d, DWLP_USER, lp);
    auto* s = reinterpret_cast<Drawn*>(lp);
    for (auto& p : *s->list) SendDlgItemMessageA(d, kPrinters, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.device.c_str()));
    SendDlgItemMessageA(d, kPrinters, CB_SETCURSEL, WPARAM(find_printer(*s->list, s->shown->selected)), 0);
    show_where(d, *s);
    if (!s->shown->setup) SetDlgItemInt(d, kCopies, s->shown->copies, FALSE);
    if (s->hook) s->hook(d, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(s->pd));
    return TRUE;
  }
  auto* s = reinterpret_cast<Drawn*>(GetWindowLongPtrA(d, DWLP_USER));
  if (!s) return FALSE;
  if (s->hook && s->hook(d, msg, wp, lp)) return TRUE;
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wp)) {
    case kPrinters:
      if (HIWORD(wp) == CBN_SELCHANGE) show_where(d, *s);
      return TRUE;
    case IDOK: {
      s->chosen = int(SendDlgItemMessageA(d, kPrinters, CB_GETCURSEL, 0, 0));
      if (!s->shown->setup) {
        BOOL ok = FALSE;
        UINT n = GetDlgItemInt(d, kCopies, &ok, FALSE);
        if (!ok || n < 1 || n > 9999) {
          MessageBoxA(d, "The number of copies must be between 1 and 9999.", "Print", MB_OK | MB_ICONEXCLAMATION);
          return TRUE;
        }
        s->copies = WORD(n);
      }
      EndDialog(d, IDOK);
      return TRUE;
    }
    case IDCANCEL: EndDialog(d, IDCANCEL); return TRUE;
    default: return FALSE;
  }
}

// The drawn dialog: -1 failed, 0 cancelled, 1 chosen.
int run_drawn(PRINTDLGA* pd, const std::vector<Printer>& list, const PrintDialogShown& shown, HookProc hook,
              int* chosen, WORD* copies) {
  using T = TemplateBuilder;
  T t(shown.setup ? "Print Setup" : "Print", 240, shown.setup ? 46 : 66);
  t.item(T::Static, kNoId, "&Printer:", SS_LEFT, 8, 10, 40, 9);
  t.item(T::ComboBox, kPrinters, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 50, 8, 124, 80);
  t.item(T::Static, kNoId, "Where:", SS_LEFT, 8, 28, 40, 9);
  t.item(T::Static, kWhere, "", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 50, 28, 124, 9);
  if (!shown.setup) {
    t.item(T::Static, kNoId, "&Copies:", SS_LEFT, 8, 48, 40, 9);
    t.item(T::Edit, kCopies, "", ES_NUMBER | WS_BORDER | WS_TABSTOP, 50, 46, 30, 12);
  }
  t.item(T::Button, IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 182, 8, 50, 14);
  t.item(T::Button, IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 182, 26, 50, 14);
  Drawn s{&list, &shown, pd, hook};
  s.copies = shown.copies;
  INT_PTR r = DialogBoxIndirectParamA(nullptr, t.get(), pd->hwndOwner, drawn_proc, reinterpret_cast<LPARAM>(&s));
  if (r == -1) return -1;
  if (r != IDOK || s.chosen < 0) return 0;
  *chosen = s.chosen;
  *copies = s.copies;
  return 1;
}

// Hands the choice back: new DEVNAMES and DEVMODEA blocks in place of the
// caller's, and a device context when asked for.
BOOL finish(PRINTDLGA* pd, const Printer& p, const std::optional<Printer>& def, const DEVMODEA& dm) {
  HGLOBAL names = devnames_block(p, def && equal_nocase(def->device, p.device));
  HGLOBAL mode = devmode_block(p, dm);
  if (!names || !mode) {
    if (names) GlobalFree(names);
    if (mode) GlobalFree(mode);
    return fail(CDERR_MEMALLOCFAILURE);
  }
  HDC dc = nullptr;
  if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
    auto* m = static_cast<const DEVMODEA*>(GlobalLock(mode));
    dc = CreateDCA(p.driver.c_str(), p.device.c_str(), p.port.c_str(), m);
    GlobalUnlock(mode);
    if (!dc) {
      GlobalFree(names);
      GlobalFree(mode);
      return fail(PDERR_CREATEICFAILURE);
    }
  }
  if (pd->hDevNames) GlobalFree(pd->hDevNames);
  if (pd->hDevMode) GlobalFree(pd->hDevMode);
  pd->hDevNames = names;
  pd->hDevMode = mode;
  if (dc) pd->hDC = dc;
  pd->nCopies = WORD(dm.dmCopies);
  return TRUE;
}

}  // namespace
}  // namespace plat::shell

using namespace plat;
using namespace plat::shell;

BOOL WINAPI PrintDlgA(LPPRINTDLGA pd) {
  set_error(0);
  if (!pd || pd->lStructSize < sizeof(PRINTDLGA)) return fail(CDERR_STRUCTSIZE);
  std::vector<Printer> list = printers();
  if (list.empty()) return fail(PDERR_NODEVICES);
  std::optional<Printer> def = default_printer();
  DEVMODEA dm = settings_given(*pd);
  int chosen = -1;

  if (pd->Flags & PD_RETURNDEFAULT) {
    if (pd->hDevMode || pd->hDevNames) return fail(PDERR_RETDEFFAILURE);
    if (!def) return fail(PDERR_NODEFAULTPRN);
    chosen = find_printer(list, def->device);
  } else {
    bool setup = pd->Flags & PD_PRINTSETUP;
    DWORD hook_flag = setup ? PD_ENABLESETUPHOOK : PD_ENABLEPRINTHOOK;
    HookProc hook = !(pd->Flags & hook_flag) ? nullptr : setup ? pd->lpfnSetupHook : pd->lpfnPrintHook;
    if ((pd->Flags & hook_flag) && !hook) return fail(CDERR_NOHOOK);
    int first = find_printer(list, device_given(*pd));
    if (first < 0 && def) first = find_printer(list, def->device);
    if (first < 0) first = 0;

    plat::shell::PrintDialogShown shown;
    shown.owner = pd->hwndOwner;
    shown.setup = setup;
    for (auto& p : list) shown.printers.push_back(p.device);
    shown.selected = list[size_t(first)].device;
    shown.copies = setup ? WORD(dm.dmCopies) : pd->nCopies ? pd->nCopies : WORD(dm.dmCopies);
    if (!print_dialog_scripted()) {
      WORD copies = 1;
      int r = run_drawn(pd, list, shown, hook, &chosen, &copies);
      if (r < 0) return fail(CDERR_DIALOGFAILURE);
      if (r == 0) return FALSE;
      if (!setup) dm.dmCopies = short(copies);
      return finish(pd, list[size_t(chosen)], def, dm);
    }
    DialogHost host(pd->hwndOwner, setup ? "Print Setup" : "Print", hook, reinterpret_cast<LPARAM>(pd));
    if (!host.hwnd()) return fail(CDERR_DIALOGFAILURE);
    shown.dialog = host.hwnd();
    std::optional<plat::shell::PrintDialogAnswer> a = print_dialog_shown(shown);
    if (!a) return fail(CDERR_DIALOGFAILURE);
    if (!a->ok) return FALSE;
    chosen = a->printer.empty() ? first : find_printer(list, a->printer);
    if (chosen < 0) return fail(PDERR_PRINTERNOTFOUND);
    if (!setup) dm.dmCopies = short(a->copies ? a->copies : shown.copies);
  }

  return finish(pd, list[size_t(chosen)], def, dm);
}
