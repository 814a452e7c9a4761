// The program's entry point: start-up in its fixed order, the message loop
// and the shut-down.
#include "ui/startup.h"

#include <mmsystem.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio/audio_play.h"
#include "audio/audio_wav.h"
#include "display/cell_draw.h"
#include "display/dib.h"
#include "display/graphics.h"
#include "display/layers.h"
#include "engine/devices.h"
#include "engine/driver_binding.h"
#include "engine/feedback.h"
#include "engine/tick.h"
#include "engine/train_sprites.h"
#include "model/catalogue.h"
#include "model/layout_file.h"
#include "model/layout_reader.h"
#include "model/roster.h"
#include "model/sections.h"
#include "model/tables.h"
#include "resources/ids.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/engine_calls.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/table_owners.h"

HINSTANCE ProgramInstance = nullptr;
HWND MainWindow = nullptr;
HMENU MainMenu = nullptr;
WORD LanguageCode = 9;
BOOL RegistryAvailable = FALSE;
char TitleText[512] = "";
BOOL StartPicturePending = FALSE;
BOOL MainMinimised = FALSE;
DWORD StartTime = 0;
std::atomic<UINT> PeriodicTimer{0};
std::atomic<DWORD> PeriodicTicks{0};

namespace {

struct LanguageName {
  const char* registry;  // the registry's spelling
  const char* library;   // [DLL] CTRLLANG
  WORD code;
};
// The order matters: ChooseLangByLocale picks entries by index, and entry 0, English, is the
// fallback.
const LanguageName Languages[] = {
    {"English", "kolv_enu.dll", 9},
    {"German", "kolv_deu.dll", 7},
    {"French", "kolv_fra.dll", 12},
};

const LanguageName* LanguageOfCode(WORD code) {
  for (const LanguageName& l : Languages)
    if (l.code == code) return &l;
  return nullptr;
}

void WriteCtrlLang(const char* library) { WritePrivateProfileStringA("DLL", "CTRLLANG", library, MainIniPath); }

// The engine's tick, counted.
void CALLBACK ProgramTick(UINT id, UINT message, DWORD_PTR user, DWORD_PTR a, DWORD_PTR b) {
  // Multimedia timer callbacks run on a thread of their own, hence the atomic counter.
  PeriodicTicks++;
  TimerTick(id, message, user, a, b);
}

// Undoes WinMain's timeBeginPeriod on the early exits; a normal end does so in ShutDown.
void EndStart() { timeEndPeriod(1); }

// A command line naming a layout: the quotes at both ends removed, then its long form.
void TakeCommandLine(const char* line) {
  if (!line) return;
  while (*line == '"') line++;
  char name[PathSize];
  CopyLayoutText(name, line, sizeof name);
  size_t n = strlen(name);
  while (n > 0 && name[n - 1] == '"') name[--n] = 0;
  if (!*name) return;
  char longName[PathSize] = "";
  // Returns 0 when the path does not exist, and the needed size when the buffer is too small.
  // Either way the names set before the call stay and LayoutFileGiven remains FALSE.
  DWORD got = GetLongPathNameA(name, longName, PathSize - 1);
  if (got == 0 || got >= PathSize - 1) return;
  CopyLayoutText(LayoutFileName, longName, PathSize);
  CopyLayoutText(LayoutPath, LayoutFileName, PathSize);
  LayoutFileGiven = TRUE;
}

void RunMessageLoop() {
  MSG msg;
  // GetMessage gives 0 for WM_QUIT and -1 for an error; the loop ends on both.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // A translated accelerator has already been delivered as a command, so its key message must
    // not be dispatched too.
    if (TranslateAcceleratorA(msg.hwnd, MainAccelerators, &msg)) continue;
    // One wait per message while minimised (a loop on the flag would never end).
    if (MainMinimised) WaitMessage();
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// The timer stops first, so that no new tick starts while the driver, the sound and the resources
// are being released. The cursor clip is shared by the whole desktop and has to be lifted
// explicitly.
void ShutDown() {
  StopPeriodicTimer();
  ReleaseCtrlDll();
  AudioPlayer.AudioOff();
  FreeResources();
  ClipCursor(nullptr);
  timeEndPeriod(1);
}

}  // namespace

// Also succeeds when the key already exists, since RegCreateKeyEx then opens it.
int CreateRegKey() {
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = 12;
  sa.lpSecurityDescriptor = nullptr;
  sa.bInheritHandle = TRUE;
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, ProgramRegKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS | KEY_WOW64_64KEY, &sa, &key, &disposition) != ERROR_SUCCESS)
    return 0;
  RegCloseKey(key);
  return 1;
}

