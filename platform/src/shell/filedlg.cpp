// The open and save dialogs: filters, the folder shown first, the name typed
// completed and checked as the flags ask, the results written back. Each
// answer the dialog refuses (with a message box, as the user would see it)
// leaves the dialog up for another.
#include <stddef.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>

#include "kernel/paths.h"
#include "shell/dlgtemplate.h"
#include "shell/host.h"
#include "shell/script.h"

namespace plat::shell {
namespace {

bool is_dir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool is_file(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string current_dir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "/";
}

// "Text\0*.a;*.b\0...\0\0" as pairs; a text without its pattern is dropped.
std::vector<std::pair<std::string, std::string>> parse_filters(LPCSTR f) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!f) return out;
  while (*f) {
    std::string text = f;
    f += text.size() + 1;
    if (!*f) break;
    std::string pattern = f;
    f += pattern.size() + 1;
    out.emplace_back(std::move(text), std::move(pattern));
  }
  return out;
}

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// The last component's extension start (after the dot), npos when none.
size_t extension_at(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  return dot + 1;
}

std::string folder_of(const std::string& p) {
  size_t s = p.rfind('/');
  return s == 0 ? "/" : s == std::string::npos ? "." : p.substr(0, s);
}

// The folder shown first: that of a path in the file buffer, else the
// initial folder, else the current one; one that does not exist gives way.
std::string first_folder(const std::string& file, LPCSTR initial) {
  std::string f = to_posix(file);
  if (f.find('/') != std::string::npos) {
    std::string d = resolve_path(absolute_path(folder_of(f)));
    if (is_dir(d)) return d;
  }
  if (initial && *initial) {
    std::string d = resolve_path(absolute_path(to_posix(initial)));
    if (is_dir(d)) return d;
  }
  return current_dir();
}

struct Outcome {
  enum { Done, Again, Refused } kind;
  std::string path;       // Done
  std::string complaint;  // Refused
};

// The drawn dialog's controls.
enum : WORD { kName = 1152, kFiles = 1120, kFolders = 1121, kFolderText = 1088, kTypes = 1136, kNoId = 0xFFFF };

std::vector<std::string> split_patterns(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= s.size()) {
    size_t e = s.find(';', at);
    if (e == std::string::npos) e = s.size();
    std::string p = s.substr(at, e - at);
    while (!p.empty() && p.front() == ' ') p.erase(p.begin());
    while (!p.empty() && p.back() == ' ') p.pop_back();
    if (!p.empty()) out.push_back(p);
    at = e + 1;
  }
  return out;
}

// The folder's files that match a pattern, and its sub-folders as "[name]".
void list_folder(const std::string& folder, const std::vector<std::string>& patterns, std::vector<std::string>* files,
                 std::vector<std::string>* dirs) {
  if (folder != "/") dirs->push_back("[..]");
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.empty() || n[0] == '.') continue;
    if (is_dir(folder + "/" + n)) {
      dirs->push_back("[" + n + "]");
      continue;
    }
    for (auto& p : patterns)
      if (match_pattern(p, n)) {
        files->push_back(n);
        break;
      }
  }
  closedir(d);
}

std::string item_text(HWND d, int id, UINT get_len, UINT get_text, WPARAM index) {
  LRESULT n = SendDlgItemMessageA(d, id, get_len, index, 0);
  if (n < 0) return {};
  std::string s(size_t(n) + 1, '\0');
  SendDlgItemMessageA(d, id, get_text, index, reinterpret_cast<LPARAM>(s.data()));
  s.resize(strlen(s.c_str()));
  return s;
}

int box(HWND dlg, const std::string& title, const std::string& text, UINT type) {
  return MessageBoxA(dlg, text.c_str(), title.c_str(), type);
}

class FileDialog {
 public:
  FileDialog(OPENFILENAMEA* ofn, bool save) : ofn_(ofn), save_(save) {}

