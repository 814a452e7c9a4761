/*
 * Lets the user pick, test and balance five sounds and a run modulation for one train, with
 * changes heard before they are confirmed. Opening reads the ini section into Sounds, which keeps
 * the opening values beside those last sent to the audio player. Scrolling and loading defaults
 * post private messages, so that work runs after the current message is finished. OK writes names,
 * volumes, modulation and activation to the ini file; Cancel puts the opening flag, volumes and
 * modulation back. Both stop a running preview first. The state is one shared object, so it serves
 * one open dialog at a time.
 */
#include "ui/train_sounds_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio_play.h"
#include "audio/audio_wav.h"
#include "audio/sound_config.h"
#include "audio/sound_events.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "resources/ids.h"
#include "ui/crossing_dialogs.h"
#include "ui/messages.h"
#include "ui/startup.h"
#include "ui/train_dialogs.h"

namespace {

constexpr int HelpTrainSounds = 530;
constexpr int SoundCount = 5;
constexpr int NoPreview = -1;
constexpr UINT UM_APPLY_VOLUMES = WM_USER + 42;
constexpr UINT UM_LOAD_DEFAULTS = WM_USER + 43;
constexpr UINT UM_APPLY_ALL = WM_USER + 44;

// The controls of each sound, in clip order (idle, run, brake, horn, track).
struct SoundControls {
  int name, select, test, volume;
};
// The row number is also the index into TrainClipKeys, the default sound rows and TrainClipId, so
// rows can't be reordered on their own.
const SoundControls Controls[SoundCount] = {{TS_IDLE_NAME, TS_IDLE_SELECT, TS_IDLE_TEST, TS_IDLE_VOLUME},
                                            {TS_RUN_NAME, TS_RUN_SELECT, TS_RUN_TEST, TS_RUN_VOLUME},
                                            {TS_BRAKE_NAME, TS_BRAKE_SELECT, TS_BRAKE_TEST, TS_BRAKE_VOLUME},
                                            {TS_HORN_NAME, TS_HORN_SELECT, TS_HORN_TEST, TS_HORN_VOLUME},
                                            {TS_TRACK_NAME, TS_TRACK_SELECT, TS_TRACK_TEST, TS_TRACK_VOLUME}};

struct SoundsState {
  int train = 0;
  char section[16] = {};
  // Names and volumes as read at opening. A control text that differs from openName marks a clip
  // that OK and Cancel must remove from the player.
  char openName[SoundCount][SOUND_NAME_SIZE] = {};
  int openVolume[SoundCount] = {};
  int openModulation = 0;
  BOOL openSoundOn = FALSE;
  // Volumes last sent to the player; a slider equal to its entry is not sent again.
  int applied[SoundCount] = {};
  int appliedModulation = 0;
  int preview = NoPreview;  // the sound whose test plays
  SoundPreview clip;
  // True while the file chooser is open, so a second click on a select button can't open another.
  bool choosing = false;
};
SoundsState Sounds;

int ClipOf(int k) { return TrainClipId(Sounds.train, k); }

void Name(HWND dlg, int k, char* out) { GetDlgItemTextA(dlg, Controls[k].name, out, SOUND_NAME_SIZE); }

int Slider(HWND dlg, int id) { return int(SendDlgItemMessageA(dlg, id, TBM_GETPOS, 0, 0)); }
void SetSlider(HWND dlg, int id, int v) { SendDlgItemMessageA(dlg, id, TBM_SETPOS, TRUE, v); }

// Changes the live train record at once, not only on OK. TrainTable is indexed without a check
// here, so callers test the train number first.
void SetSoundsOn(BOOL on) {
  TrainRecord& t = TrainTable[Sounds.train];
  if (on)
    t.cmdFlags |= CMD_SOUNDS_ON;
  else
    t.cmdFlags &= BYTE(~CMD_SOUNDS_ON);
}

// The controls that "Activation" switches; with the dialog's own buttons
// too, every control but `except` (a preview's "&Stop").
void EnableControls(HWND dlg, BOOL on, bool withButtons, int except = 0) {
  for (const SoundControls& c : Controls)
    for (int id : {c.name, c.select, c.test, c.volume})
      if (id != except) EnableWindow(GetDlgItem(dlg, id), on);
  EnableWindow(GetDlgItem(dlg, TS_MODULATION), on);
  EnableWindow(GetDlgItem(dlg, TS_DEFAULTS), on);
  if (withButtons)
    for (int id : {TS_ACTIVATION, TD_HELP, IDOK, IDCANCEL}) EnableWindow(GetDlgItem(dlg, id), on);
}

// Returns the loader's result; LoadNamedClips treats a negative one as a missing file.
int LoadClip(const char* name, int id, int volume) {
  ClipSlot record{};
  record.id = id;
  record.mark1 = record.mark2 = -1.0f;
  record.pan = 128;
  return AudioLoader.LoadAudioClip(name, &record, volume, 0);
}

void OpenTrainSounds(HWND dlg, int train) {
  Sounds = SoundsState{};
  Sounds.train = train;
  // The ranges must be set before any position: a trackbar starts with 0 to 100 and would cut a
  // volume of 200 down to 100.
  for (const SoundControls& c : Controls) SendDlgItemMessageA(dlg, c.volume, TBM_SETRANGE, TRUE, MAKELPARAM(0, 255));
  SendDlgItemMessageA(dlg, TS_MODULATION, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
  if (train < 1 || train > MAX_TRAINS) return;
  TrainSection(Sounds.section, sizeof Sounds.section, train);
  // A missing key gives -1, which is told apart from a stored 0 (off); other values mean on.
  const int effect = GetPrivateProfileIntA(Sounds.section, "TR_AUDIO_EFFECT", -1, WorkIniPath);
  BOOL on = effect != 0;
  if (effect == -1) {
    // During WM_INITDIALOG the dialog is not yet visible, so it is shown before the question
    // appears over it.
    ShowWindow(dlg, SW_SHOW);
    on = AskDefaultSounds(train) == IDYES;
    // Posted, not called: the loop below still has to store the opening names and fill the
    // controls, and would otherwise overwrite the defaults.
    if (on) PostMessageA(dlg, WM_COMMAND, TS_DEFAULTS, 0);
  }
  SetSoundsOn(on);
  CheckDlgButton(dlg, TS_ACTIVATION, on ? BST_CHECKED : BST_UNCHECKED);
  for (int k = 0; k < SoundCount; k++) {
    GetPrivateProfileStringA(Sounds.section, TrainClipKeys[k], "", Sounds.openName[k], SOUND_NAME_SIZE, WorkIniPath);
    // A sound without a name counts as volume 0, whatever volume the ini file holds for it.
    Sounds.openVolume[k] = *Sounds.openName[k] ? ReadClipVolume(Sounds.section, TrainClipKeys[k]) : 0;
    Sounds.applied[k] = Sounds.openVolume[k];
    SetDlgItemTextA(dlg, Controls[k].name, Sounds.openName[k]);
    SetSlider(dlg, Controls[k].volume, Sounds.openVolume[k]);
  }
  int modulation = GetPrivateProfileIntA(Sounds.section, "TR_RUN_MODUL", 0, WorkIniPath);
  // A hand-edited value is brought into the slider's range: 130 becomes 100 and -5 becomes 0.
  if (modulation > 100) modulation = 100;
  if (modulation < 0) modulation = 0;
  Sounds.openModulation = Sounds.appliedModulation = modulation;
  SetSlider(dlg, TS_MODULATION, modulation);
  SetRunModulation(train, modulation);
  Sounds.openSoundOn = on;
  if (!on) {
    for (int k = 0; k < SoundCount; k++) {
      EnableWindow(GetDlgItem(dlg, Controls[k].name), FALSE);
      EnableWindow(GetDlgItem(dlg, Controls[k].select), FALSE);
      if (k != TRAIN_CLIP_TRACK) EnableWindow(GetDlgItem(dlg, Controls[k].volume), FALSE);
    }
    EnableWindow(GetDlgItem(dlg, TS_MODULATION), FALSE);
  }
}

void SelectFile(HWND dlg, int k) {
  if (Sounds.choosing) return;
  Sounds.choosing = true;
  const char* path = AudioLoader.ChooseSoundFile();
  Sounds.choosing = false;
  if (!path) return;
  // Keeps only what follows the last separator, so "C:\Audio\horn.wav" is shown and later saved as
  // "horn.wav".
  const char* name = path;
  for (const char* p = path; *p; p++)
    if (*p == '\\' || *p == '/') name = p + 1;
  SetDlgItemTextA(dlg, Controls[k].name, name);
  // A sound that had no file sits at 0 and would stay silent, so it starts at full volume; a
  // volume already set is kept.
  if (Slider(dlg, Controls[k].volume) == 0) SetSlider(dlg, Controls[k].volume, 255);
}

// With `all` false only moved sliders are sent, so several queued scroll messages cost little: the
// first sends the volume, the rest find no difference. With `all` true each value is sent even if
// it looks unchanged.
void ApplyVolumes(HWND dlg, bool all) {
  for (int k = 0; k < SoundCount; k++) {
    int v = Slider(dlg, Controls[k].volume);
    if (all || v != Sounds.applied[k]) {
      AudioPlayer.SetClipVolume(ClipOf(k), v);
      Sounds.applied[k] = v;
    }
  }
  int m = Slider(dlg, TS_MODULATION);
  if (all || m != Sounds.appliedModulation) {
    SetRunModulation(Sounds.train, m);
    Sounds.appliedModulation = m;
  }
}

void FillDefaults(HWND dlg) {
  const TrainRecord& t = TrainTable[Sounds.train];
  // A train without a valid head car falls back to car type 0 for the choice of its default row.
  BYTE type = t.headCar >= 0 && t.headCar < CAR_LIST_SIZE ? CarList[t.headCar].carType : BYTE(0);
  const DefaultSoundRow& row = DefaultSoundTable[SoundTypeOfCar(type)];
  for (int k = 0; k < SoundCount; k++) {
    SetDlgItemTextA(dlg, Controls[k].name, row.clip[k].file);
    SetSlider(dlg, Controls[k].volume, row.clip[k].volume);
  }
  SetSlider(dlg, TS_MODULATION, row.mode);
  // The order matters: the clips are loaded at volume 0, then the second message raises them to
  // their sliders. It must apply all, since a slider at 200 with 200 already applied would
  // otherwise leave the new clip silent.
  PostMessageA(dlg, UM_LOAD_DEFAULTS, 0, 0);
  PostMessageA(dlg, UM_APPLY_ALL, 0, 0);
}

void LoadNamedClips(HWND dlg) {
  for (int k = 0; k < SoundCount; k++) {
    char name[SOUND_NAME_SIZE];
    Name(dlg, k, name);
    // The clip id depends on the train and the sound, not on the file, so a clip under another
    // name is removed before the new one takes its id.
    if (strcmp(name, Sounds.openName[k]) != 0) AudioPlayer.RemoveClip(ClipOf(k));
    if (*name && LoadClip(name, ClipOf(k), 0) < 0) WarnMissingSoundFile(dlg, name, TRUE);
  }
}

void StopPreview(HWND dlg) {
  if (Sounds.preview == NoPreview) return;
  StopSoundPreview(Sounds.clip);
  ShowPreviewButton(dlg, Controls[Sounds.preview].test, FALSE);
  Sounds.preview = NoPreview;
  EnableControls(dlg, TRUE, true);
}

void TestSound(HWND dlg, int k) {
  // While a preview plays, only its own button acts, and it stops the sound; a click for another
  // sound is ignored.
  if (Sounds.preview != NoPreview) {
    if (Sounds.preview == k) StopPreview(dlg);
    return;
  }
  char name[SOUND_NAME_SIZE];
  Name(dlg, k, name);
  // If the preview can't start, nothing has changed yet and the controls stay usable.
  if (!StartSoundPreview(Sounds.clip, name, Slider(dlg, Controls[k].volume))) return;
  ShowPreviewButton(dlg, Controls[k].test, TRUE);
  Sounds.preview = k;
  EnableControls(dlg, FALSE, true, Controls[k].test);
}

void AcceptSounds(HWND dlg) {
  StopPreview(dlg);
  if (Sounds.train >= 1) {
    for (int k = 0; k < SoundCount; k++) {
      char name[SOUND_NAME_SIZE], volumeKey[32], volume[16];
      Name(dlg, k, name);
      VolumeKey(volumeKey, sizeof volumeKey, TrainClipKeys[k]);
      if (strcmp(name, Sounds.openName[k]) != 0) {
        AudioPlayer.RemoveClip(ClipOf(k));
        LayoutModified = TRUE;
      }
      // An empty name removes the sound: a null value deletes the key, so both name and volume
      // leave the ini file.
      if (!*name) {
        WritePrivateProfileStringA(Sounds.section, TrainClipKeys[k], nullptr, WorkIniPath);
        WritePrivateProfileStringA(Sounds.section, volumeKey, nullptr, WorkIniPath);
        AudioPlayer.RemoveClip(ClipOf(k));
        continue;
      }
      // This only warns; the name is saved even when the file is not in the audio folder.
      if (!SoundFileInAudioFolder(name)) WarnMissingSoundFile(dlg, name, TRUE);
      const int v = Slider(dlg, Controls[k].volume);
      snprintf(volume, sizeof volume, "%d", v);
      WritePrivateProfileStringA(Sounds.section, TrainClipKeys[k], name, WorkIniPath);
      WritePrivateProfileStringA(Sounds.section, volumeKey, volume, WorkIniPath);
      AudioPlayer.SetClipVolume(ClipOf(k), v);
    }
    const BOOL on = IsDlgButtonChecked(dlg, TS_ACTIVATION) == BST_CHECKED;
    SetSoundsOn(on);
    WritePrivateProfileStringA(Sounds.section, "TR_AUDIO_EFFECT", on ? "1" : "0", WorkIniPath);
    char modulation[16];
    const int m = Slider(dlg, TS_MODULATION);
    snprintf(modulation, sizeof modulation, "%d", m);
    WritePrivateProfileStringA(Sounds.section, "TR_RUN_MODUL", modulation, WorkIniPath);
    SetRunModulation(Sounds.train, m);
  }
  EndDialog(dlg, 1);
}

void CancelSounds(HWND dlg) {
  StopPreview(dlg);
  if (Sounds.train >= 1) {
    // The activation box changes the train's flag as soon as it is clicked, so Cancel has to put
    // the opening state back.
    SetSoundsOn(Sounds.openSoundOn);
    for (int k = 0; k < SoundCount; k++) {
      char name[SOUND_NAME_SIZE];
      Name(dlg, k, name);
      if (strcmp(name, Sounds.openName[k]) != 0) AudioPlayer.RemoveClip(ClipOf(k));
      AudioPlayer.SetClipVolume(ClipOf(k), Sounds.openVolume[k]);
    }
    SetRunModulation(Sounds.train, Sounds.openModulation);
  }
  EndDialog(dlg, 1);
}

// Finds the sound whose select or test control has this id; `which` picks the column to search.
// Returns -1 for other controls, which lets the command handler go on to its switch.
int SoundOfControl(int id, int SoundControls::*which) {
  for (int k = 0; k < SoundCount; k++)
    if (Controls[k].*which == id) return k;
  return -1;
}

}  // namespace

INT_PTR CALLBACK TrainSoundsDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      OpenTrainSounds(dlg, int(lParam));
      return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // Posted so that the slider positions are read in a later message; each scroll message leads
      // to a check of all the sliders, whichever one moved.
      PostMessageA(dlg, UM_APPLY_VOLUMES, 0, 0);
      return TRUE;
    case UM_APPLY_VOLUMES:
      ApplyVolumes(dlg, false);
      return TRUE;
    case UM_LOAD_DEFAULTS:
      LoadNamedClips(dlg);
      return TRUE;
    case UM_APPLY_ALL:
      ApplyVolumes(dlg, true);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (int k = SoundOfControl(id, &SoundControls::select); k >= 0) {
        SelectFile(dlg, k);
        return TRUE;
      }
      if (int k = SoundOfControl(id, &SoundControls::test); k >= 0) {
        TestSound(dlg, k);
        return TRUE;
      }
      switch (id) {
        case TS_ACTIVATION: {
          const BOOL on = IsDlgButtonChecked(dlg, TS_ACTIVATION) == BST_CHECKED;
          if (Sounds.train >= 1) SetSoundsOn(on);
          EnableControls(dlg, on, false);
          return TRUE;
        }
        case TS_DEFAULTS:
          if (Sounds.train >= 1) FillDefaults(dlg);
          return TRUE;
        case TD_HELP:
          ShowHelpContext(HelpTrainSounds);
          return TRUE;
        case IDOK:
        case CMD_DLG_VALIDATE:
          AcceptSounds(dlg);
          return TRUE;
        case IDCANCEL:
          CancelSounds(dlg);
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

void TrainSounds(HWND owner, int train) { RunLanguageDialog("TRAINSOUNDS", owner, TrainSoundsDlgProc, train); }
