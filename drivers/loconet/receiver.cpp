/*
 * Runs the thread that reads the port and acts on what arrives. Bytes go into a ring,
 * DecodeReceived takes one message at a time from its front, and Apply turns it into flags, table
 * entries and commands to send again. The sender and the exported functions learn of replies
 * through those shared flags. The ring changes under DecoderLock, and TxQueueLock may be taken
 * inside it but not the other way round. The port handle and number must be set before the thread
 * starts, and the thread must be stopped before the port is closed.
 */
#include "drivers/loconet/receiver.h"

#include <algorithm>
#include <cstring>

#include "drivers/loconet/port.h"
#include "drivers/loconet/state.h"

namespace {

std::atomic<HANDLE> ReceiverThread{nullptr};
// StartEvent tells the starter that the thread is running; StopEvent wakes the thread from its
// endless wait for port events.
HANDLE StartEvent = nullptr, StopEvent = nullptr;

// Stores bytes in the ring; when it is full the oldest unread byte goes.
void RingPut(const ln::Byte* bytes, int n) {
  std::lock_guard<std::recursive_mutex> lk(DecoderLock);
  for (int i = 0; i < n; ++i) {
    ReceiveRing[RingWrite] = bytes[i];
    RingWrite = (RingWrite + 1) % RING_SIZE;
    // When the ring is full, the write position has just passed over the oldest byte, so the read
    // position moves on too and the count stays.
    if (RingCount == RING_SIZE) RingRead = (RingRead + 1) % RING_SIZE;
    else ++RingCount;
  }
  // Holds WaitLinkReady back until the thread has decoded a message from these bytes.
  RxReady = 0;
}

void RingStep(int n) {
  // Stepping further than the stored bytes would put the read position ahead of the write
  // position.
  n = std::min<int>(n, RingCount);
  RingRead = (RingRead + n) % RING_SIZE;
  RingCount = static_cast<int16_t>(std::max(0, RingCount - n));
}

// A long acknowledge names the answered opcode with bit 7 clear, so a slot request shows as 0x3F.
// The meaning depends on what was sent last: a refused slot request, the answer to a state
// request, or otherwise a busy controller.
void OnLongAck(ln::Byte opcode, ln::Byte code) {
  const int lastSent = LastSentOpcode;
  if (opcode == (ln::OPC_LOCO_ADR & 0x7F) && code == 0) {
    LnTrace("<== LACK Code %02x Data = %02x => REJECTED SLOT REQUEST", opcode, code);
    if (lastSent == ln::OPC_LOCO_ADR) {
      // The echo of the request holds the address, high part first: 7 and 104 give 7 * 128 + 104 =
      // 1000.
      int address = (LastEcho[1] & 0x7F) * 128 + (LastEcho[2] & 0x7F);
      std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
      for (const LnLocoEntry& e : LnLocoTable)
        if (e.address == address && e.slot >= 0) {
          // After a refusal the slot this locomotive had before is used again, if the table still
          // knows one.
          ReplySlot = e.slot;
          LnTrace("+++ Reassigning old Slot %d to Loco %d", e.slot, address);
          break;
        }
    }
  } else if (lastSent == ln::OPC_SW_STATE) {
    LnTrace("<== LACK Code %02x Data = %02x => RESPONSE to a DEVICE STATE REQUEST", opcode, code);
    StatusAnswered = 1;
    ReplyReceived = 1;
  } else {
    LnTrace("<== LACK Code %02x, Data = %02x, %02x => CONTROLLER BUSY CONTROLLING DEVICE", ln::OPC_LONG_ACK, opcode,
            code);
    RequeueBusyCommand(1);
    // Zero stands for no busy time, so the lowest bit is set in case the clock reads 0.
    DeviceBusyTime = timeGetTime() | 1;
  }
}

void OnSlotData(const ln::Byte* m) {
  // Slot data carries the address in two places, the low seven bits in byte 4 and the high part in
  // byte 9; byte 2 is the slot.
  const int address = m[9] * 128 + m[4];
  if (LastSentOpcode == ln::OPC_LOCO_ADR && TransmitBuffer[0] == ln::OPC_LOCO_ADR && m[1] == ln::SLOT_DATA_LENGTH) {
    // Slot data of another locomotive (a request of another throttle) is
    // not the answer to ours.
    const int asked = TransmitBuffer[1] * 128 + TransmitBuffer[2];
    if (address == asked) {
      ReplySlot = m[2];
      LnTrace("<== Reply to a Slot Id request Code %02x, LocoSlot %d assigned to Loco %d", m[0], m[2], address);
    }
  }
  ReplyReceived = 1;
}

void OnBad(const ln::Parsed& p) {
  switch (p.opcode) {
    case ln::OPC_LOCO_SPD:
    case ln::OPC_LOCO_DIRF:
    case ln::OPC_SW_REQ:
      LnTrace("<== *** CheckSum ERROR  in COMMAND EXECUTED ULNI message Code %02X ***", p.opcode);
      // The damaged message may have been about our own device command, so that command is put up
      // for sending again if it is recent.
      RequeueBusyCommand(1);
      break;
    case ln::OPC_SW_REP: LnTrace("<== *** CheckSum ERROR Turnout SENSOR state REPORT code %02x ***", p.opcode); break;
    case ln::OPC_INPUT_REP:
      LnTrace("<== *** CheckSum ERROR SPONTANEOUS Detector code %02x ***", p.opcode);
      // Sending is held back until a later input report or foreign command is handled, or until
      // WaitLinkReady runs out of rounds and sets the flag itself.
      SendAllowed = 0;
      break;
    case ln::OPC_LONG_ACK: LnTrace("<== *** CheckSum ERROR LACK Code %02x ***", p.opcode); break;
    case ln::OPC_SL_RD_DATA: LnTrace("<== *** CheckSum ERROR Data Status message code %02x ***", p.opcode); break;
    default: LnTrace("<== *** CheckSum ERROR Power or Busy message code %02x ***", p.opcode); break;
  }
}

// Applies one parsed message; the ring has been stepped over it.
void Apply(const ln::Parsed& p, const ln::Byte* m) {
  switch (p.kind) {
    case ln::Kind::NeedMore:
    case ln::Kind::Echo: break;
    case ln::Kind::UlniCode: LnTrace("<== UNKNOWN ULNI 3 byte message %02x, %02x, %02x", m[0], m[1], m[2]); break;
    case ln::Kind::Busy:
      // The busy message does not say which command was refused, so both the current device
      // command and the current locomotive command are queued again.
      RequeueBusyCommand(1);
      RequeueBusyCommand(0);
      LnTrace("<== Master Busy message %02x", m[0]);
      MasterBusyTime = timeGetTime() | 1;
      break;
    case ln::Kind::PowerOff:
      LnTrace("<== POWER OFF: we must reinitialize");
      ReinitRequested = 1;
      ReplyReceived = 1;
      break;
    case ln::Kind::PowerOn:
      LnTrace("<== POWER ON");
      ReplyReceived = 1;
      break;
    case ln::Kind::OtherCommand:
      SendAllowed = 0;
      LnTrace("<== COMMAND EXECUTED ULNI message %02X, %02X, %02X", m[0], m[1], m[2]);
      SendAllowed = 1;
      break;
    case ln::Kind::SwitchReport:
      LnTrace("<== Turnout SENSOR state REPORT code %02x (ignored)", m[0]);
      ReplyReceived = 1;
      break;
    case ln::Kind::Input: {
      SendAllowed = 0;
      ln::InputReport r = ln::DecodeInputReport(m[1], m[2]);
      LnTrace("<== SPONTANEOUS Detector code %02x at Addr = %d, Status = %d", m[0], r.index, r.state);
      // Only occupied reports enter the table; a report with state 0 is just traced.
      if (r.state == 1) DetectorSet(r.index);
      SendAllowed = 1;
      break;
    }
    case ln::Kind::LongAck: OnLongAck(m[1], m[2]); break;
    case ln::Kind::SlotData: OnSlotData(m); break;
    case ln::Kind::Bad: OnBad(p); break;
    case ln::Kind::Unknown: LnTrace("<== UNKNOWN code %02x skipped", m[0]); break;
  }
}

}  // namespace

