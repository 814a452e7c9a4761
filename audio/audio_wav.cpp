/*
 * Turns WAV and MP3 files into mono 16-bit clips for the clip table. PrepareClip picks a reader by
 * file extension; the reader loads the whole file and decodes it into Pcm, Frames and Channels,
 * which PrepareClip then mixes down, optionally trims, and hands over as a buffer of its own.
 * Those three members and the ADPCM states are shared by every decode, so DecodeLock is held
 * throughout; it is recursive because the readers call one another. ChooseSoundFile stands apart
 * and only lets the user pick a file inside the audio folder.
 */
#include "audio/audio_wav.h"

#include <mp3dec.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound_config.h"
#include "model/config.h"
#include "resources/ids.h"
#include "ui/messages.h"
#include "ui/startup.h"

CAudioWav AudioLoader;

namespace {

constexpr int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kImaIndex[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kMsAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
// The largest delta that can still be multiplied by 768, the biggest factor in kMsAdapt, without
// overflowing an int: 2147483647 / 768 = 2796202.
constexpr int kMsDeltaLimit = 0x7FFFFFFF / 768;
constexpr int kMsCoef[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

int Clamp16(int v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }
WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
short S16(const BYTE* p) { return static_cast<short>(Le16(p)); }
// The top byte is widened before its shift, since a value of 128 or more shifted by 24 would not
// fit a signed int.
DWORD Le32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

// The whole file, or false when it cannot be opened or read.
bool ReadWhole(const char* path, std::vector<BYTE>* out) {
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD size = GetFileSize(f, &high);
  bool ok = size != INVALID_FILE_SIZE && high == 0;
  if (ok) {
    out->resize(size);
    DWORD got = 0;
    ok = size == 0 || (ReadFile(f, out->data(), size, &got, nullptr) && got == size);
  }
  CloseHandle(f);
  return ok;
}

// Output of one decode, handed to the object when whole.
struct PcmOut {
  short* pcm = nullptr;
  DWORD capacity = 0;  // samples
  DWORD written = 0;
  bool Put(int v) {
    // Samples past the capacity are dropped, so the decode loops may finish a byte or group
    // without checking for room before each sample.
    if (written >= capacity) return false;
    pcm[written++] = static_cast<short>(v);
    return true;
  }
  bool Full() const { return written >= capacity; }
};

}  // namespace

CAudioWav::CAudioWav() = default;

CAudioWav::~CAudioWav() { FreePcm(); }

void CAudioWav::FreePcm() {
  std::free(Pcm);
  Pcm = nullptr;
  Frames = 0;
  Channels = 0;
}

// Bits 4, 2 and 1 add the step, its half and its quarter to a base of one eighth, and bit 8 is the
// sign. From predictor 0 and index 0 (step 7), nibble 7 gives 0 + 7 + 3 + 1 = 11 and moves the
// index to 8; nibble 15 gives -11. The index must stay in 0..88 to address kImaSteps.
int CAudioWav::ImaAdpcmNibble(int nibble, ImaAdpcmState& s) {
  int step = kImaSteps[s.stepIndex];
  int diff = step >> 3;
  if (nibble & 4) diff += step;
  if (nibble & 2) diff += step >> 1;
  if (nibble & 1) diff += step >> 2;
  s.predictor = Clamp16(nibble & 8 ? s.predictor - diff : s.predictor + diff);
  s.stepIndex += kImaIndex[nibble & 7];
  if (s.stepIndex < 0) s.stepIndex = 0;
  if (s.stepIndex > 88) s.stepIndex = 88;
  return s.predictor;
}

// Predicts from the last two samples, then adds the signed nibble times delta. With coefficients
// 512 and -256, samples 100 and 80 predict (51200 - 20480) >> 8 = 120; nibble 14 counts as -2, so
// delta 16 gives 120 - 32 = 88. Delta then becomes 230 x 16 >> 8 = 14 and is raised to the minimum
// of 16.
int CAudioWav::MsAdpcmNibble(int nibble, MsAdpcmState& s) {
  int predictor = (s.sample1 * kMsCoef[s.coefIndex][0] + s.sample2 * kMsCoef[s.coefIndex][1]) >> 8;
  int signedNibble = nibble & 8 ? nibble - 16 : nibble;
  int sample = Clamp16(predictor + signedNibble * s.delta);
  s.sample2 = s.sample1;
  s.sample1 = sample;
  s.delta = kMsAdapt[nibble & 15] * s.delta >> 8;
  if (s.delta < 16) s.delta = 16;
  if (s.delta > kMsDeltaLimit) s.delta = kMsDeltaLimit;  // only a damaged stream gets here
  return sample;
}

HRESULT CAudioWav::ReadWavFile(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(DecodeLock);
  FreePcm();
  std::vector<BYTE> file;
  if (!path || !ReadWhole(path, &file)) return WAV_E_FAIL;
  return ReadWavData(file.data(), static_cast<DWORD>(file.size()));
}

HRESULT CAudioWav::ReadWavData(const BYTE* d, DWORD size) {
  std::lock_guard<std::recursive_mutex> lock(DecodeLock);
  FreePcm();
  // 36 bytes cover the RIFF header (12), the chunk header (8) and the 16 bytes of format fields
  // read below at fixed offsets, so "fmt " has to be the first chunk.
  if (!d || size < 36) return WAV_E_FAIL;
  if (std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) return WAV_E_FAIL;
  // Chunks end at the RIFF size or the file's end, whichever comes first.
  uint64_t end = 8 + static_cast<uint64_t>(Le32(d + 4));
  if (end > size) end = size;
  if (std::memcmp(d + 12, "fmt ", 4) != 0) return WAV_E_FAIL;
  DWORD fmtSize = Le32(d + 16);
  const BYTE* f = d + 20;
  int tag = Le16(f);
  int channels = Le16(f + 2);
  DWORD rate = Le32(f + 4);
  int blockAlign = Le16(f + 12);
  int bits = Le16(f + 14);
  if (channels > 2 || rate != AUDIO_RATE) return WAV_E_FORMAT;
  if (fmtSize < 16 || channels < 1) return WAV_E_FAIL;
  if (tag == 0xFFFE) return WAV_E_FAIL;
  uint64_t pos = 36;
  DWORD extra = fmtSize - 16;
  DWORD samplesPerBlock = 0;
  if (pos + extra > end) return WAV_E_FAIL;
  // The extra format bytes start with their own 2-byte size; the samples per block follow it.
  if (extra >= 4) samplesPerBlock = Le16(d + pos + 2);
  pos += extra + (fmtSize & 1);

  const BYTE* data = nullptr;
  DWORD dataSize = 0;
  DWORD factFrames = 0;
  bool haveFact = false;
  while (pos + 8 <= end) {
    const BYTE* c = d + pos;
    uint64_t chunk = Le32(c + 4);
    uint64_t body = pos + 8;
    if (std::memcmp(c, "data", 4) == 0) {
      // A data chunk that claims more than there is counts as a short read.
      if (chunk == 0 || body + chunk > size) return WAV_E_FAIL;
      // The data may run past the RIFF size as long as it lies within the file. The search ends
      // here, so a "fact" chunk counts only when it comes before the data.
      data = d + body;
      dataSize = static_cast<DWORD>(chunk);
      break;
    }
    if (body + chunk > end) break;
    if (std::memcmp(c, "fact", 4) == 0 && chunk >= 4) {
      factFrames = Le32(c + 8);
      haveFact = true;
    }
    pos = body + chunk + (chunk & 1);  // odd chunks carry a pad byte
  }
  if (!data) return WAV_E_FAIL;

  if (tag == WAVE_FORMAT_PCM) {
    DWORD bytes;
    short* pcm;
    if (bits == 16) {
      bytes = dataSize - dataSize % (channels * 2);
      pcm = static_cast<short*>(std::malloc(bytes ? bytes : 1));
      if (!pcm) return WAV_E_FAIL;
      std::memcpy(pcm, data, bytes);
    } else if (bits == 24) {
      // A trailing part of a sample or frame is dropped: 10 bytes of stereo hold 3 samples, of
      // which one frame of 2 is kept.
      DWORD samples = dataSize / 3;
      bytes = (samples * 2) - (samples * 2) % (channels * 2);
      pcm = static_cast<short*>(std::malloc(bytes ? bytes : 1));
      if (!pcm) return WAV_E_FAIL;
      // Keeps the upper two of the three little-endian bytes: 56 34 12 (hex) becomes 0x1234.
      for (DWORD i = 0; i < bytes / 2; ++i) pcm[i] = S16(data + i * 3 + 1);
    } else {
      return WAV_E_FAIL;
    }
    Pcm = pcm;
    Channels = channels;
    Frames = bytes / (channels * 2);
    return WAV_OK;
  }
  if ((tag == 0x11 || tag == 2) && bits == 4)
    return DecodeAdpcm(tag, channels, data, dataSize, blockAlign, samplesPerBlock, haveFact ? factFrames : 0);
  // Other formats give no samples.
  Channels = channels;
  // Success with Pcm still null; PrepareClip tests the pointer as well as the result.
  return WAV_OK;
}

HRESULT CAudioWav::DecodeAdpcm(int tag, int channels, const BYTE* data, DWORD size, int blockAlign,
                               DWORD samplesPerBlock, DWORD factFrames) {
  const bool ima = tag == 0x11;
  const int header = (ima ? 4 : 7) * channels;
  // A block must hold its header and some data, or decoding would not advance.
  if (blockAlign <= header) return WAV_E_FAIL;
  // Each data byte holds two samples, and the block header itself supplies one more per channel
  // for IMA, two for Microsoft. A mono IMA block of 256 bytes gives 252 x 2 + 1 = 505.
  DWORD perBlock = ima ? static_cast<DWORD>(blockAlign - header) * 2 / channels + 1
                       : static_cast<DWORD>(blockAlign - header) * 2 / channels + 2;
  if (samplesPerBlock == 0 || samplesPerBlock > perBlock) samplesPerBlock = perBlock;
  // The most the data can give; a larger "fact" count cannot be honoured.
  uint64_t blocks = (static_cast<uint64_t>(size) + blockAlign - 1) / blockAlign;
  // A cut last block is counted as full here, so this is an upper bound for the allocation; Frames
  // is taken from what was really written.
  uint64_t most = blocks * samplesPerBlock;
  uint64_t frames = factFrames && factFrames < most ? factFrames : most;
  PcmOut out;
  out.capacity = static_cast<DWORD>(frames * channels);
  out.pcm = static_cast<short*>(std::malloc(out.capacity ? out.capacity * sizeof(short) : 1));
  if (!out.pcm) return WAV_E_FAIL;

  for (DWORD at = 0; at < size && !out.Full(); at += blockAlign) {
    DWORD left = size - at;
    DWORD blockBytes = left < static_cast<DWORD>(blockAlign) ? left : blockAlign;
    if (blockBytes < static_cast<DWORD>(header)) break;  // a last block cut inside its header
    const BYTE* b = data + at;
    const BYTE* bend = b + blockBytes;
    if (ima) {
      for (int c = 0; c < channels; ++c) {
        Ima[c].predictor = S16(b + 4 * c);
        Ima[c].stepIndex = b[4 * c + 2] > 88 ? 88 : b[4 * c + 2];
        out.Put(Ima[c].predictor);
      }
      const BYTE* p = b + header;
      if (channels == 1) {
        for (; p < bend && !out.Full(); ++p) {
          out.Put(ImaAdpcmNibble(*p & 15, Ima[0]));
          out.Put(ImaAdpcmNibble(*p >> 4, Ima[0]));
        }
      } else {
        // Groups of 8 bytes: 8 left samples, then 8 right ones.
        for (; p + 8 <= bend && !out.Full(); p += 8) {
          // Both channels are decoded into a pair first, because the output interleaves left and
          // right while the data holds eight of one, then eight of the other. A group shorter than
          // 8 bytes is left out.
          int pair[2][8];
          for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4; ++i) {
              pair[c][2 * i] = ImaAdpcmNibble(p[4 * c + i] & 15, Ima[c]);
              pair[c][2 * i + 1] = ImaAdpcmNibble(p[4 * c + i] >> 4, Ima[c]);
            }
          for (int i = 0; i < 8; ++i) {
            out.Put(pair[0][i]);
            out.Put(pair[1][i]);
          }
        }
      }
    } else {
      // The header is grouped by field, not by channel: in stereo the indices are at 0, the deltas
      // at 2, sample1 at 6 and sample2 at 10.
      for (int c = 0; c < channels; ++c) {
        int index = b[c];
        Ms[c].coefIndex = index > 6 ? 6 : index;
        Ms[c].delta = S16(b + channels + 2 * c);
        Ms[c].sample1 = S16(b + 3 * channels + 2 * c);
        Ms[c].sample2 = S16(b + 5 * channels + 2 * c);
      }
      // sample2 is the older of the two, so it is written first.
      for (int c = 0; c < channels; ++c) out.Put(Ms[c].sample2);
      for (int c = 0; c < channels; ++c) out.Put(Ms[c].sample1);
      for (const BYTE* p = b + header; p < bend && !out.Full(); ++p) {
        // High nibble first; in stereo the high one is left, the low one right.
        out.Put(MsAdpcmNibble(*p >> 4, Ms[0]));
        // In mono this is Ms[0] again, so both nibbles continue the same channel.
        out.Put(MsAdpcmNibble(*p & 15, Ms[channels - 1]));
      }
    }
  }
  Pcm = out.pcm;
  Channels = channels;
  Frames = out.written / channels;
  return WAV_OK;
}

HRESULT CAudioWav::ReadMp3File(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(DecodeLock);
  FreePcm();
  std::vector<BYTE> file;
  if (!path || !ReadWhole(path, &file) || file.empty()) return WAV_E_FAIL;
  // A stream without frames counts as a failure here, and Pcm is released so that nothing stays
  // behind.
  if (DecodeMp3(file.data(), static_cast<DWORD>(file.size())) != WAV_OK || Frames == 0) {
    FreePcm();
    return WAV_E_FAIL;
  }
  return WAV_OK;
}

HRESULT CAudioWav::DecodeMp3(const BYTE* bytes, DWORD size) {
  std::lock_guard<std::recursive_mutex> lock(DecodeLock);
  FreePcm();
  Mp3Info info{};
  if (Mp3Probe(bytes, size, &info) != MP3_OK) return WAV_E_FAIL;
  if (info.version != 1 || info.layer != 3 || info.rate != AUDIO_RATE) return WAV_E_FORMAT;
  // Room for the whole seconds of the stream's duration, and one more.
  DWORD seconds = info.durationMs / 1000 + 1;
  SHORT* pcm = nullptr;
  DWORD frames = 0;
  if (Mp3Decode(bytes, size, seconds * AUDIO_RATE, &pcm, &frames, &info) != MP3_OK) return WAV_E_FAIL;
  // Checked again after decoding, since the channel count in info sizes the copy below.
  if (info.rate != AUDIO_RATE || info.channels < 1 || info.channels > 2) {
    Mp3Free(pcm);
    return WAV_E_FORMAT;
  }
  // Into our own allocation: the clip code frees with free().
  size_t n = static_cast<size_t>(frames) * info.channels;
  Pcm = static_cast<short*>(std::malloc(n ? n * sizeof(short) : 1));
  if (!Pcm) {
    Mp3Free(pcm);
    return WAV_E_FAIL;
  }
  if (n) std::memcpy(Pcm, pcm, n * sizeof(short));
  Mp3Free(pcm);
  Frames = frames;
  Channels = static_cast<int>(info.channels);
  return WAV_OK;
}

// Quiet samples inside the clip stay; only the ends are cut. If everything is quieter than 32,
// first reaches n and the result is 0, which PrepareClip treats as a failure.
DWORD TrimAndFade(short* s, DWORD n) {
  DWORD first = 0;
  while (first < n && s[first] > -32 && s[first] < 32) ++first;
  DWORD last = n;
  while (last > first && s[last - 1] > -32 && s[last - 1] < 32) --last;
  n = last - first;
  if (first) std::memmove(s, s + first, n * sizeof(short));
  DWORD fade = n < 64 ? n : 64;
  for (DWORD i = 0; i < fade; ++i) {
    // Sample 0 becomes 0 and sample 32 of a 64-sample fade keeps half its value; the end mirrors
    // this. The casts keep the division signed, as an unsigned fade would spoil negative samples.
    // Below 128 samples the two fades overlap and multiply.
    s[i] = static_cast<short>(s[i] * static_cast<int>(i) / static_cast<int>(fade));
    s[n - 1 - i] = static_cast<short>(s[n - 1 - i] * static_cast<int>(i) / static_cast<int>(fade));
  }
  return n;
}

int CAudioWav::PrepareClip(const char* path, ClipSlot* record, int trim) {
  if (!path || !*path || !record) return 0;
  std::lock_guard<std::recursive_mutex> lock(DecodeLock);
  FreePcm();
  const char* ext = ExtensionPart(path);
  HRESULT r;
  if (lstrcmpiA(ext, "mp3") == 0)
    r = ReadMp3File(path);
  else if (lstrcmpiA(ext, "wav") == 0)
    r = ReadWavFile(path);
  else
    return 0;
  if (r != WAV_OK || !Pcm || Frames == 0 || Channels < 1 || Channels > 2) return 0;
  // Stereo is summed, not averaged, so loud passages are clamped: 20000 + 20000 gives 32767.
  short* mono = static_cast<short*>(std::malloc(Frames * sizeof(short)));
  if (!mono) return 0;
  if (Channels == 2)
    for (DWORD i = 0; i < Frames; ++i) mono[i] = static_cast<short>(Clamp16(Pcm[2 * i] + Pcm[2 * i + 1]));
  else
    std::memcpy(mono, Pcm, Frames * sizeof(short));
  DWORD count = trim ? TrimAndFade(mono, Frames) : Frames;
  if (count == 0) {
    std::free(mono);
    return 0;
  }
  // The record is first written here, so a failure leaves it as it was. Volume is set to 0, so the
  // caller has to set it afterwards.
  record->samples = mono;
  record->count = count;
  record->position = 0;
  record->stretchCounter = 0;
  record->crossfade = 0;
  record->stretchMode = 0;
  record->volume = 0;
  record->mark1 = record->mark2 = -1.0f;
  return 1;
}

namespace {

// Same folder, without regard to case or to which separator.
bool SameFolder(const char* a, const char* b) {
  // Works on copies, so "C:\Audio\" and "c:/audio" compare equal; a lone "/" is kept.
  std::string x(a), y(b);
  for (std::string* s : {&x, &y}) {
    for (char& ch : *s) ch = ch == '\\' ? '/' : static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    while (s->size() > 1 && s->back() == '/') s->pop_back();
  }
  return x == y;
}

}  // namespace

const char* CAudioWav::ChooseSoundFile() {
  char filter[256] = {};
  int n = LoadStringA(ResourceInstance, IDS_AUDIO_FILTER, filter, sizeof filter - 1);
  if (n > 0) {
    // The dialog wants NUL-separated pairs, which the resource string cannot hold directly, so its
    // last character names the separator. With "|" at the end, "WAV|*.wav|" becomes two NUL-ended
    // strings, and the zeroed buffer supplies the closing NUL.
    char separator = filter[n - 1];
    for (int i = 0; i < n; ++i)
      if (filter[i] == separator) filter[i] = 0;
  }
  char file[512] = {};
  char title[256] = {};
  std::string start = std::string(AudioFolder) + "\\*.*";
  snprintf(file, sizeof file, "%s", start.c_str());
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = MainWindow;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = sizeof title;
  ofn.lpstrInitialDir = AudioFolder;
  ofn.Flags = OFN_PATHMUSTEXIST;
  if (!GetOpenFileNameA(&ofn)) return nullptr;
  FindAudioFolder();
  if (!SameFolder(DirectoryPart(file), AudioFolder)) {
    MsgBoxSorry(IDS_AUDIO_OUTSIDE_FOLDER);
    return nullptr;
  }
  const char* ext = ExtensionPart(file);
  // A name typed into the dialog can have any extension, whatever the filter shows. The file need
  // not exist either, as only its path is required to.
  if (lstrcmpiA(ext, "mp3") != 0 && lstrcmpiA(ext, "wav") != 0) {
    MsgBoxSorry(IDS_AUDIO_WRONG_TYPE);
    return nullptr;
  }
  snprintf(chosen, sizeof chosen, "%s", file);
  return chosen;
}
