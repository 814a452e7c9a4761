// MP3 decoding of a sound file: the probe, then the decode with a cap of
// frames taken from the first byte; the output never passes the cap.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const DWORD cap = data[0] < 128 ? 0 : DWORD(data[0]) * 37;
  std::vector<BYTE> in(data + 1, data + size);
  Mp3Info info{};
  Mp3Probe(in.empty() ? nullptr : in.data(), DWORD(in.size()), &info);
  SHORT* pcm = nullptr;
  DWORD frames = 0;
  if (Mp3Decode(in.empty() ? nullptr : in.data(), DWORD(in.size()), cap, &pcm, &frames, &info) == MP3_OK) {
    if ((cap && frames > cap) || info.channels < 1 || info.channels > 2) __builtin_trap();
    // Every sample is there to read.
    volatile SHORT last = pcm[frames * info.channels - 1];
    (void)last;
  }
  Mp3Free(pcm);
  return 0;
}
