#include "engine/crossings.h"

#include "engine/devices.h"
#include "engine/engine_hooks.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/tables.h"
#include "resources/ids.h"
#include "ui/commands.h"

#include <cstring>

CrossingMapEntry* CrossingMap = nullptr;

namespace {

bool InGrid(int x, int y) { return x >= 0 && y >= 0 && x < GRID_COLUMNS && y < GRID_ROWS; }

bool IsCrossingCell(const LayoutCell& c) { return c.elementKind == EK_LEVEL_CROSSING; }
bool RunsDown(const LayoutCell& c) { return IsCrossingCell(c) && (c.orientation == 0 || c.orientation == 2); }
bool RunsAlong(const LayoutCell& c) { return IsCrossingCell(c) && (c.orientation == 1 || c.orientation == 3); }

BYTE ValidLetter(BYTE letter) { return letter == 0 || letter > 'H' ? BYTE('@') : letter; }

void Redraw(int x, int y) {
  Hooks.EraseCellSymbol(x, y);
  Hooks.DrawSymbol(Hooks.mainWindow, ElementImageOf(GridCell(x, y)), x, y);
}

void SetShape(int x, int y, BYTE type, BYTE orientation) {
  LayoutCell& c = GridCell(x, y);
  if (c.elementType == type && c.orientation == orientation) return;
  c.elementType = type;
  c.orientation = orientation;
  c.elementKind = EK_LEVEL_CROSSING;
  Redraw(x, y);
}

// Address and letter made equal across two neighbours of a run; an address
// above 254 is none and takes the other's.
void MergeAttributes(LayoutCell& a, LayoutCell& b) {
  if (!DeviceAddressValid(a.address) && DeviceAddressValid(b.address))
    a.address = b.address;
  else if (!DeviceAddressValid(b.address) && DeviceAddressValid(a.address))
    b.address = a.address;
  a.commandLetter = ValidLetter(a.commandLetter);
  b.commandLetter = ValidLetter(b.commandLetter);
  BYTE letter = a.commandLetter > b.commandLetter ? a.commandLetter : b.commandLetter;
  a.commandLetter = b.commandLetter = letter;
}

void JoinPair(int ux, int uy, int lx, int ly, SHORT& counter, BYTE firstOrientation, BYTE lastOrientation) {
  LayoutCell& u = GridCell(ux, uy);
  LayoutCell& l = GridCell(lx, ly);
  if (u.secondAddress == 0) u.secondAddress = WORD(counter++);
  l.secondAddress = u.secondAddress;
  MergeAttributes(u, l);
  if (!(u.elementType == ET_LEVEL_CROSSING_DOUBLE && u.orientation == firstOrientation)) {
    if (u.visitMark == 0)
      SetShape(ux, uy, ET_LEVEL_CROSSING_DOUBLE, firstOrientation);
    else
      SetShape(ux, uy, ET_LEVEL_CROSSING_MIDDLE, u.orientation);
  }
  SetShape(lx, ly, ET_LEVEL_CROSSING_DOUBLE, lastOrientation);
  l.visitMark = 1;
}

void Unjoin(int x, int y) {
  LayoutCell& c = GridCell(x, y);
  if (c.elementType != ET_LEVEL_CROSSING && c.visitMark == 0) SetShape(x, y, ET_LEVEL_CROSSING, c.orientation);
}

int FindEntry(int x, int y) {
  for (int i = 0; i < MAX_LEVEL_CROSSINGS; ++i)
    if (CrossingMap[i].number > 0 && CrossingMap[i].x == x && CrossingMap[i].y == y) return i;
  return -1;
}

int LastEntryOf(int n) {
  int last = -1;
  for (int i = 0; i < MAX_LEVEL_CROSSINGS; ++i)
    if (CrossingMap[i].number == n) last = i;
  return last;
}

template <typename F>
void ForEachCrossing(F f) {
  bool seen[MAX_LEVEL_CROSSINGS + 1] = {};
  for (int i = 0; i < MAX_LEVEL_CROSSINGS; ++i) {
    int n = CrossingMap[i].number;
    if (n <= 0 || n > MAX_LEVEL_CROSSINGS || seen[n]) continue;
    seen[n] = true;
    f(n);
  }
}

void DrawBarriers(int n) {
  for (int i = 0; i < MAX_LEVEL_CROSSINGS; ++i) {
    const CrossingMapEntry& e = CrossingMap[i];
    if (e.number != n) continue;
    const LayoutCell& c = GridCell(e.x, e.y);
    Hooks.DrawCellElement(Hooks.mainWindow, ElementImageOf(c), e.x, e.y);
    if (c.trainA) Hooks.DrawTrain(c.trainA);
  }
}

}  // namespace

