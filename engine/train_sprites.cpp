// Train sprites.
#include "engine/train_sprites.h"

#include <cmath>
#include <cstring>

#include "engine/train_commands.h"
#include "model/catalogue.h"
#include "model/roster.h"
#include "model/topology.h"

CarPathEntry CarPathTable[SIDES][PATH_CLASSES][CAR_SUBSTEPS][2];
CarPathEntry CarPathRaw[SIDES][SIDES][CAR_SUBSTEPS][2];
const signed char SidePairClass[SIDES][SIDES] = {{-1, 1, 2, 3}, {1, -1, 3, 0}, {2, 3, -1, 1}, {3, 0, 1, -1}};
TrainSpriteHooks SpriteHooks = {};

namespace {

bool InsideFullGridCell(int x, int y) { return x >= 0 && y >= 0 && x < GRID_COLUMNS && y < GRID_ROWS; }

constexpr CarPathEntry NONE = {NO_ORIENTATION, 0, 0};

SIZE SizeOf(int type, int orientation) {
  return SpriteHooks.spriteSize ? SpriteHooks.spriteSize(type, orientation) : SIZE{0, 0};
}

// The sprite's top-left corner for a centre, with the type-1 frame size of the orientation.
CarPathEntry Centred(int orientation, int cx, int cy) {
  const SIZE s = SizeOf(1, orientation);
  return {SHORT(orientation), SHORT(cx - s.cx / 2), SHORT(cy - s.cy / 2)};
}

struct Arc {
  int O[56], X[56], Y[56];
};

Arc MakeArc() {
  Arc a{};
  for (int j = 0; j < 56; ++j) {
    const float angle = float(j + 1) * 0.11219974f;
    int o = int(std::trunc(float(double(angle) / 0.19634954631328583 + 0.5)));
    if (j >= 42 && o == 32) o = 0;
    const int s = int(std::trunc(float(10.0 * std::sin(double(angle)) + 0.5)));
    const int c = int(std::trunc(float(10.0 * std::cos(double(angle)) + 0.5)));
    a.O[j] = o;
    if (j < 14) a.X[j] = 21 - s, a.Y[j] = c - 1;
    else if (j < 28) a.X[j] = 21 - s, a.Y[j] = c + 21;
    else if (j < 42) a.X[j] = -1 - s, a.Y[j] = c + 19;
    else a.X[j] = -s, a.Y[j] = c - 2;
  }
  return a;
}

void BuildStraights() {
  for (int s = 0; s < CAR_SUBSTEPS; ++s) {
    const CarPathEntry right = Centred(16, s, 10), left = Centred(0, 20 - s, 10);
    const CarPathEntry down = Centred(24, 10, s), up = Centred(8, 10, 20 - s);
    for (int v = 0; v < 2; ++v) {
      CarPathRaw[3][1][s][v] = right;
      CarPathRaw[1][3][s][v] = left;
      CarPathRaw[0][2][s][v] = down;
      CarPathRaw[2][0][s][v] = up;
    }
  }
}

void BuildCurves() {
  const Arc a = MakeArc();
  for (int m = 0; m < CURVE_SUBSTEPS; ++m) {
    auto at = [&](int e, int x, int o, int j) { CarPathRaw[e][x][m][0] = Centred(o, a.X[j], a.Y[j]); };
    at(0, 1, 24 - a.O[m], 13 - m);
    at(1, 0, a.O[m], m);
    const int o12 = 40 - a.O[14 + m];
    at(1, 2, o12 > 31 ? 0 : o12, 27 - m);
    at(2, 1, a.O[14 + m], 14 + m);
    at(2, 3, 24 - a.O[28 + m], 41 - m);
    at(3, 2, a.O[28 + m], 28 + m);
    at(3, 0, 40 - (a.O[42 + m] == 0 ? 32 : a.O[42 + m]), 55 - m);
    at(0, 3, a.O[42 + m], 42 + m);
  }
  struct Fix {
    int e, x, m, dx, dy;
  };
  static const Fix fixes[] = {{0, 3, 12, 0, 1},  {0, 3, 13, 0, 1},  {1, 0, 13, -1, 1}, {1, 2, 0, 0, -1},
                              {1, 2, 1, 0, -1},  {1, 2, 6, 0, 1},   {1, 2, 10, 1, 1},  {1, 2, 12, 0, -1},
                              {1, 2, 13, -1, -1}, {2, 1, 0, 0, -1}, {2, 1, 11, -1, -1}, {2, 1, 12, -1, -1},
                              {2, 1, 13, -1, -2}, {2, 3, 6, 0, 1},  {2, 3, 8, 0, 1},   {2, 3, 10, 0, 1},
                              {2, 3, 12, 0, 1},  {2, 3, 13, 1, 0},  {3, 0, 13, 0, 1},  {3, 2, 12, 1, -1},
                              {3, 2, 13, 1, 1}};
  for (const Fix& f : fixes) {
    CarPathEntry& p = CarPathRaw[f.e][f.x][f.m][0];
    p.x = SHORT(p.x + f.dx);
    p.y = SHORT(p.y + f.dy);
  }
}

// A vehicle on a diagonal run of curve cells goes straight from the middle of
// the entry side to the middle of the exit side, at 45 degrees.
void BuildDiagonals() {
  static const int straightToCurve[CAR_SUBSTEPS] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 8, 9, 9, 10, 11, 11, 12, 13, 13};
  static const int midX[4] = {10, 20, 10, 0}, midY[4] = {0, 10, 20, 10};
  for (int e = 0; e < SIDES; ++e)
    for (int x = 0; x < SIDES; ++x) {
      const int cls = SidePairClass[e][x];
      if (cls != 1 && cls != 3) continue;
      const int dx = midX[x] > midX[e] ? 1 : -1, dy = midY[x] > midY[e] ? 1 : -1;
      const int orientation = dx > 0 ? (dy > 0 ? 20 : 12) : (dy > 0 ? 28 : 4);
      for (int m = 0; m < CURVE_SUBSTEPS; ++m) {
        int s = 0;
        for (int k = 0; k < CAR_SUBSTEPS; ++k)
          if (straightToCurve[k] == m) s = k;
        CarPathRaw[e][x][m][1] = Centred(orientation, midX[e] + dx * (s / 2), midY[e] + dy * (s / 2));
      }
    }
}

