// Where the test API answers the common dialogs: each asks here, once shown,
// whether a script answers it.
#pragma once

#include <optional>

#include "test/test_shell.h"

namespace plat::shell {

// Whether a queued answer or a script is there to answer the next dialog.
bool file_dialog_scripted();
bool print_dialog_scripted();
// Records the showing; the answer, or none when no script gives one.
std::optional<test::FileDialogAnswer> file_dialog_shown(const test::FileDialogShown& shown);
std::optional<test::PrintDialogAnswer> print_dialog_shown(const test::PrintDialogShown& shown);

}  // namespace plat::shell
