#include "display/itinerary_record.h"

BOOL RecordNoWaitPending = TRUE;

void ResetItineraryRecordState() { RecordNoWaitPending = TRUE; }