  BOOL run() {
    set_error(0);
    if (!ofn_ || ofn_->lStructSize < offsetof(OPENFILENAMEA, pvReserved)) return fail(CDERR_STRUCTSIZE);
    if (!ofn_->lpstrFile || ofn_->nMaxFile == 0) return fail(CDERR_INITIALIZATION);
    bool hooked = ofn_->Flags & OFN_ENABLEHOOK;
    if (hooked && !ofn_->lpfnHook) return fail(CDERR_NOHOOK);

    shown_.save = save_;
    shown_.owner = ofn_->hwndOwner;
    shown_.title = ofn_->lpstrTitle ? ofn_->lpstrTitle : save_ ? "Save As" : "Open";
    shown_.filters = parse_filters(ofn_->lpstrFilter);
    DWORD n = DWORD(shown_.filters.size());
    shown_.filter_index = n == 0 ? 0 : ofn_->nFilterIndex >= 1 && ofn_->nFilterIndex <= n ? ofn_->nFilterIndex : 1;
    std::string file(ofn_->lpstrFile, strnlen(ofn_->lpstrFile, ofn_->nMaxFile));
    shown_.folder = first_folder(file, ofn_->lpstrInitialDir);
    shown_.name = base_name(to_posix(file));
    shown_.flags = ofn_->Flags;

    hook_ = hooked ? ofn_->lpfnHook : nullptr;
    if (!file_dialog_scripted()) return run_drawn();
    DialogHost host(ofn_->hwndOwner, shown_.title, hook_, reinterpret_cast<LPARAM>(ofn_));
    if (!host.hwnd()) return fail(CDERR_DIALOGFAILURE);
    shown_.dialog = host.hwnd();
    // A dialog left up by a script that keeps refusing ends as cancelled.
    for (int round = 0; round < 64; ++round) {
      std::optional<FileDialogAnswer> a = file_dialog_shown(shown_);
      if (!a) return fail(CDERR_DIALOGFAILURE);  // nobody to answer it
      if (!a->ok) return FALSE;
      if (a->filter_index >= 1 && a->filter_index <= n) shown_.filter_index = a->filter_index;
      shown_.complaint.clear();
      Outcome o = check(a->name, host.hwnd());
      if (o.kind == Outcome::Refused) shown_.complaint = o.complaint;
      if (o.kind == Outcome::Done) return finish(o.path);
    }
    return FALSE;
  }

 private:
  // ---- The dialog drawn with the layer's controls ----
  BOOL run_drawn() {
    using T = TemplateBuilder;
    T t(shown_.title, 264, 134);
    t.item(T::Static, kNoId, "File &name:", SS_LEFT, 6, 6, 92, 9);
    t.item(T::Edit, kName, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 6, 16, 92, 12);
    t.item(T::ListBox, kFiles, "", LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 6, 32, 92, 68);
    t.item(T::Static, kNoId, "&Folders:", SS_LEFT, 106, 6, 94, 9);
    t.item(T::Static, kFolderText, "", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS, 106, 18, 94, 9);
    t.item(T::ListBox, kFolders, "", LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 106, 32, 94, 68);
    t.item(T::Static, kNoId, "List files of &type:", SS_LEFT, 6, 104, 194, 9);
    t.item(T::ComboBox, kTypes, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 6, 114, 194, 60);
    t.item(T::Button, IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 208, 6, 50, 14);
    t.item(T::Button, IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 208, 24, 50, 14);
    INT_PTR r = DialogBoxIndirectParamA(nullptr, t.get(), ofn_->hwndOwner, drawn_proc, reinterpret_cast<LPARAM>(this));
    if (r == -1) return fail(CDERR_DIALOGFAILURE);
    if (r != IDOK) return FALSE;
    return finish(result_);
  }

