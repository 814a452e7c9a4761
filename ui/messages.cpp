// Message boxes, notices, hints, help and the developer trace.
#include "ui/messages.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "display/graphics.h"
#include "display/itineraries.h"
#include "display/labels.h"
#include "engine/trains.h"
#include "model/config.h"
#include "resources/ids.h"
#include "ui/startup.h"

// ---- Message boxes ----------------------------------------------------------------

namespace {

constexpr int kTextMax = 128;  // a loaded text: at most 127 characters

struct Loaded {
  char s[kTextMax];
  explicit Loaded(UINT id) {
    s[0] = 0;
    if (LoadStringA(ResourceInstance, id, s, sizeof s) <= 0) s[0] = 0;
  }
};

int Box(HWND owner, const char* text, UINT captionId, UINT style) {
  return MessageBoxA(owner, text, Loaded(captionId).s, style);
}

int BoxById(UINT textId, UINT captionId, UINT style) {
  return Box(MainWindow, Loaded(textId).s, captionId, style);
}

constexpr UINT kExclamation = MB_OK | MB_ICONEXCLAMATION;

// Copies at most n characters of a name that may lack its terminator.
std::string Bounded(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

}  // namespace

void MsgBoxPrintf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  wvsprintfA(text, format, args);
  va_end(args);
  Box(MainWindow, text, IDS_PROGRAM_NAME, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

void MsgBoxFatal(UINT textId) { BoxById(textId, IDS_CAP_FATAL, MB_OK | MB_ICONHAND); }
void MsgBoxMemory(UINT textId) { BoxById(textId, IDS_CAP_MEMORY, MB_OK | MB_ICONHAND); }
void MsgBoxDrawing(UINT textId) { BoxById(textId, IDS_CAP_DRAWING, kExclamation); }
void MsgBoxWindow(UINT textId) { BoxById(textId, IDS_CAP_WINDOW, kExclamation); }
void MsgBoxClipboard(UINT textId) { BoxById(textId, IDS_CAP_CLIPBOARD, kExclamation); }
int MsgBoxObject(UINT textId) { return BoxById(textId, IDS_CAP_OBJECT, kExclamation); }
void MsgBoxPrint(UINT textId) { BoxById(textId, IDS_CAP_PRINT, kExclamation); }
void MsgBoxResource(UINT textId) { BoxById(textId, IDS_CAP_RESOURCE, kExclamation); }
void MsgBoxTooMuch(UINT textId) { BoxById(textId, IDS_CAP_TOO_MUCH, kExclamation); }
int MsgBoxSorry(UINT textId) { return BoxById(textId, IDS_CAP_SORRY, kExclamation); }
void MsgBoxWarning(UINT textId) { BoxById(textId, IDS_CAP_WARNING, kExclamation); }
int MsgBoxYesNo(UINT textId) { return BoxById(textId, IDS_PROGRAM_NAME, MB_YESNO | MB_ICONQUESTION); }

void MsgBoxFileAccess(UINT textId, const char* text) {
  Loaded format(textId);
  // wsprintfA writes at most 1024 characters: room for the text and a path.
  char shown[1024];
  if (text)
    wsprintfA(shown, format.s, Bounded(text, 511).c_str());
  else
    snprintf(shown, sizeof shown, "%s", format.s);
  Box(MainWindow, shown, IDS_CAP_FILE_ACCESS, kExclamation);
}

void MsgBoxSorryText(UINT textId, const char* text) {
  std::string shown = text ? Bounded(text, 1023) : std::string();
  if (textId) shown = std::string(Loaded(textId).s) + " " + shown;
  Box(MainWindow, shown.c_str(), IDS_CAP_SORRY, kExclamation);
}

int MsgBoxElementError(HWND owner, UINT captionId, int element, int item) {
  char text[2 * kTextMax + 64];
  UINT style = MB_OKCANCEL | MB_ICONEXCLAMATION;
  if (element == 32000) {
    snprintf(text, sizeof text, "%s %s", Loaded(IDS_ITI_TOO_SHORT_1).s, Loaded(IDS_ITI_TOO_SHORT_2).s);
    style = kExclamation;
  } else if (element >= 0) {
    Loaded head(IDS_ELEMENT_ERROR);
    if (item != 0 && item != element)
      snprintf(text, sizeof text, "%s %d, (item %d)", head.s, element, item);
    else
      snprintf(text, sizeof text, "%s %d", head.s, element);
  } else {
    strcpy(text, "??");
  }
  return Box(owner, text, captionId, style);
}

void MsgBoxTrainOffIti(int train, int itinerary) {
  char format[256] = "";
  if (LoadStringA(ResourceInstance, IDS_TRAIN_OFF_ITI, format, sizeof format) <= 0) format[0] = 0;
  std::string name;
  if (TrainTable && train > 0 && train < TRAIN_TABLE_SIZE)
    name = Bounded(TrainTable[train].name, sizeof TrainTable[train].name);
  char sentence[1024];
  wsprintfA(sentence, format, train, name.c_str());
  char text[1024 + 64];
  if (itinerary >= 1) {
    std::string itiName;
    if (ItineraryTable && itinerary < ITINERARY_TABLE_SIZE && ItineraryTable[itinerary])
      itiName = Bounded(ItineraryTable[itinerary]->name, sizeof ItineraryTable[itinerary]->name);
    snprintf(text, sizeof text, "%s %d '%s'", sentence, itinerary + 1, itiName.c_str());
  } else {
    snprintf(text, sizeof text, "%s", sentence);
  }
  MessageBoxA(MainWindow, text, sentence, kExclamation);
}

// ---- Hints --------------------------------------------------------------------------

std::atomic<HWND> PersistentHintWindow{nullptr};
UINT PersistentHintId = 0;
std::atomic<HWND> TimedHintWindow{nullptr};
HWND HintOwner = nullptr;
std::atomic<DWORD> HintExpiry{0};

void ResetHintState() {
  PersistentHintWindow = nullptr;
  TimedHintWindow = nullptr;
  HintOwner = nullptr;
  PersistentHintId = 0;
}

namespace {

constexpr char kHintClass[] = "Hint";
BOOL HintClassRegistered = FALSE;

void CloseBothHints() {
  CloseWindowFromAnyThread(PersistentHintWindow.exchange(nullptr));
  PersistentHintId = 0;
  CloseWindowFromAnyThread(TimedHintWindow.exchange(nullptr));
}

}  // namespace

LRESULT CALLBACK HintWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      PersistentHintWindow.store(nullptr);
      TimedHintWindow.store(nullptr);
      return 0;
    case WM_PAINT:
      // Drawn once when shown: painting only validates.
      ValidateRect(hwnd, nullptr);
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND CreateHintWindow(HINSTANCE instance, HWND owner, int x, int y, int width, int height) {
  if (!HintClassRegistered) {
    WNDCLASSA wc{};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = HintWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_MENU + 1);
    wc.lpszClassName = kHintClass;
    HintClassRegistered = RegisterClassA(&wc) != 0;
    if (!HintClassRegistered) return nullptr;
  }
  // Shown without activation: the main window keeps the keyboard, and a
  // notice is not placed as if a dialog were open.
  HWND hint = CreateWindowExA(WS_EX_TOPMOST, kHintClass, "", WS_POPUP, x, y, width, height, owner, nullptr, instance,
                              nullptr);
  if (hint)
    SetWindowPos(hint, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  return hint;
}

HWND ShowHintText(UINT textId, COLORREF background, COLORREF textColour) {
  HWND main = MainWindow;
  HFONT font = LabelFont ? LabelFont : CreateLabelFont();
  if (!main || !font) return nullptr;
  Loaded text(textId);
  const int len = static_cast<int>(strlen(text.s));

  const TEXTMETRICA tm = WindowFontMetrics(main, font);
  const int w = len * tm.tmAveCharWidth + 12, h = tm.tmHeight + 2;

  RECT r{};
  GetWindowRect(main, &r);
  const int x = r.right - w - 6;
  const int y = r.top + GetSystemMetrics(SM_CYCAPTION) + 2 + GetSystemMetrics(SM_CYMENU) / 2 - h / 2;
  HintOwner = main;
  HWND hint = CreateHintWindow(GetModuleHandleA(nullptr), main, x, y, w, h);
  if (!hint) return nullptr;

  if (HBITMAP label = MakeRoundLabelBitmap(hint, text.s, background, textColour)) {
    BITMAP bm{};
    GetObjectA(label, sizeof bm, &bm);
    HDC hdc = GetDC(hint);
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ oldBitmap = SelectObject(mem, label);
    BitBlt(hdc, (w - bm.bmWidth) / 2, (h - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldBitmap);
    DeleteDC(mem);
    ReleaseDC(hint, hdc);
    DeleteObject(label);
  }
  return hint;
}

void ShowHint(UINT textId) {
  if (!Parameters.Hint) return;
  CloseBothHints();
  HintExpiry.store(0);
  PersistentHintWindow.store(ShowHintText(textId, RGB(255, 255, 0), RGB(0, 0, 0)));
  PersistentHintId = textId;
}

void ShowTimedHint(UINT textId) {
  if (!Parameters.Hint) return;
  CloseBothHints();
  TimedHintWindow.store(ShowHintText(textId, 0xA0008C, RGB(255, 255, 255)));
  DWORD expiry = timeGetTime() + 3000;
  HintExpiry.store(expiry ? expiry : 1);
}

void CloseHints() {
  if (HWND persistent = PersistentHintWindow.exchange(nullptr)) {
    PersistentHintId = 0;
    CloseWindowFromAnyThread(persistent);
    return;
  }
  CloseWindowFromAnyThread(TimedHintWindow.exchange(nullptr));
}

// ---- Help ---------------------------------------------------------------------------

char HelpFilePath[512] = "";
int HelpContextId = 207;
int HelpCursorMode = 0;
int LastMenuItemId = 0;

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

bool Exists(const std::string& path) {
  OFSTRUCT of{};
  return OpenFile(path.c_str(), &of, OF_EXIST) != HFILE_ERROR;
}

// The folder part of a folder path ending in a separator, with its
// separator; false when there is no folder above.
bool ParentFolder(std::string& folder) {
  if (folder.empty()) return false;
  size_t end = folder.size() - 1;  // the folder's own trailing separator
  if (end == 0) return false;
  size_t cut = folder.find_last_of("\\/:", end - 1);
  if (cut == std::string::npos) return false;
  folder.resize(cut + 1);
  return true;
}

std::mutex HelpLock;
HTMLHELPPROCA HtmlHelpEntry = nullptr;
bool HtmlHelpTried = false;

// The viewer: through the registered class of its control, else by name.
HTMLHELPPROCA LoadHtmlHelp() {
  std::lock_guard<std::mutex> lock(HelpLock);
  if (HtmlHelpTried) return HtmlHelpEntry;
  HtmlHelpTried = true;
  char path[MAX_PATH] = "";
  HKEY key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32", 0,
                    KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD size = sizeof path - 1, type = 0;
    if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size) != ERROR_SUCCESS)
      path[0] = 0;
    path[sizeof path - 1] = 0;
    RegCloseKey(key);
  }
  HMODULE viewer = path[0] ? LoadLibraryA(path) : nullptr;
  if (!viewer) viewer = LoadLibraryA("hhctrl.ocx");
  if (viewer) {
    HtmlHelpEntry = reinterpret_cast<HTMLHELPPROCA>(GetProcAddress(viewer, "HtmlHelpA"));
    if (!HtmlHelpEntry) FreeLibrary(viewer);
  }
  return HtmlHelpEntry;
}

}  // namespace

