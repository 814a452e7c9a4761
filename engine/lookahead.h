// Look-ahead walks: the track ahead of a train followed cell by cell with
// the present turnout states, bounded by FORSEENDIST cells, for what its
// running must heed. Every walk answers by value, so the two threads never
// share a result.
#pragma once
#include <windows.h>

#include "engine/trains.h"
#include "model/topology.h"

constexpr int FOLLOWING_DISTANCE = 5;

struct LookAheadResult {
  SHORT limit = -1;
  WORD detector = 0;
  SHORT block = -1;
  WORD stopSignal = 0;
  WORD opposite = 0;
  signed char stopDist = -1;
  BYTE detectorDist = 0;
  BYTE blockDist = 0;
  signed char endDist = -1;
  signed char crossingDist = -1;
  BYTE stopCell[2] = {};
  BYTE stopSide = 0;
  BYTE detectorCell[2] = {};
  BYTE oppositeCell[2] = {};
  BYTE oppositeDist = 0;
  BYTE crossingCell[2] = {};
  BYTE stopType = 0;
  BYTE stopFound = 0;
  BYTE trainFound = 0;
  BYTE itiStop = 0;
};

struct FoundDevice {
  int x;
  int y;
  int label;
};

struct FoundBlock {
  int x;
  int y;
  int block;
  int side;
};

LookAheadResult LookAheadFromCell(const CarRecord* car, int train);
LookAheadResult FindSignalOrEndAhead(const CarRecord* car);
LookAheadResult FindTrainAhead(const CarRecord* car, int train);
int FindSwitchAhead(int train, FoundDevice& out);
int FindSignalAhead(int train, FoundDevice& out);
int WalkToSignal(int train, int x, int y, int side, WalkRecord& out);
int FindDetectorAhead(const CarRecord* car, FoundDevice& out, BOOL stopAtRed);
int FindBlockAhead(int train, const WalkRecord& position, FoundBlock& out, int n, BOOL stopAtRed);
int MinSpeedLimitUnderTrain(int train);
int BlockAtCell(int x, int y, int side);
int BlockUnderHead(int train);
int SpeedLimitAhead(int section, int x, int y, int side);

// Whether a signal cell entered by `side` faces the travel: it leads out by its second oriented side.
bool SignalFacesTravel(int x, int y, int side);
// The train holding the cell for that direction when it is not `train`, else 0.
int OtherTrainOn(int x, int y, int side, int train);
