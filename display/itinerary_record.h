// Itinerary recorder state.
#pragma once
#include <windows.h>

extern BOOL RecordNoWaitPending;  // 1 = no wait is pending
void ResetItineraryRecordState();