int SideOrZero(int side) { return side >= 0 && side <= 3 ? side : 0; }

POINT Scroll() { return SpriteHooks.scroll ? SpriteHooks.scroll() : POINT{0, 0}; }

// Puts back a rectangle (layer pixels) of the image layer onto the screen.
void PutBack(HDC dc, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0 || !SpriteHooks.imageLayer) return;
  HDC image = SpriteHooks.imageLayer();
  if (!image) return;
  const POINT s = Scroll();
  BitBlt(dc, x - s.x, y - s.y, w, h, image, x, y, SRCCOPY);
}

const CompactImage* SpriteWithFallback(CarRecord* car, int orientation) {
  if (!SpriteHooks.sprite) return nullptr;
  if (const CompactImage* image = SpriteHooks.sprite(car->carType, car->colour, orientation)) return image;
  for (int colour = 0; colour <= 7; ++colour)
    if (const CompactImage* image = SpriteHooks.sprite(car->carType, colour, orientation)) {
      car->colour = BYTE(colour);
      return image;
    }
  return nullptr;
}

struct Neighbour {
  int x, y, side, exit;  // the side by which the path crosses it, and its exit for that side
  int cls;
};

bool Crossing(int x, int y, int side, Neighbour& n) {
  if (!InsideFullGridCell(x, y)) return false;
  const LayoutCell& c = GridCell(x, y);
  const int exit = IsSide(side) && c.elementType < ELEMENT_TYPES && c.state < ELEMENT_STATES && c.orientation < ORIENTATIONS
                       ? ConnectionExit(c.elementType, c.state, c.orientation, BYTE(side))
                       : NO_EXIT;
  n = Neighbour{x, y, side, exit, IsSide(side) && IsSide(exit) ? SidePairClass[side][exit] : -1};
  return true;
}

