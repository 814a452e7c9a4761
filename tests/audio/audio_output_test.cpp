#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_play.h"
#include "audio/sound_events.h"
#include "audio_fixture.h"
#include "model/tables.h"
#include "test/test_audio.h"
#include "test/test_clock.h"
#include "test/test_dialogs.h"
#include "test/test_wait.h"
#include "ui/crossing_dialogs.h"

namespace {

int Tone441(DWORD i) { return static_cast<int>(12000 * std::sin(i * 2 * M_PI * 441.0 / AUDIO_RATE)); }

bool WaitFor(bool (*cond)(CAudioPlay&), CAudioPlay& a, int ms) {
  for (int i = 0; i < ms / 5; ++i) {
    if (cond(a)) return true;
    Sleep(5);
  }
  return cond(a);
}

class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocGlobalTables());
    TestAudioUseNull();
  }
  void TearDown() override {
    plat::test::clock_real();
    TrainSoundsActive = FALSE;
    SoundPreviewActive = FALSE;
    TestAudioCapture(FALSE);
    for (TestWaveCall c : {TEST_WAVE_OPEN, TEST_WAVE_PREPARE, TEST_WAVE_WRITE}) TestAudioFail(c, 0, 0);
    TestAudioUseDefault();
    FreeGlobalTables();
  }
};

TEST_F(AudioOutputTest, OnPlaysAndOffReleasesEverything) {
  CAudioPlay a;
  TestAudioCapture(TRUE);
  ASSERT_EQ(a.AudioOn(), 1);
  ASSERT_TRUE(WaitFor([](CAudioPlay& x) { return x.DeviceOpen() && x.MixerRunning(); }, a, 2000));
  AddClip(a, MakeClip(TEST_CLIP_ID, AUDIO_RATE, Tone441));
  SoundPreviewActive = TRUE;
  std::vector<BYTE> pcm(AUDIO_RATE * 4);
  DWORD got = 0;
  auto sound = [&] {
    got = TestAudioCaptured(pcm.data(), static_cast<DWORD>(pcm.size()));
    for (DWORD i = 0; i + 1 < std::min<DWORD>(got, static_cast<DWORD>(pcm.size())); i += 2)
      if (pcm[i] || pcm[i + 1]) return got > 4000u;
    return false;
  };
  EXPECT_TRUE(plat::test::wait_until(sound)) << got << " bytes captured";
  a.AudioOff();
  EXPECT_FALSE(a.DeviceOpen());
  EXPECT_FALSE(a.MixerRunning());
  EXPECT_EQ(TestAudioQueued(), 0u);
  EXPECT_EQ(a.ClipCount, 0);
  // On again works, twice in a row too.
  EXPECT_EQ(a.AudioOn(), 1);
  EXPECT_EQ(a.AudioOn(), 1);
  a.AudioOff();
  EXPECT_EQ(TestAudioQueued(), 0u);
}

TEST_F(AudioOutputTest, OpenFailureIsShownAndLeavesSoundOff) {
  struct Row {
    MMRESULT code;
    const char* text;
  } rows[] = {{MMSYSERR_ALLOCATED, "Could Not Open the Audio Output Device: Ressource still allocated"},
              {MMSYSERR_BADDEVICEID, "Could Not Open the Audio Output Device: Bad device Id"},
              {MMSYSERR_NODRIVER, "Could Not Open the Audio Output Device: No driver available"},
              {MMSYSERR_NOMEM, "Could Not Open the Audio Output Device: Not enough memory"},
              {WAVERR_BADFORMAT, "Could Not Open the Audio Output Device: Bad format"},
              {WAVERR_SYNC, "Could Not Open the Audio Output Device: Synchronization error"},
              {MMSYSERR_ERROR, "Could Not Open the Audio Output Device: "}};
  plat::test::set_message_box_script([](const plat::test::MessageBoxShown&) { return IDOK; });
  for (const Row& r : rows) {
    CAudioPlay a;
    plat::test::clear_message_boxes();
    plat::test::set_message_box_script([](const plat::test::MessageBoxShown&) { return IDOK; });
    TestAudioFail(TEST_WAVE_OPEN, r.code, 1);
    EXPECT_EQ(a.AudioOn(), 0) << r.code;
    auto boxes = plat::test::message_boxes();
    ASSERT_EQ(boxes.size(), 1u) << r.code;
    EXPECT_EQ(boxes[0].caption, "AUDIO OUTPUT ERROR");
    EXPECT_EQ(boxes[0].text, r.text);
    EXPECT_EQ(boxes[0].type & 0xF0, static_cast<UINT>(MB_ICONERROR));
    EXPECT_FALSE(a.MixerRunning());
    EXPECT_FALSE(a.DeviceOpen());
  }
  plat::test::clear_message_boxes();
  TestAudioFail(TEST_WAVE_OPEN, 0, 0);
}

