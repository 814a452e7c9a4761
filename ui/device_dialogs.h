// The edit dialogs of sections, detectors, signals, independent devices and
// turnouts, and the frame they share with the level-crossing and sound
// generator dialogs: the opener, the placement beside the cell, the buttons
// that set the label requests and send CMD_DLG_VALIDATE, the number fields.
// The dialogs work on CellEditBuffer only; EditLayoutCell writes it back.
#pragma once
#include <windows.h>

// Where a dialog of that size goes for the cell (column, row): right of the
// cell, else left of it, else centred on its corner, never negative; below
// it, else above, else centred. In the main window's client coordinates.
POINT DlgPosNearCell(int width, int height, int column, int row);
// Moves the dialog there (screen coordinates through the main window's
// client area) and raises it, its size unchanged.
void PlaceDlgNearCell(HWND dialog, int column, int row);

// Runs the template `name` of ResourceInstance modally over window with the
// parameter row << 16 | column. A template that is not there: nothing; one
// that cannot be loaded: "Cannot Load Dialog Resource". Afterwards a paint
// message goes to window.
void RunEditDialog(HWND window, const char* name, DLGPROC proc, int column, int row);
// RunEditDialog after the cell's element type is copied into CellEditBuffer,
// as the openers of the device dialogs do.
void RunDeviceDialog(HWND window, const char* name, DLGPROC proc, int column, int row);
// The cell of the opening parameter, and the dialog placed beside it (the
// cell given in layout cells, the view's scroll taken off).
void PlaceEditDialog(HWND dialog, LPARAM initParam);

// OK clears both label requests, Place Label sets PlaceLabelRequest, Hide
// Label sets HideLabelRequest (each clearing the other); then the checks
// run through CMD_DLG_VALIDATE sent to the dialog. False for other ids.
bool LabelRequestButton(HWND dialog, int id);

// The steps of one edit dialog; RunEditDialogSteps answers the messages
// every such dialog answers alike: the opening, the close box and Cancel,
// the label buttons and OK, CMD_DLG_VALIDATE, Help, the other controls and
// the sliders.
struct EditDialogSteps {
  void (*open)(HWND dialog, LPARAM initParam);
  void (*validate)(HWND dialog);                           // closes the dialog, or leaves it open after a refusal
  void (*cancel)(HWND dialog);                             // restores and closes
  void (*command)(HWND dialog, int id, int notification);  // may be null
  void (*scroll)(HWND dialog, HWND control);               // may be null
  int helpTopic;
};
INT_PTR RunEditDialogSteps(const EditDialogSteps& steps, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The opening's common part: no label request, the dialog placed beside the cell.
void OpenEditDialog(HWND dialog, LPARAM initParam);
// Cancel's common part: no label request, the dialog ended with 1.
void CloseEditDialog(HWND dialog);

// A number field that shows "#" when it has no value.
void SetFieldNumber(HWND dialog, int id, long value, bool none);
// The field as a decimal number (unsigned unless `sign`); false when it
// does not hold one ("#" and an empty field hold none).
bool ReadFieldNumber(HWND dialog, int id, long* value, bool sign = false);
// The label field with the shared checks: not a number counts as 0; above
// 255 "Label Value out of range"; 0 with PlaceLabelRequest "Cannot Place a
// Null Label". False after a refusal (the box shown, the dialog to stay).
bool CheckLabelField(HWND dialog, int id, long* label);

// The pulse radios: "B" 200 ms, "D" 400 ms, "H" 800 ms, "@" steady output.
// The radio of the letter checked (any other letter counts as "B"); the
// letter shown comes back.
BYTE ShowPulseLetter(HWND dialog, BYTE letter);
// The letter of a pulse radio, 0 for any other control.
BYTE PulseLetterOf(int id);

// The openers; each runs its dialog on CellEditBuffer for the cell.
void SectionEdit(HWND window, int column, int row);
void DetectEdit(HWND window, int column, int row);
void SignEdit(HWND window, int column, int row);
void IndepDevEdit(HWND window, int column, int row);
void SwitchEdit(HWND window, int column, int row);

INT_PTR CALLBACK SectionEditDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DetectEditDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SignEditDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK IndepDevEditDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SwitchEditDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
