#include "present/presenter.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "user/input.h"
#include "user/presenter_link.h"

namespace plat::present {

Presenter& presenter() {
  static Presenter* p = [] {
    const char* want = getenv("KOLV_PRESENTER");
    std::unique_ptr<Presenter> made;
    if (want && strcmp(want, "headless") == 0) {
      made = make_headless();
    } else if ((want && strcmp(want, "sdl") == 0) || (getenv("DISPLAY") && *getenv("DISPLAY"))) {
      made = make_sdl();
    }
    if (!made) made = make_headless();
    wm::set_cursor_changed([] { presenter().cursor_changed(); });
    return made.release();  // lives as long as the process
  }();
  return *p;
}

}  // namespace plat::present

namespace plat::wm {
void presenter_screen_changed(const RECT& r) { present::presenter().screen_changed(r); }
}  // namespace plat::wm
