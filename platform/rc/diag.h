// Where a script construct comes from, and the error that stops a compile.
#pragma once

#include <stdexcept>
#include <string>

namespace rc {

struct Loc {
  std::string file;
  int line = 0;
};

struct CompileError : std::runtime_error {
  CompileError(Loc where, const std::string& what) : std::runtime_error(what), loc(std::move(where)) {}
  Loc loc;
};

[[noreturn]] inline void fail(const Loc& loc, const std::string& what) { throw CompileError(loc, what); }

}  // namespace rc
