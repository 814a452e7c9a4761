// The level-crossing and sound generator dialogs and their sound preview,
// answered by script: the [AUDIO] keys of the working file, the cells' clips
// loaded, re-volumed and removed, and the preview clip's life.
#include "ui/crossing_dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio/audio_wav.h"
#include "audio/sound_config.h"
#include "edit_dialog_fixture.h"
#include "engine/cell_clicks.h"
#include "engine/crossings.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "resources/ids.h"
#include "test/test_audio.h"
#include "test/testapi.h"

namespace {

namespace fs = std::filesystem;
namespace pt = plat::test;

std::string Key(const char* section, const char* key) {
  char value[300] = {};
  GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, WorkIniPath);
  return value;
}

// A clip of the table: -1 volume when it is not loaded.
struct Clip {
  int volume = -1;
  // Compared before and after an edit to see whether another sound has taken over the clip: the id
  // stays the same when a cell gets a new file, so finding the clip again proves nothing by
  // itself.
  DWORD count = 0;
  int state = -1;
};
// Copies the slot's fields, so a result taken while a dialog is open stays usable after the clip
// has been freed or reloaded. An id without a slot gives the struct's defaults, hence the checks
// for -1.
Clip ClipOf(int id) {
  Clip c;
  const int slot = AudioPlayer.FindClip(id);
  if (slot < 0) return c;
  c.volume = AudioPlayer.ClipTable[slot].volume;
  c.count = AudioPlayer.ClipTable[slot].count;
  c.state = AudioPlayer.ClipTable[slot].state;
  return c;
}

// A slider move as the user makes it: the position, then the notification.
void MoveSlider(HWND dlg, int volume) {
  HWND slider = GetDlgItem(dlg, SND_VOLUME);
  // TBM_SETPOS moves the thumb without telling the parent window, so the dialog would not notice
  // this step alone. The WM_HSCROLL below carries the same volume in its high word and the
  // slider's handle in lParam, as a real drag does.
  SendMessageA(slider, TBM_SETPOS, TRUE, volume);
  SendMessageA(dlg, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, volume), reinterpret_cast<LPARAM>(slider));
}

int SliderOf(HWND dlg) { return int(SendDlgItemMessageA(dlg, SND_VOLUME, TBM_GETPOS, 0, 0)); }

