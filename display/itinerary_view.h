// Itinerary display and checking: the path drawn on the layout, its removal, the
// validation of a record against the grid, the turnouts set along it.
#pragma once
#include <windows.h>

#include <atomic>

struct PackedDib;
struct RecordedStep;
struct ItineraryRecord;

constexpr int PATH_COLOURS = 60;
extern const BYTE PathColourTable[PATH_COLOURS];  // palette indices; a route mark indexes it

extern BOOL ItineraryShown;
extern std::atomic<BOOL> ItiDisplayBusy;  // the tick does nothing while it is set
extern int ItiErrorStep;                  // 1-based step at which the last check failed

void ResetItineraryViewState();

// A copy of an 8-bit bitmap whose ink (index 0) takes `colour` and every other
// pixel 255; null for no bitmap or no memory. Released with FreeDib.
PackedDib* RecolourSymbolDib(const PackedDib* dib, BYTE colour);
// Draws the path symbol of a cell for the sides given in palette index `colour`;
// returns its element type. With `step`, its orientation, colour and type go there.
int DrawPathMark(HWND window, RecordedStep* step, int x, int y, int entry, int exit, BYTE colour);

// 1, or 0 when the slot is 80 or more, empty, or the path runs off the track.
int ShowItinerary(HWND window, int slot, BOOL draw, BOOL animate);
void HideItineraries(HWND window);
// The step's section, cells and sides from the ends of the section FindSectByEnds
// found (negative: run from its end B).
struct ItineraryStep;
void TakeSectionEnds(ItineraryStep& step, int found);
// A loop step takes its target's section, cells, sides, position, pause and waits.
void CopyLoopTarget(ItineraryStep& loop, const ItineraryStep& target);
int CheckItinerary(ItineraryRecord* record, int keepReversal);
int CheckItiByIndex(int slot, int keepReversal);
void CheckAllItineraries(int keepReversal);
void SetItiTurnouts(int slot);
int TrainOnShownIti(int train);

// Fills the cell drawing's path-mark calls and the engine's and layout file's
// itinerary calls with this module's.
void ConnectItineraryView();
