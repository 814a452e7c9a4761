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

extern BOOL RecordNoWaitPending;  // 1 = no wait is pending
void ResetItineraryRecordState();
