#include "window_fixture.h"

#include <cstring>
#include <vector>

namespace uitest {
namespace {

constexpr UINT kRunCall = WM_APP + 1;

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kRunCall) {
    (*reinterpret_cast<std::function<void()>*>(lp))();
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

const char* MainClass() {
  static bool done = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "UiTestMain";
    return RegisterClassA(&wc) != 0;
  }();
  (void)done;
  return "UiTestMain";
}

BOOL CALLBACK Collect(HWND hwnd, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
  return TRUE;
}

}  // namespace

HWND MakeMainWindow(int x, int y, int w, int h) {
  HWND main = CreateWindowExA(0, MainClass(), "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, w, h, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  if (main) {
    SetActiveWindow(main);
    UpdateWindow(main);
  }
  return main;
}

void DestroyThreadWindows() {
  std::vector<HWND> all;
  EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&all));
  for (HWND h : all)
    if (IsWindow(h)) DestroyWindow(h);
}

int CountChildren(HWND parent, const char* className) {
  std::vector<HWND> all;
  EnumChildWindows(parent, Collect, reinterpret_cast<LPARAM>(&all));
  int n = 0;
  char name[64];
  for (HWND h : all)
    if (GetClassNameA(h, name, sizeof name) && !strcmp(name, className) && IsWindowVisible(h)) ++n;
  return n;
}

int CountThreadWindows(const char* className, const char* title) {
  std::vector<HWND> all;
  EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&all));
  int n = 0;
  char text[64];
  for (HWND h : all) {
    if (className && (!GetClassNameA(h, text, sizeof text) || strcmp(text, className))) continue;
    if (title && (GetWindowTextA(h, text, sizeof text) < 0 || strcmp(text, title))) continue;
    ++n;
  }
  return n;
}

UiThread::UiThread() {
  thread_ = std::thread([this] {
    HWND main = MakeMainWindow();
    {
      std::lock_guard<std::mutex> lock(m_);
      main_ = main;
      id_ = GetCurrentThreadId();
    }
    cv_.notify_all();
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    DestroyThreadWindows();
  });
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [this] { return id_ != 0; });
}

UiThread::~UiThread() {
  PostThreadMessageA(id_, WM_QUIT, 0, 0);
  thread_.join();
}

void UiThread::Run(std::function<void()> f) { SendMessageA(main_, kRunCall, 0, reinterpret_cast<LPARAM>(&f)); }

}  // namespace uitest