// The sounds "Bell.wav" and "GuardWhistle.wav" in an "Audio" folder beside
// the program's, a working configuration file, and sound off.
class SoundDialogs : public EditDialogTest {
 protected:
  // The order matters: the folders must exist and ProgramDir must be set before FindAudioFolder
  // looks for them, and the working file must be in place before a derived SetUp rewrites it and
  // loads clips from it.
  void SetUp() override {
    EditDialogTest::SetUp();
    // The process id in the name keeps test processes that run side by side out of each other's
    // files.
    root_ = fs::path(testing::TempDir()) / ("sound_dialogs_" + std::to_string(getpid()));
    // Clears what an aborted run with the same process id may have left behind.
    fs::remove_all(root_);
    fs::create_directories(root_ / "prog");
    fs::create_directories(root_ / "Audio");
    for (const char* name : {"Bell.wav", "GuardWhistle.wav"})
      fs::copy_file(fs::path(KOLV_SOURCE_DIR) / "Audio" / name, root_ / "Audio" / name);
    snprintf(ProgramDir, PathSize, "%s", (root_ / "prog").c_str());
    snprintf(WorkIniPath, PathSize, "%s", (root_ / "kolvaloc.ini").c_str());
    Ini("[AUDIO]\r\n");
    AudioLoader.FindAudioFolder();
    TestAudioUseNull();
    AudioEnabled = FALSE;
    // The clip table is a global that outlives a test, so it is emptied at both ends; otherwise a
    // clip of the previous case could satisfy a check here.
    AudioPlayer.FreeAllClips();
    LayoutModified = FALSE;
  }
  void TearDown() override {
    // A test can leave the device open, as the preview test does by answering "Yes" to the
    // question about activating sound.
    if (AudioPlayer.DeviceOpen()) AudioPlayer.AudioOff();
    AudioPlayer.FreeAllClips();
    AudioEnabled = FALSE;
    SoundPreviewActive = FALSE;
    // Empties the global paths, so that later code does not go on using a folder that is about to
    // be deleted.
    ProgramDir[0] = WorkIniPath[0] = AudioFolder[0] = 0;
    TestAudioUseDefault();
    pt::clear_file_dialogs();
    EditDialogTest::TearDown();
    std::error_code ec;
    // The overload with an error code reports a failed deletion instead of throwing out of
    // TearDown.
    fs::remove_all(root_, ec);
  }
  // The fixture anew, for the next case of a table.
  void Again() {
    // Both calls are virtual, so a derived fixture gets its own cells, keys and clips back too,
    // not just the folders made here. Values a test took before the call describe the earlier
    // setup.
    TearDown();
    SetUp();
  }
  void Ini(const std::string& text) {
    // Replaces the whole file, so a derived SetUp drops the bare section written by the base. The
    // temporary stream is closed at the end of this statement, which puts the text on disk before
    // the next call.
    std::ofstream(WorkIniPath, std::ios::binary) << text;
    // With three null arguments the call flushes the profile cache for this file; without it a
    // following read could still be served from the old contents.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, WorkIniPath);
  }
  // The cell's clip as LoadAllSounds loads it.
  static void Load(int id, const char* key) {
    ClipSlot record{};
    record.id = id;
    record.mark1 = record.mark2 = -1.0f;
    // A negative result means the clip was not loaded. ASSERT_GE returns from Load alone, so the
    // calling SetUp carries on after a failure, with the test already marked as failed.
    ASSERT_GE(AudioLoader.LoadClipFromIni("AUDIO", key, &record, 1), 0) << key;
  }
  fs::path root_;
};

// ---- "LCSEDIT" -----------------------------------------------------------------------

class CrossingDialog : public SoundDialogs {
 protected:
  void SetUp() override {
    SoundDialogs::SetUp();
    // A crossing over two cells, number 1, bell "Bell.wav" at 200.
    PutCell(5, 5, ET_LEVEL_CROSSING, 0);
    PutCell(5, 6, ET_LEVEL_CROSSING, 0);
    // 'D' stands for the 400 pulse, as the opening test confirms. The table of the OK test pairs
    // the other choices with 'B' for 200, 'H' for 800 and '@' for steady.
    GridCell(5, 5).commandLetter = GridCell(5, 6).commandLetter = 'D';
    // Gives the crossing its number, which is kept in secondAddress. The value 1 is asserted
    // because the LC1CLIP keys and CrossingBellClipId(1) below depend on it.
    ArrangeLevelCrossings(nullptr);
    ASSERT_EQ(GridCell(5, 5).secondAddress, 1);
    Ini("[AUDIO]\r\nLC1CLIP=Bell.wav\r\nLC1CLIP_VOL=200\r\n");
    Load(CrossingBellClipId(1), "LC1CLIP");
    // The bell before any edit, against which the OK test compares the sample count.
    bell_ = ClipOf(CrossingBellClipId(1));
    FillFrom(5, 5);
    // A value unrelated to the crossing's own fields, set so that the Cancel test can see it
    // survive.
    CellEditBuffer.label = 3;
  }
  Clip bell_;
};

TEST_F(CrossingDialog, OpensWithTheCrossingsAddressPulseAndBell) {
  std::string address, file;
  bool pulse400 = false;
  int slider = 0;
  // The script copies what it needs into locals, since the controls are gone by the time Run
  // returns. It presses no button, so this test looks at the opening state alone.
  Run(LcsEdit, 5, 5, [&](HWND dlg) {
    address = DialogField(dlg, DEV_ADDRESS);
    file = DialogField(dlg, SND_FILE);
    pulse400 = IsDlgButtonChecked(dlg, DEV_PULSE_400) == BST_CHECKED;
    slider = SliderOf(dlg);
  });
  EXPECT_EQ(address, "255");  // no address
  EXPECT_EQ(file, "Bell.wav");
  EXPECT_TRUE(pulse400);
  EXPECT_EQ(slider, 200);
}

