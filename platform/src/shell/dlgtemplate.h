// Dialog templates of the common dialogs, built in memory in the platform's
// binary form (UTF-16 strings, items on 4-byte boundaries).
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "res/cp1252.h"

namespace plat::shell {

class TemplateBuilder {
 public:
  // Control classes by their atoms.
  enum Atom : WORD { Button = 0x80, Edit = 0x81, Static = 0x82, ListBox = 0x83, ComboBox = 0x85 };

  TemplateBuilder(const std::string& title, short cx, short cy) {
    DLGTEMPLATE t{};
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.cx = cx;
    t.cy = cy;
    put(&t, sizeof t);
    word(0);  // no menu
    word(0);  // the dialog class
    text(title);
    word(8);
    text("MS Sans Serif");
  }

  void item(Atom cls, WORD id, const std::string& title, DWORD style, short x, short y, short cx, short cy) {
    align();
    DLGITEMTEMPLATE it{};
    it.style = style | WS_CHILD | WS_VISIBLE;
    it.x = x;
    it.y = y;
    it.cx = cx;
    it.cy = cy;
    it.id = id;
    put(&it, sizeof it);
    word(0xFFFF);
    word(cls);
    text(title);
    word(0);  // no creation data
    ++count_;
  }

  const DLGTEMPLATE* get() {
    memcpy(bytes_.data() + offsetof(DLGTEMPLATE, cdit), &count_, sizeof count_);
    return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data());
  }

 private:
  void put(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  void word(WORD w) { put(&w, sizeof w); }
  void text(const std::string& s) {
    for (unsigned char c : s) word(WORD(cp1252::to_unicode(c)));
    word(0);
  }
  void align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  std::vector<uint8_t> bytes_;
  WORD count_ = 0;
};

}  // namespace plat::shell
