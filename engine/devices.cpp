#include "engine/devices.h"

#include "model/tables.h"

DeviceLabelEntry* SignalLabelList = nullptr;
DeviceLabelEntry* SwitchLabelList = nullptr;
DeviceLabelEntry* IndepDevLabelList = nullptr;
int SignalLabelCount = 0;
int SwitchLabelCount = 0;
int IndepDevLabelCount = 0;

BOOL AllocDeviceLabelLists() {
  return AllocTable(SignalLabelList, LABEL_LIST_SIZE) && AllocTable(SwitchLabelList, LABEL_LIST_SIZE) &&
         AllocTable(IndepDevLabelList, LABEL_LIST_SIZE);
}

void ResetDeviceLabelState() { SignalLabelCount = SwitchLabelCount = IndepDevLabelCount = 0; }

void FreeDeviceLabelLists() {
  FreeTable(SignalLabelList);
  FreeTable(SwitchLabelList);
  FreeTable(IndepDevLabelList);
}
