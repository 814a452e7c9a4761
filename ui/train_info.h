// The train information dialog ("TRAININFO").
#pragma once
#include <windows.h>

// What the dialog asks of the itinerary display and the train placement;
// each does nothing (or answers 0) until filled.
struct TrainInfoCalls {
  void (*hideItineraries)();
  void (*selectAndShowItinerary)(int slot);
  void (*showItinerary)(int slot);
  // 1 when the train stands on the itinerary shown.
  int (*trainOnShownIti)(int train);
  int (*setTrainOnItinerary)(int train, int slot, int flag);
  // 1 when the user put the train on the railway (on the current itinerary).
  int (*placeTrainByMouse)(int train);
  int (*placeTrainOnItineraryByMouse)(int train);
  // The dialog beside a grid cell.
  void (*placeDlgNearCell)(HWND dlg, int x, int y);
};
extern TrainInfoCalls TrainInfoHooks;

void TrainInfo(HWND window, int train);
INT_PTR CALLBACK TrainInfoDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// Title, speeds, status lines and the captions of the two itinerary
// buttons; 1 when an itinerary is shown on which the train may be set.
int SetTrainInfoText(HWND dlg, int train);
// The itineraries in a popup menu at the mouse; the chosen slot or -1.
int ChooseItineraryMenu();

// The two status lines and the two captions as the dialog shows them.
struct TrainInfoTexts {
  char status[256];
  char place[256];
  char action[64];    // 994; empty when it keeps its caption
  char showHide[64];  // 993
  BOOL attachable;    // an itinerary is shown on which the train may be set
  BOOL ownShown;      // the shown itinerary is the train's own
};
void MakeTrainInfoTexts(int train, TrainInfoTexts* out);