char* FindHelpFile(char* path) {
  const char* name = "kolvanee.chm";
  const char* sub = "Hlp\\en\\kolvanee.chm";
  if (LanguageCode == 7) {
    name = "kolvaned.chm";
    sub = "Hlp\\de\\kolvaned.chm";
  } else if (LanguageCode == 12) {
    name = "kolvanef.chm";
    sub = "Hlp\\fr\\kolvanef.chm";
  }
  char module[401] = "";
  DWORD n = GetModuleFileNameA(ResourceInstance, module, 400);
  module[std::min<DWORD>(n, 400)] = 0;
  std::string folder(module);
  size_t cut = folder.size();
  while (cut > 0 && !IsSeparator(folder[cut - 1])) --cut;
  folder.resize(cut);

  // The candidates in turn; the last one tried is kept for the message.
  std::string tried = folder + name;
  size_t tail = folder.size();
  bool found = Exists(tried);
  for (int up = 0; up < 2 && !found; ++up) {
    if (!ParentFolder(folder)) break;
    tried = folder + sub;
    tail = folder.size();
    found = Exists(tried);
  }
  const size_t room = sizeof HelpFilePath - 1;
  snprintf(path, room + 1, "%s", tried.c_str());
  tail = std::min(tail, strlen(path));
  // Nothing found: the path is empty, the name tried stays after it.
  if (!found && tail > 0) path[0] = 0;
  return path + tail;
}

