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
// The name of the valid itinerary in a slot, copied to `name`; null when the
// slot is empty or its itinerary is not valid.
const char* ValidItineraryName(int slot, char* name, int size);
// Whether a train laid in a section (turned to its direction of travel) stands
// on the itinerary in that slot: 1 on a step that runs that way or reverses
// there (its index in `step`), 0 only the other way round, -1 not at all.
int PlacedOnItinerary(int slot, int sectionNo, const SectionRecord& section, int& step);
