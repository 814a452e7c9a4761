// The window manager's internals: windows, classes, per-thread queues and the
// one lock that guards them. No lock is held while a window procedure, a hook
// or a timer procedure runs.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/handles.h"
#include "user/rects.h"

namespace plat::wm {

std::mutex& mu();
using Lock = std::unique_lock<std::mutex>;

DWORD now();             // the layer's clock, in milliseconds
DWORD current_thread();  // the calling thread's id (GetCurrentThreadId)

struct Queue;
struct Window;

struct WndClass {
  std::string name;  // as registered
  HINSTANCE module = nullptr;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int cls_extra = 0, wnd_extra = 0;
  HICON icon = nullptr, icon_small = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH brush = nullptr;
  std::string menu_name;
  const char* menu_ptr = nullptr;  // an integer menu id is kept as given
  std::vector<uint8_t> extra;
  int windows = 0;  // live windows of the class
};

struct ScrollBar {
  int min = 0, max = 0, page = 0, pos = 0, track = 0;
  bool shown = false;      // part of the non-client area
  UINT disabled = 0;       // ESB_DISABLE_* arrows
  bool tracking = false;
};

struct Window : Object {
  static constexpr Kind kKind = Kind::User;
  static constexpr uint16_t kType = utype::Window;

  HWND self = nullptr;
  DWORD thread = 0;  // owner thread; 0 for the desktop
  std::shared_ptr<WndClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0, exstyle = 0;
  Window* parent = nullptr;  // the desktop for top-level windows
  HWND owner = nullptr;
  UINT_PTR id = 0;           // child id or menu handle of a top-level window
  HINSTANCE instance = nullptr;
  std::string text;
  std::vector<uint8_t> extra;
  LONG_PTR userdata = 0;
  std::vector<std::pair<std::string, HANDLE>> props;
  std::vector<Window*> children;  // z-order, topmost first

  RECT wr{};  // window rectangle in the parent's client coordinates
  RECT cr{};  // client rectangle, same coordinates

  Rects update;  // invalid client area, client coordinates
  bool erase = false;
  bool nc_dirty = false;
  bool internal_paint = false;
  bool painting = false;
  std::array<ScrollBar, 2> sb{};  // SB_HORZ, SB_VERT
  RECT normal{};                  // rectangle to restore from minimised or maximised
  bool created = false;           // WM_CREATE returned
  bool hidden_with_owner = false;  // an owned window hidden while its owner is minimised
  bool destroying = false;
  bool dead = false;  // handle released; only the procedures on the stack still hold it
  HMENU menu_bar = nullptr;
  HDC own_dc = nullptr;  // CS_OWNDC and CS_CLASSDC: the window's one client DC

