#include "engine/itinerary_run.h"

#include <cstdio>

#include "display/itineraries.h"
#include "engine/engine_hooks.h"
#include "engine/reservation.h"
#include "engine/trains.h"
#include "resources/ids.h"

void ReportOffItinerary(int train, int slot) {
  char format[128], text[256];
  Hooks.LoadText(IDS_TRAIN_OFF_ITI, format, sizeof format);
  const char* name = TrainTable ? TrainTable[train].name : "";
  char trainName[sizeof TrainTable[0].name + 1] = {};
  std::snprintf(trainName, sizeof trainName, "%.*s", int(sizeof TrainTable[0].name), name);
  wsprintfA(text, format, train, trainName);
  if (slot >= 0 && slot < MAX_ITINERARIES && ItineraryTable && ItineraryTable[slot]) {
    char line[400];
    char itiName[ITI_NAME_SIZE + 1] = {};
    std::snprintf(itiName, sizeof itiName, "%.*s", ITI_NAME_SIZE, ItineraryTable[slot]->name);
    wsprintfA(line, "%s %d '%s'", text, slot + 1, itiName);
    Hooks.ShowPopHint(line);
    return;
  }
  Hooks.ShowPopHint(text);
}

void ReportDeadlock(int train, int other) {
  char word[128], text[200];
  Hooks.LoadText(IDS_TRAFFIC_DEADLOCK, word, sizeof word);
  wsprintfA(text, "%s %d, %d", word, train, other);
  Hooks.ShowPopHint(text);
}
