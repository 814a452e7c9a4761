// The engine's tick: the periodic timer callback and the traffic step it
// runs while trains run (feedback, the scheduling pass over standing trains,
// the movement of the running ones).
#pragma once
#include <windows.h>

#include <atomic>

extern std::atomic<BOOL> TickEnabled;  // the tick does its work
extern std::atomic<BOOL> TickBusy;
extern std::atomic<BOOL> TrafficBusy;
extern BOOL AudioTickToggle;
extern DWORD LastRefreshTime;
extern BOOL ItiBlocked;
extern std::atomic<BOOL> ClearExpectedDetectors;
extern BOOL ItiRetry;

void ResetTickState();  // not busy, no route-setting or itinerary flag

// Whether a standing train may be started again: it has a target speed and
// no signal holds it.
int TrainMayMove(int train);

// The multimedia timer's callback, every 15 ms.
void CALLBACK TimerTick(UINT id, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
// The traffic step; TimerTick runs it while trains run.
void TrafficTick();
// The scheduling pass's serving order of the standing trains: the longest
// waiting first, a held train as if it had waited 1 ms. Answers the count.
int OrderStandingTrains(int candidates, DWORD now, BYTE* order);
// The most sub-steps a train makes in one tick (a long skipped interval is not made up at once).
constexpr DWORD MAX_STEPS_PER_TICK = 400;