BOOL AllocCrossingMap() { return AllocTable(CrossingMap, CROSSING_MAP_SIZE); }

void ResetCrossingMap() {
  if (CrossingMap) std::memset(CrossingMap, 0, sizeof(CrossingMapEntry) * MAX_LEVEL_CROSSINGS);
}

void FreeCrossingMap() { FreeTable(CrossingMap); }

void ArrangeLevelCrossings(HWND) {
  if (!CrossingMap) return;
  // The requests stay with their cells across the rebuild, so that a
  // crossing held by two trains does not open when the first one leaves.
  CrossingMapEntry old[MAX_LEVEL_CROSSINGS];
  std::memcpy(old, CrossingMap, sizeof old);
  for (int i = 0; i < MAX_LEVEL_CROSSINGS; ++i) CrossingMap[i].number = 0;
  for (LayoutCell& c : LayoutGrid) {
    if (IsCrossingCell(c)) c.secondAddress = 0;
    c.visitMark = 0;
  }
  SHORT counter = 1;
  for (int x = 0; x < GRID_COLUMNS; ++x)
    for (int y = 0; y < GRID_ROWS - 1; ++y) {
      if (!RunsDown(GridCell(x, y))) continue;
      if (RunsDown(GridCell(x, y + 1)))
        JoinPair(x, y, x, y + 1, counter, 2, 0);
      else
        Unjoin(x, y);
    }
  for (int y = 0; y < GRID_ROWS; ++y)
    for (int x = 0; x < GRID_COLUMNS - 1; ++x) {
      if (!RunsAlong(GridCell(x, y))) continue;
      if (RunsAlong(GridCell(x + 1, y)))
        JoinPair(x, y, x + 1, y, counter, 1, 3);
      else
        Unjoin(x, y);
    }
  for (int x = 0; x < GRID_COLUMNS; ++x)
    for (int y = GRID_ROWS - 2; y >= 0; --y)
      if (RunsDown(GridCell(x, y)) && RunsDown(GridCell(x, y + 1))) MergeAttributes(GridCell(x, y + 1), GridCell(x, y));
  for (int y = 0; y < GRID_ROWS; ++y)
    for (int x = GRID_COLUMNS - 2; x >= 0; --x)
      if (RunsAlong(GridCell(x, y)) && RunsAlong(GridCell(x + 1, y))) MergeAttributes(GridCell(x + 1, y), GridCell(x, y));
  for (int y = GRID_ROWS - 1; y >= 0; --y)
    for (int x = 0; x < GRID_COLUMNS; ++x) {
      LayoutCell& c = GridCell(x, y);
      if (IsCrossingCell(c) && c.secondAddress == 0) c.secondAddress = WORD(counter++);
    }
  int filled = 0;
  bool tooMany = false;
  for (int x = 0; x < GRID_COLUMNS; ++x)
    for (int y = 0; y < GRID_ROWS; ++y) {
      const LayoutCell& c = GridCell(x, y);
      if (!IsCrossingCell(c)) continue;
      if (filled >= MAX_LEVEL_CROSSINGS) {
        tooMany = true;
        break;
      }
      BYTE request = CROSSING_OPEN_REQUEST;
      for (const CrossingMapEntry& e : old)
        if (e.number > 0 && e.x == x && e.y == y && e.request) request = e.request;
      CrossingMap[filled++] = CrossingMapEntry{SHORT(c.secondAddress), BYTE(x), BYTE(y), request};
    }
  if (filled < CROSSING_MAP_SIZE) CrossingMap[filled].number = 0;
  for (int i = filled + 1; i < MAX_LEVEL_CROSSINGS; ++i) CrossingMap[i] = CrossingMapEntry{};
  // Shown once per arrangement, however many columns overflow.
  if (tooMany) Hooks.MsgBoxResource(IDS_CAP_TOO_MUCH);
}

