/*
 * Lets the user give a sound file and a volume to one cell of the layout, and play the file before
 * saving it. Each dialog is a table of steps that RunEditDialogSteps calls: opening copies the
 * cell's number from CellEditBuffer into Dlg and fills the controls, OK writes the [AUDIO] keys
 * and replaces the clip, Cancel undoes what was changed live. OpenSoundControls must run before
 * the other helpers, because they take the kind of cell and its number from Dlg. The preview plays
 * under a clip id of its own, so the cell's clip is left alone while a file is tried out.
 */
#include "ui/crossing_dialogs.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "audio/audio_wav.h"
#include "audio/sound_config.h"
#include "engine/cell_clicks.h"
#include "engine/crossings.h"
#include "model/cell_edit.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "model/tables.h"
#include "resources/ids.h"
#include "ui/device_dialogs.h"
#include "ui/messages.h"
#include "ui/startup.h"

BOOL SoundPreviewActive = FALSE;

void ResetCrossingDialogState() { SoundPreviewActive = FALSE; }

// ---- The sound preview -----------------------------------------------------------

namespace {

// LoadStringA returns 0 for a missing string, and the text is then made empty so that callers get
// a terminated string either way.
void LoadText(UINT id, char* text, int size) {
  if (LoadStringA(ResourceInstance, id, text, size) <= 0) *text = 0;
}

// Sound switched on at a preview's request; false when it stays off.
bool AskAudioOn() {
  if (MsgBoxYesNo(IDS_ACTIVATE_AUDIO) != IDYES) return false;
  // The result is kept as a number because it is also the value stored under "AUDIO"; 0 means that
  // the sound could not be opened.
  const int result = AudioPlayer.AudioOn();
  if (!result) {
    MsgBoxSorry(IDS_AUDIO_HARDWARE);
    return false;
  }
  AudioEnabled = TRUE;
  char text[16];
  snprintf(text, sizeof text, "%d", result);
  WritePrivateProfileStringA("PARAMETERS", "AUDIO", text, WorkIniPath);
  return true;
}

}  // namespace

BOOL StartSoundPreview(SoundPreview& p, const char* name, int volume) {
  StopSoundPreview(p);
  p.record = ClipSlot{};
  p.record.id = TEST_CLIP_ID;
  p.record.state = CLIP_STOPPED;
  // The middle of the 0..255 range, the same value PanOfColumn gives when the grid has no width.
  p.record.pan = 128;
  p.record.mark1 = p.record.mark2 = -1.0f;
  if (AudioLoader.LoadAudioClip(name, &p.record, volume, 0) < 0) {
    MsgBoxFileAccess(IDS_CANNOT_OPEN_FILE, name);
    return FALSE;
  }
  if (!AudioEnabled && !AskAudioOn()) {
    // Without sound nothing plays, and a clip left behind would be played
    // by the next preview in place of its own file.
    AudioPlayer.RemoveClip(TEST_CLIP_ID);
    return FALSE;
  }
  {
    // The lock is held from the search to the last write, so that the slot found still belongs to
    // the preview's clip when its state changes.
    std::lock_guard<std::recursive_mutex> lock(AudioPlayer.ClipLock);
    const int slot = AudioPlayer.FindClip(TEST_CLIP_ID);
    if (slot < 0) return FALSE;
    // Rewound before the state changes, so that the loop begins at the start of the file.
    AudioPlayer.ClipTable[slot].position = 0;
    AudioPlayer.ClipTable[slot].state = CLIP_LOOP;
  }
  p.record.state = CLIP_LOOP;
  p.playing = TRUE;
  SoundPreviewActive = TRUE;
  return TRUE;
}

// Does not ask whether a preview plays: StartSoundPreview calls it before loading, and the closing
// steps call it in every case.
void StopSoundPreview(SoundPreview& p) {
  SoundPreviewActive = FALSE;
  p.playing = FALSE;
  p.record.state = CLIP_STOPPED;
  AudioPlayer.RemoveClip(TEST_CLIP_ID);
}

void SetSoundPreviewVolume(SoundPreview& p, int volume) {
  // Limited before the cast, which would keep only the low 8 bits: 300 would turn into 44 and -1
  // into full volume.
  p.record.volume = BYTE(volume < 0 ? 0 : volume > 255 ? 255 : volume);
  AudioPlayer.SetClipVolume(TEST_CLIP_ID, p.record.volume);
}

