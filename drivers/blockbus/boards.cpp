/*
 * Finds the boards on the bus, sends them the queued device and block orders, and turns presence
 * tables into feedback events. DetectBoards probes the address ranges and counts what answers.
 * DispatchQueued empties the device queue first and then serves at most one block, taking each
 * entry out under TableLock and releasing the lock before it talks to the bus. In the other
 * direction TakePresenceTable stores a table and PresenceToFeedback compares it with the last
 * known state and files the changes in slots.
 */
#include "drivers/blockbus/boards.h"

#include <cstdio>
#include <cstring>

#include "drivers/blockbus/serial_link.h"
#include "drivers/blockbus/window_calls.h"
#include "drivers/common/popwin.h"
#include "resources/ids.h"

std::mutex TableLock;
BlockCtrlEntry BlockCtrlTable[BLOCK_TABLE_SIZE];
DevOrder DevCtrlQueue[DEV_QUEUE_SIZE];
int DevQueueCount = 0;
BYTE DevModeTable[DEV_MODE_TABLE_SIZE];
FeedbackSlot FeedbackSlots[FEEDBACK_SLOTS];
BYTE PresenceTable[PRESENCE_TABLE_SIZE];
BYTE PresenceCopy[PRESENCE_TABLE_SIZE];
BYTE PulseRefusedFlags[256];
int PendingEvents = 0;
// DispatchQueued starts its search for a pending block here.
int LastBlockServed = 0;
WORD LastSlotHandedOut = 0xFFFF;
DWORD LastTimeHandedOut = 0xFFFFFFFF;
WORD LastCodeHandedOut = 0xFFFF;
int PwmBoardCount = 0, DetectorBoardCount = 0, DevBoardCount = 0;
std::atomic<bool> DispatchBusy{false};
std::atomic<bool> BusRunning{false};

namespace {

constexpr DWORD SLOT_EMPTY = 0xFFFFFFFF;

// A found board's notice, held 1500 ms.
void FoundNotice(int notify, int dx, int dy, UINT id, COLORREF colour, int a, int b = 0) {
  if (!notify) return;
  char text[160];
  DriverText(text, sizeof text, id, {a, b});
  MoveCursorFromMain(dx, dy);
  BlkNotice(text, colour);
  HoldWait(1500);
  HidePopMsg();
}

void NoneNotice(int notify, UINT id, COLORREF colour) {
  if (!notify) return;
  char text[128];
  BlkNotice(DriverString(id, text, sizeof text), colour);
  HoldWait(2500);
  HidePopMsg();
}

// The type is the high nibble of the first reply byte, so 0x35 gives 3. No positive result gives
// -1, which the callers treat as no board.
int BoardType(int address) {
  int r = RequestBoard(address, BOARD_ID, REPLY_BOARD);
  return r > 0 ? ReplyValue[0] >> 4 : -1;
}

// Files one event in its slot unless an earlier one still waits there.
int StoreEvent(int slot, WORD code) {
  FeedbackSlot& s = FeedbackSlots[slot];
  // Code 0 marks a free slot. A waiting event is never overwritten, and the 0 returned keeps the
  // new one out of PendingEvents; only a differing code is traced.
  if (s.code != 0) {
    if (s.code != code) BlkTrace("*** Could not cancel Feed-back %d not yet taken into account\n", slot);
    return 0;
  }
  s.code = code;
  s.time = PresenceTime;
  return 1;
}

}  // namespace

void ClearContext() {
  BlkTrace("General Context Clearing\n");
  std::lock_guard<std::mutex> lk(TableLock);
  for (auto& e : BlockCtrlTable) e = {0, MODE_UNKNOWN, 0, 0};
  // A byte-wise fill works because each mode entry is a single BYTE.
  std::memset(DevModeTable, MODE_UNKNOWN, sizeof DevModeTable);
  DevQueueCount = 0;
  std::memset(PulseRefusedFlags, 0, sizeof PulseRefusedFlags);
  std::memset(PresenceTable, 0, sizeof PresenceTable);
  // With the copy at zero, the next comparison reports every occupied place as newly occupied and
  // says nothing of free ones.
  std::memset(PresenceCopy, 0, sizeof PresenceCopy);
  for (auto& s : FeedbackSlots) s = {0, SLOT_EMPTY};
  PendingEvents = 0;
  LastBlockServed = 0;
  LastSlotHandedOut = 0xFFFF;
  LastTimeHandedOut = 0xFFFFFFFF;
  LastCodeHandedOut = 0xFFFF;
  TraceTimeBase = 0;
}

void ClearBoardTables() {
  PwmBoardCount = DetectorBoardCount = DevBoardCount = 0;
  BoardsDetected = false;
}

