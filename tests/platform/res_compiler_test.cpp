// The resource compiler on scripts it must refuse: the build fails with the
// file and line of the fault, and no output is left behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ResCompiler : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kolvrc_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void write(const std::string& name, const std::string& text) {
    fs::create_directories((fs::path(dir_) / name).parent_path());
    std::ofstream(fs::path(dir_) / name, std::ios::binary) << text;
  }
  // Runs the compiler on main.rc; gives its exit status, its messages in err.
  int run(std::string* err) {
    std::string cmd = std::string(KOLV_BINARY_DIR) + "/bin/kolvrc -o " + out() + " " + dir_ + "/main.rc 2> " +
                      dir_ + "/err.txt";
    int status = std::system(cmd.c_str());
    std::ifstream in(dir_ + "/err.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    *err = ss.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string out() const { return dir_ + "/out.cpp"; }
  std::string dir_;
};

TEST_F(ResCompiler, RefusesBadScriptsWithFileAndLine) {
  struct Case {
    const char* script;
    const char* where;  // file:line
    const char* says;
  } cases[] = {
      {"STRINGTABLE\nBEGIN\n  1 \"ok\"\n  2 \"an \xE2\x86\x92 arrow\"\nEND\n", "main.rc:4", "U+2192 is not in Windows-1252"},
      {"STRINGTABLE\nBEGIN\n  1 \"bad \xC3\x28 utf8\"\nEND\n", "main.rc:3", "not valid UTF-8"},
      {"STRINGTABLE { 1 \"a\" }\nSTRINGTABLE {\n 1 \"b\" }\n", "main.rc:3", "string 1 defined twice"},
      {"STRINGTABLE { 1 \"open\n }\n", "main.rc:1", "unterminated string"},
      {"D DIALOG 0, 0, 10, 10\nBEGIN\n  BUTTONX \"a\", 1, 0, 0, 1, 1\nEND\n", "main.rc:3", "unknown control statement 'BUTTONX'"},
      {"D DIALOG 0, 0, 10, 10\nSTYLE WS_POPUP |\n  WS_NOPE\nBEGIN\nEND\n", "main.rc:3", "unknown name 'WS_NOPE'"},
      {"D DIALOG 0, 0, 10\nBEGIN\nEND\n", "main.rc:2", "expected ','"},
      {"D DIALOG 0, 0, 70000, 10\nBEGIN\nEND\n", "main.rc:1", "width out of range"},
      {"#include \"nothere.h\"\n", "main.rc:1", "cannot find include file 'nothere.h'"},
      {"// one\n#include \"sub/inc.rc\"\n", "inc.rc:2", "expected a resource type"},
      {"B BITMAP \"missing.bmp\"\n", "main.rc:1", "cannot find file 'missing.bmp'"},
      {"\n\nB BITMAP \"notbmp.bin\"\n", "main.rc:3", "not a usable bitmap"},
      {"C CURSOR \"notbmp.bin\"\n", "main.rc:1", "not a usable cursor file"},
      {"#ifdef X\nA RCDATA { 1 }\n", "main.rc:3", "#if without #endif"},
      {"#endif\n", "main.rc:1", "#endif without #if"},
      {"#define F(x) x\n", "main.rc:1", "function-like macros"},
      {"\n#error stop here\n", "main.rc:2", "#error stop here"},
      {"A RCDATA { 1 }\na RCDATA { 2 }\n", "main.rc:2", "defined twice (first at"},
      {"M MENU\nBEGIN\n  POPUP \"x\"\n  BEGIN\n  END\nEND\n", "main.rc:3", "empty POPUP"},
      {"M MENU\nBEGIN\n  MENUITEM \"x\", 1, SHADED\nEND\n", "main.rc:3", "unknown menu option"},
      {"A ACCELERATORS\nBEGIN\n  \"ab\", 1\nEND\n", "main.rc:3", "one character"},
      {"A ACCELERATORS\nBEGIN\n  \"^C\", 1, VIRTKEY\nEND\n", "main.rc:3", "cannot be VIRTKEY"},
      {"V VERSIONINFO\nBEGIN\n  VALUE \"a\", \"b\", 1\nEND\n", "main.rc:3", "one string or numbers"},
      {"A RCDATA { 1 / 0 }\n", "main.rc:1", "division by zero"},
      {"A RCDATA { 0x }\n", "main.rc:1", "bad number"},
      {"S STRINGTABLE\n", "main.rc:1", "unknown resource type 'STRINGTABLE'"},
      {"STRINGTABLE\nBEGIN\n  1 \"never closed\"\n", "main.rc:3", "STRINGTABLE without END"},
      {"A RCDATA { 1 } /* open\n", "main.rc:1", "unterminated comment"},
      {"#include \"main.rc\"\n", "main.rc:1", "includes nested too deeply"},
  };
  write("sub/inc.rc", "X RCDATA { 1 }\nY\n");
  write("notbmp.bin", "this is not a bitmap at all, only text");
  std::string deep = "V VERSIONINFO\nBEGIN\n";
  for (int i = 0; i < 40; ++i) deep += "BLOCK \"b\" BEGIN\n";
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({deep.c_str(), "main.rc:11", "nested too deeply"});
  for (const auto& c : all) {
    write("main.rc", c.script);
    std::error_code ec;
    fs::remove(out(), ec);
    std::string err;
    EXPECT_EQ(run(&err), 1) << c.script;
    EXPECT_NE(err.find(std::string(c.where) + ": error: "), std::string::npos) << c.script << "\n" << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.script << "\n" << err;
    EXPECT_FALSE(fs::exists(out())) << c.script;
  }
}

TEST_F(ResCompiler, WritesTheSourceAndSkipsInactiveText) {
  write("main.rc",
        "#ifdef NOT_DEFINED\n"
        "this is not a statement \xE2\x86\x92 at all\n"
        "#endif\n"
        "#define NAME 7\n"
        "NAME RCDATA { NAME * 2 }\n");
  std::string err;
  ASSERT_EQ(run(&err), 0) << err;
  std::ifstream in(out());
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("kolv_register_resources"), std::string::npos);
  EXPECT_TRUE(err.empty()) << err;
}

}  // namespace