TEST_F(CrossingDialog, OkWritesTheAddressAlongTheCrossingAndTheBellKeys) {
  struct Case {
    const char* name;
    const char* address;
    int pulse;
    const char* file;
    int volume;
    WORD storedAddress;
    BYTE letter;
    std::string clipKey, volumeKey;
    bool bellLoaded;
    std::vector<std::string> boxes;
  };
  // An empty file name drops both keys and the clip, even though the slider was set to 200. A name
  // that cannot be found is still stored with its volume 50, but leaves no clip and brings up the
  // warning.
  const Case cases[] = {
      {"same bell, no address", "#", DEV_PULSE_800, "Bell.wav", 200, 65535, 'H', "Bell.wav", "200", true, {}},
      {"new bell", "12", DEV_PULSE_STEADY, "GuardWhistle.wav", 90, 12, '@', "GuardWhistle.wav", "90", true, {}},
      {"no bell", "7", DEV_PULSE_200, "", 200, 7, 'B', "<none>", "<none>", false, {}},
      {"missing file", "7", DEV_PULSE_200, "Nope.wav", 50, 7, 'B', "Nope.wav", "50", false,
       {"File not found ! : Nope.wav"}},
  };
  for (const Case& c : cases) {
    // OK changes the grid, the working file and the clip table, so each row after the first needs
    // a rebuilt fixture. The first uses the one SetUp has just made.
    if (&c != &cases[0]) Again();
    const Outcome o = Run(LcsEdit, 5, 5, [&](HWND dlg) {
      SetDlgItemTextA(dlg, DEV_ADDRESS, c.address);
      pt::press_button(dlg, c.pulse);
      SetDlgItemTextA(dlg, SND_FILE, c.file);
      MoveSlider(dlg, c.volume);
      pt::press_button(dlg, IDOK);
    });
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(o.leftOpen);
    EXPECT_EQ(Boxes(), c.boxes);
    if (!c.boxes.empty()) {
      EXPECT_EQ(pt::message_boxes()[0].caption, "Warning");
    }
    EXPECT_EQ(CellEditBuffer.address, c.storedAddress);
    EXPECT_EQ(CellEditBuffer.commandLetter, c.letter);
    EXPECT_EQ(CellEditBuffer.controlMode, 3);
    // The dialog was opened on row 5 alone; checking row 6 as well shows that OK carries the
    // address and letter through the whole crossing.
    for (int y : {5, 6}) {
      EXPECT_EQ(GridCell(5, y).address, c.storedAddress) << y;
      EXPECT_EQ(GridCell(5, y).commandLetter, c.letter) << y;
    }
    EXPECT_EQ(Key("AUDIO", "LC1CLIP"), c.clipKey);
    EXPECT_EQ(Key("AUDIO", "LC1CLIP_VOL"), c.volumeKey);
    const Clip bell = ClipOf(CrossingBellClipId(1));
    EXPECT_EQ(bell.volume >= 0, c.bellLoaded);
    if (c.bellLoaded) {
      EXPECT_EQ(bell.volume, c.volume);
    }
    if (std::string(c.file) == "GuardWhistle.wav") {
      EXPECT_NE(bell.count, bell_.count);
    }
  }
}

TEST_F(CrossingDialog, CancelPutsBackTheBellsVolumeAndTheAddress) {
  int live = -1;
  Run(LcsEdit, 5, 5, [&](HWND dlg) {
    SetDlgItemTextA(dlg, DEV_ADDRESS, "9");
    MoveSlider(dlg, 40);
    // Read while the dialog is still open, before Cancel can undo it. The table already holds 40
    // here, so Cancel has to put 200 back actively and cannot rely on nothing having been stored.
    live = ClipOf(CrossingBellClipId(1)).volume;
    // Empties the name as well: with OK this would delete the keys, so the check of LC1CLIP below
    // shows that Cancel does not act on the field.
    SetDlgItemTextA(dlg, SND_FILE, "");
    pt::press_button(dlg, IDCANCEL);
  });
  EXPECT_EQ(live, 40);  // the slider goes live to the bell
  EXPECT_EQ(ClipOf(CrossingBellClipId(1)).volume, 200);
  EXPECT_EQ(CellEditBuffer.address, 65535);
  EXPECT_EQ(CellEditBuffer.label, 3u);
  EXPECT_EQ(Key("AUDIO", "LC1CLIP"), "Bell.wav");
  EXPECT_EQ(GridCell(5, 6).address, 65535);
}

