// Sound files of any content: the WAV reader (first byte even) or the MP3
// decoder (odd) must refuse or decode them without reading outside the input.
#include <cstddef>
#include <cstdint>

#include "audio/audio_wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static CAudioWav wav;
  const BYTE* body = data + 1;
  DWORD n = static_cast<DWORD>(size - 1);
  HRESULT r = data[0] & 1 ? wav.DecodeMp3(body, n) : wav.ReadWavData(body, n);
  // What a success hands over is readable to its end.
  if (r == WAV_OK && wav.Pcm) {
    volatile int sum = 0;
    for (DWORD i = 0; i < wav.Frames * static_cast<DWORD>(wav.Channels); ++i) sum = sum + wav.Pcm[i];
  }
  return 0;
}
