// Car movement and speed planning: a car advancing through its cell in
// sub-steps and into the next one, the head's speed planned at every cell it
// enters, the sections, signals and crossings released behind the tail.
#pragma once
#include <windows.h>

#include "engine/trains.h"

// 1 until speed planning has made its first step after a reset.
extern BOOL PlanFirstStep;
void ResetMovementState();

// One sub-step of one car; the head interpolates its speed when `ramp` is set.
void StepCar(CarRecord* car, int train, BOOL isHead, BOOL isTail, BOOL ramp, BOOL withFeedback);
// Moves a car that has made its cell's sub-steps: 1 moved, 0 no next cell or no section there.
int MoveCarToNextCell(CarRecord* car, int train, BOOL isHead, BOOL isTail, BOOL withFeedback);
// The head's speed inside its cell; with `send` it goes to the driver.
void RampCarSpeed(CarRecord* car, int train, BOOL send);
// Plans the speed at a cell entry (or for a standing train): 1 when the train
// must stop and reverse here (an itinerary stop), else 0.
int PlanHeadSpeed(CarRecord* car, int train);
// Counts the tail list down; a section whose count ends is freed.
void ReleaseSectionsBehind(int train);
// Pending signal resets of the signals opened ahead of a train.
void ArmSignalReset(int train, int x, int y);
void TickSignalResets(int train, int x, int y);
// A signal passed by a train's tail goes back to red (or its bypass relay off).
void ResetSignal(int x, int y);
// Braking window of a train in cells, and its acceleration length.
int BrakingWindow(const TrainRecord& t);
int AccelerationLength(const TrainRecord& t);