int WriteRegString(const char* name, const char* text) {
  char buffer[256] = {};
  // At most 254 characters are copied into a zeroed buffer, so the text always ends in a zero.
  // Longer text is cut and null is stored as an empty string.
  strncpy(buffer, text ? text : "", 254);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, ProgramRegKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
  LONG r = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(buffer), DWORD(strlen(buffer) + 1));
  RegFlushKey(key);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

// Returns 1 with the text in out, or 0 with out empty. A value longer than 254 bytes makes the
// query fail and counts as missing.
int ReadRegString(const char* name, char* out) {
  out[0] = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, ProgramRegKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  char buffer[255] = {};
  DWORD size = 254, type = 0;
  LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return 0;
  if (size > 254) size = 254;
  // Registry strings need not be stored with their closing zero, so one byte more than the data is
  // cleared first.
  memset(out, 0, size + 1);
  memcpy(out, buffer, size);
  return 1;
}

// Sets LanguageCode and the library name together, with English for a locale that is neither
// French nor German. The name buffer needs room for 13 bytes.
void ChooseLangByLocale(char* name) {
  char text[16] = "";
  GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTLANGUAGE, text, sizeof text);
  // The locale gives its language id as hexadecimal text: "0407" splits into primary 7 and
  // sublanguage 1, German; "0c0c" into primary 12 and sublanguage 3, French.
  unsigned id = unsigned(strtoul(text, nullptr, 16));
  // The primary language is the id's low 10 bits; the sublanguages the Part names are 1..6 (French) and 1..5 (German).
  unsigned primary = id & 0x3FF, sub = id >> 10;
  const LanguageName* l = &Languages[0];
  if (primary == 0x0C && sub >= 1 && sub <= 6) l = &Languages[2];
  if (primary == 0x07 && sub >= 1 && sub <= 5) l = &Languages[1];
  strcpy(name, l->library);
  LanguageCode = l->code;
}

// A library name found in the table decides LanguageCode; another name is replaced by the locale's
// choice. LanguageCode is changed even when the library then fails to load, and ResourceInstance
// only when it succeeds.
int LoadLanguageDll() {
  char name[PathSize];
  CopyLayoutText(name, GetCtrlLang(), sizeof name);
  const LanguageName* known = nullptr;
  for (const LanguageName& l : Languages)
    if (strcasecmp(name, l.library) == 0) known = &l;
  if (known)
    LanguageCode = known->code;
  else
    ChooseLangByLocale(name);
  HMODULE module = LoadLibraryA(name);
  if (reinterpret_cast<ULONG_PTR>(module) < 32) return 0;
  ResourceInstance = module;
  return 1;
}

void SetUpLanguage() {
  char value[256];
  const LanguageName* stored = nullptr;
  if (ReadRegString("language", value))
    for (const LanguageName& l : Languages)
      if (strcasecmp(value, l.registry) == 0) stored = &l;
  if (stored) {
    WriteCtrlLang(stored->library);
    if (stored->code == 12) LanguageCode = 12;
    // The load stands first because it sets the LanguageCode tested after it. English uses the
    // program's own resources, as does a failed load.
    if (!LoadLanguageDll() || LanguageCode == 9) ResourceInstance = ProgramInstance;
    return;
  }
  if (!LoadLanguageDll() || LanguageCode == 9) ResourceInstance = ProgramInstance;
  const LanguageName* chosen = LanguageOfCode(LanguageCode);
  if (!chosen || chosen->code == 9) {
    LanguageCode = 9;
    chosen = &Languages[0];
  }
  // The choice goes to both places, so the next start finds it in the registry and takes the
  // branch above. Registry value names ignore case, so "Language" here is the "language" read
  // there.
  WriteCtrlLang(chosen->library);
  WriteRegString("Language", chosen->registry);
}

// Packs three parts of the product version and the language into one number, or returns 0 on
// failure: version 4.2.1 in German gives 0x04020107. LanguageCode must be settled before the call.
DWORD GetVersionLang() {
  char path[PathSize];
  if (GetModuleFileNameA(nullptr, path, sizeof path) == 0) return 0;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size == 0 || size > 2048) return 0;
  BYTE data[2048];
  if (!GetFileVersionInfoA(path, 0, size, data)) return 0;
  void* fixed = nullptr;
  UINT length = 0;
  // 24 bytes reach just to the end of dwProductVersionLS, the last field read below.
  if (!VerQueryValueA(data, "\\", &fixed, &length) || !fixed || length < 24) return 0;
  const VS_FIXEDFILEINFO* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  if (info->dwSignature != 0xFEEF04BD) return 0;
  DWORD major = HIWORD(info->dwProductVersionMS) & 0xFF, minor = LOWORD(info->dwProductVersionMS) & 0xFF;
  DWORD third = HIWORD(info->dwProductVersionLS) & 0xFF;
  return major << 24 | minor << 16 | third << 8 | (LanguageCode & 0xFF);
}

