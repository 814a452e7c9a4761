#include "model/sections.h"

#include "model/topology.h"

#include <cstring>

SectionRecord SectionTable[MAX_SECTIONS];
SectionRecord SectionBuildTable[MAX_SECTIONS];
SectionRecord SectionTableBackup[MAX_SECTIONS];
int SectionCount = 0;
int SectionBuildCount = 0;
int SectionTotal = 0;
SectionRecord* SavedSectionTable = nullptr;
int SavedSectCount = 0;
int MaxDetectorNo = 0;
SectionBuilderHooks SectionHooks = {};

void ResetSectionTables() {
  std::memset(SectionTable, 0, sizeof SectionTable);
  std::memset(SectionBuildTable, 0, sizeof SectionBuildTable);
  std::memset(SectionTableBackup, 0, sizeof SectionTableBackup);
  SectionCount = 0;
}

namespace {

void Trace(const char* text) { TracePrintf("%s", text); }

bool IsBuildStartKind(BYTE kind) {
  switch (kind) {
    case EK_END: case EK_TRACK: case EK_SIGNAL: case EK_SEPARATOR:
    case EK_LEVEL_CROSSING: case EK_DETECTOR: case EK_HORN:
      return true;
    default:
      return false;
  }
}

bool IsOneWay(BYTE kind) { return kind == EK_SIGNAL || kind == EK_SEPARATOR; }

bool IsLoopKind(BYTE kind) { return kind == EK_TRACK || kind == EK_LEVEL_CROSSING || kind == EK_DETECTOR; }

// A walk that comes back to its first cell has gone round a loop. A sound generator
// counts too, so that a loop whose first cell in the scan is one still closes.
bool ClosesLoop(BYTE kind) { return IsLoopKind(kind) || kind == EK_HORN; }

// Exit with the cell's state (as the walks read it).
int ExitOf(int x, int y, int side) {
  const LayoutCell& c = GridCell(x, y);
  if (!IsSide(side) || c.state > 3 || c.orientation > 3 || c.elementType >= ELEMENT_TYPES)
    return NO_EXIT;
  return TrackConnectionTable[c.elementType][c.state][c.orientation][side];
}

int ExitAtState0(int x, int y, int side) {
  const LayoutCell& c = GridCell(x, y);
  if (!IsSide(side) || c.orientation > 3 || c.elementType >= ELEMENT_TYPES)
    return NO_EXIT;
  return TrackConnectionTable[c.elementType][0][c.orientation][side];
}

void DefaultSectRec(SectionRecord* r) {
  *r = SectionRecord{};
  r->cellCount = 1;
  r->length = 1;
  r->maxSpeed10 = 31;
  r->electricBlock = -1;
}

void SetEndA(SectionRecord* r, int x, int y, int side) {
  r->endAX = BYTE(x);
  r->endAY = BYTE(y);
  r->endASide = BYTE(side);
}

void SetEndB(SectionRecord* r, int x, int y, int side) {
  r->endBX = BYTE(x);
  r->endBY = BYTE(y);
  r->endBSide = BYTE(side);
}

void SwapEnds(SectionRecord* r) {
  SectionRecord t = *r;
  SetEndA(r, t.endBX, t.endBY, t.endBSide);
  SetEndB(r, t.endAX, t.endAY, t.endASide);
}

// Section numbers of every cell as they stood before a build, to put back when it fails.
struct CellSections {
  SHORT a;
  SHORT b;
};
CellSections SavedCellSections[GRID_CELLS];

bool TooMany() {
  if (SectionBuildCount < MAX_SECTIONS)
    return false;
  Trace("Too many sections");
  if (SectionHooks.tooManySections)
    SectionHooks.tooManySections();
  return true;
}

// A new record number for this build; 0 when the table is full.
int NewSectNumber() {
  if (TooMany())
    return 0;
  return ++SectionBuildCount;
}

// A one-cell record copied from the old one of the same track.
void CopyOldOneCell(int n, int old, int x, int y) {
  SectionRecord* r = &SectionBuildTable[n - 1];
  CopySectRec(r, &SectionTable[old - 1]);
  r->sectionId = WORD(n);
  SetEndA(r, x, y, r->endASide);
  SetEndB(r, x, y, r->endBSide);
  r->cellCount = 1;
  r->length = 1;
}

void NewOneCell(int n, int x, int y, int side, BYTE kind) {
  InitSectRec(&SectionBuildTable[n - 1], n, x, y, side, ExitAtState0(x, y, side), kind);
}

bool NumberTurnoutOrCrossing(int x, int y) {
  LayoutCell& c = GridCell(x, y);
  int o = c.orientation & 3;
  int side = (o + 1) % 4;
  int n = NewSectNumber();
  if (!n)
    return false;
  int old = -c.sectionId;
  c.sectionId = SHORT(n);
  if (c.elementKind == EK_TURNOUT) {
    if (old > 0) {
      CopyOldOneCell(n, old, x, y);
      SectionRecord* r = &SectionBuildTable[n - 1];
      r->sectKind = SK_TURNOUT_KEPT;
      r->endASide = BYTE(side);
      r->endBSide = BYTE(ExitAtState0(x, y, side));
      r->sectFlags = 0;
    } else {
      c.sectionId2 = 0;
      NewOneCell(n, x, y, side, c.elementType == ET_DOUBLE_SLIP ? SK_TURNOUT_KEPT : SK_TURNOUT_NEW);
    }
  } else {
    c.sectionId2 = 0;
    NewOneCell(n, x, y, side, SK_CROSSING);
  }
  ++SectionTotal;
  return true;
}

bool LeftoverOneWay(int x, int y) {
  LayoutCell& c = GridCell(x, y);
  if (c.sectionId > 0)
    return true;
  int n = NewSectNumber();
  if (!n)
    return false;
  if (c.sectionId < 0) {
    CopyOldOneCell(n, -c.sectionId, x, y);
  } else {
    int a = GetOrientedSideA(c.elementType, c.orientation);
    int b = GetOrientedSideB(c.elementType, c.orientation);
    InitSectRec(&SectionBuildTable[n - 1], n, x, y, a, b, SK_WALKED);
    c.sectionId2 = 0;
  }
  c.sectionId = SHORT(n);
  ++SectionTotal;
  return true;
}

// The two slots of a type 14 or type 5 cell that no walk numbered.
bool LeftoverTwoTrack(int x, int y) {
  LayoutCell& c = GridCell(x, y);
  int o = c.orientation & 3;
  bool shared = c.elementType == ET_CROSSING_SHARED;
  int sideA = shared ? (o + 1) % 4 : o;
  int sideB = shared ? o : (o + 2) % 4;
  BYTE kind = shared ? SK_SHARED_CROSSING_TRACK : SK_WALKED;
  SHORT* slots[2] = {&c.sectionId, &c.sectionId2};
  int sides[2] = {sideA, sideB};
  // Both tracks in one old section (a cell whose tracks lead nowhere) keep it as one.
  const int slotCount = c.sectionId < 0 && c.sectionId == c.sectionId2 ? 1 : 2;
  for (int s = 0; s < slotCount; ++s) {
    if (*slots[s] >= 0)
      continue;
    int n = NewSectNumber();
    if (!n)
      return false;
    CopyOldOneCell(n, -*slots[s], x, y);
    if (shared) {
      SectionRecord* r = &SectionBuildTable[n - 1];
      r->sectKind = SK_SHARED_CROSSING_TRACK;
      r->endASide = BYTE(sides[s]);
      r->endBSide = BYTE(ExitAtState0(x, y, sides[s]));
      r->sectFlags = 0;
    }
    *slots[s] = SHORT(n);
    if (slotCount == 1)
      c.sectionId2 = SHORT(n);
    ++SectionTotal;
  }
  bool a = c.sectionId > 0, b = c.sectionId2 > 0;
  if (a && b)
    return true;
  int n = NewSectNumber();
  if (!n)
    return false;
  if (a) {
    NewOneCell(n, x, y, sideB, kind);
    c.sectionId2 = SHORT(n);
  } else if (b) {
    NewOneCell(n, x, y, sideA, kind);
    c.sectionId = SHORT(n);
  } else {
    NewOneCell(n, x, y, shared ? sideA : 0, kind);
    c.sectionId = c.sectionId2 = SHORT(n);
  }
  ++SectionTotal;
  return true;
}

// A build that cannot finish puts the cells' section numbers back as they were.
int FailBuild(PathList* list) {
  for (int i = 0; i < GRID_CELLS; ++i) {
    LayoutGrid[i].sectionId = SavedCellSections[i].a;
    LayoutGrid[i].sectionId2 = SavedCellSections[i].b;
  }
  FreePathList(list);
  return BUILD_FAILED;
}

void ResetCellsForBuild() {
  for (int i = 0; i < GRID_CELLS; ++i) {
    LayoutCell& c = LayoutGrid[i];
    SavedCellSections[i] = CellSections{c.sectionId, c.sectionId2};
    c.trainA = 0;
    c.trainB = 0;
    c.routeMark = 255;
    if (c.elementType == ET_EMPTY || c.elementType == ET_INDEP_DEVICE) {
      c.elementKind = EK_NONE;
      c.sectionId = 0;
      c.sectionId2 = 0;
      continue;
    }
    c.elementKind = GetElemKind(c.elementType);
    // Old numbers are held negated; one that the previous build did not make is dropped.
    auto old = [](SHORT n) -> SHORT { return (n >= 1 && n <= SectionCount) ? SHORT(-n) : SHORT(0); };
    c.sectionId = old(c.sectionId);
    bool twoTracks = c.elementType == ET_CROSSING_SHARED || c.elementType == ET_DOUBLE_CURVE;
    c.sectionId2 = twoTracks ? old(c.sectionId2) : SHORT(0);
    BYTE k = c.elementKind;
    if ((k == EK_SIGNAL || k == EK_TURNOUT || k == EK_LEVEL_CROSSING) && c.commandLetter < 64)
      c.commandLetter = 'B';
    if (k == EK_TURNOUT && c.state != 0 && (c.controlFlags & ~0x04) == 0)
      c.controlFlags |= 0x03;
    c.visitMark = 0;
  }
}

void ClearListedSections(const PathList* list, bool both) {
  for (int i = 0; i < list->count; ++i) {
    LayoutCell& c = GridCell(list->cells[i].x, list->cells[i].y);
    c.sectionId = 0;
    if (both)
      c.sectionId2 = 0;
  }
}

void SurvivalTest(PathList* list) {
  for (int x = 0; x < GridWidth; ++x)
    for (int y = 0; y < GridHeight; ++y) {
      LayoutCell& c = GridCell(x, y);
      if (c.visitMark != 0)
        continue;
      c.visitMark = 1;
      if (c.elementKind == EK_NONE)
        continue;
      if (c.sectionId < 0) {
        ClearPathList(list);
        if (FloodSect(-c.sectionId, list, x, y) != 0) {
          c.sectionId = 0;
          for (int i = 0; i < list->count; ++i) {
            LayoutCell& l = GridCell(list->cells[i].x, list->cells[i].y);
            l.sectionId = 0;
            l.sectionId2 = 0;
          }
        }
        for (int i = 0; i < list->count; ++i)
          GridCell(list->cells[i].x, list->cells[i].y).visitMark = 1;
      }
      if (c.sectionId2 < 0) {
        ClearPathList(list);
        if (FloodSect(-c.sectionId2, list, x, y) != 0) {
          c.sectionId2 = 0;
          ClearListedSections(list, true);
        }
      }
    }
}

}  // namespace

