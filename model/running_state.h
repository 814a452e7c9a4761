// The running state of the trains in the layout file ("DYNA"): timers,
// speeds, itinerary progress, reservations and every vehicle's place.
#pragma once
#include <windows.h>

constexpr int DYNA_TRAIN_MARK = 128;
constexpr int DYNA_CAR_MARK = 16;
constexpr int DYNA_TRAIN_BYTES = 92;
constexpr int DYNA_CAR_BYTES = 15;

// The laying of trains and the itinerary display, served by the modules
// above the model; each a no-op (answering failure) until filled.
struct RunningStateCalls {
  int (*ReverseCarList)(int train);
  int (*CellStepCount)(int entrySide, int exitSide);
  int (*ReplaceTrainAtHead)(int train, int walkRoute, int route);
  int (*LayTrainCars)(int x, int y, int train, int subStep, int side, int route);
  // The cell where the last laying failed (-1, -1 none) and whether it gave a reason.
  void (*LayingFailure)(int* x, int* y, BOOL* reasonStated);
  int (*ShowItinerary)(int slot, int a, int b);
  void (*ClearTrainSections)(int train);
  // Steps of the itinerary in a slot, -1 when the slot holds none.
  int (*ItineraryStepCount)(int slot);
};
extern RunningStateCalls RunningStateHooks;

// Trains that are defined and placed: the chunk's count.
int CountSavedTrains();
int WriteDynaChunk(HANDLE file);
// Reads `count` train records (the file's version in LayoutReadVersion); 1
// when they fitted the roster, 0 otherwise or on a read failure.
int ReadDynaChunk(HANDLE file, int count);
