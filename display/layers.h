// The off-screen layers of the layout picture, the background, the grid, the
// view's size and scrolling, the paint handler and the start picture.
#pragma once
#include <windows.h>

#include <atomic>

#include "model/layout_file.h"  // BackgroundId, the chosen background

struct OffscreenLayer {
  HDC dc;                  // memory DC compatible with the main window
  HBITMAP bitmap;          // GridWidth x 20 by GridHeight x 20 pixels
  HGDIOBJ replacedBitmap;  // the bitmap the DC held before, put back on release
  DWORD* pixels;           // its 32-bit pixels, rows top-down
};

extern OffscreenLayer BaseLayer;   // background and grid
extern OffscreenLayer LabelLayer;  // the base plus number labels
extern OffscreenLayer ImageLayer;  // the labels plus symbols and marks

// Puts back the bitmap the layer's DC held, deletes the DC and the bitmap, clears the record.
void ReleaseOffscreenLayer(OffscreenLayer& layer);
void ReleaseLayoutLayers();

// Makes the three off-screen layers of the (clamped) layout size, compatible with
// `windowDC`, and puts them in place of the old ones. Answers 0, or the id of the
// failure's text (133 no bitmap, 134 no memory DC); on failure the old layers stay.
int CreateLayoutLayers(HDC windowDC);
// The layers compatible with the window. A failure keeps the layers there are; when
// there were none yet (at start) it ends the program after the message box.
int CreateLayoutBitmaps(HWND window);
// The "Fatal Error" box of a text id, set by the message boxes' module.
extern void (*LayerFailureBox)(UINT textId);
// The same, and the palette that was in use before put back into the main window's DC.
// With `keepBitmaps` (the full rebuild) the layers' bitmaps are kept for the next
// layers of their size, which are then painted over whole.
void ReleaseLayoutBitmaps(bool keepBitmaps = false);

// Background command ids.
constexpr int CMD_BG_GRASS = 843;
constexpr int CMD_BG_DARKGREEN = 844;
constexpr int CMD_BG_PATTERN = 845;
constexpr int CMD_BG_WHITE = 846;
constexpr int CMD_BG_GREY = 847;
constexpr int CMD_BG_BMP_PATTERN = 848;
constexpr int CMD_BG_SPECIFIC = 849;
constexpr int CMD_BG_BLACK = 850;
constexpr int CMD_BG_CREAM = 851;
constexpr int CMD_BG_CLIPBOARD = 852;

// View state. The offsets are read by the timer thread when it draws trains.
extern LONG ViewWidth;
extern LONG ViewHeight;
extern std::atomic<LONG> ViewScrollX;
extern std::atomic<LONG> ViewScrollY;
extern LONG ClientWidth;
extern LONG ClientHeight;
extern HBITMAP BackgroundPicture;  // the clipboard's picture, kept until exit

// A .bmp file read with the layout reader's picture reader; null when it cannot be read.
HBITMAP ReadBitmapFile(HWND window, const char* path);

// The collaborators of the paint and of the scroll handler that other modules
// provide; each does nothing until filled.
struct LayoutViewHooks {
  void (*showItinerary)(int slot);  // without animation
  BOOL (*polarityShown)();
  void (*showPolarity)();
  void (*refreshGradeDisplay)();
  BOOL (*itiRecordWaiting)();       // the recording has its first cell, is not finished nor waiting
  void (*itiRecordClick)(int start);
  HWND (*powerSwitchWindow)();
};
extern LayoutViewHooks ViewHooks;

// Rebuilds the layers with the chosen background and the grid.
void CreateBackground(HWND mainWindow);
// Text in the label font, transparent, top-left at (x, y - 3).
void DrawTextOver(HDC dc, const char* text, COLORREF colour, int x, int y);
void SetLayoutViewSize(HWND mainWindow, int width, int height);
void ResetScroll(HWND mainWindow);
void ScrollLayoutView(HWND mainWindow, UINT message, int thumb, int code);
void GetLayoutExtent(HWND mainWindow, int* width, int* height);
void FitLayoutWindow(HWND mainWindow, int width, int height);
void PaintLayoutView(HWND mainWindow);
void RedrawCtrlPanels();
void RedrawThrottles();  // also counts the defined and placed trains into OpenThrottleCount
void RedrawOnOff();
void PaintStartPicture(HWND mainWindow);

// Fills the layout file's calls that the view answers: the extent, the scroll,
// the window fitting, the background palette and picture, the bitmap writer.
void ConnectLayoutFileView();

// Fills the engine's train drawing hooks with the display's layers, sprites,
// halo and tunnel shading; before BuildCarPathTables, which reads the sprite sizes.
void ConnectTrainDrawing();