void InitSectRec(SectionRecord* r, int n, int x, int y, int side, int exitSide, int kind) {
  DefaultSectRec(r);
  r->sectionId = WORD(n);
  r->polStartX = BYTE(x);
  r->polStartY = BYTE(y);
  r->polStartSide = BYTE(side);
  r->polEndX = BYTE(x);
  r->polEndY = BYTE(y);
  r->polEndSide = BYTE(exitSide);
  SetEndA(r, x, y, side);
  SetEndB(r, x, y, exitSide);
  r->sectKind = BYTE(kind);
}

void CopySectRec(SectionRecord* destination, const SectionRecord* source) { *destination = *source; }

int TraceRailPath(SectionRecord* rec, PathList* list, int x, int y, int side, BOOL show) {
  rec->sectFlags = 0;
  if (!InsideUsedGrid(x, y))
    return -1;
  if (side < 0) {
    side = GetEntrySide(x, y);
    if (!IsSide(side))
      return -1;
  }
  if (!IsSide(side))
    return -1;
  BYTE startKind = GridCell(x, y).elementKind;
  if (!IsBuildStartKind(startKind))
    return -1;
  ClearPathList(list);

  bool oneWayStart = IsOneWay(startKind) || startKind == EK_END;
  if (oneWayStart) {
    StepRecord f;
    if (!StepPath(x, y, side, f))
      return -1;
    const LayoutCell& fc = GridCell(f.x, f.y);
    if (f.x == x && f.y == y) {
      AppendPathList(list, x, y);
      if (startKind == EK_SIGNAL)
        rec->sectFlags |= SECT_SIGNAL_CLOSED;
      if (startKind == EK_END)
        rec->sectFlags |= SECT_END_OF_TRACK;
      int a = ExitAtState0(x, y, f.side);
      int b = ExitAtState0(x, y, a);
      if (a == NO_EXIT || b == NO_EXIT)
        return -1;
      SetEndA(rec, x, y, a);
      SetEndB(rec, x, y, b);
      rec->cellCount = 1;
      rec->length = 1;
      return 1;
    }
    x = f.x;
    y = f.y;
    side = ExitAtState0(x, y, f.side);
    if (side == NO_EXIT)
      return -1;
    if (fc.elementKind == EK_SIGNAL && f.side == GetOrientedSideA(fc.elementType, fc.orientation))
      rec->sectFlags |= SECT_SIGNAL_CLOSED;
    if (fc.elementKind == EK_END)
      rec->sectFlags |= SECT_END_OF_TRACK;
  }

  const int startX = x, startY = y;
  SetEndA(rec, x, y, side);
  AppendPathList(list, x, y);
  int exit = ExitOf(x, y, side);
  if (exit == NO_EXIT)
    return -1;
  SetEndB(rec, x, y, exit);
  WalkRecord cursor{x, y, side};

  // Follows the rails one cell from the cursor; a plain track running off into
  // nothing becomes an end of track. False when the walk ends here.
  auto stepFrom = [&](WalkRecord& r) -> bool {
    if (GridCell(cursor.x, cursor.y).elementType == ET_EMPTY)
      return false;
    if (FollowRail(cursor, r) && InsideUsedGrid(r.x, r.y) && ExitOf(r.x, r.y, r.side) != NO_EXIT)
      return true;
    if (AdjustCellForDir(cursor.x, cursor.y, cursor.side) == 0)
      return false;
    if (show && SectionHooks.redrawCell)
      SectionHooks.redrawCell(cursor.x, cursor.y);
    PopPathList(list);
    r = cursor;
    return true;
  };
  auto isBoundary = [](const LayoutCell& c) {
    return c.elementKind == EK_TURNOUT || c.elementType == ET_CROSSING || c.elementType == ET_INDEP_DEVICE ||
           c.elementType == ET_EMPTY;
  };

  // One step of a walk: where it ends, or what kind of cell it reached.
  enum class Step { Stop, Closing, End, Track };
  auto advance = [&](WalkRecord& r, int& rExit) -> Step {
    if (!stepFrom(r))
      return Step::Stop;
    const LayoutCell& c = GridCell(r.x, r.y);
    if (isBoundary(c))
      return Step::Stop;
    rExit = ExitOf(r.x, r.y, r.side);
    if (IsOneWay(c.elementKind)) {
      if (r.side != GetOrientedSideA(c.elementType, c.orientation))
        return Step::Stop;
      if (c.elementKind == EK_SIGNAL)
        rec->sectFlags |= SECT_SIGNAL_CLOSED;
      return Step::Closing;
    }
    if (c.elementKind == EK_END) {
      rec->sectFlags |= SECT_END_OF_TRACK;
      return Step::End;
    }
    return Step::Track;
  };

  // First walk.
  for (int n = 0;; ++n) {
    if (n >= WALK_LIMIT)
      return -1;
    WalkRecord r;
    int rExit = NO_EXIT;
    Step step = advance(r, rExit);
    if (step == Step::Stop)
      break;
    if (step != Step::Track) {
      if (rExit == NO_EXIT)
        return -1;
      SetEndB(rec, r.x, r.y, rExit);
      cursor = r;
      break;
    }
    const LayoutCell& c = GridCell(r.x, r.y);
    if (r.x == startX && r.y == startY && ClosesLoop(c.elementKind)) {
      // A closed loop: both ends at its leftmost, then topmost plain cell.
      int bx = startX, by = startY;
      bool plainFound = false;
      for (int i = 0; i < list->count; ++i) {
        int lx = list->cells[i].x, ly = list->cells[i].y;
        if (IsLoopKind(GridCell(lx, ly).elementKind) && (!plainFound || lx < bx || (lx == bx && ly < by))) {
          bx = lx;
          by = ly;
          plainFound = true;
        }
      }
      int s = GetEntrySide(bx, by);
      if (!IsSide(s))
        return -1;
      int e = ExitOf(bx, by, s);
      if (e == NO_EXIT)
        return -1;
      SetEndA(rec, bx, by, s);
      SetEndB(rec, bx, by, e);
      cursor = WalkRecord{bx, by, s};
      break;
    }
    if (rExit == NO_EXIT)
      return -1;
    SetEndB(rec, r.x, r.y, rExit);
    cursor = r;
    AppendPathList(list, r.x, r.y);
  }

  if (oneWayStart) {
    if (rec->sectFlags & SECT_SIGNAL_CLOSED)
      SwapEnds(rec);
    int last = list->count - 1;
    if (last < 0 || list->cells[last].x != cursor.x || list->cells[last].y != cursor.y)
      AppendPathList(list, cursor.x, cursor.y);
    rec->cellCount = list->count;
    return list->count;
  }

  // Second walk, back from the far end.
  SetEndA(rec, cursor.x, cursor.y, cursor.side);
  cursor.side = ExitOf(cursor.x, cursor.y, cursor.side);
  if (cursor.side == NO_EXIT)
    return -1;
  const int backX = cursor.x, backY = cursor.y;
  ClearPathList(list);
  AppendPathList(list, cursor.x, cursor.y);
  for (int n = 0;; ++n) {
    if (n >= WALK_LIMIT)
      return -1;
    WalkRecord r;
    int rExit = NO_EXIT;
    Step step = advance(r, rExit);
    if (step == Step::Stop)
      break;
    if (rExit == NO_EXIT)
      return -1;
    if (step != Step::Track) {
      SetEndA(rec, rec->endBX, rec->endBY, rec->endBSide);
      SetEndB(rec, r.x, r.y, rExit);
      AppendPathList(list, r.x, r.y);
      break;
    }
    const LayoutCell& c = GridCell(r.x, r.y);
    if (r.x == backX && r.y == backY && ClosesLoop(c.elementKind)) {
      SetEndA(rec, r.x, r.y, rExit);
      break;
    }
    SetEndA(rec, r.x, r.y, rExit);
    cursor = r;
    AppendPathList(list, r.x, r.y);
  }
  rec->cellCount = list->count;
  return list->count;
}

