// The presenter that shows nothing: input comes from the test API alone.
#include "present/presenter.h"

namespace plat::present {
namespace {
class Headless : public Presenter {
 public:
  const char* name() const override { return "headless"; }
  void screen_changed(const RECT&) override {}
  void cursor_changed() override {}
};
}  // namespace

std::unique_ptr<Presenter> make_headless() { return std::make_unique<Headless>(); }
}  // namespace plat::present
