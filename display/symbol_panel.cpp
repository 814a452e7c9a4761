#include "display/symbol_panel.h"

BOOL SymbolPanelCapture = FALSE;
BOOL SymbolPanelMoving = FALSE;

void ResetSymbolPanelState() { SymbolPanelCapture = SymbolPanelMoving = FALSE; }