void ShowPreviewButton(HWND dialog, int id, BOOL playing) {
  char text[64];
  LoadText(playing ? IDS_PREVIEW_STOP : IDS_PREVIEW_TEST, text, sizeof text);
  SetDlgItemTextA(dialog, id, text);
}

BOOL SoundFileInAudioFolder(const char* name) {
  if (!name || !*name) return FALSE;
  // The folder is looked up at the first need. It can still be empty afterwards, which is why the
  // next line tests it again.
  if (!*AudioFolder) AudioLoader.FindAudioFolder();
  // A name with a separator is a path and would lead out of the folder, so it counts as not found
  // even if such a file exists.
  if (!*AudioFolder || strchr(name, '\\') || strchr(name, '/')) return FALSE;
  char path[PathSize * 2];
  snprintf(path, sizeof path, "%s\\%s", AudioFolder, name);
  return FileExists(path);
}

// This informs and blocks nothing: the OK steps of these dialogs go on to save the name after the
// warning.
void WarnMissingSoundFile(HWND owner, const char* name, BOOL nameFirst) {
  char notFound[128], caption[128], text[600];
  LoadText(IDS_FILE_NOT_FOUND, notFound, sizeof notFound);
  LoadText(IDS_CAP_WARNING, caption, sizeof caption);
  snprintf(text, sizeof text, "%s : %s", nameFirst ? name : notFound, nameFirst ? notFound : name);
  MessageBoxA(owner, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

// ---- The dialogs ------------------------------------------------------------------

namespace {

// The largest WORD stands for no address, so the mark fits in the address field itself.
constexpr WORD NO_ADDRESS = 65535;
constexpr int MAX_CELL_HORN = 127;  // clips 1..127 of the layout's horns
// A buffer size that includes the final zero, so a name can have up to 254 characters.
constexpr int FILE_NAME_SIZE = 255;

// Decides through ClipIdOf and ClipKey which clip id and which [AUDIO] key a number leads to; the
// same number in two kinds means two different sounds.
enum class SoundCell { Crossing, Horn, HornExternal };

// The dialog that runs (one at a time: they are modal).
struct SoundDialogState {
  SoundCell cell;
  // Used for the pan of a newly loaded clip, for the crossing's chain and to leave this cell out
  // of the search in EventNumberShared.
  int column, row;
  int number;  // the crossing, generator or event number the cell's clip has
  // The stored name at opening, empty when there was none. OK compares the field with it to decide
  // whether the clip must be loaded again.
  char openingName[FILE_NAME_SIZE];
  // What CancelSound gives back to the cell's clip after the slider has changed it live.
  int openingVolume;
  // The volume last sent to the cell's clip, so that a scroll message without a change sends
  // nothing.
  int appliedVolume;
  SoundPreview preview;
  // "LCSEDIT": kept for Cancel, and the pulse selected.
  WORD address;
  DWORD label;
  BYTE letter;
} Dlg;

// A horn's number is its clip id as it stands; the other two kinds are mapped to ids by their own
// functions.
int ClipIdOf(SoundCell cell, int n) {
  return cell == SoundCell::Crossing ? CrossingBellClipId(n) : cell == SoundCell::Horn ? n : EventHornClipId(n);
}

// The [AUDIO] clip key of the cell with number n ("HORN_EXT%0dCLIP" is "HORN_EXT%dCLIP").
void ClipKey(char* key, size_t size, SoundCell cell, int n) {
  // Number 5 gives "LC5CLIP", "HORN5CLIP" or "HORN_EXT5CLIP".
  snprintf(key, size,
           cell == SoundCell::Crossing ? "LC%dCLIP"
           : cell == SoundCell::Horn   ? "HORN%dCLIP"
                                       : "HORN_EXT%dCLIP",
           n);
}

// A missing key gives an empty name, which the opening steps take as no sound chosen.
void ReadClipName(SoundCell cell, int n, char* name) {
  char key[48];
  ClipKey(key, sizeof key, cell, n);
  GetPrivateProfileStringA("AUDIO", key, "", name, FILE_NAME_SIZE, WorkIniPath);
}

void WriteClipKeys(SoundCell cell, int n, const char* name, int volume) {
  char key[48], volumeKey[64], text[16];
  ClipKey(key, sizeof key, cell, n);
  // The volume's key is derived from the clip's key, here and in RemoveClipKeys, so both functions
  // reach the same pair.
  VolumeKey(volumeKey, sizeof volumeKey, key);
  snprintf(text, sizeof text, "%d", volume);
  WritePrivateProfileStringA("AUDIO", volumeKey, text, WorkIniPath);
  WritePrivateProfileStringA("AUDIO", key, name, WorkIniPath);
}

void RemoveClipKeys(SoundCell cell, int n) {
  char key[48], volumeKey[64];
  ClipKey(key, sizeof key, cell, n);
  VolumeKey(volumeKey, sizeof volumeKey, key);
  // A null value makes Windows delete the key, where an empty string would leave it in the file
  // with no value.
  WritePrivateProfileStringA("AUDIO", key, nullptr, WorkIniPath);
  WritePrivateProfileStringA("AUDIO", volumeKey, nullptr, WorkIniPath);
}

int Slider(HWND dialog) { return int(SendDlgItemMessageA(dialog, SND_VOLUME, TBM_GETPOS, 0, 0)); }
void SetSlider(HWND dialog, int volume) { SendDlgItemMessageA(dialog, SND_VOLUME, TBM_SETPOS, TRUE, volume); }

void FileField(HWND dialog, char* name) { GetDlgItemTextA(dialog, SND_FILE, name, FILE_NAME_SIZE); }

// Places the sound from left to right by the cell's column. In a grid 50 wide, column 25 gives
// 129; in one 100 wide, column 99 gives 257, which is cut to 255 to fit a byte. A width of zero
// gives the middle instead of a division by zero.
int PanOfColumn(int column) {
  if (!GridWidth) return 128;
  const int pan = int(column * 259.9 / GridWidth);
  return pan > 255 ? 255 : pan;
}

// A clip's record as the table holds it, without its samples: its play
// state and pan are what a reloaded clip keeps. False when it is not loaded.
bool TakeClipSettings(int id, ClipSlot* settings) {
  std::lock_guard<std::recursive_mutex> lock(AudioPlayer.ClipLock);
  const int slot = AudioPlayer.FindClip(id);
  if (slot < 0) return false;
  *settings = AudioPlayer.ClipTable[slot];
  // The copy outlives the clip, which the callers remove next, so it must not carry a pointer to
  // that clip's samples.
  settings->samples = nullptr;
  return true;
}

// The cell's clip loaded from its key, with the settings of the clip it replaces when there was one.
void LoadCellClip(SoundCell cell, int n, const ClipSlot* previous) {
  // WriteClipKeys must have run for n before this, since the file name is read back from the key.
  // Without previous settings the clip starts stopped, with the pan of the cell's column.
  ClipSlot record{};
  record.mark1 = record.mark2 = -1.0f;
  record.state = previous ? previous->state : BYTE(CLIP_STOPPED);
  record.pan = BYTE(previous ? previous->pan : PanOfColumn(Dlg.column));
  record.id = ClipIdOf(cell, n);
  char key[48];
  ClipKey(key, sizeof key, cell, n);
  AudioLoader.LoadClipFromIni("AUDIO", key, &record, 1);
}

void OpenSoundControls(HWND dialog, SoundCell cell, int n, int column, int row) {
  Dlg.cell = cell;
  Dlg.column = column;
  Dlg.row = row;
  Dlg.number = n;
  Dlg.preview = SoundPreview{};
  // With no opening name, any name in the field counts as changed at OK and is loaded.
  Dlg.openingName[0] = 0;
  // Set before any position: a trackbar's default range ends at 100 and would cut a stored volume
  // of 255.
  SendDlgItemMessageA(dialog, SND_VOLUME, TBM_SETRANGE, TRUE, MAKELPARAM(0, 255));
  ShowPreviewButton(dialog, SND_TEST, FALSE);
}

// Shows the cell's file and volume; the opening volume, also given to the cell's clip.
void ShowCellSound(HWND dialog, bool setClip) {
  char key[48];
  ClipKey(key, sizeof key, Dlg.cell, Dlg.number);
  ReadClipName(Dlg.cell, Dlg.number, Dlg.openingName);
  SetDlgItemTextA(dialog, SND_FILE, Dlg.openingName);
  int volume = ReadClipVolume("AUDIO", key);
  // An external generator without a file shows 0 whatever the stored volume is; choosing a file
  // then raises the slider to 255 in SoundButton.
  if (Dlg.cell == SoundCell::HornExternal && !*Dlg.openingName) volume = 0;
  SetSlider(dialog, volume);
  Dlg.openingVolume = Dlg.appliedVolume = volume;
  // The horns pass true, so their clip matches the slider from the start; a crossing passes false
  // and its bell is not touched at opening.
  if (setClip) AudioPlayer.SetClipVolume(ClipIdOf(Dlg.cell, Dlg.number), volume);
}

// The preview loops until it is stopped, so it has to go before the dialog does. The result 1 is
// also what Cancel gives, and RunEditDialog drops it.
void EndSoundDialog(HWND dialog) {
  StopSoundPreview(Dlg.preview);
  EndDialog(dialog, 1);
}

void CancelSound(HWND dialog) {
  StopSoundPreview(Dlg.preview);
  // The slider changes the clip's volume as it moves but writes no key, so setting the clip back
  // is enough. Number 0 means that the cell has no clip of its own.
  if (Dlg.number > 0) AudioPlayer.SetClipVolume(ClipIdOf(Dlg.cell, Dlg.number), Dlg.openingVolume);
  CloseEditDialog(dialog);
}

// "&Select" and "&Test"; true when the id was one of them.
bool SoundButton(HWND dialog, int id) {
  if (id == SND_SELECT) {
    const char* chosen = AudioLoader.ChooseSoundFile();
    if (chosen) {
      // Only the name is kept, because a path would be refused by SoundFileInAudioFolder.
      SetDlgItemTextA(dialog, SND_FILE, FileNamePart(chosen));
      // At volume 0 the newly chosen file would not be heard, so the slider goes to full; other
      // volumes stay.
      if (Slider(dialog) == 0) SetSlider(dialog, 255);
    }
    return true;
  }
  if (id == SND_TEST) {
    if (Dlg.preview.playing) {
      StopSoundPreview(Dlg.preview);
    } else {
      char name[FILE_NAME_SIZE];
      FileField(dialog, name);
      StartSoundPreview(Dlg.preview, name, Slider(dialog));
    }
    // Read from the flag and not from the call's result, so a preview that failed to start leaves
    // the button ready for another test.
    ShowPreviewButton(dialog, SND_TEST, Dlg.preview.playing);
    return true;
  }
  return false;
}

void SliderMoved(HWND dialog, HWND control) {
  if (control != GetDlgItem(dialog, SND_VOLUME)) return;
  const int volume = Slider(dialog);
  // While a preview plays, the slider governs the preview alone and appliedVolume stays as it was.
  // The cell's clip follows at the next movement after the preview stops, or at OK.
  if (Dlg.preview.playing) {
    SetSoundPreviewVolume(Dlg.preview, volume);
  } else if (volume != Dlg.appliedVolume && Dlg.number > 0) {
    AudioPlayer.SetClipVolume(ClipIdOf(Dlg.cell, Dlg.number), volume);
    Dlg.appliedVolume = volume;
  }
}

// ---- "LCSEDIT" -----------------------------------------------------------------------

void OpenCrossing(HWND dialog, LPARAM initParam) {
  CellEditRecord& b = CellEditBuffer;
  // A crossing keeps its number in secondAddress, while the two horn dialogs take theirs from the
  // label. The cell's column and row come packed in initParam.
  OpenSoundControls(dialog, SoundCell::Crossing, b.secondAddress, LOWORD(initParam), HIWORD(initParam));
  Dlg.address = b.address;
  Dlg.label = b.label;
  b.controlMode = 3;
  SetDlgItemInt(dialog, DEV_ADDRESS, b.address == NO_ADDRESS ? 255 : b.address, FALSE);
  // The letter comes back from ShowPulseLetter because an unknown one is shown, and then saved, as
  // 'B'.
  Dlg.letter = ShowPulseLetter(dialog, b.commandLetter);
  ShowCellSound(dialog, false);
  OpenEditDialog(dialog, initParam);
}

void ValidateCrossing(HWND dialog) {
  CellEditRecord& b = CellEditBuffer;
  PlaceLabelRequest = HideLabelRequest = FALSE;
  long address = NO_ADDRESS;
  // An empty or unreadable field means no address, not address 0.
  if (!ReadFieldNumber(dialog, DEV_ADDRESS, &address)) address = NO_ADDRESS;
  b.address = WORD(address);
  b.commandLetter = Dlg.letter;
  // Done before the file name is looked at, so the chain is set with or without a bell.
  SetCrossingChain(b.address, b.commandLetter, Dlg.column, Dlg.row);
  const int n = Dlg.number, id = CrossingBellClipId(n);
  char name[FILE_NAME_SIZE];
  FileField(dialog, name);
  // Clearing the file field is how a bell is removed: its keys and its clip both go.
  if (!*name) {
    RemoveClipKeys(SoundCell::Crossing, n);
    AudioPlayer.RemoveClip(id);
    EndSoundDialog(dialog);
    return;
  }
  if (!SoundFileInAudioFolder(name)) WarnMissingSoundFile(dialog, name, FALSE);
  // The bell is replaced only when its file changed: the same file keeps its clip.
  const bool changed = strcmp(name, Dlg.openingName) != 0;
  ClipSlot previous{};
  // The settings are taken before the removal below, since afterwards there is no slot left to
  // copy them from.
  const bool hadClip = changed && TakeClipSettings(id, &previous);
  if (hadClip) AudioPlayer.RemoveClip(id);
  // The keys come before the load, which reads the new name from them. With an unchanged file this
  // line still stores the slider's volume.
  WriteClipKeys(SoundCell::Crossing, n, name, Slider(dialog));
  if (changed) LoadCellClip(SoundCell::Crossing, n, hadClip ? &previous : nullptr);
  AudioPlayer.SetClipVolume(id, Slider(dialog));
  EndSoundDialog(dialog);
}

void CancelCrossing(HWND dialog) {
  // Only these two are put back: the pulse letter lives in Dlg until OK and never reached the
  // buffer.
  CellEditBuffer.address = Dlg.address;
  CellEditBuffer.label = Dlg.label;
  CancelSound(dialog);
}

void CrossingCommand(HWND dialog, int id, int notification) {
  if (SoundButton(dialog, id) || notification != BN_CLICKED) return;
  // PulseLetterOf gives 0 for a control that is no pulse button, and the selection then stays.
  if (BYTE letter = PulseLetterOf(id)) Dlg.letter = letter;
}

// ---- "HORNEDIT" ----------------------------------------------------------------------

const int HornControls[] = {SND_FILE, SND_SELECT, DEV_LABEL, SND_VOLUME, SND_TEST};

void EnableHornControls(HWND dialog, BOOL on) {
  for (int id : HornControls) EnableWindow(GetDlgItem(dialog, id), on);
}

void OpenHorn(HWND dialog, LPARAM initParam) {
  const int n = int(CellEditBuffer.label);
  OpenSoundControls(dialog, SoundCell::Horn, n, LOWORD(initParam), HIWORD(initParam));
  // Read here to choose between the two radio buttons: a number without a stored file is shown as
  // the train's own horn.
  if (n >= 1) ReadClipName(SoundCell::Horn, n, Dlg.openingName);
  if (n < 1 || !*Dlg.openingName) {
    CheckRadioButton(dialog, SND_TRAIN_HORN, SND_SPECIFIC, SND_TRAIN_HORN);
    EnableHornControls(dialog, FALSE);
    Dlg.openingVolume = Dlg.appliedVolume = 0;
  } else {
    CheckRadioButton(dialog, SND_TRAIN_HORN, SND_SPECIFIC, SND_SPECIFIC);
    SetDlgItemInt(dialog, DEV_LABEL, UINT(n), FALSE);
    ShowCellSound(dialog, true);
  }
  OpenEditDialog(dialog, initParam);
}

// Numbers start at 1 and the table at 0. A number outside the table counts as unused, so callers
// must check the range themselves.
bool HornNumberUsed(int n) { return n >= 1 && n <= HORN_NUMBERS && HornNumberTable[n - 1]; }

// Gives 0 when no number is free, which ValidateHorn reports as out of range.
int FirstFreeHornNumber() {
  for (int n = 1; n <= HORN_NUMBERS; ++n)
    if (!HornNumberUsed(n)) return n;
  return 0;
}

// The generator's number given up: its clip, its mark and its keys.
void FreeHornNumber(int n, ClipSlot* previous, bool* hadClip) {
  // For a cell without a number nothing happens, and hadClip keeps the caller's false.
  if (n < 1 || n > MAX_CELL_HORN) return;
  *hadClip = TakeClipSettings(n, previous);
  AudioPlayer.RemoveClip(n);
  HornNumberTable[n - 1] = 0;
  RemoveClipKeys(SoundCell::Horn, n);
}

// Every check that can refuse comes before the first change, so a refused OK leaves the clip, the
// keys and the buffer as they were and the dialog open.
void ValidateHorn(HWND dialog) {
  CellEditRecord& b = CellEditBuffer;
  PlaceLabelRequest = HideLabelRequest = FALSE;
  char name[FILE_NAME_SIZE];
  FileField(dialog, name);
  const int current = Dlg.number;
  ClipSlot previous{};
  bool hadClip = false;
  // Both the train's own horn and an empty file name give the cell's number back and leave the
  // label at 0.
  if (IsDlgButtonChecked(dialog, SND_SPECIFIC) != BST_CHECKED || !*name) {
    FreeHornNumber(current, &previous, &hadClip);
    b.label = 0;
    EndSoundDialog(dialog);
    return;
  }
  long n = 0;
  // An empty field or 0 asks for a number to be picked.
  if (!ReadFieldNumber(dialog, DEV_LABEL, &n) || n == 0) n = FirstFreeHornNumber();
  if (n == 0 || n >= HORN_NUMBERS) {
    MsgBoxSorry(IDS_LABEL_OUT_OF_RANGE);
    return;
  }
  const bool renumbered = n != current;
  // The mark of the cell's own number is no obstacle, so the table is asked only about a new one.
  if (renumbered && HornNumberUsed(int(n))) {
    MsgBoxSorry(IDS_LABEL_IN_USE);
    return;
  }
  const bool refiled = strcmp(name, Dlg.openingName) != 0;
  // Changing horn 3 to 7 takes the play state and pan of clip 3, removes that clip, its mark and
  // "HORN3CLIP", then writes "HORN7CLIP" and loads clip 7 with the settings taken. A new file
  // under the same number goes the same way.
  if (renumbered || refiled) {
    LayoutModified = TRUE;
    // The old number's clip and keys go whether or not its clip was loaded.
    FreeHornNumber(current, &previous, &hadClip);
    Dlg.number = int(n);
    if (!SoundFileInAudioFolder(name)) WarnMissingSoundFile(dialog, name, FALSE);
    WriteClipKeys(SoundCell::Horn, int(n), name, Slider(dialog));
    LoadCellClip(SoundCell::Horn, int(n), hadClip ? &previous : nullptr);
  }
  b.label = DWORD(n);
  // Needed even when the number is unchanged, because FreeHornNumber clears the mark when only the
  // file was replaced.
  HornNumberTable[n - 1] = 1;
  WriteClipKeys(SoundCell::Horn, int(n), name, Slider(dialog));
  AudioPlayer.SetClipVolume(int(n), Slider(dialog));
  EndSoundDialog(dialog);
}

void HornCommand(HWND dialog, int id, int notification) {
  if (SoundButton(dialog, id) || notification != BN_CLICKED) return;
  if (id == SND_TRAIN_HORN) {
    // The empty name matches the disabled controls; choosing the specific horn again brings back
    // the opening name, not one picked in between.
    SetDlgItemTextA(dialog, SND_FILE, "");
    EnableHornControls(dialog, FALSE);
  } else if (id == SND_SPECIFIC) {
    SetDlgItemTextA(dialog, SND_FILE, Dlg.openingName);
    EnableHornControls(dialog, TRUE);
  }
}

// ---- "HORNEDITEXT" -------------------------------------------------------------------

void OpenHornExternal(HWND dialog, LPARAM initParam) {
  const int n = int(CellEditBuffer.label);
  OpenSoundControls(dialog, SoundCell::HornExternal, n, LOWORD(initParam), HIWORD(initParam));
  // Set here for a cell without an event number, where ShowCellSound does not run.
  Dlg.openingVolume = Dlg.appliedVolume = 0;
  if (n > 0) {
    SetDlgItemInt(dialog, DEV_LABEL, UINT(n), FALSE);
    ShowCellSound(dialog, true);
  }
  OpenEditDialog(dialog, initParam);
}

// Another external-event generator of the grid with event n (several may share one).
bool EventNumberShared(int n) {
  for (int x = 0; x < GRID_COLUMNS; ++x)
    for (int y = 0; y < GRID_ROWS; ++y) {
      // The edited cell is left out by its position, as its own label would otherwise make every
      // event look shared.
      const LayoutCell& c = GridCell(x, y);
      if (c.elementType == ET_HORN_EXTERNAL && c.label == n && (x != Dlg.column || y != Dlg.row)) return true;
    }
  return false;
}

void ValidateHornExternal(HWND dialog) {
  CellEditRecord& b = CellEditBuffer;
  char name[FILE_NAME_SIZE];
  FileField(dialog, name);
  // Unlike in the horn dialog, an empty name removes nothing: the dialog closes with the label,
  // keys and clip unchanged.
  if (!*name) {
    EndSoundDialog(dialog);
    return;
  }
  long n = 0;
  // The number must be typed; none is picked for an empty field, since the event it names is the
  // user's choice.
  if (!ReadFieldNumber(dialog, DEV_LABEL, &n) || n < 1 || n > MAX_CELL_HORN) {
    MsgBoxSorry(IDS_LABEL_OUT_OF_RANGE);
    return;
  }
  const int old = Dlg.number;
  if (n != old || strcmp(name, Dlg.openingName) != 0) {
    LayoutModified = TRUE;
    ClipSlot previous{};
    bool hadClip = false;
    // Going from event 5 to 9 while another cell uses 5 leaves clip 5 and its keys in place; clip
    // 9 then has no settings to take over and starts stopped with this column's pan. If no other
    // cell uses 5, its clip and keys go and clip 9 inherits its play state and pan.
    if (old >= 1 && old <= MAX_CELL_HORN) {
      // The same event keeps its keys (written anew below); an old event
      // another generator still plays keeps its clip and keys.
      if (n == old || !EventNumberShared(old)) {
        hadClip = TakeClipSettings(EventHornClipId(old), &previous);
        AudioPlayer.RemoveClip(EventHornClipId(old));
        if (n != old) RemoveClipKeys(SoundCell::HornExternal, old);
      }
    }
    Dlg.number = int(n);
    if (!SoundFileInAudioFolder(name)) WarnMissingSoundFile(dialog, name, FALSE);
    WriteClipKeys(SoundCell::HornExternal, int(n), name, Slider(dialog));
    LoadCellClip(SoundCell::HornExternal, int(n), hadClip ? &previous : nullptr);
  }
  b.label = DWORD(n);
  WriteClipKeys(SoundCell::HornExternal, int(n), name, Slider(dialog));
  AudioPlayer.SetClipVolume(EventHornClipId(int(n)), Slider(dialog));
  EndSoundDialog(dialog);
}

// Has the signature the step table wants; whether SoundButton took the id does not matter, as
// there is nothing else to handle.
void SoundCommand(HWND dialog, int id, int) { SoundButton(dialog, id); }

const EditDialogSteps CrossingSteps = {OpenCrossing,    ValidateCrossing, CancelCrossing,
                                       CrossingCommand, SliderMoved,      HELP_CROSSING_EDIT};
// The horn dialogs use CancelSound directly because they write the buffer only when OK succeeds,
// so it has nothing to restore there.
const EditDialogSteps HornSteps = {OpenHorn, ValidateHorn, CancelSound, HornCommand, SliderMoved, HELP_HORN_EDIT};
const EditDialogSteps HornExternalSteps = {OpenHornExternal, ValidateHornExternal, CancelSound,
                                           SoundCommand,     SliderMoved,          HELP_HORN_EXT_EDIT};

}  // namespace

INT_PTR CALLBACK LcsEditDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  return RunEditDialogSteps(CrossingSteps, d, m, w, l);
}
INT_PTR CALLBACK HornEditDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  return RunEditDialogSteps(HornSteps, d, m, w, l);
}
INT_PTR CALLBACK HornEditExtDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  return RunEditDialogSteps(HornExternalSteps, d, m, w, l);
}

// CellEditBuffer must hold the cell's values before this call, and the edited values are found
// there after it returns.
void LcsEdit(HWND window, int column, int row) { RunDeviceDialog(window, "LCSEDIT", LcsEditDlgProc, column, row); }
void HornEdit(HWND window, int column, int row) { RunDeviceDialog(window, "HORNEDIT", HornEditDlgProc, column, row); }
void HornEditExt(HWND window, int column, int row) {
  RunDeviceDialog(window, "HORNEDITEXT", HornEditExtDlgProc, column, row);
}
