// Train sprites: the table of sprite positions and directions inside a cell,
// the drawing of one vehicle with the erasing of its previous picture, the
// halo of the selected train, all trains, and the train being dragged into place.
// Vehicles are drawn on the main window's screen over the copy of the image
// layer, never into the layers.
#pragma once
#include <windows.h>

#include "engine/trains.h"
#include "model/tables.h"

struct CompactImage;

constexpr SHORT NO_ORIENTATION = -1;

struct CarPathEntry {
  SHORT orientation;  // 0..31, -1 = no picture
  SHORT x;            // top-left corner of the sprite from the cell's top-left pixel
  SHORT y;
};
constexpr int PATH_CLASSES = 4;
constexpr int CAR_SUBSTEPS = 20;
constexpr int CURVE_SUBSTEPS = 14;
// [entry side][path class][sub-step][variant]
extern CarPathEntry CarPathTable[SIDES][PATH_CLASSES][CAR_SUBSTEPS][2];
// [entry side][exit side][sub-step][variant], from which the table is copied
extern CarPathEntry CarPathRaw[SIDES][SIDES][CAR_SUBSTEPS][2];
// 0 horizontal straight, 2 vertical straight, 1 curve 0-1 or 2-3, 3 curve 0-3 or 1-2, -1 for e = x.
extern const signed char SidePairClass[SIDES][SIDES];

// What the drawing needs from the display; each part does nothing (or answers
// nothing) until filled.
struct TrainSpriteHooks {
  HWND (*screenWindow)();  // the window the trains are drawn on
  HDC (*imageLayer)();     // the picture under the trains, in layer pixels
  POINT (*scroll)();       // the view's scroll offsets
  const CompactImage* (*sprite)(int type, int colour, int orientation);
  SIZE (*spriteSize)(int type, int orientation);
  void (*drawSprite)(HDC dc, int x, int y, const CompactImage* image);
  void (*drawHalo)(HDC dc, int x, int y);  // 16 x 16, transparent
  BOOL (*shadeTunnels)();                  // tunnel shading is on
  void (*shadeCell)(HDC dc, int column, int row, int entry, int exit);
  BOOL (*trainsShown)();                   // manual or automatic running, or device editing
  BOOL (*markerShown)();                   // the selected train's halo is on
};
extern TrainSpriteHooks SpriteHooks;

void BuildCarPathTables();
int DrawCar(HDC dc, CarRecord* car, int train, int position);
void DrawTrain(int train);
void DrawAllTrains();
int ShowDraggedTrain(HDC dc, int train, int x, int y, int direction, BOOL keep);
