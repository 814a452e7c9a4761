// Milliseconds split into hours, minutes and seconds for trace prefixes.
#pragma once
#include <windows.h>

struct ElapsedSplit {
  WORD hours;
  WORD minutes;
  double seconds;
};

// The split of ms, in one static record valid until the next call (callers
// that trace from several threads call it under their trace lock).
const ElapsedSplit* SplitElapsed(DWORD ms);
