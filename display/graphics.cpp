// Graphic resources: control bitmaps, brushes, pens, cursors, the label font,
// the train sprites and the shut-down release.
#include "display/graphics.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "display/cell_draw.h"
#include "display/dib.h"
#include "display/itineraries.h"
#include "display/labels.h"
#include "display/layers.h"
#include "display/tunnels.h"
#include "engine/devices.h"
#include "model/catalogue.h"
#include "model/tables.h"

SpriteHeader SpriteDibHeader = {};
HFONT LabelFont = nullptr;

HBITMAP SpefButBitmap = nullptr, DarkRedLampBitmap = nullptr, DarkGreenLampBitmap = nullptr;
HBITMAP PowerOnBitmap = nullptr, PowerOffBitmap = nullptr, KnobUpBitmap = nullptr, KnobDownBitmap = nullptr;
HBITMAP SliderFaceBitmap = nullptr, PanelFaceBitmap = nullptr;
PackedDib* SliderButtonDib = nullptr;
PackedDib* PolarityArrows[POLARITY_ARROWS] = {};
PackedDib* SlopeMarks[SLOPE_SLOTS] = {};

HBRUSH LightGreyBrush = nullptr, YellowBrush = nullptr, WhiteBrush = nullptr, MaroonBrush = nullptr;
HBRUSH RedBrush = nullptr, GreenBrush = nullptr, LampYellowBrush = nullptr, CyanBrush = nullptr;
HBRUSH NavyBrush = nullptr, SpefBrush = nullptr, DarkRedBrush = nullptr, DarkGreenBrush = nullptr;

HPEN WhitePen = nullptr, MaroonPen = nullptr, RedPen = nullptr, DarkGreenPen = nullptr, GreenPen = nullptr;
HPEN YellowPen = nullptr, CyanPen = nullptr, OlivePen = nullptr, GreyPen = nullptr, LightGreyPen = nullptr;

HCURSOR ItineraryCursor = nullptr, HandCursor = nullptr, HelpCursor = nullptr, InfoCursor = nullptr;

CompactImage* TrainSpriteTable[SPRITE_ENTRIES] = {};
SpriteSize SpriteSizeTable[SPRITE_TYPES][SPRITE_ORIENTATIONS] = {};
PackedDib* HaloImage = nullptr;

void (*KillPeriodicTimer)() = nullptr;

