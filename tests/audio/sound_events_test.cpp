#include "audio/sound_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_play.h"
#include "audio/audio_wav.h"
#include "audio/sound_config.h"
#include "audio_fixture.h"
#include "engine/feedback.h"
#include "model/config.h"
#include "model/tables.h"
#include "model/trains.h"
#include "platform/test/test_clock.h"
#include "platform/test/test_dialogs.h"
#include "sound_fixture.h"
#include "ui/commands.h"
#include "ui/crossing_dialogs.h"
#include "ui/startup.h"

namespace fs = std::filesystem;
using namespace sound_test;

namespace {

// The sound engine as a run with sound sees it: the global player on the
// file device (or the null one), paced by hand; a program folder below an
// "Audio" folder; train 1 placed with its sounds on, its head car on column 0
// of a grid 40 wide.
class SoundEventsTest : public SoundFolderTest {
 protected:
  fs::path output = root / "out.wav";

  void SetUp() override {
    SoundFolderTest::SetUp();
    Parameters.TunnelAudio = 20;
    Parameters.SyncTimeout = 20000;
    PlaceTrain(1, 20, 20);
  }
  void TearDown() override {
    if (open_) {
      AudioTestAccess::SetMixerRunning(AudioPlayer, false);
      AudioTestAccess::Close(AudioPlayer);
    }
    AudioEnabled = TrainSoundsActive = FALSE;
    ConnectionActive = FALSE;
    plat::test::clear_message_boxes();
    SoundFolderTest::TearDown();
  }

  // Sound on and the device open (to the file with `file`).
  void Start(bool file = false) {
    ASSERT_TRUE(AudioTestAccess::OpenForMixing(AudioPlayer, file ? output.c_str() : nullptr));
    open_ = true;
    AudioTestAccess::SetMixerRunning(AudioPlayer, true);
    AudioEnabled = TrainSoundsActive = TRUE;
  }
  static void PlaceTrain(int t, int speed, int target, BYTE carType = CAR_DIESEL, SHORT maxSpeed = 160) {
    TrainRecord& tr = TrainTable[t];
    tr.placed = 1;
    tr.cmdFlags = CMD_SOUNDS_ON;
    tr.speed = static_cast<SHORT>(speed);
    tr.targetSpeed = static_cast<SHORT>(target);
    tr.maxSpeed = maxSpeed;
    tr.headCar = static_cast<SHORT>(t);
    CarList[t].carType = carType;
    CarList[t].x = 0;
    CarList[t].y = 0;
    CarList[t].subStep = 1;
  }
  static int State(int id) {
    int i = AudioPlayer.FindClip(id);
    return i < 0 ? -1 : AudioPlayer.ClipTable[i].state;
  }
  static int Volume(int id) {
    int i = AudioPlayer.FindClip(id);
    return i < 0 ? -1 : AudioPlayer.ClipTable[i].volume;
  }
  // Loads a clip of train t directly, in the given state and volume.
  void TrainClip(int t, int kind, BYTE state, int volume, size_t count = 4000) {
    Sound("c.wav", 1000, count);
    ClipSlot r{};
    r.id = TrainClipId(t, kind);
    r.state = state;
    ASSERT_GE(AudioLoader.LoadAudioClip("c.wav", &r, volume, 0), 0);
  }
  // Renders n buffers into the device.
  void Mix(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(AudioTestAccess::Mix(AudioPlayer, i % AUDIO_BUFFER_COUNT), AUDIO_BUFFER_FRAMES);
  }

