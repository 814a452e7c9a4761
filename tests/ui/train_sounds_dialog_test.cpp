// The train sounds dialog: the sounds chosen, their keys, the clips in the
// audio engine and the one preview.
#include "ui/train_sounds_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio/audio_play.h"
#include "audio/audio_wav.h"
#include "audio/sound_config.h"
#include "audio/sound_events.h"
#include "engine/trains.h"
#include "model/config.h"
#include "resources/ids.h"
#include "test/testapi.h"
#include "train_dialogs_fixture.h"
#include "ui/crossing_dialogs.h"
#include "ui/startup.h"

namespace {

namespace fs = std::filesystem;
namespace pt = plat::test;
using namespace traintest;

// A short 16-bit mono sound at 44100 Hz.
void WriteWav(const fs::path& p, int samples = 400) {
  std::vector<char> b;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; i++) b.push_back(char((v >> (8 * i)) & 0xFF));
  };
  const uint32_t data = uint32_t(samples) * 2;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put(36 + data, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4), put(1, 2), put(1, 2), put(44100, 4), put(88200, 4), put(2, 2), put(16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put(data, 4);
  for (int i = 0; i < samples; i++) put(uint32_t(i * 37 % 2000), 2);
  std::ofstream(p, std::ios::binary).write(b.data(), std::streamsize(b.size()));
}

std::string Key(const char* key) {
  char text[64];
  GetPrivateProfileStringA("TRAIN2", key, "<none>", text, sizeof text, WorkIniPath);
  return text;
}

int Slider(HWND dlg, int id) { return int(SendDlgItemMessageA(dlg, id, TBM_GETPOS, 0, 0)); }
void Slide(HWND dlg, int id, int v) {
  SendDlgItemMessageA(dlg, id, TBM_SETPOS, TRUE, v);
  SendMessageA(dlg, id == TS_MODULATION ? WM_VSCROLL : WM_HSCROLL, SB_THUMBPOSITION,
               reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
  pt::pump_dialog(dlg);
}
int Preload(const char* name, int id, int volume) {
  ClipSlot record{};
  record.id = id;
  return AudioLoader.LoadAudioClip(name, &record, volume, 0);
}
bool Loaded(int id) { return AudioPlayer.FindClip(id) >= 0; }
int Volume(int id) {
  int slot = AudioPlayer.FindClip(id);
  return slot < 0 ? -1 : AudioPlayer.ClipTable[slot].volume;
}

class TrainSoundsTest : public TrainDialogsTest {
 protected:
  void SetUp() override {
    TrainDialogsTest::SetUp();
    fs::path prog = root_ / "prog";
    fs::create_directories(prog / "Audio");
    for (const char* f : {"idle.wav", "run.wav", "brake.wav", "horn.wav", "track.wav", "other.wav"})
      WriteWav(prog / "Audio" / f);
    strcpy(ProgramDir, prog.string().c_str());
    ResetSoundConfig();
    ASSERT_TRUE(AudioLoader.FindAudioFolder());
    DefaultSoundRow& diesel = DefaultSoundTable[SOUND_DIESEL];
    const char* files[5] = {"idle.wav", "run.wav", "brake.wav", "horn.wav", "track.wav"};
    for (int k = 0; k < 5; k++) {
      strcpy(diesel.clip[k].file, files[k]);
      diesel.clip[k].volume = BYTE(100 + k);
    }
    diesel.mode = 40;
    AudioPlayer.FreeAllClips();
    AudioEnabled = TRUE;
    SoundPreviewActive = FALSE;
    DefineTrain(2, "TYPE=DIESEL\r\nID=2\r\n");
  }
  void TearDown() override {
    AudioPlayer.FreeAllClips();
    AudioEnabled = FALSE;
    SoundPreviewActive = FALSE;
    ProgramDir[0] = 0;
    ResetSoundConfig();
    TrainDialogsTest::TearDown();
  }
  void Run(std::function<void(HWND)> script) {
    pt::set_dialog_script([&](const pt::DialogShown& d) { script(d.dlg); });
    TrainSounds(MainWindow, 2);
    pt::set_dialog_script(nullptr);
  }
  void Keys(const char* text) {
    WritePrivateProfileStringA("TRAIN2", nullptr, nullptr, WorkIniPath);
    DefineTrain(2, text);
  }
};

TEST_F(TrainSoundsTest, AFirstOpeningOffersTheDefaultsOfTheLocomotiveType) {
  pt::queue_message_box_answers({IDYES});
  std::string name;
  int volume = 0, modulation = 0;
  bool activated = false;
  Run([&](HWND dlg) {
    pt::pump_dialog(dlg);  // the posted defaults and their two updates
    name = ItemText(dlg, TS_HORN_NAME);
    volume = Slider(dlg, TS_RUN_VOLUME);
    modulation = Slider(dlg, TS_MODULATION);
    activated = IsDlgButtonChecked(dlg, TS_ACTIVATION) == BST_CHECKED;
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, TS_IDLE_NAME)));
    Screenshot(dlg, "dialog_TRAINSOUNDS_en.bmp");
    pt::press_button(dlg, IDOK);
  });
  auto boxes = pt::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Do you want the default sounds ?");
  EXPECT_EQ(name, "horn.wav");
  EXPECT_EQ(volume, 101);
  EXPECT_EQ(modulation, 40);
  EXPECT_TRUE(activated);
  EXPECT_EQ(Key("TR_AUDIO_EFFECT"), "1");
  EXPECT_EQ(Key("TR_IDLE_CLIP"), "idle.wav");
  EXPECT_EQ(Key("TR_TRACK_CLIP"), "track.wav");
  EXPECT_EQ(Key("TR_BRAKE_CLIP_VOL"), "102");
  EXPECT_EQ(Key("TR_RUN_MODUL"), "40");
  EXPECT_TRUE(TrainTable[2].cmdFlags & CMD_SOUNDS_ON);
  EXPECT_EQ(TrainSoundTable[2].runModulation, 40);
  // The names changed since the opening: their clips go, to come back with the layout's sounds.
  EXPECT_FALSE(Loaded(TrainClipId(2, TRAIN_CLIP_IDLE)));
}

