// Presenters show the screen surface and turn the user's pointer and keys
// into input. One runs per process, on its own thread.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace plat::present {

class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual const char* name() const = 0;
  // A part of the screen changed (any thread).
  virtual void screen_changed(const RECT& r) = 0;
  // The cursor moved or changed shape (any thread).
  virtual void cursor_changed() = 0;
  // The desktop's clipboard text in UTF-8 (any thread); false when the
  // presenter shares no clipboard with a desktop.
  virtual bool clipboard_text(std::string* utf8) {
    (void)utf8;
    return false;
  }
  virtual bool set_clipboard_text(const std::string& utf8) {
    (void)utf8;
    return false;
  }
};

// The presenter in use, started on first call: KOLV_PRESENTER=sdl|headless,
// else sdl when there is a display and SDL can open a window there.
Presenter& presenter();

std::unique_ptr<Presenter> make_headless();
// The headless presenter's desktop clipboard, which tests play the other
// programs of the desktop with.
std::string headless_clipboard_text();
void set_headless_clipboard_text(const std::string& utf8);
// Null when SDL cannot show a window.
std::unique_ptr<Presenter> make_sdl();

}  // namespace plat::present
