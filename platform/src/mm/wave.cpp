// Wave output: one device object per open handle, with its own thread that
// takes the queued buffers in order at the rate of the format (or as the back
// end consumes them) and runs the callback. No lock of the layer is held
// while the callback runs, and the callback never runs on a caller's thread.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/clock.h"
#include "kernel/handles.h"
#include "mm/wave_backend.h"
#include "mm/timer_ride.h"
#include "mm/wave_control.h"
#include "test/test_audio.h"

namespace plat::wave {
namespace {

// The layer's clock, so that a manual clock paces the output too.
uint64_t now_us() { return plat::clock_now_us(); }

struct Device;

struct Settings {
  std::mutex m;
  Choice choice = Choice::Default;
  std::string file;
  bool manual = false;
  int fail_count[3] = {};
  MMRESULT fail_code[3] = {};
  bool capture = false;
  std::vector<BYTE> captured;
  std::vector<std::weak_ptr<Device>> open;
};

// Never destroyed: devices may still play during static destruction.
Settings& settings() {
  static Settings* s = new Settings;
  return *s;
}

MMRESULT injected(TestWaveCall call) {
  Settings& s = settings();
  std::lock_guard lk(s.m);
  int& n = s.fail_count[call];
  if (n == 0) return MMSYSERR_NOERROR;
  if (n > 0) --n;
  return s.fail_code[call];
}

struct Item {
  WAVEHDR* hdr;
  uint64_t end = 0;  // microseconds (clock pacing) or bytes (back-end pacing)
};

// Paced by the clock, the thread lets a deep queue's buffers come due
// together. When it wakes with buffers played, it hands them all back in
// order and notes how deep the queue was (the caller has refilled it by
// then); it then sleeps until the end of the n-th queued buffer, n being
// half that depth (at least 1, at most what is queued). Counted from the
// front, that buffer is the same whether the caller has put the handed-back
// buffers in again yet or not (a larger share would not be), and the other
// half keeps the output going while it does. A buffer's end is fixed when it
// is written, so waking late shifts no later buffer.
constexpr size_t kGatherShare = 2;

// While a multimedia timer runs (the program's 15 ms tick), the timer
// thread serves the queue instead: at its last wake-up from kRideEarly
// before the gather target to kRideLate after it (a window longer than the
// tick, so one always falls in it) it hands back what has played, runs the
// callbacks and plans its next look. A thread woken by the timer expiry it
// has anyway costs nothing more; one woken by its own costs a lot on a
// virtual machine. Handing back late, it counts the half it waits for on
// the queue as the caller will have refilled it. The device thread then
// only stands by, and takes over when the timer thread has not come
// kRideStall after its planned time.
constexpr uint64_t kRideEarly = 10000, kRideLate = 8000, kRideStall = 1000000;

struct Device : Object {
  static constexpr Kind kKind = Kind::Kernel;
  static constexpr uint16_t kType = ktype::WaveOut;

  std::mutex m;
  std::condition_variable wake;       // the device thread
  std::condition_variable delivered;  // callers waiting for callbacks
  std::unique_ptr<Backend> be;
  WAVEFORMATEX fmt{};
  DWORD cb_type = CALLBACK_NULL;
  DWORD_PTR callback = 0, instance = 0;
  HWAVEOUT self = nullptr;
  bool manual = false;
  bool closing = false;
  bool quit = false;
  std::deque<Item> queue;
  size_t depth = 0;  // the queue's length at the last hand-back
  uint64_t last_end_us = 0;  // the end of the last buffer written (clock pacing)
  uint64_t started_bytes = 0;
  struct Note {
    UINT msg;
    DWORD_PTR p1;
  };
  std::vector<Note> notes, batch;
  uint64_t posted = 0, done = 0;
  std::thread th;
  std::thread::id tid;
  std::weak_ptr<Device> weak_self;
  bool delivering = false;
  std::thread::id deliverer;  // the thread running callbacks now
  uint64_t ride_ticket = 0;   // the timer thread serves the queue at ride_at_us
  uint64_t ride_at_us = 0;

