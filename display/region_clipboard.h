// The region clipboard of layout design: a rectangle of cells copied or cut,
// pasted elsewhere (in this layout or another), the last copy or cut undone;
// the block travels through the clipboard in a private format. Also the
// layout picture to and from the clipboard as a bitmap.
#pragma once
#include <windows.h>

#include "model/tables.h"
#include "ui/command_ids.h"  // CMD_REGION_COPY .. CMD_REGION_ABORT

constexpr UINT CF_REGION_BLOCK = 610;

struct RegionClipHeader {
  DWORD column;    // the block's top-left cell
  DWORD row;
  DWORD width;     // in cells
  DWORD height;
  DWORD instance;  // the program that made it
  DWORD window;    // and its main window
  DWORD command;   // 900 copy, 901 cut
  DWORD time;      // of the copy, multimedia clock
  DWORD marker;    // always 610
};
// The whole grid as it was at the copy, then the header.
struct RegionClipBlock {
  LayoutCell grid[GRID_CELLS];
  RegionClipHeader header;
};
constexpr SIZE_T REGION_GRID_BYTES = sizeof(LayoutCell) * GRID_CELLS;
constexpr SIZE_T REGION_BLOCK_BYTES = 148516;
static_assert(REGION_GRID_BYTES == 148480);
static_assert(sizeof(RegionClipHeader) == 36);

// The selection of the last rubber band: cells from (left, top) up to, not
// including, (right, bottom); the point pressed, in layer pixels.
struct RegionSelectionRecord {
  RECT cells;
  RECT pixels;
  POINT click;
};
extern RegionSelectionRecord RegionSelection;
extern RegionClipBlock* RegionWorkBlock;  // null until first used
extern DWORD LayoutCopySum;               // byte sum of the last layout picture put on the clipboard
extern SIZE BackgroundPictureSize;        // of the last background taken from the clipboard

BOOL AllocRegionBlocks();
void FreeRegionBlocks();
// A new layout has nothing to undo.
void ResetRegionClipState();

// The block as the clipboard holds it (REGION_BLOCK_BYTES bytes, little-endian).
void WriteRegionBlock(const RegionClipBlock& block, BYTE* out);
// A block from the clipboard, checked before use: its size, its marker, the
// rectangle against the grid, every cell of the rectangle against the element
// tables and the section table. FALSE leaves `out` untouched.
BOOL ReadRegionBlock(const BYTE* data, SIZE_T size, RegionClipBlock* out);

void EditSelectMenu(HWND mainWindow, POINT layerPoint);
void TrackSelectRect(HWND window, RECT* out, POINT start);
void TrackMoveRect(HWND window, RECT* rect);
void InvertRectFrame(HDC dc, const RECT* rect);
void CopyCutRegion(HWND window, int command);
void PasteRegion(HWND window, int command);
// The working block's cells and labels laid with its top-left cell at (dropX, dropY).
void PasteRegionAt(HWND window, int dropX, int dropY);
BOOL PutRegionClip();
BOOL GetRegionClip();
// Whether the block last read belongs to this program and window and may be undone.
BOOL RegionUndoOffered();

BOOL IsClipBitmap();
BOOL CopyLayoutToClip(HWND window);
HBITMAP BackgroundFromClip(HWND window);
// The sum of the pixel bytes of a bitmap read at its own depth.
DWORD BitmapByteSum(HBITMAP bitmap, BITMAPINFOHEADER* header);