// ---- The preview ----------------------------------------------------------------------

TEST_F(CrossingDialog, ThePreviewPlaysOnlyWhileItsButtonSaysStop) {
  struct Seen {
    std::string button;
    BOOL active;
    Clip preview;
  };
  std::vector<Seen> seen;
  auto look = [&](HWND dlg) {
    seen.push_back({DialogField(dlg, SND_TEST), SoundPreviewActive, ClipOf(TEST_CLIP_ID)});
  };
  // One answer for each of the first two presses. Once "Yes" has switched sound on, the later
  // presses ask nothing, which the count of two boxes at the end confirms.
  pt::queue_message_box_answers({IDNO, IDYES});
  Run(LcsEdit, 5, 5, [&](HWND dlg) {
    pt::press_button(dlg, SND_TEST);  // sound off: "No"
    look(dlg);
    pt::press_button(dlg, SND_TEST);  // sound off: "Yes"
    look(dlg);
    MoveSlider(dlg, 77);
    look(dlg);
    pt::press_button(dlg, SND_TEST);  // "&Stop"
    look(dlg);
    // Starts the preview a third time and leaves it running, so that OK has a playing clip to end.
    pt::press_button(dlg, SND_TEST);
    look(dlg);
    pt::press_button(dlg, IDOK);
  });
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].button, "&Test");
  EXPECT_FALSE(seen[0].active);
  EXPECT_EQ(seen[0].preview.volume, -1);  // not kept for a later preview
  EXPECT_EQ(seen[1].button, "&Stop");
  EXPECT_TRUE(seen[1].active);
  EXPECT_EQ(seen[1].preview.state, CLIP_LOOP);
  // The preview starts at the slider's opening position, 200. The move to 77 then reaches the
  // preview and the bell together, and OK keeps 77 for the bell.
  EXPECT_EQ(seen[1].preview.volume, 200);
  EXPECT_EQ(seen[2].preview.volume, 77);
  EXPECT_EQ(ClipOf(CrossingBellClipId(1)).volume, 77);  // OK set the bell to the slider
  EXPECT_EQ(seen[3].button, "&Test");
  EXPECT_FALSE(seen[3].active);
  EXPECT_EQ(seen[3].preview.volume, -1);
  EXPECT_TRUE(seen[4].active);
  // Closing ends a playing preview.
  EXPECT_FALSE(SoundPreviewActive);
  EXPECT_EQ(ClipOf(TEST_CLIP_ID).volume, -1);
  // Sound switched on at the preview's request is written to the working file.
  EXPECT_TRUE(AudioEnabled);
  EXPECT_EQ(Key("PARAMETERS", "AUDIO"), "1");
  ASSERT_EQ(pt::message_boxes().size(), 2u);
  EXPECT_EQ(pt::message_boxes()[0].text, "Do you want to activate the Audio Effects ?");
}

TEST_F(CrossingDialog, APreviewThatCannotBeReadSaysSoAndPlaysNothing) {
  std::string button;
  Run(LcsEdit, 5, 5, [&](HWND dlg) {
    SetDlgItemTextA(dlg, SND_FILE, "Nope.wav");
    pt::press_button(dlg, SND_TEST);
    button = DialogField(dlg, SND_TEST);
  });
  // Sound is off here, yet the list holds no activation question: the unreadable file is reported
  // first, and the preview stops there.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Error while opening File Nope.wav"}));
  EXPECT_EQ(button, "&Test");
  EXPECT_FALSE(SoundPreviewActive);
  EXPECT_EQ(ClipOf(TEST_CLIP_ID).volume, -1);
}

