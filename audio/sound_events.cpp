/*
 * Turns events of trains, horns, crossings and detectors into state and volume changes of clips,
 * which the mixer picks up with its next buffer. UpdateTrainSounds is the regular pass over the
 * trains: it chooses between idle, run and track sounds and advances the tunnel fade or track
 * swell kept in TrainSoundTable. Clips missing from the table are loaded at first use.
 * SoundEventBusy admits one event at a time through EventScope, so SetIdleSound and SoundTrack,
 * which run inside other events, do not take it themselves.
 */
#include "audio/sound_events.h"

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/audio_play.h"
#include "audio/audio_wav.h"
#include "audio/sound_config.h"
#include "engine/feedback.h"
#include "model/config.h"
#include "model/tables.h"
#include "model/trains.h"
#include "resources/ids.h"
#include "ui/commands.h"
#include "ui/messages.h"

BOOL TrainSoundsActive = FALSE;

TrainSoundState TrainSoundTable[81];
std::atomic<BOOL> SoundEventBusy{FALSE};

namespace {

constexpr int kMaxCrossings = 255;
constexpr int kMaxEventHorns = 127;

// First-use loads that failed, by clip id: not tried again every tick.
std::mutex failedLock;
// Ids beyond its size are not remembered, so a failed load of such a clip is tried again.
std::bitset<CROSSING_BELL_CLIP_BASE + kMaxCrossings + 1> failed;

// Bell changes that arrived while another event ran: 0 none, 1 off, 2 on.
std::atomic<BYTE> pendingBell[kMaxCrossings + 1];
std::atomic<bool> bellPending{false};

void ApplyBell(int n, bool on);

// The flag is cleared before the scan, so a change arriving meanwhile sets it again and causes
// another round. Two changes for one crossing before a scan leave the later one standing.
void ApplyPendingBells() {
  while (bellPending.exchange(false))
    for (int n = 1; n <= kMaxCrossings; ++n)
      if (BYTE change = pendingBell[n].exchange(0)) ApplyBell(n, change == 2);
}

// Holds SoundEventBusy for one event; a second event finds it taken and is
// dropped, except bell changes, which the holder applies before it leaves.
class EventScope {
 public:
  EventScope() : entered(!SoundEventBusy.exchange(TRUE)) {}
  ~EventScope() {
    if (!entered) return;
    // A bell change can arrive after the pending ones were applied but before SoundEventBusy is
    // released, and its sender has then already given up. So the flag is checked again after the
    // release. If another event has taken SoundEventBusy by then, that one applies the change.
    for (;;) {
      ApplyPendingBells();
      SoundEventBusy = FALSE;
      if (!bellPending || SoundEventBusy.exchange(TRUE)) break;
    }
  }
  // A copy would release SoundEventBusy a second time, possibly while another event holds it.
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;
  bool Entered() const { return entered; }

