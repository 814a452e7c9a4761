// The train and car definition dialogs ("TRAINSETUP", "WAGONSETUP").
#pragma once
#include <windows.h>

constexpr int MaxTrainCars = 32;

// Set when a dialog changed the train's data; callers test it.
extern BOOL TrainDataChanged;

// What the car dialog works on: entry k of the train dialog's 32 cars
// (type 255 = none), and what it reports back.
struct CarEditData {
  WORD k;
  BYTE types[MaxTrainCars];
  BYTE colours[MaxTrainCars];
  int train;
  BOOL isNew;       // the car was new and is accepted
  BOOL removeAsked; // the user confirmed its removal
  BOOL changed;
};

// Calls the dialogs make into windows they do not own; each does nothing
// until filled.
struct TrainDialogCalls {
  void (*closeThrottle)(int train);
};
extern TrainDialogCalls TrainDialogHooks;

// Runs "TRAINSETUP" for train 1..80 around a train that may stand on the
// layout: stopped, turned round when reversed, laid again afterwards.
void TrainSetup(HWND window, int train);
// Runs "WAGONSETUP" on entry data->k.
void WagonSetup(HWND window, CarEditData* data);
INT_PTR CALLBACK TrainSetupDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WagonSetupDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

// A type button: frame, the type's first picture in that colour and its
// name (type index 0..9 is vehicle type 1..10).
void DrawTrainTypeButton(HWND window, int left, int top, int right, int bottom, int typeIndex, BOOL pressed,
                         int colour);
void DrawWagonTypeButton(HWND window, int left, int top, int right, int bottom, int typeIndex, BOOL pressed,
                         int colour);

// Sent by the dialogs to themselves: the car editing step of the cars
// list, and the redraw of the type buttons after a paint.
constexpr UINT UM_CAR_STEP = WM_USER + 40;
constexpr UINT UM_DRAW_TYPES = WM_USER + 41;

// Runs a dialog of the language resources found by name; when its template
// cannot be loaded, box 111 "Cannot Load Dialog Resource" and -1.
INT_PTR RunLanguageDialog(const char* name, HWND owner, DLGPROC proc, LPARAM param);
