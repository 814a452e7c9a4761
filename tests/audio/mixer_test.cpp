#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/audio_play.h"
#include "audio/mixer.h"
#include "audio/sound_events.h"
#include "audio_fixture.h"
#include "engine/trains.h"
#include "model/tables.h"
#include "ui/crossing_dialogs.h"

namespace {

int Const10000(DWORD) { return 10000; }
int Const20000(DWORD) { return 20000; }
int Ramp(DWORD i) { return static_cast<int>(i % 1000); }
int Sine100(DWORD i) { return static_cast<int>(8000 * std::sin(i * 2 * M_PI / 100.0)); }

class MixerTest : public ::testing::Test {
 protected:
  CAudioPlay a;
  void SetUp() override {
    ASSERT_TRUE(AllocGlobalTables());
    ASSERT_TRUE(AudioTestAccess::OpenForMixing(a));
    TrainSoundsActive = TRUE;
    SoundPreviewActive = FALSE;
  }
  void TearDown() override {
    AudioTestAccess::Close(a);
    a.FreeAllClips();
    TrainSoundsActive = FALSE;
    SoundPreviewActive = FALSE;
    FreeGlobalTables();
  }
  const int16_t* MixOne() {
    EXPECT_EQ(AudioTestAccess::Mix(a, 0), AUDIO_BUFFER_FRAMES);
    return AudioTestAccess::Buffer(a, 0);
  }
  void PlaceTrain(int t, int column, int speed, int target) {
    TrainRecord& tr = TrainTable[t];
    tr.placed = 1;
    tr.cmdFlags = 0x08;
    tr.speed = static_cast<SHORT>(speed);
    tr.targetSpeed = static_cast<SHORT>(target);
    tr.headCar = 0;
    CarList[0].x = static_cast<signed char>(column);
  }
};

TEST_F(MixerTest, PanAndVolume) {
  // y = 255 * 10000 >> 8 = 9960; a side gets (255 - p) * y >> 7 or p * y >> 7.
  struct Row {
    BYTE pan;
    int left, right;
  } rows[] = {{0, 19842, 0}, {127, 9960, 9882}, {255, 0, 19842}};
  for (const Row& r : rows) {
    a.FreeAllClips();
    AddClip(a, MakeClip(5, 500, Const10000, CLIP_LOOP, 255, r.pan));
    const int16_t* out = MixOne();
    EXPECT_EQ(out[0], r.left) << int(r.pan);
    EXPECT_EQ(out[1], r.right) << int(r.pan);
    EXPECT_EQ(out[126], r.left);
  }
}

TEST_F(MixerTest, LayoutClipStepsAndStopsWhenPlayedOnce) {
  AddClip(a, MakeClip(5, 100, Ramp, CLIP_ONCE));
  MixOne();
  EXPECT_FLOAT_EQ(a.ClipTable[0].position, 64);
  MixOne();
  EXPECT_EQ(a.ClipTable[0].state, CLIP_STOPPED);
  EXPECT_FLOAT_EQ(a.ClipTable[0].position, 0);
}

TEST_F(MixerTest, LayoutClipAtVolumeZeroKeepsItsPosition) {
  AddClip(a, MakeClip(5, 1000, Ramp, CLIP_LOOP, 0));
  a.ClipTable[0].position = 10;
  MixOne();
  EXPECT_FLOAT_EQ(a.ClipTable[0].position, 10);
}

TEST_F(MixerTest, LimiterCatchesLoudSumsWithoutWrapping) {
  // One clip at pan 0 sums to 39686 on the left: the first frame comes out at
  // the 32000 ceiling, later frames settle below 22000.
  AddClip(a, MakeClip(5, 500, Const20000, CLIP_LOOP, 255, 0));
  const int16_t* out = MixOne();
  EXPECT_NEAR(out[0], 32000, 1);
  for (int f = 0; f < AUDIO_BUFFER_FRAMES; ++f) EXPECT_LE(out[2 * f], 32000);
  EXPECT_LE(out[2 * 63], 22000);
  EXPECT_GT(out[2 * 63], 20000);
  // Three of them sum beyond 2^16: still limited, never wrapped to a negative.
  AddClip(a, MakeClip(6, 500, Const20000, CLIP_LOOP, 255, 0));
  AddClip(a, MakeClip(7, 500, Const20000, CLIP_LOOP, 255, 0));
  a.SetGain(32768);
  out = MixOne();
  EXPECT_NEAR(out[0], 32000, 1);
  for (int f = 0; f < AUDIO_BUFFER_FRAMES; ++f) EXPECT_GT(out[2 * f], 0);
}

TEST_F(MixerTest, GainRecoversByOnePerBuffer) {
  AddClip(a, MakeClip(5, 500, Const20000, CLIP_LOOP, 255, 0));
  MixOne();
  int g = a.Gain();
  a.StopClip(5, 1);
  MixOne();
  EXPECT_EQ(a.Gain(), g + 1);
  MixOne();
  EXPECT_EQ(a.Gain(), g + 2);
}

TEST_F(MixerTest, NothingIsQueuedWithoutSoundFlags) {
  TrainSoundsActive = FALSE;
  AddClip(a, MakeClip(5, 500, Const10000));
  EXPECT_EQ(a.MixBlock(0), 0);
  EXPECT_TRUE(a.Header(0)->dwFlags & WHDR_DONE);
  EXPECT_EQ(a.Gain(), 32768);
  EXPECT_FLOAT_EQ(a.ClipTable[0].position, 0);
}

TEST_F(MixerTest, PreviewPlaysOnlyTheTestClipCentred) {
  SoundPreviewActive = TRUE;
  TrainSoundsActive = FALSE;
  AddClip(a, MakeClip(5, 500, Const10000, CLIP_LOOP, 255, 0));
  AddClip(a, MakeClip(TEST_CLIP_ID, 500, Const10000, CLIP_LOOP, 255, 0));
  PlaceTrain(1, 10, 20, 20);
  AddClip(a, MakeClip(TrainClipId(1, TRAIN_CLIP_IDLE), 500, Const10000));
  const int16_t* out = MixOne();
  EXPECT_EQ(out[0], 9960);
  EXPECT_EQ(out[1], 9882);
  EXPECT_FLOAT_EQ(a.ClipTable[a.FindClip(5)].position, 0);
}

TEST_F(MixerTest, TrainClipsFollowTheirTrain) {
  struct Row {
    const char* what;
    BYTE placed, flags;
    int speed, target;
    bool idlePlays, runAdvances, stopped;
  } rows[] = {
      {"running", 1, 0x08, 20, 20, true, true, false},
      {"standing with a target", 1, 0x08, 0, 20, true, false, false},
      {"not placed", 0, 0x08, 20, 20, false, false, true},
      {"sounds off", 1, 0x00, 20, 20, false, false, true},
      {"no target speed", 1, 0x08, 20, 0, false, false, true},
  };
  for (const Row& r : rows) {
    a.FreeAllClips();
    PlaceTrain(2, 40, r.speed, r.target);
    TrainTable[2].placed = r.placed;
    TrainTable[2].cmdFlags = r.flags;
    AddClip(a, MakeClip(TrainClipId(2, TRAIN_CLIP_IDLE), 1000, Ramp));
    AddClip(a, MakeClip(TrainClipId(2, TRAIN_CLIP_RUN), 1000, Ramp));
    MixOne();
    const ClipSlot& idle = a.ClipTable[a.FindClip(TrainClipId(2, TRAIN_CLIP_IDLE))];
    const ClipSlot& run = a.ClipTable[a.FindClip(TrainClipId(2, TRAIN_CLIP_RUN))];
    EXPECT_EQ(idle.position > 0, r.idlePlays) << r.what;
    EXPECT_EQ(run.position > 0, r.runAdvances) << r.what;
    EXPECT_EQ(idle.state == CLIP_STOPPED && run.state == CLIP_STOPPED, r.stopped) << r.what;
  }
}

TEST_F(MixerTest, TrainHornAtVolumeZeroRunsOnSilently) {
  PlaceTrain(3, 40, 20, 20);
  AddClip(a, MakeClip(TrainClipId(3, TRAIN_CLIP_HORN), 1000, Const10000, CLIP_LOOP, 0));
  const int16_t* out = MixOne();
  EXPECT_EQ(out[0], 0);
  EXPECT_FLOAT_EQ(a.ClipTable[0].position, 64);
}

TEST_F(MixerTest, TrainPanFollowsTheHeadCarColumn) {
  GridWidth = 80;
  struct Row {
    int column;
    bool leftSilent, rightSilent;
  } rows[] = {{0, false, true}, {79, true, false}};
  for (const Row& r : rows) {
    a.FreeAllClips();
    PlaceTrain(4, r.column, 20, 20);
    AddClip(a, MakeClip(TrainClipId(4, TRAIN_CLIP_IDLE), 1000, Const10000));
    const int16_t* out = MixOne();
    EXPECT_EQ(out[0] == 0, r.leftSilent) << r.column;
    EXPECT_EQ(out[1] == 0, r.rightSilent) << r.column;
  }
}

TEST(StretchFactors, SpeedAndModulation) {
  struct Row {
    int speed, modulation;
    float r, k, step;
  } rows[] = {
      {20, 50, 1.0f, 1.0f, 1.0f},
      {10, 0, 2.0f, 1.7f, 1.0f},
      {400, 100, 0.06f, 1.0f, 1.0f / 0.06f},
      {40, 0, 0.5f, 0.5f, 1.0f},
  };
  for (const Row& r : rows) {
    StretchFactors f = RunStretchFactors(r.speed, r.modulation);
    EXPECT_NEAR(f.r, r.r, 1e-4) << r.speed;
    EXPECT_NEAR(f.k, r.k, 1e-4) << r.speed;
    EXPECT_NEAR(f.pitchStep, r.step, 1e-3) << r.speed;
  }
}

TEST(ReadSample, InterpolationAndEdges) {
  short s[3] = {0, 100, 200};
  EXPECT_FLOAT_EQ(ReadSampleAt(s, 3, 0.5f), 50);
  EXPECT_FLOAT_EQ(ReadSampleAt(s, 3, 2.5f), 100);  // between the last and the first
  EXPECT_FLOAT_EQ(ReadSampleAt(s, 3, 3.0f), 0);
  EXPECT_FLOAT_EQ(ReadSampleAt(s, 3, -1.0f), 0);
  float out;
  EXPECT_FLOAT_EQ(ReadSampleForward(&out, s, 3, 1.0f, 0.5f), 1.5f);
  EXPECT_FLOAT_EQ(out, 100);
  EXPECT_FLOAT_EQ(ReadSampleForward(&out, s, 3, 7.0f, 0.5f), 0.0f);
  EXPECT_FLOAT_EQ(out, 0);
}

TEST_F(MixerTest, RunClipPlainAtTheReferenceSpeed) {
  PlaceTrain(5, 40, 20, 20);
  TrainSoundTable[5].runModulation = 50;
  AddClip(a, MakeClip(TrainClipId(5, TRAIN_CLIP_RUN), 4000, Sine100));
  MixOne();
  EXPECT_FLOAT_EQ(a.ClipTable[0].position, 64);
  EXPECT_EQ(a.ClipTable[0].stretchMode, 0);
}

// Follows the run clip's position over many buffers: repeat mode jumps
// back, skip mode jumps ahead.
TEST_F(MixerTest, RunClipIsLengthenedWhenSlowAndShortenedWhenFast) {
  struct Row {
    int speed;
    BYTE mode;
    bool backwards;
  } rows[] = {{10, 1, true}, {40, 2, false}};
  for (const Row& r : rows) {
    a.FreeAllClips();
    PlaceTrain(6, 40, r.speed, r.speed);
    TrainSoundTable[6].runModulation = 0;
    AddClip(a, MakeClip(TrainClipId(6, TRAIN_CLIP_RUN), 8000, Sine100));
    int jumps = 0;
    float before = 0;
    for (int b = 0; b < 150; ++b) {
      MixOne();
      float now = a.ClipTable[0].position;
      float delta = now - before;
      if (delta < -4000) delta += 8000;  // wrapped round the loop
      if (r.backwards ? delta < 0 : delta > 600) ++jumps;
      before = now;
    }
    EXPECT_EQ(a.ClipTable[0].stretchMode, r.mode);
    EXPECT_GT(jumps, 0) << r.speed;
  }
}

TEST_F(MixerTest, RunClipPlayedOnceStopsNearItsEnd) {
  PlaceTrain(7, 40, 20, 20);
  TrainSoundTable[7].runModulation = 50;
  AddClip(a, MakeClip(TrainClipId(7, TRAIN_CLIP_RUN), 100, Sine100, CLIP_ONCE));
  MixOne();
  MixOne();
  EXPECT_EQ(a.ClipTable[0].state, CLIP_STOPPED);
  EXPECT_LE(a.ClipTable[0].position, 100 - 32 + 2);
}

TEST_F(MixerTest, RandomRunClipsStayInsideTheirSamples) {
  std::mt19937 rng(42);
  for (int round = 0; round < 40; ++round) {
    a.FreeAllClips();
    int speed = 1 + static_cast<int>(rng() % 500);
    PlaceTrain(8, static_cast<int>(rng() % 80), speed, speed);
    TrainSoundTable[8].runModulation = static_cast<BYTE>(rng() % 101);
    DWORD n = 1 + rng() % 6000;
    ClipSlot c = MakeClip(TrainClipId(8, TRAIN_CLIP_RUN), n, Sine100);
    for (DWORD i = 0; i < n; ++i) c.samples[i] = static_cast<short>(rng());
    AddClip(a, c);
    for (int b = 0; b < 30; ++b) MixOne();
    const ClipSlot& s = a.ClipTable[0];
    EXPECT_TRUE(std::isfinite(s.position));
    EXPECT_GE(s.position, -100.0f);
    EXPECT_LE(s.position, static_cast<float>(n) + 2000.0f);
  }
}

// The mixer's output and clip states over 4000 buffers of random clips, trains,
// speeds and modulations, against digests recorded from the frame-by-frame mixer
// (one FNV-1a digest per group of 100 buffers).
TEST_F(MixerTest, OutputMatchesTheRecordedReference) {
  static const uint64_t kReference[40] = {
      3926063892494236513ull, 8537308552383444024ull, 17262864321237368688ull, 4962422976506180928ull,
      11377904276878853558ull, 10625881957602878444ull, 11350965780223109877ull, 13925055885771727004ull,
      3274808374759141218ull, 15120451992424270232ull, 13775007418444274481ull, 8906825175296313566ull,
      13814389798745494242ull, 7520815975333661985ull, 4508228139694983951ull, 4580668334310970187ull,
      6075730295300448900ull, 7895059568682270348ull, 17402565006189803702ull, 13935230865003768264ull,
      3231508781305964407ull, 9260357783347828236ull, 17688301124659448678ull, 5406944470280145758ull,
      13515965991869229092ull, 5331084214023598164ull, 14426702662418892892ull, 1538177642326861840ull,
      8880412638494324571ull, 3524511644955177546ull, 7393128134304341657ull, 14329995800880220612ull,
      9530901087342957366ull, 6748194044154467499ull, 18126279625762382309ull, 5805020245468771848ull,
      12968589864906524305ull, 709818847212309305ull, 3473198752296401887ull, 4689792757710704322ull};
  std::mt19937 rng(20261219);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  GridWidth = 80;
  std::vector<uint64_t> digests;
  for (int group = 0; group < 40; ++group) {
    a.FreeAllClips();
    a.SetGain(group % 5 == 0 ? 1 + pick(32768) : 32768);
    SoundPreviewActive = group % 9 == 4;
    for (int t = 1; t <= 8; ++t) {
      const int column = pick(80);
      const int speed = pick(5) ? (pick(3) ? pick(330) : 1 + pick(19)) : 0;
      const int target = pick(6) ? 1 + pick(320) : 0;
      PlaceTrain(t, column, speed, target);
      TrainTable[t].headCar = static_cast<SHORT>(t);
      CarList[t].x = static_cast<signed char>(pick(80));
      TrainTable[t].placed = pick(8) != 0;
      TrainTable[t].cmdFlags = pick(8) ? 0x08 : 0;
      TrainSoundTable[t].runModulation = static_cast<BYTE>(pick(101));
    }
    const int clips = 1 + pick(48);
    for (int i = 0; i < clips; ++i) {
      int id;
      switch (pick(4)) {
        case 0: id = 1 + pick(254); break;
        case 1: id = TEST_CLIP_ID; break;
        default: id = TrainClipId(1 + pick(8), pick(5)); break;
      }
      if (a.FindClip(id) >= 0)
        continue;
      DWORD n = 1 + static_cast<DWORD>(pick(pick(4) ? 30000 : 300));
      const BYTE state = pick(3) ? CLIP_LOOP : CLIP_ONCE;
      const BYTE volume = static_cast<BYTE>(pick(4) ? pick(256) : 0);
      const BYTE pan = static_cast<BYTE>(pick(256));
      ClipSlot c = MakeClip(id, n, Ramp, state, volume, pan);
      const int amplitude = 1 + pick(32767);
      for (DWORD k = 0; k < n; ++k) c.samples[k] = static_cast<short>(pick(2 * amplitude) - amplitude);
      AddClip(a, c);
    }
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (int b = 0; b < 100; ++b) {
      if (b % 10 == 9) {
        int t = 1 + pick(8);
        TrainTable[t].speed = static_cast<SHORT>(pick(3) ? pick(330) : 1 + pick(19));
        TrainSoundTable[t].runModulation = static_cast<BYTE>(pick(101));
      }
      const int16_t* out = MixOne();
      for (int k = 0; k < 2 * AUDIO_BUFFER_FRAMES; ++k) mix(static_cast<uint16_t>(out[k]));
      mix(static_cast<uint64_t>(a.Gain()));
    }
    for (int i = 0; i < CLIP_TABLE_SIZE; ++i) {
      const ClipSlot& c = a.ClipTable[i];
      if (!c.samples) continue;
      uint32_t bits[3];
      std::memcpy(&bits[0], &c.position, 4);
      std::memcpy(&bits[1], &c.mark1, 4);
      std::memcpy(&bits[2], &c.mark2, 4);
      for (uint32_t v : bits) mix(v);
      mix(c.state | c.stretchMode << 8 | c.crossfade << 16);
      mix(c.stretchCounter);
    }
    digests.push_back(h);
  }
  SoundPreviewActive = FALSE;
  std::string recorded;
  for (uint64_t d : digests) recorded += std::to_string(d) + "ull, ";
  for (int g = 0; g < 40; ++g) EXPECT_EQ(digests[g], kReference[g]) << "group " << g << "; recorded: " << recorded;
}

}  // namespace
