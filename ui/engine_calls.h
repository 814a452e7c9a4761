// The engine's calls upward, filled at start-up with the program's own.
#pragma once

// Fills the engine's hooks with the notices, boxes, waits, panels, throttles
// and sounds; the layout drawing and the power switch stay no-ops until
// their modules give them. The section builder computes the cells' polarity.
void InstallEngineCalls();
