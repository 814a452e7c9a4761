// Section reservation and route setting: how far a train's route reaches,
// which sections it holds, which turnouts are thrown for it and which
// signals show green or red.
#pragma once
#include <windows.h>

#include "engine/trains.h"
#include "model/sections.h"
#include "model/topology.h"

struct ItineraryRecord;
struct ItineraryStep;

constexpr int ROUTE_SECTIONS = 64;
constexpr int ITI_LAST_STEP = 1023;  // a step index above it is off the itinerary
constexpr int WEAK_STEP = 32768;     // added to a step index that matches only weakly

int ReserveRouteAhead(const CarRecord* car, int train, SectionRecord* section, int sectionNo);
void ReserveRoute(SectionRecord* section, int train, int mode);
int WalkRouteAhead(int train);
int FreeSection(int train, SectionRecord* section);
int FindItiStep(const ItineraryRecord* itinerary, int sectionNo, int start, BOOL strict);
void MarkTrainSections(int train);
void ClearTrainSections(int train);
void ClearForeignReservations(int train);
int SetDevChecked(int label, int state, int x, int y);
int SetSwitchIfFree(int label, int state, int x, int y);
int GetExitSignal(SectionRecord* section, int& x, int& y);
int SectionIsDeadEnd(SectionRecord* section);
int SetRouteSwitch(SectionRecord* const* sections, int count);
int SwitchLeadsTo(int x, int y, int side);

// Shared with the itinerary progression.
ItineraryRecord* TrainItinerary(const TrainRecord& train);
// The step after `step`: the next one (0 after the last), or where its link leads.
int StepSuccessor(const ItineraryRecord* itinerary, int step);
// The next step before its link is followed.
int PlainSuccessor(const ItineraryRecord* itinerary, int step);
// A step that ends the route for a reversal: reversing and stopping at its exit cell.
bool ReversesAtExit(const ItineraryStep& step);
bool StepHasStop(const ItineraryStep& step);
// Turns a section to the direction of travel from a cell entered by side.
void OrientSectionFrom(SectionRecord& section, int x, int y, int side);
// Turns the train's own section; false when a one-cell section holds none of its cars.
bool OrientOwnSection(SectionRecord& section, int train);
void OrientSectionFromStep(SectionRecord& section, const ItineraryStep& step);
// ClearTrainSections, then MarkTrainSections.
void RemarkTrainSections(int train);
// The exit signal set to red for the traffic unless it holds another train.
void SetExitSignalRed(SectionRecord* section, int train);
// The head car of a train, or null.
const CarRecord* TrainHead(int train);
// The train leaves its itinerary, with the notice that says so.
void DetachFromItinerary(int train);

// A route of sections, index 0 the train's own.
struct RouteEntry {
  int number;
  SectionRecord* section;
  int step;  // the itinerary step the section was taken from, -1 none
};
// The turnouts of the route's itinerary steps 1..k-1, the first position a
// cell is given winning; then sections 0..k reserved for the train.
void CommitRouteSections(int train, RouteEntry* route, int k);
