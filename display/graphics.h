// Graphic resources shared by the drawing code: the bitmaps of the controls,
// brushes, pens, cursors, the label font and the train sprites. All of them
// are made once at start and released by FreeResources at exit.
#pragma once
#include <windows.h>

struct PackedDib;
struct CompactImage;

// The header through which every train sprite image is drawn: an RLE8 header and
// the colour table of the sprite sheets.
struct SpriteHeader {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
};
extern SpriteHeader SpriteDibHeader;

// The label font: Courier New 7 x 14, fixed pitch. It draws number labels,
// grid numbers and hints.
extern HFONT LabelFont;
// Creates the label font (once); null when it cannot be made.
HFONT CreateLabelFont();

// Bitmaps of the controls (device bitmaps, null when missing).
extern HBITMAP SpefButBitmap;       // "SPEFBUT", the throttle's pattern
extern HBITMAP DarkRedLampBitmap;   // "DRKREDB"
extern HBITMAP DarkGreenLampBitmap; // "DRKGREENB"
extern HBITMAP PowerOnBitmap;       // "ON_OFF_ON"
extern HBITMAP PowerOffBitmap;      // "ON_OFF_OFF"
extern HBITMAP KnobUpBitmap;        // "MRKBUTBMP"
extern HBITMAP KnobDownBitmap;      // "MRKBUTPBMP"
extern HBITMAP SliderFaceBitmap;    // "SLIDETRAF"
extern HBITMAP PanelFaceBitmap;     // "MRKCTRLBMP"
extern PackedDib* SliderButtonDib;  // "SLIDE_BUT", with its own colour table

// Polarity arrows: kind (straight, curve 1, curve 2, diagonal 1, diagonal 2) x 4 + orientation.
constexpr int POLARITY_ARROWS = 20;
extern PackedDib* PolarityArrows[POLARITY_ARROWS];
// Grade marks: kind (straight, curve 1, curve 2) x 4 + orientation; slots 12..15 stay empty.
constexpr int SLOPE_SLOTS = 16;
extern PackedDib* SlopeMarks[SLOPE_SLOTS];

// Brushes (CreateBrushes): the stock light grey one is never deleted.
extern HBRUSH LightGreyBrush;
extern HBRUSH YellowBrush;     // (255, 255, 0)
extern HBRUSH WhiteBrush;      // (255, 255, 255)
extern HBRUSH MaroonBrush;     // (128, 0, 0)
extern HBRUSH RedBrush;        // (255, 0, 0)
extern HBRUSH GreenBrush;      // (0, 255, 0)
extern HBRUSH LampYellowBrush; // (255, 255, 0), a second one
extern HBRUSH CyanBrush;       // (0, 255, 255)
extern HBRUSH NavyBrush;       // (0, 0, 128)
extern HBRUSH SpefBrush;       // pattern of SPEFBUT
extern HBRUSH DarkRedBrush;    // pattern of DRKREDB
extern HBRUSH DarkGreenBrush;  // pattern of DRKGREENB
void CreateBrushes();
void DeleteBrushes();

// One-pixel solid pens (CreatePens).
extern HPEN WhitePen;      // (255, 255, 255)
extern HPEN MaroonPen;     // (128, 0, 0)
extern HPEN RedPen;        // (255, 0, 0)
extern HPEN DarkGreenPen;  // (0, 128, 0)
extern HPEN GreenPen;      // (0, 255, 0)
extern HPEN YellowPen;     // (255, 255, 0)
extern HPEN CyanPen;       // (0, 255, 255)
extern HPEN OlivePen;      // (128, 128, 0)
extern HPEN GreyPen;       // (128, 128, 128)
extern HPEN LightGreyPen;  // (192, 192, 192)
void CreatePens();
void DeletePens();

extern HCURSOR ItineraryCursor;  // "ITINCUR"
extern HCURSOR HandCursor;       // "HANDCUR"
extern HCURSOR HelpCursor;       // "HELPCUR"
extern HCURSOR InfoCursor;       // "INFOCUR"

// Train sprites: vehicle types 1..10, colour codes 0..8, orientations 0..31.
constexpr int SPRITE_TYPES = 10;
constexpr int SPRITE_COLOURS = 9;
constexpr int SPRITE_ORIENTATIONS = 32;
constexpr int SPRITE_ENTRIES = SPRITE_TYPES * SPRITE_COLOURS * SPRITE_ORIENTATIONS;
extern CompactImage* TrainSpriteTable[SPRITE_ENTRIES];  // null = none
struct SpriteSize {
  WORD width;
  WORD height;
};
extern SpriteSize SpriteSizeTable[SPRITE_TYPES][SPRITE_ORIENTATIONS];
extern PackedDib* HaloImage;  // 16 x 16 ring, RLE8

inline int SpriteIndex(int type, int colour, int orientation) {
  return ((type - 1) * SPRITE_COLOURS + colour) * SPRITE_ORIENTATIONS + orientation;
}
// The sprite of a vehicle, null for none or for values outside the table.
const CompactImage* TrainSprite(int type, int colour, int orientation);
// The frame size of a type's orientation; (0, 0) outside the table.
SpriteSize TrainSpriteSize(int type, int orientation);

// Cuts the five frames of a sheet for one type and colour and stores its 32 orientations.
void CutSpriteFrames(const PackedDib* sheet, int type, int colour, BOOL variant);
// A frame 0..4 of a sheet as a new 8-bit bitmap with the inks of the colour put in.
PackedDib* ExtractSpriteFrame(const PackedDib* sheet, int frame, int colour, BOOL variant);

void LoadUiResources(HWND mainWindow);
void LoadSlopeBitmaps();
void LoadTrainSprites();
void FreeTrainSprites();

// Called by FreeResources first: kills the program's periodic timer (set by start-up).
extern void (*KillPeriodicTimer)();
// The shut-down release of every graphic object and of the shared tables.
void FreeResources();
