// Helpers for the window manager tests: a window class that records the
// messages it gets and lets a test answer them.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace usertest {

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  DWORD thread;
};

// Answers a message; return true when handled (then *result is the answer).
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;

class Recorder {
 public:
  static Recorder& get();
  void clear();  // the records; the handler stays
  void record(const Seen& s);
  std::vector<Seen> all() const;
  // Messages of one window (or every window when null) among `which` (all when empty).
  std::vector<UINT> msgs(HWND hwnd = nullptr, std::vector<UINT> which = {}) const;
  int count(HWND hwnd, UINT msg) const;
  void set_handler(Handler h);
  Handler handler() const;

 private:
  mutable std::mutex m_;
  std::vector<Seen> seen_;
  Handler handler_;
};

LRESULT CALLBACK record_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Registers "RecWindow" (CS_DBLCLKS, white brush, arrow cursor, 8 extra bytes)
// once per process; returns its name.
const char* rec_class();
// A visible overlapped window with the recording class.
HWND make_top(const char* title = "top", int x = 40, int y = 40, int w = 300, int h = 200,
              DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, DWORD ex = 0);
HWND make_child(HWND parent, int id, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE);
// The desktop at its standard size, drawn by the window manager (other
// tests of the same program may have resized the screen or hooked the GDI).
void standard_screen();
// Destroys every window the calling thread made, and clears the recorder.
void cleanup();

// Runs the calling thread's messages for a moment of real time.
void pump_for(int ms);

}  // namespace usertest