TEST_F(AudioOutputTest, HeaderPrepareFailureEndsTheMixer) {
  CAudioPlay a;
  TestAudioFail(TEST_WAVE_PREPARE, MMSYSERR_NOMEM, 1);
  EXPECT_EQ(a.AudioOn(), 1);
  EXPECT_TRUE(plat::test::wait_until([&] { return !a.MixerRunning(); }));
  TestAudioFail(TEST_WAVE_PREPARE, 0, 0);
  a.AudioOff();
  EXPECT_FALSE(a.DeviceOpen());
}

TEST_F(AudioOutputTest, WriteFailureResetsAndTheRingRecovers) {
  CAudioPlay a;
  TestAudioCapture(TRUE);
  ASSERT_EQ(a.AudioOn(), 1);
  ASSERT_TRUE(WaitFor([](CAudioPlay& x) { return x.MixerRunning(); }, a, 2000));
  AddClip(a, MakeClip(TEST_CLIP_ID, AUDIO_RATE, Tone441));
  TestAudioFail(TEST_WAVE_WRITE, MMSYSERR_ERROR, 3);
  SoundPreviewActive = TRUE;
  // Output goes on after the failed writes.
  ASSERT_TRUE(plat::test::wait_until([] { return TestAudioCaptured(nullptr, 0) > 0; }));
  DWORD before = TestAudioCaptured(nullptr, 0);
  EXPECT_TRUE(plat::test::wait_until([&] { return TestAudioCaptured(nullptr, 0) > before; }));
  a.AudioOff();
}

// The file device paces itself by the clock; the ring must keep it fed. The
// clock is the manual one, moved 5 ms at a time once the mixer has refilled
// what the device played, so that load on the machine cannot starve it.
TEST_F(AudioOutputTest, PlaybackToFileHasNoGap) {
  std::string path = ::testing::TempDir() + "/audio_output_test_" + std::to_string(GetCurrentProcessId()) + ".wav";
  TestAudioUseFile(path.c_str());
  TestAudioCapture(TRUE);
  plat::test::clock_manual(timeGetTime());
  CAudioPlay a;
  ASSERT_EQ(a.AudioOn(), 1);
  ASSERT_TRUE(plat::test::wait_until([&] { return a.MixerRunning(); }));
  AddClip(a, MakeClip(TEST_CLIP_ID, AUDIO_RATE, Tone441));
  SoundPreviewActive = TRUE;
  const auto full = [] { return TestAudioQueued() == AUDIO_BUFFER_COUNT; };
  // The mixer looks again every 50 ms of the clock; once it has begun to
  // fill the ring the clock stands until it is full (a buffer lasts 1.45 ms).
  ASSERT_TRUE(plat::test::wait_until([&] {
    if (TestAudioQueued() == 0) {
      plat::test::clock_advance(1);
      return false;
    }
    return full();
  })) << "the ring's first fill";
  ASSERT_EQ(TestAudioCaptured(nullptr, 0), 0u);
  // Every step: the buffers whose time has passed are played, and the mixer
  // puts as many back, so that the device never runs dry.
  for (DWORD ms = 5; ms <= 2000; ms += 5) {
    plat::test::clock_advance(5);
    // Buffers whose end has passed, give or take one for the rounding of their ends.
    const DWORD due = DWORD(uint64_t(ms) * AUDIO_RATE / AUDIO_BUFFER_FRAMES / 1000);
    const auto played = [] { return TestAudioCaptured(nullptr, 0) / AUDIO_BUFFER_BYTES; };
    ASSERT_TRUE(plat::test::wait_until([&] { return played() + 1 >= due && full(); }))
        << "at " << ms << " ms: " << played() << " buffers played of " << due << ", " << TestAudioQueued() << " queued";
    ASSERT_LE(played(), due + 1) << "nothing played ahead of its time";
  }
  plat::test::clock_real();
  a.AudioOff();
  // The file holds the tone: 441 Hz is 100 samples a period.
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<BYTE> data(1 << 20);
  size_t n = std::fread(data.data(), 1, data.size(), f);
  std::fclose(f);
  ASSERT_GT(n, 44u + 4 * AUDIO_RATE);  // more than a second of stereo frames
  EXPECT_EQ(std::memcmp(data.data(), "RIFF", 4), 0);
  const auto* pcm = reinterpret_cast<const int16_t*>(data.data() + 44);
  size_t frames = (n - 44) / 4;
  int crossings = 0, peak = 0;
  for (size_t i = 1; i < frames; ++i) {
    int l = pcm[2 * i], r = pcm[2 * i + 1];
    if (pcm[2 * (i - 1)] < 0 && l >= 0) ++crossings;
    peak = std::max(peak, std::abs(l));
    EXPECT_NEAR(l, r, 100);  // centred
  }
  double seconds = static_cast<double>(frames) / AUDIO_RATE;
  EXPECT_NEAR(crossings / seconds, 441.0, 15.0);
  EXPECT_GT(peak, 8000);
  EXPECT_LE(peak, 12000);
}

}  // namespace