TEST_F(TrainSoundsTest, ReadValuesAreHeldAndSoundsOffDisableTheirControls) {
  Keys("TYPE=DIESEL\r\nID=2\r\nTR_AUDIO_EFFECT=0\r\nTR_RUN_CLIP=run.wav\r\nTR_RUN_CLIP_VOL=300\r\n"
       "TR_RUN_MODUL=150\r\nTR_TRACK_CLIP=track.wav\r\n");
  struct Shown {
    int run, idle, track, modulation;
    std::vector<bool> enabled;
  } shown;
  Run([&](HWND dlg) {
    shown = {Slider(dlg, TS_RUN_VOLUME), Slider(dlg, TS_IDLE_VOLUME), Slider(dlg, TS_TRACK_VOLUME),
             Slider(dlg, TS_MODULATION), {}};
    for (int id : {TS_RUN_NAME, TS_RUN_SELECT, TS_RUN_VOLUME, TS_MODULATION, TS_TRACK_VOLUME, TS_RUN_TEST, TS_DEFAULTS})
      shown.enabled.push_back(IsWindowEnabled(GetDlgItem(dlg, id)));
    CheckDlgButton(dlg, TS_ACTIVATION, BST_CHECKED);
    SendMessageA(dlg, WM_COMMAND, TS_ACTIVATION, 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, TS_RUN_NAME)));
    EXPECT_TRUE(TrainTable[2].cmdFlags & CMD_SOUNDS_ON);
    pt::press_button(dlg, IDCANCEL);
  });
  EXPECT_TRUE(pt::message_boxes().empty());  // set once: no question
  EXPECT_EQ(shown.run, 255);
  EXPECT_EQ(shown.idle, 0);  // no file, no volume
  EXPECT_EQ(shown.track, 255);
  EXPECT_EQ(shown.modulation, 100);
  EXPECT_EQ(shown.enabled, (std::vector<bool>{false, false, false, false, true, true, true}));
  EXPECT_FALSE(TrainTable[2].cmdFlags & CMD_SOUNDS_ON);  // Cancel puts it back
}

