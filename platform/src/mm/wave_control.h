// What the test API controls of wave output: the device the next opens use,
// manual pacing, injected failures and a copy of what is played. Nothing
// else calls these; see test/test_audio.h for their meaning.
#pragma once

#include <windows.h>

#include "test/test_audio.h"

namespace plat::wave {

void force_null();
void force_file(const char* path);
void force_default();
void set_manual_pacing(bool manual);
UINT complete_queued(UINT n);
UINT queued_buffers();
void inject_failure(int call, MMRESULT code, int count);  // call: a TestWaveCall
void capture(bool on);
DWORD captured(BYTE* out, DWORD size);

}  // namespace plat::wave