int HelpContextMap(int id) {
  struct Range {
    int first, last, context;
  };
  static const Range ranges[] = {
      {330, 410, 450},   {411, 411, 451},   {420, 499, 506},   {510, 589, 509},   {600, 679, 510},
      {700, 779, 511},   {1100, 1180, 215}, {1200, 1280, 215}, {1000, 1080, 217}, {1300, 1300, 570},
      {812, 812, 151},   {813, 813, 152},   {814, 814, 153},   {820, 820, 150},   {822, 822, 200},
      {951, 951, 250},   {231, 231, 161},   {232, 232, 160},   {801, 801, 560},   {809, 809, 170},
      {810, 810, 218},   {829, 829, 207},   {818, 818, 208},   {854, 854, 209},   {855, 856, 210},
      {835, 835, 211},   {836, 836, 212},   {837, 837, 213},   {831, 831, 214},   {834, 834, 216},
      {827, 827, 225},   {838, 838, 219},   {826, 826, 220},   {843, 851, 221},   {823, 823, 222},
      {824, 824, 224},   {825, 825, 223},   {900, 901, 100},   {903, 904, 100},   {981, 981, 551},
      {952, 953, 580},
  };
  if (id >= 914 && id <= 920) return 400 + (id - 914);
  for (const Range& r : ranges)
    if (id >= r.first && id <= r.last) return r.context;
  return -1;
}

