#include "drivers/common/trace_time.h"

const ElapsedSplit* SplitElapsed(DWORD ms) {
  static ElapsedSplit split;
  split.hours = static_cast<WORD>(ms / 3600000u);
  DWORD rest = ms % 3600000u;
  split.minutes = static_cast<WORD>(rest / 60000u);
  split.seconds = (rest % 60000u) / 1000.0;
  return &split;
}
