// The exported functions, the clearing of the context, the search for the
// interface over the COM ports, and the library's attach and detach.
#include <mmsystem.h>

#include <cstdio>
#include <cstring>

#include "drivers/common/popwin.h"
#include "drivers/loconet/encoder.h"
#include "drivers/loconet/port.h"
#include "drivers/loconet/receiver.h"
#include "drivers/loconet/state.h"
#include "drivers/loconet/sender.h"

// Only the driver interface leaves the library.
#pragma GCC visibility push(default)
#include "drivers/common/driver_api.h"
#pragma GCC visibility pop

namespace {

// Keeps its value between calls, so CtrlTrace with a null or empty name traces into the file used
// last. Room is 67 characters and the terminator.
char TraceFileName[68] = "kolvulni.trc";
// No speed given: the locomotive's last speed is sent again.
constexpr int NO_SPEED = 128;
// Low 16 bits all set mean that the caller gives no function word: WriteLocoSpeed then leaves the
// stored word alone and queues no function messages.
constexpr int NO_WORD = 0xFFFF;

// Zero is excluded because LocoEntry treats an address of 0 in the table as a free entry.
bool ValidAddress(int address) { return address > 0 && address <= LN_MAX_ADDRESS; }

// Both threads are stopped before the port goes, because the receiver still needs the open handle
// to cancel its pending wait.
void StopLnComm() {
  StopCommSender();
  Sleep(20);
  StopCommMonitoring();
  Sleep(20);
  LnClosePort();
}

// The request is due at once. Its long acknowledge makes the receiver set StatusAnswered, which
// ScanForInterface looks at. With a full queue nothing is sent.
void QueueStatusRequest(int address) {
  std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
  int i = findFreeLocoTx();
  if (i >= 0) SetTxEntry(LocoTxQueue[i], address, 0, timeGetTime(), ln::OPC_SW_STATE);
}

// The locomotive's entry (others of the same address freed), or a new one;
// -1 when the table is full. Under TxQueueLock.
int LocoEntry(int address, bool* created) {
  int found = -1, freeEntry = -1;
  for (int i = 0; i < LN_TABLE_SIZE; ++i) {
    LnLocoEntry& e = LnLocoTable[i];
    // Memory that was only zeroed holds address 0; it is turned into -1 here so that the test for
    // a free entry below sees it.
    if (e.address == 0) e.address = -1;
    if (e.address == address) {
      if (found < 0) found = i;
      else e = {-1, 0, 0, -1, 0};
    }
    // Tested after the duplicate was freed, so an entry released in this same pass can also serve
    // as the free one.
    if (e.address == -1 && freeEntry < 0) freeEntry = i;
  }
  *created = found < 0;
  if (found >= 0) return found;
  if (freeEntry >= 0) LnLocoTable[freeEntry] = {static_cast<int16_t>(address), 0, 0, -1, 0};
  return freeEntry;
}

// The caller holds TxQueueLock, so that finding the free entry and filling it are one step. False
// means that the queue is full and nothing was changed.
bool QueueLoco(int address, int value, DWORD due, int opcode) {
  int i = findFreeLocoTx();
  if (i < 0) return false;
  SetTxEntry(LocoTxQueue[i], address, value, due, opcode);
  return true;
}

}  // namespace

void ClearLnTables() {
  // DecoderLock comes before TxQueueLock, the same order as in the receiver, which takes
  // TxQueueLock while decoding. Taking them the other way round could deadlock the two threads.
  std::lock_guard<std::recursive_mutex> decoder(DecoderLock);
  std::lock_guard<std::recursive_mutex> queues(TxQueueLock);
  std::memset(LocoTxQueue, 0, sizeof LocoTxQueue);
  std::memset(DevTxQueue, 0, sizeof DevTxQueue);
  std::memset(ResendQueue, 0, sizeof ResendQueue);
  std::memset(TransmitBuffer, 0, sizeof TransmitBuffer);
  ClearRing();
  std::memset(LnDetectorTable, 0, sizeof LnDetectorTable);
  CurrentLocoCommand = CurrentDeviceCommand = {};
  // A free entry is marked by address -1, not 0, so zeroing the memory as for the queues above
  // would not be enough.
  for (LnLocoEntry& e : LnLocoTable) e = {-1, 0, 0, -1, 0};
  for (LnDeviceEntry& e : LnDeviceTable) e = {-1, 0, 0, 0};
  LocoTxLast = DevTxLast = 0;
  LocoInFlight = -1;
  TransmitLength = 0;
  ExpectedReply = 0;
  ReplyReceived = StatusAnswered = ReinitRequested = 0;
  MasterBusyTime = DeviceBusyTime = 0;
  SenderBusy = 0;
  Decoding = 0;
  RxReady = TxReady = SendAllowed = 1;
  char value[255];
  // Read again at each clearing, so a changed setting takes effect at the next connection or
  // power-on. A missing value, or one other than "yes" in upper or lower case, turns the exchange
  // off.
  OutPermute = LnRegReadString("OutPermute", value, sizeof value) && strcasecmp(value, "yes") == 0;
}