TEST_F(TrainSoundsTest, AClearedNameLosesBothKeysAndItsClip) {
  Keys("TYPE=DIESEL\r\nID=2\r\nTR_AUDIO_EFFECT=1\r\nTR_HORN_CLIP=horn.wav\r\nTR_HORN_CLIP_VOL=90\r\n"
       "TR_IDLE_CLIP=idle.wav\r\nTR_IDLE_CLIP_VOL=80\r\n");
  ASSERT_GE(Preload("horn.wav", TrainClipId(2, TRAIN_CLIP_HORN), 90), 0);
  ASSERT_TRUE(Loaded(TrainClipId(2, TRAIN_CLIP_HORN)));
  ASSERT_GE(Preload("idle.wav", TrainClipId(2, TRAIN_CLIP_IDLE), 80), 0);
  pt::queue_message_box_answers({IDOK});
  Run([&](HWND dlg) {
    SetDlgItemTextA(dlg, TS_HORN_NAME, "");
    Slide(dlg, TS_IDLE_VOLUME, 20);  // live on its clip
    EXPECT_EQ(Volume(TrainClipId(2, TRAIN_CLIP_IDLE)), 20);
    SetDlgItemTextA(dlg, TS_BRAKE_NAME, "missing.wav");
    pt::press_button(dlg, IDOK);
  });
  EXPECT_EQ(Key("TR_HORN_CLIP"), "<none>");
  EXPECT_EQ(Key("TR_HORN_CLIP_VOL"), "<none>");
  EXPECT_FALSE(Loaded(TrainClipId(2, TRAIN_CLIP_HORN)));
  EXPECT_EQ(Key("TR_IDLE_CLIP_VOL"), "20");
  // A file outside the sounds folder is warned about and written all the same.
  auto boxes = pt::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "missing.wav : File not found !");
  EXPECT_EQ(boxes[0].caption, "Warning");
  EXPECT_EQ(Key("TR_BRAKE_CLIP"), "missing.wav");
}

TEST_F(TrainSoundsTest, OnlyOnePreviewPlaysAndEveryOtherControlWaits) {
  Keys("TYPE=DIESEL\r\nID=2\r\nTR_AUDIO_EFFECT=1\r\nTR_IDLE_CLIP=idle.wav\r\nTR_RUN_CLIP=run.wav\r\n");
  Run([&](HWND dlg) {
    pt::press_button(dlg, TS_IDLE_TEST);
    EXPECT_EQ(ItemText(dlg, TS_IDLE_TEST), "&Stop");
    EXPECT_TRUE(SoundPreviewActive);
    int slot = AudioPlayer.FindClip(TEST_CLIP_ID);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(AudioPlayer.ClipTable[slot].state, CLIP_LOOP);
    for (int id : {TS_RUN_TEST, TS_RUN_NAME, TS_IDLE_VOLUME, TS_DEFAULTS, IDOK, IDCANCEL})
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, id))) << id;
    SendMessageA(dlg, WM_COMMAND, TS_RUN_TEST, 0);  // nothing while one plays
    EXPECT_EQ(ItemText(dlg, TS_RUN_TEST), "&Test");
    pt::press_button(dlg, TS_IDLE_TEST);
    EXPECT_EQ(ItemText(dlg, TS_IDLE_TEST), "&Test");
    EXPECT_FALSE(SoundPreviewActive);
    EXPECT_FALSE(Loaded(TEST_CLIP_ID));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, TS_RUN_TEST)));
    pt::press_button(dlg, TS_RUN_TEST);
    EXPECT_TRUE(SoundPreviewActive);
    SendMessageA(dlg, WM_COMMAND, CMD_DLG_VALIDATE, 0);  // closing ends a preview
  });
  EXPECT_FALSE(SoundPreviewActive);
  EXPECT_FALSE(Loaded(TEST_CLIP_ID));
}

