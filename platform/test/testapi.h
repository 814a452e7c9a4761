// The test API: only tests include it.
#pragma once

#include "test/test_clock.h"
#include "test/test_process.h"
#include "test/test_gdi.h"
#include "test/test_input.h"
#include "test/test_comm.h"
#include "test/test_audio.h"
#include "test/test_dialogs.h"
#include "test/test_shell.h"
#include "test/test_print.h"
#include "test/test_wait.h"