// Stops what a previous connection left running and forgets it.
void ResetCtx() {
  StopLnComm();
  ReceiverRunning = 0;
  SenderRunning = 0;
  ClearLnTables();
}

// Tries COM3 to COM23 in turn: open, configure, start both threads, ask for a device state, and
// see whether an answer comes within 100 ms. On success it returns 1 and leaves the port and both
// threads running; otherwise it returns 0 with everything stopped.
int ScanForInterface() {
  bool found = false, opened = false;
  for (int com = 3; com <= 23 && !found; ++com) {
    // Takes down what the previous candidate left behind, in the order sender, receiver, port.
    if (SenderExists()) {
      StopCommSender();
      Sleep(20);
    }
    if (ReceiverExists()) {
      StopCommMonitoring();
      Sleep(20);
    }
    if (LnPortHandle) {
      LnClosePort();
      Sleep(20);
    }
    HANDLE port = LnOpenPort(com);
    if (!port) continue;
    if (LnConfigurePort(port)) {
      // LnPortHandle does not hold this handle yet, so LnClosePort would not close it.
      CloseHandle(port);
      continue;
    }
    opened = true;
    // Number and handle must be set before the receiver starts: its thread ends at once when the
    // number is below 1 or the handle is null.
    LnComNumber = com;
    LnPortHandle = port;
    SetCommMask(port, EV_RXCHAR | EV_TXEMPTY);
    ClearLnTables();
    StartCommMonitoring();
    if (ReceiverRunning) StartCommSender();
    if (SenderRunning) {
      // Cleared before the request is queued; clearing it afterwards could wipe out a quick
      // answer.
      StatusAnswered = 0;
      QueueStatusRequest(0);
      Sleep(100);
      if (StatusAnswered) {
        found = true;
        break;
      }
    }
    Sleep(10);
  }
  ClearLnTables();
  char text[160];
  if (found) {
    MessageBeep(MB_ICONHAND);
    const int com = LnComNumber;
    const int language = CallerLanguage;
    if (language == 12)
      std::snprintf(text, sizeof text, "++ Contr\xF4leur Uhlenbrock trouv\xE9 sur le port virtuel COM%d ++", com);
    else if (language == 7)
      std::snprintf(text, sizeof text,
                    "++ Eine Uhlenbrock Einheit wurde an der virtuellen Schnittstelle COM%d gefunden ++", com);
    else std::snprintf(text, sizeof text, "++ Uhlenbrock Controller found on COM%d ++", com);
    LnTimedNotice(text, COLOUR_FOUND, 2000);
    return 1;
  }
  // Nothing stays open or running after a failed search.
  StopLnComm();
  // The text depends on whether at least one port could be opened and configured, which tells a
  // silent interface from a missing port.
  LnTimedNotice(opened ? LnText("Could not find an Uhlenbrock Controller",
                                "Aucune unit\xE9 de contr\xF4le Uhlenbrock trouv\xE9"
                                "e!",
                                "Uhlenbrock Einheit nicht gefunden")
                       : LnText("No virtual serial communication port found!",
                                "Aucun port s\xE9rie virtuel trouv\xE9!",
                                "Keine virtuellen Schnittstelle COM gefunden!"),
                COLOUR_NOT_FOUND, 2000);
  return 0;
}