int NumberPathSect(SectionRecord* record, int x, int y, int n, BOOL show) {
  if (n < 1)
    return 0;
  PathList* list = AllocPathList();
  if (!list) {
    Trace("Memory allocation Error");
    return 0;
  }
  int oldCount = record->cellCount;
  int r = TraceRailPath(record, list, x, y, -1, show);
  if (r < 0) {
    FreePathList(list);
    return -2;
  }
  bool numbered = false;
  for (int i = 0; i < list->count; ++i)
    numbered |= IsBuildStartKind(GridCell(list->cells[i].x, list->cells[i].y).elementKind);
  if (!numbered) {
    record->cellCount = list->count;
    FreePathList(list);
    return r;
  }
  if (show && SectionHooks.invertCell)
    for (int i = 0; i < list->count; ++i)
      SectionHooks.invertCell(list->cells[i].x, list->cells[i].y);
  if (oldCount != r) {
    record->cellCount = WORD(r);
    record->length = WORD(r);
  }
  if (record->maxSpeed10 > 31)
    record->maxSpeed10 = 31;
  for (int i = 0; i < list->count; ++i) {
    int cx = list->cells[i].x, cy = list->cells[i].y;
    LayoutCell& c = GridCell(cx, cy);
    int j = (i <= 1 && i + 1 < list->count) ? i + 1 : i - 1;
    int nx = j >= 0 ? list->cells[j].x : cx;
    int ny = j >= 0 ? list->cells[j].y : cy;
    bool slotB = false;
    if (c.elementType == ET_CROSSING_SHARED) {
      bool alongRow = (c.orientation & 1) == 0;
      slotB = alongRow ? ny != cy : nx != cx;
    } else if (c.elementType == ET_DOUBLE_CURVE) {
      int side = nx > cx ? 1 : nx < cx ? 3 : ny > cy ? 2 : 0;
      slotB = SideUsesSlotB(c, side);
    }
    (slotB ? c.sectionId2 : c.sectionId) = SHORT(n);
    c.trainA = 0;
    c.trainB = 0;
  }
  FreePathList(list);
  return r;
}

