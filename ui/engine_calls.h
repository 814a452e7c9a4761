// The engine's calls upward, filled at start-up with the program's own.
#pragma once

// Fills the engine's hooks with the layout drawing, the notices, boxes, waits,
// panels, throttles and sounds; the power switch stays a no-op until its
// module gives it. The section builder computes the cells' polarity.
void InstallEngineCalls();
// Cell editing's calls into the engine, the drawing and the boxes (the symbol
// panel gives its placed flag itself); part of InstallEngineCalls.
void InstallCellEditCalls();
// The selected-train keys' calls to the throttles and the trains' drawing;
// part of InstallEngineCalls.
void InstallTrainCommandCalls();
