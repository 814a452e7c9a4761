#include "user_fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "test/testapi.h"
#include "user/pixels.h"
#include "user/screen_size.h"

namespace usertest {

Recorder& Recorder::get() {
  static Recorder r;
  return r;
}
void Recorder::clear() {
  std::lock_guard<std::mutex> l(m_);
  seen_.clear();
}
void Recorder::record(const Seen& s) {
  std::lock_guard<std::mutex> l(m_);
  seen_.push_back(s);
}
std::vector<Seen> Recorder::all() const {
  std::lock_guard<std::mutex> l(m_);
  return seen_;
}
std::vector<UINT> Recorder::msgs(HWND hwnd, std::vector<UINT> which) const {
  std::lock_guard<std::mutex> l(m_);
  std::vector<UINT> out;
  for (auto& s : seen_)
    if ((!hwnd || s.hwnd == hwnd) && (which.empty() || std::find(which.begin(), which.end(), s.msg) != which.end()))
      out.push_back(s.msg);
  return out;
}
int Recorder::count(HWND hwnd, UINT msg) const {
  std::lock_guard<std::mutex> l(m_);
  return static_cast<int>(std::count_if(seen_.begin(), seen_.end(), [&](const Seen& s) {
    return (!hwnd || s.hwnd == hwnd) && s.msg == msg;
  }));
}
void Recorder::set_handler(Handler h) {
  std::lock_guard<std::mutex> l(m_);
  handler_ = std::move(h);
}
Handler Recorder::handler() const {
  std::lock_guard<std::mutex> l(m_);
  return handler_;
}

LRESULT CALLBACK record_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Recorder::get().record(Seen{hwnd, msg, wp, lp, GetCurrentThreadId()});
  if (auto h = Recorder::get().handler()) {
    LRESULT r = 0;
    if (h(hwnd, msg, wp, lp, &r)) return r;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

const char* rec_class() {
  static bool done = [] {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = record_proc;
    wc.cbWndExtra = 8;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "RecWindow";
    return RegisterClassA(&wc) != 0;
  }();
  (void)done;
  return "RecWindow";
}

HWND make_top(const char* title, int x, int y, int w, int h, DWORD style, DWORD ex) {
  return CreateWindowExA(ex, rec_class(), title, style, x, y, w, h, nullptr, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

HWND make_child(HWND parent, int id, int x, int y, int w, int h, DWORD style) {
  return CreateWindowExA(0, rec_class(), "child", style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), GetModuleHandleA(nullptr), nullptr);
}

namespace {
BOOL CALLBACK collect(HWND h, LPARAM lp) {
  if (GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId())
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}
}  // namespace

void standard_screen() {
  plat::wm::px_install();  // GDI tests put in queries of their own
  plat::wm::set_screen_size(1024, 768);
}

void cleanup() {
  Recorder::get().set_handler(nullptr);
  std::vector<HWND> mine;
  EnumWindows(collect, reinterpret_cast<LPARAM>(&mine));
  for (HWND h : mine) DestroyWindow(h);
  ReleaseCapture();
  plat::test::pump();
  Recorder::get().clear();
}

void pump_for(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    plat::test::pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace usertest
