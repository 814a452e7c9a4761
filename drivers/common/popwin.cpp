// The notice balloon drawn over the main window.
#include "drivers/common/popwin.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <mutex>

std::atomic<HWND> PopWindow{nullptr};
std::atomic<DWORD> PopMsgExpiry{0};

namespace {

constexpr char kPopClass[] = "PopWin";
constexpr COLORREF kNavy = 0x800000;
constexpr DWORD kHintTime = 1500;
constexpr DWORD kLongTime = 30000;
// How long a thread waits for the main window's thread to make or close a
// notice before it gives up (a busy main thread must not hang the caller).
constexpr UINT kCrossThreadWait = 5000;
// Asks the host window (on the main window's thread) to make a notice.
constexpr UINT UM_POP_MAKE = WM_USER + 0x7A1;

std::atomic<HWND> Owner{nullptr};
std::atomic<HINSTANCE> Module{nullptr};
std::atomic<HWND> Host{nullptr};  // hidden window of the main window's thread

std::mutex SetupLock;  // the font and the class, made once
HFONT PopFont = nullptr;
BOOL PopClassRegistered = FALSE;

struct MakeRequest {
  const char* text;
  COLORREF colour;
  BOOL atCursor;
};

HINSTANCE ModuleInstance() {
  HINSTANCE m = Module.load();
  return m ? m : GetModuleHandleA(nullptr);
}

bool OwnedByCaller(HWND hwnd) { return GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId(); }

bool RegisterPopClass(HINSTANCE instance) {
  std::lock_guard<std::mutex> lock(SetupLock);
  if (PopClassRegistered) return true;
  WNDCLASSA wc{};
  wc.lpfnWndProc = PopWinProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kPopClass;
  PopClassRegistered = RegisterClassA(&wc) != 0;
  return PopClassRegistered;
}

HFONT NoticeFont() {
  std::lock_guard<std::mutex> lock(SetupLock);
  if (!PopFont) {
    LOGFONTA lf;
    InitPopFont(&lf);
    PopFont = CreateFontIndirectA(&lf);
  }
  return PopFont;
}

// The host that carries notices asked for on other threads to the thread of
// the main window; made on that thread only.
void EnsureHost(HWND main) {
  if (Host.load() || !main || !OwnedByCaller(main)) return;
  HINSTANCE instance = ModuleInstance();
  if (!RegisterPopClass(instance)) return;
  HWND h = CreateWindowExA(0, kPopClass, "", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (h) Host.store(h);
}

HWND MakeHere(const char* text, COLORREF colour, BOOL atCursor) {
  HWND main = Owner.load();
  if (!main || !IsWindow(main)) return nullptr;
  if (!text) text = "";

  // 1. The frame of reference: an active dialog, else the main client area.
  RECT client{};
  GetClientRect(main, &client);
  HWND active = GetActiveWindow();
  bool overDialog = active && active != main;
  RECT dialog{};
  if (overDialog) {
    GetWindowRect(active, &dialog);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&dialog), 2);
  }

  // 2, 3. The font and the size.
  HFONT font = NoticeFont();
  if (!font) return nullptr;
  const TEXTMETRICA tm = WindowFontMetrics(main, font);
  const int len = static_cast<int>(strlen(text));
  const int w = std::max(len * static_cast<int>(tm.tmAveCharWidth), 16) + 23;
  const int h = std::max(w / 4, 18);

  // 4. The place, in the main window's client coordinates.
  int x, y;
  if (atCursor) {
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(main, &p);
    x = std::max(static_cast<int>(p.x), 10);
    y = std::max(static_cast<int>(p.y) + (-2 * h) / 3, 30);
  } else if (overDialog) {
    x = static_cast<int>(client.right) / 2 - w / 2;
    if (x < 0) x = 5;
    y = dialog.top - h - 20;
    if (y < 0) y = dialog.bottom + 20;
    if (y < 0) y = 5;
  } else {
    const int cw = client.right, ch = client.bottom;
    x = std::max(cw / 2 - w / 2, 10);
    y = std::max(ch / 2 - ch / 4 - h / 2, 30);
  }

  // 5, 6. The window and its picture, drawn once.
  HWND pop = CreatePopWin(ModuleInstance(), main, x, y, w, h);
  if (!pop) return nullptr;
  HDC dc = GetDC(pop);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Ellipse(dc, 0, 0, w - 2, h - 2);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Ellipse(dc, 2, 2, w, h);
  HBRUSH fill = CreateSolidBrush(colour);
  SelectObject(dc, fill);
  Ellipse(dc, 1, 1, w - 1, h - 1);
  SelectObject(dc, oldBrush);
  DeleteObject(fill);
  SelectObject(dc, oldPen);

  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_CENTER | TA_UPDATECP);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetTextColor(dc, RGB(0, 0, 0));
  MoveToEx(dc, w / 2, h / 2 - 8, nullptr);
  TextOutA(dc, 0, 0, text, len);
  SetTextColor(dc, RGB(255, 255, 255));
  MoveToEx(dc, w / 2 - 1, h / 2 - 9, nullptr);
  TextOutA(dc, 0, 0, text, len);
  SelectObject(dc, oldFont);
  ReleaseDC(pop, dc);
  return pop;
}

