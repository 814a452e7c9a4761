// The element catalogue: where a train can go through a cell of each type.
#pragma once
#include <windows.h>

#include "model/tables.h"

// The bitmaps of the catalogue, set by the display; without them every element
// bitmap stays null and only the connections are filled.
struct CatalogueBitmapHooks {
  PackedDib* (*load)(LPCSTR name);      // one element bitmap; null when it is missing
  PackedDib* (*turn)(PackedDib* dib);   // a new bitmap, turned a quarter
  void (*release)(PackedDib* dib);
};
extern CatalogueBitmapHooks CatalogueBitmaps;

// Fills both catalogue tables: every bitmap and exit cleared, then the track
// elements and the signals, each with its bitmaps of every state and orientation
// and its connections (orientation k is orientation 0 turned k quarter turns).
void LoadElementCatalogue();
void LoadTrackElements();
void LoadSignalElements();
// Only the connections, for every element.
void LoadTrackConnections();
// Frees every element bitmap (shared ones once) and clears the table.
void FreeElementBitmaps();

// Clamps the used extent to 16..80 columns and 11..58 rows.
void ClampGridExtent();

// Derived from the connections as they are filled: bit e of [type][orientation] is
// set when a train can enter by side e (an exit leads back to it).
extern BYTE TrackEntrySides[ELEMENT_TYPES][ORIENTATIONS];

inline BYTE ConnectionExit(BYTE type, BYTE state, BYTE orientation, BYTE entrySide) {
  return TrackConnectionTable[type][state][orientation][entrySide];
}
