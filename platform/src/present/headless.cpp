// The presenter that shows nothing: input comes from the test API alone.
#include "present/presenter.h"

#include <mutex>

namespace plat::present {
namespace {
std::mutex clip_m;
std::string clip_text;

class Headless : public Presenter {
 public:
  const char* name() const override { return "headless"; }
  void screen_changed(const RECT&) override {}
  void cursor_changed() override {}
  bool clipboard_text(std::string* utf8) override {
    *utf8 = headless_clipboard_text();
    return true;
  }
  bool set_clipboard_text(const std::string& utf8) override {
    set_headless_clipboard_text(utf8);
    return true;
  }
};
}  // namespace

std::string headless_clipboard_text() {
  std::lock_guard<std::mutex> g(clip_m);
  return clip_text;
}
void set_headless_clipboard_text(const std::string& utf8) {
  std::lock_guard<std::mutex> g(clip_m);
  clip_text = utf8;
}

std::unique_ptr<Presenter> make_headless() { return std::make_unique<Headless>(); }
}  // namespace plat::present