// Puts a new notice on screen with its time; closes one that another thread
// put there meanwhile.
void Present(HWND pop, DWORD ms) {
  if (!pop) return;
  if (HWND old = PopWindow.exchange(pop)) CloseWindowFromAnyThread(old);
  DWORD expiry = timeGetTime() + ms;
  PopMsgExpiry.store(expiry ? expiry : 1);
}

}  // namespace

void PopWinSetOwner(HWND mainWindow, HINSTANCE module) {
  Owner.store(mainWindow);
  Module.store(module);
  EnsureHost(mainWindow);
}

void PopWinRelease() {
  HidePopMsg();
  CloseWindowFromAnyThread(Host.exchange(nullptr));
  HINSTANCE instance = ModuleInstance();
  Owner.store(nullptr);
  std::lock_guard<std::mutex> lock(SetupLock);
  if (PopClassRegistered) UnregisterClassA(kPopClass, instance);
  PopClassRegistered = FALSE;
  if (PopFont) DeleteObject(PopFont);
  PopFont = nullptr;
}

void InitPopFont(LOGFONTA* font) {
  memset(font, 0, sizeof *font);
  font->lfHeight = 14;
  font->lfWidth = 7;
  font->lfWeight = FW_THIN;
  font->lfCharSet = ANSI_CHARSET;
  font->lfOutPrecision = OUT_RASTER_PRECIS;
  font->lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font->lfQuality = DEFAULT_QUALITY;
  font->lfPitchAndFamily = FIXED_PITCH;
  strcpy(font->lfFaceName, "Courier New");
}

HWND CreatePopWin(HINSTANCE instance, HWND parent, int x, int y, int width, int height) {
  if (!RegisterPopClass(instance)) return nullptr;
  HWND pop = CreateWindowExA(0, kPopClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y, width, height, parent,
                             nullptr, instance, nullptr);
  if (pop) SetWindowPos(pop, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return pop;
}

LRESULT CALLBACK PopWinProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case UM_POP_MAKE:
      if (hwnd == Host.load()) {
        auto* r = reinterpret_cast<const MakeRequest*>(lParam);
        return reinterpret_cast<LRESULT>(MakeHere(r->text, r->colour, r->atCursor));
      }
      break;
    case WM_DESTROY:
      if (hwnd == Host.load()) Host.store(nullptr);
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND MakePopWin(const char* text, COLORREF colour, BOOL atCursor) {
  HWND main = Owner.load();
  if (!main) return nullptr;
  if (OwnedByCaller(main)) {
    EnsureHost(main);
    return MakeHere(text, colour, atCursor);
  }
  HWND host = Host.load();
  if (!host) return MakeHere(text, colour, atCursor);
  MakeRequest r{text, colour, atCursor};
  DWORD_PTR made = 0;
  if (!SendMessageTimeoutA(host, UM_POP_MAKE, 0, reinterpret_cast<LPARAM>(&r), SMTO_NORMAL, kCrossThreadWait, &made))
    return nullptr;
  return reinterpret_cast<HWND>(made);
}

TEXTMETRICA WindowFontMetrics(HWND window, HFONT font) {
  TEXTMETRICA tm{};
  HDC dc = GetDC(window);
  HGDIOBJ before = SelectObject(dc, font);
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, before);
  ReleaseDC(window, dc);
  return tm;
}

void CloseWindowFromAnyThread(HWND hwnd) {
  if (!hwnd) return;
  if (OwnedByCaller(hwnd)) {
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    return;
  }
  DWORD_PTR ignored;
  if (!SendMessageTimeoutA(hwnd, WM_CLOSE, 0, 0, SMTO_NORMAL, kCrossThreadWait, &ignored) && IsWindow(hwnd))
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
}

void HidePopMsg() {
  PopMsgExpiry.store(0);
  CloseWindowFromAnyThread(PopWindow.exchange(nullptr));
}

void ShowPopMsg(const char* text, COLORREF colour) {
  HidePopMsg();
  DWORD len = text ? static_cast<DWORD>(strlen(text)) : 0;
  Present(MakePopWin(text, colour, FALSE), std::clamp<DWORD>(std::min<DWORD>(len, 25) * 100, 500, 2500));
}

void ShowPopHint(const char* text) {
  if (PopWindow.load()) return;
  Present(MakePopWin(text, kNavy, FALSE), kHintTime);
}

void ShowPopMsgLong(const char* text) {
  HidePopMsg();
  Present(MakePopWin(text, kNavy, FALSE), kLongTime);
}

void ShowPopAtCursor(const char* text, COLORREF colour) {
  if (PopWindow.load()) return;
  Present(MakePopWin(text, colour, TRUE), kHintTime);
}