  bool queued(const WAVEHDR* h) const {
    return std::any_of(queue.begin(), queue.end(), [h](const Item& i) { return i.hdr == h; });
  }

  void post(UINT msg, DWORD_PTR p1) {
    notes.push_back({msg, p1});
    ++posted;
  }

  // Returns a buffer: played out first, then flagged, then announced.
  void finish_head(bool played) {
    WAVEHDR* h = queue.front().hdr;
    queue.pop_front();
    if (played && h->dwBufferLength) {
      be->played(reinterpret_cast<const BYTE*>(h->lpData), h->dwBufferLength);
      Settings& s = settings();
      std::lock_guard lk(s.m);
      if (s.capture) s.captured.insert(s.captured.end(), h->lpData, h->lpData + h->dwBufferLength);
    }
    __atomic_and_fetch(&h->dwFlags, ~static_cast<DWORD>(WHDR_INQUEUE), __ATOMIC_SEQ_CST);
    __atomic_or_fetch(&h->dwFlags, static_cast<DWORD>(WHDR_DONE), __ATOMIC_SEQ_CST);
    post(WOM_DONE, reinterpret_cast<DWORD_PTR>(h));
  }

  // Waits until every callback posted so far has run, unless called from the
  // device thread itself or from a callback (one calling back into the device).
  void wait_delivered(std::unique_lock<std::mutex>& lk) {
    if (std::this_thread::get_id() == tid || (delivering && std::this_thread::get_id() == deliverer)) return;
    uint64_t target = posted;
    wake.notify_all();
    delivered.wait(lk, [&] { return done >= target; });
  }

  void invoke(const Note& n) {
    if (cb_type == CALLBACK_FUNCTION && callback)
      reinterpret_cast<LPWAVECALLBACK>(callback)(self, n.msg, instance, n.p1, 0);
    else if (cb_type == CALLBACK_EVENT && callback)
      SetEvent(reinterpret_cast<HANDLE>(callback));
  }

  // What is posted by then is delivered in one go, in order: one hand-over
  // of the lock per batch, not per buffer. One thread at a time delivers;
  // another finding it at work leaves the notes to it.
  void deliver(std::unique_lock<std::mutex>& lk) {
    if (delivering) return;
    delivering = true;
    deliverer = std::this_thread::get_id();
    while (!notes.empty()) {
      batch.swap(notes);
      lk.unlock();
      for (const Note& n : batch) invoke(n);
      lk.lock();
      done += batch.size();
      batch.clear();
      delivered.notify_all();
    }
    delivering = false;
    deliverer = std::thread::id();
  }

  // Hands back every played buffer (the queue not empty); false when none had played.
  bool hand_back_played() {
    const bool by_clock = be->paced_by_clock();
    const uint64_t at = by_clock ? now_us() : be->consumed();
    if (at < queue.front().end) return false;
    depth = queue.size();
    while (!queue.empty() && at >= queue.front().end) finish_head(true);
    return true;
  }

  // Microseconds until the gather target has played (its head not played):
  // the end of the n-th queued buffer, n being half the depth (at least 1,
  // at most what is queued). When `refilled`, a queue shorter than that
  // (the timer thread has just handed back the other half, or more) is
  // counted on as refilled with buffers like its last. The back end takes
  // the bytes at the format's rate in chunks of its own, so that time is an
  // estimate there.
  uint64_t time_to_gather(bool refilled) {
    size_t n = std::max<size_t>(depth / kGatherShare, 1);
    if (!refilled) n = std::min(n, queue.size());
    const Item& back = queue.back();
    const bool by_clock = be->paced_by_clock();
    const uint64_t rate = std::max<DWORD>(fmt.nAvgBytesPerSec, 1);
    uint64_t end = n <= queue.size() ? queue[n - 1].end : 0;
    if (n > queue.size()) {
      const uint64_t len = back.hdr->dwBufferLength;
      end = back.end + (n - queue.size()) * (by_clock ? len * 1000000u / rate : len);
    }
    if (by_clock) {
      const uint64_t now = now_us();
      return end > now ? end - now : 0;
    }
    const uint64_t used = be->consumed();
    return (end > used ? end - used : 0) * 1000000u / rate;
  }

