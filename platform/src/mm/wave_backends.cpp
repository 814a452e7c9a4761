// The three places wave output can go.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "mm/wave_backend.h"

namespace plat::wave {
namespace {

class NullBackend : public Backend {
 public:
  MMRESULT open(const WAVEFORMATEX&) override { return MMSYSERR_NOERROR; }
  const char* name() const override { return "Null wave output"; }
};

void put_le(BYTE* p, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// A RIFF WAVE file whose header is kept true after every buffer, so that the
// file can be read while the device is still open.
class FileBackend : public Backend {
 public:
  explicit FileBackend(std::string path) : path_(std::move(path)) {}
  ~FileBackend() override { close(); }

  MMRESULT open(const WAVEFORMATEX& fmt) override {
    f_ = std::fopen(path_.c_str(), "wb");
    if (!f_) return MMSYSERR_ERROR;
    BYTE h[44] = {};
    std::memcpy(h, "RIFF", 4);
    put_le(h + 4, 36, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, 16, 4);
    put_le(h + 20, fmt.wFormatTag, 2);
    put_le(h + 22, fmt.nChannels, 2);
    put_le(h + 24, fmt.nSamplesPerSec, 4);
    put_le(h + 28, fmt.nAvgBytesPerSec, 4);
    put_le(h + 32, fmt.nBlockAlign, 2);
    put_le(h + 34, fmt.wBitsPerSample, 2);
    std::memcpy(h + 36, "data", 4);
    if (std::fwrite(h, 1, sizeof h, f_) != sizeof h) {
      close();
      return MMSYSERR_ERROR;
    }
    std::fflush(f_);
    return MMSYSERR_NOERROR;
  }

  void played(const BYTE* data, DWORD size) override {
    if (!f_ || size == 0) return;
    if (std::fwrite(data, 1, size, f_) != size) return;
    data_bytes_ += size;
    BYTE v[4];
    put_le(v, 36 + data_bytes_, 4);
    std::fseek(f_, 4, SEEK_SET);
    std::fwrite(v, 1, 4, f_);
    put_le(v, data_bytes_, 4);
    std::fseek(f_, 40, SEEK_SET);
    std::fwrite(v, 1, 4, f_);
    std::fseek(f_, 0, SEEK_END);
    std::fflush(f_);
  }

  void close() override {
    if (f_) std::fclose(f_);
    f_ = nullptr;
  }
  const char* name() const override { return "Wave file output"; }

 private:
  std::string path_;
  std::FILE* f_ = nullptr;
  uint32_t data_bytes_ = 0;
};

// SDL's queue: every buffer is queued as soon as it is written, and a buffer
// is done once SDL has taken all the bytes up to its end.
class SdlBackend : public Backend {
 public:
  ~SdlBackend() override { close(); }

  MMRESULT open(const WAVEFORMATEX& fmt) override {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return MMSYSERR_NODRIVER;
    inited_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(fmt.nSamplesPerSec);
    want.format = fmt.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(fmt.nChannels);
    want.samples = 512;
    dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev_ == 0) {
      close();
      return MMSYSERR_NODRIVER;
    }
    SDL_PauseAudioDevice(dev_, 0);
    return MMSYSERR_NOERROR;
  }
  bool paced_by_clock() const override { return false; }
  void start(const BYTE* data, DWORD size) override {
    if (dev_ && SDL_QueueAudio(dev_, data, size) == 0) queued_ += size;
  }
  uint64_t consumed() override {
    if (!dev_) return queued_;
    uint64_t left = SDL_GetQueuedAudioSize(dev_);
    return left > queued_ ? 0 : queued_ - left;
  }
  void flush() override {
    if (dev_) SDL_ClearQueuedAudio(dev_);
    queued_ = 0;
  }
  void close() override {
    if (dev_) SDL_CloseAudioDevice(dev_);
    dev_ = 0;
    if (inited_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    inited_ = false;
  }
  const char* name() const override { return "SDL wave output"; }

 private:
  SDL_AudioDeviceID dev_ = 0;
  bool inited_ = false;
  uint64_t queued_ = 0;
};

}  // namespace

std::unique_ptr<Backend> make_null() { return std::make_unique<NullBackend>(); }
std::unique_ptr<Backend> make_file(const std::string& path) { return std::make_unique<FileBackend>(path); }
std::unique_ptr<Backend> make_sdl() { return std::make_unique<SdlBackend>(); }

}  // namespace plat::wave
