// Tunnel shading: the track between tunnel elements darkened on the screen by
// a half-tone mask, the shaded cells marked in bit 7 of their shading mark.
#pragma once
#include <windows.h>

constexpr BYTE SHADE_MARK = 0x80;
constexpr int FUZZ_SLOTS = 12;  // class x 4 + variant
extern HBITMAP FuzzMaskTable[FUZZ_SLOTS];

void LoadFuzzBitmaps();
void FreeFuzzBitmaps();
// The slot of the mask a cell takes for its entry and exit; -1 for none.
int FuzzMaskSlot(int column, int row, int entry, int exit);
// ANDs the cell's mask with the screen at the cell's scrolled position.
void DrawFuzzCell(HDC screen, int column, int row, int entry, int exit);

struct FuzzRunEnd {
  int column;
  int row;
  int entry;
  int exit;
};
// One walk of up to 64 cells from the cell; 1 when it stopped at a turnout branch.
int FollowFuzzRun(int column, int row, FuzzRunEnd* out);
// Clears every shading mark of the used grid and shades all tunnel runs anew.
void ShadeAllTunnels();
void ClearShadeMarks();