 private:
  bool entered;
};

int Limit(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// Returns null without a table or for a number outside 1..MAX_TRAINS, so Placed and Sounds can be
// asked about any number.
TrainRecord* Train(int t) { return TrainTable && t >= 1 && t <= MAX_TRAINS ? &TrainTable[t] : nullptr; }
bool Placed(int t) { return Train(t) && Train(t)->placed; }
bool Sounds(int t) { return Placed(t) && (Train(t)->cmdFlags & CMD_SOUNDS_ON); }

const CarRecord* HeadCar(const TrainRecord& tr) {
  if (!CarList || tr.headCar < 0 || tr.headCar >= CAR_LIST_SIZE) return nullptr;
  return &CarList[tr.headCar];
}

// The clip's state, or -1 when it is not loaded.
int StateOfClip(int id) {
  // Lookup and read share one lock, which the mixer also holds while rendering, so it cannot stop
  // the clip in between.
  std::lock_guard<std::recursive_mutex> lock(AudioPlayer.ClipLock);
  int i = AudioPlayer.FindClip(id);
  return i < 0 ? -1 : AudioPlayer.ClipTable[i].state;
}

// A clip that is not loaded counts as silent, with volume 0.
int ClipVolume(int id) {
  std::lock_guard<std::recursive_mutex> lock(AudioPlayer.ClipLock);
  int i = AudioPlayer.FindClip(id);
  return i < 0 ? 0 : AudioPlayer.ClipTable[i].volume;
}

// The position stays, so a clip that is already looping plays on without a jump.
void SetState(int id, BYTE state) {
  std::lock_guard<std::recursive_mutex> lock(AudioPlayer.ClipLock);
  int i = AudioPlayer.FindClip(id);
  if (i >= 0) AudioPlayer.ClipTable[i].state = state;
}

// From the start, playing once or looping.
void Restart(int id, BYTE state) {
  // Position and state change under one lock, so the mixer cannot render the new state from the
  // old position.
  std::lock_guard<std::recursive_mutex> lock(AudioPlayer.ClipLock);
  int i = AudioPlayer.FindClip(id);
  if (i < 0) return;
  AudioPlayer.ClipTable[i].position = 0;
  AudioPlayer.ClipTable[i].state = state;
}

int PanOfColumn(int x) { return GridWidth ? Limit(static_cast<int>(x * 259.9 / GridWidth), 0, 255) : 127; }

// The pan of the first cell (column by column) that matches, else the middle.
template <typename Match>
int PanOfCell(Match match) {
  for (int x = 0; x < GRID_COLUMNS; ++x)
    for (int y = 0; y < GRID_ROWS; ++y)
      if (match(GridCell(x, y))) return PanOfColumn(x);
  return 127;
}

// Loads a clip missing at its first use; a key that failed once is left
// alone until the next full load, so that a missing file is not looked for
// in every tick.
bool LoadOnFirstUse(const char* section, const char* key, int id, BYTE state, int pan, int trim) {
  {
    // The inner block frees the lock before the file is read, so other threads do not wait for the
    // disk.
    std::lock_guard<std::mutex> lock(failedLock);
    if (id >= 0 && static_cast<size_t>(id) < failed.size() && failed[id]) return false;
  }
  ClipSlot record{};
  record.id = id;
  // The state goes in with the record, so a clip loaded as CLIP_ONCE or CLIP_LOOP starts with the
  // next buffer without a further call.
  record.state = state;
  record.pan = static_cast<BYTE>(pan);
  bool ok = AudioLoader.LoadClipFromIni(section, key, &record, trim) >= 0;
  if (!ok) {
    std::lock_guard<std::mutex> lock(failedLock);
    if (id >= 0 && static_cast<size_t>(id) < failed.size()) failed[id] = true;
  }
  return ok;
}

bool LoadTrainClip(int t, int kind, BYTE state) {
  char section[16];
  TrainSection(section, sizeof section, t);
  // The pan of 0 is a start value; MixClip replaces it from the column of the train's head car.
  return LoadOnFirstUse(section, TrainClipKeys[kind], TrainClipId(t, kind), state, 0, 0);
}

// Switching on a bell that is already loaded sets its state without rewinding it. A missing one is
// loaded as a loop, panned to the crossing's first cell.
void ApplyBell(int n, bool on) {
  int id = CrossingBellClipId(n);
  if (!on) {
    AudioPlayer.StopClip(id, 0);
    return;
  }
  if (StateOfClip(id) >= 0) {
    SetState(id, CLIP_LOOP);
    return;
  }
  char key[32];
  snprintf(key, sizeof key, "LC%dCLIP", n);
  int pan = PanOfCell([n](const LayoutCell& c) { return c.elementKind == EK_LEVEL_CROSSING && c.secondAddress == n; });
  LoadOnFirstUse("AUDIO", key, id, CLIP_LOOP, pan, 1);
}

// Returns the address of the field, so the same lookup serves for saving and for reading a volume.
BYTE* SavedVolume(TrainSoundState& s, int kind) {
  switch (kind) {
    case TRAIN_CLIP_IDLE: return &s.idleVolume;
    case TRAIN_CLIP_RUN: return &s.runVolume;
    case TRAIN_CLIP_BRAKE: return &s.brakeVolume;
    case TRAIN_CLIP_HORN: return &s.hornVolume;
    default: return &s.trackVolume;
  }
}

void SaveVolumes(int t) {
  for (int kind = 0; kind < 5; ++kind) *SavedVolume(TrainSoundTable[t], kind) = static_cast<BYTE>(ClipVolume(TrainClipId(t, kind)));
}

// Advances a tunnel fade by one step. Volumes are worked out from the saved ones and not from the
// current ones, so rounding does not add up. With TunnelAudio 40 and a saved volume of 200, step
// 32 gives 200, step 16 gives 140 and step 0 gives 80.
void TunnelFadeStep(int t) {
  TrainSoundState& s = TrainSoundTable[t];
  if (s.fadeState != FADE_TUNNEL_OUT && s.fadeState != FADE_TUNNEL_IN) return;
  // volume x ((T - 100) x (32 - step) / 32 + 100) / 100, in integers.
  int factor = 3200 + (Parameters.TunnelAudio - 100) * (32 - s.fadeStep);
  // The factor falls below 0 when TunnelAudio is negative.
  if (factor < 0) factor = 0;
  for (int kind = 0; kind < 5; ++kind) {
    int id = TrainClipId(t, kind);
    if (StateOfClip(id) >= 0) AudioPlayer.SetClipVolume(id, *SavedVolume(s, kind) * factor / 3200);
  }
  if (s.fadeState == FADE_TUNNEL_OUT) {
    if (s.fadeStep == 0)
      s.fadeState = FADE_IN_TUNNEL;
    else
      --s.fadeStep;
    return;
  }
  if (++s.fadeStep < 32) return;
  char section[16];
  TrainSection(section, sizeof section, t);
  // The fade ends on the volumes configured in the working file, which also picks up a setting
  // changed inside the tunnel.
  for (int kind = 0; kind < 5; ++kind) {
    int v = ReadClipVolume(section, TrainClipKeys[kind]);
    if (v <= 0) continue;
    *SavedVolume(s, kind) = static_cast<BYTE>(v);
    AudioPlayer.SetClipVolume(TrainClipId(t, kind), v);
  }
  s.fadeState = FADE_NONE;
  s.fadeStep = 32;
}

bool OnPointsOrBridge(const TrainRecord& tr) {
  const CarRecord* head = HeadCar(tr);
  // The bounds are checked first, because GridCell is then called with the car's coordinates.
  if (!head || head->x < 0 || head->y < 0 || head->x >= GRID_COLUMNS || head->y >= GRID_ROWS) return false;
  const LayoutCell& c = GridCell(head->x, head->y);
  return c.elementKind == EK_CROSSING_SHARED || c.elementType == ET_BRIDGE || c.elementType == ET_BRIDGE_CURVE;
}

// Raises the track sound in eight calls, holds it while the head car is on points or a bridge,
// then lowers it by one step per call. From a volume of 40, step 8 gives 60, step 56 gives 180 and
// the held step 63 gives 197.
void TrackSwellStep(int t) {
  TrainSoundState& s = TrainSoundTable[t];
  int id = TrainClipId(t, TRAIN_CLIP_TRACK);
  auto swelled = [&s] { return Limit(s.trackVolume * (s.fadeStep + 16) / 16, 0, 255); };
  if (s.fadeState == FADE_SWELL_RISING) {
    AudioPlayer.SetClipVolume(id, swelled());
    if (s.fadeStep + 8 >= 63) {
      s.fadeState = FADE_SWELL_HELD;
      s.fadeStep = 63;
    } else {
      s.fadeStep = static_cast<BYTE>(s.fadeStep + 8);
    }
  } else if (s.fadeState == FADE_SWELL_HELD) {
    if (OnPointsOrBridge(TrainTable[t])) return;
    AudioPlayer.SetClipVolume(id, swelled());
    if (s.fadeStep <= 1) {
      s.fadeStep = 0;
      // Ends exactly on the saved volume; step 1 would still leave it a sixteenth higher.
      AudioPlayer.SetClipVolume(id, s.trackVolume);
      s.fadeState = FADE_NONE;
    } else {
      --s.fadeStep;
    }
  }
}

}  // namespace

bool SoundGuard() {
  return AudioEnabled && TrainSoundsActive && AudioPlayer.MixerRunning() && AudioPlayer.DeviceOpen();
}

void ForgetFailedSounds() {
  std::lock_guard<std::mutex> lock(failedLock);
  failed.reset();
}

// Call it while no event is running, since it releases SoundEventBusy whoever holds it.
void ResetSoundEventState() {
  TrainSoundsActive = FALSE;
  std::memset(TrainSoundTable, 0, sizeof TrainSoundTable);
  ForgetFailedSounds();
  for (auto& b : pendingBell) b = 0;
  bellPending = false;
  SoundEventBusy = FALSE;
}

// A number from 1 to 254 is a horn on the layout, whose clip id is the number itself; 0 is the
// horn of train t. A layout horn starts over when it is sounded again, while a train's horn that
// is still playing is left to finish.
int SoundHorn(int t, int n) {
  if (!SoundGuard()) return 0;
  EventScope scope;
  if (!scope.Entered()) return 0;
  if (n >= 1 && n <= 254) {
    if (StateOfClip(n) >= 0) {
      Restart(n, CLIP_ONCE);
      return 1;
    }
    char key[32];
    snprintf(key, sizeof key, "HORN%dCLIP", n);
    int pan = PanOfCell([n](const LayoutCell& c) { return c.elementKind == EK_HORN && c.label == n; });
    return LoadOnFirstUse("AUDIO", key, n, CLIP_ONCE, pan, 1);
  }
  if (n != 0 || !Placed(t)) return 0;
  int id = TrainClipId(t, TRAIN_CLIP_HORN);
  int state = StateOfClip(id);
  if (!Sounds(t)) {
    AudioPlayer.StopClip(id, 1);
    return state >= 0;
  }
  if (state < 0) return LoadTrainClip(t, TRAIN_CLIP_HORN, CLIP_ONCE);
  if (state == CLIP_STOPPED) Restart(id, CLIP_ONCE);
  return 1;
}

int SetCrossingBell(int n, int on) {
  if (n < 1 || n > kMaxCrossings) return 0;
  // A bell switched off always stops; only switching it on needs the run with sound.
  if (on && !SoundGuard()) return 0;
  // The change is stored before the flag is set, so whoever sees the flag also finds the change.
  pendingBell[n] = on ? 2 : 1;
  bellPending = true;
  EventScope scope;  // applies the change now, or its holder does as it leaves
  // A result of 0 here means that the running event will apply the change, not that it is lost.
  return scope.Entered() ? 1 : 0;
}

// Callers inside an event rely on this taking no EventScope: a second one would find
// SoundEventBusy held and be turned away.
int SetIdleSound(int t, int on) {
  if (!Placed(t)) return 0;
  int id = TrainClipId(t, TRAIN_CLIP_IDLE);
  int state = StateOfClip(id);
  if (on) {
    if (!Sounds(t)) {
      AudioPlayer.StopClip(id, 1);
      return 0;
    }
    if (state < 0) return LoadTrainClip(t, TRAIN_CLIP_IDLE, CLIP_LOOP);
    SetState(id, CLIP_LOOP);
    return 1;
  }
  if (!Sounds(t) || state == CLIP_ONCE)
    AudioPlayer.StopClip(id, 1);
  else if (state == CLIP_LOOP)
    AudioPlayer.StopClip(id, 0);
  return state >= 0;
}

int SoundBrake(int t) {
  if (!SoundGuard()) return 0;
  EventScope scope;
  if (!scope.Entered() || !Placed(t) || TrainTable[t].speed == 0) return 0;
  int id = TrainClipId(t, TRAIN_CLIP_BRAKE);
  int state = StateOfClip(id);
  if (state < 0) return Sounds(t) ? LoadTrainClip(t, TRAIN_CLIP_BRAKE, CLIP_ONCE) : 0;
  if (!Sounds(t)) {
    AudioPlayer.StopClip(id, 1);
    return 1;
  }
  // A brake sound already under way is not started again.
  if (state != CLIP_STOPPED) return 1;
  Restart(id, CLIP_ONCE);
  const CarRecord* head = HeadCar(TrainTable[t]);
  // With an audible brake, a steam engine changes from run to idle sound. UpdateTrainSounds loops
  // the run clip again once the brake clip has stopped.
  if (ClipVolume(id) > 5 && head && head->carType == CAR_STEAM) {
    AudioPlayer.StopClip(TrainClipId(t, TRAIN_CLIP_RUN), 0);
    SetIdleSound(t, 1);
  }
  return 1;
}

// A playing clip is left alone unless restart is set; it then starts over in its present state, so
// a loop stays a loop. TrainTrackSound wraps this with the guard and the event scope.
int SoundTrack(int t, int restart) {
  if (!Placed(t) || TrainTable[t].speed == 0) return 0;
  int id = TrainClipId(t, TRAIN_CLIP_TRACK);
  int state = StateOfClip(id);
  if (state < 0) return Sounds(t) ? LoadTrainClip(t, TRAIN_CLIP_TRACK, CLIP_ONCE) : 0;
  if (!Sounds(t))
    AudioPlayer.StopClip(id, 1);
  else if (state == CLIP_STOPPED || restart)
    Restart(id, state == CLIP_STOPPED ? BYTE{CLIP_ONCE} : static_cast<BYTE>(state));
  return 1;
}

int TrainTrackSound(int t) {
  if (!SoundGuard() || !Placed(t)) return 0;
  EventScope scope;
  if (!scope.Entered()) return 0;
  return SoundTrack(t, 0);
}

int UpdateTrainSounds() {
  if (!SoundGuard() || !TrainTable) return 0;
  EventScope scope;
  if (!scope.Entered()) return 0;
  for (int t = 1; t <= MAX_TRAINS; ++t) {
    if (!Sounds(t)) continue;
    const TrainRecord& tr = TrainTable[t];
    if (tr.targetSpeed < 1) {
      // The idle clip is not in this list; MixClip stops a train's clips itself when the target
      // speed is 0.
      for (int kind : {TRAIN_CLIP_RUN, TRAIN_CLIP_BRAKE, TRAIN_CLIP_HORN, TRAIN_CLIP_TRACK})
        AudioPlayer.StopClip(TrainClipId(t, kind), 1);
      continue;
    }
    // The train has a target speed but is standing, so just the idle sound remains.
    if (tr.speed < 1) {
      AudioPlayer.StopClip(TrainClipId(t, TRAIN_CLIP_RUN), 0);
      AudioPlayer.StopClip(TrainClipId(t, TRAIN_CLIP_BRAKE), 0);
      AudioPlayer.StopClip(TrainClipId(t, TRAIN_CLIP_TRACK), 1);
      SetIdleSound(t, 1);
      continue;
    }
    const CarRecord* head = HeadCar(tr);
    // A top speed of 200 gives a limit of 12, and anything up to 160 gives 10. Up to that speed
    // the track sound is triggered whenever the head car is at sub-step 0.
    int limit = (tr.maxSpeed > 160 ? tr.maxSpeed : 160) / 16;
    if (tr.speed <= limit && head && head->subStep == 0) SoundTrack(t, 0);
    int run = TrainClipId(t, TRAIN_CLIP_RUN);
    // Loaded as stopped, so that the check of the brake clip below decides whether it starts.
    if (StateOfClip(run) < 0) LoadTrainClip(t, TRAIN_CLIP_RUN, CLIP_STOPPED);
    int brake = StateOfClip(TrainClipId(t, TRAIN_CLIP_BRAKE));
    // The comparison covers both a stopped brake clip and one that is not loaded, which reports
    // -1.
    if (StateOfClip(run) >= 0 && brake <= CLIP_STOPPED) SetState(run, CLIP_LOOP);
    SetIdleSound(t, 0);
    TunnelFadeStep(t);
    TrackSwellStep(t);
  }
  return 1;
}

// A negative value stands for the train's setting in the working file, where a missing key counts
// as 0. MixRunClip uses the result from its next buffer on.
void SetRunModulation(int t, int m) {
  if (t < 1 || t > MAX_TRAINS) return;
  if (m < 0) {
    char section[16], value[32];
    TrainSection(section, sizeof section, t);
    GetPrivateProfileStringA(section, "TR_RUN_MODUL", "0", value, sizeof value, WorkIniPath);
    m = atoi(value);
  }
  TrainSoundTable[t].runModulation = static_cast<BYTE>(Limit(m, 0, 100));
}

int EnterTunnelSound(int t) {
  if (!SoundGuard() || !Sounds(t)) return 0;
  // The volumes have to be saved before the fade starts, as TunnelFadeStep multiplies the saved
  // ones.
  SaveVolumes(t);
  TrainSoundTable[t].fadeState = FADE_TUNNEL_OUT;
  TrainSoundTable[t].fadeStep = 32;
  return 1;
}

int LeaveTunnelSound(int t) {
  if (!SoundGuard() || !Sounds(t)) return 0;
  TrainSoundState& s = TrainSoundTable[t];
  // With no fade under way the saved volumes may be out of date. During one they must stay,
  // because the current volumes are already lowered. The step is kept as well, so leaving in
  // mid-fade turns back from the point reached.
  if (s.fadeState == FADE_NONE) SaveVolumes(t);
  s.fadeState = FADE_TUNNEL_IN;
  return 1;
}

int StartTrackSwell(int t) {
  if (!SoundGuard() || !Sounds(t)) return 0;
  TrainSoundState& s = TrainSoundTable[t];
  int id = TrainClipId(t, TRAIN_CLIP_TRACK);
  // A tunnel fade keeps its course: a swell inside it would leave the
  // other clips at their faded volumes.
  if (StateOfClip(id) < 0 || s.fadeState != FADE_NONE) return 0;
  s.fadeState = FADE_SWELL_RISING;
  s.fadeStep = 0;
  s.trackVolume = static_cast<BYTE>(ClipVolume(id));
  return 1;
}

int TriggerDetectorSound(int n) {
  if (n < 1 || n > kMaxEventHorns) return 0;
  int id = EventHornClipId(n);
  // Refuses a clip that is still playing as well as one that is not loaded.
  if (StateOfClip(id) != CLIP_STOPPED) return 0;
  Restart(id, CLIP_ONCE);
  return 1;
}

int UpdateDetectorSounds() {
  if (!ConnectionActive || !SoundGuard() || !DetectorTable) return 0;
  DWORD now = timeGetTime();
  for (int i = 0; i < kMaxEventHorns && i < MAX_DETECTORS; ++i) {
    DetectorEntry& d = DetectorTable[i];
    if (d.active != 1) continue;
    int id = EventHornClipId(i + 1);
    int state = StateOfClip(id);
    if (state < 0) continue;
    // Unsigned subtraction stays right when the timer wraps: an event at 4294967200 seen at 100
    // gives 196 ms.
    DWORD elapsed = now - d.eventTime;
    // Without a train the sound is kept up for 500 ms, with one for half of SyncTimeout; an
    // eventTime of 0 or 1 with a train does not run out. Until then a clip that has ended is
    // started again.
    bool over = d.train == 0 ? elapsed > 500
                             : d.eventTime >= 2 && elapsed > static_cast<DWORD>(Parameters.SyncTimeout / 2);
    if (over)
      d.active = 0;
    else if (state == CLIP_STOPPED)
      Restart(id, CLIP_ONCE);
  }
  return 1;
}

int AskDefaultSounds(int t) {
  char section[16], value[32];
  TrainSection(section, sizeof section, t);
  GetPrivateProfileStringA(section, "TR_AUDIO_EFFECT", "-1", value, sizeof value, WorkIniPath);
  // Any stored value other than -1 counts as a choice already made, so the question is skipped and
  // the answer is no.
  if (atoi(value) != -1) return IDNO;
  return MsgBoxYesNo(IDS_DEFAULT_SOUNDS) == IDYES ? IDYES : IDNO;
}
