// The script reader: files, the preprocessor (#include, #define, #undef,
// #if/#ifdef/#ifndef/#elif/#else/#endif, #pragma ignored) and tokens with
// object-like macros expanded.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "diag.h"

namespace rc {

enum class Tok { End, Ident, Number, String, Punct };

struct Token {
  Tok kind = Tok::End;
  std::string text;           // identifier, punctuator, or a string's raw text
  long long num = 0;          // Number
  bool is_long = false;       // Number with an L suffix
  std::u32string str;         // String: the characters after escapes
  bool wide = false;          // String: L"..."
  std::string bad;            // String: why its text cannot be used, or empty
  Loc loc;
  std::vector<std::string> hide;  // macros this token came out of

  bool is(Tok k, const char* t) const;
  bool punct(char c) const { return kind == Tok::Punct && text.size() == 1 && text[0] == c; }
  // A keyword, compared without regard to case.
  bool keyword(const char* k) const;
};

// Something expressions can read tokens from.
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  virtual const Token& peek() = 0;
  virtual Token next() = 0;
};

class Reader : public TokenSource {
 public:
  explicit Reader(std::vector<std::string> include_dirs);
  ~Reader() override;
  // Opens the main script.
  void open(const std::string& path);
  void define(const std::string& name, const std::string& value);

  const Token& peek() override;
  Token next() override;

  // A file named by a statement (BITMAP "x.bmp"): found beside the main
  // script, beside the file that names it, then in the include folders.
  std::string find_data_file(const std::string& name, const Loc& from);
  // Every file read, for the build's dependency list.
  const std::vector<std::string>& files() const { return files_; }

 private:
  struct File;
  struct Cond {
    bool parent_active;
    bool taking;
    bool taken;
    bool seen_else;
  };
  struct Macro {
    std::vector<Token> body;
  };

  Token lex();        // next raw token of the active text, End at the end
  Token lex_one(File& f);
  void directive(File& f);
  bool active() const { return conds_.empty() || (conds_.back().parent_active && conds_.back().taking); }
  void include(const std::string& name, bool angle, const Loc& loc);
  long long eval_condition(std::vector<Token> toks, const Loc& loc);
  std::vector<Token> tokenize_line(const std::string& text, const Loc& loc);
  void fill();

  std::vector<std::string> dirs_;
  std::string main_dir_;
  std::vector<std::unique_ptr<File>> stack_;
  std::vector<std::vector<Cond>> cond_stack_;  // per open file
  std::vector<Cond> conds_;
  std::map<std::string, Macro> macros_;
  std::deque<Token> pending_;
  std::vector<std::string> files_;
  Token end_;          // given at the end, placed at the last token
  Loc last_loc_;
  bool have_last_ = false;
};

// Reads one string literal's body (after the opening quote) from text at
// pos, leaving pos after the closing quote.
Token lex_string(const std::string& text, size_t& pos, bool wide, const Loc& loc);

}  // namespace rc
