// The element catalogue: where a train can go through a cell of each type.
#pragma once
#include <windows.h>

#include "model/tables.h"

extern HPALETTE ProgramPalette;  // built from the colour table of "MRKBANGBMP"
extern BOOL PaletteDisplay;      // the screen is a palette device

// Fills every TrackConnectionTable entry: 255 everywhere, then each element's
// connections at orientation 0 for the states it has, turned for orientations 1..3.
void LoadTrackConnections();

inline BYTE ConnectionExit(BYTE type, BYTE state, BYTE orientation, BYTE entrySide) {
  return TrackConnectionTable[type][state][orientation][entrySide];
}