  bool ride(uint64_t due) {
    std::weak_ptr<Device> w = weak_self;
    uint64_t at = 0;
    ride_ticket = plat::mm::timer_ride(due > kRideEarly ? due - kRideEarly : 0, due + kRideLate,
                                       [w](uint64_t ticket) { ridden(w, ticket); }, &at);
    ride_at_us = at;
    return ride_ticket != 0;
  }

  void drop_ride() {
    plat::mm::timer_unride(ride_ticket);
    ride_ticket = 0;
  }

  // On the timer thread, at a planned look.
  static void ridden(const std::weak_ptr<Device>& w, uint64_t ticket) {
    auto d = w.lock();
    if (!d) return;
    std::unique_lock lk(d->m);
    if (d->ride_ticket != ticket) return;
    d->ride_ticket = 0;
    if (!d->quit && !d->closing && !d->manual && !d->queue.empty()) {
      d->hand_back_played();
      if (!d->queue.empty()) d->ride(now_us() + d->time_to_gather(true));
    }
    // Not riding on: the device thread goes on by itself.
    if (!d->ride_ticket) d->wake.notify_all();
    d->deliver(lk);
  }

  void run() {
    std::unique_lock lk(m);
    for (;;) {
      deliver(lk);
      if (quit) break;
      if (manual || queue.empty()) {
        drop_ride();
        wake.wait(lk);
        continue;
      }
      if (ride_ticket) {
        const uint64_t now = now_us();
        if (now < ride_at_us + kRideStall) {
          wake.wait_for(lk, std::chrono::microseconds(ride_at_us + kRideStall - now));
          continue;
        }
        drop_ride();
      }
      if (hand_back_played()) continue;
      uint64_t wait = time_to_gather(false);
      if (ride(now_us() + wait)) continue;
      if (!be->paced_by_clock())
        wait = std::max<uint64_t>(wait, 2000);  // then looks every 2 ms
      else if (plat::clock_is_manual())
        wait = std::min<uint64_t>(wait, 5000);  // a manual clock is polled, so that its moves are noticed
      wake.wait_for(lk, std::chrono::microseconds(wait));
    }
    drop_ride();
  }
};

std::shared_ptr<Device> find(HWAVEOUT h) { return lookup<Device>(h); }

bool format_ok(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f.nChannels < 1 || f.nChannels > 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  if (f.nSamplesPerSec < 4000 || f.nSamplesPerSec > 192000) return false;
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
  return f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

Choice env_choice(std::string* file) {
  const char* f = std::getenv("KOLV_WAVE_FILE");
  if (f && *f) *file = f;
  const char* d = std::getenv("KOLV_WAVE_DEVICE");
  std::string dev = d ? d : "";
  if (dev == "null") return Choice::Null;
  if (dev == "sdl") return Choice::Sdl;
  if (dev == "file" || (dev.empty() && !file->empty())) return file->empty() ? Choice::Null : Choice::File;
  const char* p = std::getenv("KOLV_PRESENTER");
  if (p && std::strcmp(p, "headless") == 0) return Choice::Null;
  return Choice::Default;
}

// Whether SDL has anything to play on: a sound card, a sound server, or a
// driver the user chose. Without one the null device is taken at once,
// sparing the audio libraries' complaints about missing cards.
bool audio_present() {
  if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER")) return true;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev/snd", ec))
    if (e.path().filename().string().rfind("pcm", 0) == 0) return true;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR")) {
    for (const char* sock : {"/pulse/native", "/pipewire-0"})
      if (std::filesystem::exists(std::string(run) + sock, ec)) return true;
  }
  return false;
}

