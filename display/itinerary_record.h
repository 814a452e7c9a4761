// Itinerary recording: the cells a mouse drag passes, collected as RecordedStep
// entries, turned into an itinerary record.
#pragma once
#include <windows.h>

struct ItineraryRecord;

// One cell passed by a drag (the itinerary recorder's and the grade tool's list).
struct RecordedStep {
  DWORD pauseMs;          // Time Pause
  WORD waitSectionLabel;  // Wait for a Train: the section the awaited train must stand on
  SHORT waitEvent;        // Ext. Event wait
  signed char x, y;       // 255 (-1) in the first entry until the first cell is taken
  BYTE entrySide;
  BYTE exitSide;
  BYTE pathOrientation;   // of the path symbol drawn
  BYTE pathColour;        // palette index of the path symbol drawn
  BYTE pathType;          // element type of the path symbol drawn
  BYTE state;             // the cell's state; on a turnout passed: 1 straight, 2 turned, 0 otherwise
  BYTE backward;          // Go Backward
  BYTE stopMark;          // end of a section whose exit signal faces the train, or a one-cell section
  BYTE waitTrain;         // Wait for a Train: 0 any
};

constexpr int RECORDED_STEPS = 1024;

// The state of a recording.
struct RecordingState {
  RecordedStep* list;   // RECORDED_STEPS entries, or null
  int count;
  int countAtPopup;
  int popupIndex;       // the entry the popup acts on
  int loopTarget;       // an earlier entry on the popup's cell, -1 none
  BOOL recorded, finished, optionsPending, startRefused;
  BOOL dragging;        // the drag loop runs
  int backwardSection = -100;
  int lastX, lastY;     // the last cell under the mouse
  int colourIndex;
  int lastRemovedColour;
  int popupCellX, popupCellY;
  POINT popupPoint;
};
extern RecordingState Recording;
extern void (*RedrawGradeCellsHook)();  // filled by the grades

extern BOOL RecordNoWaitPending;  // 1 = no wait is pending
void ResetItineraryRecordState();

void BeginItiRecording(int slot);
void ItiRecordClick(HWND window, BOOL start);
int RecordItiStep(HWND window, int slot, BOOL start);
int ItiPickElement(HWND window, BOOL start);
int ItiTrackPath(HWND window, BOOL start);
int ItiFindRoute(HWND window, int index, BYTE colour, RecordedStep* list, BOOL draw);
// The steps of a record from a list: the length in cells (above 0), 0 when the path
// does not close on an earlier step, -1 after an error message, -2 without memory.
int BuildRecordedIti(const RecordedStep* list, int count, ItineraryRecord* record);
void ItiPopupCommand(int command);
int FindRecordedCell(int x, int y, int first, int count, const RecordedStep* list);

