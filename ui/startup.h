// Program start-up and shut-down, the program's registry key and the
// language of its resources.
#pragma once
#include <windows.h>

#include <atomic>

#include "model/config.h"  // ResourceInstance

extern HINSTANCE ProgramInstance;  // the running program
extern HWND MainWindow;            // the main window
extern HMENU MainMenu;             // its menu bar
extern WORD LanguageCode;          // the resources' language: 9 English, 7 German, 12 French
extern BOOL RegistryAvailable;     // the program's key could be created at start
extern char TitleText[512];        // the program's name, string 220
extern BOOL StartPicturePending;   // from the first paint until the start picture was shown
extern BOOL MainMinimised;         // the last WM_ACTIVATE said minimised
extern DWORD StartTime;
extern std::atomic<UINT> PeriodicTimer;     // the 15 ms tick's multimedia timer, 0 = none
extern std::atomic<DWORD> PeriodicTicks;    // ticks since start

constexpr const char* ProgramRegKey = "Software\\ZQ\\Kolvane";

int CreateRegKey();
int WriteRegString(const char* name, const char* text);
int ReadRegString(const char* name, char* out);  // out holds at least 255 bytes

int LoadLanguageDll();
void ChooseLangByLocale(char* name);
// Chooses and loads the language library from the registry, the [DLL]
// CTRLLANG key and the locale, and writes the choice back.
void SetUpLanguage();
DWORD GetVersionLang();

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

// Kills the periodic timer (once) and waits 10 ms.
void StopPeriodicTimer();
