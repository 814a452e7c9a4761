#include "script.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>

#include "bytes.h"
#include "constants.h"
#include "expr.h"
#include "images.h"
#include "res/cp1252.h"

namespace rc {
namespace {

enum : uint16_t {
  kRtCursor = 1, kRtBitmap = 2, kRtIcon = 3, kRtMenu = 4, kRtDialog = 5, kRtString = 6,
  kRtAccelerator = 9, kRtRcdata = 10, kRtGroupCursor = 12, kRtGroupIcon = 14, kRtVersion = 16,
};

constexpr uint32_t WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000,
                   WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_SYSMENU = 0x00080000,
                   WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000, DS_SETFONT = 0x40;

// A dialog's or control's text, class or menu: nothing, an ordinal or a string.
struct SzOrd {
  enum { None, Ord, Str } kind = None;
  uint16_t id = 0;
  std::u16string s;
};

void put(Bytes& b, const SzOrd& t) {
  if (t.kind == SzOrd::None) {
    b.u16(0);
  } else if (t.kind == SzOrd::Ord) {
    b.u16(0xFFFF);
    b.u16(t.id);
  } else {
    b.wstr(t.s);
  }
}

std::u16string utf16(const Token& t) {
  if (t.kind != Tok::String) fail(t.loc, "expected a string, found '" + t.text + "'");
  if (!t.bad.empty()) fail(t.loc, t.bad);
  std::u16string s;
  for (char32_t c : t.str) s.push_back(static_cast<char16_t>(c));
  return s;
}

std::string ansi(const Token& t) {
  if (!t.bad.empty()) fail(t.loc, t.bad);
  std::string s;
  for (char32_t c : t.str) {
    uint8_t b = 0;
    if (!plat::cp1252::from_unicode(c, &b)) fail(t.loc, "character not in Windows-1252");
    s.push_back(static_cast<char>(b));
  }
  return s;
}

bool iequal(const std::string& a, const char* b) {
  if (a.size() != strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct MenuItem {
  bool popup = false;
  std::u16string text;
  uint32_t id = 0, type = 0, state = 0, help = 0;
  std::vector<MenuItem> kids;
};

class Compiler {
 public:
  explicit Compiler(Reader& in) : in_(in) {}
  std::vector<Resource> run();

 private:
  Token next() { return in_.next(); }
  const Token& peek() { return in_.peek(); }
  Token expect_punct(char c, const char* what);
  bool accept_punct(char c) {
    if (!peek().punct(c)) return false;
    next();
    return true;
  }
  long long expr();
  long long ranged(long long lo, long long hi, const char* what);
  uint32_t style(uint32_t base);
  bool is_begin(const Token& t) const { return t.keyword("BEGIN") || t.punct('{'); }
  bool is_end(const Token& t) const { return t.keyword("END") || t.punct('}'); }
  void begin();
  bool body_ends(const char* what);
  void skip_memory_options();
  void common_options();
  Token string_token(const char* what);
  void add(ResName type, ResName name, std::vector<uint8_t> data, const Loc& loc);
  static ResName ord(uint16_t id) { return ResName{true, id, {}}; }

  ResName name_of(const Token& t);
  void stringtable();
  void dialog(const ResName& name, bool ex, const Loc& loc);
  void control(Bytes& items, const Token& kw, bool ex);
  SzOrd control_text();
  void menu(const ResName& name, bool ex, const Loc& loc);
  std::vector<MenuItem> menu_items(bool ex, int depth, const Loc& owner);
  void write_menu(Bytes& b, const std::vector<MenuItem>& items);
  void write_menuex(Bytes& b, const std::vector<MenuItem>& items);
  void accelerators(const ResName& name, const Loc& loc);
  void versioninfo(const ResName& name, const Loc& loc);
  void version_block(Bytes& b, int depth);
  void bitmap(const ResName& name, const Loc& loc);
  void icon_or_cursor(const ResName& name, bool cursor, const Loc& loc);
  void raw_data(const ResName& type, const ResName& name, const Loc& loc);

  Reader& in_;
  std::vector<Resource> out_;
  uint16_t language_ = 0x0409;
  uint16_t pending_language_ = 0;
  bool has_pending_language_ = false;
  struct StringDef {
    std::u16string text;
    Loc loc;
  };
  std::map<uint16_t, StringDef> strings_;
  uint16_t string_language_ = 0;
  bool have_strings_ = false;
  uint16_t next_icon_id_ = 1;
  uint16_t next_cursor_id_ = 1;
};

Token Compiler::expect_punct(char c, const char* what) {
  Token t = next();
  if (!t.punct(c)) {
    std::string found = t.kind == Tok::End ? "end of file" : "'" + t.text + "'";
    fail(t.loc, std::string("expected '") + c + "' " + what + ", found " + found);
  }
  return t;
}

long long Compiler::expr() {
  Expr e(in_, [](const Token& t, long long* v) { return builtin_constant(t.text, v); });
  return e.full();
}

long long Compiler::ranged(long long lo, long long hi, const char* what) {
  Loc at = peek().loc;
  long long v = expr();
  if (v < lo || v > hi) fail(at, std::string(what) + " out of range: " + std::to_string(v));
  return v;
}

uint32_t Compiler::style(uint32_t base) {
  Expr e(in_, [](const Token& t, long long* v) { return builtin_constant(t.text, v); });
  return static_cast<uint32_t>(e.style(base));
}

void Compiler::begin() {
  Token t = next();
  if (!is_begin(t)) fail(t.loc, "expected BEGIN, found '" + t.text + "'");
}

// True at the END of a body, which it takes; a body cut off by the end of
// the file is an error.
bool Compiler::body_ends(const char* what) {
  if (is_end(peek())) {
    next();
    return true;
  }
  if (peek().kind == Tok::End) fail(peek().loc, std::string(what) + " without END");
  return false;
}

void Compiler::skip_memory_options() {
  static const char* const kOpts[] = {"PRELOAD", "LOADONCALL", "FIXED", "MOVEABLE", "DISCARDABLE",
                                      "PURE", "IMPURE", "SHARED", "NONSHARED"};
  for (;;) {
    bool any = false;
    for (const char* o : kOpts)
      if (peek().keyword(o)) {
        next();
        any = true;
        break;
      }
    if (!any) return;
  }
}

// CHARACTERISTICS, VERSION and LANGUAGE before a resource's body.
void Compiler::common_options() {
  for (;;) {
    if (peek().keyword("CHARACTERISTICS") || peek().keyword("VERSION")) {
      next();
      expr();
    } else if (peek().keyword("LANGUAGE")) {
      next();
      long long primary = ranged(0, 0x3FF, "language");
      expect_punct(',', "between language and sublanguage");
      long long sub = ranged(0, 0x3F, "sublanguage");
      pending_language_ = static_cast<uint16_t>(sub << 10 | primary);
      has_pending_language_ = true;
    } else {
      return;
    }
  }
}

Token Compiler::string_token(const char* what) {
  Token t = next();
  if (t.kind != Tok::String) fail(t.loc, std::string("expected ") + what + ", found '" + t.text + "'");
  return t;
}

void Compiler::add(ResName type, ResName name, std::vector<uint8_t> data, const Loc& loc) {
  auto same = [](const ResName& a, const ResName& b) {
    return a.ordinal == b.ordinal && (a.ordinal ? a.id == b.id : upper(a.name) == upper(b.name));
  };
  for (const auto& r : out_) {
    if (same(r.type, type) && same(r.name, name)) {
      std::string n = name.ordinal ? std::to_string(name.id) : name.name;
      fail(loc, "resource '" + n + "' defined twice (first at " + r.loc.file + ":" + std::to_string(r.loc.line) + ")");
    }
  }
  Resource r;
  r.type = std::move(type);
  r.name = std::move(name);
  r.language = has_pending_language_ ? pending_language_ : language_;
  has_pending_language_ = false;
  r.data = std::move(data);
  r.loc = loc;
  out_.push_back(std::move(r));
}

ResName Compiler::name_of(const Token& t) {
  long long v = 0;
  if (t.kind == Tok::Number) {
    if (t.num < 0 || t.num > 0xFFFF) fail(t.loc, "resource id out of range: " + std::to_string(t.num));
    return ord(static_cast<uint16_t>(t.num));
  }
  if (t.kind == Tok::Ident) {
    if (builtin_constant(t.text, &v)) return ord(static_cast<uint16_t>(v));
    return ResName{false, 0, t.text};
  }
  if (t.kind == Tok::String) {
    std::string n = ansi(t);
    if (n.empty()) fail(t.loc, "empty resource name");
    return ResName{false, 0, n};
  }
  fail(t.loc, "expected a resource name, found '" + t.text + "'");
}

std::vector<Resource> Compiler::run() {
  for (;;) {
    Token t = next();
    if (t.kind == Tok::End) break;
    if (t.keyword("LANGUAGE")) {
      long long primary = ranged(0, 0x3FF, "language");
      expect_punct(',', "between language and sublanguage");
      long long sub = ranged(0, 0x3F, "sublanguage");
      language_ = static_cast<uint16_t>(sub << 10 | primary);
      continue;
    }
    if (t.keyword("STRINGTABLE")) {
      stringtable();
      continue;
    }
    ResName name = name_of(t);
    Token type = next();
    if (type.kind == Tok::End) fail(type.loc, "expected a resource type after the name");
    if (type.keyword("DIALOG") || type.keyword("DIALOGEX")) {
      dialog(name, type.keyword("DIALOGEX"), t.loc);
    } else if (type.keyword("MENU") || type.keyword("MENUEX")) {
      menu(name, type.keyword("MENUEX"), t.loc);
    } else if (type.keyword("ACCELERATORS")) {
      accelerators(name, t.loc);
    } else if (type.keyword("VERSIONINFO")) {
      versioninfo(name, t.loc);
    } else if (type.keyword("BITMAP")) {
      bitmap(name, t.loc);
    } else if (type.keyword("CURSOR")) {
      icon_or_cursor(name, true, t.loc);
    } else if (type.keyword("ICON")) {
      icon_or_cursor(name, false, t.loc);
    } else if (type.keyword("RCDATA")) {
      raw_data(ord(kRtRcdata), name, t.loc);
    } else if (type.kind == Tok::Number || type.kind == Tok::Ident) {
      // A type of the program's own, by number or name.
      ResName rt = type.kind == Tok::Number ? name_of(type) : ResName{false, 0, type.text};
      if (!rt.ordinal && !(is_begin(peek()) || peek().kind == Tok::String))
        fail(type.loc, "unknown resource type '" + type.text + "'");
      raw_data(rt, name, t.loc);
    } else {
      fail(type.loc, "expected a resource type, found '" + type.text + "'");
    }
  }
  if (have_strings_) {
    // Blocks of 16 counted strings: string n lives in block n / 16 + 1.
    std::map<unsigned, Bytes> blocks;
    std::map<unsigned, Loc> first;
    for (const auto& [id, def] : strings_) {
      unsigned block = id / 16u + 1;
      if (!blocks.count(block)) first[block] = def.loc;
      blocks[block];
    }
    for (auto& [block, b] : blocks) {
      for (unsigned i = 0; i < 16; ++i) {
        auto it = strings_.find(static_cast<uint16_t>((block - 1) * 16 + i));
        if (it == strings_.end()) {
          b.u16(0);
          continue;
        }
        b.u16(static_cast<unsigned>(it->second.text.size()));
        for (char16_t c : it->second.text) b.u16(c);
      }
      pending_language_ = string_language_;
      has_pending_language_ = true;
      add(ord(kRtString), ord(static_cast<uint16_t>(block)), std::move(b.v), first[block]);
    }
  }
  return std::move(out_);
}

void Compiler::stringtable() {
  skip_memory_options();
  common_options();
  uint16_t lang = has_pending_language_ ? pending_language_ : language_;
  has_pending_language_ = false;
  if (!have_strings_) string_language_ = lang;
  have_strings_ = true;
  begin();
  for (;;) {
    if (body_ends("STRINGTABLE")) return;
    Loc at = peek().loc;
    auto id = static_cast<uint16_t>(ranged(0, 0xFFFF, "string id"));
    accept_punct(',');
    Token s = string_token("the string's text");
    std::u16string text = utf16(s);
    if (text.size() > 0xFFFF) fail(s.loc, "string too long");
    auto it = strings_.find(id);
    if (it != strings_.end())
      fail(at, "string " + std::to_string(id) + " defined twice (first at " + it->second.loc.file + ":" +
                   std::to_string(it->second.loc.line) + ")");
    strings_[id] = StringDef{std::move(text), at};
  }
}

// ---------------------------------------------------------------- dialogs

struct ControlKind {
  const char* keyword;
  bool has_text;
  uint16_t atom;
  uint32_t style;
};

enum : uint16_t { kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83, kScrollBar = 0x84, kComboBox = 0x85 };

const ControlKind kControls[] = {
    {"LTEXT", true, kStatic, 0x0 | WS_GROUP},
    {"RTEXT", true, kStatic, 0x2 | WS_GROUP},
    {"CTEXT", true, kStatic, 0x1 | WS_GROUP},
    {"PUSHBUTTON", true, kButton, 0x0 | WS_TABSTOP},
    {"DEFPUSHBUTTON", true, kButton, 0x1 | WS_TABSTOP},
    {"PUSHBOX", true, kButton, 0xA | WS_TABSTOP},
    {"CHECKBOX", true, kButton, 0x2 | WS_TABSTOP},
    {"AUTOCHECKBOX", true, kButton, 0x3 | WS_TABSTOP},
    {"STATE3", true, kButton, 0x5 | WS_TABSTOP},
    {"AUTO3STATE", true, kButton, 0x6 | WS_TABSTOP},
    {"RADIOBUTTON", true, kButton, 0x4 | WS_TABSTOP},
    {"AUTORADIOBUTTON", true, kButton, 0x9 | WS_TABSTOP},
    {"GROUPBOX", true, kButton, 0x7},
    {"EDITTEXT", false, kEdit, 0x0 | WS_BORDER | WS_TABSTOP},
    {"LISTBOX", false, kListBox, 0x1 | WS_BORDER},
    {"COMBOBOX", false, kComboBox, 0x1 | WS_TABSTOP},
    {"SCROLLBAR", false, kScrollBar, 0x0},
    {"ICON", true, kStatic, 0x3},
};

struct ClassName {
  const char* name;
  uint16_t atom;
};
const ClassName kClasses[] = {{"BUTTON", kButton},       {"EDIT", kEdit},           {"STATIC", kStatic},
                              {"LISTBOX", kListBox},     {"SCROLLBAR", kScrollBar}, {"COMBOBOX", kComboBox}};

SzOrd Compiler::control_text() {
  const Token& t = peek();
  SzOrd out;
  long long v = 0;
  if (t.kind == Tok::String) {
    out.kind = SzOrd::Str;
    out.s = utf16(next());
  } else if (t.kind == Tok::Ident && !builtin_constant(t.text, &v)) {
    Token n = next();
    out.kind = SzOrd::Str;
    out.s.assign(n.text.begin(), n.text.end());
  } else {
    out.kind = SzOrd::Ord;
    out.id = static_cast<uint16_t>(ranged(-1, 0xFFFF, "ordinal"));
  }
  return out;
}

void Compiler::control(Bytes& items, const Token& kw, bool ex) {
  const ControlKind* kind = nullptr;
  for (const auto& k : kControls)
    if (kw.keyword(k.keyword)) kind = &k;
  bool generic = kw.keyword("CONTROL");
  if (!kind && !generic) fail(kw.loc, "unknown control statement '" + kw.text + "'");

  SzOrd text, cls;
  uint32_t st = WS_CHILD | WS_VISIBLE, exst = 0, help = 0;
  long long id = 0, x = 0, y = 0, w = 0, h = 0;
  if (generic || kind->has_text) {
    text = control_text();
    expect_punct(',', "after the control's text");
  }
  id = ranged(-1, ex ? 0xFFFFFFFFll : 0xFFFF, "control id");
  expect_punct(',', "after the control id");
  if (generic) {
    Token c = next();
    cls.kind = SzOrd::Str;
    if (c.kind == Tok::String) {
      cls.s = utf16(c);
    } else if (c.kind == Tok::Ident) {
      cls.s.assign(c.text.begin(), c.text.end());
    } else if (c.kind == Tok::Number) {
      cls.kind = SzOrd::Ord;
      cls.id = static_cast<uint16_t>(c.num);
    } else {
      fail(c.loc, "expected a window class, found '" + c.text + "'");
    }
    if (cls.kind == SzOrd::Str) {
      std::string narrow(cls.s.begin(), cls.s.end());
      bool known = false;
      for (const auto& k : kClasses)
        if (iequal(narrow, k.name)) {
          cls.kind = SzOrd::Ord;
          cls.id = k.atom;
          known = true;
        }
      if (!known && c.kind == Tok::Ident) fail(c.loc, "unknown window class '" + c.text + "'");
    }
    expect_punct(',', "after the window class");
    st = style(st);
    expect_punct(',', "after the style");
  } else {
    cls.kind = SzOrd::Ord;
    cls.id = kind->atom;
  }
  bool is_icon = kind && kw.keyword("ICON");
  x = ranged(-32768, 32767, "x");
  expect_punct(',', "after x");
  y = ranged(-32768, 32767, "y");
  bool sized = !is_icon || peek().punct(',');
  if (sized) {
    expect_punct(',', "after y");
    w = ranged(-32768, 32767, "width");
    expect_punct(',', "after the width");
    h = ranged(-32768, 32767, "height");
  }
  if (!generic) {
    st |= kind->style;
    if (accept_punct(',')) {
      // A combo box's type is a number in its low bits, not a flag: a given
      // type replaces the default one.
      const uint32_t type_bits = kind->atom == kComboBox ? 0x3u : 0u;
      st = style(st & ~type_bits);
      if (!(st & type_bits)) st |= kind->style & type_bits;
    }
  }
  if (accept_punct(',')) exst = style(0);
  if (ex && accept_punct(',')) help = static_cast<uint32_t>(expr());
  if (is_begin(peek())) fail(peek().loc, "control data blocks are not supported");

  items.align(4);
  if (ex) {
    items.u32(help);
    items.u32(exst);
    items.u32(st);
  } else {
    items.u32(st);
    items.u32(exst);
  }
  items.u16(static_cast<unsigned>(x));
  items.u16(static_cast<unsigned>(y));
  items.u16(static_cast<unsigned>(w));
  items.u16(static_cast<unsigned>(h));
  if (ex)
    items.u32(static_cast<uint32_t>(id));
  else
    items.u16(static_cast<unsigned>(id));
  put(items, cls);
  put(items, text);
  items.u16(0);  // no creation data
}

void Compiler::dialog(const ResName& name, bool ex, const Loc& loc) {
  skip_memory_options();
  long long x = ranged(-32768, 32767, "x");
  expect_punct(',', "after x");
  long long y = ranged(-32768, 32767, "y");
  expect_punct(',', "after y");
  long long w = ranged(-32768, 32767, "width");
  expect_punct(',', "after the width");
  long long h = ranged(-32768, 32767, "height");
  uint32_t help = 0;
  if (ex && accept_punct(',')) help = static_cast<uint32_t>(expr());

  bool has_style = false, has_font = false;
  uint32_t st = 0, exst = 0;
  SzOrd menu, cls, caption;
  unsigned point = 0, weight = 0, italic = 0, charset = 1;
  std::u16string face;
  for (;;) {
    const Token& t = peek();
    if (t.keyword("STYLE")) {
      next();
      st = style(0);
      has_style = true;
    } else if (t.keyword("EXSTYLE")) {
      next();
      exst = style(0);
    } else if (t.keyword("CAPTION")) {
      next();
      caption.kind = SzOrd::Str;
      caption.s = utf16(string_token("the caption"));
    } else if (t.keyword("FONT")) {
      next();
      has_font = true;
      point = static_cast<unsigned>(ranged(0, 0xFFFF, "point size"));
      expect_punct(',', "after the point size");
      face = utf16(string_token("the font's face name"));
      if (accept_punct(',')) {
        weight = static_cast<unsigned>(ranged(0, 0xFFFF, "weight"));
        if (accept_punct(',')) {
          italic = static_cast<unsigned>(ranged(0, 0xFF, "italic"));
          if (accept_punct(',')) charset = static_cast<unsigned>(ranged(0, 0xFF, "character set"));
        }
      }
    } else if (t.keyword("MENU")) {
      next();
      menu = control_text();
    } else if (t.keyword("CLASS")) {
      next();
      cls = control_text();
    } else if (t.keyword("CHARACTERISTICS") || t.keyword("VERSION") || t.keyword("LANGUAGE")) {
      common_options();
    } else {
      break;
    }
  }
  if (!has_style) st = WS_POPUP | WS_BORDER | WS_SYSMENU;
  if (caption.kind != SzOrd::None) st |= WS_CAPTION;
  if (has_font) st |= DS_SETFONT;

  begin();
  Bytes items;
  unsigned count = 0;
  for (;;) {
    Token t = next();
    if (is_end(t)) break;
    if (t.kind == Tok::End) fail(t.loc, "DIALOG without END");
    if (t.kind != Tok::Ident) fail(t.loc, "expected a control statement, found '" + t.text + "'");
    control(items, t, ex);
    if (++count > 0xFFFF) fail(t.loc, "too many controls");
  }

  Bytes b;
  if (ex) {
    b.u16(1);
    b.u16(0xFFFF);
    b.u32(help);
    b.u32(exst);
    b.u32(st);
  } else {
    b.u32(st);
    b.u32(exst);
  }
  b.u16(count);
  b.u16(static_cast<unsigned>(x));
  b.u16(static_cast<unsigned>(y));
  b.u16(static_cast<unsigned>(w));
  b.u16(static_cast<unsigned>(h));
  put(b, menu);
  put(b, cls);
  put(b, caption);
  if (has_font) {
    b.u16(point);
    if (ex) {
      b.u16(weight);
      b.u8(italic);
      b.u8(charset);
    }
    b.wstr(face);
  }
  if (count) {
    b.align(4);
    b.append(items.v);
  }
  add(ord(kRtDialog), name, std::move(b.v), loc);
}

// ---------------------------------------------------------------- menus

std::vector<MenuItem> Compiler::menu_items(bool ex, int depth, const Loc& owner) {
  if (depth > 16) fail(owner, "menus nested too deeply");
  begin();
  std::vector<MenuItem> items;
  for (;;) {
    Token t = next();
    if (is_end(t)) break;
    if (t.kind == Tok::End) fail(t.loc, "MENU without END");
    MenuItem m;
    if (t.keyword("MENUITEM")) {
      if (peek().keyword("SEPARATOR")) {
        next();
        if (ex) m.type = 0x800;
        items.push_back(m);
        continue;
      }
      m.text = utf16(string_token("the item's text"));
    } else if (t.keyword("POPUP")) {
      m.popup = true;
      m.text = utf16(string_token("the popup's text"));
    } else {
      fail(t.loc, "expected MENUITEM or POPUP, found '" + t.text + "'");
    }
    if (ex) {
      // MENUITEM "text" [, id [, type [, state]]]; POPUP adds [, help id].
      uint32_t* fields[] = {&m.id, &m.type, &m.state, &m.help};
      int n = m.popup ? 4 : 3;
      for (int i = 0; i < n && peek().punct(','); ++i) {
        next();
        if (peek().punct(',')) continue;  // an empty field keeps its default
        *fields[i] = static_cast<uint32_t>(expr());
      }
    } else {
      if (!m.popup) {
        expect_punct(',', "after the item's text");
        m.id = static_cast<uint32_t>(ranged(-32768, 0xFFFF, "command id")) & 0xFFFF;
      }
      for (;;) {
        bool comma = accept_punct(',');
        const Token& o = peek();
        uint32_t flag = o.keyword("GRAYED") ? 0x1 : o.keyword("INACTIVE") ? 0x2 : o.keyword("CHECKED") ? 0x8
                      : o.keyword("MENUBARBREAK") ? 0x20 : o.keyword("MENUBREAK") ? 0x40
                      : o.keyword("HELP") ? 0x4000 : 0;
        if (!flag) {
          if (comma) fail(o.loc, "unknown menu option '" + o.text + "'");
          break;
        }
        next();
        m.type |= flag;
      }
    }
    if (m.popup) {
      m.kids = menu_items(ex, depth + 1, t.loc);
    }
    items.push_back(std::move(m));
  }
  if (items.empty()) fail(owner, depth ? "empty POPUP" : "empty menu");
  return items;
}

void Compiler::write_menu(Bytes& b, const std::vector<MenuItem>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& m = items[i];
    unsigned flags = m.type | (m.popup ? 0x10 : 0) | (i + 1 == items.size() ? 0x80 : 0);
    b.u16(flags);
    if (!m.popup) b.u16(m.id);
    b.wstr(m.text);
    if (m.popup) write_menu(b, m.kids);
  }
}

void Compiler::write_menuex(Bytes& b, const std::vector<MenuItem>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& m = items[i];
    b.align(4);
    b.u32(m.type);
    b.u32(m.state);
    b.u32(m.id);
    b.u16((m.popup ? 0x01 : 0) | (i + 1 == items.size() ? 0x80 : 0));
    b.wstr(m.text);
    b.align(4);
    if (m.popup) {
      b.u32(m.help);
      write_menuex(b, m.kids);
    }
  }
}

void Compiler::menu(const ResName& name, bool ex, const Loc& loc) {
  skip_memory_options();
  common_options();
  auto items = menu_items(ex, 0, loc);
  Bytes b;
  if (ex) {
    b.u16(1);
    b.u16(4);
    b.u32(0);
    write_menuex(b, items);
  } else {
    b.u16(0);
    b.u16(0);
    write_menu(b, items);
  }
  add(ord(kRtMenu), name, std::move(b.v), loc);
}

// ---------------------------------------------------------------- accelerators

void Compiler::accelerators(const ResName& name, const Loc& loc) {
  skip_memory_options();
  common_options();
  begin();
  struct Entry {
    unsigned flags, key, id;
  };
  std::vector<Entry> entries;
  for (;;) {
    if (body_ends("ACCELERATORS")) break;
    Loc at = peek().loc;
    unsigned key = 0;
    bool caret = false, quoted = false;
    if (peek().kind == Tok::String) {
      Token s = next();
      std::string k = ansi(s);
      quoted = true;
      if (k.size() == 2 && k[0] == '^') {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(k[1])));
        if (c < '@' || c > '_') fail(s.loc, "bad control character \"" + k + "\"");
        key = static_cast<unsigned>(c - '@');
        caret = true;
      } else if (k.size() == 1) {
        key = static_cast<unsigned char>(k[0]);
      } else {
        fail(s.loc, "an accelerator key is one character or ^ and a letter");
      }
    } else {
      key = static_cast<unsigned>(ranged(0, 0xFFFF, "key"));
    }
    expect_punct(',', "after the key");
    auto id = static_cast<unsigned>(ranged(-32768, 0xFFFF, "command id")) & 0xFFFF;
    unsigned flags = 0;
    bool virt = false, ascii = false;
    for (;;) {
      bool comma = accept_punct(',');
      const Token& o = peek();
      unsigned f = o.keyword("VIRTKEY") ? 0x01 : o.keyword("NOINVERT") ? 0x02 : o.keyword("SHIFT") ? 0x04
                 : o.keyword("CONTROL") ? 0x08 : o.keyword("ALT") ? 0x10 : 0;
      bool is_ascii = o.keyword("ASCII");
      if (!f && !is_ascii) {
        if (comma) fail(o.loc, "unknown accelerator option '" + o.text + "'");
        break;
      }
      next();
      if (is_ascii) ascii = true;
      if (f == 0x01) virt = true;
      flags |= f;
    }
    if (virt && ascii) fail(at, "an accelerator cannot be both VIRTKEY and ASCII");
    if (virt && caret) fail(at, "a ^ key cannot be VIRTKEY");
    if (virt && quoted && key >= 'a' && key <= 'z') key -= 'a' - 'A';
    entries.push_back({flags, key, id});
  }
  if (entries.empty()) fail(loc, "empty ACCELERATORS");
  Bytes b;
  for (size_t i = 0; i < entries.size(); ++i) {
    b.u16(entries[i].flags | (i + 1 == entries.size() ? 0x80 : 0));
    b.u16(entries[i].key);
    b.u16(entries[i].id);
    b.u16(0);
  }
  add(ord(kRtAccelerator), name, std::move(b.v), loc);
}

