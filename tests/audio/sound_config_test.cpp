/*
 * Checks how sounds get from disk and the two configuration files into the player's clip table:
 * finding the folder, loading single clips, reading and writing the default table, then loading a
 * whole layout. The fixture tests run on a scratch folder with generated WAV files, yet they act
 * on the global loader, player and tables, so each relies on the fixture's reset before and after
 * it. The last two tests use the real source tree without that fixture and reset the globals they
 * touch themselves.
 */
#include "audio/sound_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_play.h"
#include "audio/audio_wav.h"
#include "audio/sound_events.h"
#include "model/config.h"
#include "model/tables.h"
#include "model/trains.h"
#include "sound_fixture.h"

namespace fs = std::filesystem;
using namespace sound_test;

namespace {

// A program folder two levels below the folder that holds "Audio", and the
// two configuration files.
class SoundConfigTest : public SoundFolderTest {
 protected:
  SoundConfigTest() : SoundFolderTest("A/B/prog", "A/Audio") {}
  // Looks the id up afresh on each call and gives null when no slot has it, which the tests use to
  // show that a sound was not loaded. The pointer leads into the player's own table, so don't keep
  // it across a call that loads or frees clips.
  static const ClipSlot* Clip(int id) {
    int i = AudioPlayer.FindClip(id);
    return i < 0 ? nullptr : &AudioPlayer.ClipTable[i];
  }
};

TEST_F(SoundConfigTest, AudioFolderAndFilesAreFoundUpward) {
  ASSERT_EQ(AudioLoader.FindAudioFolder(), 1);
  EXPECT_EQ(std::string(AudioFolder), (root / "A").string() + "\\Audio");  // the layer reads "\\" as "/"
  Sound("TrackDefault.wav");
  ClipSlot r{};
  r.id = 7;
  r.pan = 90;
  EXPECT_GE(AudioLoader.LoadAudioClip("TrackDefault.wav", &r, 300, 0), 0);
  ASSERT_NE(Clip(7), nullptr);
  EXPECT_EQ(Clip(7)->count, 200u);
  // The volume asked for was 300; it is limited to 255.
  EXPECT_EQ(Clip(7)->volume, 255);
  EXPECT_EQ(Clip(7)->pan, 90);

  // Names that would lead out of the folder are refused.
  for (const char* name : {"../Audio/TrackDefault.wav", "sub\\TrackDefault.wav", "/etc/passwd", "C:x.wav", ""})
    EXPECT_EQ(AudioLoader.LoadAudioClip(name, &r, 255, 0), -1) << name;
  EXPECT_EQ(AudioLoader.LoadAudioClip("Missing.wav", &r, 255, 0), -1);

  // The scratch tree now has no "Audio" folder above the program, so the search has to fail and
  // also clear the path that the first search stored.
  fs::rename(audio, root / "A" / "Sounds");
  EXPECT_EQ(AudioLoader.FindAudioFolder(), 0);
  EXPECT_STREQ(AudioFolder, "");
}

// A clip already loaded keeps its samples; the new ones are freed (the leak
// checker sees it), and the id stays in one slot.
TEST_F(SoundConfigTest, LoadingAnIdTwiceKeepsTheFirstClip) {
  Sound("a.wav", 1000, 100);
  Sound("b.wav", 2000, 300);
  ClipSlot r{};
  r.id = 12;
  int first = AudioLoader.LoadAudioClip("a.wav", &r, 255, 0);
  ASSERT_GE(first, 0);
  // Returning the first slot's index is the sign of a duplicate. The lengths differ, 100 against
  // 300 samples, so the count below tells which file's samples stayed.
  EXPECT_EQ(AudioLoader.LoadAudioClip("b.wav", &r, 10, 0), first);
  EXPECT_EQ(AudioPlayer.ClipCount, 1);
  EXPECT_EQ(Clip(12)->count, 100u);
  // The same slot record served both calls, so null here means it no longer points at the samples
  // of the second file.
  EXPECT_EQ(r.samples, nullptr);
}

TEST_F(SoundConfigTest, DefaultsAreWrittenToTheMasterFileWhenMissing) {
  // The fixture's master file holds just an empty [PARAMETERS] section, so every default key is
  // missing at this point.
  AudioLoader.AudioDefaults(0);
  std::string master;
  {
    std::vector<BYTE> b = ReadBytes(MainIniPath);
    master.assign(b.begin(), b.end());
  }
  size_t at = master.find("[AUDIO]");
  ASSERT_NE(at, std::string::npos);
  // All 55 keys, in order.
  std::vector<std::string> keys;
  for (const char* type : {"Steam", "Diesel", "RailCar", "Electric", "Tgv"}) {
    for (const char* clip : {"Idle", "Run", "Brake", "Horn", "Track"}) {
      keys.push_back(std::string(type) + clip + "DefFile=");
      keys.push_back(std::string(type) + clip + "DefVol=");
    }
    keys.push_back(std::string(type) + "DefMode=");
  }
  // Five types, each with five clips of two keys and one mode key: 5 x (5 x 2 + 1) = 55.
  ASSERT_EQ(keys.size(), 55u);
  for (const std::string& k : keys) {
    // The leading line break ties the match to the start of a line, and searching on from the
    // previous key makes a key that is out of order fail.
    size_t next = master.find("\n" + k, at);
    ASSERT_NE(next, std::string::npos) << k;
    at = next + 1;
  }
  // Exact lines with their CR LF ends. A default without a sound is still written, with an empty
  // file name and volume 0.
  for (const char* line : {"SteamIdleDefFile=SteamIdleDefault.wav\r\n", "SteamRunDefVol=140\r\n",
                           "RailCarBrakeDefFile=\r\n", "RailCarBrakeDefVol=0\r\n", "ElectricIdleDefFile=\r\n",
                           "TgvDefMode=100\r\n", "DieselHornDefFile=HonkLongDefault.mp3\r\n"})
    EXPECT_NE(master.find(line), std::string::npos) << line;
}

TEST_F(SoundConfigTest, DefaultsReadWorkingFileFirstAndAreLimited) {
  // DieselRunDefFile is in both files and the working one wins; DieselIdleDefFile is only in the
  // master and is taken from there. The electric horn is in neither and keeps its built-in name.
  // Volumes are held to 0..255 (300 gives 255, -5 gives 0) and the mode to at most 100.
  Ini(MainIniPath, "[AUDIO]\r\nSteamIdleDefVol=300\r\nTgvDefMode=150\r\nDieselRunDefFile=Master.wav\r\n"
                   "DieselIdleDefFile=MasterIdle.wav\r\n");
  Ini(WorkIniPath, "[AUDIO]\r\nDieselRunDefFile=Working.wav\r\nSteamRunDefVol=-5\r\n");
  AudioLoader.AudioDefaults(0);
  EXPECT_EQ(DefaultSoundTable[SOUND_STEAM].clip[TRAIN_CLIP_IDLE].volume, 255);
  EXPECT_EQ(DefaultSoundTable[SOUND_STEAM].clip[TRAIN_CLIP_RUN].volume, 0);
  EXPECT_EQ(DefaultSoundTable[SOUND_TGV].mode, 100);
  EXPECT_STREQ(DefaultSoundTable[SOUND_DIESEL].clip[TRAIN_CLIP_RUN].file, "Working.wav");
  EXPECT_STREQ(DefaultSoundTable[SOUND_DIESEL].clip[TRAIN_CLIP_IDLE].file, "MasterIdle.wav");
  EXPECT_STREQ(DefaultSoundTable[SOUND_ELECTRIC].clip[TRAIN_CLIP_HORN].file, "HonkDefault.mp3");
  EXPECT_EQ(SoundTypeOfCar(CAR_RAILCAR), SOUND_RAILCAR);
  EXPECT_EQ(SoundTypeOfCar(CAR_ELECTRIC), SOUND_ELECTRIC);
  EXPECT_EQ(SoundTypeOfCar(CAR_TGVLOC), SOUND_TGV);
}

TEST_F(SoundConfigTest, LoadAllSoundsLoadsLayoutAndPlacedTrainSounds) {
  for (const char* n : {"bell.wav", "horn.wav", "ext.wav", "idle.wav", "brake.wav", "horn2.wav", "track.wav"})
    Sound(n);
  // A level crossing 3 over two cells, a sound generator 5 and an external
  // event horn 5.
  for (int y : {4, 5}) {
    // Both cells carry the same address, so they share one bell clip, which takes its pan from a
    // single column.
    GridCell(10, y).elementType = ET_LEVEL_CROSSING;
    GridCell(10, y).elementKind = EK_LEVEL_CROSSING;
    GridCell(10, y).secondAddress = 3;
  }
  GridCell(20, 2).elementType = ET_HORN;
  GridCell(20, 2).elementKind = EK_HORN;
  GridCell(20, 2).label = 5;
  GridCell(39, 7).elementType = ET_HORN_EXTERNAL;
  // The same number as the sound generator on purpose: the generator's clip id is the label
  // itself, the external horn's comes from EventHornClipId, so the two must not collide.
  GridCell(39, 7).label = 5;
  // gone.wav is never created, so the run clip has to stay absent without stopping the clips after
  // it. Train 3 has a valid file but is not placed.
  Ini(WorkIniPath,
      "[AUDIO]\r\nLC3CLIP=bell.wav\r\nLC3CLIP_VOL=120\r\nHORN5CLIP=horn.wav\r\nHORN_EXT5CLIP=ext.wav\r\n"
      "[TRAIN2]\r\nTR_IDLE_CLIP=idle.wav\r\nTR_RUN_CLIP=gone.wav\r\nTR_BRAKE_CLIP=brake.wav\r\n"
      "TR_HORN_CLIP=horn2.wav\r\nTR_HORN_CLIP_VOL=999\r\nTR_TRACK_CLIP=track.wav\r\nTR_RUN_MODUL=150\r\n"
      "[TRAIN3]\r\nTR_IDLE_CLIP=idle.wav\r\n");
  TrainTable[2].placed = 1;
  AudioLoader.LoadAllSounds();

  const ClipSlot* bell = Clip(CrossingBellClipId(3));
  ASSERT_NE(bell, nullptr);
  EXPECT_EQ(bell->volume, 120);
  EXPECT_EQ(bell->pan, 64);  // trunc(10 x 259.9 / 40), the first cell's column
  EXPECT_EQ(bell->state, CLIP_STOPPED);
  ASSERT_NE(Clip(5), nullptr);
  EXPECT_EQ(Clip(5)->pan, 129);  // trunc(20 x 259.9 / 40)
  ASSERT_NE(Clip(EventHornClipId(5)), nullptr);
  EXPECT_EQ(Clip(EventHornClipId(5))->pan, 253);
  for (int kind : {TRAIN_CLIP_IDLE, TRAIN_CLIP_BRAKE, TRAIN_CLIP_HORN, TRAIN_CLIP_TRACK})
    EXPECT_NE(Clip(TrainClipId(2, kind)), nullptr) << kind;
  EXPECT_EQ(Clip(TrainClipId(2, TRAIN_CLIP_RUN)), nullptr);
  EXPECT_EQ(Clip(TrainClipId(2, TRAIN_CLIP_HORN))->volume, 255);
  EXPECT_EQ(Clip(TrainClipId(3, TRAIN_CLIP_IDLE)), nullptr);  // not placed
  EXPECT_EQ(TrainSoundTable[2].runModulation, 100);
  // One bell, one generator horn, one external horn and four clips of train 2. The second crossing
  // cell, the missing run clip and train 3 add nothing.
  EXPECT_EQ(AudioPlayer.ClipCount, 7);
  // The defaults were read (and written) on the way.
  EXPECT_NE(ReadBytes(MainIniPath).size(), 0u);
}

// Every sound the built-in defaults name, and the layout sounds, are in the
// program's "Audio" folder and decode.
TEST(ShippedSoundsTest, EveryDefaultSoundDecodes) {
  ResetSoundConfig();
  std::vector<std::string> names = {"Bell.wav", "Chime.mp3", "GuardWhistle.wav"};
  for (const DefaultSoundRow& row : DefaultSoundTable)
    for (const DefaultSound& d : row.clip)
      if (*d.file) names.push_back(d.file);
  // Five types with five clips make 25 entries, of which the rail car's brake and the electric
  // idle sound are empty. A name used twice counts twice, so a change to the built-in table
  // changes this number.
  ASSERT_EQ(names.size(), 3u + 23u);
  for (const std::string& n : names) {
    CAudioWav w;
    ClipSlot r{};
    EXPECT_EQ(w.PrepareClip((fs::path(KOLV_SOURCE_DIR) / "Audio" / n).c_str(), &r, 0), 1) << n;
    EXPECT_GT(r.count, 10000u) << n;
    // No player slot took these samples over, so the test frees them.
    std::free(r.samples);
  }
}

// The program started from a build folder inside the source tree, as `make
// run` starts it, finds these sounds.
TEST(ShippedSoundsTest, FoundFromTheBuildFolder) {
  std::string source = fs::weakly_canonical(KOLV_SOURCE_DIR).string();
  std::string bin = fs::weakly_canonical(fs::path(KOLV_BINARY_DIR) / "bin").string();
  // The added slash keeps a sibling folder that merely begins with the same name, such as
  // "src-build" next to "src", from counting as inside. Skipping here comes before any global is
  // changed.
  if (bin.rfind(source + "/", 0) != 0) GTEST_SKIP() << "build folder outside the source tree";
  snprintf(ProgramDir, PathSize, "%s", bin.c_str());
  ASSERT_EQ(AudioLoader.FindAudioFolder(), 1);
  std::string found = AudioFolder;
  std::replace(found.begin(), found.end(), '\\', '/');
  EXPECT_EQ(fs::weakly_canonical(found), fs::path(source) / "Audio");
  // No fixture cleans up here, so the program folder and the audio folder found from it are
  // cleared for the tests that follow.
  ProgramDir[0] = 0;
  ResetSoundConfig();
}

}  // namespace