struct SavedCentre {
  int x, y;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

// Keeps the 12 x 12 middle of a crossing cell whose top track the car passes under.
void SaveUnder(HDC screen, int x, int y, int side, SavedCentre* saved, int& count) {
  if (!InsideUsedGrid(x, y) || !IsSide(side)) return;
  const LayoutCell& c = GridCell(x, y);
  if (c.elementKind != EK_CROSSING_SHARED || (side & 1) != (c.orientation & 1)) return;
  const POINT s = Scroll();
  SavedCentre& k = saved[count++];
  k.x = 20 * x + 4 - s.x;
  k.y = 20 * y + 4 - s.y;
  k.dc = CreateCompatibleDC(screen);
  k.bitmap = CreateCompatibleBitmap(screen, 12, 12);
  k.old = SelectObject(k.dc, k.bitmap);
  BitBlt(k.dc, 0, 0, 12, 12, screen, k.x, k.y, SRCCOPY);
}

void RestoreUnder(HDC screen, SavedCentre* saved, int count) {
  for (int i = count - 1; i >= 0; --i) {
    SavedCentre& k = saved[i];
    BitBlt(screen, k.x, k.y, 12, 12, k.dc, 0, 0, SRCCOPY);
    SelectObject(k.dc, k.old);
    DeleteObject(k.bitmap);
    DeleteDC(k.dc);
  }
}

void ShadeIfMarked(HDC dc, int x, int y, int entry, int exit) {
  if (!InsideUsedGrid(x, y) || !(GridCell(x, y).shadeMark & 0x80) || !SpriteHooks.shadeCell) return;
  SpriteHooks.shadeCell(dc, x, y, entry, exit);
}

// Erases the old picture by the strips the new one leaves uncovered.
void EraseStrips(HDC dc, int ox, int oy, int nx, int ny, SIZE s) {
  if (std::abs(nx - ox) >= s.cx || std::abs(ny - oy) >= s.cy) {
    PutBack(dc, ox, oy, s.cx, s.cy);
    return;
  }
  if (nx < ox) PutBack(dc, nx + s.cx - 3, oy, ox - nx + 3, s.cy);
  if (nx > ox) PutBack(dc, ox, oy, nx - ox + 3, s.cy);
  if (ny < oy) PutBack(dc, ox, ny + s.cy - 3, s.cx, oy - ny + 3);
  if (ny > oy) PutBack(dc, ox, oy, s.cx, ny - oy + 3);
}

void PutBackCentre(HDC dc, int ox, int oy, SIZE old) {
  PutBack(dc, ox + old.cx / 2 - 10, oy + old.cy / 2 - 10, 20, 20);
}

}  // namespace

void BuildCarPathTables() {
  for (auto& e : CarPathRaw)
    for (auto& x : e)
      for (auto& s : x)
        for (auto& v : s) v = NONE;
  BuildStraights();
  BuildCurves();
  BuildDiagonals();
  for (auto& e : CarPathTable)
    for (auto& c : e)
      for (auto& s : c)
        for (auto& v : s) v = NONE;
  for (int e = 0; e < SIDES; ++e)
    for (int x = 0; x < SIDES; ++x)
      if (SidePairClass[e][x] >= 0)
        std::memcpy(CarPathTable[e][SidePairClass[e][x]], CarPathRaw[e][x], sizeof CarPathRaw[e][x]);
}