// Does nothing without an open port. The three sweeps are independent: a failed WaitNotBusy ends
// only the current one, and the next still tries.
void DetectBoards(int notify) {
  if (!PortHandle) return;
  ClearBoardTables();
  SendPowerCommand(0);
  RequestInterface(INTERFACE_ADDRESS, IF_DETECT, REPLY_INTERFACE, 0);

  BlkTrace("Detecting PWM boards\n");
  for (int k = 0; k < PWM_BOARDS; ++k) {
    PumpWait(2);
    if (!WaitNotBusy()) break;
    // PWM boards lie four addresses apart, one address per block: board 3 is probed at 12 and has
    // blocks 12 to 15.
    if (BoardType(4 * k) != BOARD_TYPE_PWM) continue;
    BlkTrace("PWM Module present at PWM address %d\n", k);
    FoundNotice(notify, 80, 200, IDS_BLK_PWM_FOUND, 0x8000, k);
    ++PwmBoardCount;
  }
  if (!PwmBoardCount) {
    BlkTrace("NO PWM Module detected\n");
    MoveCursorFromMain(80, 200);
    NoneNotice(notify, IDS_BLK_NO_PWM, 0x800080);
  }

  BlkTrace("Detecting Detector boards\n");
  for (int a = DETECTOR_BASE; a < DETECTOR_BASE + DETECTOR_BOARDS; ++a) {
    PumpWait(2);
    if (!WaitNotBusy()) break;
    if (BoardType(a) != BOARD_TYPE_DETECTOR) continue;
    BlkTrace("DETECTOR module at DETECTOR address %d\n", a - DETECTOR_BASE);
    FoundNotice(notify, 80, 250, IDS_BLK_DETECTOR_FOUND, 0x8080, a - DETECTOR_BASE);
    ++DetectorBoardCount;
  }
  if (!DetectorBoardCount) {
    BlkTrace("NO DETECTOR Module detected\n");
    if (notify) MoveCursorFromMain(80, 250);
    NoneNotice(notify, IDS_BLK_NO_DETECTOR, 0x404040);
  }

  BlkTrace("Detecting Dev Ctrl boards\n");
  for (int k = 0; k < DEV_BOARDS; ++k) {
    PumpWait(2);
    if (!WaitNotBusy()) break;
    int type = BoardType(DEVICE_BASE + 4 * k);
    if (type == BOARD_TYPE_DEV_SINGLE || type == BOARD_TYPE_DEV_SINGLE_B) {
      BlkTrace("Single CONTROL module at DEVCTRL address %d\n", k);
      FoundNotice(notify, 60, 300, IDS_BLK_DEV_FOUND, 0x808000, k);
      DevBoardCount += 1;
    } else if (type == BOARD_TYPE_DEV_DOUBLE) {
      BlkTrace("Double CONTROL module at DEVCTRL addresses %d and %d\n", k, k + 1);
      FoundNotice(notify, 60, 300, IDS_BLK_DOUBLE_DEV_FOUND, 0x808000, k, k + 1);
      // A double board fills two board positions, so it counts twice and the extra step skips its
      // second half: found at 2, it is logged as 2 and 3 and the next probe is for 4.
      DevBoardCount += 2;
      ++k;
    }
  }
  if (!DevBoardCount) {
    BlkTrace("NO CONTROL module detected\n");
    if (notify) MoveCursorFromMain(80, 300);
    NoneNotice(notify, IDS_BLK_NO_DEV, 0x8080);
  }

  SendPowerCommand(1);
  PumpWait(20);
  // Tells that the sweep is over, not that a board was found; ResumeAfterReconnect looks at the
  // counts for that.
  BoardsDetected = true;
}

