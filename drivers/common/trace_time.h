// Milliseconds split into hours, minutes and seconds for trace prefixes.
#pragma once
#include <windows.h>

struct ElapsedSplit {
  WORD hours;
  WORD minutes;
  double seconds;
};

// The split of ms, in a record of the calling thread valid until its next call.
const ElapsedSplit* SplitElapsed(DWORD ms);