int BuildOneSect(int oldNumber, int x, int y, BOOL show) {
  SectionRecord work;
  if (oldNumber < 0 && -oldNumber <= SectionCount)
    CopySectRec(&work, &SectionTable[-oldNumber - 1]);
  else
    DefaultSectRec(&work);
  int n = NewSectNumber();
  if (!n)
    return 0;
  int r = NumberPathSect(&work, x, y, n, show);
  if (r <= 0)
    return 0;
  if (r == 1) {
    SetEndA(&work, x, y, work.endASide);
    SetEndB(&work, x, y, work.endBSide);
    work.sectKind = SK_WALKED;
  }
  work.sectionId = WORD(n);
  SectionBuildTable[n - 1] = work;
  ++SectionTotal;
  return 1;
}

int FloodSect(int a, PathList* list, int x, int y) {
  if (a < 1 || a > SectionCount || a > MAX_SECTIONS)
    return -1;
  const SectionRecord& old = SectionTable[a - 1];
  int ax = old.endAX, ay = old.endAY, aside = old.endASide;
  if (!IsSide(aside) || !InsideUsedGrid(ax, ay))
    return -1;
  auto carries = [a](int cx, int cy, int side) {
    int s = GetCellSect(cx, cy, side);
    return s == a || s == -a;
  };
  bool found = false;
  int m = 1;
  if (carries(ax, ay, aside)) {
    m = 0;
    AppendPathList(list, ax, ay);
    found = ax == x && ay == y;
  }
  int count = 1;
  if (GridCell(ax, ay).elementKind == EK_TURNOUT)
    return found ? m : -3;
  auto listCell = [&](int cx, int cy) {
    AppendPathList(list, cx, cy);
    ++count;
    found |= cx == x && cy == y;
  };
  WalkRecord cur{ax, ay, aside};
  for (;;) {
    if (count >= WALK_LIMIT)
      return -4;
    // A cell that no longer carries the number ends the old section here; it
    // survives only with its old cell count.
    if (!carries(cur.x, cur.y, cur.side))
      return !found ? -3 : count != old.cellCount ? -2 : m;
    WalkRecord r;
    if (!FollowRail(cur, r) || !InsideUsedGrid(r.x, r.y))
      break;
    const LayoutCell& c = GridCell(r.x, r.y);
    if (c.elementKind == EK_TURNOUT || c.elementType == ET_CROSSING || c.elementType == ET_INDEP_DEVICE ||
        c.elementType == ET_EMPTY)
      break;
    if (ExitOf(r.x, r.y, r.side) == NO_EXIT || (r.x == ax && r.y == ay))
      break;
    if (IsOneWay(c.elementKind)) {
      if (r.side == GetOrientedSideA(c.elementType, c.orientation))
        listCell(r.x, r.y);
      else if (!found)
        return -3;
      break;
    }
    if (c.elementKind == EK_END) {
      listCell(r.x, r.y);
      break;
    }
    listCell(r.x, r.y);
    cur = r;
  }
  if (count != old.cellCount)
    return -2;
  return found ? m : -3;
}