void ClearRing() {
  // The lock is recursive, so ClearLnTables can call this while holding it.
  std::lock_guard<std::recursive_mutex> lk(DecoderLock);
  RingWrite = RingRead = 0;
  RingCount = 0;
}

int CheckRingChecksum(int index, int length) {
  if (length < 2 || length > ln::MAX_MESSAGE) return 0;
  ln::Byte m[ln::MAX_MESSAGE];
  // Copied out because a message may run over the end of the ring, while the checksum needs its
  // bytes in one piece.
  for (int i = 0; i < length; ++i) m[i] = ReceiveRing[(index + i) % RING_SIZE];
  return ln::ChecksumOk(m, static_cast<size_t>(length)) ? 1 : 0;
}

// Handles one message at the front of the ring. Returns 1 after stepping over at least one byte,
// and 0 when more bytes must come first, in which case the ring is unchanged.
int DecodeReceived() {
  std::lock_guard<std::recursive_mutex> lk(DecoderLock);
  ln::Byte m[ln::MAX_MESSAGE];
  const int n = std::min<int>(RingCount, ln::MAX_MESSAGE);
  for (int i = 0; i < n; ++i) m[i] = ReceiveRing[(RingRead + i) % RING_SIZE];
  ln::Sent sent;
  const int sentLength = TransmitLength;
  if (sentLength > 0) sent = {TransmitBuffer, std::min(sentLength, ln::MAX_MESSAGE)};
  const ln::Parsed p = ln::Parse(m, static_cast<size_t>(n), sent);
  if (p.kind == ln::Kind::NeedMore) return 0;
  // The ring may move on before the message is applied, since Apply works on the copy in m.
  RingStep(p.length);
  if (p.kind == ln::Kind::Echo) {
    std::memcpy(LastEcho, m, std::min(4, p.length));
    // The echo completes power, locomotive and switch commands (classes 2 and 4). State and slot
    // requests (8 and 18) go on waiting for their real answer.
    if (ExpectedReply <= ln::REPLY_ECHO) ReplyReceived = 1;
    return 1;
  }
  Apply(p, m);
  return 1;
}

