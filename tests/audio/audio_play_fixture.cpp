#include "audio_fixture.h"

#include <cstdlib>
#include <cstring>

#include "platform/test/test_audio.h"

bool AudioTestAccess::OpenForMixing(CAudioPlay& a, const char* file) {
  if (file)
    TestAudioUseFile(file);
  else
    TestAudioUseNull();
  TestAudioSetManual(TRUE);
  if (!a.OpenAudioOutput()) return false;
  for (int i = 0; i < 400 && !a.DeviceOpen(); ++i) Sleep(5);
  if (!a.DeviceOpen()) return false;
  a.enabled = true;
  for (int b = 0; b < AUDIO_BUFFER_COUNT; ++b) {
    WAVEHDR& h = a.headers[b];
    std::memset(&h, 0, sizeof h);
    h.lpData = reinterpret_cast<LPSTR>(a.buffers[b]);
    h.dwBufferLength = AUDIO_BUFFER_BYTES;
    if (waveOutPrepareHeader(a.device, &h, sizeof h) != MMSYSERR_NOERROR) return false;
  }
  return true;
}

void AudioTestAccess::Close(CAudioPlay& a) {
  a.enabled = false;
  a.CloseAudioDevice();
  TestAudioSetManual(FALSE);
  TestAudioUseDefault();
}

int AudioTestAccess::Mix(CAudioPlay& a, int b) {
  int r = a.MixBlock(b);
  if (r) TestAudioComplete(AUDIO_BUFFER_COUNT);
  return r;
}

ClipSlot MakeClip(int id, DWORD count, int (*gen)(DWORD), BYTE state, BYTE volume, BYTE pan) {
  ClipSlot c{};
  c.samples = static_cast<short*>(std::malloc(count * sizeof(short)));
  for (DWORD i = 0; i < count; ++i) c.samples[i] = static_cast<short>(gen(i));
  c.id = id;
  c.count = count;
  c.state = state;
  c.volume = volume;
  c.pan = pan;
  c.mark1 = c.mark2 = -1.0f;
  return c;
}

int AddClip(CAudioPlay& a, const ClipSlot& c) {
  int slot = a.PutClip(c, 0, 0);
  a.PackClips();
  return a.FindClip(c.id) >= 0 ? a.FindClip(c.id) : slot;
}
