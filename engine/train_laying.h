// Laying trains on the track: the car chain's order and the cells' lengths.
#pragma once
#include <windows.h>

// Reverses lengthCells links of the train's car chain in place; the former
// last vehicle becomes the head. Answers the new head index.
int ReverseCarList(int train);
// Sub-steps of a cell for the two sides: 20 straight through or with a side
// not set, 14 round a curve.
int CellStepCount(int entrySide, int exitSide);