namespace {

HINSTANCE Self() { return GetModuleHandleA(nullptr); }

struct DeviceBitmap {
  HBITMAP* handle;
  const char* name;
};
const DeviceBitmap UiBitmaps[] = {
    {&SpefButBitmap, "SPEFBUT"},       {&DarkRedLampBitmap, "DRKREDB"},  {&DarkGreenLampBitmap, "DRKGREENB"},
    {&PowerOnBitmap, "ON_OFF_ON"},     {&PowerOffBitmap, "ON_OFF_OFF"},  {&KnobUpBitmap, "MRKBUTBMP"},
    {&KnobDownBitmap, "MRKBUTPBMP"},   {&SliderFaceBitmap, "SLIDETRAF"}, {&PanelFaceBitmap, "MRKCTRLBMP"},
};

// A turned image in four orientations: each the one before turned a quarter clockwise.
void LoadTurned(const char* name, PackedDib** slots) {
  slots[0] = LoadElementDib(name);
  for (int o = 1; o < 4; ++o)
    slots[o] = slots[o - 1] ? RotateDib(slots[o - 1], 1) : nullptr;
}

struct SheetFrame {
  int left, top, right, bottom;  // rows from the sheet's bottom; right and bottom exclusive
};
SheetFrame Frames[5];

const BYTE InkMain[SPRITE_COLOURS] = {0, 4, 1, 2, 6, 1, 3, 252, 248};
const BYTE InkHighlight[SPRITE_COLOURS] = {0, 252, 1, 6, 5, 3, 251, 254, 255};
const BYTE InkHighlightVariant[SPRITE_COLOURS] = {0, 252, 249, 250, 5, 3, 251, 254, 255};

struct SheetColour {
  BYTE colour;
  bool variant;
};
struct Sheet {
  const char* name;
  SheetColour colours[4];
};
const Sheet Sheets[SPRITE_TYPES] = {
    {"LSTEAMBMP", {{0, false}, {1, false}, {2, false}, {3, false}}},
    {"LDIESBMP", {{4, false}, {7, false}, {6, false}, {3, false}}},
    {"LELECTBMP", {{6, false}, {1, false}, {2, false}, {3, false}}},
    {"LRCARBMP", {{4, false}, {1, false}, {2, true}, {3, false}}},
    {"WCARBMP", {{8, false}, {1, false}, {2, true}, {3, false}}},
    {"WTRUCKBMP", {{5, false}, {3, true}, {8, false}, {6, false}}},
    {"WTANKBMP", {{6, false}, {3, true}, {2, true}, {8, false}}},
    {"LTGVBMP", {{1, false}, {2, true}, {6, true}, {8, false}}},
    {"WTGVBMP", {{1, false}, {2, true}, {6, true}, {8, false}}},
    {"WLTGVBMP", {{1, false}, {2, true}, {6, true}, {8, false}}},
};

// How orientation o is made from the five frames: frame, then turn, mirror and flip in that order.
struct OrientRecipe {
  BYTE frame;
  bool turn, mirror, flip;
};
OrientRecipe Recipe(int o) {
  const int q = o / 8, r = o % 8;
  switch (q) {
    case 0:  // 0..4 the frames, 5..7 mirrored turned frames 3..1
      return r <= 4 ? OrientRecipe{BYTE(r), false, false, false} : OrientRecipe{BYTE(8 - r), true, true, false};
    case 1:  // 8..12 turned frames, 13..15 mirrored frames 3..1
      return r <= 4 ? OrientRecipe{BYTE(r), true, false, false} : OrientRecipe{BYTE(8 - r), false, true, false};
    case 2:  // 16 mirrored, 17..19 flipped mirrored, 20..23 flipped turned frames 4..1
      if (r == 0) return {0, false, true, false};
      return r <= 3 ? OrientRecipe{BYTE(r), false, true, true} : OrientRecipe{BYTE(8 - r), true, false, true};
    default:  // 24 flipped turned, 25..27 flipped mirrored turned, 28..31 flipped frames 4..1
      if (r == 0) return {0, true, false, true};
      return r <= 3 ? OrientRecipe{BYTE(r), true, true, true} : OrientRecipe{BYTE(8 - r), false, false, true};
  }
}

// Replaces the image by its transform, freeing the old one.
void Apply(PackedDib*& image, PackedDib* (*transform)(PackedDib*)) {
  PackedDib* next = transform(image);
  FreeDib(image);
  image = next;
}
PackedDib* TurnOnce(PackedDib* d) { return RotateDib(d, 1); }
PackedDib* Mirror(PackedDib* d) { return MirrorDib(d); }
PackedDib* Flip(PackedDib* d) { return FlipDib(d); }

PackedDib* Duplicate(const PackedDib* dib) {
  PackedDib* copy = AllocDib(PackedDibSize(dib));
  if (copy)
    std::memcpy(copy, dib, PackedDibSize(dib));
  return copy;
}

CompactImage* MakeCompactImage(const PackedDib* rle) {
  const DWORD bytes = rle->header.biSizeImage;
  if (bytes > 0xFFFF)
    return nullptr;
  // plain heap memory: thousands of sprites would crowd the global block table
  auto* image = static_cast<CompactImage*>(std::malloc(offsetof(CompactImage, data) + bytes));
  if (!image)
    return nullptr;
  image->width = WORD(rle->header.biWidth);
  image->height = WORD(rle->header.biHeight);
  image->dataSize = WORD(bytes);
  std::memcpy(reinterpret_cast<BYTE*>(image) + offsetof(CompactImage, data), GetDibPixels(rle), bytes);
  return image;
}

template <typename T>
void DeleteHandle(T& handle) {
  if (handle)
    DeleteObject(handle);
  handle = nullptr;
}

void FreeDibSlot(PackedDib*& dib) {
  FreeDib(dib);
  dib = nullptr;
}

}  // namespace

HFONT CreateLabelFont() {
  if (LabelFont) return LabelFont;
  LOGFONTA lf{};
  lf.lfHeight = 14;
  lf.lfWidth = 7;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfOutPrecision = OUT_RASTER_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = FIXED_PITCH;
  lstrcpyA(lf.lfFaceName, "Courier New");
  LabelFont = CreateFontIndirectA(&lf);
  return LabelFont;
}

void CreateBrushes() {
  LightGreyBrush = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  YellowBrush = CreateSolidBrush(RGB(255, 255, 0));
  WhiteBrush = CreateSolidBrush(RGB(255, 255, 255));
  MaroonBrush = CreateSolidBrush(RGB(128, 0, 0));
  RedBrush = CreateSolidBrush(RGB(255, 0, 0));
  GreenBrush = CreateSolidBrush(RGB(0, 255, 0));
  LampYellowBrush = CreateSolidBrush(RGB(255, 255, 0));
  CyanBrush = CreateSolidBrush(RGB(0, 255, 255));
  NavyBrush = CreateSolidBrush(RGB(0, 0, 128));
  SpefBrush = SpefButBitmap ? CreatePatternBrush(SpefButBitmap) : nullptr;
  DarkRedBrush = DarkRedLampBitmap ? CreatePatternBrush(DarkRedLampBitmap) : nullptr;
  DarkGreenBrush = DarkGreenLampBitmap ? CreatePatternBrush(DarkGreenLampBitmap) : nullptr;
}

