/*
 * Sends queued LocoNet commands from one thread, one at a time, waiting up to 300 ms for the
 * answer to each. Callers reserve an entry and fill it through SetTxEntry with a due time from the
 * Next functions; the round loop then takes resends first, locomotive commands second and device
 * commands last. TxQueueLock guards the three queues and is recursive, because holders call
 * helpers that take it again. Nothing leaves the queues until StartCommSender has run.
 */
#include "drivers/loconet/state.h"
// state.h first: the queue entry type is used by sender.h.
#include "drivers/loconet/sender.h"

#include <cstdio>
#include <cstring>

#include "drivers/common/popwin.h"
#include "drivers/loconet/encoder.h"
#include "drivers/loconet/port.h"
#include "drivers/loconet/receiver.h"

namespace {

std::atomic<HANDLE> SenderThread{nullptr};
HANDLE SenderStarted = nullptr;
// Both count failures in a row: a ready link resets the first, an answered command the second. A
// count of 11 ends the thread at the start of the next round.
int LinkErrors = 0, ControlErrors = 0;
// Last encoding error, cleared by the next answered command. If still set when the thread ends, it
// is shown and gives exit code 1; a missing reply does not set it.
DWORD LastSendError = 0;

bool Taken(const LnTxEntry& e) { return e.opcode != 0 || e.due != 0; }

// Starts behind the last entry handed out and wraps, reaching that entry itself at k =
// LN_QUEUE_SIZE. Marking the entry before the lock is released keeps two callers from getting the
// same one; Earliest passes over it until it is filled.
int FindFree(LnTxEntry* queue, int& last, const char* name) {
  std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
  for (int k = 1; k <= LN_QUEUE_SIZE; ++k) {
    int i = (last + k) % LN_QUEUE_SIZE;
    if (!Taken(queue[i])) {
      queue[i].opcode = TX_RESERVED;
      last = i;
      return i;
    }
  }
  PopCommError(LN_ERR_QUEUE_FULL, name);
  return -1;
}

// The due entry with the smallest due time (any due time for the resend
// queue), -1 none.
int Earliest(const LnTxEntry* queue, DWORD now, bool anyTime) {
  int best = -1;
  for (int i = 0; i < LN_QUEUE_SIZE; ++i) {
    const LnTxEntry& e = queue[i];
    if (e.opcode <= 128 || e.due == 0) continue;
    // The signed difference survives the wrap of the millisecond clock: due 0xFFFFFFF0 and now
    // 0x10 give 32, so the entry is due.
    if (!anyTime && static_cast<int>(now - e.due) < 0) continue;
    if (best < 0 || static_cast<int>(e.due - queue[best].due) < 0) best = i;
  }
  return best;
}

bool Fresh(DWORD t, DWORD now) { return t && now - t < 200; }

enum class From { Resend, Loco, Device };

// One round of the sender: false ends the thread.
bool SenderRound() {
  if (LinkErrors > 10) {
    LnTrace("... Too many Comm Errors!");
    return false;
  }
  if (ControlErrors > 10) {
    LnTrace("... Too many Control Errors!");
    return false;
  }
  if (DWORD expiry = PopMsgExpiry.load(); expiry && static_cast<int>(timeGetTime() - expiry) >= 0) HidePopMsg();
  // A power-off report while the layout is on; else only our own power off
  // seen late.
  if (ReinitRequested.exchange(0) && LayoutOn) LnReinitialize();
  DWORD now = timeGetTime();
  {
    std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
    for (int i = 0; i < LN_TABLE_SIZE; ++i)
      if (LnDetectorTable[i].state && static_cast<int>(now - LnDetectorTable[i].expiry) >= 0) DetectorClear(i);
  }
  // A busy master holds back all three queues for up to 200 ms; DeviceBusyTime further down holds
  // back the device queue.
  if (MasterBusyTime) {
    if (Fresh(MasterBusyTime, now)) {
      Sleep(10);
      return true;
    }
    MasterBusyTime = 0;
  }
  switch (WaitLinkReady()) {
    case -2: LnTrace("... No more Comm !"); return false;
    case -1:
      if (!RxReady) LnNotice("Receiver not available", COLOUR_WARNING);
      if (!SendAllowed || !TxReady) LnNotice("Sender not available", COLOUR_WARNING);
      Sleep(100);
      ++LinkErrors;
      return true;
    default: LinkErrors = 0;
  }

  // Choose one command.
  From from = From::Resend;
  int index = -1;
  LnTxEntry cmd{};
  SenderBusy = 1;
  {
    std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
    now = timeGetTime();
    index = Earliest(ResendQueue, now, true);
    if (index < 0) {
      from = From::Loco;
      index = Earliest(LocoTxQueue, now, false);
      if (index >= 0) {
        cmd = LocoTxQueue[index];
        CurrentLocoCommand = {cmd.address, cmd.opcode, cmd.value, now};
        LocoInFlight = index;
      }
    } else {
      cmd = ResendQueue[index];
    }
  }
  if (index < 0) {
    if (DeviceBusyTime) {
      if (Fresh(DeviceBusyTime, now)) {
        SenderBusy = 0;
        Sleep(10);
        return true;
      }
      DeviceBusyTime = 0;
    }
    std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
    from = From::Device;
    index = Earliest(DevTxQueue, now, false);
    if (index >= 0) {
      cmd = DevTxQueue[index];
      CurrentDeviceCommand = {cmd.address, cmd.opcode, cmd.value, now};
    }
  }
  SenderBusy = 0;
  if (index < 0) {
    Sleep(10);
    return true;
  }
  if (from == From::Resend && cmd.opcode == ln::OPC_SW_REQ && Fresh(DeviceBusyTime, timeGetTime())) Sleep(10);
  // A resend ends the hold on the device queue, so the next device command need not wait out the
  // 200 ms.
  if (from == From::Resend) DeviceBusyTime = 0;

  // Cleared before encoding, because the reply can arrive before EncodeLnCommand returns, and a
  // leftover flag would pass for an answer to this command.
  ReplyReceived = 0;
  DWORD e = EncodeLnCommand(cmd.address, cmd.opcode, cmd.value);
  bool answered = false;
  if (e) {
    char op[64];
    std::snprintf(op, sizeof op,
                  from == From::Resend ? "Encoding re-sent Command %02x"
                  : from == From::Loco ? "Encoding Loco Ctrl Command %02x"
                                       : "Encoding Device Ctrl Command %02x",
                  cmd.opcode);
    PopCommError(e, op);
    LastSendError = e;
    ++ControlErrors;
  } else {
    for (int i = 0; i < 30 && !ReplyReceived; ++i) Sleep(10);
    if (ReplyReceived) {
      answered = true;
      ControlErrors = 0;
      LastSendError = 0;
    } else {
      LnTrace(from == From::Resend ? "*** ERROR No Response for Resent Cmd %02x at address %d ***"
              : from == From::Loco ? "*** ERROR No Response for Loco Cmd %02x at address %d ***"
                                   : "*** ERROR No Response for Device Cmd %02x at address %d ***",
              cmd.opcode, cmd.address);
      ++ControlErrors;
    }
  }
  SenderBusy = 1;
  {
    std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
    // After an encoding error the entry is freed too and not tried again. Without a reply it
    // stays, already due, and a later round picks it again.
    if (answered || e) {
      LnTxEntry* queue = from == From::Resend ? ResendQueue : from == From::Loco ? LocoTxQueue : DevTxQueue;
      queue[index] = {};
      if (answered) {
        ReplyReceived = 0;
        TransmitLength = 0;
      }
    }
    if (from == From::Loco) LocoInFlight = -1;
  }
  // Done for every outcome, so that a command without a reply does not leave the next round
  // waiting for TxReady.
  std::memset(TransmitBuffer, 0, sizeof TransmitBuffer);
  TransmitLength = 0;
  TxReady = 1;
  SenderBusy = 0;
  Sleep(10);
  return true;
}

}  // namespace