// Returns 1 when an order was taken from the queue or a block served, 0 when there was nothing to
// do or the bus or another dispatch was busy.
int DispatchQueued() {
  if (CommBusy) return 0;
  // The exchange tests and sets in one step, so of two overlapping calls only one goes on. Each
  // later way out has to reset the flag, or dispatching would stop for good.
  if (DispatchBusy.exchange(true)) return 0;
  int did = 0;
  for (;;) {
    DevOrder order;
    bool more;
    {
      std::lock_guard<std::mutex> lk(TableLock);
      if (!DevQueueCount) break;
      order = DevCtrlQueue[0];
      std::memmove(DevCtrlQueue, DevCtrlQueue + 1, sizeof(DevOrder) * (DevQueueCount - 1));
      // Read under the same lock as the removal; it decides below whether this order is the last
      // one.
      more = --DevQueueCount > 0;
    }
    did = 1;
    int a = DEVICE_BASE + order.device, c = order.command, m = order.mode;
    // Mode 0 means the board's mode stays and only the command goes out, unless the address was
    // refused pulses earlier.
    if (m == 0) {
      if (PulseRefusedFlags[a]) {
        BlkTrace("DEV CTRL: Board at Addr %d cannot be driven in pulse mode\n", a);
        continue;
      }
      BlkTrace("DEV CTRL: Mode %02xh Cmd %02xh at Addr %d\n", m, c, a);
    } else {
      if (m == MODE_STEADY) {
        // Steady mode needs no ID check and lifts an earlier refusal, so plain commands get
        // through again.
        PulseRefusedFlags[a] = 0;
      } else {
        BlkTrace("Must check BrdID at address %d for possible pulsed outputs\n", a);
        int id = QueryBoardId(a);
        // Without an ID the order is given up, and the refusal flag stays as it was.
        if (id < 0) continue;
        if (!(id & BOARD_ID_PULSES)) {
          BlkTrace("Cannot change mode at addr %d: Steady output board only\n", a);
          // From here on mode 0 orders for this address are skipped, until a steady order or
          // ClearContext resets the flag.
          PulseRefusedFlags[a] = 1;
          continue;
        }
        BlkTrace("DEV MODE CHANGE: Pulsed outputs possible: OK r = %02x hex\n", id);
      }
      BlkTrace("DEV CTRL & MODE CHGE: Mode %02xh Cmd %02xh at Addr %d\n", m, c, a);
      // The prefix announces the mode byte, so these two requests must stay together and ahead of
      // the command.
      RequestBoard(a, BOARD_MODE_PREFIX, REPLY_BOARD);
      RequestBoard(a, m, REPLY_BOARD);
    }
    if (more) {
      RequestBoard(a, c, REPLY_BOARD);
    } else {
      SendBoard(a, c, REPLY_BOARD);
      break;  // its reply is read by timer 7
    }
  }
  // The last device order still occupies the line, so blocks wait for a later call.
  if (CommBusy) {
    DispatchBusy = false;
    return 1;
  }
  for (int i = 0; i < 128; ++i) {
    int b;
    BlockCtrlEntry e;
    {
      std::lock_guard<std::mutex> lk(TableLock);
      // The search begins at the block served last and wraps: after block 126 it looks at 126,
      // 127, 0 and so on.
      b = (LastBlockServed + i) % 128;
      e = BlockCtrlTable[b];
      if (!e.pending) continue;
      // Cleared before the send and not after it, so that a new value filed while the bus is busy
      // keeps its own pending mark.
      BlockCtrlTable[b].pending = 0;
      BlockCtrlTable[b].sendTime = timeGetTime();  // no repeat while it goes
      LastBlockServed = b;
    }
    if (e.pending == 2) {
      BlkTrace("BLOCK CTRL: Mode change to %d, Speed = %d, at Addr %d\n", e.mode, e.speedCode, b);
      RequestBoard(b, BOARD_MODE_PREFIX, REPLY_BOARD);
      RequestBoard(b, e.mode, REPLY_BOARD);
    } else {
      BlkTrace("BLOCK CTRL: Speed = %d, at Addr %d\n", e.speedCode, b);
    }
    SendBoard(b, e.speedCode, REPLY_BOARD);
    {
      // The repeat interval runs from the speed's send, after any mode change.
      std::lock_guard<std::mutex> lk(TableLock);
      BlockCtrlTable[b].sendTime = timeGetTime();
    }
    did = 1;
    break;
  }
  DispatchBusy = false;
  return did;
}

void TakePresenceTable(const BYTE* table) {
  std::lock_guard<std::mutex> lk(TableLock);
  std::memcpy(PresenceTable, table, PRESENCE_TABLE_SIZE);
}

int PresenceToFeedback() {
  // The lock covers both comparison and filing, so no new table can slip in between.
  std::lock_guard<std::mutex> lk(TableLock);
  // Large enough for a change at every place at once: 112 blocks and 128 detectors make 240.
  PresenceEvent events[FEEDBACK_SLOTS];
  int n = PresenceEvents(PresenceTable, PresenceCopy, events);
  int stored = 0;
  for (int i = 0; i < n; ++i) stored += StoreEvent(events[i].slot, events[i].code);
  PendingEvents += stored;
  return stored;
}

void ResumeAfterReconnect() {
  if (!BusRunning) return;
  RequestInterface(INTERFACE_ADDRESS, IF_OPEN, REPLY_NONE, 0);
  SetPowerOutput(1);
  SendPowerCommand(1);
  if (PwmBoardCount + DetectorBoardCount + DevBoardCount > 0) BoardsDetected = true;
  // Taken only now, so that the lock is not held during the bus requests above.
  std::lock_guard<std::mutex> lk(TableLock);
  std::memset(PresenceCopy, 0, sizeof PresenceCopy);
}
