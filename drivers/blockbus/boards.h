// Board detection, the dispatch of queued orders, the presence table turned
// into feedback, and the driver's tables.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "drivers/blockbus/frames.h"

constexpr int BLOCK_TABLE_SIZE = 129;
constexpr int DEV_QUEUE_SIZE = 255;
constexpr int MAX_DEVICES = 124;
constexpr int DEV_MODE_TABLE_SIZE = 125;
constexpr BYTE MODE_UNKNOWN = 255;

struct BlockCtrlEntry {
  BYTE speedCode;  // the board command 0x80 + v
  BYTE mode;       // 0x40 or 0x41, 255 unknown
  BYTE pending;    // 0 none, 1 speed, 2 mode change and speed
  DWORD sendTime;
};

struct DevOrder {
  BYTE command;  // 0x80 + state
  BYTE device;
  BYTE mode;     // mode byte to set first, 0 none
};

struct FeedbackSlot {
  WORD code;
  DWORD time;  // 0xFFFFFFFF empty
};

// One lock for the block table, the device queue, the mode table, the
// feedback slots and the presence tables; held only while entries change.
extern std::mutex TableLock;
extern BlockCtrlEntry BlockCtrlTable[BLOCK_TABLE_SIZE];
extern DevOrder DevCtrlQueue[DEV_QUEUE_SIZE];
extern int DevQueueCount;
extern BYTE DevModeTable[DEV_MODE_TABLE_SIZE];
extern FeedbackSlot FeedbackSlots[FEEDBACK_SLOTS];
extern BYTE PresenceTable[PRESENCE_TABLE_SIZE];
extern BYTE PresenceCopy[PRESENCE_TABLE_SIZE];
extern BYTE PulseRefusedFlags[256];
extern int PendingEvents;
extern int LastBlockServed;
extern WORD LastSlotHandedOut;
extern DWORD LastTimeHandedOut;
extern WORD LastCodeHandedOut;
extern int PwmBoardCount, DetectorBoardCount, DevBoardCount;
extern std::atomic<bool> DispatchBusy;
extern std::atomic<bool> BusRunning;

void ClearContext();
void ClearBoardTables();
void DetectBoards(int notify);
int DispatchQueued();
int PresenceToFeedback();
// Keeps a freshly read presence table for PresenceToFeedback.
void TakePresenceTable(const BYTE* table);
// After timer 6 has found the interface again: the layout is powered again
// when it was running, and occupancy is reported afresh.
void ResumeAfterReconnect();