void SetCrossingChain(int address, int letter, int x, int y) {
  if (!InsideUsedGrid(x, y) || !IsCrossingCell(GridCell(x, y))) return;
  BYTE l = ValidLetter(BYTE(letter));
  auto set = [&](LayoutCell& c) {
    c.commandLetter = l;
    c.address = WORD(address);
  };
  LayoutCell& start = GridCell(x, y);
  set(start);
  bool down = start.orientation == 0 || start.orientation == 2;
  bool (*inRun)(const LayoutCell&) = down ? RunsDown : RunsAlong;
  int dx = down ? 0 : 1, dy = down ? 1 : 0;
  for (int dir : {-1, 1})
    for (int cx = x + dir * dx, cy = y + dir * dy; InGrid(cx, cy) && inRun(GridCell(cx, cy));
         cx += dir * dx, cy += dir * dy)
      set(GridCell(cx, cy));
}

int SetCrossingState(int x, int y, int state) {
  if (!CrossingMap || !InsideUsedGrid(x, y)) return 0;
  const LayoutCell& cell = GridCell(x, y);
  int n = SHORT(cell.secondAddress);
  if (!IsCrossingCell(cell) || n < 1 || n > MAX_LEVEL_CROSSINGS) return 0;
  int entry = FindEntry(x, y);
  bool closed = false, opened = false;
  if (state == 2) {
    if (entry >= 0) CrossingMap[entry].request = CROSSING_CLOSE_REQUEST;
    for (int i = 0; i < MAX_LEVEL_CROSSINGS; ++i) {
      if (CrossingMap[i].number != n) continue;
      LayoutCell& c = GridCell(CrossingMap[i].x, CrossingMap[i].y);
      if (c.state != 2) closed = true;
      c.state = 2;
    }
  } else {
    if (entry >= 0) CrossingMap[entry].request = CROSSING_OPEN_REQUEST;
    opened = true;
    for (int i = 0; i < MAX_LEVEL_CROSSINGS; ++i)
      if (CrossingMap[i].number == n && CrossingMap[i].request == CROSSING_CLOSE_REQUEST) opened = false;
  }
  if (closed) Hooks.SetCrossingBell(n, 1);
  if (opened) {
    for (int i = 0; i < MAX_LEVEL_CROSSINGS; ++i)
      if (CrossingMap[i].number == n) GridCell(CrossingMap[i].x, CrossingMap[i].y).state = 1;
    Hooks.SetCrossingBell(n, 0);
  }
  if (!closed && !opened) return 0;
  int last = LastEntryOf(n);
  if (last >= 0) {
    const LayoutCell& c = GridCell(CrossingMap[last].x, CrossingMap[last].y);
    SendDeviceOrder(c.address, closed ? 2 : 1, EK_LEVEL_CROSSING, c.commandLetter);
  }
  DrawBarriers(n);
  return 1;
}