HWND CallHtmlHelp(HWND owner, const char* file, UINT command, DWORD_PTR data) {
  HTMLHELPPROCA help = LoadHtmlHelp();
  return help ? help(owner, file, command, data) : nullptr;
}

void ShowHelpContext(int context) { CallHtmlHelp(MainWindow, HelpFilePath, HH_HELP_CONTEXT, context); }

int ShowContextHelp(HWND window, int id, int flag) {
  int context = HelpContextMap(id);
  if (flag && context >= 0) {
    CallHtmlHelp(window, HelpFilePath, HH_HELP_CONTEXT, context);
    HelpCursorMode = 0;
    return 1;
  }
  CallHtmlHelp(window, HelpFilePath, HH_DISPLAY_SEARCH, 0);
  return 0;
}

// ---- Developer trace ----------------------------------------------------------------

std::atomic<HWND> DebugBoxWindow{nullptr};

namespace {

constexpr UINT kListWait = 2000;  // ms a thread waits for the list of another thread's box

std::mutex TraceLock;  // the trace file, written from any thread
HANDLE TraceFile = INVALID_HANDLE_VALUE;

void WriteTrace(const char* line) {
  std::lock_guard<std::mutex> lock(TraceLock);
  if (TraceFile == INVALID_HANDLE_VALUE) return;
  DWORD written;
  WriteFile(TraceFile, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
  WriteFile(TraceFile, "\r\n", 2, &written, nullptr);
}

void AddToList(HWND box, const char* line) {
  HWND list = GetDlgItem(box, DEBUGBOX_LIST);
  if (!list) return;
  if (GetWindowThreadProcessId(list, nullptr) == GetCurrentThreadId()) {
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    return;
  }
  DWORD_PTR ignored;
  SendMessageTimeoutA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line), SMTO_NORMAL, kListWait, &ignored);
}

}  // namespace

INT_PTR CALLBACK DebugBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      ShowWindow(hwnd, SW_SHOW);
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 1;
    }
  }
  return 0;
}

HWND OpenDebugBox() {
  if (HWND open = DebugBoxWindow.load()) return open;
  HWND box = CreateDialogParamA(GetModuleHandleA(nullptr), "DebugBox", MainWindow, DebugBoxProc, 0);
  if (!box) return nullptr;
  ShowWindow(box, SW_SHOW);
  HANDLE file = CreateFileA("Debug.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ShowWindow(box, SW_HIDE);
    DestroyWindow(box);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(TraceLock);
    TraceFile = file;
  }
  char first[64];
  snprintf(first, sizeof first, "Debugging at time = %ld", static_cast<long>(time(nullptr)));
  WriteTrace(first);
  DebugBoxWindow.store(box);
  return box;
}

void CloseDebugBox() {
  if (HWND box = DebugBoxWindow.exchange(nullptr)) {
    ShowWindow(box, SW_HIDE);
    DestroyWindow(box);
  }
  std::lock_guard<std::mutex> lock(TraceLock);
  if (TraceFile != INVALID_HANDLE_VALUE) CloseHandle(TraceFile);
  TraceFile = INVALID_HANDLE_VALUE;
}

void DebugPrintf(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // A windowed program's error stream leads nowhere for its user; here it
  // keeps the line in sight of the developer.
  fprintf(stderr, "%s\n", line);
  if (HWND box = DebugBoxWindow.load()) AddToList(box, line);
  WriteTrace(line);
}

// ---- Helpers ------------------------------------------------------------------------

void WaitPumping(DWORD ms) {
  const DWORD deadline = timeGetTime() + ms;
  while (static_cast<int>(deadline - timeGetTime()) > 0) {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      Sleep(1);
      continue;
    }
    if (msg.message == WM_QUIT) {
      // The program's loop must still see it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

BYTE FoldAccent(BYTE c) {
  switch (c) {
    case 224: case 225: case 226: case 228: return 'a';
    case 232: case 233: case 234: case 235: return 'e';
    case 236: case 237: case 238: case 239: return 'i';
    case 242: case 243: case 244: case 246: return 'o';
    case 249: case 250: case 251: case 252: return 'u';
    case 253: case 255: return 'y';
    default: return c;
  }
}