extern "C" {

DriverInfoWord WINAPI GetDLLInfo(HMODULE driver, HMODULE, HWND mainWindow, DWORD versionLanguage) {
  DriverModule = driver;
  MainWindow = mainWindow;
  // The low byte is the language and the three bytes above it the version. For example 0x0A02010C
  // gives language 12 (French) and version 0x0A0201, which GoStop traces as 10.2.1.
  CallerLanguage = static_cast<int>(versionLanguage & 0xFF);
  CallerVersion = versionLanguage >> 8;
  PopWinSetOwner(mainWindow, reinterpret_cast<HINSTANCE>(driver));
  return DRIVER_INFO_LOCONET;
}

DWORD WINAPI OpenCtx(int32_t, int32_t, int32_t, HANDLE* portHandle) {
  ResetCtx();
  // ClearLnTables leaves ReplySlot and LayoutOn as they are, so a new connection resets them here.
  ReplySlot = -1;
  LayoutOn = 0;
  if (!ScanForInterface()) {
    if (portHandle) *portHandle = nullptr;
    return OPENCTX_FAILED;
  }
  if (portHandle) *portHandle = LnPortHandle;
  GoStop(0, 0, 0);
  return static_cast<DWORD>(LnComNumber & 0xFFFF);
}

// Only the low byte of `on` counts. Returns 1 when the wanted state is reached or already held,
// and 0 without a running link or when the power-on message finds no room.
DWORD WINAPI GoStop(int32_t on, int32_t, int32_t) {
  if (!SenderRunning || !ReceiverRunning || !LnPortHandle) return 0;
  if (on & 0xFF) {
    // Leaving here also spares the tables: clearing them on a repeated call would forget the
    // current speeds and functions.
    if (LayoutOn) return 1;
    const int language = CallerLanguage;
    LnTrace("DLL 'kolvulni', called by Kolvane version %d.%d.%d, language is %s\n", (CallerVersion >> 16) & 0xFF,
            (CallerVersion >> 8) & 0xFF, CallerVersion & 0xFF,
            language == 7 ? "German" : language == 12 ? "French" : "English");
    // Called before TxQueueLock is taken, because it takes DecoderLock first.
    ClearLnTables();
    {
      std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
      if (!QueueLoco(0, 0, timeGetTime(), ln::OPC_GPON)) return 0;
    }
    Sleep(10);
    WaitLocoQueueEmpty();
    // Set last, so speed and device commands are turned away until power-on has been through the
    // queue.
    LayoutOn = 1;
    return 1;
  }
  if (!LayoutOn) return 1;
  WaitSenderNotBusy();
  // The stops are queued and waited for before the power-off message is queued, so that they go
  // out while the track still has power.
  QueueLocoStops();
  {
    std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
    // With the speed at 0, a later function call with NO_SPEED does not send the speed from before
    // the stop again.
    for (LnLocoEntry& e : LnLocoTable)
      if (e.address > 0) e.speed = 0;
  }
  Sleep(10);
  WaitLocoQueueEmpty();
  {
    std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
    QueueLoco(0, 0, timeGetTime(), ln::OPC_GPOFF);
  }
  Sleep(10);
  WaitLocoQueueEmpty();
  LayoutOn = 0;
  return 1;
}

void WINAPI StopCtx(void) {
  if (LayoutOn) GoStop(0, 0, 0);
  if (LnPortHandle) {
    // Traced before the port is closed, since LnClosePort sets the number back to -1.
    LnTrace("+++ Closing Control on USB port %d\n", LnComNumber.load());
    LnClosePort();
  }
}

// Records the wanted speed and function word in the locomotive table and queues only what has to
// be sent. The exported stop and function calls go through here too. Without power, or with an
// address out of range, it does nothing.
void WINAPI WriteLocoSpeed(int32_t loco, int32_t speed, int32_t mode, int32_t, const BlockListEntry*) {
  const int address = static_cast<int16_t>(loco);
  if (!LayoutOn || !ValidAddress(address)) return;
  speed &= 0xFF;
  const int word = mode & 0xFFFF;
  const bool wordGiven = word != NO_WORD;
  WaitSenderNotBusy();
  std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
  bool created = false;
  int i = LocoEntry(address, &created);
  if (i < 0) {
    LnNotice("No more room for Loco Speed Command", COLOUR_WARNING);
    return;
  }
  LnLocoEntry& e = LnLocoTable[i];
  int queued = -1;  // the speed to queue, -1 none
  // NO_SPEED queues nothing for a new or standing locomotive. Other speeds move to the top of
  // their group of four: 1 becomes 3, 50 becomes 51 and 127 stays 127, while 0 stays 0 so that a
  // stop remains a stop.
  if (speed == NO_SPEED) queued = created || !e.speed ? -1 : e.speed;
  else queued = speed ? (speed & 0xFC) + 3 : 0;
  const bool wordChanged = wordGiven && (created || word != e.word);
  // Merging is limited to calls that change the speed alone. Turning a throttle then updates one
  // waiting message in place of filling the queue with outdated values.
  if (!created && !wordChanged && queued >= 0) {
    // A speed still waiting to go takes the new value; never the one the
    // sender is sending now.
    for (int k = 0; k < LN_QUEUE_SIZE; ++k) {
      LnTxEntry& q = LocoTxQueue[k];
      if (k != LocoInFlight && q.opcode == ln::OPC_LOCO_SPD && q.address == address && q.due) {
        q.value = static_cast<int16_t>(queued);
        e.speed = static_cast<BYTE>(queued);
        return;
      }
    }
  }
  const DWORD due = NextLocoTxTime(address);
  if (wordGiven) e.word = static_cast<WORD>(word);
  if (queued >= 0) {
    e.speed = static_cast<BYTE>(queued);
    if (!QueueLoco(address, queued, due, ln::OPC_LOCO_SPD)) {
      LnNotice("No more room for Loco Speed Command", COLOUR_WARNING);
      return;
    }
  }
  if (wordChanged) {
    // The low byte goes out as direction and first functions, the high byte as the second function
    // byte. The offsets keep the order: with due 1000 the speed is due at 1000 and these two at
    // 1050 and 1075.
    if (!QueueLoco(address, word & 0xFF, due + 50, ln::OPC_LOCO_DIRF) ||
        !QueueLoco(address, word >> 8, due + 75, ln::OPC_LOCO_SND))
      LnNotice("No more room for Loco Function Command", COLOUR_WARNING);
  }
}

void WINAPI WriteLocoStop(int32_t loco, int32_t mode, int32_t, const BlockListEntry*) {
  WriteLocoSpeed(loco, 0, mode, 0, nullptr);
  Sleep(1);
}

void WINAPI WriteLocoSpefct(int32_t loco, int32_t functions, int32_t, int32_t) {
  WriteLocoSpeed(loco, NO_SPEED, functions, 0, nullptr);
  Sleep(1);
}

void WINAPI WriteLocoRear(int32_t loco, int32_t mode, int32_t, const BlockListEntry*) {
  const int address = static_cast<int16_t>(loco);
  if (!LayoutOn || !ValidAddress(address)) return;
  const int word = mode & 0xFFFF;
  WaitSenderNotBusy();
  {
    std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
    bool created = false;
    int i = LocoEntry(address, &created);
    if (i >= 0) {
      LnLocoTable[i].word = static_cast<WORD>(word);
      LnLocoTable[i].speed = 0;
      const DWORD due = NextLocoTxTime(address);
      // The new direction is due one second after the stop, and it is queued only if the stop was,
      // so the locomotive is not reversed at speed.
      if (QueueLoco(address, 0, due, ln::OPC_LOCO_SPD)) QueueLoco(address, word & 0xFF, due + 1000, ln::OPC_LOCO_DIRF);
    }
  }
  Sleep(1);
}

void WINAPI WriteCtrlDev(int32_t device, int32_t state, int32_t kind, int32_t mode) {
  device = static_cast<int16_t>(device);
  if (!LnPortHandle || !ReceiverRunning || !SenderRunning || !LayoutOn || device < 0 || device > 255) return;
  state &= 3;
  mode &= 0xFF;
  if (mode < 64 || mode > 72) return;
  // The pulse length in milliseconds comes from the mode: 64 gives 400, 65 gives 100 and 72 gives
  // 800.
  const DWORD pulse = mode == 64 ? 400 : static_cast<DWORD>(mode - 64) * 100;
  WaitSenderNotBusy();
  {
    std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
    // Both entries are reserved before either is filled, and the first is given back when there is
    // no second. Otherwise an output could be switched on with no message to switch it off.
    int first = findFreeDevTx();
    if (first < 0) return;
    int second = findFreeDevTx();
    if (second < 0) {
      DevTxQueue[first] = {};
      return;
    }
    LnDeviceTable[device] = {device, state, kind & 0xFF, mode};
    const DWORD due = NextDevTxTime();
    if (state == 1 || state == 2) {
      // Bit 0 is on or off and bit 1 the direction. State 1 sends 3 and after the pulse 2; state 2
      // sends 1 and then 0.
      const int on = state == 1 ? 3 : 1;
      SetTxEntry(DevTxQueue[first], device & 0xFF, on, due, ln::OPC_SW_REQ);
      SetTxEntry(DevTxQueue[second], device & 0xFF, on - 1, due + pulse, ln::OPC_SW_REQ);
    } else {
      DevTxQueue[first] = DevTxQueue[second] = {};
    }
  }
  Sleep(1);
}

// Hands out the detector report with the earliest expiry and removes it. The result is the number
// of reports found, this one included, or 0 when there is none.
DWORD WINAPI GetFeedBack(FeedbackRecord* record) {
  if (!record) return 0;
  std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
  for (int round = 0; round < 256; ++round) {
    int count = 0, best = -1;
    for (int i = 0; i < LN_TABLE_SIZE; ++i) {
      const LnDetectorEntry& d = LnDetectorTable[i];
      if (!d.state) continue;
      ++count;
      // The signed difference keeps the order right when the millisecond clock wraps: 0x00000010
      // counts as later than 0xFFFFFFF0, by 0x20.
      if (d.expiry && (best < 0 || static_cast<int>(d.expiry - LnDetectorTable[best].expiry) < 0)) best = i;
    }
    if (best < 0) return 0;
    const LnDetectorEntry d = LnDetectorTable[best];
    // Removed before the check for a repeat, so that the next round finds another entry and not
    // this one again.
    LnDetectorTable[best] = {0, 0};
    if (best == LastEventIndex && d.state == LastEventState) continue;  // the same report again
    LastEventIndex = best;
    LastEventState = d.state;
    record->kind = 0;
    record->number = static_cast<int16_t>(best + 1);
    record->state = static_cast<BYTE>(d.state & 0x7F);
    record->eventTime = d.expiry;
    return static_cast<DWORD>(count & 0xFF);
  }
  return 0;
}

DWORD WINAPI ChkFeedBack(void) {
  std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
  int count = 0;
  for (const LnDetectorEntry& d : LnDetectorTable)
    if (d.state) ++count;
  return static_cast<DWORD>(count & 0xFF);
}

DWORD WINAPI CtrlTrace(const char* fileName, int32_t on) {
  if (on & 0xFF) {
    // A longer name is cut to the room the driver keeps for it.
    if (fileName && *fileName) std::snprintf(TraceFileName, sizeof TraceFileName, "%s", fileName);
    if (!LnOpenTraceFile(TraceFileName)) {
      // LnOpenTraceFile has already closed the earlier file by now, so tracing must go off even if
      // it was on before.
      TraceOn = 0;
      return 0;
    }
    TraceOn = 1;
    LnTrace("TRACING IN FILE %s\n", TraceFileName);
    return 1;
  }
  LnTrace("STOP TRACING");
  LnCloseTraceFile();
  TraceOn = 0;
  return 1;
}

BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID) {
  DriverModule = reinterpret_cast<HMODULE>(module);
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) {
    // Asks for a 1 ms timer, on which the short sleeps and the due times depend; timeEndPeriod
    // below must be given the same value.
    timeBeginPeriod(1);
    return TRUE;
  }
  // Stopping the locomotives needs the sender, the receiver and the port, so this comes before
  // StopLnComm.
  GoStop(0, 0, 1);
  CtrlTrace("", 0);
  StopLnComm();
  // Nothing of the driver may run once its code is gone.
  LnCancelTimedNotice();
  PopWinRelease();
  timeEndPeriod(1);
  return TRUE;
}

}  // extern "C"
