// A main window for the user-interface tests, and a thread that pumps one.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace uitest {

// A visible overlapped window (white background, DefWindowProc) at (x, y).
HWND MakeMainWindow(int x = 50, int y = 40, int w = 640, int h = 480);
// Destroys every window of the calling thread.
void DestroyThreadWindows();
// The visible child windows of parent with the given class.
int CountChildren(HWND parent, const char* className);
// The calling thread's windows, shown or not, of a class and with a title
// (either null: any).
int CountThreadWindows(const char* className, const char* title);

// A thread that owns a main window and runs its message loop, as the
// program's user-interface thread does; Run executes a call on it.
class UiThread {
 public:
  UiThread();
  ~UiThread();
  HWND Main() const { return main_; }
  DWORD Id() const { return id_; }
  void Run(std::function<void()> f);

 private:
  std::thread thread_;
  HWND main_ = nullptr;
  DWORD id_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
};

}  // namespace uitest
