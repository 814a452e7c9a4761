/*
 * Keeps one wave output device fed with small stereo buffers and manages the clips mixed into
 * them. AudioOn opens the device and starts a thread, which fills all buffers once and then
 * refills them in ring order as the driver reports them finished through a callback and an event.
 * Storing, moving and freeing clips happens under ClipLock, while atomic flags carry the stop
 * request and the device state between threads. Shutdown has a fixed order: stop the clips, end
 * the thread, close the device, free the samples.
 */
#include "audio/audio_play.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/sound_events.h"
#include "model/config.h"
#include "ui/crossing_dialogs.h"
#include "ui/startup.h"

CAudioPlay AudioPlayer;

const char* AudioOpenErrorReason(MMRESULT code) {
  switch (code) {
    case MMSYSERR_ALLOCATED: return "Ressource still allocated";
    case MMSYSERR_BADDEVICEID: return "Bad device Id";
    case MMSYSERR_NODRIVER: return "No driver available";
    case MMSYSERR_NOMEM: return "Not enough memory";
    case WAVERR_BADFORMAT: return "Bad format";
    case WAVERR_SYNC: return "Synchronization error";
    default: return "";
  }
}

CAudioPlay::CAudioPlay() { ResetAudioState(); }

CAudioPlay::~CAudioPlay() {
  AudioOff();
  FreeAllClips();
}

// Only resets the fields: samples is overwritten, not freed, so the buffer must have been freed or
// moved to another slot first.
void CAudioPlay::ClearSlot(ClipSlot& s) {
  std::memset(&s, 0, sizeof s);
  s.id = -1;
  s.mark1 = s.mark2 = -1.0f;
}

void CAudioPlay::ClearBuffers() {
  std::memset(buffers, 0, sizeof buffers);
}

// Forgets handles and sample pointers without closing or freeing them, so it may run only while
// there is no thread, open device or stored clip, as in the constructor.
void CAudioPlay::ResetAudioState() {
  thread = nullptr;
  wakeEvent = nullptr;
  device = nullptr;
  nextBuffer = 0;
  deviceOpen = enabled = mixerRunning = stopRequest = mixing = false;
  std::memset(headers, 0, sizeof headers);
  ClearBuffers();
  std::memset(TrainSoundTable, 0, sizeof TrainSoundTable);
  std::memset(LastSampleTable, 0, sizeof LastSampleTable);
  for (ClipSlot& s : ClipTable) ClearSlot(s);
  ClipCount = 0;
  AudioEnabled = FALSE;
  TrainSoundsActive = FALSE;
  SoundPreviewActive = FALSE;
  SoundEventBusy = FALSE;
  mixCount = 0;
  gain = 32768;
  pitchStep = 1.0f;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = AUDIO_RATE;
  format.nAvgBytesPerSec = AUDIO_RATE * 4;
  format.nBlockAlign = 4;
  format.wBitsPerSample = 16;
  format.cbSize = 0;
}

// The driver calls this with the object as instance data. It only sets a flag or an event, because
// calling waveOut functions from the callback can deadlock; the mixing is left to RunMixer.
void CALLBACK CAudioPlay::WaveOutProc(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
  auto* self = reinterpret_cast<CAudioPlay*>(instance);
  if (!self) return;
  switch (msg) {
    case WOM_OPEN: self->deviceOpen = true; break;
    case WOM_CLOSE: self->deviceOpen = false; break;
    case WOM_DONE:
      if (self->wakeEvent) SetEvent(self->wakeEvent);
      break;
    default: break;
  }
}

int CAudioPlay::OpenAudioOutput() {
  if (device) CloseAudioDevice();
  HWAVEOUT h = nullptr;
  MMRESULT r = waveOutOpen(&h, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&WaveOutProc),
                           reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
  if (r != MMSYSERR_NOERROR) {
    std::string text = std::string("Could Not Open the Audio Output Device: ") + AudioOpenErrorReason(r);
    MessageBoxA(MainWindow, text.c_str(), "AUDIO OUTPUT ERROR", MB_OK | MB_ICONERROR);
    return 0;
  }
  device = h;
  waveOutReset(device);
  return 1;
}

