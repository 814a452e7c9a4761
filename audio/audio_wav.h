// Sound files: WAV (PCM 16 and 24 bits, IMA and Microsoft ADPCM) and MP3 at
// 44100 Hz, mono or stereo, decoded to 16-bit PCM and prepared as mono clips;
// the "Audio" folder, the sound configuration and the loading of a layout's
// sounds (sound_config.cpp).
#pragma once

#include <windows.h>

#include <mutex>

#include "audio/audio_play.h"

// Results of the readers.
constexpr HRESULT WAV_OK = 0;
constexpr HRESULT WAV_E_FORMAT = static_cast<HRESULT>(0x80004001);  // wrong rate, more than 2 channels
constexpr HRESULT WAV_E_FAIL = static_cast<HRESULT>(0x80004005);    // anything else

struct ImaAdpcmState {
  int predictor;  // last sample
  int stepIndex;  // 0..88
};

struct MsAdpcmState {
  int coefIndex;  // 0..6
  int delta;
  int sample1;    // the last sample
  int sample2;    // the one before
};

class CAudioWav {
 public:
  CAudioWav();
  virtual ~CAudioWav();
  CAudioWav(const CAudioWav&) = delete;
  CAudioWav& operator=(const CAudioWav&) = delete;

  // Decoders; each fills Pcm, Frames and Channels (empty on failure).
  HRESULT ReadWavFile(const char* path);
  HRESULT ReadWavData(const BYTE* bytes, DWORD size);  // a whole WAV file in memory
  HRESULT ReadMp3File(const char* path);
  HRESULT DecodeMp3(const BYTE* bytes, DWORD size);

  static int ImaAdpcmNibble(int nibble, ImaAdpcmState& state);
  static int MsAdpcmNibble(int nibble, MsAdpcmState& state);

  // Decodes the file at path into a mono clip: the record gets the samples
  // (malloc'ed, the clip table's once stored), the count, position 0 and
  // cleared stretch fields; its id, state and pan stay as the caller set
  // them. 1 done, 0 failed.
  int PrepareClip(const char* path, ClipSlot* record, int trim);
  // The open dialog over the "Audio" folder: the chosen file's full path
  // (valid until the next call), or null.
  const char* ChooseSoundFile();

  // The configuration (sound_config.cpp).
  // Sets AudioFolder to the first "Audio" folder beside the program or above
  // it; 1 found, 0 not (AudioFolder empty).
  int FindAudioFolder();
  // Loads the plain file name (no folder, no ".."), found the same way, into
  // the clip table as the record's id, state and pan at this volume: the slot
  // PutClip gave, or -1. The table owns the samples afterwards (the record's
  // pointer is cleared); an id already loaded keeps its clip.
  int LoadAudioClip(const char* name, ClipSlot* record, int volume, int trim);
  // The file named by a key of the working file, at its "_VOL" volume.
  int LoadClipFromIni(const char* section, const char* key, ClipSlot* record, int trim);
  // DefaultSoundTable from the [AUDIO] keys of the working file, else of the
  // master file; keys found in neither are written to the master file.
  void AudioDefaults(int save);
  // Every clip the layout's level crossings, sound generators and placed
  // trains name, after freeing all clips.
  void LoadAllSounds();

  void FreePcm();

  // The decoded PCM, interleaved, owned until the next file.
  short* Pcm = nullptr;
  DWORD Frames = 0;
  int Channels = 0;
  ImaAdpcmState Ima[2]{};
  MsAdpcmState Ms[2]{};

  // Taken for a whole decode: the timer thread's first-use loads and the
  // dialogs on the user-interface thread share this object.
  std::recursive_mutex DecodeLock;

 private:
  HRESULT DecodeAdpcm(int tag, int channels, const BYTE* data, DWORD size, int blockAlign, DWORD samplesPerBlock,
                      DWORD factFrames);
  char chosen[512] = {};
};

extern CAudioWav AudioLoader;

// Trims leading and trailing samples quieter than 32 and fades the first and
// last 64 samples (a shorter clip over its own length); the new count.
DWORD TrimAndFade(short* samples, DWORD count);