int OpenAllCrossings() {
  if (!CrossingMap) return 0;
  int ordered = 0;
  ForEachCrossing([&ordered](int n) {
    int holder = 0;
    BYTE letter = '@';
    WORD address = 65535;
    for (int i = 0; i < MAX_LEVEL_CROSSINGS; ++i) {
      if (CrossingMap[i].number != n) continue;
      const LayoutCell& c = GridCell(CrossingMap[i].x, CrossingMap[i].y);
      if (c.trainA) holder = c.trainA;
      if (c.commandLetter != '@') letter = ValidLetter(c.commandLetter);
      address = c.address;
    }
    if (DeviceAddressValid(address) && letter == '@' && ConnectionActive && TrainsRunning) {
      SendDeviceOrder(address, 1, EK_LEVEL_CROSSING, letter);
      ++ordered;
    }
    for (int i = 0; i < MAX_LEVEL_CROSSINGS; ++i) {
      CrossingMapEntry& e = CrossingMap[i];
      if (e.number != n) continue;
      e.request = CROSSING_OPEN_REQUEST;
      LayoutCell& c = GridCell(e.x, e.y);
      if (letter != '@') c.commandLetter = letter;
      if (c.state != 1) {
        c.state = 1;
        Hooks.DrawCellElement(Hooks.mainWindow, ElementImageOf(c), e.x, e.y);
        if (holder) Hooks.DrawTrain(holder);
      }
    }
  });
  return ordered;
}

void UpdateAllCrossings() {
  if (!CrossingMap) return;
  ForEachCrossing([](int n) {
    bool held = false;
    for (int i = 0; i < MAX_LEVEL_CROSSINGS; ++i)
      if (CrossingMap[i].number == n && GridCell(CrossingMap[i].x, CrossingMap[i].y).trainA) held = true;
    const CrossingMapEntry& last = CrossingMap[LastEntryOf(n)];
    BYTE shown = GridCell(last.x, last.y).state;
    if (held && shown != 2) SetCrossingState(last.x, last.y, 2);
    if (!held && shown != 1) SetCrossingState(last.x, last.y, 1);
  });
  if (Parameters.DynLcRefresh) UpdateTrainCrossings();
}

void UpdateTrainCrossings() {
  if (!TrainTable) return;
  for (int t = 1; t <= MAX_TRAINS; ++t) {
    TrainRecord& r = TrainTable[t];
    if (!TrainPlaced(r)) {
      r.crossingCountA = r.crossingCountB = 0;
      continue;
    }
    auto refresh = [](BYTE& count, const BYTE* cell) {
      if (count == 0) return true;
      if (InGrid(cell[0], cell[1]) && IsCrossingCell(GridCell(cell[0], cell[1]))) {
        SetCrossingState(cell[0], cell[1], 2);
        return true;
      }
      count = 0;
      return false;  // slot B waits for the next pass
    };
    if (refresh(r.crossingCountA, r.crossingCellA)) refresh(r.crossingCountB, r.crossingCellB);
  }
}

void TrainCrossingTrigger(int train, int x, int y) {
  if (!TrainTable || train < 1 || train > MAX_TRAINS) return;
  TrainRecord& r = TrainTable[train];
  auto countDown = [](BYTE& count, const BYTE* cell) {
    if (count == 1 && InGrid(cell[0], cell[1])) SetCrossingState(cell[0], cell[1], 1);
    if (count > 0) --count;
  };
  countDown(r.crossingCountA, r.crossingCellA);
  countDown(r.crossingCountB, r.crossingCellB);
  if (!InGrid(x, y) || !IsCrossingCell(GridCell(x, y))) return;
  BYTE leave = BYTE(Parameters.LCrossLeave);
  if (r.crossingCountA == 0) {
    r.crossingCountA = leave;
    r.crossingCellA[0] = BYTE(x), r.crossingCellA[1] = BYTE(y);
  } else if (r.crossingCountB == 0) {
    r.crossingCountB = leave;
    r.crossingCellB[0] = BYTE(x), r.crossingCellB[1] = BYTE(y);
  } else {
    // Both slots count down already: a third crossing would never be
    // opened again, so it opens now.
    SetCrossingState(x, y, 1);
  }
}
