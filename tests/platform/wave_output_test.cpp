/*
 * Plays buffers through the waveOut functions on a file device, a null device and SDL, and checks
 * callbacks, header flags, error codes and the samples that reach a WAV file. The usual path is
 * open, prepare, write, wait for WHDR_DONE and close; a close is refused while buffers are still
 * queued, so some tests reset first. Callbacks arrive on other threads, so what they record is
 * kept under a mutex, and its address travels as the instance value given at open. Time runs by
 * the real clock, by a manual clock moved by the test, or by TestAudioComplete in manual mode.
 * Headers, sample data and logs belong to the test and must outlast the open device.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "kernel/clock.h"
#include "test/testapi.h"

namespace {

// For WOM_DONE p1 is the address of the returned header, which is how the tests check order. tid
// shows which thread made the call.
struct Call {
  UINT msg;
  DWORD_PTR p1;
  std::thread::id tid;
};

struct Log {
  std::mutex m;
  std::vector<Call> calls;
  // Returns a copy and leaves the list as it is, so a later call sees the earlier entries again,
  // beginning with WOM_OPEN.
  std::vector<Call> take() {
    std::lock_guard lk(m);
    return calls;
  }
};

// The instance value is the Log given to open(). The lock is needed because this runs on another
// thread while the test may be reading.
void CALLBACK record(HWAVEOUT, UINT msg, DWORD_PTR inst, DWORD_PTR p1, DWORD_PTR) {
  auto* log = reinterpret_cast<Log*>(inst);
  std::lock_guard lk(log->m);
  log->calls.push_back({msg, p1, std::this_thread::get_id()});
}

WAVEFORMATEX pcm(WORD channels, DWORD rate, WORD bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  // One frame holds a sample for each channel: 2 channels of 16 bits give 4 bytes, and at 44100 Hz
  // that makes 176400 bytes per second. A format whose derived fields disagree is refused, as
  // OpenRefusals checks.
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

// Reads n bytes, at most 4, lowest first: 44 AC 00 00 in hex gives 44100. The step through
// unsigned char stops a byte of 80 hex or more from being sign-extended over the higher bits.
uint32_t le(const std::vector<char>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

// A file that cannot be opened gives an empty vector, which the size checks of the callers then
// report.
std::vector<char> slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

class WaveOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test runs going side by side from writing to the same
    // file.
    path_ = (std::filesystem::temp_directory_path() /
             ("wave_out_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav"))
                .string();
    TestAudioUseFile(path_.c_str());
  }
  void TearDown() override {
    // These settings are global to the process, so they are undone here even when an ASSERT ended
    // the test early. The calls with code 0 and count 0 clear failures that were armed but not
    // used up.
    TestAudioSetManual(FALSE);
    TestAudioUseDefault();
    TestAudioFail(TEST_WAVE_OPEN, 0, 0);
    TestAudioFail(TEST_WAVE_PREPARE, 0, 0);
    TestAudioFail(TEST_WAVE_WRITE, 0, 0);
    std::filesystem::remove(path_);
  }
  // gtest's ASSERT macros cannot be used in a function that returns a value, so a failed open is
  // only noted here and the callers assert that the handle is not null.
  HWAVEOUT open(Log* log, WAVEFORMATEX f = pcm(2, 44100, 16)) {
    HWAVEOUT h = nullptr;
    EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&record),
                          reinterpret_cast<DWORD_PTR>(log), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return h;
  }
  std::string path_;
};

// A 1 kHz stereo tone in 32 buffers of 256 bytes, played by the clock.
TEST_F(WaveOutput, ToneComesOutWholeAndInOrderWithOneDonePerBuffer) {
  // A frame is 4 bytes, so 32 * 256 / 4 gives 2048 frames.
  constexpr int kBuffers = 32, kBytes = 256, kFrames = kBuffers * kBytes / 4;
  std::vector<int16_t> tone(kFrames * 2);
  for (int i = 0; i < kFrames; ++i)
    tone[2 * i] = tone[2 * i + 1] = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 1000 * i / 44100.0)));

  Log log;
  HWAVEOUT h = open(&log);
  ASSERT_NE(h, nullptr);
  {
    auto calls = log.take();  // WOM_OPEN came before waveOutOpen returned
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].msg, static_cast<UINT>(WOM_OPEN));
  }
  std::vector<WAVEHDR> hdr(kBuffers);
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kBuffers; ++i) {
    hdr[i].lpData = reinterpret_cast<LPSTR>(tone.data()) + i * kBytes;
    hdr[i].dwBufferLength = kBytes;
    ASSERT_EQ(waveOutPrepareHeader(h, &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_TRUE(hdr[i].dwFlags & WHDR_PREPARED);
    ASSERT_EQ(waveOutWrite(h, &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  // Buffers finish in order, so waiting for the last covers them all. The loop gives up after
  // about 10 s and the assertion after it reports the failure.
  for (int i = 0; i < 2000 && !(hdr[kBuffers - 1].dwFlags & WHDR_DONE); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto elapsed = std::chrono::steady_clock::now() - t0;
  ASSERT_TRUE(hdr[kBuffers - 1].dwFlags & WHDR_DONE);
  // Only a lower bound is set: it shows that the file device keeps to the clock and does not take
  // everything at once, while a slow machine may take longer.
  EXPECT_GE(elapsed, std::chrono::milliseconds(40));  // 2048 frames take 46 ms at 44100 Hz

  for (auto& x : hdr) {
    // A finished header is done, no longer queued and still prepared; only waveOutUnprepareHeader
    // takes the last flag away.
    EXPECT_EQ(x.dwFlags & (WHDR_DONE | WHDR_INQUEUE | WHDR_PREPARED), static_cast<DWORD>(WHDR_DONE | WHDR_PREPARED));
    EXPECT_EQ(waveOutUnprepareHeader(h, &x, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_FALSE(x.dwFlags & WHDR_PREPARED);
  }
  ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);

  auto calls = log.take();
  // 34 entries: the open, 32 buffers and the close. Buffer i is therefore at i + 1.
  ASSERT_EQ(calls.size(), kBuffers + 2u);
  EXPECT_EQ(calls.front().msg, static_cast<UINT>(WOM_OPEN));
  EXPECT_EQ(calls.back().msg, static_cast<UINT>(WOM_CLOSE));
  for (int i = 0; i < kBuffers; ++i) {
    EXPECT_EQ(calls[i + 1].msg, static_cast<UINT>(WOM_DONE));
    EXPECT_EQ(calls[i + 1].p1, reinterpret_cast<DWORD_PTR>(&hdr[i])) << i;
  }
  // This covers WOM_OPEN and WOM_CLOSE too: they come while the test's own call is running, but
  // from a different thread.
  for (auto& c : calls) EXPECT_NE(c.tid, std::this_thread::get_id());

  auto wav = slurp(path_);
  // A 44-byte header and 8192 bytes of samples. The size field at offset 4 leaves out its own 8
  // leading bytes, hence 36 and not 44.
  ASSERT_EQ(wav.size(), 44u + kFrames * 4);
  EXPECT_EQ(std::string(wav.data(), 4), "RIFF");
  EXPECT_EQ(le(wav, 4, 4), 36u + kFrames * 4);
  EXPECT_EQ(std::string(wav.data() + 8, 8), "WAVEfmt ");
  EXPECT_EQ(le(wav, 20, 2), 1u);
  EXPECT_EQ(le(wav, 22, 2), 2u);
  EXPECT_EQ(le(wav, 24, 4), 44100u);
  EXPECT_EQ(le(wav, 28, 4), 176400u);
  EXPECT_EQ(le(wav, 32, 2), 4u);
  EXPECT_EQ(le(wav, 34, 2), 16u);
  EXPECT_EQ(std::string(wav.data() + 36, 4), "data");
  EXPECT_EQ(le(wav, 40, 4), kFrames * 4u);
  EXPECT_EQ(std::memcmp(wav.data() + 44, tone.data(), kFrames * 4), 0);

  // And an outside reader agrees on the length.
  if (std::FILE* p = ::popen(("sox --i -s '" + path_ + "' 2>/dev/null").c_str(), "r")) {
    char line[64] = {};
    bool got = std::fgets(line, sizeof line, p) != nullptr;
    ::pclose(p);
    if (got) {
      EXPECT_EQ(std::stoul(line), static_cast<unsigned long>(kFrames));
    }
  }
}

TEST_F(WaveOutput, ResetReturnsEveryQueuedBufferAndUnblocksClose) {
  // In manual mode buffers finish only through TestAudioComplete or a reset, so the states between
  // can be checked without racing the clock.
  TestAudioSetManual(TRUE);
  Log log;
  HWAVEOUT h = open(&log, pcm(1, 22050, 16));
  ASSERT_NE(h, nullptr);
  std::vector<int16_t> pcm16(8 * 100);
  // A rising ramp makes each buffer's contents different, so a missing or swapped buffer shows in
  // the file.
  for (size_t i = 0; i < pcm16.size(); ++i) pcm16[i] = static_cast<int16_t>(i);
  std::vector<WAVEHDR> hdr(8);
  for (int i = 0; i < 8; ++i) {
    hdr[i].lpData = reinterpret_cast<LPSTR>(pcm16.data() + i * 100);
    hdr[i].dwBufferLength = 200;
    ASSERT_EQ(waveOutPrepareHeader(h, &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_TRUE(hdr[i].dwFlags & WHDR_INQUEUE);
  }
  EXPECT_EQ(TestAudioQueued(), 8u);
  EXPECT_EQ(TestAudioComplete(3), 3u);  // three played, in order
  // Buffers 0 to 2 are finished and 3 to 7 still queued, so number 5 can be neither unprepared nor
  // written again, and the device cannot be closed.
  EXPECT_EQ(waveOutUnprepareHeader(h, &hdr[5], sizeof(WAVEHDR)), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
  EXPECT_EQ(waveOutWrite(h, &hdr[5], sizeof(WAVEHDR)), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
  EXPECT_EQ(waveOutClose(h), static_cast<MMRESULT>(WAVERR_STILLPLAYING));

  ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  auto calls = log.take();  // every WOM_DONE has run when reset returns
  // The open and eight buffers: three that were played and five that the reset handed back. Both
  // kinds end with the same flags.
  ASSERT_EQ(calls.size(), 9u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(calls[i + 1].msg, static_cast<UINT>(WOM_DONE));
    EXPECT_EQ(calls[i + 1].p1, reinterpret_cast<DWORD_PTR>(&hdr[i]));
    EXPECT_EQ(hdr[i].dwFlags & (WHDR_DONE | WHDR_INQUEUE), static_cast<DWORD>(WHDR_DONE));
  }
  EXPECT_EQ(TestAudioQueued(), 0u);
  EXPECT_EQ(waveOutUnprepareHeader(h, &hdr[5], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutUnprepareHeader(h, &hdr[5], sizeof(WAVEHDR)), MMSYSERR_NOERROR);  // not prepared: no effect
  // A done buffer may be written again.
  EXPECT_EQ(waveOutWrite(h, &hdr[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  // Writing clears the done flag, so a caller that polls it does not mistake the earlier pass for
  // this one.
  EXPECT_FALSE(hdr[0].dwFlags & WHDR_DONE);
  // Asking for more than is queued finishes what there is and returns that number, here 1.
  EXPECT_EQ(TestAudioComplete(10), 1u);
  ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(log.take().back().msg, static_cast<UINT>(WOM_CLOSE));

  // Only what was played reaches the file: buffers 0, 1, 2, then 0 again.
  auto wav = slurp(path_);
  // Four buffers of 200 bytes; those that the reset returned left no samples.
  ASSERT_EQ(wav.size(), 44u + 4 * 200);
  EXPECT_EQ(le(wav, 40, 4), 800u);
  EXPECT_EQ(std::memcmp(wav.data() + 44, pcm16.data(), 600), 0);
  // 44 bytes of header and the 600 of the first three buffers put the repeat of buffer 0 at 644.
  EXPECT_EQ(std::memcmp(wav.data() + 644, pcm16.data(), 200), 0);
}

TEST_F(WaveOutput, HeaderAndHandleErrors) {
  TestAudioSetManual(TRUE);
  Log log;
  HWAVEOUT h = open(&log);
  ASSERT_NE(h, nullptr);
  char buf[64] = {};
  WAVEHDR a{};
  a.lpData = buf;
  a.dwBufferLength = sizeof buf;
  EXPECT_EQ(waveOutWrite(h, &a, sizeof a), static_cast<MMRESULT>(WAVERR_UNPREPARED));
  // The size argument must cover the whole structure; one byte short is refused.
  EXPECT_EQ(waveOutPrepareHeader(h, &a, sizeof a - 1), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  EXPECT_EQ(waveOutPrepareHeader(h, nullptr, sizeof a), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  EXPECT_EQ(waveOutPrepareHeader(h, &a, sizeof a), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutPrepareHeader(h, &a, sizeof a), MMSYSERR_NOERROR);  // again: fine

  // The count of 1 is used up by the next write, so the same call succeeds straight after and the
  // failed one has left the header usable.
  TestAudioFail(TEST_WAVE_WRITE, MMSYSERR_NOMEM, 1);
  EXPECT_EQ(waveOutWrite(h, &a, sizeof a), static_cast<MMRESULT>(MMSYSERR_NOMEM));
  EXPECT_EQ(waveOutWrite(h, &a, sizeof a), MMSYSERR_NOERROR);
  WAVEHDR b = a;
  // The copy brings along the flags of a, which is prepared and queued; they are cleared so that b
  // counts as a fresh header.
  b.dwFlags = 0;
  TestAudioFail(TEST_WAVE_PREPARE, MMSYSERR_ERROR, 1);
  EXPECT_EQ(waveOutPrepareHeader(h, &b, sizeof b), static_cast<MMRESULT>(MMSYSERR_ERROR));
  EXPECT_FALSE(b.dwFlags & WHDR_PREPARED);
  // a is still queued in manual mode, so without the reset the close would be refused.
  EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);

  // A closed (stale) handle and a made-up one fail every call.
  for (HWAVEOUT bad : {h, reinterpret_cast<HWAVEOUT>(static_cast<uintptr_t>(0x12345))}) {
    // The header is prepared and not queued by now, so the handle is the only thing left to object
    // to.
    EXPECT_EQ(waveOutWrite(bad, &a, sizeof a), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    EXPECT_EQ(waveOutPrepareHeader(bad, &a, sizeof a), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    EXPECT_EQ(waveOutUnprepareHeader(bad, &a, sizeof a), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    EXPECT_EQ(waveOutReset(bad), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    EXPECT_EQ(waveOutClose(bad), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
  }
  // Neither the forced failures nor the calls on dead handles have added a callback.
  EXPECT_EQ(log.take().size(), 3u);  // open, the one buffer, close
}

TEST_F(WaveOutput, OpenRefusals) {
  struct Case {
    const char* what;
    WAVEFORMATEX f;
    MMRESULT want;
  };
  // Each of these is a valid format with one field spoiled: an unknown tag, a block of 2 bytes
  // where stereo 16-bit needs 4, and 44100 bytes per second where mono 16-bit needs 88200.
  WAVEFORMATEX tag = pcm(2, 44100, 16), align = pcm(2, 44100, 16), avg = pcm(1, 44100, 16);
  tag.wFormatTag = 0x55;
  align.nBlockAlign = 2;
  avg.nAvgBytesPerSec = 44100;
  const Case cases[] = {
      {"stereo 44100", pcm(2, 44100, 16), MMSYSERR_NOERROR},
      {"mono 8-bit 11025", pcm(1, 11025, 8), MMSYSERR_NOERROR},
      {"not PCM", tag, WAVERR_BADFORMAT},
      {"three channels", pcm(3, 44100, 16), WAVERR_BADFORMAT},
      {"24 bits", pcm(2, 44100, 24), WAVERR_BADFORMAT},
      {"block align", align, WAVERR_BADFORMAT},
      {"bytes per second", avg, WAVERR_BADFORMAT},
  };
  for (const auto& c : cases) {
    // WAVE_FORMAT_QUERY only asks whether the format would be accepted. Nothing is opened, so no
    // handle pointer is needed.
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &c.f, 0, 0, WAVE_FORMAT_QUERY), c.want) << c.what;
  }

  Log log;
  HWAVEOUT h = reinterpret_cast<HWAVEOUT>(1);
  WAVEFORMATEX f = pcm(2, 44100, 16);
  // There is one device, number 0, besides WAVE_MAPPER, so 3 here and 1 in the capabilities call
  // are both out of range.
  EXPECT_EQ(waveOutOpen(&h, 3, &f, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));
  EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, nullptr, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
  WAVEOUTCAPSA caps{};
  EXPECT_EQ(waveOutGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.wChannels, 2);
  EXPECT_EQ(waveOutGetDevCapsA(1, &caps, sizeof caps), static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));

  // Every failure the sound code tells apart can be made to happen; nothing
  // is called back and the next open works.
  for (MMRESULT code : {MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED, MMSYSERR_NODRIVER, MMSYSERR_NOMEM,
                        WAVERR_BADFORMAT, WAVERR_SYNC, MMSYSERR_ERROR}) {
    // Armed again in each round, because each forced failure is used up by one open.
    TestAudioFail(TEST_WAVE_OPEN, code, 1);
    EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&record),
                          reinterpret_cast<DWORD_PTR>(&log), CALLBACK_FUNCTION),
              code);
    char text[MAXERRORLENGTH] = {};
    EXPECT_EQ(waveOutGetErrorTextA(code, text, sizeof text), MMSYSERR_NOERROR);
    EXPECT_GT(std::strlen(text), 5u);
  }
  EXPECT_TRUE(log.take().empty());
  // A normal open straight after shows that the failures left no device held.
  h = open(&log);
  ASSERT_NE(h, nullptr);
  // The file device has one writer.
  HWAVEOUT h2 = nullptr;
  EXPECT_EQ(waveOutOpen(&h2, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_ALLOCATED));
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);

  // Eight bytes hold seven characters and the terminating null, so a longer message is cut to 7.
  // The unknown number 99 gives an error instead of a text.
  char text[8] = "xxxxxxx";
  EXPECT_EQ(waveOutGetErrorTextA(99, text, sizeof text), static_cast<MMRESULT>(MMSYSERR_BADERRNUM));
  EXPECT_EQ(waveOutGetErrorTextA(WAVERR_STILLPLAYING, text, sizeof text), MMSYSERR_NOERROR);
  EXPECT_EQ(std::strlen(text), 7u);  // cut to the buffer
}

// The null device (the default here) plays by the clock too, and two devices
// may be open at once; the second one signals an event.
TEST_F(WaveOutput, NullDevicePlaysAndTwoMayBeOpen) {
  // Replaces the file device chosen in SetUp, which would refuse a second open.
  TestAudioUseNull();
  Log l1;
  HWAVEOUT a = open(&l1), b = nullptr;
  ASSERT_NE(a, nullptr);
  // The event is auto-reset, so each successful wait uses up one signal. The three waits below
  // must each take theirs in turn: open, done, close.
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  WAVEFORMATEX f8 = pcm(1, 8000, 8);
  ASSERT_EQ(waveOutOpen(&b, WAVE_MAPPER, &f8, reinterpret_cast<DWORD_PTR>(ev), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
  EXPECT_EQ(WaitForSingleObject(ev, 5000), WAIT_OBJECT_0);  // WOM_OPEN
  std::vector<char> data(800, 0x40);
  WAVEHDR ha{}, hb{};
  // Both headers may point at the same bytes, since playing only reads them.
  ha.lpData = hb.lpData = data.data();
  ha.dwBufferLength = hb.dwBufferLength = 800;  // 4.5 ms and 100 ms
  for (auto [h, x] : {std::pair{a, &ha}, std::pair{b, &hb}}) {
    ASSERT_EQ(waveOutPrepareHeader(h, x, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, x, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(WaitForSingleObject(ev, 5000), WAIT_OBJECT_0);  // WOM_DONE
  // The flag has to be set before the event is signalled, as a caller woken by it looks at the
  // flags at once.
  EXPECT_TRUE(hb.dwFlags & WHDR_DONE);
  for (int i = 0; i < 2000 && !(ha.dwFlags & WHDR_DONE); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(ha.dwFlags & WHDR_DONE);
  EXPECT_EQ(waveOutClose(a), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(b), MMSYSERR_NOERROR);
  EXPECT_EQ(WaitForSingleObject(ev, 5000), WAIT_OBJECT_0);  // WOM_CLOSE
  EXPECT_EQ(l1.take().size(), 3u);
  CloseHandle(ev);
}

// The SDL back end, on SDL's silent driver: buffers complete as SDL takes them.
TEST_F(WaveOutput, SdlDeviceCompletesBuffersInOrder) {
  TestAudioUseDefault();
  // The variables are needed only while the device is being opened. They are removed right after
  // it, before the skip and the assertion, so that no way out leaves them for a later test.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("KOLV_WAVE_DEVICE", "sdl", 1);
  Log log;
  HWAVEOUT h = nullptr;
  WAVEFORMATEX f = pcm(2, 44100, 16);
  MMRESULT r = waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&record),
                           reinterpret_cast<DWORD_PTR>(&log), CALLBACK_FUNCTION);
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("KOLV_WAVE_DEVICE");
  // A machine without a usable SDL driver skips the test; other errors still fail it.
  if (r == MMSYSERR_NODRIVER) GTEST_SKIP() << "no SDL audio driver";
  ASSERT_EQ(r, MMSYSERR_NOERROR);
  std::vector<char> data(16 * 1024);
  std::vector<WAVEHDR> hdr(16);
  for (int i = 0; i < 16; ++i) {
    hdr[i].lpData = data.data() + i * 1024;
    hdr[i].dwBufferLength = 1024;
    ASSERT_EQ(waveOutPrepareHeader(h, &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  for (int i = 0; i < 2000 && !(hdr[15].dwFlags & WHDR_DONE); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(hdr[15].dwFlags & WHDR_DONE);
  EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  auto calls = log.take();
  // The open, 16 buffers and the close. The reset adds no second WOM_DONE for a buffer that
  // already came back.
  ASSERT_EQ(calls.size(), 18u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(calls[i + 1].p1, reinterpret_cast<DWORD_PTR>(&hdr[i]));
}

// A manual clock holds the output back until it moves.
TEST_F(WaveOutput, ManualClockPacesTheOutput) {
  plat::test::clock_manual(50000000);
  Log log;
  HWAVEOUT h = open(&log, pcm(1, 8000, 8));
  ASSERT_NE(h, nullptr);
  std::vector<char> data(800, 0x10);  // 100 ms
  WAVEHDR x{};
  x.lpData = data.data();
  x.dwBufferLength = 800;
  ASSERT_EQ(waveOutPrepareHeader(h, &x, sizeof x), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(h, &x, sizeof x), MMSYSERR_NOERROR);
  // 150 ms of real time is longer than the buffer's 100 ms, so a device that followed the real
  // clock would have finished it by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(x.dwFlags & WHDR_DONE);
  // Moves the clock exactly to the buffer's end, which already counts as played.
  plat::test::clock_advance(100);
  for (int i = 0; i < 2000 && !(x.dwFlags & WHDR_DONE); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(x.dwFlags & WHDR_DONE);
  plat::test::clock_real();
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

// Queued buffers play back to back from their writing: a clock that jumps
// past several ends returns those buffers together, and the next one still
// ends where it was due, not one buffer after the jump.
TEST_F(WaveOutput, BuffersEndWhereQueuedWhateverTheWakes) {
  plat::test::clock_manual(60000000);
  Log log;
  HWAVEOUT h = open(&log, pcm(1, 8000, 8));
  ASSERT_NE(h, nullptr);
  std::vector<char> data(4 * 800, 0x10);
  std::vector<WAVEHDR> x(4);  // 100 ms each
  for (int i = 0; i < 4; ++i) {
    x[i].lpData = data.data() + i * 800;
    x[i].dwBufferLength = 800;
    ASSERT_EQ(waveOutPrepareHeader(h, &x[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &x[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  // Counts finished buffers from the front and stops at the first unfinished one, so a buffer that
  // came back out of turn is not counted.
  auto done_count = [&] {
    int n = 0;
    while (n < 4 && (x[n].dwFlags & WHDR_DONE)) ++n;
    return n;
  };
  // Gives up after about 4 s without failing; the check after each call reports a shortfall.
  auto await = [&](int n) {
    for (int i = 0; i < 2000 && done_count() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  // The buffers end at 100, 200, 300 and 400 ms, so 250 finishes two of them.
  plat::test::clock_advance(250);
  await(2);
  EXPECT_EQ(done_count(), 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The same count after a pause in real time shows that the third was not merely late in being
  // reported early.
  EXPECT_EQ(done_count(), 2);
  plat::test::clock_advance(50);  // 300 ms: the third buffer's end
  await(3);
  // Had the third been timed from the jump, it would end at 350 and still be playing at 300.
  EXPECT_EQ(done_count(), 3);
  plat::test::clock_advance(100);
  await(4);
  EXPECT_EQ(done_count(), 4);
  plat::test::clock_real();
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  auto calls = log.take();
  ASSERT_EQ(calls.size(), 6u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(calls[i + 1].p1, reinterpret_cast<DWORD_PTR>(&x[i])) << i;
}

// Each header gets its `len` bytes of `data` and is prepared and written.
void queue_all(HWAVEOUT h, std::vector<WAVEHDR>& hdr, std::vector<char>& data, DWORD len) {
  // data must hold at least hdr.size() * len bytes, and neither vector may be resized while the
  // device has the buffers, because it works with their addresses. An ASSERT in here leaves only
  // this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  for (size_t i = 0; i < hdr.size(); ++i) {
    WAVEHDR& x = hdr[i];
    x.lpData = data.data() + i * len;
    x.dwBufferLength = len;
    ASSERT_EQ(waveOutPrepareHeader(h, &x, sizeof x), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &x, sizeof x), MMSYSERR_NOERROR);
  }
}

// Buffers played by the time the device looks come back together, in order,
// each already flagged done when the first of them is announced, so that a
// caller refills them all in one go. One written again from its own callback
// plays after the last queued, and none comes back before its end.
struct Ring {
  // Guards the two lists and requeued, which the callback changes while the test reads them.
  std::mutex m;
  std::vector<WAVEHDR> hdr = std::vector<WAVEHDR>(8);
  std::vector<int> order;      // the buffers announced done
  std::vector<int> done_seen;  // how many were flagged done at each announcement
  // Limits the rewrite to the first return of buffer 0; without it the buffer would be queued
  // again each time it came back.
  bool requeued = false;
  int announced() {
    std::lock_guard lk(m);
    return static_cast<int>(order.size());
  }
};

void CALLBACK ring_done(HWAVEOUT h, UINT msg, DWORD_PTR inst, DWORD_PTR p1, DWORD_PTR) {
  auto* ring = reinterpret_cast<Ring*>(inst);
  if (msg != WOM_DONE) return;
  std::lock_guard lk(ring->m);
  int flagged = 0;
  // Counts the flags at the moment of the callback, so the first entry tells how many buffers were
  // handed back in one go.
  for (const WAVEHDR& x : ring->hdr) flagged += (x.dwFlags & WHDR_DONE) ? 1 : 0;
  // p1 points into the vector, so its distance from the start is the buffer's number.
  const int i = static_cast<int>(reinterpret_cast<WAVEHDR*>(p1) - ring->hdr.data());
  ring->order.push_back(i);
  ring->done_seen.push_back(flagged);
  if (i == 0 && !ring->requeued) {
    ring->requeued = true;
    // Called with ring->m held, so waveOutWrite must not make a WOM_DONE call on this thread
    // before it returns: the mutex is not recursive.
    EXPECT_EQ(waveOutWrite(h, &ring->hdr[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
}

// While a periodic timer runs, its thread hands the played buffers back at its
// own wake-ups and runs the callbacks; a caller refilling from its own thread
// gets them in order and none before its end. Once the timer goes, the
// device's thread does it again.
struct Refill {
  std::mutex m;
  // Auto-reset, so several signals may merge into one wake-up. The caller therefore goes through
  // all finished buffers after each wait and does not count signals.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::vector<WAVEHDR> hdr = std::vector<WAVEHDR>(32);
  std::vector<std::pair<int, DWORD>> done;  // buffer, thread
  std::atomic<DWORD> timer_thread{0};
  // The callback signals this event, so the device must be closed before the object goes.
  ~Refill() { CloseHandle(event); }
  size_t count() {
    std::lock_guard lk(m);
    return done.size();
  }
};

void CALLBACK refill_done(HWAVEOUT, UINT msg, DWORD_PTR inst, DWORD_PTR p1, DWORD_PTR) {
  auto* r = reinterpret_cast<Refill*>(inst);
  if (msg != WOM_DONE) return;
  {
    std::lock_guard lk(r->m);
    r->done.push_back({static_cast<int>(reinterpret_cast<WAVEHDR*>(p1) - r->hdr.data()), GetCurrentThreadId()});
  }
  // Signalled after the entry is stored and the lock is released, so a woken thread finds the list
  // up to date and the mutex free.
  SetEvent(r->event);
}

void CALLBACK note_timer_thread(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  // Stored at each tick; the test compares it with the thread noted for each returned buffer.
  reinterpret_cast<Refill*>(user)->timer_thread = GetCurrentThreadId();
}

TEST_F(WaveOutput, WhileATimerRunsItsThreadHandsThePlayedBuffersBack) {
  Refill r;
  UINT timer = timeSetEvent(15, 1, note_timer_thread, reinterpret_cast<DWORD_PTR>(&r), TIME_PERIODIC);
  // Both conditions must hold before the device is opened: the timer's thread is known, and it is
  // ready to take on the device's work.
  ASSERT_TRUE(plat::test::wait_until([&] { return r.timer_thread != 0 && plat::test::timer_takes_riders(); }));
  WAVEFORMATEX f = pcm(2, 44100, 16);
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&refill_done), reinterpret_cast<DWORD_PTR>(&r),
                        CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  std::vector<char> data(32 * 256, 0);  // 1.45 ms each, 46 ms in all
  // Taken before the first write, so the time measured from it is never shorter than the true
  // playing time and the check for early buffers is never too strict.
  const uint64_t start = plat::clock_now_us();
  ASSERT_NO_FATAL_FAILURE(queue_all(h, r.hdr, data, 256));
  // The caller's refill loop, in ring order, as the mixer does.
  std::atomic<bool> stop{false};
  std::atomic<size_t> early{0};
  std::thread caller([&] {
    int next = 0;
    size_t written = 32;
    while (!stop) {
      // The limit of 50 ms lets the thread notice stop even when no further buffer signals the
      // event.
      WaitForSingleObject(r.event, 50);
      while (r.hdr[next].dwFlags & WHDR_DONE) {
        // By now at most the buffers whose time has passed have come back.
        const uint64_t played = (plat::clock_now_us() - start) * 441 / 10000 / 64 + 1;
        // played turns microseconds into frames at 44.1 per ms and then into buffers of 64 frames:
        // 15000 us give 661 frames, 10 whole buffers, and 11 with the one allowed for rounding.
        // The left side is the number returned so far, this one included: with 32 written it is 1.
        if (written - 32 + 1 > played) ++early;
        EXPECT_EQ(waveOutWrite(h, &r.hdr[next], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ++written;
        next = (next + 1) % 32;
      }
    }
  });
  ASSERT_TRUE(plat::test::wait_until([&] { return r.count() >= 200; }));
  timeKillEvent(timer);
  // Read after the timer is gone. The next 100 buffers must therefore come back without its help.
  const size_t at_kill = r.count();
  ASSERT_TRUE(plat::test::wait_until([&] { return r.count() >= at_kill + 100; }));
  stop = true;
  // The refilling has to end before the reset, or the caller could queue another buffer and the
  // close would be refused.
  caller.join();
  EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(early, 0u);
  std::lock_guard lk(r.m);
  size_t on_timer = 0;
  for (size_t i = 0; i < r.done.size(); ++i) {
    // Buffers were written in ring order, so the whole list must run 0 to 31 over and over,
    // through the change of threads and the buffers returned by the reset.
    ASSERT_EQ(r.done[i].first, static_cast<int>(i % 32)) << i;
    if (i < at_kill && r.done[i].second == r.timer_thread) ++on_timer;
  }
  EXPECT_GT(on_timer, 0u);  // all of them, unless a callback ran long meanwhile
  // The last buffer came back long after the timer ended, so a different thread must have
  // delivered it.
  EXPECT_NE(r.done.back().second, r.timer_thread.load());
}

TEST_F(WaveOutput, PlayedBuffersComeBackTogetherInOrder) {
  plat::test::clock_manual(70000000);
  Ring ring;
  WAVEFORMATEX f = pcm(1, 8000, 8);
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&ring_done), reinterpret_cast<DWORD_PTR>(&ring),
                        CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  // 80 bytes at 8000 bytes per second last 10 ms, so the eight buffers end at 10, 20 and so on up
  // to 80.
  std::vector<char> data(8 * 80, 0x10);  // 10 ms each
  ASSERT_NO_FATAL_FAILURE(queue_all(h, ring.hdr, data, 80));
  // Copies the list under the lock, since callbacks may still be adding to it.
  const auto order = [&] {
    std::lock_guard lk(ring.m);
    return ring.order;
  };
  plat::test::clock_advance(45);  // the first four ends
  ASSERT_TRUE(plat::test::wait_until([&] { return ring.announced() >= 4; }));
  EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3}));
  // At the first announcement all four played buffers were already flagged, not just the one being
  // announced.
  EXPECT_EQ(ring.done_seen.front(), 4);
  EXPECT_FALSE(ring.hdr[4].dwFlags & WHDR_DONE);
  // The rewritten buffer 0 queues behind the eighth, which ends at 80, so its own end is at 90 and
  // it must still be playing at 85.
  plat::test::clock_advance(40);  // 85 ms: the rest; the first again ends at 90
  ASSERT_TRUE(plat::test::wait_until([&] { return ring.announced() >= 8; }));
  EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_FALSE(ring.hdr[0].dwFlags & WHDR_DONE);
  plat::test::clock_advance(5);
  ASSERT_TRUE(plat::test::wait_until([&] { return ring.announced() >= 9; }));
  EXPECT_EQ(order().back(), 0);
  plat::test::clock_real();
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  // Eight buffers and the one repeat. The callback ignores WOM_OPEN and WOM_CLOSE, so they are not
  // counted.
  EXPECT_EQ(ring.announced(), 9);
}

}  // namespace