int DrawCar(HDC dc, CarRecord* car, int train, int position) {
  if (!car) return 0;
  const int cx = car->x, cy = car->y;
  if (!InsideFullGridCell(cx, cy)) return 0;
  const LayoutCell& cell = GridCell(cx, cy);
  if (cell.elementKind == EK_NONE) return 0;
  const int entry = SideOrZero(car->entrySide), exit = SideOrZero(car->exitSide);
  SetCellDirByte(cx, cy, entry, BYTE(train));
  if (car->carType < 1) return 1;

  WalkRecord to;
  if (!FollowRailRaw(WalkRecord{cx, cy, entry}, to) && !NextCellChecked(WalkRecord{cx, cy, entry}, to)) return 0;
  Neighbour next{}, previous{};
  if (!Crossing(to.x, to.y, to.side, next)) return 0;
  WalkRecord back;
  if (!FollowRailThrough(WalkRecord{cx, cy, entry}, back)) return 0;
  // the previous cell, entered from the car's cell and left by `back.side`
  Crossing(back.x, back.y, OppositeSide(entry), previous);

  const int cls = SidePairClass[entry][exit];
  const int sub = car->subStep;
  if (cls < 0 || sub < 0 || sub >= CAR_SUBSTEPS) return 0;
  const bool curve = cls == 1 || cls == 3;
  const int variant = curve && cell.elementType != ET_CURVE_SECOND &&
                              ((previous.cls == cls && sub < 7) || (next.cls == cls && sub >= 7))
                          ? 1
                          : 0;
  const CarPathEntry& p = CarPathTable[entry][cls][sub][variant];
  if (p.orientation < 0) return 0;
  const int orientation = TrainTable && train > 0 && train < TRAIN_TABLE_SIZE && TrainTable[train].reversed == 1
                              ? (p.orientation + 16) % 32
                              : p.orientation;
  const CompactImage* sprite = SpriteWithFallback(car, orientation);
  if (!sprite) return 0;

  const int px = 20 * cx + p.x, py = 20 * cy + p.y;
  const int ox = SHORT(car->spriteX), oy = SHORT(car->spriteY);
  const bool none = car->spriteX == SPRITE_NONE && car->spriteY == SPRITE_NONE;
  const bool fresh = ox == 0 && oy == 0;
  const SIZE old = SizeOf(car->carType, car->spriteOrient);

  SavedCentre saved[3];
  int savedCount = 0;
  SaveUnder(dc, cx, cy, entry, saved, savedCount);
  if (sub < 4) SaveUnder(dc, next.x, next.y, next.side, saved, savedCount);
  if (sub > 7) SaveUnder(dc, previous.x, previous.y, previous.side, saved, savedCount);

  const POINT s = Scroll();
  auto draw = [&]() {
    if (SpriteHooks.drawSprite) SpriteHooks.drawSprite(dc, px - s.x, py - s.y, sprite);
  };
  const bool halo = SpriteHooks.markerShown && SpriteHooks.markerShown() && train == SelectedTrain && position == 0;
  if (train == PreviousSelectedTrain && position == 0) {
    if (!none && !fresh) PutBackCentre(dc, ox, oy, old);
    draw();
    PreviousSelectedTrain = 0;
  } else if (halo) {
    if (!none && !fresh) PutBackCentre(dc, ox, oy, old);
    draw();
    if (SpriteHooks.drawHalo) SpriteHooks.drawHalo(dc, px + (old.cx - 16) / 2 - s.x, py + (old.cy - 16) / 2 - s.y);
  } else if (!fresh) {
    if (!none) {
      if (orientation == car->spriteOrient && variant == 0)
        EraseStrips(dc, ox, oy, px, py, old);
      else
        PutBack(dc, ox, oy, old.cx, old.cy);
    }
    draw();
  }
  car->spriteX = WORD(px);
  car->spriteY = WORD(py);
  car->spriteOrient = BYTE(orientation);

  if (SpriteHooks.shadeTunnels && SpriteHooks.shadeTunnels()) {
    ShadeIfMarked(dc, cx, cy, entry, exit);
    ShadeIfMarked(dc, next.x, next.y, next.side, next.exit);
    ShadeIfMarked(dc, previous.x, previous.y, previous.side, previous.exit);
    if (!none && !fresh && ox >= 0 && oy >= 0) {
      const int ux = ox / 20, uy = oy / 20;
      if ((ux != previous.x || uy != previous.y) && InsideUsedGrid(ux, uy)) {
        const int e = GetEntrySide(ux, uy);
        ShadeIfMarked(dc, ux, uy, e, LookupExit(ux, uy, e));
      }
    }
  }
  RestoreUnder(dc, saved, savedCount);
  return 1;
}

