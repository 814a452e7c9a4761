// Itinerary records and the table of itinerary slots.
#pragma once
#include <windows.h>

#include <cstddef>

constexpr int MAX_ITINERARIES = 80;
constexpr int ITINERARY_TABLE_SIZE = 81;  // the last pointer always stays empty
constexpr int ITI_STEPS = 1025;           // every record holds at least this many steps
constexpr int ITI_NAME_SIZE = 32;
constexpr WORD ITI_NO_LINK = 65535;
constexpr BYTE ITI_NO_SWITCH = 255;

struct ItineraryStep {
  DWORD pauseMs;
  DWORD spare04;  // no meaning, never saved
  DWORD spare08;  // no meaning, carried through the layout file
  WORD nextStep;  // 65535 = none, else the step to continue with
  SHORT sectionId;
  SHORT waitEvent;
  SHORT waitSectionLabel;
  BYTE waitTrain;
  BYTE reversing;  // 0 none, 1 stop and reverse, 2 target of a reversing loop step
  BYTE stopX;
  BYTE stopY;
  BYTE entryX;
  BYTE entryY;
  BYTE exitX;
  BYTE exitY;
  BYTE entrySide;
  BYTE exitSide;
  BYTE switchState;  // 1 straight, 2 turned, 255 none
  BYTE spare1f;
};
static_assert(sizeof(ItineraryStep) == 32);
static_assert(offsetof(ItineraryStep, spare08) == 8);
static_assert(offsetof(ItineraryStep, nextStep) == 12);
static_assert(offsetof(ItineraryStep, waitTrain) == 20);
static_assert(offsetof(ItineraryStep, entryX) == 24);
static_assert(offsetof(ItineraryStep, entrySide) == 28);
static_assert(offsetof(ItineraryStep, spare1f) == 31);

struct ItineraryRecord {
  WORD totalCells;
  WORD totalCellsCopy;
  WORD stepCount;  // at most ITI_STEPS
  BYTE valid;
  char name[ITI_NAME_SIZE];
  signed char slot;
  ItineraryStep steps[ITI_STEPS];  // a recorded record has room for more: see ItiSteps
};
static_assert(offsetof(ItineraryRecord, name) == 7);
static_assert(offsetof(ItineraryRecord, slot) == 39);
static_assert(offsetof(ItineraryRecord, steps) == 40);

extern ItineraryRecord** ItineraryTable;  // ITINERARY_TABLE_SIZE pointers, slot n = itinerary n + 1
extern int CurrentIti;                    // slot being shown, recorded or edited; -1 = none
extern int ItineraryCount;

BOOL AllocItineraryTable();
// Every slot empty without releasing a record (the callers release them before); none shown.
void ResetItineraryTable();
void FreeItineraryTable();

// A zero-filled record with room for at least ITI_STEPS steps (more when stepRoom is larger).
ItineraryRecord* AllocItiRecord(int stepRoom);
void FreeItiRecord(ItineraryRecord* record);
// Empties a slot and releases its record.
void ReleaseItinerary(int slot);
void ReleaseAllItineraries();
// The steps of a record, for records allocated with more room than ITI_STEPS.
inline ItineraryStep* ItiSteps(ItineraryRecord* record) {
  return reinterpret_cast<ItineraryStep*>(reinterpret_cast<BYTE*>(record) + offsetof(ItineraryRecord, steps));
}
// Copies the header and the first ITI_STEPS steps.
void CopyItiRecord(ItineraryRecord* destination, const ItineraryRecord* source);

ItineraryRecord* FindItiByName(const char* name);
int FindStepBySection(int slot, int section);
// First step whose entry or exit cell is (x, y); -1 when none. When a later step k
// also touches the cell and needs another turnout position, -(k + 1) is answered.
int FindStepByCell(int slot, int x, int y);
int ItiLengthOf(const ItineraryRecord* record);
