#include "lexer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "expr.h"
#include "res/cp1252.h"

namespace fs = std::filesystem;

namespace rc {

struct Reader::File {
  std::string path;
  std::string dir;
  std::string text;
  size_t pos = 0;
  int line = 1;
  bool bol = true;
  Loc loc() const { return Loc{path, line}; }
};

namespace {

constexpr int kMaxIncludeDepth = 32;

bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool read_file(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  if (out->compare(0, 3, "\xEF\xBB\xBF") == 0) out->erase(0, 3);
  return true;
}

bool is_file(const std::string& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::string hex(char32_t c) {
  char buf[16];
  snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// One UTF-8 sequence at text[pos]; false when it is malformed.
bool utf8(const std::string& text, size_t& pos, char32_t* out) {
  auto b = static_cast<unsigned char>(text[pos]);
  int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (n < 0) return false;
  char32_t c = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
  if (n > 0 && pos + n >= text.size()) return false;
  for (int i = 1; i <= n; ++i) {
    auto cb = static_cast<unsigned char>(text[pos + i]);
    if ((cb & 0xC0) != 0x80) return false;
    c = c << 6 | (cb & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  pos += n + 1;
  *out = c;
  return true;
}

}  // namespace

bool Token::is(Tok k, const char* t) const { return kind == k && text == t; }

bool Token::keyword(const char* k) const {
  if (kind != Tok::Ident || text.size() != strlen(k)) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != k[i]) return false;
  return true;
}

Token lex_string(const std::string& text, size_t& pos, bool wide, const Loc& loc) {
  Token t;
  t.kind = Tok::String;
  t.wide = wide;
  t.loc = loc;
  std::string bad;
  auto add_byte = [&](unsigned v) {
    if (wide) {
      t.str.push_back(v);
    } else if (v > 0xFF) {
      if (bad.empty()) bad = "escape value out of range";
    } else {
      t.str.push_back(plat::cp1252::to_unicode(static_cast<uint8_t>(v)));
    }
  };
  for (;;) {
    if (pos >= text.size() || text[pos] == '\n') fail(loc, "unterminated string");
    char c = text[pos];
    if (c == '"') {
      if (pos + 1 < text.size() && text[pos + 1] == '"') {
        t.text += "\"\"";
        t.str.push_back('"');
        pos += 2;
        continue;
      }
      ++pos;
      break;
    }
    if (c == '\\') {
      if (pos + 1 >= text.size() || text[pos + 1] == '\n') fail(loc, "unterminated string");
      char e = text[pos + 1];
      t.text += text.substr(pos, 2);
      pos += 2;
      switch (e) {
        case 'n': t.str.push_back('\n'); break;
        case 't': t.str.push_back('\t'); break;
        case 'r': t.str.push_back('\r'); break;
        case 'a': t.str.push_back('\b'); break;
        case 'b': t.str.push_back('\b'); break;
        case 'f': t.str.push_back('\f'); break;
        case 'v': t.str.push_back('\v'); break;
        case '\\': t.str.push_back('\\'); break;
        case '"': t.str.push_back('"'); break;
        case '\'': t.str.push_back('\''); break;
        case '?': t.str.push_back('?'); break;
        case 'x': case 'X': {
          unsigned v = 0;
          int n = 0;
          while (n < (wide ? 4 : 2) && pos < text.size() && std::isxdigit(static_cast<unsigned char>(text[pos]))) {
            char h = text[pos];
            v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
            t.text += h;
            ++pos;
            ++n;
          }
          if (n == 0 && bad.empty()) bad = "\\x without hex digits";
          add_byte(v);
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            unsigned v = e - '0';
            int n = 1;
            while (n < 3 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7') {
              v = v * 8 + (text[pos] - '0');
              t.text += text[pos];
              ++pos;
              ++n;
            }
            add_byte(v);
          } else if (bad.empty()) {
            bad = std::string("unknown escape \\") + e;
          }
      }
      continue;
    }
    size_t start = pos;
    char32_t cp = 0;
    if (!utf8(text, pos, &cp)) fail(loc, "string is not valid UTF-8");
    t.text += text.substr(start, pos - start);
    uint8_t b = 0;
    if (!wide && !plat::cp1252::from_unicode(cp, &b)) {
      if (bad.empty()) bad = "character " + hex(cp) + " is not in Windows-1252";
    }
    if (wide && cp > 0xFFFF && bad.empty()) bad = "character " + hex(cp) + " does not fit in 16 bits";
    t.str.push_back(cp);
  }
  t.bad = bad;
  return t;
}

Reader::Reader(std::vector<std::string> include_dirs) : dirs_(std::move(include_dirs)) {
  end_.kind = Tok::End;
  define("RC_INVOKED", "1");
  define("TRACKBAR_CLASS", "\"msctls_trackbar32\"");
}

Reader::~Reader() = default;

void Reader::define(const std::string& name, const std::string& value) {
  macros_[name].body = tokenize_line(value, Loc{"<command line>", 0});
}

void Reader::open(const std::string& path) {
  auto f = std::make_unique<File>();
  f->path = path;
  f->dir = fs::path(path).parent_path().string();
  main_dir_ = f->dir;
  if (!read_file(path, &f->text)) fail(Loc{path, 0}, "cannot read the script");
  files_.push_back(fs::absolute(path).string());
  stack_.push_back(std::move(f));
  cond_stack_.emplace_back();
  end_.loc = Loc{path, 1};
}

void Reader::include(const std::string& name, bool angle, const Loc& loc) {
  if (stack_.size() >= kMaxIncludeDepth) fail(loc, "includes nested too deeply");
  std::vector<std::string> tries;
  if (!angle) {
    tries.push_back((fs::path(stack_.back()->dir) / name).string());
    tries.push_back((fs::path(main_dir_) / name).string());
  }
  for (const auto& d : dirs_) tries.push_back((fs::path(d) / name).string());
  for (const auto& p : tries) {
    if (!is_file(p)) continue;
    auto f = std::make_unique<File>();
    f->path = fs::path(p).lexically_normal().string();
    f->dir = fs::path(f->path).parent_path().string();
    if (!read_file(p, &f->text)) fail(loc, "cannot read '" + name + "'");
    files_.push_back(fs::absolute(f->path).string());
    stack_.push_back(std::move(f));
    cond_stack_.push_back(std::move(conds_));
    conds_.clear();
    return;
  }
  fail(loc, "cannot find include file '" + name + "'");
}

std::string Reader::find_data_file(const std::string& raw, const Loc& from) {
  std::string name = raw;
  // A file name is taken as written, with either separator; "\\" in a
  // quoted name is one separator.
  std::string cleaned;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\') {
      if (i + 1 < name.size() && name[i + 1] == '\\') ++i;
      cleaned += '/';
    } else {
      cleaned += name[i];
    }
  }
  std::vector<std::string> tries;
  if (fs::path(cleaned).is_absolute()) {
    tries.push_back(cleaned);
  } else {
    tries.push_back((fs::path(main_dir_) / cleaned).string());
    tries.push_back((fs::path(from.file).parent_path() / cleaned).string());
    for (const auto& d : dirs_) tries.push_back((fs::path(d) / cleaned).string());
  }
  for (const auto& p : tries) {
    if (is_file(p)) {
      std::string abs = fs::absolute(p).lexically_normal().string();
      files_.push_back(abs);
      return abs;
    }
  }
  fail(from, "cannot find file '" + raw + "'");
}

Token Reader::lex() {
  while (!stack_.empty()) {
    File& f = *stack_.back();
    const std::string& s = f.text;
    bool found = false;
    while (f.pos < s.size()) {
      char c = s[f.pos];
      if (c == '\n') {
        ++f.line;
        f.bol = true;
        ++f.pos;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++f.pos;
      } else if (c == '/' && f.pos + 1 < s.size() && s[f.pos + 1] == '/') {
        while (f.pos < s.size() && s[f.pos] != '\n') ++f.pos;
      } else if (c == '/' && f.pos + 1 < s.size() && s[f.pos + 1] == '*') {
        Loc at = f.loc();
        size_t e = s.find("*/", f.pos + 2);
        if (e == std::string::npos) fail(at, "unterminated comment");
        f.line += static_cast<int>(std::count(s.begin() + f.pos, s.begin() + e, '\n'));
        f.pos = e + 2;
      } else if (c == '#' && f.bol) {
        ++f.pos;
        directive(f);
        if (stack_.back().get() != &f) break;  // an #include opened a file
      } else if (!active()) {
        ++f.pos;
        f.bol = false;
      } else {
        found = true;
        break;
      }
    }
    if (stack_.back().get() != &f) continue;
    if (found) {
      f.bol = false;
      Token t = lex_one(f);
      last_loc_ = t.loc;
      have_last_ = true;
      return t;
    }
    if (!conds_.empty()) fail(f.loc(), "#if without #endif");
    Loc end_at = f.loc();
    stack_.pop_back();
    conds_ = std::move(cond_stack_.back());
    cond_stack_.pop_back();
    if (stack_.empty()) end_.loc = have_last_ ? last_loc_ : end_at;
  }
  return end_;
}

Token Reader::lex_one(File& f) {
  const std::string& s = f.text;
  Token t;
  t.loc = f.loc();
  char c = s[f.pos];
  if ((c == 'L' || c == 'l') && f.pos + 1 < s.size() && s[f.pos + 1] == '"') {
    f.pos += 2;
    return lex_string(s, f.pos, true, t.loc);
  }
  if (ident_start(c)) {
    size_t b = f.pos;
    while (f.pos < s.size() && ident_char(s[f.pos])) ++f.pos;
    t.kind = Tok::Ident;
    t.text = s.substr(b, f.pos - b);
    return t;
  }
  if (std::isdigit(static_cast<unsigned char>(c))) {
    size_t b = f.pos;
    unsigned long long v = 0;
    int base = 10;
    if (c == '0' && f.pos + 1 < s.size() && (s[f.pos + 1] == 'x' || s[f.pos + 1] == 'X')) {
      base = 16;
      f.pos += 2;
    } else if (c == '0') {
      base = 8;
    }
    size_t digits = f.pos;
    while (f.pos < s.size() && std::isxdigit(static_cast<unsigned char>(s[f.pos]))) {
      char d = s[f.pos];
      unsigned dv = std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : std::tolower(d) - 'a' + 10;
      if (dv >= static_cast<unsigned>(base)) break;
      v = v * base + dv;
      ++f.pos;
    }
    if (base == 16 && f.pos == digits) fail(t.loc, "bad number '" + s.substr(b, f.pos - b) + "'");
    while (f.pos < s.size() && std::strchr("uUlL", s[f.pos])) {
      if (s[f.pos] == 'l' || s[f.pos] == 'L') t.is_long = true;
      ++f.pos;
    }
    if (f.pos < s.size() && ident_char(s[f.pos])) {
      size_t e = f.pos;
      while (e < s.size() && ident_char(s[e])) ++e;
      fail(t.loc, "bad number '" + s.substr(b, e - b) + "'");
    }
    t.kind = Tok::Number;
    t.num = static_cast<long long>(v);
    t.text = s.substr(b, f.pos - b);
    return t;
  }
  if (c == '"') {
    ++f.pos;
    return lex_string(s, f.pos, false, t.loc);
  }
  static const char* const kTwo[] = {"&&", "||", "==", "!=", "<=", ">=", "<<", ">>"};
  for (const char* two : kTwo) {
    if (s.compare(f.pos, 2, two) == 0) {
      t.kind = Tok::Punct;
      t.text = two;
      f.pos += 2;
      return t;
    }
  }
  if (std::strchr(",|&+-*/~(){}!<>=^%?:", c)) {
    t.kind = Tok::Punct;
    t.text = std::string(1, c);
    ++f.pos;
    return t;
  }
  if (static_cast<unsigned char>(c) >= 0x80) fail(t.loc, "unexpected non-ASCII character outside a string");
  fail(t.loc, std::string("unexpected character '") + c + "'");
}

std::vector<Token> Reader::tokenize_line(const std::string& text, const Loc& loc) {
  File f;
  f.path = loc.file;
  f.line = loc.line;
  f.text = text;
  f.bol = false;
  std::vector<Token> out;
  for (;;) {
    while (f.pos < f.text.size() && std::isspace(static_cast<unsigned char>(f.text[f.pos]))) ++f.pos;
    if (f.pos >= f.text.size()) break;
    out.push_back(lex_one(f));
  }
  return out;
}

void Reader::directive(File& f) {
  Loc loc = f.loc();
  // The directive's text up to the end of its line, continuations joined and
  // comments removed.
  std::string line;
  const std::string& s = f.text;
  while (f.pos < s.size()) {
    char c = s[f.pos];
    if (c == '\n') break;
    if (c == '\\' && f.pos + 1 < s.size() && (s[f.pos + 1] == '\n' || (s[f.pos + 1] == '\r' && f.pos + 2 < s.size() && s[f.pos + 2] == '\n'))) {
      f.pos += s[f.pos + 1] == '\r' ? 3 : 2;
      ++f.line;
      continue;
    }
    if (c == '/' && f.pos + 1 < s.size() && s[f.pos + 1] == '/') {
      while (f.pos < s.size() && s[f.pos] != '\n') ++f.pos;
      break;
    }
    if (c == '/' && f.pos + 1 < s.size() && s[f.pos + 1] == '*') {
      size_t e = s.find("*/", f.pos + 2);
      if (e == std::string::npos) fail(loc, "unterminated comment");
      f.line += static_cast<int>(std::count(s.begin() + f.pos, s.begin() + e, '\n'));
      f.pos = e + 2;
      line += ' ';
      continue;
    }
    if (c == '"') {
      size_t e = f.pos + 1;
      while (e < s.size() && s[e] != '"' && s[e] != '\n') e += (s[e] == '\\' && e + 1 < s.size()) ? 2 : 1;
      if (e < s.size() && s[e] == '"') ++e;
      line += s.substr(f.pos, e - f.pos);
      f.pos = e;
      continue;
    }
    line += c == '\r' ? ' ' : c;
    ++f.pos;
  }
  size_t p = 0;
  while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
  size_t b = p;
  while (p < line.size() && ident_char(line[p])) ++p;
  std::string name = line.substr(b, p - b);
  while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
  std::string rest = line.substr(p);
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.pop_back();

  auto rest_ident = [&](const char* what) {
    size_t q = 0;
    while (q < rest.size() && ident_char(rest[q])) ++q;
    if (q == 0 || !ident_start(rest[0])) fail(loc, std::string("#") + what + " needs a name");
    return rest.substr(0, q);
  };

  if (name == "if" || name == "ifdef" || name == "ifndef") {
    Cond c{active(), false, false, false};
    if (c.parent_active) {
      if (name == "if")
        c.taking = eval_condition(tokenize_line(rest, loc), loc) != 0;
      else
        c.taking = (macros_.count(rest_ident(name.c_str())) != 0) == (name == "ifdef");
      c.taken = c.taking;
    }
    conds_.push_back(c);
    return;
  }
  if (name == "elif") {
    if (conds_.empty() || conds_.back().seen_else) fail(loc, "#elif without #if");
    Cond& c = conds_.back();
    if (c.parent_active && !c.taken) {
      c.taking = eval_condition(tokenize_line(rest, loc), loc) != 0;
      c.taken = c.taking;
    } else {
      c.taking = false;
    }
    return;
  }
  if (name == "else") {
    if (conds_.empty() || conds_.back().seen_else) fail(loc, "#else without #if");
    Cond& c = conds_.back();
    c.seen_else = true;
    c.taking = !c.taken;
    c.taken = true;
    return;
  }
  if (name == "endif") {
    if (conds_.empty()) fail(loc, "#endif without #if");
    conds_.pop_back();
    return;
  }
  if (!active()) return;
  if (name == "include") {
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
      include(rest.substr(1, rest.size() - 2), false, loc);
    else if (rest.size() >= 2 && rest.front() == '<' && rest.back() == '>')
      include(rest.substr(1, rest.size() - 2), true, loc);
    else
      fail(loc, "#include needs \"file\" or <file>");
    return;
  }
  if (name == "define") {
    std::string m = rest_ident("define");
    if (m.size() < rest.size() && rest[m.size()] == '(') fail(loc, "function-like macros are not supported");
    macros_[m].body = tokenize_line(rest.substr(m.size()), loc);
    return;
  }
  if (name == "undef") {
    macros_.erase(rest_ident("undef"));
    return;
  }
  if (name == "pragma" || name == "line" || name.empty()) return;
  if (name == "error") fail(loc, "#error " + rest);
  fail(loc, "unknown directive #" + name);
}

long long Reader::eval_condition(std::vector<Token> toks, const Loc& loc) {
  // defined X / defined(X) first, then macros, then unknown names are 0.
  std::vector<Token> in;
  for (size_t i = 0; i < toks.size(); ++i) {
    if (toks[i].is(Tok::Ident, "defined")) {
      size_t j = i + 1;
      bool paren = j < toks.size() && toks[j].punct('(');
      if (paren) ++j;
      if (j >= toks.size() || toks[j].kind != Tok::Ident) fail(loc, "defined needs a name");
      Token n;
      n.kind = Tok::Number;
      n.num = macros_.count(toks[j].text) ? 1 : 0;
      n.loc = loc;
      in.push_back(n);
      i = j;
      if (paren) {
        if (i + 1 >= toks.size() || !toks[i + 1].punct(')')) fail(loc, "expected ')'");
        ++i;
      }
    } else {
      in.push_back(toks[i]);
    }
  }
  std::deque<Token> work(in.begin(), in.end());
  std::vector<Token> out;
  while (!work.empty()) {
    Token t = work.front();
    work.pop_front();
    auto m = macros_.find(t.text);
    if (t.kind == Tok::Ident && m != macros_.end() &&
        std::find(t.hide.begin(), t.hide.end(), t.text) == t.hide.end()) {
      auto body = m->second.body;
      for (auto it = body.rbegin(); it != body.rend(); ++it) {
        Token b = *it;
        b.loc = loc;
        b.hide = t.hide;
        b.hide.push_back(t.text);
        work.push_front(b);
      }
      continue;
    }
    out.push_back(t);
  }
  struct VecSource : TokenSource {
    std::vector<Token> v;
    size_t i = 0;
    Token end;
    const Token& peek() override { return i < v.size() ? v[i] : end; }
    Token next() override { return i < v.size() ? v[i++] : end; }
  } src;
  src.v = std::move(out);
  src.end.loc = loc;
  if (src.v.empty()) fail(loc, "#if needs an expression");
  Expr e(src, [](const Token&, long long* v) {
    *v = 0;
    return true;
  });
  long long v = e.full();
  if (src.peek().kind != Tok::End) fail(loc, "unexpected '" + src.peek().text + "' in #if");
  return v;
}

void Reader::fill() {
  for (;;) {
    if (pending_.empty()) pending_.push_back(lex());
    Token& t = pending_.front();
    if (t.kind != Tok::Ident) return;
    auto m = macros_.find(t.text);
    if (m == macros_.end() || std::find(t.hide.begin(), t.hide.end(), t.text) != t.hide.end()) return;
    Token use = t;
    pending_.pop_front();
    const auto& body = m->second.body;
    for (auto it = body.rbegin(); it != body.rend(); ++it) {
      Token b = *it;
      b.loc = use.loc;
      b.hide = use.hide;
      b.hide.push_back(use.text);
      pending_.push_front(b);
    }
  }
}

const Token& Reader::peek() {
  fill();
  return pending_.front();
}

Token Reader::next() {
  fill();
  Token t = pending_.front();
  pending_.pop_front();
  return t;
}

}  // namespace rc
