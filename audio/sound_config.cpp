/*
 * Connects sound files and their settings with the clip table of the player. LoadAllSounds empties
 * the table, refreshes the defaults through AudioDefaults, then loads the clips of crossings and
 * horns on the layout and those of the placed trains. A clip goes from its configuration key
 * through LoadClipFromIni to LoadAudioClip, which searches the "Audio" folders from the program
 * folder upwards and passes the samples to AudioPlayer. Clip names and volumes are read from the
 * working file, while defaults may also come from the main one.
 */
#include "audio/sound_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio_wav.h"
#include "audio/sound_events.h"
#include "model/config.h"
#include "model/tables.h"
#include "model/trains.h"

char AudioFolder[512];
DefaultSoundRow DefaultSoundTable[SOUND_TYPES];

const char* const TrainClipKeys[5] = {"TR_IDLE_CLIP", "TR_RUN_CLIP", "TR_BRAKE_CLIP", "TR_HORN_CLIP",
                                      "TR_TRACK_CLIP"};

namespace {

// Indexed by SoundType, and part of the configuration keys, so order and spelling both matter.
const char* const kTypeNames[SOUND_TYPES] = {"Steam", "Diesel", "RailCar", "Electric", "Tgv"};
const char* const kClipNames[5] = {"Idle", "Run", "Brake", "Horn", "Track"};

// Rows follow SoundType, and the clips in a row run idle, run, brake, horn, track. An empty name
// with volume 0 means no sound, as for the brake of the railcar row.
const DefaultSoundRow kBuiltIn[SOUND_TYPES] = {
    {{{"SteamIdleDefault.wav", 20}, {"SteamRunDefault.wav", 140}, {"SteamBrakeDefault.mp3", 100},
      {"WhistleDefault.mp3", 240}, {"TrackDefault.wav", 40}}, 30},
    {{{"DieselDefault.wav", 50}, {"DieselDefault.wav", 100}, {"BrakeLongDefault.mp3", 48},
      {"HonkLongDefault.mp3", 200}, {"TrackDefault.wav", 40}}, 50},
    {{{"DieselDefault.wav", 60}, {"DieselDefault.wav", 100}, {"", 0}, {"HonkShortDefault.mp3", 200},
      {"TrackDefault.wav", 20}}, 20},
    {{{"", 0}, {"ElectricDefault.wav", 90}, {"BrakeShortDefault.mp3", 50}, {"HonkDefault.mp3", 200},
      {"TrackDefault.wav", 30}}, 80},
    {{{"ElectricDefault.wav", 20}, {"ElectricDefault.wav", 110}, {"BrakeDefault.mp3", 20},
      {"HonkDefault.mp3", 200}, {"TrackDefault.wav", 20}}, 100},
};

int Limit(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Cuts the last component off a folder; false when none is left.
bool CutLastComponent(char* folder) {
  char* last = nullptr;
  for (char* p = folder; *p; ++p)
    if (IsSeparator(*p)) last = p;
  if (!last) return false;
  *last = 0;
  // "C:\Rail\Bin" becomes "C:\Rail", then "C:"; the next call finds no separator and returns
  // false, which ends the callers' search.
  return *folder != 0;
}

void StartFolder(char* out, size_t size) {
  if (ProgramDir[0])
    snprintf(out, size, "%s", ProgramDir);
  else
    GetProgramDir(out, static_cast<DWORD>(size));
}

// Names from the configuration are plain file names inside the "Audio"
// folder, as the file chooser allows; anything that could lead elsewhere is
// refused.
bool PlainFileName(const char* name) {
  // The colon is refused because it can name a drive. A name such as "a..b.wav" is refused too,
  // since two dots are not accepted anywhere.
  return *name && !strpbrk(name, "\\/:") && !strstr(name, "..");
}

// The built-in defaults from the start, before any configuration is read.
struct BuiltInDefaults {
  BuiltInDefaults() { ResetSoundConfig(); }
} builtInDefaults;

}  // namespace

void ResetSoundConfig() {
  std::memcpy(DefaultSoundTable, kBuiltIn, sizeof DefaultSoundTable);
  AudioFolder[0] = 0;
}

// Car types without a row of their own get the Tgv sounds.
SoundType SoundTypeOfCar(BYTE carType) {
  switch (carType) {
    case CAR_STEAM: return SOUND_STEAM;
    case CAR_DIESEL: return SOUND_DIESEL;
    case CAR_ELECTRIC: return SOUND_ELECTRIC;
    case CAR_RAILCAR: return SOUND_RAILCAR;
    default: return SOUND_TGV;
  }
}

void VolumeKey(char* out, size_t size, const char* clipKey) { snprintf(out, size, "%s_VOL", clipKey); }

void TrainSection(char* out, size_t size, int train) { snprintf(out, size, "TRAIN%d", train); }

// A missing key means full volume, but text that is not a number reads as 0 and mutes the clip;
// "300" is limited to 255.
int ReadClipVolume(const char* section, const char* clipKey) {
  char key[80], value[32];
  VolumeKey(key, sizeof key, clipKey);
  GetPrivateProfileStringA(section, key, "255", value, sizeof value, WorkIniPath);
  return Limit(atoi(value), 0, 255);
}

// Tries the program folder, then its parents one by one, and stops at the first "Audio" folder.
// Returns 1 with AudioFolder set, or 0 with it empty.
int CAudioWav::FindAudioFolder() {
  AudioFolder[0] = 0;
  char folder[PathSize];
  StartFolder(folder, sizeof folder);
  while (*folder) {
    char candidate[sizeof AudioFolder];
    // A path too long for the buffer would be cut and could name another folder, so it is not
    // tried.
    if (snprintf(candidate, sizeof candidate, "%s\\Audio", folder) < static_cast<int>(sizeof candidate) &&
        DirectoryExists(candidate)) {
      memcpy(AudioFolder, candidate, sizeof AudioFolder);
      return 1;
    }
    if (!CutLastComponent(folder)) break;
  }
  return 0;
}

// The caller fills in id, state and pan; the samples and volume are added here. The search is for
// the file, not the folder, so a sound missing from the nearest "Audio" folder can still be found
// in one higher up. Returns the slot, or -1 when the name is refused or the file is not found or
// not usable.
int CAudioWav::LoadAudioClip(const char* name, ClipSlot* record, int volume, int trim) {
  if (!name || !record || !PlainFileName(name)) return -1;
  char folder[PathSize];
  StartFolder(folder, sizeof folder);
  char path[PathSize * 2];
  bool found = false;
  while (*folder && !found) {
    snprintf(path, sizeof path, "%s\\Audio\\%s", folder, name);
    found = FileExists(path);
    if (!found && !CutLastComponent(folder)) break;
  }
  if (!found || !PrepareClip(path, record, trim)) return -1;
  record->volume = static_cast<BYTE>(Limit(volume, 0, 255));
  int slot = AudioPlayer.PutClip(*record, 0, 0);
  // A clip already loaded, or a full table, leaves the new samples with us.
  bool stored = slot >= 0 && AudioPlayer.ClipTable[slot].samples == record->samples;
  if (!stored) std::free(record->samples);
  // By now the samples belong to the table or have been freed, so the caller's record must not
  // keep the pointer.
  record->samples = nullptr;
  AudioPlayer.ClipCount = AudioPlayer.PackClips();
  return slot;
}

int CAudioWav::LoadClipFromIni(const char* section, const char* key, ClipSlot* record, int trim) {
  char name[255];
  GetPrivateProfileStringA(section, key, "", name, sizeof name, WorkIniPath);
  if (!*name) return -1;
  return LoadAudioClip(name, record, ReadClipVolume(section, key), trim);
}

// Reads eleven keys per type: k 0 to 9 are pairs of file and volume for clip k / 2, and 10 is the
// mode. For Steam, k = 3 gives "SteamRunDefVol". The table is not reset first, so a key without a
// value in both files keeps what the table holds.
void CAudioWav::AudioDefaults(int save) {
  (void)save;
  for (int t = 0; t < SOUND_TYPES; ++t) {
    DefaultSoundRow& row = DefaultSoundTable[t];
    for (int k = 0; k <= 10; ++k) {
      char key[48];
      int clip = k / 2;
      bool mode = k == 10, file = !mode && k % 2 == 0;
      if (mode)
        snprintf(key, sizeof key, "%sDefMode", kTypeNames[t]);
      else
        snprintf(key, sizeof key, "%s%s%s", kTypeNames[t], kClipNames[clip], file ? "DefFile" : "DefVol");
      char value[SOUND_NAME_SIZE] = {};
      GetPrivateProfileStringA("AUDIO", key, "", value, sizeof value, WorkIniPath);
      // The working file wins; the main file is asked when it has no value.
      if (!*value) GetPrivateProfileStringA("AUDIO", key, "", value, sizeof value, MainIniPath);
      if (*value) {
        if (mode)
          row.mode = static_cast<BYTE>(Limit(atoi(value), 0, 100));
        else if (file)
          snprintf(row.clip[clip].file, SOUND_NAME_SIZE, "%s", value);
        else
          row.clip[clip].volume = static_cast<BYTE>(Limit(atoi(value), 0, 255));
        continue;
      }
      char text[SOUND_NAME_SIZE];
      if (mode)
        snprintf(text, sizeof text, "%d", row.mode);
      else if (file)
        snprintf(text, sizeof text, "%s", row.clip[clip].file);
      else
        snprintf(text, sizeof text, "%d", row.clip[clip].volume);
      // With no value in either file, the current default goes into the main file, where it can
      // then be edited.
      WritePrivateProfileStringA("AUDIO", key, text, MainIniPath);
    }
  }
}

namespace {

// The factor 259.9 reaches past the range at the right edge: column 99 of 100 gives 257, limited
// to 255.
int PanOfColumn(int x) {
  if (GridWidth == 0) return 0;
  return Limit(static_cast<int>(x * 259.9 / GridWidth), 0, 255);
}

// Every grid cell, column by column.
template <typename F>
void EachCell(F f) {
  for (int x = 0; x < GRID_COLUMNS; ++x)
    for (int y = 0; y < GRID_ROWS; ++y) f(x, GridCell(x, y));
}

// Several cells may carry the same number. The first one met loads the clip, so its column, the
// leftmost, sets the pan.
void LoadLayoutClip(int id, const char* key, int x) {
  if (AudioPlayer.FindClip(id) >= 0) return;
  ClipSlot record{};
  record.id = id;
  record.state = CLIP_STOPPED;
  record.pan = static_cast<BYTE>(PanOfColumn(x));
  AudioLoader.LoadClipFromIni("AUDIO", key, &record, 1);
}

}  // namespace

// The old clips must go first, because LoadLayoutClip skips an id that is still in the table.
// Forgetting the failures lets files that were missing before be tried again.
void CAudioWav::LoadAllSounds() {
  AudioPlayer.FreeAllClips();
  ForgetFailedSounds();
  AudioDefaults(0);
  char key[48];
  EachCell([&key](int x, const LayoutCell& c) {
    if (c.elementKind == EK_LEVEL_CROSSING && c.secondAddress >= 1 && c.secondAddress <= 255) {
      snprintf(key, sizeof key, "LC%dCLIP", c.secondAddress);
      LoadLayoutClip(CrossingBellClipId(c.secondAddress), key, x);
    }
  });
  EachCell([&key](int x, const LayoutCell& c) {
    if (c.elementKind == EK_HORN && c.label > 0) {
      snprintf(key, sizeof key, "HORN%dCLIP", c.label);
      LoadLayoutClip(c.label, key, x);
    }
  });
  EachCell([&key](int x, const LayoutCell& c) {
    if (c.elementType == ET_HORN_EXTERNAL && c.label >= 1 && c.label <= 127) {
      snprintf(key, sizeof key, "HORN_EXT%dCLIP", c.label);
      LoadLayoutClip(EventHornClipId(c.label), key, x);
    }
  });
  if (!TrainTable) return;
  for (int t = 1; t <= MAX_TRAINS; ++t) {
    if (!TrainTable[t].placed) continue;
    char section[16];
    TrainSection(section, sizeof section, t);
    for (int kind = 0; kind < 5; ++kind) {
      int id = TrainClipId(t, kind);
      if (AudioPlayer.FindClip(id) >= 0) {
        // A clip already in the table keeps its samples and takes over just the configured volume.
        AudioPlayer.SetClipVolume(id, ReadClipVolume(section, TrainClipKeys[kind]));
        continue;
      }
      ClipSlot record{};
      record.id = id;
      record.state = CLIP_STOPPED;
      LoadClipFromIni(section, TrainClipKeys[kind], &record, 0);
    }
    // The value -1 makes SetRunModulation read the train's own setting from the working file.
    SetRunModulation(t, -1);
  }
}