TEST_F(TrainSoundsTest, APreviewWithSoundOffAndNoLeavesNothingLoaded) {
  Keys("TYPE=DIESEL\r\nID=2\r\nTR_AUDIO_EFFECT=1\r\nTR_IDLE_CLIP=idle.wav\r\n");
  AudioEnabled = FALSE;
  pt::queue_message_box_answers({IDNO, IDOK});
  Run([&](HWND dlg) {
    pt::press_button(dlg, TS_IDLE_TEST);
    EXPECT_FALSE(Loaded(TEST_CLIP_ID));
    EXPECT_FALSE(SoundPreviewActive);
    EXPECT_EQ(ItemText(dlg, TS_IDLE_TEST), "&Test");
    SetDlgItemTextA(dlg, TS_IDLE_NAME, "nothing.wav");
    pt::press_button(dlg, TS_IDLE_TEST);
    pt::press_button(dlg, IDCANCEL);
  });
  auto boxes = pt::message_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Do you want to activate the Audio Effects ?");
  EXPECT_EQ(boxes[1].text, "Error while opening File nothing.wav");
}

TEST_F(TrainSoundsTest, CancelAfterTheDefaultsPutsEverythingBackAndWritesNothing) {
  Keys("TYPE=DIESEL\r\nID=2\r\nTR_AUDIO_EFFECT=1\r\nTR_IDLE_CLIP=other.wav\r\nTR_IDLE_CLIP_VOL=70\r\n"
       "TR_RUN_MODUL=10\r\n");
  ASSERT_GE(Preload("other.wav", TrainClipId(2, TRAIN_CLIP_IDLE), 70), 0);
  const std::string before = ReadAll(WorkIniPath);
  Run([&](HWND dlg) {
    pt::press_button(dlg, TS_DEFAULTS);
    pt::pump_dialog(dlg);
    EXPECT_EQ(ItemText(dlg, TS_IDLE_NAME), "idle.wav");
    EXPECT_TRUE(Loaded(TrainClipId(2, TRAIN_CLIP_RUN)));
    EXPECT_EQ(Volume(TrainClipId(2, TRAIN_CLIP_RUN)), 101);
    EXPECT_EQ(TrainSoundTable[2].runModulation, 40);
    pt::press_button(dlg, IDCANCEL);
  });
  EXPECT_EQ(ReadAll(WorkIniPath), before);
  for (int k = 0; k < 5; k++) EXPECT_FALSE(Loaded(TrainClipId(2, k))) << k;
  EXPECT_EQ(TrainSoundTable[2].runModulation, 10);
}

TEST_F(TrainSoundsTest, TheFrenchLibraryHasTheDialog) {
  Keys("TYPE=DIESEL\r\nID=2\r\nTR_AUDIO_EFFECT=1\r\nTR_IDLE_CLIP=idle.wav\r\n");
  HMODULE french = LoadLibraryA("kolv_fra.dll");
  ASSERT_TRUE(french);
  ResourceInstance = french;
  std::string caption;
  Run([&](HWND dlg) {
    caption = WindowText(dlg);
    Screenshot(dlg, "dialog_TRAINSOUNDS_fr.bmp");
    pt::press_button(dlg, IDCANCEL);
  });
  ResourceInstance = GetModuleHandleA(nullptr);
  FreeLibrary(french);
  EXPECT_EQ(caption, "Sons du train");
}

}  // namespace
