// The program's entry point.
#include "ui/startup.h"

HWND MainWindow = nullptr;
WORD LanguageCode = 9;

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
  return 0;
}
