// The driver's exported functions and its 15 ms tick.
#include <cstdio>
#include <cstring>

#include "drivers/blockbus/boards.h"
#include "drivers/blockbus/frames.h"
#include "drivers/blockbus/serial_link.h"
#include "drivers/blockbus/window_calls.h"
#include "drivers/common/driver_api.h"
#include "drivers/common/popwin.h"
#include "resources/ids.h"

namespace {

// Id of the running tick timer, 0 when there is none. Start and stop swap it atomically, so two
// racing starts leave just one timer.
std::atomic<UINT> PeriodicTimer{0};
std::atomic<bool> TickToggle{false};
int StopSpeedFlag = 0;
BYTE CallerLanguage = DRIVER_LANG_ENGLISH;
DWORD CallerVersion = 0;

constexpr DWORD SLOT_EMPTY = 0xFFFFFFFF;

void Notice(UINT id, COLORREF colour) {
  char text[160];
  BlkNotice(DriverString(id, text, sizeof text), colour);
}

void CALLBACK DriverTickCallback(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

void StartPeriodicTimer() {
  if (PeriodicTimer) return;
  UINT id = timeSetEvent(15, 1, DriverTickCallback, 0, TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
  UINT expected = 0;
  if (!PeriodicTimer.compare_exchange_strong(expected, id) && id) timeKillEvent(id);
}

void StopPeriodicTimer() {
  if (UINT id = PeriodicTimer.exchange(0)) timeKillEvent(id);
}

// The expiry is subtracted first and the result read as signed, which survives the wrap of the
// millisecond clock: expiry 0xFFFFFFF0 and time 0x10 differ by 32, so the message is past due.
void DriverTick() {
  if (DWORD expiry = PopMsgExpiry.load(); expiry && static_cast<int>(timeGetTime() - expiry) >= 0) HidePopMsg();
  // A request that ended on a lost port left the flag; nothing else would
  // clear it while the tick waits for it.
  if (CommBusy) ClearStaleComm();
  if (!PortHandle || !BusRunning || CommBusy) {
    Sleep(1);
    return;
  }
  // Half of the working ticks just send the presence request; PresenceTimerProc reads the reply
  // later. While that request holds CommBusy, the ticks in between return at the test above.
  if (TickToggle) {
    TickToggle = false;
    if (BusPowered) RequestPresenceAsync();
  } else {
    TickToggle = true;
    // RequestPresence gives 44 for a good table, 0 when nothing was sent and a negative code on
    // failure, so feedback comes from a complete table. DispatchQueued runs in each of these
    // cases.
    if (BusPowered && RequestPresence() > 0) PresenceToFeedback();
    DispatchQueued();
  }
}

void CALLBACK DriverTickCallback(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { DriverTick(); }

// Stops the bus without a request left running: no timer, no port.
void ReleaseEverything() {
  // Raised before anything else, so a LoseLink still waiting in another call sees that the driver
  // was closed and starts no search.
  ++ConnectionEpoch;
  StopPeriodicTimer();
  ReconnectWanted = false;
  StopWindowTimers();
  ReleaseComm();
}

}  // namespace

DLLEXPORT DriverInfoWord WINAPI GetDLLInfo(HMODULE driver, HMODULE resources, HWND mainWindow,
                                           DWORD versionLanguage) {
  if (!DriverModule) DriverModule = driver;
  if (!LanguageModule) LanguageModule = resources;
  MainWindow = mainWindow;
  PopWinSetOwner(mainWindow, reinterpret_cast<HINSTANCE>(DriverModule));
  // Low byte language, upper three bytes version: 0x05020103 gives language 3 and version 5.2.1.
  CallerLanguage = static_cast<BYTE>(versionLanguage & 0xFF);
  CallerVersion = versionLanguage >> 8;
  return DRIVER_INFO_BLOCKBUS;
}

// Tries the port asked for when it differs from the current one, and searches when no port is open
// after that or the number is negative (65535 is read as -1). The tick may start this early
// because it does no bus work until BusRunning is set.
DLLEXPORT DWORD WINAPI OpenCtx(int32_t port, int32_t retries, int32_t, HANDLE* portHandle) {
  WaitCursor wait;
  RetryCount = retries & 0xFF;
  TickToggle = false;
  StartPeriodicTimer();
  int wanted = static_cast<int16_t>(port & 0xFFFF);
  if (wanted >= 0 && wanted != ComPort) {
    // BlkClosePort sets ComPort to -1, so the new number must be stored after it. The probe needs
    // both the number and the handle in place, as requests are refused without them.
    if (HANDLE open = PortHandle.exchange(nullptr)) BlkClosePort(open);
    ComPort = wanted;
    PortHandle = BlkOpenPort(wanted);
    // Another device may answer on that port: only the interface is taken.
    if (PortHandle && ProbeInterface()) {
      InterfaceFound = true;
    } else if (HANDLE h = PortHandle.exchange(nullptr)) {
      BlkClosePort(h);
    }
  }
  if (!PortHandle || wanted < 0) {
    ScanStartPort = 3;
    if (!ScanPorts(0)) {
      PortHandle = nullptr;
      ComPort = -1;
      if (portHandle) *portHandle = nullptr;
      Notice(IDS_BLK_NO_USB, 0x4000FA);
      return 0xFFFFFFFFu;
    }
  }
  RequestInterface(INTERFACE_ADDRESS, IF_OPEN, REPLY_NONE, 0);
  PumpWait(20);
  char text[160];
  DriverText(text, sizeof text, IDS_BLK_FOUND_ON, {ComPort.load()});
  ErrorBeep();
  MoveCursorFromMain(80, 100);
  BlkNotice(text, 0xAB400);
  ClearContext();
  HoldWait(1500);
  HidePopMsg();
  DetectBoards(1);
  if (portHandle) *portHandle = PortHandle;
  return static_cast<DWORD>(ComPort & 0xFFFF);
}

// Starts the bus when the low byte of the first argument is nonzero, otherwise stops it. A call
// for the state already in force returns 1 without bus traffic; 0 means that a start found no
// interface or lost it.
DLLEXPORT DWORD WINAPI GoStop(int32_t on, int32_t check, int32_t stopSpeed) {
  WaitCursor wait;
  if (on & 0xFF) {
    StopSpeedFlag = stopSpeed & 0xFF;
    if (BusRunning) return 1;
    BlkTrace("---(START)---\n");
    ClearContext();
    const char* language = CallerLanguage == DRIVER_LANG_GERMAN   ? "German"
                           : CallerLanguage == DRIVER_LANG_FRENCH ? "French"
                                                                  : "English";
    BlkTrace("DLL %s, called by Kolvane version %d.%d.%d, language is %s\n", "kblk_32n",
             static_cast<int>(CallerVersion >> 16 & 0xFF), static_cast<int>(CallerVersion >> 8 & 0xFF),
             static_cast<int>(CallerVersion & 0xFF), language);
    if (!PortHandle) {
      ScanStartPort = 3;
      if (!ScanPorts(0)) {
        Notice(IDS_BLK_NO_USB, 0x4000FA);
        PortHandle = nullptr;
        ComPort = -1;
        BlkTrace("USB Interface not present\n");
        return 0;
      }
    }
    SetPowerOutput(1);
    if (!PortHandle || LinkLost) {
      BusRunning = false;
      return 0;
    }
    BlkTrace("USB Interface present on Virtual COM %d\n", ComPort.load());
    HoldWait(1000);
    // The boards are checked with the interface power off. This also clears BusPowered, so
    // StartPresenceRequest refuses to send in between.
    SendPowerCommand(0);
    ClearContext();
    if (check & 0xFF) {
      MoveCursorFromMain(60, 300);
      Notice(IDS_BLK_CHECKING, 0x808000);
      DetectBoards(0);
    }
    SendPowerCommand(1);
    PumpWait(50);
    // Set last, because the tick's bus work and the speed and device orders wait for it and would
    // otherwise mix with the start sequence.
    BusRunning = true;
    return 1;
  }
  if (!BusRunning) return 1;
  // The tick stops ordering at once, so nothing follows the stop broadcast.
  BusRunning = false;
  // Power goes off first, then value 0x80, speed 0, is broadcast to the PWM channels. No reply
  // confirms a broadcast; it is sent twice, with the power-off command repeated in between.
  SendPowerCommand(0);
  PumpWait(50);
  BlkTrace("->BROADCASTED command to stop every PWM module\n");
  SendBoard(BROADCAST_ADDRESS, BOARD_VALUE, REPLY_NONE);
  PumpWait(100);
  SendPowerCommand(0);
  PumpWait(50);
  SendBoard(BROADCAST_ADDRESS, BOARD_VALUE, REPLY_NONE);
  BlkTrace("---(STOP)---\n");
  SetPowerOutput(0);
  PumpWait(100);
  ClearContext();
  BoardsDetected = false;
  return 1;
}

DLLEXPORT void WINAPI StopCtx(void) {
  ++ConnectionEpoch;
  if (BusRunning) GoStop(0, 0, 0);
  ReconnectWanted = false;
  StopWindowTimers();
  // Left set, this would make the next successful probe announce a restored link.
  LinkLost = false;
  if (HANDLE port = PortHandle.exchange(nullptr)) {
    BlkTrace("Closing Control on USB port %d\n", ComPort.load());
    BlkClosePort(port);
  }
  StopPeriodicTimer();
  ReleaseComm();
}

DLLEXPORT void WINAPI WriteCtrlDev(int32_t device, int32_t state, int32_t kind, int32_t mode) {
  int dev = device & 0xFFFF, st = state & 0xFF, md = mode & 0xFF;
  if (!BusRunning || dev >= MAX_DEVICES) return;
  BlkTrace("Ordered Device State = %d for device %d Mode %02x Hexa (Type = %d)\n", st, dev, md, kind & 0xFF);
  if (st == 3) {
    BlkTrace("Invalid Order: state = 3\n");
    return;
  }
  // Mode 0 gives 0x40, a steady output, and mode 5 gives 0x45, a pulsed one. Bit 6 is always set,
  // so 0 is free to mean "no mode change" in the queue.
  BYTE m = static_cast<BYTE>((md & 0x3F) | MODE_STEADY);
  std::lock_guard<std::mutex> lk(TableLock);
  // Tested before DevModeTable is touched: an order dropped on a full queue leaves the old mode
  // recorded, so the next one still carries the change.
  if (DevQueueCount >= DEV_QUEUE_SIZE) return;
  BYTE carried = 0;
  if (m != DevModeTable[dev]) {
    DevModeTable[dev] = m;
    carried = m;
  }
  DevCtrlQueue[DevQueueCount++] = {static_cast<BYTE>(BOARD_VALUE + (st & 3)), static_cast<BYTE>(dev), carried};
}

DLLEXPORT void WINAPI WriteLocoSpeed(int32_t loco, int32_t speed, int32_t mode, int32_t count,
                                     const BlockListEntry* blocks) {
  int n = count & 0xFFFF;
  if (!BusRunning || n >= 128 || (n && !blocks)) return;
  int s = speed & 0xFF, md = mode & 0xFF;
  if (TraceOn) {
    char line[1024];
    int len = std::snprintf(line, sizeof line, "Ordered Speed = %d Mode %02xh for train %d , NbBlk = %d for blocks: \n",
                            s >> 2, md, loco & 0xFFFF, n);
    // The longest entry, such as block 255 with polarity 255, takes 17 characters, so stopping 24
    // short of the end keeps it whole.
    for (int i = 0; i < n && len < static_cast<int>(sizeof line) - 24; ++i)
      len += std::snprintf(line + len, sizeof line - len, "%d (polar %d), ", static_cast<int>(blocks[i] & 0xFF),
                           static_cast<int>(blocks[i] >> 8 & 0xFF));
    BlkTrace("%s\n", line);
  }
  BYTE modeByte = (md & 2) ? MODE_SECOND_PWM : MODE_STEADY;
  DWORD now = timeGetTime();
  for (int i = 0; i < n; ++i) {
    int block = blocks[i] & 0xFF, polarity = blocks[i] >> 8 & 0xFF;
    // Bit 7 marks an entry to skip; 112..127 have no power board.
    if (block >= PWM_CHANNELS) continue;
    BYTE code = BlockSpeedCode(s, polarity);
    int oldCode = -1;
    {
      std::lock_guard<std::mutex> lk(TableLock);
      // Bit 7 of the mode wipes the block's presence bit: block 13 clears bit 1 of byte 3.
      if (md & 0x80) PresenceCopy[block / 4] &= static_cast<BYTE>(~(1 << (block % 4)));
      BlockCtrlEntry& e = BlockCtrlTable[block];
      // A command still waiting takes the new speed in place, so the outdated one is not sent
      // first. Otherwise an unchanged speed and mode is skipped 300 ms after its last sending, but
      // queued again after 500 ms.
      if (e.pending) {
        if (e.speedCode != code) oldCode = e.speedCode;
        e.speedCode = code;
      } else if (code != e.speedCode || modeByte != e.mode || now - e.sendTime >= 500) {
        e.speedCode = code;
        // Compares with the old mode, so it must come before e.mode is replaced: 2 marks a mode
        // change, 1 a new or refreshed speed alone.
        e.pending = modeByte != e.mode ? 2 : 1;
        e.mode = modeByte;
      }
    }
    if (oldCode >= 0)
      BlkTrace("Replacing Speed %d with speed %d for Block %d\n", SignedSpeed(oldCode), SignedSpeed(code), block);
  }
}

DLLEXPORT void WINAPI WriteLocoStop(int32_t loco, int32_t mode, int32_t count, const BlockListEntry* blocks) {
  int stop = StopSpeedFlag ? 128 : 0;
  BlkTrace("Received Loco Stop: setting speed to %d for train %d\n", stop, loco & 0xFFFF);
  WriteLocoSpeed(loco, stop, mode, count, blocks);
}

DLLEXPORT void WINAPI WriteLocoRear(int32_t loco, int32_t, int32_t, const BlockListEntry*) {
  BlkTrace("Setting train %d REAR\n", loco & 0xFFFF);
}

DLLEXPORT void WINAPI WriteLocoSpefct(int32_t, int32_t, int32_t, int32_t) {}

// Hands out the oldest event and returns how many were waiting, that one included: with three
// waiting it returns 3 and leaves PendingEvents at 2.
DLLEXPORT DWORD WINAPI GetFeedBack(FeedbackRecord* record) {
  if (!record) return 0;
  // A further round is needed when the event found is a repeat. A round empties one slot, so this
  // bound is enough to go through the whole table.
  for (int round = 0; round < FEEDBACK_SLOTS; ++round) {
    int count = 0, best = -1;
    WORD code;
    DWORD time;
    {
      std::lock_guard<std::mutex> lk(TableLock);
      for (int i = 0; i < FEEDBACK_SLOTS; ++i) {
        if (!FeedbackSlots[i].code) continue;
        ++count;
        if (best < 0 || FeedbackSlots[i].time < FeedbackSlots[best].time) best = i;
      }
      if (best < 0) {
        PendingEvents = 0;
        return 0;
      }
      FeedbackSlot& slot = FeedbackSlots[best];
      code = slot.code;
      time = slot.time;
      slot = {0, SLOT_EMPTY};
      if (best == LastSlotHandedOut && code == LastCodeHandedOut) continue;  // a repeat
      LastSlotHandedOut = static_cast<WORD>(best);
      LastTimeHandedOut = time;
      LastCodeHandedOut = code;
      PendingEvents = count - 1;
    }
    // Bit 15 marks a block, bits 8-14 hold the state and the low byte the number, counted from 1
    // for blocks: 0x8105 is block 4 with state 1, 0x0105 is detector 5.
    bool block = code & 0x8000;
    int number = (code & 0xFF) - (block ? 1 : 0);
    int state = code >> 8 & 0x7F;
    record->kind = block ? 1 : 0;
    record->number = static_cast<int16_t>(number);
    record->state = static_cast<BYTE>(state);
    record->eventTime = time;
    if (block) BlkTrace(state ? "++>> Train entering Block %d\n" : "-->> Train leaving Block %d\n", number);
    else BlkTrace(state ? "++> Train on Detector %d\n" : "--> Train out of Detector %d\n", number);
    return static_cast<DWORD>(count & 0xFF);
  }
  return 0;
}

DLLEXPORT DWORD WINAPI ChkFeedBack(void) {
  int count = 0;
  {
    std::lock_guard<std::mutex> lk(TableLock);
    for (const auto& s : FeedbackSlots) count += s.code != 0;
  }
  BlkTrace("There are %d fb available\n", count);
  return static_cast<DWORD>(count & 0xFF);
}

// A null or empty name keeps the one used before. Names of up to 15 characters fit; a longer one
// turns tracing off. 0 is returned for a failure and for a normal stop alike.
DLLEXPORT DWORD WINAPI CtrlTrace(const char* fileName, int32_t on) {
  if (on & 0xFF) {
    if (fileName && *fileName) {
      if (std::strlen(fileName) >= sizeof TraceFileName) {
        TraceOn = false;
        return 0;
      }
      std::strcpy(TraceFileName, fileName);
    }
    if (!OpenTraceFile(TraceFileName)) {
      TraceOn = false;
      return 0;
    }
    TraceOn = true;
    BlkTrace("Tracing in File %s\n\n", TraceFileName);
    return 1;
  }
  // Written while the file is open and TraceOn still set; after that it would be dropped.
  BlkTrace("STOP TRACING:\n");
  CloseTraceFile();
  TraceOn = false;
  return 0;
}

DLLEXPORT BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID) {
  DriverModule = reinterpret_cast<HMODULE>(module);
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) {
    timeBeginPeriod(1);
    return TRUE;
  }
  // Nothing of the driver may run once its code is gone.
  ReleaseEverything();
  if (HANDLE port = PortHandle.exchange(nullptr)) BlkClosePort(port);
  PopWinRelease();
  BlkTrace("--- END:\n");
  CloseTraceFile();
  TraceOn = false;
  timeEndPeriod(1);
  return FALSE;
}
