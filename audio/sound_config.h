// Which sound file plays for what, and how loud: the "Audio" folder, the
// default sounds per locomotive type and the configuration keys of the
// layout's and the trains' sounds.
#pragma once

#include <windows.h>

constexpr int SOUND_TYPES = 5;  // Steam, Diesel, RailCar, Electric, Tgv
enum SoundType { SOUND_STEAM, SOUND_DIESEL, SOUND_RAILCAR, SOUND_ELECTRIC, SOUND_TGV };
constexpr int SOUND_NAME_SIZE = 64;  // 63 characters and the terminator

struct DefaultSound {
  char file[SOUND_NAME_SIZE];  // relative to the "Audio" folder; empty = none
  BYTE volume;                 // 0..255
};
struct DefaultSoundRow {
  DefaultSound clip[5];  // idle, run, brake, horn, rail clatter (TrainClipKind order)
  BYTE mode;             // default run modulation, 0..100
};

extern char AudioFolder[512];  // full path of the "Audio" folder; empty when none was found
extern DefaultSoundRow DefaultSoundTable[SOUND_TYPES];

// The built-in default sounds back in DefaultSoundTable, AudioFolder empty.
void ResetSoundConfig();
// The row of a train whose first vehicle is of this car type.
SoundType SoundTypeOfCar(BYTE carType);

// The [TRAIN%d] keys of a train's five clips, in TrainClipKind order
// ("TR_IDLE_CLIP" ..), and the "_VOL" key of any clip key.
extern const char* const TrainClipKeys[5];
void VolumeKey(char* out, size_t size, const char* clipKey);
// A volume key's value from the working file: decimal, "255" when missing,
// limited to 0..255.
int ReadClipVolume(const char* section, const char* clipKey);
// A train's section name, "TRAIN%d".
void TrainSection(char* out, size_t size, int train);