// A due time of 0 becomes 1, since Earliest skips entries whose due time is 0 and the command
// would never be sent.
void SetTxEntry(LnTxEntry& e, int address, int value, DWORD due, int opcode) {
  e.address = static_cast<int16_t>(address);
  e.value = static_cast<int16_t>(value);
  e.due = due ? due : 1;
  e.opcode = static_cast<int16_t>(opcode);
}

int findFreeLocoTx() { return FindFree(LocoTxQueue, LocoTxLast, "findFreeLocoTx"); }
int findFreeDevTx() { return FindFree(DevTxQueue, DevTxLast, "findFreeDevTx"); }

// Spaces speed and direction commands of one address 50 ms apart: with entries due at 1000 and
// 1050 the result is 1100. With none queued it is the present time. OPC_LOCO_SND entries do not
// count.
DWORD NextLocoTxTime(int address) {
  std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
  DWORD latest = 0;
  bool any = false;
  for (const LnTxEntry& e : LocoTxQueue)
    if (e.address == address && (e.opcode == ln::OPC_LOCO_SPD || e.opcode == ln::OPC_LOCO_DIRF) &&
        (!any || static_cast<int>(e.due - latest) > 0)) {
      latest = e.due;
      any = true;
    }
  return any ? latest + 50 : timeGetTime();
}

// Here the 50 ms spacing runs over all switch requests, whatever their address.
DWORD NextDevTxTime() {
  std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
  DWORD latest = 0;
  bool any = false;
  for (const LnTxEntry& e : DevTxQueue)
    if (e.opcode == ln::OPC_SW_REQ && (!any || static_cast<int>(e.due - latest) > 0)) {
      latest = e.due;
      any = true;
    }
  return any ? latest + 50 : timeGetTime();
}