TEST_F(CrossingDialog, SelectTakesTheNameAndRaisesASilentSlider) {
  // Queued before the dialog runs, because the file dialog opens inside the press of SND_SELECT
  // and needs its answer at that moment. The answer is a full path, while the field must end up
  // with the bare file name.
  pt::queue_file_dialog_answers({pt::answer_file((root_ / "Audio" / "GuardWhistle.wav").string())});
  std::string file;
  int slider = -1;
  Run(LcsEdit, 5, 5, [&](HWND dlg) {
    // At volume 0 a newly chosen sound would be inaudible, so choosing a file lifts the slider to
    // 255.
    MoveSlider(dlg, 0);
    pt::press_button(dlg, SND_SELECT);
    file = DialogField(dlg, SND_FILE);
    slider = SliderOf(dlg);
  });
  EXPECT_EQ(file, "GuardWhistle.wav");
  EXPECT_EQ(slider, 255);
}

// ---- "HORNEDIT" ----------------------------------------------------------------------

class HornDialog : public SoundDialogs {
 protected:
  void SetUp() override {
    SoundDialogs::SetUp();
    // Generator 2 with its own sound; generator 1 elsewhere.
    PutCell(3, 3, ET_HORN, 0);
    GridCell(3, 3).label = 2;
    PutCell(8, 3, ET_HORN, 0);
    GridCell(8, 3).label = 1;
    // Entry n-1 belongs to number n, so these two mark numbers 1 and 2 as taken by the cells
    // above.
    HornNumberTable[0] = HornNumberTable[1] = 1;
    Ini("[AUDIO]\r\nHORN1CLIP=Bell.wav\r\nHORN2CLIP=GuardWhistle.wav\r\nHORN2CLIP_VOL=180\r\n");
    // A generator's clip is filed under its own number, here 2, so a renumbered generator needs
    // its clip under a new id as well.
    Load(2, "HORN2CLIP");
    FillFrom(3, 3);
  }
};

TEST_F(HornDialog, ATrainHornGeneratorGivesUpItsNumberClipAndKeys) {
  bool specific = false;
  Run(HornEdit, 3, 3, [&](HWND dlg) {
    specific = IsDlgButtonChecked(dlg, SND_SPECIFIC) == BST_CHECKED;
    pt::press_button(dlg, SND_TRAIN_HORN);
    pt::press_button(dlg, IDOK);
  });
  EXPECT_TRUE(specific);
  // Label 0 marks a generator that uses the train's horn. Its former number 2 becomes free, and
  // nothing may remain under that number, while generator 1 keeps its key.
  EXPECT_EQ(CellEditBuffer.label, 0u);
  EXPECT_EQ(HornNumberTable[1], 0);
  EXPECT_EQ(Key("AUDIO", "HORN2CLIP"), "<none>");
  EXPECT_EQ(Key("AUDIO", "HORN2CLIP_VOL"), "<none>");
  EXPECT_EQ(ClipOf(2).volume, -1);
  EXPECT_EQ(Key("AUDIO", "HORN1CLIP"), "Bell.wav");
}

