// Integer expressions of scripts and of #if lines, with C's operators and
// precedence, and style expressions with NOT.
#pragma once

#include <functional>

#include "lexer.h"

namespace rc {

// Gives an identifier's value; false for a name it does not know.
using Resolve = std::function<bool(const Token&, long long*)>;

class Expr {
 public:
  Expr(TokenSource& src, Resolve resolve) : src_(src), resolve_(std::move(resolve)) {}
  long long full();
  // Terms joined by |, each optionally preceded by NOT, applied in order to
  // base: a term sets its bits, a NOT term clears them.
  unsigned long long style(unsigned long long base);
  // Whether the next token can start an expression.
  bool starts() ;

 private:
  long long logical_or();
  long long logical_and();
  long long bit_or();
  long long bit_xor();
  long long bit_and();
  long long equality();
  long long relational();
  long long shift();
  long long additive();
  long long multiplicative();
  long long unary();
  long long primary();

  TokenSource& src_;
  Resolve resolve_;
};

}  // namespace rc