int BuildSectList(BOOL show) {
  PathList* list = AllocPathList();
  if (!list) {
    Trace("Sect list Memory allocation Error");
    return BUILD_NO_MEMORY;
  }
  ResetCellsForBuild();
  SurvivalTest(list);

  SectionBuildCount = 0;
  SectionTotal = 0;
  for (int x = 0; x < GridWidth; ++x)
    for (int y = 0; y < GridHeight; ++y) {
      LayoutCell& c = GridCell(x, y);
      BYTE k = c.elementKind;
      if (IsBuildStartKind(k)) {
        if (c.sectionId <= 0 && !BuildOneSect(c.sectionId, x, y, show))
          return FailBuild(list);
      } else if (k == EK_TURNOUT || c.elementType == ET_CROSSING) {
        if (!NumberTurnoutOrCrossing(x, y))
          return FailBuild(list);
      }
    }

  for (int x = 0; x < GridWidth; ++x)
    for (int y = 0; y < GridHeight; ++y) {
      const LayoutCell& c = GridCell(x, y);
      bool ok = true;
      if (IsOneWay(c.elementKind))
        ok = LeftoverOneWay(x, y);
      else if (c.elementType == ET_DOUBLE_CURVE || c.elementType == ET_CROSSING_SHARED)
        ok = LeftoverTwoTrack(x, y);
      if (!ok)
        return FailBuild(list);
    }

  for (int i = 0; i < SectionTotal; ++i) {
    BYTE label = SectionBuildTable[i].label;
    if (label == 0)
      continue;
    for (int j = i + 1; j < SectionTotal; ++j) {
      SectionRecord& r = SectionBuildTable[j];
      if (r.label == label) {
        r.label = 0;
        r.labelRotation = 0;
        r.labelX = 0;
        r.labelY = 0;
      }
    }
  }

  // An old number on a cell that no section claims (a trackless element) is dropped.
  for (LayoutCell& c : LayoutGrid) {
    if (c.sectionId < 0)
      c.sectionId = 0;
    if (c.sectionId2 < 0)
      c.sectionId2 = 0;
  }

  std::memcpy(SectionTable, SectionBuildTable, sizeof(SectionRecord) * SIZE_T(SectionTotal));
  SectionCount = SectionTotal;

  for (int i = 0; i < SectionCount; ++i) {
    SectionRecord& r = SectionTable[i];
    if (GridCell(r.endBX, r.endBY).elementKind == EK_END && GridCell(r.endAX, r.endAY).elementKind != EK_END)
      SwapEnds(&r);
  }

  FreePathList(list);
  if (SectionHooks.computePolarity)
    SectionHooks.computePolarity();
  if (show && SectionHooks.invalidateLayout)
    SectionHooks.invalidateLayout();
  return BUILD_OK;
}