// Puts the current device command (1) or locomotive command (0) into the resend queue. If the
// queue is full, the command is dropped.
void RequeueBusyCommand(int which) {
  LnCommand c;
  {
    std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
    c = which ? CurrentDeviceCommand : CurrentLocoCommand;
  }
  // An opcode below 128 means that there is no current command. One older than two seconds is left
  // out, as it is no longer what this reply is about.
  if (c.opcode < 128 || static_cast<int>(timeGetTime() - c.time) > 2000) return;
  // Waits up to about 100 ms for the sender, without holding TxQueueLock during the sleeps.
  for (int i = 0; i < 100 && SenderBusy; ++i) Sleep(1);
  std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
  // The same command still waiting to go again takes the newer value.
  for (LnTxEntry& e : ResendQueue)
    if (e.opcode == c.opcode && e.address == c.address) {
      e.value = static_cast<int16_t>(c.value);
      return;
    }
  for (LnTxEntry& e : ResendQueue)
    if (e.opcode == 0) {
      e = {static_cast<int16_t>(c.address), static_cast<int16_t>(c.opcode), static_cast<int16_t>(c.value),
           timeGetTime() | 1};
      return;
    }
}

void DetectorSet(int n) {
  if (n < 0 || n >= LN_TABLE_SIZE) return;
  std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
  // The delay is the same for each report, so GetFeedBack, which picks the earliest expiry,
  // returns them in order of arrival. A new report for the same detector replaces the old one.
  LnDetectorTable[n] = {1, timeGetTime() + 500};
}

void DetectorClear(int n) {
  if (n < 0 || n >= LN_TABLE_SIZE) return;
  std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
  LnDetectorTable[n] = {0, 0};
}

// Returns 0 when the link is ready, -2 when the port or the sender is gone, and -1 after 100
// rounds of 4 or 8 ms, roughly 400 to 800 ms.
int WaitLinkReady() {
  for (int round = 0; round < 100; ++round) {
    if (!LnPortHandle || !SenderRunning) return -2;
    if (RxReady && SendAllowed && TxReady) return 0;
    Sleep(RxReady ? 4 : 8);
  }
  // Forced open after the time-out, so that one lost reply does not block sending for good.
  RxReady = SendAllowed = TxReady = 1;
  return -1;
}

bool ReceiverExists() { return ReceiverThread.load() != nullptr; }