// ---------------------------------------------------------------- version information

// A node: wLength, wValueLength, wType, key, padding, value, padding,
// children. wLength covers the node and its children.
struct VersionNode {
  explicit VersionNode(Bytes& b) : b_(b), start_(b.size()) {
    b_.align(4);
    start_ = b_.size();
    b_.u16(0);
    b_.u16(0);
    b_.u16(0);
  }
  void key(const std::u16string& k, unsigned type) {
    b_.put16(start_ + 4, type);
    b_.wstr(k);
    b_.align(4);
  }
  void value(const std::vector<uint8_t>& v, unsigned value_length) {
    b_.put16(start_ + 2, value_length);
    b_.append(v);
  }
  void close(const Loc& loc) {
    size_t len = b_.size() - start_;
    if (len > 0xFFFF) fail(loc, "version information too large");
    b_.put16(start_, static_cast<unsigned>(len));
  }

 private:
  Bytes& b_;
  size_t start_;
};

void Compiler::version_block(Bytes& b, int depth) {
  if (depth > 8) fail(peek().loc, "version blocks nested too deeply");
  begin();
  for (;;) {
    Token t = next();
    if (is_end(t)) return;
    if (t.kind == Tok::End) fail(t.loc, "BLOCK without END");
    if (t.keyword("BLOCK")) {
      VersionNode n(b);
      n.key(utf16(string_token("the block's name")), 1);
      version_block(b, depth + 1);
      n.close(t.loc);
    } else if (t.keyword("VALUE")) {
      VersionNode n(b);
      std::u16string key = utf16(string_token("the value's name"));
      Bytes v;
      bool text = false, binary = false;
      unsigned length = 0;
      while (accept_punct(',')) {
        if (peek().kind == Tok::String) {
          if (text || binary) fail(peek().loc, "a VALUE holds one string or numbers");
          std::u16string s = utf16(next());
          v.wstr(s);
          length = static_cast<unsigned>(s.size() + 1);
          text = true;
        } else {
          if (text) fail(peek().loc, "a VALUE holds one string or numbers");
          bool dword = peek().kind == Tok::Number && peek().is_long;
          long long x = expr();
          if (dword)
            v.u32(static_cast<uint32_t>(x));
          else
            v.u16(static_cast<unsigned>(x));
          binary = true;
        }
      }
      if (binary) length = static_cast<unsigned>(v.size());
      n.key(key, text ? 1 : 0);
      n.value(v.v, length);
      n.close(t.loc);
    } else {
      fail(t.loc, "expected BLOCK or VALUE, found '" + t.text + "'");
    }
  }
}

