// Track topology: stepping from cell to cell along the rails, cell and section
// queries, the shapes of elements, path lists and car records.
//
// The walks answer into records owned by the caller, so that the user-interface
// thread and the timer thread never share a result.
#pragma once
#include <windows.h>

#include "model/trains.h"
#include "model/sections.h"
#include "model/tables.h"

constexpr int WALK_LIMIT = 1000;  // walks stop after this many cells
constexpr int SIDE_NONE = -1;

// Sides: 0 top, 1 right, 2 bottom, 3 left. Stepping out by side s leads to
// (x + SideDX[s], y + SideDY[s]), entered by side (s + 2) mod 4.
constexpr int SideDX[4] = {0, 1, 0, -1};
constexpr int SideDY[4] = {-1, 0, 1, 0};
inline int OppositeSide(int side) { return (side + 2) & 3; }
inline bool IsSide(int side) { return side >= 0 && side <= 3; }

struct WalkRecord {
  int x;
  int y;
  int side;  // SIDE_NONE = none
};

struct StepRecord {
  int x;
  int y;
  int side;      // entry side
  int exitSide;  // 255 = none
};

// Stepping and following; false when there is no way.
bool NextCellChecked(const WalkRecord& from, WalkRecord& to);
bool NextCellRaw(const WalkRecord& from, WalkRecord& to);
bool FollowRail(const WalkRecord& at, WalkRecord& to);
bool FollowRailRaw(const WalkRecord& at, WalkRecord& to);
bool FollowRailThrough(const WalkRecord& from, WalkRecord& to);
bool StepPath(int x, int y, int side, StepRecord& result);

// Cell and section queries.
SectionRecord* GetSectRec(int n);
int GetCellSect(int x, int y, int side);
int GetTrainSect(int train);
int GetCarSect(const CarRecord* car);
int NextRecPos(const SectionRecord* record, WalkRecord& next);
int FindSectByNo(int label);
int GetCellDirByte(int x, int y, int side);
void SetCellDirByte(int x, int y, int side, BYTE train);
int LookupExit(int x, int y, int side);
int GetEntrySide(int x, int y);
int GetExitDir(int x, int y, int direction);
int GetExitCode(int x, int y, int side);
int DirPairCode(int entrySide, int exitSide);
int GetOrientedSideA(int type, int orientation);
int GetOrientedSideB(int type, int orientation);
int MapSwitchSide(int x, int y, int side, int secondSide);
int AdjustCellForDir(int x, int y, int side);
// Slot B of a type 5 or type 14 cell for that side (else slot A).
bool SideUsesSlotB(const LayoutCell& cell, int side);

// Two-cell elements. Directions: 0 +x, 1 +y, 2 -x, 3 -y. Answer (y << 16) | x, or -1.
LONG NeighbourCell(int x, int y, int direction);
LONG NeighbourCellBack(int x, int y, int direction);
LONG NeighbourByOrient(int x, int y);

// Path lists.
constexpr int PATH_LIST_SIZE = 1024;
struct PathCell {
  LONG x;
  LONG y;
};
struct PathList {
  WORD count;
  PathCell cells[PATH_LIST_SIZE];  // unused entries (-1, -1)
};
PathList* AllocPathList();
void FreePathList(PathList* list);
void ClearPathList(PathList* list);
int AppendPathList(PathList* list, int x, int y);  // -1 when the list is full
int FindInPathList(const PathList* list, int x, int y);
void PopPathList(PathList* list);

// Car records.
int NextCarIndex();  // -1 once CAR_LIST_USED indexes are handed out
void ResetCarIndex();
void CopyCarRec(CarRecord* destination, const CarRecord* source);
