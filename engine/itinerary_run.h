// Itinerary progression: whether a train may go on into the next section of
// its itinerary, its pauses and waits, and the deadlocks between trains.
#pragma once
#include <windows.h>

#include "model/sections.h"

struct ItineraryRecord;

int AdvanceItinerary(SectionRecord* section, int train);
int NextItiSection(SectionRecord* section, int train);
int NextItiStepAfter(const ItineraryRecord* itinerary, int sectionNo, int step, int train);
int FindAltItiStep(const ItineraryRecord* itinerary, int step);
void ReportOffItinerary(int train, int slot);
void ReportDeadlock(int train, int otherTrain);
