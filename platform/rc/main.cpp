// kolvrc: compiles a resource script into a C++ source holding the
// resources, which registers them with the layer when its module loads.
//
//   kolvrc [-I dir]... [-D name[=value]]... -o out.cpp [-d depfile] script.rc
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "lexer.h"
#include "output.h"
#include "script.h"

namespace {

int usage() {
  std::cerr << "usage: kolvrc [-I dir]... [-D name[=value]]... -o out.cpp [-d depfile] script.rc\n";
  return 2;
}

std::string dep_escape(const std::string& p) {
  std::string out;
  for (char c : p) {
    if (c == ' ' || c == '#') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

bool write_atomically(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> includes;
  std::vector<std::pair<std::string, std::string>> defines;
  std::string out, dep, script;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* to) {
      if (a.size() > 2) {
        *to = a.substr(2);
        return true;
      }
      if (i + 1 >= argc) return false;
      *to = argv[++i];
      return true;
    };
    std::string v;
    if (a.rfind("-I", 0) == 0) {
      if (!value(&v)) return usage();
      includes.push_back(v);
    } else if (a.rfind("-D", 0) == 0) {
      if (!value(&v)) return usage();
      auto eq = v.find('=');
      defines.emplace_back(v.substr(0, eq), eq == std::string::npos ? "1" : v.substr(eq + 1));
    } else if (a.rfind("-o", 0) == 0) {
      if (!value(&out)) return usage();
    } else if (a.rfind("-d", 0) == 0) {
      if (!value(&dep)) return usage();
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (script.empty()) {
      script = a;
    } else {
      return usage();
    }
  }
  if (script.empty() || out.empty()) return usage();

  try {
    rc::Reader reader(includes);
    for (const auto& [name, value] : defines) reader.define(name, value);
    reader.open(script);
    auto resources = rc::compile_script(reader);
    auto blob = rc::make_blob(resources);
    std::string source = rc::make_source(blob, std::filesystem::path(script).filename().string());
    if (!write_atomically(out, source)) {
      std::cerr << out << ": error: cannot write the output\n";
      return 1;
    }
    if (!dep.empty()) {
      std::string d = dep_escape(std::filesystem::absolute(out).string()) + ":";
      for (const auto& f : reader.files()) d += " \\\n  " + dep_escape(f);
      d += "\n";
      if (!write_atomically(dep, d)) {
        std::cerr << dep << ": error: cannot write the dependency file\n";
        return 1;
      }
    }
  } catch (const rc::CompileError& e) {
    std::cerr << e.loc.file << ":" << e.loc.line << ": error: " << e.what() << "\n";
    std::error_code ec;
    std::filesystem::remove(out, ec);
    return 1;
  }
  return 0;
}