void DeleteBrushes() {
  for (HBRUSH* b : {&YellowBrush, &WhiteBrush, &MaroonBrush, &RedBrush, &GreenBrush, &LampYellowBrush, &CyanBrush,
                    &NavyBrush, &SpefBrush, &DarkRedBrush, &DarkGreenBrush})
    DeleteHandle(*b);
  LightGreyBrush = nullptr;
}

namespace {
struct PenColour {
  HPEN* pen;
  COLORREF colour;
};
const PenColour Pens[] = {
    {&WhitePen, RGB(255, 255, 255)}, {&MaroonPen, RGB(128, 0, 0)},  {&RedPen, RGB(255, 0, 0)},
    {&DarkGreenPen, RGB(0, 128, 0)}, {&GreenPen, RGB(0, 255, 0)},   {&YellowPen, RGB(255, 255, 0)},
    {&CyanPen, RGB(0, 255, 255)},    {&OlivePen, RGB(128, 128, 0)}, {&GreyPen, RGB(128, 128, 128)},
    {&LightGreyPen, RGB(192, 192, 192)},
};
}  // namespace

void CreatePens() {
  for (const PenColour& p : Pens)
    *p.pen = CreatePen(PS_SOLID, 1, p.colour);
}

void DeletePens() {
  for (const PenColour& p : Pens)
    DeleteHandle(*p.pen);
}

void LoadUiResources(HWND mainWindow) {
  for (const DeviceBitmap& b : UiBitmaps)
    *b.handle = LoadBitmapA(Self(), b.name);
  SliderButtonDib = LoadDib("SLIDE_BUT", TRUE);
  const char* arrows[5] = {"POLSTRBMP", "POLCRV1BMP", "POLCRV2BMP", "POLDIAG1BMP", "POLDIAG2BMP"};
  for (int k = 0; k < 5; ++k)
    LoadTurned(arrows[k], PolarityArrows + 4 * k);
  if (CreateLayoutBitmaps(mainWindow) < 0) {
    timeEndPeriod(1);
    ExitProcess(UINT(-1));
  }
  // The masks are made here, beside the other drawing objects: the element
  // catalogue that reads the symbols sits below the display and cannot.
  LoadFuzzBitmaps();
  CreateBrushes();
  CreatePens();
  ItineraryCursor = LoadCursorA(Self(), "ITINCUR");
  HandCursor = LoadCursorA(Self(), "HANDCUR");
  HelpCursor = LoadCursorA(Self(), "HELPCUR");
  InfoCursor = LoadCursorA(Self(), "INFOCUR");
}

void LoadSlopeBitmaps() {
  const char* marks[3] = {"SLOPSTRBMP", "SLOPCRV1BMP", "SLOPCRV2BMP"};
  for (int k = 0; k < 3; ++k)
    LoadTurned(marks[k], SlopeMarks + 4 * k);
}

const CompactImage* TrainSprite(int type, int colour, int orientation) {
  if (type < 1 || type > SPRITE_TYPES || colour < 0 || colour >= SPRITE_COLOURS || orientation < 0 ||
      orientation >= SPRITE_ORIENTATIONS)
    return nullptr;
  return TrainSpriteTable[SpriteIndex(type, colour, orientation)];
}

SpriteSize TrainSpriteSize(int type, int orientation) {
  if (type < 1 || type > SPRITE_TYPES || orientation < 0 || orientation >= SPRITE_ORIENTATIONS)
    return {0, 0};
  return SpriteSizeTable[type - 1][orientation];
}

PackedDib* ExtractSpriteFrame(const PackedDib* sheet, int frame, int colour, BOOL variant) {
  if (!sheet || frame < 0 || frame > 4 || colour < 0 || colour >= SPRITE_COLOURS || sheet->header.biBitCount != 8 ||
      sheet->header.biCompression != BI_RGB)
    return nullptr;
  const SheetFrame& f = Frames[frame];
  const LONG sw = sheet->header.biWidth, sh = sheet->header.biHeight;
  if (f.right > sw || f.bottom > sh)
    return nullptr;
  const LONG w = f.right - f.left, h = f.bottom - f.top;
  const DWORD table = GetColorTableSize(sheet), stride = DibStride(w, 8), sheetStride = DibStride(sw, 8);
  PackedDib* out = AllocDib(sizeof(BITMAPINFOHEADER) + table + SIZE_T(stride) * SIZE_T(h));
  if (!out)
    return nullptr;
  std::memcpy(out, sheet, sizeof(BITMAPINFOHEADER) + table);
  out->header.biWidth = w;
  out->header.biHeight = h;
  out->header.biSizeImage = stride * DWORD(h);
  const BYTE main = InkMain[colour], highlight = (variant ? InkHighlightVariant : InkHighlight)[colour];
  const BYTE* src = GetDibPixels(sheet);
  BYTE* dst = GetDibPixels(out);
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      BYTE v = src[SIZE_T(f.top + y) * sheetStride + SIZE_T(f.left + x)];
      dst[SIZE_T(y) * stride + SIZE_T(x)] = v == 2 ? main : v == 250 ? highlight : v;
    }
  return out;
}