TEST_F(HornDialog, NumbersAreCheckedAndAnEmptyOneTakesTheLowestFree) {
  struct Case {
    const char* name;
    const char* number;
    bool allUsed;
    std::vector<std::string> boxes;
    DWORD label;
  };
  // Numbers 1 and 2 are taken, so an empty field yields 3. The generator's own 2 is accepted, 1 is
  // refused as another's, and a full table gives the same message as the out-of-range 128.
  const Case cases[] = {
      {"kept", "2", false, {}, 2},
      {"empty: lowest free", "", false, {}, 3},
      {"another's", "1", false, {"Sorry: Label already in use"}, 2},
      {"128", "128", false, {"Sorry: Label Value out of range"}, 2},
      {"none free", "", true, {"Sorry: Label Value out of range"}, 2},
  };
  for (const Case& c : cases) {
    if (&c != &cases[0]) Again();
    // Filling with bytes of 1 makes each entry nonzero whatever its width, so no free number is
    // left.
    if (c.allUsed) memset(HornNumberTable, 1, sizeof HornNumberTable);
    const Outcome o = Run(HornEdit, 3, 3, [&](HWND dlg) {
      SetDlgItemTextA(dlg, DEV_LABEL, c.number);
      pt::press_button(dlg, IDOK);
    });
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(o.leftOpen, !c.boxes.empty());
    EXPECT_EQ(o.after.label, c.label);
    if (c.label == 3) {
      // Renumbered: the old number, its clip and keys go; the new one has them.
      EXPECT_TRUE(LayoutModified);
      EXPECT_EQ(HornNumberTable[1], 0);
      EXPECT_EQ(HornNumberTable[2], 1);
      EXPECT_EQ(Key("AUDIO", "HORN2CLIP"), "<none>");
      EXPECT_EQ(Key("AUDIO", "HORN3CLIP"), "GuardWhistle.wav");
      EXPECT_EQ(Key("AUDIO", "HORN3CLIP_VOL"), "180");
      EXPECT_EQ(ClipOf(2).volume, -1);
      EXPECT_EQ(ClipOf(3).volume, 180);
    }
  }
}

TEST_F(HornDialog, ARenumberedGeneratorsOldKeysGoEvenWithoutItsClip) {
  // With no clip loaded, the cleanup of the HORN2 keys cannot hinge on finding a clip to free. The
  // name for HORN5CLIP still comes from the dialog's file field.
  AudioPlayer.FreeAllClips();
  Run(HornEdit, 3, 3, [&](HWND dlg) {
    SetDlgItemTextA(dlg, DEV_LABEL, "5");
    pt::press_button(dlg, IDOK);
  });
  EXPECT_EQ(CellEditBuffer.label, 5u);
  EXPECT_EQ(HornNumberTable[1], 0);
  EXPECT_EQ(Key("AUDIO", "HORN2CLIP"), "<none>");
  EXPECT_EQ(Key("AUDIO", "HORN5CLIP"), "GuardWhistle.wav");
}

TEST_F(HornDialog, AGeneratorWithoutSoundOpensOnTheTrainsHorn) {
  FillFrom(3, 3);
  CellEditBuffer.label = 0;
  bool trainHorn = false;
  std::vector<BOOL> enabled;
  Run(HornEdit, 3, 3, [&](HWND dlg) {
    trainHorn = IsDlgButtonChecked(dlg, SND_TRAIN_HORN) == BST_CHECKED;
    // The five states are collected in this order, followed by the file field again once
    // SND_SPECIFIC is pressed, which gives five FALSE and one TRUE in the expected list.
    for (int id : {SND_FILE, SND_SELECT, DEV_LABEL, SND_VOLUME, SND_TEST})
      enabled.push_back(IsWindowEnabled(GetDlgItem(dlg, id)));
    pt::press_button(dlg, SND_SPECIFIC);
    enabled.push_back(IsWindowEnabled(GetDlgItem(dlg, SND_FILE)));
  });
  EXPECT_TRUE(trainHorn);
  EXPECT_EQ(enabled, (std::vector<BOOL>{FALSE, FALSE, FALSE, FALSE, FALSE, TRUE}));
}

TEST_F(HornDialog, CancelAfterASliderMovePutsBackTheClipsVolume) {
  Run(HornEdit, 3, 3, [&](HWND dlg) {
    MoveSlider(dlg, 30);
    EXPECT_EQ(ClipOf(2).volume, 30);
    pt::press_button(dlg, IDCANCEL);
  });
  EXPECT_EQ(ClipOf(2).volume, 180);
  EXPECT_EQ(CellEditBuffer.label, 2u);
}

// ---- "HORNEDITEXT" -------------------------------------------------------------------

