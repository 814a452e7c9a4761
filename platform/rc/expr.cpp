#include "expr.h"

namespace rc {
namespace {

bool op(const Token& t, const char* s) { return t.kind == Tok::Punct && t.text == s; }

}  // namespace

bool Expr::starts() {
  const Token& t = src_.peek();
  return t.kind == Tok::Number || t.kind == Tok::Ident || op(t, "(") || op(t, "-") || op(t, "+") ||
         op(t, "~") || op(t, "!");
}

long long Expr::full() { return logical_or(); }

unsigned long long Expr::style(unsigned long long base) {
  unsigned long long value = base;
  for (;;) {
    bool clear = false;
    if (src_.peek().keyword("NOT")) {
      src_.next();
      clear = true;
    }
    auto term = static_cast<unsigned long long>(bit_xor());
    value = clear ? (value & ~term) : (value | term);
    if (!op(src_.peek(), "|")) return value;
    src_.next();
  }
}

long long Expr::logical_or() {
  long long v = logical_and();
  while (op(src_.peek(), "||")) {
    src_.next();
    long long r = logical_and();
    v = (v || r) ? 1 : 0;
  }
  return v;
}

long long Expr::logical_and() {
  long long v = bit_or();
  while (op(src_.peek(), "&&")) {
    src_.next();
    long long r = bit_or();
    v = (v && r) ? 1 : 0;
  }
  return v;
}

long long Expr::bit_or() {
  long long v = bit_xor();
  while (op(src_.peek(), "|")) {
    src_.next();
    v |= bit_xor();
  }
  return v;
}

long long Expr::bit_xor() {
  long long v = bit_and();
  while (op(src_.peek(), "^")) {
    src_.next();
    v ^= bit_and();
  }
  return v;
}

long long Expr::bit_and() {
  long long v = equality();
  while (op(src_.peek(), "&")) {
    src_.next();
    v &= equality();
  }
  return v;
}

long long Expr::equality() {
  long long v = relational();
  for (;;) {
    if (op(src_.peek(), "==")) {
      src_.next();
      v = v == relational();
    } else if (op(src_.peek(), "!=")) {
      src_.next();
      v = v != relational();
    } else {
      return v;
    }
  }
}

long long Expr::relational() {
  long long v = shift();
  for (;;) {
    const Token& t = src_.peek();
    if (op(t, "<")) {
      src_.next();
      v = v < shift();
    } else if (op(t, ">")) {
      src_.next();
      v = v > shift();
    } else if (op(t, "<=")) {
      src_.next();
      v = v <= shift();
    } else if (op(t, ">=")) {
      src_.next();
      v = v >= shift();
    } else {
      return v;
    }
  }
}

long long Expr::shift() {
  long long v = additive();
  for (;;) {
    bool left = op(src_.peek(), "<<");
    if (!left && !op(src_.peek(), ">>")) return v;
    Token t = src_.next();
    long long n = additive();
    if (n < 0 || n > 63) fail(t.loc, "shift count out of range");
    v = left ? static_cast<long long>(static_cast<unsigned long long>(v) << n) : v >> n;
  }
}

long long Expr::additive() {
  long long v = multiplicative();
  for (;;) {
    if (op(src_.peek(), "+")) {
      src_.next();
      v = static_cast<long long>(static_cast<unsigned long long>(v) + static_cast<unsigned long long>(multiplicative()));
    } else if (op(src_.peek(), "-")) {
      src_.next();
      v = static_cast<long long>(static_cast<unsigned long long>(v) - static_cast<unsigned long long>(multiplicative()));
    } else {
      return v;
    }
  }
}

long long Expr::multiplicative() {
  long long v = unary();
  for (;;) {
    const Token& t = src_.peek();
    if (op(t, "*")) {
      src_.next();
      v = static_cast<long long>(static_cast<unsigned long long>(v) * static_cast<unsigned long long>(unary()));
    } else if (op(t, "/") || op(t, "%")) {
      Token o = src_.next();
      long long d = unary();
      if (d == 0) fail(o.loc, "division by zero");
      v = o.text == "/" ? v / d : v % d;
    } else {
      return v;
    }
  }
}

long long Expr::unary() {
  const Token& t = src_.peek();
  if (op(t, "-")) {
    src_.next();
    return static_cast<long long>(0ull - static_cast<unsigned long long>(unary()));
  }
  if (op(t, "+")) {
    src_.next();
    return unary();
  }
  if (op(t, "~")) {
    src_.next();
    return ~unary();
  }
  if (op(t, "!")) {
    src_.next();
    return !unary();
  }
  return primary();
}

long long Expr::primary() {
  Token t = src_.next();
  if (t.kind == Tok::Number) return t.num;
  if (op(t, "(")) {
    long long v = full();
    Token close = src_.next();
    if (!op(close, ")")) fail(close.loc, "expected ')'");
    return v;
  }
  if (t.kind == Tok::Ident) {
    long long v = 0;
    if (resolve_(t, &v)) return v;
    fail(t.loc, "unknown name '" + t.text + "'");
  }
  if (t.kind == Tok::End) fail(t.loc, "unexpected end of file in an expression");
  fail(t.loc, "expected a number, found '" + t.text + "'");
}

}  // namespace rc
