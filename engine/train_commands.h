// Train commands: the selected train, reversing a train and taking it off the layout.
#pragma once
#include <windows.h>

extern BYTE SelectedTrain;          // 0 = none
extern BYTE PreviousSelectedTrain;  // the train whose halo is still to be removed; 0 = none
void ResetTrainCommandState();

// The laying code of the last reversal that failed.
extern int ReverseLayError;
// 1 reversed, 0 failed (ReverseLayError set) or no car list.
int ReverseTrain(int train, BOOL draw, BOOL keepDirection, BOOL noRoute);
void RemoveTrain(HWND window, int train);

// What the selected-train keys ask of the windows above the engine; each
// does nothing (or answers 0) until filled.
struct TrainCommandCalls {
  BOOL (*throttleOpen)(int train);
  void (*tellThrottle)(int train, int target, int maxSpeed);  // CMD_THROTTLE_SPEED
  void (*selectionChanged)(int previous, int selected);       // trains and throttles redrawn
};
extern TrainCommandCalls TrainCommandHooks;

// Page Up / Page Down while running: the selected train's speeds one step up
// (down), a tenth of its maximum speed but at least SPSMOOTH.
int SelectedTrainFaster();
int SelectedTrainSlower();
int ToggleSignalAhead();
int ThrowSwitchAhead();
// The n-th (from 1) defined and placed train with an open throttle becomes the selected one.
int SelectNthTrain(int n);

// Where a placement drag was dropped: the direction (0 right, 1 down, 2 left,
// 3 up) and the pointer in layout pixels; x and y are -1 when the drag was
// given up (the window gone, the mouse taken away, the program quitting).
struct TrainDrop {
  int direction;
  int x;
  int y;
};
// The train's cars follow the hidden pointer, clipped to the window's client
// area with the mouse captured, until the left button is released; the right
// button turns them. Everything is put back on every way out.
TrainDrop DragTrainCursor(HWND window, int train);
// Drags the train until it is laid or dropped on an empty cell.
void PlaceTrainByMouse(HWND window, int train);
// The same onto the shown itinerary: 1 placed on it, 0 not.
int PlaceTrainOnItineraryByMouse(HWND window, int train);
// The train follows the itinerary in `slot` from the step of its section: 1 set, 0 not.
int SetTrainOnItinerary(int train, int slot, BOOL notify);
// The train menus' commands 420..780: TRUE when the identifier was one of them.
BOOL OnTrainCommand(HWND window, WORD id);
