// The element catalogue: where a train can go through a cell of each type.
#pragma once
#include <windows.h>

#include "model/tables.h"

extern HPALETTE ProgramPalette;  // built from the colour table of "MRKBANGBMP"
extern BOOL PaletteDisplay;      // the screen is a palette device

// Fills both catalogue tables: every bitmap and exit cleared, then the track
// elements and the signals, each with its bitmaps of every state and orientation
// and its connections (orientation k is orientation 0 turned k quarter turns).
void LoadElementCatalogue();
void LoadTrackElements();
void LoadSignalElements();
// Only the connections, for every element.
void LoadTrackConnections();
// One element bitmap from the resources, widened to 8 bits; null when it is missing.
PackedDib* LoadElementDib(LPCSTR name);
// Frees every element bitmap (shared ones once) and clears the table.
void FreeElementBitmaps();
// The program palette from the colour table of "MRKBANGBMP", realised on the screen.
void LoadSymbolPalette();

// Clamps the used extent to 16..80 columns and 11..58 rows.
void ClampGridExtent();
// Makes the three off-screen layers of the (clamped) layout size, compatible with
// `windowDC`, and puts them in place of the old ones. Answers 0, or the id of the
// failure's text (133 no bitmap, 134 no memory DC); on failure the old layers stay.
int CreateLayoutLayers(HDC windowDC);
// The layers compatible with the window. A failure keeps the layers there are; when
// there were none yet (at start) it ends the program after the message box.
int CreateLayoutBitmaps(HWND window);
// The "Fatal Error" box of a text id, set by the message boxes' module.
extern void (*LayerFailureBox)(UINT textId);

inline BYTE ConnectionExit(BYTE type, BYTE state, BYTE orientation, BYTE entrySide) {
  return TrackConnectionTable[type][state][orientation][entrySide];
}