void DrawTrain(int train) {
  if (!CarList || !TrainTable || train <= 0 || train > MAX_TRAINS || !TrainPlaced(TrainTable[train])) return;
  HWND window = SpriteHooks.screenWindow ? SpriteHooks.screenWindow() : nullptr;
  if (!window) return;
  HDC dc = GetDC(window);
  if (!dc) return;
  const TrainRecord& t = TrainTable[train];
  int index = t.headCar;
  for (int k = 0; k <= t.carsBehind && index >= 0 && index < CAR_LIST_SIZE; ++k) {
    DrawCar(dc, &CarList[index], train, k);
    index = CarList[index].next;
  }
  ReleaseDC(window, dc);
}

void DrawAllTrains() {
  if (!CarList || !TrainTable || !SpriteHooks.trainsShown || !SpriteHooks.trainsShown()) return;
  for (int t = 1; t <= MAX_TRAINS; ++t)
    if (TrainPlaced(TrainTable[t])) DrawTrain(t);
}

int ShowDraggedTrain(HDC dc, int train, int x, int y, int direction, BOOL keep) {
  if (direction < 0 || direction > 3) return 0;
  if (!CarList || !TrainTable || train <= 0 || train > MAX_TRAINS) return 1;
  ReloadTrainCars(train);
  static const int entries[4] = {1, 2, 3, 0}, exits[4] = {3, 0, 1, 2};
  static const int followDX[4] = {1, 0, -1, 0}, followDY[4] = {0, 1, 0, -1};
  const int entry = entries[direction], exit = exits[direction];
  const int sub = direction == 0 ? 19 - x % 20 : direction == 1 ? 19 - y % 20 : direction == 2 ? x % 20 : y % 20;
  int column = x / 20, row = y / 20;
  const POINT s = Scroll();
  const TrainRecord& t = TrainTable[train];
  int index = t.headCar;
  for (int k = 0; k <= t.carsBehind && index >= 0 && index < CAR_LIST_SIZE; ++k) {
    CarRecord& car = CarList[index];
    const bool onGrid = column >= 0 && row >= 0 && column < 128 && row < 128;
    car.x = static_cast<signed char>(onGrid ? column : -1);
    car.y = static_cast<signed char>(onGrid ? row : -1);
    car.entrySide = static_cast<signed char>(entry);
    car.exitSide = static_cast<signed char>(exit);
    car.subStep = static_cast<signed char>(sub);
    if (!keep) {
      car.spriteOrient = 0;
      car.spriteX = car.spriteY = SPRITE_NONE;
    }
    const CarPathEntry& p = CarPathRaw[entry][exit][sub][1];
    const CompactImage* sprite = onGrid && p.orientation >= 0 ? SpriteWithFallback(&car, p.orientation) : nullptr;
    if (sprite) {
      if (!(car.spriteX == SPRITE_NONE && car.spriteY == SPRITE_NONE)) {
        const SIZE old = SizeOf(car.carType, car.spriteOrient);
        PutBack(dc, SHORT(car.spriteX), SHORT(car.spriteY), old.cx, old.cy);
      }
      const int px = 20 * column + p.x, py = 20 * row + p.y;
      car.spriteX = WORD(px);
      car.spriteY = WORD(py);
      car.spriteOrient = BYTE(p.orientation);
      if (SpriteHooks.drawSprite) SpriteHooks.drawSprite(dc, px - s.x, py - s.y, sprite);
    }
    column += followDX[direction];
    row += followDY[direction];
    index = car.next;
  }
  return 1;
}
