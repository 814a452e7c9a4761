// Detector and block feedback tables.
#pragma once
#include <windows.h>

#include <cstddef>

constexpr int DETECTOR_TABLE_SIZE = 256;  // label L at L - 1
constexpr int MAX_DETECTORS = 240;
constexpr int BLOCK_TABLE_SIZE = 256;     // block n at n
constexpr int MAX_BLOCKS = 127;

struct DetectorEntry {
  DWORD eventTime;      // 0 none, 1 consumed
  DWORD debounceStamp;
  DWORD waitedMs;
  DWORD catchUp;
  WORD number;
  WORD sectionId;
  WORD label;           // 0 = entry not in use
  WORD labelWord;       // the word after the label
  WORD x;
  WORD y;
  BYTE active;
  BYTE kind;            // 0 detector, 1 block
  BYTE train;
  BYTE spare;
};
static_assert(sizeof(DetectorEntry) == 32);
static_assert(offsetof(DetectorEntry, label) == 20);
static_assert(offsetof(DetectorEntry, active) == 28);
typedef DetectorEntry BlockFeedbackEntry;

extern DetectorEntry* DetectorTable;
extern BlockFeedbackEntry* BlockFeedbackTable;

BOOL AllocFeedbackTables();  // DetectorTable, BlockFeedbackTable
// The entries in use cleared; detectors keep their debounce stamp and catch-up count,
// blocks those and their matched train, and a block's label word becomes 65535.
void ResetFeedbackTables();
void FreeFeedbackTables();
extern int DetectorCount;  // entries with a label
