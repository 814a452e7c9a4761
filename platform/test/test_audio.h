// Capturing wave output.
#pragma once

#include <windows.h>

// Which device the following waveOutOpen calls use, in place of the one
// chosen from the environment (KOLV_WAVE_DEVICE=sdl|null|file, KOLV_WAVE_FILE).
// The file device writes what it plays to a WAV file.
WINBASEAPI void TestAudioUseNull(void);
WINBASEAPI void TestAudioUseFile(const char* path);
WINBASEAPI void TestAudioUseDefault(void);

// Manual pacing: devices opened while it is on complete buffers only through
// TestAudioComplete, which completes up to n queued buffers of every open
// device, in order, waits until their WOM_DONE callbacks have run and returns
// how many it completed.
WINBASEAPI void TestAudioSetManual(BOOL manual);
WINBASEAPI UINT TestAudioComplete(UINT n);
// Buffers queued on every open device.
WINBASEAPI UINT TestAudioQueued(void);

// Makes the next `count` calls of one kind fail with `code` (count -1: until
// cleared with count 0).
enum TestWaveCall { TEST_WAVE_OPEN, TEST_WAVE_PREPARE, TEST_WAVE_WRITE };
WINBASEAPI void TestAudioFail(TestWaveCall call, MMRESULT code, int count);

// Keeps a copy of every byte any device plays while on; TestAudioCaptured
// copies up to `size` bytes and returns how many were captured in all.
WINBASEAPI void TestAudioCapture(BOOL on);
WINBASEAPI DWORD TestAudioCaptured(BYTE* out, DWORD size);
