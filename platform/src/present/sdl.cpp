// The SDL presenter: one window on the user's display.
#include "present/presenter.h"

namespace plat::present {
std::unique_ptr<Presenter> make_sdl() { return nullptr; }
}  // namespace plat::present