void CAudioPlay::CloseAudioDevice() {
  if (!device) return;
  if (waveOutReset(device) != MMSYSERR_NOERROR) waveOutReset(device);
  for (WAVEHDR& hdr : headers) {
    if (!hdr.lpData) continue;
    // A reset device hands every buffer back; the bound only guards
    // against a device that never does.
    for (int tries = 0; tries < 500; ++tries) {
      if (waveOutUnprepareHeader(device, &hdr, sizeof hdr) != WAVERR_STILLPLAYING) break;
      Sleep(10);
    }
    std::memset(&hdr, 0, sizeof hdr);
  }
  waveOutClose(device);
  // deviceOpen falls when WOM_CLOSE reaches WaveOutProc; this waits for it up to 100 x 10 ms, one
  // second.
  for (int i = 0; i < 100 && deviceOpen; ++i) Sleep(10);
  device = nullptr;
}

void CAudioPlay::StartAudioThread() {
  if (mixerRunning) return;
  ClearBuffers();
  if (!device && !OpenAudioOutput()) return;
  if (!thread) {
    stopRequest = false;
    // An auto-reset event, so several finished buffers can merge into one wake-up; RunMixer
    // therefore checks more than one buffer per wake.
    wakeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD tid = 0;
    thread = CreateThread(nullptr, 0, &AudioThreadProc, this, 0, &tid);
  }
}

void CAudioPlay::StopAudioThread() {
  if (!thread) return;
  stopRequest = true;
  if (wakeEvent) SetEvent(wakeEvent);
  WaitForSingleObject(thread, 1000);
  for (int i = 0; i < 500 && mixerRunning; ++i) Sleep(1);
  CloseHandle(thread);
  thread = nullptr;
  if (wakeEvent) CloseHandle(wakeEvent);
  wakeEvent = nullptr;
}

int CAudioPlay::AudioOn() {
  if (thread) StopAudioThread();
  if (!device && !OpenAudioOutput()) return 0;
  enabled = true;
  StartAudioThread();
  return 1;
}

void CAudioPlay::AudioOff() {
  {
    // The lock is dropped before StopAudioThread: the mixer needs it for its buffers, and holding
    // it longer would keep the thread from finishing.
    std::lock_guard<std::recursive_mutex> lock(ClipLock);
    for (int i = 0; i < ClipCount; ++i)
      if (ClipTable[i].samples) ClipTable[i].state = CLIP_STOPPED;
  }
  StopAudioThread();
  enabled = false;
  CloseAudioDevice();
  FreeAllClips();
}

void CAudioPlay::ClearSoundFlags() {
  TrainSoundsActive = FALSE;
  SoundPreviewActive = FALSE;
}

DWORD WINAPI CAudioPlay::AudioThreadProc(LPVOID param) {
  static_cast<CAudioPlay*>(param)->RunMixer();
  return 0;
}

void CAudioPlay::RunMixer() {
  if (mixerRunning.exchange(true)) return;
  ClearBuffers();
  {
    std::lock_guard<std::recursive_mutex> lock(ClipLock);
    std::memset(LastSampleTable, 0, sizeof LastSampleTable);
    gain = 32768;
  }
  nextBuffer = 0;
  for (int b = 0; b < AUDIO_BUFFER_COUNT; ++b) {
    WAVEHDR& hdr = headers[b];
    std::memset(&hdr, 0, sizeof hdr);
    hdr.lpData = reinterpret_cast<LPSTR>(buffers[b]);
    hdr.dwBufferLength = AUDIO_BUFFER_BYTES;
    if (waveOutPrepareHeader(device, &hdr, sizeof hdr) != MMSYSERR_NOERROR) {
      std::memset(&hdr, 0, sizeof hdr);
      mixerRunning = false;
      return;
    }
  }
  // Primes the queue with 32 x 64 = 2048 frames, about 46 ms of sound.
  for (int b = 0; b < AUDIO_BUFFER_COUNT; ++b) MixBlock(b);
  while (!stopRequest) {
    WaitForSingleObject(wakeEvent, 50);
    for (int i = 0; i < AUDIO_BUFFER_COUNT && !stopRequest; ++i) {
      // Buffers finish in the order they were queued, so if this one is not done the later ones
      // are not either. When MixBlock does not queue the buffer, nextBuffer stays put and the same
      // one is tried after the next wake.
      WAVEHDR& hdr = headers[nextBuffer];
      if (!(enabled && deviceOpen && (TrainSoundsActive || SoundPreviewActive))) break;
      if (!(hdr.dwFlags & WHDR_DONE)) break;
      if (MixBlock(nextBuffer) == AUDIO_BUFFER_FRAMES) {
        hdr.dwBufferLength = AUDIO_BUFFER_BYTES;
        nextBuffer = (nextBuffer + 1) % AUDIO_BUFFER_COUNT;
      } else {
        break;
      }
    }
  }
  mixerRunning = false;
}