  static INT_PTR CALLBACK drawn_proc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrA(d, DWLP_USER, lp);
      return reinterpret_cast<FileDialog*>(lp)->init(d);
    }
    auto* self = reinterpret_cast<FileDialog*>(GetWindowLongPtrA(d, DWLP_USER));
    if (!self) return FALSE;
    if (self->hook_ && self->hook_(d, msg, wp, lp)) return TRUE;
    if (msg == WM_COMMAND) return self->command(d, LOWORD(wp), HIWORD(wp));
    return FALSE;
  }

  INT_PTR init(HWND d) {
    shown_.dialog = d;
    for (auto& f : shown_.filters) SendDlgItemMessageA(d, kTypes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.first.c_str()));
    if (shown_.filter_index) SendDlgItemMessageA(d, kTypes, CB_SETCURSEL, shown_.filter_index - 1, 0);
    SetDlgItemTextA(d, kName, shown_.name.c_str());
    refill(d);
    if (hook_) hook_(d, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ofn_));
    return TRUE;
  }

  void refill(HWND d) {
    std::vector<std::string> patterns;
    if (has_wildcard(shown_.name)) patterns = split_patterns(shown_.name);
    else if (shown_.filter_index) patterns = split_patterns(shown_.filters[shown_.filter_index - 1].second);
    if (patterns.empty()) patterns.push_back("*.*");
    std::vector<std::string> files, dirs;
    list_folder(shown_.folder, patterns, &files, &dirs);
    SendDlgItemMessageA(d, kFiles, LB_RESETCONTENT, 0, 0);
    SendDlgItemMessageA(d, kFolders, LB_RESETCONTENT, 0, 0);
    for (auto& f : files) SendDlgItemMessageA(d, kFiles, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
    for (auto& f : dirs) SendDlgItemMessageA(d, kFolders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
    SetDlgItemTextA(d, kFolderText, shown_.folder.c_str());
  }

  INT_PTR command(HWND d, WORD id, WORD code) {
    switch (id) {
      case IDOK: {
        char buf[1024] = {};
        GetDlgItemTextA(d, kName, buf, sizeof buf);
        Outcome o = check(buf, d);
        if (o.kind == Outcome::Done) {
          result_ = o.path;
          EndDialog(d, IDOK);
        } else if (o.kind == Outcome::Again) {
          SetDlgItemTextA(d, kName, shown_.name.c_str());
          refill(d);
        }
        return TRUE;
      }
      case IDCANCEL: EndDialog(d, IDCANCEL); return TRUE;
      case kFiles:
        if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
          LRESULT i = SendDlgItemMessageA(d, kFiles, LB_GETCURSEL, 0, 0);
          if (i >= 0) SetDlgItemTextA(d, kName, item_text(d, kFiles, LB_GETTEXTLEN, LB_GETTEXT, WPARAM(i)).c_str());
          if (i >= 0 && code == LBN_DBLCLK) return command(d, IDOK, BN_CLICKED);
        }
        return TRUE;
      case kFolders:
        if (code == LBN_DBLCLK) {
          LRESULT i = SendDlgItemMessageA(d, kFolders, LB_GETCURSEL, 0, 0);
          std::string n = i >= 0 ? item_text(d, kFolders, LB_GETTEXTLEN, LB_GETTEXT, WPARAM(i)) : std::string();
          if (n.size() > 2) {
            shown_.folder = resolve_path(absolute_path(shown_.folder + "/" + n.substr(1, n.size() - 2)));
            refill(d);
          }
        }
        return TRUE;
      case kTypes:
        if (code == CBN_SELCHANGE) {
          LRESULT i = SendDlgItemMessageA(d, kTypes, CB_GETCURSEL, 0, 0);
          if (i >= 0) shown_.filter_index = DWORD(i) + 1;
          if (has_wildcard(shown_.name)) {
            shown_.name.clear();
            SetDlgItemTextA(d, kName, "");
          }
          refill(d);
        }
        return TRUE;
      default: return FALSE;
    }
  }

  BOOL fail(DWORD code) {
    set_error(code);
    return FALSE;
  }

  Outcome check(const std::string& typed, HWND dlg) {
    std::string name = typed;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) return {Outcome::Again, {}, {}};
    if (has_wildcard(name)) {  // a pattern: the list shows what it matches
      shown_.name = name;
      return {Outcome::Again, {}, {}};
    }
    std::string p = to_posix(name);
    if (p[0] != '/') p = shown_.folder + "/" + p;
    p = resolve_path(absolute_path(p));
    if (is_dir(p)) {  // a folder: the dialog goes into it
      shown_.folder = p;
      shown_.name.clear();
      return {Outcome::Again, {}, {}};
    }
    LPCSTR def = ofn_->lpstrDefExt;
    if (def && *def && extension_at(p) == std::string::npos) p = resolve_path(p + "." + def);
    DWORD f = ofn_->Flags;
    if ((f & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !is_dir(folder_of(p))) {
      std::string text = name + "\nPath does not exist.\nPlease verify the correct path was given.";
      box(dlg, shown_.title, text, MB_OK | MB_ICONEXCLAMATION);
      return {Outcome::Refused, {}, text};
    }
    if (!save_ && (f & OFN_FILEMUSTEXIST) && !is_file(p)) {
      std::string text = name + "\nFile not found.\nPlease verify the correct file name was given.";
      box(dlg, shown_.title, text, MB_OK | MB_ICONEXCLAMATION);
      return {Outcome::Refused, {}, text};
    }
    if (save_ && (f & OFN_OVERWRITEPROMPT) && is_file(p)) {
      std::string text = base_name(p) + " already exists.\nDo you want to replace it?";
      if (box(dlg, shown_.title, text, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return {Outcome::Refused, {}, text};
    }
    return {Outcome::Done, p, {}};
  }

  BOOL finish(const std::string& path) {
    if (path.size() + 1 > ofn_->nMaxFile) {
      // The size needed goes in the buffer's first two bytes.
      if (ofn_->nMaxFile >= 2) {
        WORD need = WORD(path.size() + 1 > 0xFFFF ? 0xFFFF : path.size() + 1);
        memcpy(ofn_->lpstrFile, &need, sizeof need);
      }
      return fail(FNERR_BUFFERTOOSMALL);
    }
    memcpy(ofn_->lpstrFile, path.c_str(), path.size() + 1);
    size_t name_at = path.rfind('/') + 1;
    ofn_->nFileOffset = WORD(name_at);
    size_t ext = extension_at(path);
    // No extension: the terminator's offset; a name ending in a dot: 0.
    ofn_->nFileExtension = ext == std::string::npos ? WORD(path.size()) : ext == path.size() ? 0 : WORD(ext);
    if (ofn_->lpstrFileTitle && ofn_->nMaxFileTitle) {
      std::string title = path.substr(name_at).substr(0, ofn_->nMaxFileTitle - 1);
      memcpy(ofn_->lpstrFileTitle, title.c_str(), title.size() + 1);
    }
    ofn_->nFilterIndex = shown_.filter_index;
    LPCSTR def = ofn_->lpstrDefExt;
    bool different = def && *def && (ext == std::string::npos || !equal_nocase(path.substr(ext), def));
    ofn_->Flags = (ofn_->Flags & ~DWORD(OFN_EXTENSIONDIFFERENT | OFN_READONLY)) | (different ? OFN_EXTENSIONDIFFERENT : 0);
    if (!(ofn_->Flags & OFN_NOCHANGEDIR)) {
      if (chdir(folder_of(path).c_str()) != 0) { /* the folder was checked; a race leaves the old one */ }
    }
    return TRUE;
  }

  OPENFILENAMEA* ofn_;
  bool save_;
  HookProc hook_ = nullptr;
  std::string result_;
  FileDialogShown shown_;
};

}  // namespace
}  // namespace plat::shell

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn) { return plat::shell::FileDialog(ofn, false).run(); }
BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn) { return plat::shell::FileDialog(ofn, true).run(); }