int FindSectByEnds(int x1, int y1, int x2, int y2) {
  for (int i = 0; i < SectionCount; ++i) {
    const SectionRecord& r = SectionTable[i];
    if (r.endAX == x1 && r.endAY == y1 && r.endBX == x2 && r.endBY == y2)
      return i + 1;
    if (r.endAX == x2 && r.endAY == y2 && r.endBX == x1 && r.endBY == y1)
      return -(i + 1);
  }
  return 0;
}

SectionRecord* SaveSectTable() {
  if (!SavedSectionTable) {
    SavedSectionTable = static_cast<SectionRecord*>(AllocTableBlock(sizeof(SectionRecord) * MAX_SECTIONS));
    if (!SavedSectionTable) {
      Trace("Save sect Table Memory allocation Error");
      return nullptr;
    }
  }
  std::memcpy(SavedSectionTable, SectionTable, sizeof(SectionRecord) * SIZE_T(SectionCount));
  for (int i = 0; i < SectionCount; ++i)
    SavedSectionTable[i].restoreMark = 1;
  SavedSectCount = SectionCount;
  return SavedSectionTable;
}

void RestoreSectAttr(SectionRecord* saved) {
  if (!saved)
    return;
  for (int i = 0; i < SectionCount; ++i) {
    SectionRecord& p = SectionTable[i];
    for (int j = 0; j < SavedSectCount; ++j) {
      SectionRecord& s = saved[j];
      if (s.restoreMark != 1)
        continue;
      bool same = p.endAX == s.endAX && p.endAY == s.endAY && p.endASide == s.endASide && p.endBX == s.endBX &&
                  p.endBY == s.endBY && p.endBSide == s.endBSide;
      bool reversed = p.endAX == s.endBX && p.endAY == s.endBY && p.endASide == s.endBSide &&
                      p.endBX == s.endAX && p.endBY == s.endAY && p.endBSide == s.endASide;
      if (!same && !reversed)
        continue;
      if (reversed) {
        SetEndA(&p, s.endAX, s.endAY, s.endASide);
        SetEndB(&p, s.endBX, s.endBY, s.endBSide);
      }
      p.polStartX = s.polStartX;
      p.polStartY = s.polStartY;
      p.polStartSide = s.polStartSide;
      p.polEndX = s.polEndX;
      p.polEndY = s.polEndY;
      p.polEndSide = s.polEndSide;
      p.electricBlock = s.electricBlock;
      p.labelX = s.labelX;
      p.labelY = s.labelY;
      p.label = s.label;
      p.labelRotation = s.labelRotation;
      p.maxSpeed10 = s.maxSpeed10;
      p.reservedBy = s.reservedBy;
      p.reservedBy2 = s.reservedBy2;
      p.occupiedBy = s.occupiedBy;
      p.restoreMark = s.restoreMark;
      s.restoreMark = 0;
      break;
    }
  }
}

void CalcMaxDetectorNo() {
  MaxDetectorNo = 0;
  for (int x = 0; x < GridWidth; ++x)
    for (int y = 0; y < GridHeight; ++y) {
      const LayoutCell& c = GridCell(x, y);
      if (c.elementType == ET_DETECTOR && c.label > MaxDetectorNo)
        MaxDetectorNo = c.label;
    }
}
