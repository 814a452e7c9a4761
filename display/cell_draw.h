// Cell and layout drawing: the full rebuild of the layers, one cell's redraw,
// the transparent symbol drawer, symbol removal, cell inversion and the device
// redraw with its repeat.
#pragma once
#include <windows.h>

#include <atomic>

struct PackedDib;

extern std::atomic<BOOL> RedrawBusy;         // a full rebuild of the layers runs
extern std::atomic<BOOL> FullRedrawPending;  // a full rebuild is due at the next paint

// Drawing done by modules that come later; each does nothing until filled.
struct CellDrawHooks {
  void (*drawPathMark)(HWND window, int recording, int x, int y, int entry, int exit, COLORREF colour);
  COLORREF (*pathColour)(int index);  // the itinerary path colour of a route mark mod 64
  void (*showAllGrades)();
};
extern CellDrawHooks CellHooks;

// Draws the image leaving out every pixel equal to its first stored one; 0 for no image.
int DrawDibTransparent(HDC dc, const PackedDib* dib, int x, int y);
// Into the window at (x, y) when it is not the main window, and into the image layer at (x - 4, y - 4).
void DrawSymbol(HWND window, const PackedDib* dib, int x, int y);
void DrawCellElement(HWND window, const PackedDib* dib, int column, int row);
// The full rebuild: 1, or 0 when a rebuild already runs.
int RedrawLayout(HWND window);
void EraseCellSymbol(int column, int row);
void InvertCell(int column, int row, BOOL alsoInMemory);
void InvertCellInMemory(int column, int row);
void ShowCellArea(int column, int row);
// Draws the device cell and the trains (the engine repeats it 20 ms later);
// nothing while a full rebuild makes the layers anew.
void RedrawDevice(HWND window, const PackedDib* dib, int column, int row);
// Fills the engine's layout drawing calls with the display's.
struct EngineHooks;
void FillEngineDrawing(EngineHooks& hooks);
// The pixels of one cell's 20 x 20 area and its 4-pixel margin, in layer coordinates.
inline int CellLeft(int column) { return 20 * column; }
inline int CellTop(int row) { return 20 * row; }

void ResetCellDrawState();
