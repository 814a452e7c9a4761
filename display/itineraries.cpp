#include "display/itineraries.h"

#include "model/tables.h"

#include <cstring>

ItineraryRecord** ItineraryTable = nullptr;
int CurrentIti = -1;
int ItineraryCount = 0;

BOOL AllocItineraryTable() { return AllocTable(ItineraryTable, ITINERARY_TABLE_SIZE); }

void ResetItineraryTable() {
  if (ItineraryTable)
    for (int i = 0; i < MAX_ITINERARIES; ++i)
      ItineraryTable[i] = nullptr;
  ItineraryCount = 0;
  CurrentIti = -1;
}

void FreeItineraryTable() { FreeTable(ItineraryTable); }

ItineraryRecord* AllocItiRecord(int stepRoom) {
  SIZE_T bytes = sizeof(ItineraryRecord);
  if (stepRoom > ITI_STEPS)
    bytes += SIZE_T(stepRoom - ITI_STEPS) * sizeof(ItineraryStep);
  return static_cast<ItineraryRecord*>(AllocTableBlock(bytes));
}

void FreeItiRecord(ItineraryRecord* record) { FreeTableBlock(record); }

void ReleaseItinerary(int slot) {
  if (!ItineraryTable || slot < 0 || slot >= MAX_ITINERARIES)
    return;
  ItineraryRecord* record = ItineraryTable[slot];
  ItineraryTable[slot] = nullptr;
  FreeItiRecord(record);
}

void ReleaseAllItineraries() {
  for (int slot = 0; slot < MAX_ITINERARIES; ++slot)
    ReleaseItinerary(slot);
}

void CopyItiRecord(ItineraryRecord* destination, const ItineraryRecord* source) {
  std::memcpy(destination, source, sizeof(ItineraryRecord));
}

static ItineraryRecord* SlotRecord(int slot) {
  if (!ItineraryTable || slot < 0 || slot >= MAX_ITINERARIES)
    return nullptr;
  return ItineraryTable[slot];
}

static int StepsOf(const ItineraryRecord* record) {
  return record->stepCount > ITI_STEPS ? ITI_STEPS : record->stepCount;
}

ItineraryRecord* FindItiByName(const char* name) {
  for (int slot = 0; slot < MAX_ITINERARIES; ++slot) {
    ItineraryRecord* record = SlotRecord(slot);
    if (record && std::strncmp(record->name, name, ITI_NAME_SIZE) == 0)
      return record;
  }
  return nullptr;
}

int FindStepBySection(int slot, int section) {
  ItineraryRecord* record = SlotRecord(slot);
  if (!record)
    return -1;
  const ItineraryStep* steps = ItiSteps(record);
  for (int i = 0; i < StepsOf(record); ++i)
    if (steps[i].sectionId == section)
      return i;
  return -1;
}

static bool StepTouches(const ItineraryStep& s, int x, int y) {
  return (s.entryX == x && s.entryY == y) || (s.exitX == x && s.exitY == y);
}

int FindStepByCell(int slot, int x, int y) {
  ItineraryRecord* record = SlotRecord(slot);
  if (!record)
    return -1;
  const ItineraryStep* steps = ItiSteps(record);
  int count = StepsOf(record);
  for (int i = 0; i < count; ++i) {
    if (!StepTouches(steps[i], x, y))
      continue;
    for (int k = i + 1; k < count; ++k)
      if (StepTouches(steps[k], x, y) && steps[k].switchState != steps[i].switchState)
        return -(k + 1);
    return i;
  }
  return -1;
}

int ItiLengthOf(const ItineraryRecord* record) { return record ? record->totalCellsCopy : 0; }