DWORD WINAPI CommMonitoringThread(LPVOID) {
  if (!LnPortHandle || LnComNumber < 1 || ReceiverRunning) return 1;
  HANDLE waitEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE readEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ReceiverRunning = 1;
  ClearRing();
  RxReady = 1;
  // Signalled only after the ring is cleared and the flags are set, because StartCommMonitoring
  // goes on as soon as it sees this.
  SetEvent(StartEvent);
  DWORD exitCode = 0;
  while (LnPortHandle && ReceiverRunning) {
    HANDLE port = LnPortHandle;
    if (!port) break;
    DWORD mask = 0;
    OVERLAPPED ov{};
    ov.hEvent = waitEvent;
    ResetEvent(waitEvent);
    if (!WaitCommEvent(port, &mask, &ov)) {
      DWORD e = GetLastError();
      if (e != ERROR_IO_PENDING && e != ERROR_INVALID_PARAMETER) break;
      // StopEvent stands first because the wait reports the lowest signalled index: a stop wins
      // over port events that arrive together with it.
      HANDLE both[2] = {StopEvent, waitEvent};
      if (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0) {
        // The pending wait must not outlive this frame.
        SetCommMask(port, 0);
        CancelIo(port);
        DWORD ignored = 0;
        GetOverlappedResult(port, &ov, &ignored, TRUE);
        exitCode = 1;
        break;
      }
      DWORD ignored = 0;
      if (e == ERROR_IO_PENDING && !GetOverlappedResult(port, &ov, &ignored, FALSE)) continue;
    }
    // One event can stand for many bytes, so the port is read until it has nothing left.
    for (;;) {
      ln::Byte buffer[256];
      int n = LnPortRead(buffer, sizeof buffer, readEvent);
      if (n < 0) {
        LnTrace("*** ERROR Reading COM Port ==> Purging ***");
        if (HANDLE p = LnPortHandle.load()) PurgeComm(p, PURGE_RXABORT | PURGE_RXCLEAR);
        break;
      }
      if (n == 0) break;
      RingPut(buffer, n);
    }
    // Every complete message is decoded, not one per event: otherwise a
    // burst of reports leaves messages waiting for arrivals that may not
    // come, and a reply queued behind them is missed.
    std::lock_guard<std::recursive_mutex> lk(DecoderLock);
    if (RingCount > 0 && !Decoding) {
      Decoding = 1;
      // Each successful call removes at least one byte, so RING_SIZE rounds are enough to empty a
      // full ring. An incomplete message at the front ends the loop and stays for the next event.
      for (int i = 0; i < RING_SIZE && RingCount > 0 && DecodeReceived(); ++i) RxReady = 1;
      Decoding = 0;
    }
  }
  ReceiverRunning = 0;
  CloseHandle(waitEvent);
  CloseHandle(readEvent);
  return exitCode;
}

// Returns true at once if the thread exists already. The events are created before the thread
// because it uses both of them.
bool StartCommMonitoring() {
  if (ReceiverThread) return true;
  StartEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  StopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, CommMonitoringThread, nullptr, 0, nullptr);
  if (!t) {
    ShowCommError(GetLastError(), "Creating the COMM monitoring thread");
    ReceiverRunning = 0;
    CloseHandle(StartEvent);
    CloseHandle(StopEvent);
    StartEvent = StopEvent = nullptr;
    return false;
  }
  // Stored before the wait, so that StopCommMonitoring can find and end the thread if it does not
  // report within five seconds.
  ReceiverThread = t;
  if (WaitForSingleObject(StartEvent, 5000) != WAIT_OBJECT_0) {
    ShowCommError(LN_ERR_START, "Starting the COMM monitoring thread");
    StopCommMonitoring();
    return false;
  }
  CloseHandle(StartEvent);
  StartEvent = nullptr;
  ReceiverRunning = 1;
  return true;
}

void StopCommMonitoring() {
  // Taking the handle out first makes a second call return at once, before it touches events that
  // are already closed.
  HANDLE t = ReceiverThread.exchange(nullptr);
  if (!t) return;
  ReceiverRunning = 0;
  // Clearing ReceiverRunning alone would not do, since the thread may be waiting without a time
  // limit for the next port event.
  SetEvent(StopEvent);
  if (WaitForSingleObject(t, 5000) != WAIT_OBJECT_0) ShowCommError(LN_ERR_STOP, "Terminating Comm Monitoring Thread");
  CloseHandle(t);
  if (StartEvent) CloseHandle(StartEvent);
  CloseHandle(StopEvent);
  StartEvent = StopEvent = nullptr;
}