class ExternalHornDialog : public SoundDialogs {
 protected:
  void SetUp() override {
    SoundDialogs::SetUp();
    // Two generators of event 4.
    for (int x : {3, 9}) {
      PutCell(x, 3, ET_HORN_EXTERNAL, 0);
      GridCell(x, 3).label = 4;
    }
    Ini("[AUDIO]\r\nHORN_EXT4CLIP=Bell.wav\r\nHORN_EXT4CLIP_VOL=120\r\n");
    Load(EventHornClipId(4), "HORN_EXT4CLIP");
    FillFrom(3, 3);
  }
};

TEST_F(ExternalHornDialog, EventNumbersMayBeSharedAndAreChecked) {
  struct Case {
    const char* name;
    const char* number;
    const char* file;
    int button;
    std::vector<std::string> boxes;
    DWORD label;
  };
  // Unlike a horn number, an event number may be one that is already used. An empty file name
  // closes the dialog without a message and keeps event 4, even though 6 was typed.
  const Case cases[] = {
      {"renumbered", "5", "Bell.wav", IDOK, {}, 5},
      {"no file: nothing changes", "6", "", IDOK, {}, 4},
      {"0", "0", "Bell.wav", IDOK, {"Sorry: Label Value out of range"}, 4},
      {"128", "128", "Bell.wav", IDOK, {"Sorry: Label Value out of range"}, 4},
      {"none", "#", "Bell.wav", DEV_PLACE_LABEL, {"Sorry: Label Value out of range"}, 4},
      {"placed", "4", "Bell.wav", DEV_PLACE_LABEL, {}, 4},
  };
  for (const Case& c : cases) {
    if (&c != &cases[0]) Again();
    BOOL place = FALSE;
    const Outcome o = Run(HornEditExt, 3, 3, [&](HWND dlg) {
      SetDlgItemTextA(dlg, DEV_LABEL, c.number);
      SetDlgItemTextA(dlg, SND_FILE, c.file);
      pt::press_button(dlg, c.button);
      // Read right after the press, before anything else closes the dialog. The request is already
      // set at this point in the refused "#" row too, so the check below depends on the button
      // alone.
      place = PlaceLabelRequest;
    });
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(o.leftOpen, !c.boxes.empty());
    EXPECT_EQ(o.after.label, c.label);
    EXPECT_EQ(place, c.button == DEV_PLACE_LABEL);
    if (c.label == 5) {
      // The other generator of event 4 keeps its sound.
      EXPECT_EQ(Key("AUDIO", "HORN_EXT4CLIP"), "Bell.wav");
      EXPECT_EQ(ClipOf(EventHornClipId(4)).volume, 120);
      EXPECT_EQ(Key("AUDIO", "HORN_EXT5CLIP"), "Bell.wav");
      EXPECT_EQ(Key("AUDIO", "HORN_EXT5CLIP_VOL"), "120");
      EXPECT_EQ(ClipOf(EventHornClipId(5)).volume, 120);
    }
    if (std::string(c.file).empty()) {
      EXPECT_EQ(Key("AUDIO", "HORN_EXT6CLIP"), "<none>");
    }
  }
}

TEST_F(ExternalHornDialog, TheLastGeneratorOfAnEventTakesItsSoundAlong) {
  // Removes the other user of event 4. Renumbering the generator at (3, 3) then leaves event 4
  // without a cell, so its key and clip must go, where the previous test expects them to stay.
  PutCell(9, 3, ET_EMPTY, 0);
  Run(HornEditExt, 3, 3, [&](HWND dlg) {
    SetDlgItemTextA(dlg, DEV_LABEL, "6");
    SetDlgItemTextA(dlg, SND_FILE, "GuardWhistle.wav");
    pt::press_button(dlg, IDOK);
  });
  EXPECT_EQ(CellEditBuffer.label, 6u);
  EXPECT_EQ(Key("AUDIO", "HORN_EXT4CLIP"), "<none>");
  EXPECT_EQ(ClipOf(EventHornClipId(4)).volume, -1);
  EXPECT_EQ(Key("AUDIO", "HORN_EXT6CLIP"), "GuardWhistle.wav");
  EXPECT_GE(ClipOf(EventHornClipId(6)).volume, 0);
}

}  // namespace