void Compiler::versioninfo(const ResName& name, const Loc& loc) {
  uint32_t fixed[13] = {0xFEEF04BD, 0x00010000, 0, 0, 0, 0, 0x3F, 0, 0x40004, 1, 0, 0, 0};
  for (;;) {
    const Token& t = peek();
    int slot = t.keyword("FILEVERSION") ? 2 : t.keyword("PRODUCTVERSION") ? 4 : 0;
    int single = t.keyword("FILEFLAGSMASK") ? 6 : t.keyword("FILEFLAGS") ? 7 : t.keyword("FILEOS") ? 8
               : t.keyword("FILETYPE") ? 9 : t.keyword("FILESUBTYPE") ? 10 : 0;
    if (slot) {
      next();
      long long part[4] = {0, 0, 0, 0};
      for (int i = 0; i < 4; ++i) {
        part[i] = ranged(0, 0xFFFF, "version part");
        if (i < 3 && !accept_punct(',')) break;
      }
      fixed[slot] = static_cast<uint32_t>(part[0] << 16 | part[1]);
      fixed[slot + 1] = static_cast<uint32_t>(part[2] << 16 | part[3]);
    } else if (single) {
      next();
      fixed[single] = static_cast<uint32_t>(expr());
    } else {
      break;
    }
  }
  Bytes b;
  VersionNode root(b);
  Bytes value;
  for (uint32_t f : fixed) value.u32(f);
  root.key(u"VS_VERSION_INFO", 0);
  root.value(value.v, static_cast<unsigned>(value.size()));
  version_block(b, 0);
  root.close(loc);
  add(ord(kRtVersion), name, std::move(b.v), loc);
}