void WaitSenderNotBusy() {
  for (int i = 0; i < 100 && SenderBusy; ++i) Sleep(1);
}

// Each stop is due after the speed and direction commands already queued for its locomotive. A
// full queue ends the loop; FindFree has reported it by then.
void QueueLocoStops() {
  for (const LnLocoEntry& e : LnLocoTable)
    if (e.address > 0) {
      std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
      int i = findFreeLocoTx();
      if (i < 0) return;
      SetTxEntry(LocoTxQueue[i], e.address, 0, NextLocoTxTime(e.address), ln::OPC_LOCO_SPD);
    }
}

DWORD WINAPI CommSenderThread(LPVOID) {
  SenderRunning = 1;
  SenderBusy = 0;
  LinkErrors = ControlErrors = 0;
  LastSendError = 0;
  EncoderStart();
  // SenderRunning is set before this signal, because StartCommSender tests it as soon as its wait
  // returns.
  SetEvent(SenderStarted);
  while (LnPortHandle && SenderRunning && SenderRound()) {
  }
  SenderBusy = 0;
  SenderRunning = 0;
  LnTrace("... Sender thread stopped");
  EncoderStop();
  if (LastSendError) {
    ShowCommError(LastSendError, "Data Sending");
    return 1;
  }
  return 0;
}

// Stays true after the thread has ended by itself, until StartCommSender or StopCommSender closes
// the handle.
bool SenderExists() { return SenderThread.load() != nullptr; }

bool StartCommSender() {
  if (HANDLE old = SenderThread.load()) {
    DWORD code = 0;
    // A live thread is left alone; the result is false if it was told to stop but has not ended
    // yet.
    if (GetExitCodeThread(old, &code) && code == STILL_ACTIVE) return SenderRunning != 0;
    SenderThread = nullptr;
    CloseHandle(old);
  }
  SenderRunning = 0;
  SenderStarted = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, CommSenderThread, nullptr, 0, nullptr);
  if (!t) {
    ShowCommError(GetLastError(), "Creating the Comm Sender thread");
    CloseHandle(SenderStarted);
    SenderStarted = nullptr;
    return false;
  }
  SenderThread = t;
  // Waits for the thread's start signal rather than a fixed 10 ms.
  WaitForSingleObject(SenderStarted, 5000);
  CloseHandle(SenderStarted);
  SenderStarted = nullptr;
  if (!SenderRunning) {
    ShowCommError(LN_ERR_TIMEOUT, "Creating the Comm Sender thread");
    return false;
  }
  return true;
}

// The exchange lets one caller wait and close the handle; a second call returns at once. It must
// not run on the sender thread, which would wait for itself until the timeout.
void StopCommSender() {
  HANDLE t = SenderThread.exchange(nullptr);
  if (!t) return;
  SenderRunning = 0;
  // The round in progress ends within about two seconds (a slot request
  // and its reply wait at most).
  WaitForSingleObject(t, 10000);
  CloseHandle(t);
}

// A power-off reported by the command station (a short or an emergency
// stop): the track stays off until the user switches the layout on again.
// Runs on the sender thread, so it queues and never waits for the queue.
void LnReinitialize() {
  LnTrace("*** Reinitialization ***");
  {
    std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
    // The queues are emptied first: the stops then find free entries and are due at once instead
    // of behind old speed commands. The lock is held throughout, so no other thread can queue a
    // command in between.
    std::memset(LocoTxQueue, 0, sizeof LocoTxQueue);
    std::memset(DevTxQueue, 0, sizeof DevTxQueue);
    std::memset(ResendQueue, 0, sizeof ResendQueue);
    LocoInFlight = -1;
    QueueLocoStops();
    for (LnLocoEntry& e : LnLocoTable) e.speed = 0;
  }
  LayoutOn = 0;
  LnNotice(LnText("Track power switched off by the command station",
                  "Courant de voie coup\xE9 par la centrale",
                  "Gleisspannung von der Zentrale abgeschaltet"),
           COLOUR_NOT_FOUND);
}

// Allows about 2 s for the queue (200 rounds of 10 ms), then about 500 ms for both ready flags.
// Reserved entries do not count as pending. The caller must not hold TxQueueLock, or the sender
// could not free its entries.
int WaitLocoQueueEmpty() {
  for (int round = 0; round < 200; ++round) {
    Sleep(10);
    bool pending = false;
    {
      std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
      for (const LnTxEntry& e : LocoTxQueue)
        if (e.opcode > 127) pending = true;
    }
    if (pending) continue;
    for (int i = 0; i < 100; ++i) {
      if (RxReady && TxReady) return 1;
      Sleep(5);
    }
    break;
  }
  std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
  std::memset(LocoTxQueue, 0, sizeof LocoTxQueue);
  LocoInFlight = -1;
  return 0;
}
