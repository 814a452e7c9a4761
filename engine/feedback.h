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

struct CarRecord;

// The program's record for the driver's events; its event time is the drain's reading time.
struct FeedbackRecord;
extern FeedbackRecord FeedbackEvent;

// Drains the driver's events into the two tables.
void ReadFeedBackQueue();
// Keeps the trains' pictures in step with the events: 1 done, 0 busy.
int SyncTrainsFeedBack();
void SetTrainDetector(const CarRecord* car, int train);
void SetTrainBlockFb(int train, int block);
// Both tables and every train's expectations cleared; entry k labelled k + 1.
void ResetFeedBackTables();
// No train expects a detector or block event (the layout tables' reset).
void ResetTrainExpectations();
void StampFeedBack();
void ReleaseTrainDetector(int train);
void ReleaseTrainBlockFb(int train);
int ClearTrainFeedBack(int sectionNo);
int FreeTrainDetector(int train);
int FreeTrainBlockFb(int train);
// The vehicle that carries the locomotive: the last one of a reversed train.
const CarRecord* LocomotiveCar(int train);
// Steps the train's picture until its locomotive stands on (x, y), at most
// 1602 sub-steps; answers whether it got there.
bool PullTrainTo(int train, int x, int y);
