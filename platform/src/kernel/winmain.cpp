// main() for a program written against WinMain: the instance is the program
// module, the command line is the arguments after the program's name.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

int main(int argc, char** argv) {
  std::string cmd;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) cmd += ' ';
    std::string a = argv[i];
    if (a.find(' ') != std::string::npos) a = "\"" + a + "\"";
    cmd += a;
  }
  return WinMain(GetModuleHandleA(nullptr), nullptr, cmd.data(), 1 /* SW_SHOWNORMAL */);
}
