// Sound output: one wave output device, a mixer thread keeping 32 small
// buffers queued, and the table of clips that are mixed into them.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "audio/mixer.h"
#include "model/config.h"  // AudioEnabled

// One clip in the table, and the record with which callers hand a clip in.
struct ClipSlot {
  short* samples;        // mono 16-bit samples, owned by the table once stored; null = free
  int id;                // clip id, -1 free
  float position;        // play position in samples
  float mark1, mark2;    // time-stretch marks, -1.0 = not set
  DWORD count;           // number of samples
  DWORD stretchCounter;  // samples played since the last stretch jump (32 bits: a long clip's
                         // stretch thresholds lie beyond 16 bits)
  WORD crossfade;        // crossfade samples still to play (0..8)
  BYTE stretchMode;      // 0 plain, 1 repeat (lengthen), 2 skip (shorten)
  BYTE volume;           // 0..255
  BYTE state;            // 0 stopped, 1 playing once, 2 looping
  BYTE pan;              // 0 full left .. 255 full right
};

constexpr int CLIP_TABLE_SIZE = 256;
constexpr int AUDIO_BUFFER_COUNT = 32;
constexpr int AUDIO_BUFFER_BYTES = 256;
constexpr int AUDIO_BUFFER_FRAMES = AUDIO_BUFFER_BYTES / 4;
constexpr int AUDIO_RATE = 44100;

enum ClipState : BYTE { CLIP_STOPPED = 0, CLIP_ONCE = 1, CLIP_LOOP = 2 };

// Clip ids. A train's clips are t x 320 + kind; layout horns 1..254; the
// test clip of the sound dialogs 319. External-event horns and level-crossing
// bells live above every train's ids, so that no sound takes another's slot.
enum TrainClipKind { TRAIN_CLIP_IDLE = 0, TRAIN_CLIP_RUN = 1, TRAIN_CLIP_BRAKE = 2, TRAIN_CLIP_HORN = 3,
                     TRAIN_CLIP_TRACK = 4 };
constexpr int CLIPS_PER_TRAIN = 320;
constexpr int TEST_CLIP_ID = 319;
constexpr int FIRST_TRAIN_CLIP_ID = CLIPS_PER_TRAIN;          // train 1's idle clip
constexpr int LAST_TRAIN_CLIP_ID = 80 * CLIPS_PER_TRAIN + 4;  // train 80's rail clatter
constexpr int EVENT_HORN_CLIP_BASE = 26000;                  // + detector number
constexpr int CROSSING_BELL_CLIP_BASE = 27000;               // + level-crossing number
constexpr int TrainClipId(int train, int kind) { return train * CLIPS_PER_TRAIN + kind; }
constexpr int EventHornClipId(int detector) { return EVENT_HORN_CLIP_BASE + detector; }
constexpr int CrossingBellClipId(int crossing) { return CROSSING_BELL_CLIP_BASE + crossing; }
constexpr bool IsTrainClip(int id) { return id >= FIRST_TRAIN_CLIP_ID && id < 81 * CLIPS_PER_TRAIN; }

// The reason shown after "Could Not Open the Audio Output Device: " for a
// wave-output error code ("" for codes without one).
const char* AudioOpenErrorReason(MMRESULT code);

class CAudioPlay {
 public:
  CAudioPlay();
  virtual ~CAudioPlay();
  CAudioPlay(const CAudioPlay&) = delete;
  CAudioPlay& operator=(const CAudioPlay&) = delete;

  void ResetAudioState();
  int OpenAudioOutput();
  void CloseAudioDevice();
  void StartAudioThread();
  void StopAudioThread();
  int AudioOn();
  void AudioOff();
  void ClearSoundFlags();

  int StopClip(int id, int now);
  int RemoveClip(int id);
  void FreeAllClips();
  int FindClip(int id);
  int PutClip(const ClipSlot& record, int replace, int keepPosition);
  int SetClipVolume(int id, int volume);
  int PackClips();

  // Renders buffer b from the playing clips and queues it: 64 when queued.
  int MixBlock(int b);

  static void CALLBACK WaveOutProc(HWAVEOUT device, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                                   DWORD_PTR param2);
  static DWORD WINAPI AudioThreadProc(LPVOID param);

  // The clip table; the used slots are kept at the front.
  ClipSlot ClipTable[CLIP_TABLE_SIZE];
  std::atomic<int> ClipCount{0};
  int LastSampleTable[CLIP_TABLE_SIZE];

  // Held by the mixer for one buffer and by every operation that stores,
  // replaces, moves or frees samples.
  std::recursive_mutex ClipLock;

  bool DeviceOpen() const { return deviceOpen; }
  bool MixerRunning() const { return mixerRunning; }
  int Gain() const { return gain; }
  void SetGain(int g) { gain = g; }
  WAVEHDR* Header(int b) { return &headers[b]; }
  // The pitch step of the run clip last mixed.
  float PitchStep() const { return pitchStep; }

 private:
  friend class AudioTestAccess;
  void ClearBuffers();
  void ClearSlot(ClipSlot& s);
  void RunMixer();
  // The steps of MixBlock: each clip's samples summed into the two channels of
  // the buffer's frames, then the gain and limiter writing the frames out.
  void MixClip(int slot, bool preview, int32_t* left, int32_t* right);
  void MixRunClip(int slot, int train, int speed, int pan, int32_t* left, int32_t* right);
  void WriteFrames(int16_t* out, const int32_t* left, const int32_t* right);
  int StretchedRunSample(ClipSlot& s, const StretchPlan& plan);
  void Stretch(ClipSlot& s, const StretchPlan& plan);
  float StretchOutput(ClipSlot& s);

  HANDLE thread = nullptr;
  HANDLE wakeEvent = nullptr;
  int nextBuffer = 0;
  std::atomic<bool> deviceOpen{false};
  std::atomic<bool> enabled{false};
  std::atomic<bool> mixerRunning{false};
  std::atomic<bool> stopRequest{false};
  std::atomic<bool> mixing{false};
  WAVEFORMATEX format{};
  WAVEHDR headers[AUDIO_BUFFER_COUNT];
  BYTE buffers[AUDIO_BUFFER_COUNT][AUDIO_BUFFER_BYTES];
  HWAVEOUT device = nullptr;
  int mixCount = 0;
  int gain = 32768;
  float pitchStep = 1.0f;
};

extern CAudioPlay AudioPlayer;
