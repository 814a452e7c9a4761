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

#include "kernel/paths.h"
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

    DialogHost host(ofn_->hwndOwner, shown_.title, hooked ? ofn_->lpfnHook : nullptr, reinterpret_cast<LPARAM>(ofn_));
    if (!host.hwnd()) return fail(CDERR_DIALOGFAILURE);
    shown_.dialog = host.hwnd();
    // A dialog left up by a script that keeps refusing ends as cancelled.
    for (int round = 0; round < 64; ++round) {
      std::optional<test::FileDialogAnswer> a = file_dialog_shown(shown_);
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
  test::FileDialogShown shown_;
};

}  // namespace
}  // namespace plat::shell

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn) { return plat::shell::FileDialog(ofn, false).run(); }
BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn) { return plat::shell::FileDialog(ofn, true).run(); }
