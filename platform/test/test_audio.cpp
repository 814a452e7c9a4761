#include "test/test_audio.h"

#include "mm/wave_control.h"

void TestAudioUseNull(void) { plat::wave::force_null(); }
void TestAudioUseFile(const char* path) { plat::wave::force_file(path); }
void TestAudioUseDefault(void) { plat::wave::force_default(); }
void TestAudioSetManual(BOOL manual) { plat::wave::set_manual_pacing(manual != FALSE); }
UINT TestAudioComplete(UINT n) { return plat::wave::complete_queued(n); }
UINT TestAudioQueued(void) { return plat::wave::queued_buffers(); }
void TestAudioFail(TestWaveCall call, MMRESULT code, int count) { plat::wave::inject_failure(call, code, count); }
void TestAudioCapture(BOOL on) { plat::wave::capture(on != FALSE); }
DWORD TestAudioCaptured(BYTE* out, DWORD size) { return plat::wave::captured(out, size); }
