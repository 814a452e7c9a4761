// The layout file's chunks of window positions and modes, and its calls into
// the modules above the model.
#pragma once
#include <windows.h>

#include "model/layout_file.h"

LayoutChunkCodec PowerSwitchChunkCodec();  // "OPOS"
LayoutChunkCodec ThrottleChunkCodec();     // "PPOS"
LayoutChunkCodec PanelChunkCodec();        // "DPOS"
LayoutChunkCodec ModeChunkCodec();         // "FLAG"

// Fills LayoutFileHooks and RunningStateHooks with what the program has;
// start-up and the tests call it once the tables exist.
void InstallLayoutFileCalls();
