#include "engine/feedback.h"

#include "model/tables.h"

DetectorEntry* DetectorTable = nullptr;
BlockFeedbackEntry* BlockFeedbackTable = nullptr;

BOOL AllocFeedbackTables() {
  return AllocTable(DetectorTable, DETECTOR_TABLE_SIZE) && AllocTable(BlockFeedbackTable, BLOCK_TABLE_SIZE);
}

static void ResetFeedbackEntry(DetectorEntry& e) {
  e.eventTime = 0;
  e.waitedMs = 0;
  e.number = 0;
  e.sectionId = 0;
  e.label = 0;
  e.labelWord = 0;
  e.x = 0;
  e.y = 0;
  e.active = 0;
  e.kind = 0;
}

void ResetFeedbackTables() {
  if (DetectorTable)
    for (int i = 0; i < MAX_DETECTORS; ++i) {
      ResetFeedbackEntry(DetectorTable[i]);
      DetectorTable[i].train = 0;
    }
  if (BlockFeedbackTable)
    for (int i = 0; i < MAX_BLOCKS; ++i) {
      ResetFeedbackEntry(BlockFeedbackTable[i]);
      BlockFeedbackTable[i].label = 65535;
    }
}

void FreeFeedbackTables() {
  FreeTable(DetectorTable);
  FreeTable(BlockFeedbackTable);
}
int DetectorCount = 0;