MMRESULT open_backend(const WAVEFORMATEX& fmt, std::unique_ptr<Backend>* out) {
  Settings& s = settings();
  std::string file;
  Choice c;
  {
    std::lock_guard lk(s.m);
    c = s.choice;
    file = s.file;
  }
  if (c == Choice::Default) c = env_choice(&file);
  if (c == Choice::Default && !audio_present()) c = Choice::Null;
  if (c == Choice::File) {
    // One file, one writer.
    std::lock_guard lk(s.m);
    for (auto& w : s.open)
      if (auto d = w.lock(); d && std::strcmp(d->be->name(), "Wave file output") == 0) return MMSYSERR_ALLOCATED;
  }
  std::unique_ptr<Backend> be;
  switch (c) {
    case Choice::File: be = make_file(file); break;
    case Choice::Null: be = make_null(); break;
    default: be = make_sdl(); break;
  }
  MMRESULT r = be->open(fmt);
  if (r != MMSYSERR_NOERROR && c == Choice::Default) {
    be = make_null();
    r = be->open(fmt);
  }
  if (r == MMSYSERR_NOERROR) *out = std::move(be);
  return r;
}

}  // namespace
}  // namespace plat::wave

using plat::wave::Device;

UINT WINAPI waveOutGetNumDevs(void) { return 1; }

