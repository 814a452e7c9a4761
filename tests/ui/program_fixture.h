// The program started through its own entry point on the test's thread,
// driven from a second thread under the manual clock.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace uitest {

struct ProgramRun {
  // A fresh settings folder and working folder; `lang` is the LANG the
  // locale is read from; `registry` lines are written before the start.
  explicit ProgramRun(const char* lang = "en_US.UTF-8",
                      std::vector<std::pair<std::string, std::string>> registry = {});
  ~ProgramRun();
  // Runs WinMain with the command line; `drive` runs on a second thread once
  // start-up has finished (the tick started), and must end the program.
  int Run(const char* commandLine, std::function<void()> drive);
  // Runs f on the program's thread, inside its message loop.
  static void OnUi(std::function<void()> f);
  std::string home, work;
  // The manual clock moved on while the program starts (its start picture waits on it).
  bool advanceClockAtStart = true;
};

// Moves the manual clock on by `ms` in 10 ms steps, each once the program's
// thread is held again (waiting for messages or for a clock time ahead).
void Settle(DWORD ms = 100);
// Settles in 10 ms steps until done() holds, at most maxMs of the clock;
// whether it held. For a step the program takes a clock time for that
// depends on how busy other threads keep it.
bool SettleUntil(const std::function<bool()>& done, DWORD maxMs = 5000);

std::string RegistryValue(const char* name);  // "" when missing
std::string WindowText(HWND w);
std::string MenuText(HMENU menu, UINT pos);  // by position
UINT MenuState(HWND w, UINT id);             // by command

}  // namespace uitest
