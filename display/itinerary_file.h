// The itineraries in the layout file ("ITIN").
#pragma once
#include <windows.h>

#include "model/layout_file.h"

LayoutChunkCodec ItineraryChunkCodec();
BOOL AnyItinerary();
void WriteItinChunk(HANDLE file);
// 0, or -2 (incoherent), -3 (no memory), -5 (a name too long).
int ReadItinChunk(HANDLE file);
// Steps of the itinerary in a slot; -1 when the slot holds none.
int ItineraryStepCount(int slot);