  bool open_ = false;
};

// What the mixer plays, read back from the file device: a train's run sound
// looping as its speed asks and following it, its horn on top for the horn's
// length, and a crossing bell on the far right while the crossing is closed.
TEST_F(SoundEventsTest, RunSoundHornAndBellThroughTheMixer) {
  std::vector<int16_t> saw(4000);
  for (size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<int16_t>((i % 400) * 40 - 8000);
  Sound("run.wav", saw);
  Sound("horn.wav", 3000, 640);
  Sound("bell.wav", 2000, 6400);
  Ini(WorkIniPath, "[AUDIO]\r\nLC2CLIP=bell.wav\r\n[TRAIN1]\r\nTR_RUN_CLIP=run.wav\r\nTR_RUN_MODUL=100\r\n"
                   "TR_HORN_CLIP=horn.wav\r\nTR_HORN_CLIP_VOL=128\r\n");
  GridCell(39, 3).elementType = ET_LEVEL_CROSSING;
  GridCell(39, 3).elementKind = EK_LEVEL_CROSSING;
  GridCell(39, 3).secondAddress = 2;
  Start(true);
  AudioLoader.LoadAllSounds();
  ASSERT_EQ(State(TrainClipId(1, TRAIN_CLIP_RUN)), CLIP_STOPPED);

  ASSERT_EQ(UpdateTrainSounds(), 1);
  EXPECT_EQ(State(TrainClipId(1, TRAIN_CLIP_RUN)), CLIP_LOOP);
  Mix(40);  // 2560 frames at speed 20: the clip as it is
  TrainTable[1].speed = TrainTable[1].targetSpeed = 40;  // twice the pitch
  Mix(40);
  TrainTable[1].speed = 0;  // standing, about to start: the run sound pauses
  ASSERT_EQ(SoundHorn(1, 0), 1);  // 640 samples at volume 128 on the left
  Mix(20);
  TrainTable[1].targetSpeed = 0;  // told to stop: every clip but the idle one stops
  UpdateTrainSounds();
  ASSERT_EQ(SetCrossingBell(2, 1), 1);  // loaded on first use, looping
  Mix(150);
  ASSERT_EQ(SetCrossingBell(2, 0), 1);  // plays its 6400 samples to the end
  Mix(150);
  AudioTestAccess::SetMixerRunning(AudioPlayer, false);
  AudioTestAccess::Close(AudioPlayer);
  open_ = false;

  CAudioWav played;
  ASSERT_EQ(played.ReadWavFile(output.c_str()), WAV_OK);
  ASSERT_EQ(played.Channels, 2);
  ASSERT_EQ(played.Frames, 400u * 64);
  const short* pcm = played.Pcm;
  auto left = [pcm](size_t f) { return static_cast<int>(pcm[2 * f]); };
  auto right = [pcm](size_t f) { return static_cast<int>(pcm[2 * f + 1]); };
  // Sawtooth wraps in a stretch of frames: one per 400 samples of the clip played.
  auto wraps = [&](size_t from, size_t to) {
    int n = 0;
    for (size_t f = from + 1; f < to; ++f) n += left(f) - left(f - 1) < -5000;
    return n;
  };
  // Speed 20, pan 0: y = 255 x s >> 8 on the left, (255 x y) >> 7, nothing on the right.
  EXPECT_EQ(left(0), (255 * ((255 * -8000) >> 8)) >> 7);
  EXPECT_EQ(left(1), (255 * ((255 * -7960) >> 8)) >> 7);
  EXPECT_EQ(right(5), 0);
  EXPECT_EQ(wraps(0, 2560), 6);
  // Twice as fast a train, twice the pitch: 12.8 wraps.
  EXPECT_GE(wraps(2560, 5120), 12);
  EXPECT_LE(wraps(2560, 5120), 13);
  // The horn alone: (255 x (128 x 3000 >> 8)) >> 7 over its 640 samples.
  for (size_t f = 5120; f < 5120 + 640; ++f) ASSERT_EQ(left(f), (255 * ((128 * 3000) >> 8)) >> 7) << f;
  for (size_t f = 5120 + 640; f < 6400; ++f) ASSERT_EQ(left(f), 0) << f;
  // Stopped at 6400: silence on the left; the bell on the right at pan
  // trunc(39 x 259.9 / 40) = 253: (253 x (255 x 2000 >> 8)) >> 7 = 3937, left (2 x 1992) >> 7 = 31.
  size_t bell = 6400;
  EXPECT_EQ(right(bell + 100), 3937);
  EXPECT_EQ(left(bell + 100), 31);
  // Switched off at 6400 + 9600 frames, the bell plays to the end of its clip.
  size_t off = bell + 150 * 64;
  size_t end = off;
  while (end < played.Frames && right(end) != 0) ++end;
  EXPECT_GT(end, off);
  EXPECT_LE(end, off + 6400);
  EXPECT_EQ((end + 1 - bell) % 6400, 0u);  // the fade takes the last sample to 0
  for (size_t f = end; f < played.Frames; ++f) ASSERT_EQ(right(f), 0) << f;
}

// The states of a train's clips as its speed asks.
TEST_F(SoundEventsTest, TrainClipsFollowTheTrainsState) {
  Start();
  struct Row {
    const char* what;
    int speed, target;
    BYTE run0, brake0;  // before
    int run, brake, horn, track, idle;
  } rows[] = {
      {"told to stop", 30, 0, CLIP_LOOP, CLIP_LOOP, CLIP_STOPPED, CLIP_STOPPED, CLIP_STOPPED, CLIP_STOPPED, CLIP_LOOP},
      {"standing", 0, 30, CLIP_LOOP, CLIP_LOOP, CLIP_ONCE, CLIP_ONCE, CLIP_LOOP, CLIP_STOPPED, CLIP_LOOP},
      {"braking", 30, 30, CLIP_STOPPED, CLIP_ONCE, CLIP_STOPPED, CLIP_ONCE, CLIP_LOOP, CLIP_LOOP, CLIP_ONCE},
      {"moving", 30, 30, CLIP_STOPPED, CLIP_STOPPED, CLIP_LOOP, CLIP_STOPPED, CLIP_LOOP, CLIP_LOOP, CLIP_ONCE},
  };
  for (const Row& r : rows) {
    AudioPlayer.FreeAllClips();
    PlaceTrain(1, r.speed, r.target);
    TrainClip(1, TRAIN_CLIP_IDLE, CLIP_LOOP, 100);
    TrainClip(1, TRAIN_CLIP_RUN, r.run0, 100);
    TrainClip(1, TRAIN_CLIP_BRAKE, r.brake0, 100);
    TrainClip(1, TRAIN_CLIP_HORN, CLIP_LOOP, 100);
    TrainClip(1, TRAIN_CLIP_TRACK, CLIP_LOOP, 100);
    ASSERT_EQ(UpdateTrainSounds(), 1) << r.what;
    EXPECT_EQ(State(TrainClipId(1, TRAIN_CLIP_RUN)), r.run) << r.what;
    EXPECT_EQ(State(TrainClipId(1, TRAIN_CLIP_BRAKE)), r.brake) << r.what;
    EXPECT_EQ(State(TrainClipId(1, TRAIN_CLIP_HORN)), r.horn) << r.what;
    EXPECT_EQ(State(TrainClipId(1, TRAIN_CLIP_TRACK)), r.track) << r.what;
    EXPECT_EQ(State(TrainClipId(1, TRAIN_CLIP_IDLE)), r.idle) << r.what;
  }
  // With no brake clip the run clip loops while the train moves.
  AudioPlayer.FreeAllClips();
  TrainClip(1, TRAIN_CLIP_RUN, CLIP_STOPPED, 100);
  UpdateTrainSounds();
  EXPECT_EQ(State(TrainClipId(1, TRAIN_CLIP_RUN)), CLIP_LOOP);
}

// A slow train's clatter follows the cells: at most max(maxSpeed, 160) / 16.
TEST_F(SoundEventsTest, ClatterOfASlowTrainRestartsAtEachCell) {
  Start();
  struct Row {
    SHORT maxSpeed;
    int speed;
    bool restarts;
  } rows[] = {{320, 10, true}, {320, 20, true}, {320, 21, false}, {100, 10, true}, {100, 11, false}};
  for (const Row& r : rows) {
    AudioPlayer.FreeAllClips();
    PlaceTrain(1, r.speed, r.speed, CAR_DIESEL, r.maxSpeed);
    CarList[1].subStep = 0;  // entering a cell
    TrainClip(1, TRAIN_CLIP_TRACK, CLIP_STOPPED, 100);
    UpdateTrainSounds();
    EXPECT_EQ(State(TrainClipId(1, TRAIN_CLIP_TRACK)), r.restarts ? CLIP_ONCE : CLIP_STOPPED)
        << r.maxSpeed << " " << r.speed;
  }
}

TEST_F(SoundEventsTest, SteamBrakeStopsTheRunLoopAboveVolumeFive) {
  Start();
  struct Row {
    BYTE car;
    int brakeVolume;
    int run, idle;
  } rows[] = {{CAR_STEAM, 6, CLIP_ONCE, CLIP_LOOP}, {CAR_STEAM, 5, CLIP_LOOP, CLIP_STOPPED},
              {CAR_DIESEL, 200, CLIP_LOOP, CLIP_STOPPED}};
  for (const Row& r : rows) {
    AudioPlayer.FreeAllClips();
    PlaceTrain(1, 30, 10, r.car);
    TrainClip(1, TRAIN_CLIP_BRAKE, CLIP_STOPPED, r.brakeVolume);
    TrainClip(1, TRAIN_CLIP_RUN, CLIP_LOOP, 100);
    TrainClip(1, TRAIN_CLIP_IDLE, CLIP_STOPPED, 100);
    ASSERT_EQ(SoundBrake(1), 1);
    EXPECT_EQ(State(TrainClipId(1, TRAIN_CLIP_BRAKE)), CLIP_ONCE);
    EXPECT_EQ(State(TrainClipId(1, TRAIN_CLIP_RUN)), r.run) << r.brakeVolume;
    EXPECT_EQ(State(TrainClipId(1, TRAIN_CLIP_IDLE)), r.idle) << r.brakeVolume;
  }
  // A standing train does not brake.
  TrainTable[1].speed = 0;
  EXPECT_EQ(SoundBrake(1), 0);
}

// TUNNELAUDIO 20: a clip saved at 200 plays at 40 inside, and at its
// configured volume after the train has left.
TEST_F(SoundEventsTest, TunnelFadesAndBack) {
  Ini(WorkIniPath, "[TRAIN1]\r\nTR_RUN_CLIP_VOL=180\r\n");
  Start();
  TrainClip(1, TRAIN_CLIP_RUN, CLIP_LOOP, 200);
  TrainClip(1, TRAIN_CLIP_IDLE, CLIP_STOPPED, 50);
  ASSERT_EQ(EnterTunnelSound(1), 1);
  UpdateTrainSounds();
  EXPECT_EQ(Volume(TrainClipId(1, TRAIN_CLIP_RUN)), 200);
  for (int i = 0; i < 16; ++i) UpdateTrainSounds();
  EXPECT_EQ(Volume(TrainClipId(1, TRAIN_CLIP_RUN)), 200 * (3200 - 80 * 16) / 3200);  // halfway: 120
  for (int i = 0; i < 16; ++i) UpdateTrainSounds();
  EXPECT_EQ(Volume(TrainClipId(1, TRAIN_CLIP_RUN)), 40);
  EXPECT_EQ(Volume(TrainClipId(1, TRAIN_CLIP_IDLE)), 10);
  for (int i = 0; i < 10; ++i) UpdateTrainSounds();
  EXPECT_EQ(TrainSoundTable[1].fadeState, FADE_IN_TUNNEL);
  EXPECT_EQ(Volume(TrainClipId(1, TRAIN_CLIP_RUN)), 40);
  ASSERT_EQ(LeaveTunnelSound(1), 1);
  for (int i = 0; i < 31; ++i) UpdateTrainSounds();
  EXPECT_LT(Volume(TrainClipId(1, TRAIN_CLIP_RUN)), 200);
  UpdateTrainSounds();
  EXPECT_EQ(Volume(TrainClipId(1, TRAIN_CLIP_RUN)), 180);  // its "_VOL" key
  EXPECT_EQ(Volume(TrainClipId(1, TRAIN_CLIP_IDLE)), 255);  // no key: 255
  EXPECT_EQ(TrainSoundTable[1].fadeState, FADE_NONE);

  // Left while still fading out, it fades back from where it was.
  TrainClip(1, TRAIN_CLIP_RUN, CLIP_LOOP, 200);
  AudioPlayer.SetClipVolume(TrainClipId(1, TRAIN_CLIP_RUN), 200);
  EnterTunnelSound(1);
  for (int i = 0; i < 9; ++i) UpdateTrainSounds();  // steps 32 .. 24
  LeaveTunnelSound(1);
  UpdateTrainSounds();  // step 23
  EXPECT_EQ(Volume(TrainClipId(1, TRAIN_CLIP_RUN)), 200 * (3200 - 80 * 9) / 3200);
  for (int i = 0; i < 9; ++i) UpdateTrainSounds();
  EXPECT_EQ(Volume(TrainClipId(1, TRAIN_CLIP_RUN)), 180);
}

// The clatter swells over points or a bridge, holds there and decays after.
TEST_F(SoundEventsTest, ClatterSwellsOverPointsAndDecays) {
  Start();
  TrainClip(1, TRAIN_CLIP_TRACK, CLIP_LOOP, 40);
  GridCell(0, 0).elementKind = EK_CROSSING_SHARED;
  ASSERT_EQ(StartTrackSwell(1), 1);
  EXPECT_EQ(StartTrackSwell(1), 0);  // already swelling
  std::vector<int> rising;
  for (int i = 0; i < 8; ++i) {
    UpdateTrainSounds();
    rising.push_back(Volume(TrainClipId(1, TRAIN_CLIP_TRACK)));
  }
  EXPECT_EQ(rising, (std::vector<int>{40, 60, 80, 100, 120, 140, 160, 180}));
  for (int i = 0; i < 5; ++i) UpdateTrainSounds();
  EXPECT_EQ(Volume(TrainClipId(1, TRAIN_CLIP_TRACK)), 180);  // held on the points
  GridCell(0, 0).elementKind = EK_TRACK;
  UpdateTrainSounds();
  EXPECT_EQ(Volume(TrainClipId(1, TRAIN_CLIP_TRACK)), 40 * 79 / 16);
  int calls = 1;
  while (TrainSoundTable[1].fadeState != FADE_NONE && calls < 100) {
    UpdateTrainSounds();
    ++calls;
  }
  EXPECT_EQ(calls, 63);
  EXPECT_EQ(Volume(TrainClipId(1, TRAIN_CLIP_TRACK)), 40);
  // Inside a tunnel fade no swell starts.
  EnterTunnelSound(1);
  EXPECT_EQ(StartTrackSwell(1), 0);
}

// A busy event engine drops the calls; a bell switched off meanwhile still stops.
TEST_F(SoundEventsTest, BusyAndGuard) {
  Start();
  TrainClip(1, TRAIN_CLIP_HORN, CLIP_STOPPED, 100);
  TrainClip(1, TRAIN_CLIP_TRACK, CLIP_STOPPED, 100);
  Sound("bell.wav", 500, 100);
  Ini(WorkIniPath, "[AUDIO]\r\nLC4CLIP=bell.wav\r\n");
  ASSERT_EQ(SetCrossingBell(4, 1), 1);
  ASSERT_EQ(State(CrossingBellClipId(4)), CLIP_LOOP);

  SoundEventBusy = TRUE;
  EXPECT_EQ(SoundHorn(1, 0), 0);
  EXPECT_EQ(TrainTrackSound(1), 0);
  EXPECT_EQ(UpdateTrainSounds(), 0);
  EXPECT_EQ(SoundBrake(1), 0);
  EXPECT_EQ(State(TrainClipId(1, TRAIN_CLIP_HORN)), CLIP_STOPPED);
  EXPECT_EQ(SetCrossingBell(4, 0), 0);  // kept for the event that holds the flag
  EXPECT_EQ(State(CrossingBellClipId(4)), CLIP_LOOP);
  SoundEventBusy = FALSE;  // as that event leaves, it applies the change
  ASSERT_EQ(TrainTrackSound(1), 1);
  EXPECT_EQ(State(CrossingBellClipId(4)), CLIP_ONCE);
  EXPECT_EQ(State(TrainClipId(1, TRAIN_CLIP_TRACK)), CLIP_ONCE);

  // Without the run with sound nothing starts, but a bell still stops.
  SetCrossingBell(4, 1);
  TrainSoundsActive = FALSE;
  EXPECT_EQ(SoundHorn(1, 0), 0);
  EXPECT_EQ(SetCrossingBell(4, 1), 0);
  EXPECT_EQ(SetCrossingBell(4, 0), 1);
  EXPECT_EQ(State(CrossingBellClipId(4)), CLIP_ONCE);
}

// A bell switched off on the user-interface thread while the timer thread
// runs the train sounds stops every time.
TEST_F(SoundEventsTest, BellOffFromAnotherThreadIsNeverLost) {
  Start();
  TrainClip(1, TRAIN_CLIP_RUN, CLIP_LOOP, 100);
  Sound("bell.wav", 500, 100);
  Ini(WorkIniPath, "[AUDIO]\r\nLC4CLIP=bell.wav\r\n");
  int lost = 0;
  for (int round = 0; round < 100; ++round) {
    ASSERT_EQ(SetCrossingBell(4, 1), 1);
    std::atomic<bool> done{false};
    std::thread timer([&done] {
      for (int i = 0; i < 2000 && !done; ++i) UpdateTrainSounds();
    });
    // Switched off while an update holds the busy flag, most rounds.
    for (int spin = 0; spin < 1000000 && !SoundEventBusy; ++spin) std::this_thread::yield();
    SetCrossingBell(4, 0);
    done = true;
    timer.join();
    lost += State(CrossingBellClipId(4)) == CLIP_LOOP;
  }
  EXPECT_EQ(lost, 0);
}

TEST_F(SoundEventsTest, HornsLoadedOnFirstUse) {
  Sound("h.wav", 700, 300);
  Ini(WorkIniPath, "[AUDIO]\r\nHORN9CLIP=h.wav\r\nHORN9CLIP_VOL=77\r\n[TRAIN1]\r\nTR_HORN_CLIP=h.wav\r\n");
  GridCell(30, 1).elementKind = EK_HORN;
  GridCell(30, 1).label = 9;
  Start();
  ASSERT_EQ(SoundHorn(0, 9), 1);
  EXPECT_EQ(State(9), CLIP_ONCE);
  EXPECT_EQ(Volume(9), 77);
  EXPECT_EQ(AudioPlayer.ClipTable[AudioPlayer.FindClip(9)].pan, 194);  // its cell's column
  EXPECT_EQ(AudioPlayer.ClipTable[AudioPlayer.FindClip(9)].count, 300u - 0);
  ASSERT_EQ(SoundHorn(1, 0), 1);
  EXPECT_EQ(State(TrainClipId(1, TRAIN_CLIP_HORN)), CLIP_ONCE);
  // A train whose sounds are off stops its horn; a missing file is not
  // looked for again until the next full load.
  TrainTable[1].cmdFlags = 0;
  SoundHorn(1, 0);
  EXPECT_EQ(State(TrainClipId(1, TRAIN_CLIP_HORN)), CLIP_STOPPED);
  EXPECT_EQ(SoundHorn(0, 10), 0);
  Ini(WorkIniPath, "[AUDIO]\r\nHORN10CLIP=h.wav\r\n");
  EXPECT_EQ(SoundHorn(0, 10), 0);
  ForgetFailedSounds();
  EXPECT_EQ(SoundHorn(0, 10), 1);
}

// An external-event horn sounds while its detector is active: 500 ms without
// a train, SYNCTIMEOUT / 2 with one.
TEST_F(SoundEventsTest, ExternalEventHornFollowsItsDetector) {
  Sound("e.wav", 700, 300);
  Ini(WorkIniPath, "[AUDIO]\r\nHORN_EXT5CLIP=e.wav\r\n");
  GridCell(3, 3).elementType = ET_HORN_EXTERNAL;
  GridCell(3, 3).label = 5;
  Start();
  AudioLoader.LoadAllSounds();
  int id = EventHornClipId(5);
  ASSERT_EQ(State(id), CLIP_STOPPED);
  plat::test::clock_manual(5000000);
  DetectorEntry& d = DetectorTable[4];
  EXPECT_EQ(UpdateDetectorSounds(), 0);  // no connection
  ConnectionActive = TRUE;
  struct Row {
    BYTE train;
    DWORD age;
    bool sounds;
  } rows[] = {{0, 100, true}, {0, 500, true}, {0, 501, false}, {3, 9000, true}, {3, 10001, false}};
  for (const Row& r : rows) {
    AudioPlayer.StopClip(id, 1);
    d.active = 1;
    d.train = r.train;
    d.eventTime = 5000000 - r.age;
    ASSERT_EQ(UpdateDetectorSounds(), 1);
    EXPECT_EQ(State(id), r.sounds ? CLIP_ONCE : CLIP_STOPPED) << r.age;
    EXPECT_EQ(d.active, r.sounds ? 1 : 0) << r.age;
  }
  plat::test::clock_real();
  AudioPlayer.StopClip(id, 1);
  EXPECT_EQ(TriggerDetectorSound(5), 1);
  EXPECT_EQ(State(id), CLIP_ONCE);
  EXPECT_EQ(TriggerDetectorSound(133), 0);  // no such horn
}

TEST_F(SoundEventsTest, AskDefaultSoundsAndRunModulation) {
  ResourceInstance = GetModuleHandleA(nullptr);
  Ini(WorkIniPath, "[TRAIN1]\r\nTR_AUDIO_EFFECT=0\r\nTR_RUN_MODUL=-20\r\n[TRAIN2]\r\nTR_RUN_MODUL=45\r\n");
  plat::test::clear_message_boxes();
  EXPECT_EQ(AskDefaultSounds(1), IDNO);
  EXPECT_TRUE(plat::test::message_boxes().empty());
  plat::test::queue_message_box_answers({IDYES, IDNO});
  EXPECT_EQ(AskDefaultSounds(2), IDYES);
  EXPECT_EQ(AskDefaultSounds(2), IDNO);
  auto boxes = plat::test::message_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Do you want the default sounds ?");
  SetRunModulation(1, -1);
  SetRunModulation(2, -1);
  SetRunModulation(3, 70);
  EXPECT_EQ(TrainSoundTable[1].runModulation, 0);
  EXPECT_EQ(TrainSoundTable[2].runModulation, 45);
  EXPECT_EQ(TrainSoundTable[3].runModulation, 70);
  ResourceInstance = nullptr;
}

}  // namespace