// ---------------------------------------------------------------- files and raw data

void Compiler::bitmap(const ResName& name, const Loc& loc) {
  skip_memory_options();
  Token f = string_token("a file name");
  add(ord(kRtBitmap), name, read_bitmap_file(in_.find_data_file(f.text, f.loc), f.loc), loc);
}

void Compiler::icon_or_cursor(const ResName& name, bool cursor, const Loc& loc) {
  skip_memory_options();
  Token f = string_token("a file name");
  auto images = read_icon_file(in_.find_data_file(f.text, f.loc), cursor, f.loc);
  if (images.size() > 0xFFFF) fail(f.loc, "too many images");
  Bytes group;
  group.u16(0);
  group.u16(cursor ? 2 : 1);
  group.u16(static_cast<unsigned>(images.size()));
  for (auto& img : images) {
    uint16_t& next_id = cursor ? next_cursor_id_ : next_icon_id_;
    if (next_id == 0) fail(f.loc, "too many images");
    uint16_t id = next_id++;
    if (cursor) {
      // An image resource starts with its hot spot; the group lists the
      // DIB's size (its height covers both masks).
      Bytes data;
      data.u16(img.hot_x);
      data.u16(img.hot_y);
      data.append(img.data);
      group.u16(static_cast<unsigned>(img.dib_width));
      group.u16(static_cast<unsigned>(img.dib_height));
      group.u16(img.planes);
      group.u16(img.bit_count);
      group.u32(static_cast<uint32_t>(data.size()));
      group.u16(id);
      add(ord(kRtCursor), ord(id), std::move(data.v), loc);
    } else {
      group.u8(img.width);
      group.u8(img.height);
      group.u8(img.colors);
      group.u8(0);
      group.u16(img.planes);
      group.u16(img.bit_count);
      group.u32(static_cast<uint32_t>(img.data.size()));
      group.u16(id);
      add(ord(kRtIcon), ord(id), std::move(img.data), loc);
    }
  }
  add(ord(cursor ? kRtGroupCursor : kRtGroupIcon), name, std::move(group.v), loc);
}

void Compiler::raw_data(const ResName& type, const ResName& name, const Loc& loc) {
  skip_memory_options();
  common_options();
  if (peek().kind == Tok::String) {
    Token f = next();
    add(type, name, read_binary_file(in_.find_data_file(f.text, f.loc), f.loc), loc);
    return;
  }
  begin();
  Bytes b;
  for (;;) {
    if (body_ends("RCDATA")) break;
    if (peek().kind == Tok::String) {
      Token s = next();
      if (s.wide) {
        for (char16_t c : utf16(s)) b.u16(c);
      } else {
        for (char c : ansi(s)) b.u8(static_cast<unsigned char>(c));
      }
    } else {
      bool dword = peek().kind == Tok::Number && peek().is_long;
      long long x = expr();
      if (dword)
        b.u32(static_cast<uint32_t>(x));
      else
        b.u16(static_cast<unsigned>(x));
    }
    accept_punct(',');
  }
  add(type, name, std::move(b.v), loc);
}

}  // namespace

std::vector<Resource> compile_script(Reader& in) { return Compiler(in).run(); }

}  // namespace rc
