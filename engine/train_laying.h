// Laying trains on the track: the vehicles laid behind a head cell along the
// rails, what stands in the way, the car chain's order and the cells' lengths.
#pragma once
#include <windows.h>

// Results of laying a train.
constexpr int LAY_DONE = 0;
constexpr int LAY_NO_WAY = -1;          // no way through the head cell, or bad arguments
constexpr int LAY_NO_ROOM = -2;         // the track ends before every vehicle is laid
constexpr int LAY_SWITCH_MOVED = -3;    // a turnout under the train is set against it
constexpr int LAY_OUTSIDE_ITI = -4;     // a cell lies off the route of the shown itinerary
constexpr int LAY_SWITCH_FOR_ITI = -5;  // a turnout cannot be set for the shown itinerary
constexpr int LAY_SWITCH_WRONG = -6;    // a turnout cannot lead the right way
constexpr int LAY_TRAIN_HERE = -7;      // another placed train holds a cell
constexpr int LAY_CANCEL = -8;          // dropped on an empty cell

// What the last LayTrainCars met: the failing cell (-1 none) and the state it had (255 none).
struct LayingState {
  int x;
  int y;
  int state;
  BOOL switchForIti;
  BOOL switchMoved;
  BOOL switchWrong;
};
extern LayingState Laying;

int LayTrainCars(int x, int y, int train, int subStep, int side, BOOL route);
int PlaceTrainAt(HWND window, int px, int py, int train, int direction, BOOL route);
// The message of a laying code in a "Sorry" box.
void ShowPlaceError(int code);
// The string id a laying code shows (0 for none).
UINT PlaceErrorText(int code);
int CheckPlacedTrain(int train);
int ReplaceTrainAtHead(int train, BOOL walkRoute, BOOL route);
void RepairTrainCars(int train);
void ClearTrainOccupancy(int train);
// Reverses lengthCells links of the train's car chain in place; the former
// last vehicle becomes the head. Answers the new head index.
int ReverseCarList(int train);
// Sub-steps of a cell for the two sides: 20 straight through or with a side
// not set, 14 round a curve.
int CellStepCount(int entrySide, int exitSide);
