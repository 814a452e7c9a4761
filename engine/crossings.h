// Level crossings: the cells grouped into numbered crossings, their address
// and letter kept equal, and their closing and opening for trains.
#pragma once
#include <windows.h>

constexpr int CROSSING_MAP_SIZE = 129;  // 128 used
constexpr int MAX_LEVEL_CROSSINGS = 128;

// CrossingMapEntry::request
constexpr BYTE CROSSING_OPEN_REQUEST = 1;
constexpr BYTE CROSSING_CLOSE_REQUEST = 2;

struct CrossingMapEntry {
  SHORT number;  // 0 or less = no entry
  BYTE x;
  BYTE y;
  BYTE request;  // 2 closed, 1 opened
};

extern CrossingMapEntry* CrossingMap;

BOOL AllocCrossingMap();
void ResetCrossingMap();  // the MAX_LEVEL_CROSSINGS entries in use cleared
void FreeCrossingMap();

void ArrangeLevelCrossings(HWND window);
void SetCrossingChain(int address, int letter, int x, int y);
int SetCrossingState(int x, int y, int state);
// Answers the number of crossings it ordered open.
int OpenAllCrossings();
void UpdateAllCrossings();
void UpdateTrainCrossings();
void TrainCrossingTrigger(int train, int x, int y);