MMRESULT WINAPI waveOutGetDevCapsA(UINT_PTR id, LPWAVEOUTCAPSA caps, UINT size) {
  if (id != 0 && id != WAVE_MAPPER && id != static_cast<UINT_PTR>(-1)) return MMSYSERR_BADDEVICEID;
  if (!caps) return MMSYSERR_INVALPARAM;
  WAVEOUTCAPSA c{};
  c.wMid = 1;
  c.wPid = 1;
  c.vDriverVersion = 0x0100;
  std::strncpy(c.szPname, "Wave output", MAXPNAMELEN - 1);
  c.dwFormats = 0xFFF;
  c.wChannels = 2;
  std::memcpy(caps, &c, std::min<size_t>(size, sizeof c));
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutGetErrorTextA(MMRESULT err, LPSTR text, UINT size) {
  static const struct {
    MMRESULT code;
    const char* text;
  } texts[] = {
      {MMSYSERR_NOERROR, "The command completed successfully."},
      {MMSYSERR_ERROR, "An unspecified error occurred."},
      {MMSYSERR_BADDEVICEID, "The device identifier is out of range."},
      {MMSYSERR_NOTENABLED, "The driver could not be enabled."},
      {MMSYSERR_ALLOCATED, "The device is already in use."},
      {MMSYSERR_INVALHANDLE, "The device handle is invalid."},
      {MMSYSERR_NODRIVER, "No driver is installed for the device."},
      {MMSYSERR_NOMEM, "Not enough memory is available for this operation."},
      {MMSYSERR_NOTSUPPORTED, "The function is not supported."},
      {MMSYSERR_BADERRNUM, "The error number is not defined."},
      {MMSYSERR_INVALFLAG, "An invalid flag was passed."},
      {MMSYSERR_INVALPARAM, "An invalid parameter was passed."},
      {MMSYSERR_HANDLEBUSY, "The handle is in use on another thread."},
      {WAVERR_BADFORMAT, "The wave format is not supported."},
      {WAVERR_STILLPLAYING, "The buffer is still playing."},
      {WAVERR_UNPREPARED, "The buffer has not been prepared."},
      {WAVERR_SYNC, "The device can only be opened synchronously."},
  };
  if (!text) return MMSYSERR_INVALPARAM;
  for (const auto& t : texts) {
    if (t.code != err) continue;
    if (size == 0) return MMSYSERR_NOERROR;
    size_t n = std::min<size_t>(std::strlen(t.text), size - 1);
    std::memcpy(text, t.text, n);
    text[n] = 0;
    return MMSYSERR_NOERROR;
  }
  if (size) text[0] = 0;
  return MMSYSERR_BADERRNUM;
}

MMRESULT WINAPI waveOutOpen(LPHWAVEOUT phwo, UINT id, LPCWAVEFORMATEX fmt, DWORD_PTR callback, DWORD_PTR instance,
                            DWORD flags) {
  using namespace plat::wave;
  if (!fmt) return MMSYSERR_INVALPARAM;
  if (id != 0 && id != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  const DWORD known = CALLBACK_TYPEMASK | WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC | WAVE_MAPPED;
  if (flags & ~known) return MMSYSERR_INVALFLAG;
  DWORD type = flags & CALLBACK_TYPEMASK;
  if (type != CALLBACK_NULL && type != CALLBACK_FUNCTION && type != CALLBACK_EVENT) return MMSYSERR_NOTSUPPORTED;
  if (type != CALLBACK_NULL && !callback) return MMSYSERR_INVALPARAM;
  if (MMRESULT r = injected(TEST_WAVE_OPEN)) return r;
  if (!format_ok(*fmt)) return WAVERR_BADFORMAT;
  if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  if (!phwo) return MMSYSERR_INVALPARAM;

  auto d = std::make_shared<Device>();
  d->fmt = *fmt;
  d->fmt.cbSize = 0;
  d->cb_type = type;
  d->callback = callback;
  d->instance = instance;
  d->weak_self = d;
  if (MMRESULT r = open_backend(d->fmt, &d->be)) return r;
  HWAVEOUT h = plat::publish<Device, HWAVEOUT>(d);
  if (!h) {
    d->be->close();
    return MMSYSERR_NOMEM;
  }
  {
    Settings& s = settings();
    std::lock_guard lk(s.m);
    d->manual = s.manual;
    std::erase_if(s.open, [](const std::weak_ptr<Device>& w) { return w.expired(); });
    s.open.push_back(d);
  }
  d->self = h;
  std::unique_lock lk(d->m);
  d->th = std::thread([d] { d->run(); });
  d->tid = d->th.get_id();
  d->post(WOM_OPEN, 0);
  d->wait_delivered(lk);
  *phwo = h;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutClose(HWAVEOUT h) {
  auto d = plat::wave::find(h);
  if (!d) return MMSYSERR_INVALHANDLE;
  {
    std::unique_lock lk(d->m);
    if (d->closing) return MMSYSERR_INVALHANDLE;
    if (!d->queue.empty()) return WAVERR_STILLPLAYING;
    d->closing = true;
    d->post(WOM_CLOSE, 0);
    d->wait_delivered(lk);
    d->quit = true;
    d->wake.notify_all();
  }
  plat::handles(plat::Kind::Kernel).erase(plat::handle_value(h), Device::kType);
  if (std::this_thread::get_id() == d->tid) {
    d->th.detach();
  } else {
    d->th.join();
  }
  std::lock_guard lk(d->m);
  d->be->close();
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT h, LPWAVEHDR hdr, UINT size) {
  auto d = plat::wave::find(h);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!hdr || size < sizeof(WAVEHDR) || !hdr->lpData) return MMSYSERR_INVALPARAM;
  if (MMRESULT r = plat::wave::injected(TEST_WAVE_PREPARE)) return r;
  __atomic_or_fetch(&hdr->dwFlags, static_cast<DWORD>(WHDR_PREPARED), __ATOMIC_SEQ_CST);
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT h, LPWAVEHDR hdr, UINT size) {
  auto d = plat::wave::find(h);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!hdr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard lk(d->m);
  if (d->queued(hdr)) return WAVERR_STILLPLAYING;
  __atomic_and_fetch(&hdr->dwFlags, ~static_cast<DWORD>(WHDR_PREPARED), __ATOMIC_SEQ_CST);
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutWrite(HWAVEOUT h, LPWAVEHDR hdr, UINT size) {
  auto d = plat::wave::find(h);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!hdr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (MMRESULT r = plat::wave::injected(TEST_WAVE_WRITE)) return r;
  if (!(__atomic_load_n(&hdr->dwFlags, __ATOMIC_SEQ_CST) & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  std::lock_guard lk(d->m);
  if (d->closing) return MMSYSERR_INVALHANDLE;
  if (d->queued(hdr)) return WAVERR_STILLPLAYING;
  __atomic_and_fetch(&hdr->dwFlags, ~static_cast<DWORD>(WHDR_DONE), __ATOMIC_SEQ_CST);
  __atomic_or_fetch(&hdr->dwFlags, static_cast<DWORD>(WHDR_INQUEUE), __ATOMIC_SEQ_CST);
  bool was_empty = d->queue.empty();
  plat::wave::Item item{hdr};
  if (d->be->paced_by_clock()) {
    // Played right after the buffer before it, or at once on an idle device.
    uint64_t len = hdr->dwBufferLength;
    item.end = std::max(plat::wave::now_us(), d->last_end_us) + len * 1000000u / std::max<DWORD>(d->fmt.nAvgBytesPerSec, 1);
    d->last_end_us = item.end;
  } else if (!d->manual) {
    // Handed to the back end at once, which plays it after those before it.
    d->be->start(reinterpret_cast<const BYTE*>(hdr->lpData), hdr->dwBufferLength);
    d->started_bytes += hdr->dwBufferLength;
    item.end = d->started_bytes;
  }
  d->queue.push_back(item);
  // A thread waiting for a queued buffer's end needs no news of one more.
  if (was_empty) d->wake.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutReset(HWAVEOUT h) {
  auto d = plat::wave::find(h);
  if (!d) return MMSYSERR_INVALHANDLE;
  std::unique_lock lk(d->m);
  if (d->closing) return MMSYSERR_INVALHANDLE;
  d->be->flush();
  while (!d->queue.empty()) d->finish_head(false);
  d->last_end_us = 0;
  d->depth = 0;
  d->started_bytes = 0;
  d->wait_delivered(lk);
  return MMSYSERR_NOERROR;
}

// What the test API controls (mm/wave_control.h).

namespace plat::wave {

void force_null() {
  auto& s = settings();
  std::lock_guard lk(s.m);
  s.choice = plat::wave::Choice::Null;
}

void force_file(const char* path) {
  auto& s = settings();
  std::lock_guard lk(s.m);
  s.choice = plat::wave::Choice::File;
  s.file = path ? path : "";
}

void force_default() {
  auto& s = settings();
  std::lock_guard lk(s.m);
  s.choice = plat::wave::Choice::Default;
  s.file.clear();
}

void set_manual_pacing(bool manual) {
  auto& s = settings();
  std::lock_guard lk(s.m);
  s.manual = manual;
}

namespace {
std::vector<std::shared_ptr<Device>> open_devices() {
  auto& s = settings();
  std::lock_guard lk(s.m);
  std::vector<std::shared_ptr<Device>> out;
  for (auto& w : s.open)
    if (auto d = w.lock()) out.push_back(d);
  return out;
}
}  // namespace

UINT complete_queued(UINT n) {
  UINT total = 0;
  for (auto& d : open_devices()) {
    std::unique_lock lk(d->m);
    if (d->closing) continue;
    for (UINT i = 0; i < n && !d->queue.empty(); ++i, ++total) d->finish_head(true);
    d->wait_delivered(lk);
  }
  return total;
}

UINT queued_buffers() {
  UINT total = 0;
  for (auto& d : open_devices()) {
    std::lock_guard lk(d->m);
    total += static_cast<UINT>(d->queue.size());
  }
  return total;
}

void inject_failure(int call, MMRESULT code, int count) {
  auto& s = settings();
  std::lock_guard lk(s.m);
  s.fail_count[call] = count;
  s.fail_code[call] = code;
}

void capture(bool on) {
  auto& s = settings();
  std::lock_guard lk(s.m);
  s.capture = on;
  if (s.capture) s.captured.clear();
}

DWORD captured(BYTE* out, DWORD size) {
  auto& s = settings();
  std::lock_guard lk(s.m);
  if (out && !s.captured.empty()) std::memcpy(out, s.captured.data(), std::min<size_t>(size, s.captured.size()));
  return static_cast<DWORD>(s.captured.size());
}

}  // namespace plat::wave
