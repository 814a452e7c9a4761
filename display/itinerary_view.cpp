#include "display/itinerary_view.h"

BOOL ItineraryShown = FALSE;
std::atomic<BOOL> ItiDisplayBusy{FALSE};

void ResetItineraryViewState() {
  ItineraryShown = FALSE;
  ItiDisplayBusy = FALSE;
}
