// Engine tick state.
#pragma once
#include <windows.h>

#include <atomic>

extern std::atomic<BOOL> TickEnabled;  // the tick does its work
extern std::atomic<BOOL> TickBusy;
extern std::atomic<BOOL> TrafficBusy;
extern BOOL ItiBlocked;
extern BOOL ClearExpectedDetectors;
extern BOOL ItiRetry;

void ResetTickState();  // not busy, no route-setting or itinerary flag

// Whether a standing train may be started again: it has a target speed and
// no signal holds it.
int TrainMayMove(int train);
