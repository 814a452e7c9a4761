// Where wave output goes: SDL audio, nowhere (paced by the clock), or a WAV
// file (paced by the clock). A device thread drives one back end per open
// handle; every call on a back end is made under that device's lock.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace plat::wave {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual MMRESULT open(const WAVEFORMATEX& fmt) = 0;
  virtual void close() {}
  // True when buffers complete by the clock, false when by consumed().
  virtual bool paced_by_clock() const { return true; }
  // A buffer starts playing (the SDL back end queues it here).
  virtual void start(const BYTE* data, DWORD size) {}
  // Bytes played since open or the last flush (back ends not paced by the clock).
  virtual uint64_t consumed() { return 0; }
  // A buffer has been played whole.
  virtual void played(const BYTE* data, DWORD size) {}
  // Drops what was started and not yet played.
  virtual void flush() {}
  virtual const char* name() const = 0;
};

enum class Choice { Default, Null, File, Sdl };

std::unique_ptr<Backend> make_null();
std::unique_ptr<Backend> make_file(const std::string& path);
// Null when SDL has no audio device.
std::unique_ptr<Backend> make_sdl();

}  // namespace plat::wave