// Looks only at the first ClipCount slots, so it relies on PackClips keeping the used ones in
// front. The index holds only until the table is packed again.
int CAudioPlay::FindClip(int id) {
  int n = ClipCount;
  for (int i = 0; i < n && i < CLIP_TABLE_SIZE; ++i)
    if (ClipTable[i].samples && ClipTable[i].id == id) return i;
  return -1;
}

// With now set the clip is cut off and rewound. Otherwise a looping clip becomes a one-shot and
// plays out to its end; one already playing once is left alone but still gives 1.
int CAudioPlay::StopClip(int id, int now) {
  std::lock_guard<std::recursive_mutex> lock(ClipLock);
  int n = ClipCount;
  for (int i = 0; i < n; ++i) {
    ClipSlot& s = ClipTable[i];
    if (!s.samples || s.id != id || s.state == CLIP_STOPPED) continue;
    if (now) {
      s.state = CLIP_STOPPED;
      s.position = 0;
    } else if (s.state == CLIP_LOOP) {
      s.state = CLIP_ONCE;
    }
    return 1;
  }
  return 0;
}

int CAudioPlay::RemoveClip(int id) {
  std::lock_guard<std::recursive_mutex> lock(ClipLock);
  int i = FindClip(id);
  if (i < 0) return 0;
  std::free(ClipTable[i].samples);
  ClearSlot(ClipTable[i]);
  PackClips();
  return 1;
}

void CAudioPlay::FreeAllClips() {
  std::lock_guard<std::recursive_mutex> lock(ClipLock);
  for (ClipSlot& s : ClipTable) {
    std::free(s.samples);
    ClearSlot(s);
  }
  ClipCount = 0;
}

// Takes over record.samples when it stores or replaces; if the id exists and replace is 0, or the
// table is full (-1), the buffer stays the caller's. ClipCount is not raised here, so FindClip can
// miss a new clip until PackClips has run.
int CAudioPlay::PutClip(const ClipSlot& record, int replace, int keepPosition) {
  std::lock_guard<std::recursive_mutex> lock(ClipLock);
  int i = FindClip(record.id);
  if (i < 0) {
    for (int f = 0; f < CLIP_TABLE_SIZE; ++f) {
      ClipSlot& s = ClipTable[f];
      if (s.samples) continue;
      ClearSlot(s);
      s.samples = record.samples;
      s.id = record.id;
      s.state = record.state;
      s.count = record.count;
      s.volume = record.volume;
      s.pan = record.pan;
      s.position = record.position;
      return f;
    }
    return -1;
  }
  if (!replace) return i;
  ClipSlot& s = ClipTable[i];
  float pos = 0;
  // Carries the position over in proportion: at 100 of 400 samples, a 200-sample replacement goes
  // on at 100 x 200 / 400 = 50.
  if (keepPosition && s.count > 0)
    pos = static_cast<float>(static_cast<long long>(s.position * record.count / s.count + 0.5f));
  if (s.samples != record.samples) std::free(s.samples);
  s.samples = record.samples;
  s.state = record.state;
  s.count = record.count;
  s.volume = record.volume;
  s.position = pos;
  return i;
}

int CAudioPlay::SetClipVolume(int id, int volume) {
  int i = FindClip(id);
  if (i < 0) return 0;
  ClipTable[i].volume = static_cast<BYTE>(volume < 0 ? 0 : volume > 255 ? 255 : volume);
  return 1;
}

int CAudioPlay::PackClips() {
  std::lock_guard<std::recursive_mutex> lock(ClipLock);
  int count = 0, last = -1;
  for (int i = 0; i < CLIP_TABLE_SIZE; ++i)
    if (ClipTable[i].samples) {
      ++count;
      last = i;
    }
  // Fills each gap with the last used slot, so the order is not kept: with 0, 2 and 3 used, slot 3
  // moves to 1. The clip's LastSampleTable entry has to move with it.
  for (int i = 0; i < last; ++i) {
    if (ClipTable[i].samples) continue;
    ClipTable[i] = ClipTable[last];
    LastSampleTable[i] = LastSampleTable[last];
    ClearSlot(ClipTable[last]);
    --last;
    while (last > i && !ClipTable[last].samples) --last;
  }
  ClipCount = count;
  return count;
}

// The run parameters switch the sound output through these.
namespace {
struct ParameterSwitches {
  ParameterSwitches() {
    ParametersAudioOn = [] { return AudioPlayer.AudioOn(); };
    ParametersAudioOff = [] { AudioPlayer.AudioOff(); };
  }
} parameterSwitches;
}  // namespace
