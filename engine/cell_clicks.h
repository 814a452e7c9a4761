// The edit buffer of device and section dialogs.
#pragma once
#include <windows.h>

struct CellEditRecord {
  BYTE elementType;
  BYTE elementKind;
  BYTE orientation;
  BYTE state;
  DWORD label;
  LONG sectionId;
  WORD address;
  BYTE controlMode;
  BYTE commandLetter;
  WORD secondAddress;
  signed char electricBlock;
  BYTE maxSpeed10;
  DWORD length;
  DWORD cellCount;
  DWORD countedCells;
};

extern CellEditRecord CellEditBuffer;
extern BOOL PlaceLabelRequest;
extern BOOL HideLabelRequest;

// No label request; the tool's element type, kind, orientation and state 0.
void ResetCellClickState();