void CutSpriteFrames(const PackedDib* sheet, int type, int colour, BOOL variant) {
  if (type < 1 || type > SPRITE_TYPES || colour < 0 || colour >= SPRITE_COLOURS)
    return;
  PackedDib* frames[5];
  for (int k = 0; k < 5; ++k)
    frames[k] = ExtractSpriteFrame(sheet, k, colour, variant);
  for (int o = 0; o < SPRITE_ORIENTATIONS; ++o) {
    const OrientRecipe r = Recipe(o);
    if (!frames[r.frame])
      continue;
    PackedDib* image = Duplicate(frames[r.frame]);
    if (image && r.turn) Apply(image, TurnOnce);
    if (image && r.mirror) Apply(image, Mirror);
    if (image && r.flip) Apply(image, Flip);
    if (!image)
      continue;
    SpriteSizeTable[type - 1][o] = {WORD(image->header.biWidth), WORD(image->header.biHeight)};
    PackedDib* rle = CompressDibRLE8(image, -1);
    CompactImage* compact = rle ? MakeCompactImage(rle) : nullptr;
    if (compact) {
      CompactImage*& slot = TrainSpriteTable[SpriteIndex(type, colour, o)];
      std::free(slot);
      slot = compact;
    }
    FreeDib(rle);
    FreeDib(image);
  }
  for (PackedDib* f : frames)
    FreeDib(f);
}

void LoadTrainSprites() {
  const SheetFrame frames[5] = {{0, 5, 18, 15}, {20, 4, 37, 16}, {41, 3, 58, 17}, {62, 2, 79, 17}, {82, 2, 98, 18}};
  std::memcpy(Frames, frames, sizeof Frames);
  FreeTrainSprites();
  if (PackedDib* car = LoadElementDib("WCARBMP")) {
    if (PackedDib* rle = CompressDibRLE8(car, -1)) {
      const DWORD table = GetColorTableSize(rle);
      SpriteDibHeader = SpriteHeader{};
      std::memcpy(&SpriteDibHeader, rle, sizeof(BITMAPINFOHEADER) + (table < sizeof SpriteDibHeader.colors ? table : sizeof SpriteDibHeader.colors));
      FreeDib(rle);
    }
    FreeDib(car);
  }
  for (int t = 0; t < SPRITE_TYPES; ++t) {
    PackedDib* sheet = LoadElementDib(Sheets[t].name);
    if (!sheet)
      continue;
    for (const SheetColour& c : Sheets[t].colours)
      CutSpriteFrames(sheet, t + 1, c.colour, c.variant);
    FreeDib(sheet);
  }
  FreeDibSlot(HaloImage);
  if (PackedDib* halo = LoadElementDib("HALO_BMP")) {
    HaloImage = CompressDibRLE8(halo, -1);
    FreeDib(halo);
  }
}

void FreeTrainSprites() {
  for (CompactImage*& image : TrainSpriteTable) {
    std::free(image);
    image = nullptr;
  }
  SpriteDibHeader = SpriteHeader{};
}

void FreeResources() {
  if (KillPeriodicTimer)
    KillPeriodicTimer();
  // A device redraw still due would draw into layers about to go.
  KillDeviceRedrawTimer();
  Sleep(10);
  for (const DeviceBitmap& b : UiBitmaps)
    DeleteHandle(*b.handle);
  FreeDibSlot(SliderButtonDib);
  FreeFuzzBitmaps();
  FreeElementBitmaps();
  for (PackedDib*& d : SlopeMarks)
    FreeDibSlot(d);
  for (PackedDib*& d : PolarityArrows)
    FreeDibSlot(d);
  FreeLabelScratch();
  DeleteHandle(LabelFont);
  DeleteBrushes();
  DeletePens();
  for (HCURSOR* c : {&ItineraryCursor, &HandCursor, &HelpCursor, &InfoCursor}) {
    if (*c)
      DestroyCursor(*c);
    *c = nullptr;
  }
  ReleaseLayoutBitmaps();
  DeleteHandle(ProgramPalette);
  DeleteHandle(BackgroundPicture);
  FreeTrainSprites();
  FreeDibSlot(HaloImage);
  if (ItineraryTable)
    ReleaseAllItineraries();
  FreeGlobalTables();  // the car list among them
}
