// Device label lists.
#pragma once
#include <windows.h>

constexpr int LABEL_LIST_SIZE = 255;  // 254 used

struct DeviceLabelEntry {
  BYTE x;
  BYTE y;
  BYTE label;   // 1..254
  BYTE placed;  // 1 when the cell's label position is set
};

extern DeviceLabelEntry* SignalLabelList;
extern DeviceLabelEntry* SwitchLabelList;
extern DeviceLabelEntry* IndepDevLabelList;
extern int SignalLabelCount;
extern int SwitchLabelCount;
extern int IndepDevLabelCount;

BOOL AllocDeviceLabelLists();  // the three label lists, in the order above
void ResetDeviceLabelState();  // the three lists empty
void FreeDeviceLabelLists();
