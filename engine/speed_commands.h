// Train speed and direction commands: a train's speed turned into a step of
// its own curve, sent at a bounded rate to the bound driver, to a decoder
// address or with the power blocks under and ahead of the train.
#pragma once
#include <windows.h>

#include <atomic>

#include "drivers/common/driver_api.h"

constexpr int BLOCK_LIST_SIZE = 64;
constexpr int SPEED_STATE_NONE = -16000;

// While set every step is raised halfway towards 31 (the track power's cold start).
extern std::atomic<BOOL> ColdStartActive;

void SetTrainSpeed(int train, int speed);
void SendTrainDirection(int train);
void StopTrain(int train);
// Fills list (BLOCK_LIST_SIZE entries) with the blocks under and ahead of the train; answers their count.
int BlocksUnderTrain(int train, BlockListEntry* list);
void SetSignalAheadGreen(int train, int x, int y, int side);
// The step SetTrainSpeed would send for that speed, given the braking flag it
// leaves; for the tests of a curve.
int SpeedStepFor(int train, int speed, bool braking);
// Forgets every train's last command (the tables' start values).
void ResetSpeedCommandState();
