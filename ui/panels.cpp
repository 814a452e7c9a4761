#include "ui/panels.h"

#include "model/tables.h"

WindowPosition* PanelPosTable = nullptr;
HWND* ControlWindowTable = nullptr;
int ControlPanelCount = 0;

BOOL AllocPanelTables() { return AllocTable(PanelPosTable, MAX_PANELS) && AllocTable(ControlWindowTable, MAX_PANELS); }

void ResetPanelState() {
  for (int i = 0; i < MAX_PANELS; ++i) {
    if (PanelPosTable)
      PanelPosTable[i] = WindowPosition{};
    if (ControlWindowTable)
      ControlWindowTable[i] = nullptr;
  }
  ControlPanelCount = 0;
}

void FreePanelTables() {
  FreeTable(PanelPosTable);
  FreeTable(ControlWindowTable);
}
