#include "engine/devices.h"

DeviceLabelEntry* SignalLabelList = nullptr;
DeviceLabelEntry* SwitchLabelList = nullptr;
DeviceLabelEntry* IndepDevLabelList = nullptr;
int SignalLabelCount = 0;
int SwitchLabelCount = 0;
int IndepDevLabelCount = 0;
