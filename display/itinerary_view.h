// Itinerary display state.
#pragma once
#include <windows.h>

#include <atomic>

extern BOOL ItineraryShown;
extern std::atomic<BOOL> ItiDisplayBusy;

void ResetItineraryViewState();