void StopPeriodicTimer() {
  // The exchange gives the id to a single caller, so a second call returns without killing or
  // waiting.
  UINT id = PeriodicTimer.exchange(0);
  if (!id) return;
  timeKillEvent(id);
  Sleep(10);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
  ProgramInstance = hInstance;
  ResourceInstance = hInstance;
  // Nothing has been set up yet, so this exit needs no EndStart.
  if (hPrevInstance || !RegisterTrainWndClass(hInstance)) return 0;
  timeBeginPeriod(1);
  StartTime = timeGetTime();

  RegistryAvailable = CreateRegKey();
  if (!RegistryAvailable) MessageBoxA(nullptr, "Could not create Kolvane Register Key", "Warning", MB_ICONHAND);

  char value[256];
  // The current directory serves as the layout folder unless the registry names one. A closing
  // backslash is dropped because WorkIniPath adds its own.
  GetCurrentDir(LayoutDir, PathSize);
  if (RegistryAvailable && ReadRegString("dav_path", value) && value[0]) {
    size_t n = strlen(value);
    if (value[n - 1] == '\\') value[n - 1] = 0;
    CopyLayoutText(LayoutDir, value, PathSize);
  }
  GetProgramDir(ProgramDir, PathSize);
  // Stores a default folder for a later start; LayoutDir has been settled above and does not
  // change now.
  if (!ReadRegString("dav_path", value) || !value[0]) {
    char dav[PathSize + 8];
    snprintf(dav, sizeof dav, "%s\\dav\\", ProgramDir);
    WriteRegString("dav_path", dav);
  }

  AudioLoader.FindAudioFolder();
  FindIniFile(MainIniPath);
  FixIniLineEnds(MainIniPath);
  char work[PathSize + 16];
  snprintf(work, sizeof work, "%s\\%s", LayoutDir, WorkIniName);
  CopyLayoutText(WorkIniPath, work, PathSize);
  if (!RefreshLocalIni(MainIniPath, WorkIniPath)) {
    MsgBoxFileAccess(148, nullptr);
    EndStart();
    return 0;
  }

  // The language comes before the version word, which contains its code, and before the menu,
  // which is loaded from ResourceInstance.
  SetUpLanguage();
  DriverVersionWord = GetVersionLang();

  if (ReadRegString("Control_DLL", value) &&
      (strcasecmp(value, "kolvulni.dll") == 0 || strcasecmp(value, "kblk_32n.dll") == 0))
    SetCtrlComName(value);

  // The limit of 8 includes the closing zero, so the title has at most 7 characters.
  LoadStringA(ProgramInstance, IDS_PROGRAM_NAME, TitleText, 8);

  MainMenu = LoadMenuA(ResourceInstance, "TRAINMENU");
  if (!MainMenu) MainMenu = LoadMenuA(ResourceInstance, "TrainMenu");
  if (!MainMenu) {
    EndStart();
    return 0;
  }
  BackgroundId = PreviousBackgroundId = CMD_BG_CREAM;
  StartBackgroundId = CMD_BG_CREAM;

  RegisterTableOwners();
  HWND window = CreateWindowExA(0, MainWindowClass, TitleText, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 648,
                                448 + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU), nullptr, MainMenu,
                                hInstance, nullptr);
  if (!window || MenuCreationFailed) {
    if (window) DestroyWindow(window);
    EndStart();
    return 0;
  }
  // CreateWindowEx sends the creation messages before it returns, so MainWindow is still null
  // while they are handled.
  MainWindow = window;
  PopWinSetOwner(MainWindow);
  InstallEngineCalls();
  InstallMainWindowCalls();
  if (!AllocGlobalTables()) {
    MsgBoxFatal(IDS_INSUFFICIENT_MEMORY);
    EndStart();
    return 0;
  }

  SectionCount = 0;
  GetClientRect(MainWindow, &MainClientRect);
  MainCurrentCursor = MainDefaultCursor = LoadCursorA(nullptr, IDC_ARROW);
  SetCursor(MainCurrentCursor);
  LoadSymbolPalette();
  {
    HDC dc = GetDC(MainWindow);
    SelectPalette(dc, ProgramPalette, TRUE);
    RealizePalette(dc);
    ReleaseDC(MainWindow, dc);
  }

  ShowWindow(MainWindow, nCmdShow);
  HCURSOR busy = LoadCursorA(ProgramInstance, "WORKCUR");
  HCURSOR previous = SetCursor(busy);
  SetCursorPos(280, 200);
  LoadTypeAndColourNames();
  FullRedrawPending = FALSE;
  StartPicturePending = TRUE;
  // Sends WM_PAINT directly, since the message loop is not running yet. The two flags must be set
  // before it.
  UpdateWindow(MainWindow);

  // Defaults first: TakeCommandLine leaves them alone when it finds no usable name.
  CopyLayoutText(LayoutFileName, "noname.dav", PathSize);
  CopyLayoutText(LayoutPath, "noname.dav", PathSize);
  LayoutFileGiven = FALSE;
  TakeCommandLine(lpCmdLine);

  const char* tried = FindHelpFile(HelpFilePath);
  if (!HelpFilePath[0]) {
    char format[256] = "", text[800] = "", caption[128] = "";
    LoadStringA(ResourceInstance, IDS_HELP_NOT_FOUND, format, sizeof format);
    LoadStringA(ResourceInstance, IDS_CAP_SORRY, caption, sizeof caption);
    // The text's one "%s" takes the name.
    const char* at = strstr(format, "%s");
    // The pieces are joined by hand instead of using the resource as a format, so other percent
    // signs in it do no harm.
    if (at)
      snprintf(text, sizeof text, "%.*s%s%s", int(at - format), format, tried ? tried : "", at + 2);
    else
      snprintf(text, sizeof text, "%s", format);
    MessageBoxA(MainWindow, text, caption, MB_ICONEXCLAMATION);
  }

  BindDriverAtStart();
  if (!CtrlDllName[0]) {
    EnableMenuItem(MainMenu, CMD_CONNECT, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(MainMenu, CMD_TRACING, MF_BYCOMMAND | MF_GRAYED);
  }

  ReadParameters();
  CreateLabelFont();
  ConnectLayoutFileView();
  ConnectTrainDrawing();
  LoadUiResources(MainWindow);
  LoadSlopeBitmaps();
  ResetLayoutTables();
  ReadAllTrains();
  LoadElementCatalogue();
  LoadTrainSprites();
  BuildCarPathTables();
  ClearDevLists();
  ResetFeedbackTables();
  AudioLoader.AudioDefaults(0);

  const BOOL fileGiven = LayoutFileGiven;
  // The start picture stays for 3 seconds counted from StartTime, loading included: after 1800 ms
  // of loading, about 1200 ms remain. A layout on the command line skips the wait.
  if (!fileGiven)
    while (timeGetTime() - StartTime < 3000) Sleep(10);

  // The old cursor goes back first, because a cursor in use must not be destroyed.
  SetCursor(previous);
  DestroyCursor(busy);
  StartPicturePending = FALSE;
  FullRedrawPending = TRUE;
  MainMinimised = FALSE;

  // Sent messages finish before the next line runs, which keeps these steps in order. The posted
  // WM_INITMENU waits for the message loop.
  SendMessageA(MainWindow, WM_COMMAND, StartBackgroundId, 0);
  EnableMenuItem(MainMenu, CMD_BG_SPECIFIC, MF_BYCOMMAND | MF_GRAYED);
  InvalidateRect(MainWindow, nullptr, FALSE);
  GridShown = TRUE;
  SendMessageA(MainWindow, WM_COMMAND, CMD_LAYOUT_DESIGN, 0);
  PostMessageA(MainWindow, WM_INITMENU, reinterpret_cast<WPARAM>(MainMenu), 0);

  KillPeriodicTimer = StopPeriodicTimer;
  // Started only after the tables are loaded and reset, as ticks arrive on another thread.
  // TIME_KILL_SYNCHRONOUS keeps further ticks from arriving after timeKillEvent.
  PeriodicTimer = timeSetEvent(15, 1, ProgramTick, reinterpret_cast<DWORD_PTR>(MainWindow),
                               TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
  if (fileGiven) SendMessageA(MainWindow, WM_COMMAND, CMD_FILE_OPEN, 0);

  RunMessageLoop();
  ShutDown();
  MainWindow = nullptr;
  return 0;
}