  bool visible() const { return style & WS_VISIBLE; }
  bool is_child() const { return style & WS_CHILD; }
};

// A message sent to another thread's window: the sender waits on its own
// queue until `done`.
struct Sent {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  DWORD sender = 0;
  bool wants_reply = true;
  bool done = false;
  LRESULT result = 0;
  std::shared_ptr<Queue> reply_to;
};

// Raw input waiting on a thread's queue; turned into a message on retrieval.
struct Input {
  UINT msg = 0;  // WM_MOUSEMOVE.. or WM_KEYDOWN/WM_KEYUP/WM_SYSKEYDOWN/WM_SYSKEYUP
  POINT pt{};    // screen point
  WPARAM wp = 0;
  LPARAM lp = 0;
  DWORD time = 0;
  HWND hwnd = nullptr;  // mouse: window found under the point or capture
  bool ready = false;   // mouse: hit-tested and converted already
  uint64_t seq = 0;     // identity while it waits
  MSG out{};
};

struct Hook : Object {
  static constexpr Kind kKind = Kind::User;
  static constexpr uint16_t kType = utype::Hook;
  int type = 0;
  HOOKPROC proc = nullptr;
  DWORD thread = 0;
  bool dead = false;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  DWORD thread = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  DWORD due = 0;
};

struct Queue {
  DWORD thread = 0;
  std::condition_variable cv;
  std::deque<std::shared_ptr<Sent>> sent;
  std::deque<MSG> posted;
  std::deque<Input> input;
  bool quit = false;
  int quit_code = 0;
  std::atomic<bool> wake{false};  // something arrived since the last look (WaitMessage)
  std::shared_ptr<Object> waitable;  // the queue as a kernel waitable (MsgWaitForMultipleObjects)
  HWND focus = nullptr, active = nullptr;
  std::vector<std::shared_ptr<Hook>> hooks;
  std::vector<std::shared_ptr<Sent>> serving;  // sends being served, innermost last
  std::array<BYTE, 256> keys{};                // key state as of the messages retrieved
  MSG last{};                                  // GetMessageTime / GetMessagePos
  int windows = 0;
  bool gone = false;     // the thread ended
  bool pumps = false;    // it has looked for messages
  bool waiting = false;  // blocked waiting for messages
};

// The calling thread's queue, made on first use.
std::shared_ptr<Queue> my_queue();
// A thread's queue if it has one.
std::shared_ptr<Queue> queue_of(DWORD thread);
void wake(Queue& q);
// Wakes every queue (the clock moved, the desktop changed).
void wake_all();

// Extra bytes of windows and classes: a LONG (or, wide, a LONG_PTR) at a
// byte offset; false when it does not fit.
bool extra_get(const std::vector<uint8_t>& bytes, int index, bool wide, LONG_PTR* out);
bool extra_set(std::vector<uint8_t>& bytes, int index, bool wide, LONG_PTR v, LONG_PTR* old);

// ---- Windows (callers hold mu()) ------------------------------------------
Window* desktop();
Window* win(HWND h);  // live window, else null (ERROR_INVALID_WINDOW_HANDLE)
std::shared_ptr<Window> win_ref(HWND h);
// Takes a window and its children away without calling their procedures
// (their thread or their code is gone).
void discard_window_locked(Window* w);
Window* top_level(Window* w);  // the child of the desktop that holds w
POINT client_origin(const Window* w);  // client top-left in screen coordinates
POINT window_origin(const Window* w);  // window top-left in screen coordinates
RECT screen_window_rect(const Window* w);
RECT screen_client_rect(const Window* w);
bool really_visible(const Window* w);  // it and every ancestor visible
bool enabled_chain(const Window* w);
std::vector<Window*> all_windows();    // depth first from the desktop, parents first
// The part of the screen where w shows: window or client area, cut by its
// ancestors, by overlapping siblings and (if asked or by style) children.
Rects visible_region(const Window* w, bool client, bool clip_children);

// Non-client geometry from styles and scroll bars: client rect for a window
// rect, both in the same coordinates.
RECT nc_client_rect(const Window* w, const RECT& wr);
// A client rectangle that WM_NCCALCSIZE gave, held inside the window rectangle.
RECT clamp_client(RECT c, const RECT& wr);
int frame_width(DWORD style, DWORD exstyle);
int caption_height(DWORD style, DWORD exstyle);
int menu_height(const Window* w);

// ---- Calling procedures (callers do not hold mu()) ----------------------------
// Sends to a window on any thread: direct call on the owner thread, else a
// wait while the owner serves it (serving our own queue meanwhile).
LRESULT send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// A side-effect notification of the layer: called at once on the owner thread,
// queued without waiting for another thread's window.
void notify(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT call_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// GetMessageA/PeekMessageA for the layer's own loops (move, size, scroll).
bool peek_message(MSG* out, HWND hwnd, UINT lo, UINT hi, UINT flags, bool block);
// The next message of a modal loop (move, size, scroll, caption button);
// false on WM_QUIT, which is put back for the loop outside.
bool modal_message(MSG* m);
// Queues raw input on the thread that will take it.
void queue_input(Lock& lock, DWORD thread, Input in, bool front = false);
// Serves every message sent to the calling thread's queue.
void serve_sent(Lock& lock, const std::shared_ptr<Queue>& q);

// ---- Painting, exposure and drawing (paint.cpp, ncdraw.cpp) -------------------
// Records what each window shows before a change of the window tree; commit()
// moves kept pixels, fills the desktop and invalidates what was uncovered.
class Exposure {
 public:
  Exposure();  // takes mu() itself
  // A window's pixels move with it (a move); resize keeps the client pixels
  // unless its class redraws on resize.
  void commit();
 private:
  struct Seen {
 HWND h;
    Rects own;      // window area not covered by children or other windows
    POINT origin;   // window origin, screen
    POINT corigin;  // client origin, screen
    RECT wr, cr;
  };
  std::vector<Seen> before_;
};
void invalidate_locked(Window* w, const RECT* client_rect, bool erase, bool children);
bool needs_paint(const Window* w);
void draw_nc(HWND hwnd);  // the layer's frame, caption, menu bar area, scroll bars
void paint_now(HWND hwnd, bool children);  // UpdateWindow's work
// The frame and the background of a window's update region drawn at once, as
// when it is shown; WM_PAINT stays due.
void erase_now(HWND hwnd);
HBRUSH real_brush(HBRUSH b);               // a COLOR_x + 1 class brush as a brush
// The client DC of a window: its own for CS_OWNDC / CS_CLASSDC classes (kept
// with its attributes until the window goes), else a new one.
HDC client_dc(HWND hwnd);
BOOL release_client_dc(HDC hdc);

// ---- Hooks for the areas built on windows --------------------------------------
// Filled by the menu code: the bar height of a menu and its drawing.
struct MenuBarHooks {
  int (*height)(HWND hwnd, HMENU menu, int width) = nullptr;
  void (*draw)(HWND hwnd, HMENU menu, HDC window_dc, const RECT& bar) = nullptr;
  // A press on the bar (HTMENU) or the system menu box (HTSYSMENU), at a screen point.
  void (*track)(HWND hwnd, int hit, POINT screen) = nullptr;
  // The keys that open the menus: WM_SYSKEYUP of Alt or F10, WM_SYSCHAR
  // (Alt+letter, Alt+Space). True when the menu code took it.
  bool (*key)(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) = nullptr;
};
extern MenuBarHooks menu_bar_hooks;

// ---- Input (input.cpp) ------------------------------------------------------
// Turns a queued raw input into a message for the calling thread; false when
// it was dropped or handed to another thread.
// Hands waiting raw input to the threads it is for, up to and including
// the first for the caller; true when one went to the caller.
bool route_input(Lock& lock, const std::shared_ptr<Queue>& q);
bool raw_input_waiting();
bool cook_input(Lock& lock, const std::shared_ptr<Queue>& q, Input& in, bool remove, MSG* out);
bool key_filter(Lock& lock, const std::shared_ptr<Queue>& q, const MSG& m, bool remove);
HWND capture_window();
void release_capture_of(Window* w);
void forget_window_input(Window* w);
POINT cursor_pos();

// ---- Timers (timers.cpp) ------------------------------------------------------
bool take_timer(DWORD thread, HWND filter, DWORD now, MSG* out, bool remove);
long next_timer_wait(DWORD thread, DWORD now);  // ms until due, -1 none
bool timer_unannounced(DWORD thread, DWORD now);  // due and not yet seen by a look at the queue
void kill_window_timers(HWND hwnd);
void kill_window_timers_locked(HWND hwnd);
// Timers and keyboard hooks whose procedures lie in a module being unloaded.
void drop_module_procs_locked(HMODULE module);

// ---- Focus and activation (winpos.cpp) -------------------------------------------
void activate(HWND hwnd, int how);  // WA_ACTIVE / WA_CLICKACTIVE
HWND foreground();                  // callers hold mu()
MINMAXINFO window_minmax(HWND hwnd);  // WM_GETMINMAXINFO with the defaults filled in
void window_gone_focus(Window* w);

}  // namespace plat::wm
